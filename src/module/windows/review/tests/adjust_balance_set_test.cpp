// The amount dialog: the focus on the amount, OK and Cancel, and a picture
// of it in the build tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include "host/controls/dialogs.h"
#include "module/windows/review/adjust_balance_set.h"

namespace lum {
namespace {

TEST(AdjustBalanceSet, OkKeepsTheInputsAndCancelAnswersCancel) {
  TScriptedDialogs dialogs;
  TfrmAdjustBalanceSet dialog;
  EXPECT_EQ(dialog.Caption(), "调整金额");
  dialogs.Answer([](TLumDialog& d) {
    auto& set = static_cast<TfrmAdjustBalanceSet&>(d);
    EXPECT_EQ(set.focusWidget(), set.edtBanace);
    set.edtBanace->SetText("300");
    set.chkUnfrozen->setChecked(true);
    QTest::qWait(50);
    EXPECT_TRUE(set.grab().save(QStringLiteral(LUM_PICTURE_DIR "/adjust_balance_set.png")));
    QTest::mouseClick(set.btnOk, Qt::LeftButton);
  });
  EXPECT_TRUE(dialog.ShowModalOk());
  EXPECT_EQ(dialog.edtBanace->Text(), "300");
  EXPECT_TRUE(dialog.chkUnfrozen->isChecked());
  dialogs.Answer([](TLumDialog& d) {
    QTest::mouseClick(static_cast<TfrmAdjustBalanceSet&>(d).btnCancel, Qt::LeftButton);
  });
  EXPECT_FALSE(dialog.ShowModalOk());
}

}  // namespace
}  // namespace lum
