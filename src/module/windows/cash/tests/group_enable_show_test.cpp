// The branch cash synchronisation dialog: its answers, its footer sums and
// a picture of it filled (written into the build tree).
#include "module/windows/cash/group_enable_show.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <QTest>

namespace lum {
namespace {

TEST(GroupEnableShow, AnswersOneOrTwoAndSumsTheAmounts) {
  TScriptedDialogs dialogs;
  TfrmGroupEnableShow& dialog = GroupEnableShow();
  EXPECT_EQ(&dialog, &GroupEnableShow());  // one shared instance
  EXPECT_EQ(dialog.Caption(), "同步营业部可用资金");
  ASSERT_EQ(dialog.dxTlGroupStockEnable->ColumnCount(), 6);
  // Created 80 wide; a column widens to its header, never narrows.
  for (int c = 0; c < 6; ++c) EXPECT_GE(dialog.dxTlGroupStockEnable->Column(c)->Width(), 80);
  dialog.SetLines({"20250110|11|10001|郭强资金帐户|-5000.00|95000.00", "20250110|11|10001|郭强资金帐户|1200.50|96200.50"});
  dialog.Label1->setText(QStringLiteral("本系统可用：100,000.00"));
  dialog.Label2->setText(QStringLiteral("营业部可用：95,000.00"));
  dialog.Label3->setText(QStringLiteral("差额：5,000.00"));
  dialog.Label4->setText(QStringLiteral("建议冻结：5,000.00"));
  EXPECT_EQ(dialog.dxTlGroupStockEnable->FooterText(dialog.dxTlGroupStockEnable->ColumnByField("en_occur_balance")),
            "-3,799.50");

  dialogs.Answer([](TLumDialog& d) {
    auto& show = static_cast<TfrmGroupEnableShow&>(d);
    QTest::qWait(50);
    EXPECT_TRUE(show.grab().save(QStringLiteral(LUM_PICTURE_DIR "/group_enable_show.png")));
    QTest::mouseClick(show.btnOk, Qt::LeftButton);
  });
  EXPECT_EQ(dialog.ShowModalResult(), 1);
  dialogs.Answer([](TLumDialog& d) { QTest::mouseClick(static_cast<TfrmGroupEnableShow&>(d).btnNo, Qt::LeftButton); });
  EXPECT_EQ(dialog.ShowModalResult(), 2);
  FreeGroupEnableShow();
}

}  // namespace
}  // namespace lum
