// The open-fund position window against the middleware on a fresh demo
// database, driven through the control kit: fund accounts of a fund code,
// the signs of a decrease, the booking with its serial number and a refusal
// that keeps every field.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "middleware_fixture.h"
#include "host/message_box.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/windows/position/open_fund_modify.h"
#include "module/windows/tests/window_test_support.h"

namespace lum {
namespace {

TEST(OpenFundModifySql, PositionQueryMatchesTheCorpusAndQuotesItsTexts) {
  EXPECT_EQ(OpenFundPositionSql(11, 10001, "160177", "F100000043"), testing::ReadCorpus()["open_fund_position"]);
  EXPECT_NE(OpenFundPositionSql(11, 10001, "16'0", "F1").find("vc_stock_code = '16''0'"), std::string::npos);
}

class OpenFundModify : public ::testing::Test {
 protected:
  using TRow = testing::TRow;

  OpenFundModify() : h(mw.Port()) {
    h.context.MenuNo = 294;
    form = new TfrmOpenFundModify;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  ~OpenFundModify() override { delete form; }

  // A fund account of an active account of a project with a fund of its
  // company: project, account, fund account, its stock holder and the code.
  TRow FindFund() {
    const auto rows = testing::Rows(
        " select p.l_project_id, x.l_workgroup_id, x.vc_fundholder_id, x.vc_stockholder_id, e.vc_stock_code from "
        "viduzezad2..stockholderx x, viduzezad2..stockcodesx e, viduzezad2..projectgroup p, viduzezad2..workgroup w, "
        "viduzezad2..stockcodes c where e.l_fund_company = x.l_fund_company and x.c_exchange_type = '4' and "
        "x.vc_fundholder_id <> '' and p.l_workgroup_id = x.l_workgroup_id and w.l_workgroup_id = x.l_workgroup_id "
        "and w.c_workgroup_status = '1' and c.vc_stock_code = e.vc_stock_code and c.c_stock_type = '4' "
        "order by p.l_project_id, x.l_workgroup_id, e.vc_stock_code, x.vc_fundholder_id");
    EXPECT_FALSE(rows.empty()) << "no fund account";
    return rows.empty() ? TRow{} : rows[0];
  }
  void Select(const TRow& key) {
    testing::Choose(form->LumcboProject, key.at("l_project_id"));
    testing::Choose(form->LumcboGroup, key.at("l_workgroup_id"));
    testing::Type(form->LumedtStockCode, key.at("vc_stock_code"));
  }
  // Direction, figures and TA number, each left in turn.
  void Figures(const char* direction, const char* amount, const char* cost, const char* profit, const char* ta) {
    testing::Choose(form->LumcboEntru, direction);
    testing::Type(form->LumedtAmount, amount);
    testing::Type(form->LumedtStockBala, cost);
    testing::Type(form->LumedtProfit, profit);
    testing::Type(form->hedTAno, ta);
  }
  double Held(const TRow& key) {
    const auto rows = testing::Rows(" select l_current_amount from viduzezad2..groupholderstock where l_project_id = " +
                                    key.at("l_project_id") + " and l_workgroup_id = " + key.at("l_workgroup_id") +
                                    " and vc_stock_code = '" + key.at("vc_stock_code") + "' and vc_stockholder_id = '" +
                                    key.at("vc_stockholder_id") + "'");
    return rows.empty() ? 0 : std::stod(rows[0].at("l_current_amount"));
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  QPointer<TfrmOpenFundModify> form;
};

// A fund code lists the fund accounts; the booking sends the stock holder
// the chosen fund account belongs to and shows the serial number.
TEST_F(OpenFundModify, FundCodeListsFundAccountsAndBooksTheirHolder) {
  const TRow key = FindFund();
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(form->Caption(), "开基持仓明细调整");
  EXPECT_EQ(form->BorderStyle(), TBorderStyle::ToolWindow);
  const double before = Held(key);
  Select(key);
  EXPECT_EQ(form->Label11->text().toStdString(), "基金帐号");
  EXPECT_TRUE(form->mniFundholder->isChecked());
  const auto ids = form->LumcboStockHolderId->Items();
  EXPECT_NE(std::find(ids.begin(), ids.end(), key.at("vc_fundholder_id")), ids.end());
  EXPECT_EQ(ids, form->FundHolders().Values(true));
  // The pop-up items follow the security's type.
  form->mniStockholder->trigger();
  EXPECT_EQ(form->Label11->text().toStdString(), "基金帐号");
  testing::Choose(form->LumcboStockHolderId, key.at("vc_fundholder_id"));
  EXPECT_EQ(h.LastSql(), OpenFundPositionSql(std::stoi(key.at("l_project_id")), std::stoi(key.at("l_workgroup_id")),
                                             key.at("vc_stock_code"), key.at("vc_stockholder_id")));
  Figures("1", "1000", "1200", "5", "TA20250110");
  ASSERT_TRUE(h.messages.Texts().empty()) << h.messages.Texts()[0];
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->LumBitBtn1, Qt::LeftButton);
  ASSERT_EQ(h.messages.Entries().size(), 2u) << h.messages.Texts().back();
  EXPECT_EQ(h.messages.Entries()[0].text, "是否真的确认？");
  EXPECT_EQ(h.messages.Entries()[0].buttons, MsgButtons::YesNo);
  const std::string prefix = "操作成功！     \r\r流水号";
  const std::string success = h.messages.Entries()[1].text;
  ASSERT_EQ(success.rfind(prefix, 0), 0u) << success;
  const std::string serial = success.substr(prefix.size());
  const auto sent = testing::LastRequest(h, 6355);
  EXPECT_EQ(sent.at("vc_stockholder_id"), key.at("vc_stockholder_id"));
  EXPECT_EQ(sent.at("c_exchange_type"), "4");
  EXPECT_EQ(sent.at("l_menu_id"), "294");
  EXPECT_EQ(sent.at("l_action_in"), "0");
  EXPECT_EQ(sent.at("vc_ta_no"), "TA20250110");
  EXPECT_EQ(sent.at("l_amount"), "1000");
  const auto line = testing::Rows(" select vc_ta_no from viduzezad2..stockcurrents where l_serial_no = " + serial);
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].at("vc_ta_no"), "TA20250110");
  EXPECT_EQ(Held(key), before + 1000);
  // Reset: security and amount emptied and pending, the echoes cleared.
  EXPECT_EQ(form->LumedtStockCode->Text(), "");
  EXPECT_EQ(form->LumedtAmount->Text(), "");
  EXPECT_TRUE(form->LumedtStockCode->Pending());
  EXPECT_EQ(form->StaticText9->Caption(), "");
  EXPECT_EQ(form->stCurrentAmount->Caption(), "");
  EXPECT_EQ(form->LumedtStockBala->Text(), "1200");
}

// A decrease sends negative quantity and cost and the profit as entered; a
// refusal shows the server's text and keeps every field.
TEST_F(OpenFundModify, DecreaseSignsAndARefusalKeepsTheFields) {
  const TRow key = FindFund();
  ASSERT_FALSE(key.empty());
  Select(key);
  testing::Choose(form->LumcboStockHolderId, key.at("vc_fundholder_id"));
  testing::Type(form->LumedtAmount, "0");
  testing::Type(form->LumedtStockBala, "1000");
  EXPECT_EQ(form->stCostPrice->Caption(), "0");
  // Cost that is no number: refused where typed, text kept.
  h.messages.Clear();
  testing::Type(form->LumedtStockBala, "12a");
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"成本输入非法！"});
  EXPECT_TRUE(form->LumedtStockBala->hasFocus());
  EXPECT_EQ(form->LumedtStockBala->Text(), "12a");

  const double held = Held(key);
  const std::string tooMany = std::to_string(static_cast<long long>(held) + 1000);
  Figures("2", tooMany.c_str(), "100", "-100", "");
  h.messages.Clear();
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->LumBitBtn1, Qt::LeftButton);
  ASSERT_EQ(h.messages.Entries().size(), 2u);
  const auto sent = testing::LastRequest(h, 6355);
  EXPECT_EQ(sent.at("l_amount"), "-" + tooMany);
  EXPECT_EQ(sent.at("en_stock_bala"), "-100");
  EXPECT_EQ(sent.at("en_profit"), "-100");
  EXPECT_EQ(sent.at("vc_ta_no"), "");
  EXPECT_EQ(h.messages.Entries()[1].kind, MsgKind::Error);
  EXPECT_EQ(h.messages.Entries()[1].text.rfind("操作失败！\r\n", 0), 0u);
  EXPECT_GT(h.messages.Entries()[1].text.size(), std::string("操作失败！\r\n").size());
  EXPECT_EQ(form->LumedtStockCode->Text(), key.at("vc_stock_code"));
  EXPECT_EQ(form->LumedtAmount->Text(), tooMany);
  EXPECT_EQ(form->LumedtProfit->Text(), "-100");
  EXPECT_EQ(Held(key), held);

  // No to the question sends nothing.
  h.messages.Clear();
  h.sent.clear();
  h.messages.Answer(MsgResult::No);
  QTest::mouseClick(form->LumBitBtn1, Qt::LeftButton);
  EXPECT_TRUE(testing::LastRequest(h, 6355).empty());
}

}  // namespace
}  // namespace lum
