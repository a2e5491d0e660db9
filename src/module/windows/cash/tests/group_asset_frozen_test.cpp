// The account cash freezing window against the middleware on a fresh demo
// database: the figures, the window's limit at the edit and again at Run,
// the booking and a refusal of the server.
#include "module/windows/cash/group_asset_frozen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include "host/lumutils.h"
#include "middleware_fixture.h"
#include "module/business/business_calls.h"
#include "module/windows/cash/cash_freeze_rules.h"
#include "module/windows/tests/window_test_support.h"
#include "protocol/clock.h"

namespace lum {
namespace {

class GroupAssetFrozen : public ::testing::Test {
 protected:
  GroupAssetFrozen() : h(mw.Port()) {
    form = new TfrmGroupAssetFrozen;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  ~GroupAssetFrozen() override { delete form; }

  // An active account of the operator with at least 1,000.00 free to
  // freeze: id, current and frozen cash.
  testing::TRow FreeAccount() {
    auto rows = testing::Rows(
        " select a.l_workgroup_id, a.en_current_balance, a.en_frozen_balance, a.en_unfrozen_balance from "
        "viduzezad2..groupasset a, viduzezad2..workgroup w where w.l_workgroup_id = a.l_workgroup_id and "
        "w.c_workgroup_status = '1' and a.en_current_balance - a.en_frozen_balance >= 1000 order by "
        "a.l_workgroup_id");
    EXPECT_FALSE(rows.empty());
    return rows.empty() ? testing::TRow{} : rows[0];
  }
  testing::TRow Asset(const std::string& id) {
    return testing::Rows(" select en_frozen_balance, en_unfrozen_balance from viduzezad2..groupasset where "
                         "l_workgroup_id = " + id)
        .at(0);
  }
  // The amount that frees exactly what the window may freeze.
  static std::string Limit(const testing::TRow& row) {
    return FloatAsComma(std::stod(row.at("en_current_balance")) - std::stod(row.at("en_frozen_balance")));
  }
  void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  QPointer<TfrmGroupAssetFrozen> form;
};

TEST_F(GroupAssetFrozen, OpensWithTheAccountsAndShowsTheFiguresOfTheOneLeft) {
  EXPECT_EQ(form->Caption(), "资金帐号资金冻结解冻");
  ASSERT_GT(form->cboWrkGrp->Count(), 0);
  EXPECT_EQ(form->cboWrkGrp->ItemIndex(), 0);
  EXPECT_EQ(form->cboDirect->Text(), "1|资金冻结");
  EXPECT_EQ(form->edtDQDate->Text(), std::to_string(TodayInt()));
  EXPECT_EQ(form->edtAmount->Text(), "");
  EXPECT_TRUE(form->LumBitBtn1->isEnabled());

  const testing::TRow row = FreeAccount();
  testing::Choose(form->cboWrkGrp, row.at("l_workgroup_id"));
  EXPECT_EQ(form->StaticText6->Caption(), FloatAsComma(std::stod(row.at("en_current_balance"))));
  EXPECT_EQ(form->StaticText5->Caption(), FloatAsComma(std::stod(row.at("en_frozen_balance"))));
  EXPECT_EQ(form->txtEnableBalance->Caption(),
            FloatAsComma(std::stod(row.at("en_current_balance")) - std::stod(row.at("en_frozen_balance")) +
                         std::stod(row.at("en_unfrozen_balance"))));
  EXPECT_EQ(form->StaticText1->Caption(), form->cboWrkGrp->GetAsString2());
  testing::Choose(form->cboDirect, "2");
  EXPECT_EQ(form->StaticText3->Caption(), "资金解冻");
  EXPECT_TRUE(h.messages.Texts().empty());
}

// A cent above current less frozen is refused when the amount is left (the
// focus comes back to it) and again at Run; the exact limit books.
TEST_F(GroupAssetFrozen, FreezeLimitAtTheEditAndAtRun) {
  const testing::TRow row = FreeAccount();
  const std::string id = row.at("l_workgroup_id");
  const std::int64_t limit = Cents(std::stod(row.at("en_current_balance"))) - Cents(std::stod(row.at("en_frozen_balance")));
  const std::string over = GeneralFloatText(static_cast<double>(limit + 1) / 100);
  const std::string exact = GeneralFloatText(static_cast<double>(limit) / 100);
  testing::Choose(form->cboWrkGrp, id);

  testing::Type(form->edtAmount, over);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"冻结金额超过可冻结金额！"});
  QTRY_VERIFY(form->edtAmount->hasFocus());
  EXPECT_EQ(form->StaticText4->Caption(), FloatAsComma(static_cast<double>(limit + 1) / 100));

  // Negative amounts are refused in both directions.
  for (const char* direction : {"1", "2"}) {
    h.messages.Clear();
    form->cboDirect->SelectValue(direction);
    testing::Type(form->edtAmount, "-5");
    EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"金额输入非法！"}) << direction;
    // Run refuses it too (called directly: a click would leave the amount
    // first and show the same box twice, where a real box takes the click).
    h.messages.Clear();
    const std::size_t sent = h.sent.size();
    form->LumBitBtn1Click(form->LumBitBtn1);
    EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"金额输入非法！"}) << direction;
    for (std::size_t i = sent; i < h.sent.size(); ++i) EXPECT_NE(h.sent[i].functionNo, 6901);
  }
  form->cboDirect->SelectValue("1");

  // The exact limit passes the edit; meanwhile another freeze of one cent
  // lands, and Run reads the figures again and refuses.
  h.messages.Clear();
  testing::Type(form->edtAmount, exact);
  EXPECT_TRUE(h.messages.Texts().empty());
  ASSERT_TRUE(FreezeWorkgroupCash(id, "0.01", "1", "20991231", "另一冻结"));
  const std::size_t sentBefore = h.sent.size();
  Click(form->LumBitBtn1);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"冻结金额超过可冻结金额！"});
  for (std::size_t i = sentBefore; i < h.sent.size(); ++i) EXPECT_NE(h.sent[i].functionNo, 6901);

  // One cent less books: frozen rises, the detail record is written, the
  // window clears.
  h.messages.Clear();
  const double frozenBefore = std::stod(Asset(id).at("en_frozen_balance"));
  form->edtAmount->SetText(GeneralFloatText(static_cast<double>(limit - 1) / 100));
  form->edtSummary->SetText("测试冻结");
  Click(form->LumBitBtn1);
  ASSERT_EQ(h.messages.Texts(), std::vector<std::string>{"操作成功！"});
  EXPECT_EQ(Cents(std::stod(Asset(id).at("en_frozen_balance"))), Cents(frozenBefore) + limit - 1);
  EXPECT_EQ(testing::Rows(" select l_workgroup_id from viduzezad2..groupcashfrozendetail where l_workgroup_id = " +
                          id + " and c_cash_back_flag = '1' and vc_summary = '测试冻结'")
                .size(),
            1u);
  EXPECT_EQ(form->edtAmount->Text(), "");
  EXPECT_EQ(form->StaticText6->Caption(), "");
  EXPECT_EQ(form->StaticText4->Caption(), "");
  EXPECT_TRUE(form->cboWrkGrp->hasFocus());
}

// An unfreeze is not limited by the window; the server refuses one above
// the account-level frozen cash, and the window says so.
TEST_F(GroupAssetFrozen, UnfreezeGoesToTheServerWhichMayRefuse) {
  const testing::TRow row = FreeAccount();
  const std::string id = row.at("l_workgroup_id");
  testing::Choose(form->cboWrkGrp, id);
  testing::Choose(form->cboDirect, "2");
  testing::Type(form->edtAmount, "100000000");
  EXPECT_TRUE(h.messages.Texts().empty());
  Click(form->LumBitBtn1);
  ASSERT_FALSE(h.messages.Texts().empty());
  EXPECT_EQ(h.messages.Texts().back(), "操作失败！");
  EXPECT_EQ(Asset(id).at("en_unfrozen_balance"), row.at("en_unfrozen_balance"));

  // Within an account-level freeze it books and adds to the unfrozen cash.
  ASSERT_TRUE(FreezeWorkgroupCash(id, "50", "1", "20991231", ""));
  h.messages.Clear();
  form->cboWrkGrp->setFocus();
  testing::Choose(form->cboWrkGrp, id);
  form->edtAmount->SetText("20");
  Click(form->LumBitBtn1);
  ASSERT_EQ(h.messages.Texts(), std::vector<std::string>{"操作成功！"});
  EXPECT_EQ(Cents(std::stod(Asset(id).at("en_unfrozen_balance"))), Cents(std::stod(row.at("en_unfrozen_balance"))) + 2000);
}

}  // namespace
}  // namespace lum
