// The project stock modification window against the middleware on a fresh
// demo database, driven by keys and clicks through the control kit: the
// holder modes, the position query, the booking and its failure.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <fstream>
#include <map>

#include "middleware_fixture.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/server/exchange.h"
#include "module/windows/position/project_stock_modify.h"
#include "protocol/error.h"

namespace lum {
namespace {

// The corpus texts by name, with "\t" read as a tab.
std::map<std::string, std::string> ReadCorpus() {
  std::map<std::string, std::string> corpus;
  std::ifstream in(LUM_SQL_CORPUS);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t a = line.find('\t');
    const std::size_t b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    std::string sql = line.substr(b + 1);
    for (std::size_t p = 0; (p = sql.find("\\t", p)) != std::string::npos;) sql.replace(p, 2, "\t");
    corpus[line.substr(0, a)] = sql;
  }
  return corpus;
}

TEST(ProjectStockModifySql, TextsMatchTheCorpusAndQuoteEveryText) {
  auto corpus = ReadCorpus();
  EXPECT_EQ(HolderMapSql(11, 10001, "4", "160177"), corpus["holder_map"]);
  EXPECT_EQ(HolderMapSql(11, 0, "1", "600231"), corpus["holder_map_all_accounts"]);
  EXPECT_EQ(PositionSql("11", "10001", "600231", "31007", "A100000037", false, ""), corpus["position_query"]);
  EXPECT_EQ(PositionSql("13", "10002", "204003", "31014", "A100000074", true, "2"), corpus["position_query_bs"]);
  EXPECT_NE(HolderMapSql(11, 10001, "1", "60'0").find("vc_stock_code = '60''0'"), std::string::npos);
  EXPECT_NE(PositionSql("11", "10001", "6", "", "x' or '1'='1", false, "").find("'x'' or ''1''=''1'"),
            std::string::npos);
}

class ProjectStockModify : public ::testing::Test {
 protected:
  ProjectStockModify() : h(mw.Port()) {
    form = new TfrmProjectStockModify;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  ~ProjectStockModify() override { delete form; }

  // Gives `input` the focus and leaves it with Tab, as the operator does.
  void Leave(TLumInput* input) {
    input->Widget()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(input->Widget(), Qt::Key_Tab);
  }
  void Choose(TLumComboBox* combo, const std::string& value) {
    ASSERT_TRUE(combo->SelectValue(value)) << value;
    Leave(combo);
  }
  void Type(TLumEdit* edit, const std::string& text) {
    edit->SetText(text);
    Leave(edit);
  }
  // Project, account, security, seat and holder, each left in turn.
  void Select(const std::string& project, const std::string& account, const std::string& code,
              const std::string& seat) {
    Choose(form->LumcboProject, project);
    Choose(form->LumcboGroup, account);
    Type(form->LumedtStockCode, code);
    Choose(form->LumcboSeat, seat);
  }
  std::string Caption(const TLumStaticText* text) { return text->Caption(); }
  // The last request of `functionNo`, as field name -> value.
  std::map<std::string, std::string> LastRequest(std::int32_t functionNo) {
    std::map<std::string, std::string> fields;
    for (auto r = h.sent.rbegin(); r != h.sent.rend(); ++r) {
      if (r->functionNo != functionNo) continue;
      for (std::size_t i = 0; i < r->names.size(); ++i) fields[r->names[i]] = r->values[i];
      break;
    }
    return fields;
  }
  // Quantity and cost of one position row, read from the database.
  std::pair<double, double> Position(const std::string& where) {
    auto reply = DirectQuery("select l_current_amount, en_untransfered_invest from viduzezad2..groupholderstock where " +
                             where);
    TUnpackSection& s = reply->GetSection(0);
    if (s.Eof()) return {-1, -1};
    return {s.FieldByName("l_current_amount").AsFloat(), s.FieldByName("en_untransfered_invest").AsFloat()};
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  TfrmProjectStockModify* form = nullptr;
};

TEST_F(ProjectStockModify, OpensWithTheOperatorsProjectsAndTheDefaults) {
  EXPECT_EQ(form->Caption(), "项目股票调整");
  EXPECT_GT(form->LumcboProject->Count(), 0);
  EXPECT_EQ(form->LumcboProject->ItemIndex(), 0);
  EXPECT_EQ(form->LumcboEntru->Text(), "1|增加证券");
  EXPECT_GT(form->LumedtStockCode->StockCount(), 200u);
  EXPECT_FALSE(form->hcmbBS->isVisible());
  EXPECT_FALSE(form->Label29->isVisible());
  EXPECT_TRUE(form->HolderMap().empty());
  EXPECT_TRUE(h.messages.Texts().empty());
}

// Decrease with a failure first (more than is held: inputs kept, nothing
// booked), then the booking itself: signs, serial box, position changed,
// inputs cleared except the selections.
TEST_F(ProjectStockModify, DecreaseSendsNegativeFiguresAndChangesThePosition) {
  const std::string where = "l_project_id = 11 and l_workgroup_id = 10001 and vc_stock_code = '600258' "
                            "and vc_stockholder_id = 'A100000037' and vc_bind_seat = '31007'";
  const auto before = Position(where);
  ASSERT_EQ(before.first, 11100);

  Select("11", "10001", "600258", "31007");
  EXPECT_FALSE(form->StaticText1->Caption().empty());
  EXPECT_EQ(form->Label11->text().toStdString(), "股东帐号");
  EXPECT_EQ(form->LumcboSeat->Items().back(), "");  // the no-seat item
  EXPECT_EQ(form->LumcboStockHolderId->Items(), std::vector<std::string>{"A100000037"});
  EXPECT_FALSE(form->edtInvest->isEnabled());
  Leave(form->LumcboStockHolderId);
  EXPECT_EQ(Caption(form->StaticText5), "A100000037");
  EXPECT_EQ(h.LastSql(),
            PositionSql("11", "10001", "600258", "31007", "A100000037", false, ""));  // no c_bs for type 0
  EXPECT_EQ(Caption(form->stCurrentAmount), "11,100.00");
  Choose(form->LumcboEntru, "2");
  EXPECT_EQ(Caption(form->StaticText6), "减少证券");
  Leave(form->LumcboTrade);
  EXPECT_EQ(Caption(form->StaticText7), "上市");
  Type(form->LumedtAmount, "100000");
  Type(form->LumedtStockBala, "1000");
  EXPECT_EQ(Caption(form->stCostPrice), "0.010");
  EXPECT_EQ(Caption(form->StaticText10), "0.010");
  Type(form->LumedtProfit, "-50");
  EXPECT_EQ(Caption(form->StaticText12), "-50.000");
  Type(form->lumedtSummary, "手工调整");
  ASSERT_TRUE(h.messages.Texts().empty()) << h.messages.Texts()[0];

  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->LumBitBtn1, Qt::LeftButton);
  ASSERT_EQ(h.messages.Entries().size(), 2u);
  EXPECT_EQ(h.messages.Entries()[0].text, "是否真的确认？");
  EXPECT_EQ(h.messages.Entries()[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(h.messages.Entries()[1].kind, MsgKind::Error);
  EXPECT_NE(h.messages.Entries()[1].text.find("可用数量不足"), std::string::npos) << h.messages.Entries()[1].text;
  EXPECT_EQ(form->LumedtAmount->Text(), "100000");
  EXPECT_EQ(form->LumedtStockCode->Text(), "600258");
  EXPECT_EQ(Caption(form->StaticText9), "100,000.000");
  EXPECT_EQ(Position(where), before);

  h.messages.Clear();
  Type(form->LumedtAmount, "100");
  EXPECT_EQ(Caption(form->stCostPrice), "10.000");  // follows the quantity, the cost left alone
  EXPECT_EQ(Caption(form->StaticText10), "10.000");
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->LumBitBtn1, Qt::LeftButton);
  ASSERT_EQ(h.messages.Entries().size(), 2u) << h.messages.Texts().back();
  const auto sent = LastRequest(6309);
  EXPECT_EQ(sent.at("l_project_id"), "11");
  EXPECT_EQ(sent.at("l_workgroup_id"), "10001");
  EXPECT_EQ(sent.at("vc_stockholder_id"), "A100000037");
  EXPECT_EQ(sent.at("vc_seat_no"), "31007");
  EXPECT_EQ(sent.at("c_exchange_type"), "1");
  EXPECT_EQ(sent.at("c_shareout"), "1");
  EXPECT_EQ(sent.at("l_amount"), "-100");
  EXPECT_EQ(sent.at("en_stock_bala"), "-1000");
  EXPECT_EQ(sent.at("en_profit"), "-50");
  EXPECT_EQ(sent.at("vc_summary"), "手工调整");
  const std::string success = h.messages.Entries()[1].text;
  EXPECT_EQ(h.messages.Entries()[1].kind, MsgKind::Information);
  ASSERT_EQ(success.rfind("操作成功！     \r\r流水号", 0), 0u) << success;
  EXPECT_GT(std::stoll(success.substr(std::string("操作成功！     \r\r流水号").size())), 0);
  const auto after = Position(where);
  EXPECT_EQ(after.first, 11000);
  EXPECT_NEAR(after.second, before.second - 1000, 0.001);

  for (const TLumEdit* cleared : std::initializer_list<const TLumEdit*>{
           form->LumedtStockCode, form->LumedtAmount, form->LumedtStockBala, form->LumedtProfit, form->edtInvest,
           form->edtProfitInv, form->lumedtSummary})
    EXPECT_EQ(cleared->Text(), "");
  for (const TLumStaticText* cleared : {form->stCostPrice, form->stStockName, form->StaticText9, form->StaticText10,
                                        form->StaticText11, form->StaticText12, form->StaticText13})
    EXPECT_EQ(cleared->Caption(), "");
  EXPECT_TRUE(form->LumcboProject->hasFocus());
  EXPECT_EQ(form->LumcboProject->GetAsString(), "11");
  EXPECT_EQ(form->LumcboGroup->GetAsString(), "10001");
  EXPECT_EQ(form->LumcboSeat->GetAsString(), "31007");
  EXPECT_EQ(form->LumcboStockHolderId->GetAsString(), "A100000037");
  EXPECT_EQ(form->LumcboEntru->GetAsString(), "2");
}

// A fund security switches to fund holders; the booking sends the stock
// holder and seat the map pairs with the chosen fund holder. The increase
// makes the signs positive.
TEST_F(ProjectStockModify, FundSecurityListsFundHoldersAndBooksTheirStockHolder) {
  auto corpus = ReadCorpus();
  Select("11", "10001", "160177", "");
  EXPECT_EQ(form->Label11->text().toStdString(), "基金帐号");
  EXPECT_EQ(form->StaticText3->Caption(), form->LumedtStockCode->StockName());
  bool mapQueried = false;
  for (const auto& sql : h.SqlTexts()) mapQueried |= sql == corpus["holder_map"];
  EXPECT_TRUE(mapQueried);
  EXPECT_EQ(form->HolderMap(), (std::vector<std::string>{"F100000043|J1000000001|", "F100000043|J3000000001|"}));
  EXPECT_EQ(form->LumcboStockHolderId->Items(), (std::vector<std::string>{"J1000000001", "J3000000001"}));

  // The pop-up switch shows the map's stock holders and back.
  form->pmStockholderPopup();
  EXPECT_TRUE(form->mniFundholder->isChecked());
  form->mniStockholder->trigger();
  EXPECT_EQ(form->Label11->text().toStdString(), "股东帐号");
  EXPECT_EQ(form->LumcboStockHolderId->Items(), (std::vector<std::string>{"F100000043", "F100000043"}));
  form->mniFundholder->trigger();
  EXPECT_EQ(form->Label11->text().toStdString(), "基金帐号");

  Choose(form->LumcboStockHolderId, "J3000000001");
  EXPECT_EQ(h.LastSql(), corpus["position_query_fund"]);
  EXPECT_EQ(Caption(form->stCurrentAmount), "0.00");
  Type(form->LumedtAmount, "-100");
  Type(form->LumedtStockBala, "-1000");
  Type(form->LumedtProfit, "-50");
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->LumBitBtn1, Qt::LeftButton);
  ASSERT_EQ(h.messages.Entries().size(), 2u) << h.messages.Texts().back();
  EXPECT_EQ(h.messages.Entries()[1].text.rfind("操作成功！", 0), 0u) << h.messages.Entries()[1].text;
  const auto sent = LastRequest(6309);
  EXPECT_EQ(sent.at("vc_stockholder_id"), "F100000043");
  EXPECT_EQ(sent.at("vc_seat_no"), "");
  EXPECT_EQ(sent.at("c_exchange_type"), "4");
  EXPECT_EQ(sent.at("l_amount"), "100");
  EXPECT_EQ(sent.at("en_stock_bala"), "1000");
  EXPECT_EQ(sent.at("en_profit"), "50");
  EXPECT_EQ(Position("l_project_id = 11 and l_workgroup_id = 10001 and vc_stock_code = '160177' "
                     "and vc_stockholder_id = 'F100000043' and vc_bind_seat = ''")
                .first,
            100);
}

// A security of type "6" shows the buy/sell direction, preset to buy; the
// operator's change is echoed and keys the position query.
TEST_F(ProjectStockModify, BuySellSecurityShowsTheDirectionAndQueriesByIt) {
  Choose(form->LumcboProject, "13");
  Choose(form->LumcboGroup, "10002");
  Type(form->LumedtStockCode, "204003");
  EXPECT_TRUE(form->hcmbBS->isVisible());
  EXPECT_TRUE(form->Label29->isVisible());
  EXPECT_TRUE(form->StaticText8->isVisible());
  EXPECT_EQ(form->hcmbBS->Text(), "1|买入");
  EXPECT_NE(h.LastSql().find(" and c_bs = '1'"), std::string::npos);
  Choose(form->LumcboSeat, "31014");
  ASSERT_TRUE(form->hcmbBS->hasFocus());
  QTest::keyClick(form->hcmbBS, Qt::Key_Down);
  EXPECT_EQ(form->hcmbBS->GetAsString(), "2");
  EXPECT_EQ(Caption(form->StaticText8), "卖出");
  QTest::keyClick(form->hcmbBS, Qt::Key_Tab);
  ASSERT_TRUE(form->LumcboStockHolderId->hasFocus());
  QTest::keyClick(form->LumcboStockHolderId, Qt::Key_Tab);
  EXPECT_EQ(h.LastSql(), ReadCorpus()["position_query_bs"]);
  EXPECT_EQ(Caption(form->stCurrentAmount), "12,500.00");
  EXPECT_EQ(Caption(form->stUntransferedInvest), "29,812.50");

  // Any other type hides the direction again and selects none.
  Type(form->LumedtStockCode, "600262");
  EXPECT_FALSE(form->hcmbBS->isVisible());
  EXPECT_EQ(form->hcmbBS->Text(), "|无");
  EXPECT_TRUE(h.messages.Texts().empty());
}

// Refusals of the window's own checks keep the focus where they arose.
TEST_F(ProjectStockModify, WindowChecksRefuseWithTheirMessages) {
  Select("11", "10001", "010102", "");
  EXPECT_TRUE(form->edtInvest->isEnabled());  // type "A": interest fields open
  EXPECT_EQ(form->edtProfitInv->Text(), "0");
  Type(form->LumedtProfit, "5");
  struct Case {
    TLumEdit* edit;
    const char* text;
    const char* message;
  } cases[] = {{form->LumedtAmount, "12x", "数量输入非法！"},
               {form->LumedtStockBala, "--1", "成本输入非法！"},
               {form->LumedtProfit, "abc", "盈亏输入非法！"},
               {form->edtProfitInv, "1,0", "盈亏输入非法！"}};  // its own text, the profit being valid
  for (const Case& c : cases) {
    h.messages.Clear();
    Type(c.edit, c.text);
    EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{c.message}) << c.text;
    EXPECT_TRUE(c.edit->hasFocus()) << c.text;
    c.edit->SetText("1");
    Leave(c.edit);
  }
  Type(form->LumedtAmount, "0");
  Type(form->LumedtStockBala, "300");
  EXPECT_EQ(Caption(form->stCostPrice), "0");

  h.messages.Clear();
  Type(form->LumedtStockCode, "999999");
  EXPECT_TRUE(form->LumedtStockCode->hasFocus());  // not a security
}

TEST_F(ProjectStockModify, AProjectWithoutActiveAccountsIsRefused) {
  DirectStatement(" update viduzezad2..workgroup set c_workgroup_status = '2' where l_workgroup_id in "
                  "(select l_workgroup_id from viduzezad2..projectgroup where l_project_id = 12)");
  Choose(form->LumcboProject, "12");
  EXPECT_TRUE(form->LumcboProject->hasFocus());
  EXPECT_EQ(form->LumcboGroup->Count(), 0);
  EXPECT_EQ(form->StaticText1->Caption(), "");
}

}  // namespace
}  // namespace lum
