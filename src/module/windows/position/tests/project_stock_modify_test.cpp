// The project stock modification window against the middleware on a fresh
// demo database, driven by keys and clicks through the control kit: the
// holder modes, the position query, the booking and its failure. The tests
// take their positions and holders from the demo database itself.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <map>

#include "middleware_fixture.h"
#include "module/entry/entry.h"
#include "module/refdata/tests/refdata_support.h"
#include "host/controls/host_ui.h"
#include "host/request.h"
#include "module/server/exchange.h"
#include "module/util/format/format.h"
#include "module/windows/position/project_stock_modify.h"
#include "module/windows/tests/window_test_support.h"
#include "protocol/error.h"

namespace lum {
namespace {

// Each builder is compared with a stored text for fixed arguments. An account of 0 has its own
// "all accounts" text, and PositionSql with true and a direction has its own text with the
// direction. The last two checks need single quotes inside a code or a holder doubled: "60'0"
// appears as '60''0', and the injected holder stays inside one literal.
TEST(ProjectStockModifySql, TextsMatchTheCorpusAndQuoteEveryText) {
  auto corpus = testing::ReadCorpus();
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
  using TRow = testing::TRow;

  // The harness is built from mw.Port(), which works because mw is declared before h and members
  // are built in declaration order whatever the initializer list says. The window must be shown
  // and active so that key clicks and focus checks land on it. A failed wait is recorded but does
  // not stop the test.
  ProjectStockModify() : h(mw.Port()) {
    form = new TfrmProjectStockModify;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  // form is a QPointer, so it is already null when the window has freed itself (as after Cancel),
  // and deleting null does nothing.
  ~ProjectStockModify() override { delete form; }

  void Leave(TLumInput* input) { testing::Leave(input); }
  void Choose(TLumComboBox* combo, const std::string& value) { testing::Choose(combo, value); }
  void Type(TLumEdit* edit, const std::string& text) { testing::Type(edit, text); }
  // Project, account, security and seat of `row`, each left in turn.
  void Select(const TRow& row) {
    // Each choice is left before the next, and the account list depends on the chosen project (a
    // project without active accounts leaves it empty), so the order of these calls matters.
    Choose(form->LumcboProject, row.at("l_project_id"));
    Choose(form->LumcboGroup, row.at("l_workgroup_id"));
    Type(form->LumedtStockCode, row.at("vc_stock_code"));
    Choose(form->LumcboSeat, row.at("vc_bind_seat"));
  }
  std::string Caption(const TLumStaticText* text) { return text->Caption(); }
  std::vector<TRow> Rows(const std::string& sql) { return testing::Rows(sql); }
  // The first position of an active account and active holder on a
  // security of `stockType` matching `condition`.
  TRow FindPosition(const std::string& stockType, const std::string& condition) {
    // The position must sit on an account with status '1', a holder with status '1' and a security
    // of the given type. `condition` is spliced in verbatim as more SQL on alias a. The ordering
    // makes the pick repeatable on the same demo data.
    auto rows = Rows(
        " select a.l_project_id, a.l_workgroup_id, a.vc_stock_code, a.vc_bind_seat, a.vc_stockholder_id, a.c_bs, "
        "a.l_current_amount, a.en_untransfered_invest from viduzezad2..groupholderstock a, viduzezad2..stockcodes b, "
        "viduzezad2..workgroup w, viduzezad2..stockholder c where b.vc_stock_code = a.vc_stock_code and "
        "b.c_exchange_type = a.c_exchange_type and b.c_stock_type = '" + stockType + "' and w.l_workgroup_id = "
        "a.l_workgroup_id and w.c_workgroup_status = '1' and c.vc_stockholder_id = a.vc_stockholder_id and "
        "c.c_exchange_type = a.c_exchange_type and c.c_stockholder_status = '1' and " + condition +
        " order by a.l_project_id, a.l_workgroup_id, a.vc_stock_code");
    // An empty result records a failure and returns an empty row. Callers
    // ASSERT_FALSE(key.empty()) so that at() is never reached on it.
    EXPECT_FALSE(rows.empty()) << "no position of type " << stockType;
    return rows.empty() ? TRow{} : rows[0];
  }
  // Quantity and cost of one position (-1 when there is none).
  std::pair<double, double> Position(const TRow& key, const std::string& holder, const std::string& seat) {
    // The row is keyed by project, account, code, holder and seat. Ids go in unquoted, and the
    // code, holder and seat go in quoted.
    auto rows = Rows(" select l_current_amount, en_untransfered_invest from viduzezad2..groupholderstock where "
                     "l_project_id = " + key.at("l_project_id") + " and l_workgroup_id = " +
                     key.at("l_workgroup_id") + " and vc_stock_code = '" + key.at("vc_stock_code") +
                     "' and vc_stockholder_id = '" + holder + "' and vc_bind_seat = '" + seat + "'");
    // {-1, -1} marks a missing row, which is distinct from a zero position. The fund test clamps
    // it with std::max before adding the booked quantity.
    if (rows.empty()) return {-1, -1};
    return {std::stod(rows[0]["l_current_amount"]), std::stod(rows[0]["en_untransfered_invest"])};
  }
  // The fields of the most recent request under this function number, or an empty row when none
  // was sent. The No test relies on the empty case.
  TRow LastRequest(std::int32_t functionNo) { return testing::LastRequest(h, functionNo); }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  QPointer<TfrmProjectStockModify> form;
};

TEST_F(ProjectStockModify, OpensWithTheOperatorsProjectsAndTheDefaults) {
  EXPECT_EQ(form->Caption(), "项目股票调整");
  EXPECT_GT(form->LumcboProject->Count(), 0);
  EXPECT_EQ(form->LumcboProject->ItemIndex(), 0);
  // Combo texts read "value|label", and the entry direction starts on value "1".
  EXPECT_EQ(form->LumcboEntru->Text(), "1|增加证券");
  // The code edit has loaded its security list from the database; 200 is only a floor for the demo
  // data.
  EXPECT_GT(form->LumedtStockCode->StockCount(), 200u);
  // The direction combo and its label stay hidden until a type "6" security is entered.
  EXPECT_FALSE(form->hcmbBS->isVisible());
  EXPECT_FALSE(form->Label29->isVisible());
  EXPECT_TRUE(form->HolderMap().empty());

  // Cancel leaves an invalid entry without a check and frees the window.
  form->LumedtAmount->setFocus();
  form->LumedtAmount->SetText("abc");
  QTest::mouseClick(form->LumBitBtn2, Qt::LeftButton);
  // The window is freed by deferred delete, so posted DeferredDelete events are flushed before the
  // QPointer can read null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  // No message at all shows that the amount check never ran.
  EXPECT_TRUE(h.messages.Texts().empty());
}

// Decrease with a failure first (more than is held: inputs kept, nothing
// booked), then the booking itself: signs, serial box, position changed,
// inputs cleared except the selections.
TEST_F(ProjectStockModify, DecreaseSendsNegativeFiguresAndChangesThePosition) {
  // The available quantity (current plus unfrozen, less frozen, presale and sale) is at least
  // 1000. A decrease of 100 can therefore pass, while 100000000 is far beyond it and must be
  // refused.
  const TRow key = FindPosition("0", "a.vc_bind_seat <> '' and a.l_current_amount + a.l_unfrozen_amount - "
                                     "a.l_frozen_amount - a.l_presale_amount - a.l_sale_amount >= 1000");
  ASSERT_FALSE(key.empty());
  const std::string holder = key.at("vc_stockholder_id"), seat = key.at("vc_bind_seat");
  // The position is read before any input, so the final comparison sees only this test's booking.
  const auto before = Position(key, holder, seat);

  Select(key);
  EXPECT_FALSE(form->StaticText1->Caption().empty());
  EXPECT_FALSE(form->StaticText2->Caption().empty());
  EXPECT_EQ(form->Label11->text().toStdString(), "股东帐号");
  // The seat list ends with an empty item for positions without a seat.
  EXPECT_EQ(form->LumcboSeat->Items().back(), "");  // the no-seat item
  // The holder combo already shows the position's holder once the seat is left. The interest field
  // stays closed for type "0".
  EXPECT_EQ(form->LumcboStockHolderId->GetAsString(), holder);
  EXPECT_FALSE(form->edtInvest->isEnabled());
  // Leaving the holder runs the position query, and LastSql must be exactly that statement.
  Leave(form->LumcboStockHolderId);
  EXPECT_EQ(Caption(form->StaticText5), holder);
  EXPECT_EQ(h.LastSql(), PositionSql(key.at("l_project_id"), key.at("l_workgroup_id"), key.at("vc_stock_code"), seat,
                                     holder, false, ""));  // no c_bs for type "0"
  // The shown figures are the database values passed through FormatAmount, not raw column text.
  EXPECT_EQ(Caption(form->stCurrentAmount), fmt::FormatAmount(before.first, false));
  EXPECT_EQ(Caption(form->stUntransferedInvest), fmt::FormatAmount(before.second, false));
  Choose(form->LumcboEntru, "2");
  EXPECT_EQ(Caption(form->StaticText6), "减少证券");
  Leave(form->LumcboTrade);
  EXPECT_EQ(Caption(form->StaticText7), "上市");
  Type(form->LumedtAmount, "100000000");
  Type(form->LumedtStockBala, "1000");
  // With 1000 of cost over 100000000 pieces, 0.00001 rounds to "0.000" at three decimals.
  EXPECT_EQ(Caption(form->stCostPrice), "0.000");
  EXPECT_EQ(Caption(form->StaticText10), "0.000");
  Type(form->LumedtProfit, "-50");
  EXPECT_EQ(Caption(form->StaticText12), "-50.000");
  Type(form->lumedtSummary, "手工调整");
  // No check may complain before confirming. The first text is printed when one did.
  ASSERT_TRUE(h.messages.Texts().empty()) << h.messages.Texts()[0];

  // The queued answer goes to the question, so the first entry is the question and the second is
  // the server's refusal.
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->LumBitBtn1, Qt::LeftButton);
  ASSERT_EQ(h.messages.Entries().size(), 2u);
  EXPECT_EQ(h.messages.Entries()[0].text, "是否真的确认？");
  EXPECT_EQ(h.messages.Entries()[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(h.messages.Entries()[1].kind, MsgKind::Error);
  // The refusal is found as a substring, since the full text may hold more than this phrase.
  EXPECT_NE(h.messages.Entries()[1].text.find("可用数量不足"), std::string::npos) << h.messages.Entries()[1].text;
  EXPECT_EQ(form->LumedtAmount->Text(), "100000000");
  EXPECT_EQ(form->LumedtStockCode->Text(), key.at("vc_stock_code"));
  // On failure the amount stays, echoed with thousands separators and three decimals, and the
  // books are unchanged.
  EXPECT_EQ(Caption(form->StaticText9), "100,000,000.000");
  EXPECT_EQ(Position(key, holder, seat), before);

  // Messages are cleared so that the next count of two covers only this click.
  h.messages.Clear();
  Type(form->LumedtAmount, "100");
  // Leaving the amount recomputes the cost price from the unchanged cost: 1000 / 100 = 10.000.
  EXPECT_EQ(Caption(form->stCostPrice), "10.000");  // follows the quantity, the cost left alone
  EXPECT_EQ(Caption(form->StaticText10), "10.000");
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->LumBitBtn1, Qt::LeftButton);
  ASSERT_EQ(h.messages.Entries().size(), 2u) << h.messages.Texts().back();
  // The sign comes from the direction, not from the typed text. On decrease, 100, 1000 and -50 go
  // out as -100, -1000 and -50. The increase in the fund test turns -100, -1000 and -50 into 100,
  // 1000 and 50.
  const auto sent = LastRequest(6309);
  EXPECT_EQ(sent.at("l_project_id"), key.at("l_project_id"));
  EXPECT_EQ(sent.at("l_workgroup_id"), key.at("l_workgroup_id"));
  EXPECT_EQ(sent.at("vc_stockholder_id"), holder);
  EXPECT_EQ(sent.at("vc_seat_no"), seat);
  EXPECT_EQ(sent.at("vc_stock_code"), key.at("vc_stock_code"));
  // The listing was only left, never changed, so its default "1" is sent.
  EXPECT_EQ(sent.at("c_shareout"), "1");
  EXPECT_EQ(sent.at("l_amount"), "-100");
  EXPECT_EQ(sent.at("en_stock_bala"), "-1000");
  EXPECT_EQ(sent.at("en_profit"), "-50");
  EXPECT_EQ(sent.at("vc_summary"), "手工调整");
  const std::string success = h.messages.Entries()[1].text;
  // The success text is this fixed prefix followed by the serial number. rfind(prefix, 0) == 0 is
  // a starts-with check.
  const std::string prefix = "操作成功！     \r\r流水号";
  EXPECT_EQ(h.messages.Entries()[1].kind, MsgKind::Information);
  ASSERT_EQ(success.rfind(prefix, 0), 0u) << success;
  // stoll throws when no digits follow, so a missing serial number fails the test too.
  EXPECT_GT(std::stoll(success.substr(prefix.size())), 0);
  const auto after = Position(key, holder, seat);
  // The quantity must match exactly. The cost is compared with a tolerance because it is a
  // floating figure.
  EXPECT_EQ(after.first, before.first - 100);
  EXPECT_NEAR(after.second, before.second - 1000, 0.001);

  for (const TLumEdit* cleared : std::initializer_list<const TLumEdit*>{
           form->LumedtStockCode, form->LumedtAmount, form->LumedtStockBala, form->LumedtProfit, form->edtInvest,
           form->edtProfitInv, form->lumedtSummary})
    EXPECT_EQ(cleared->Text(), "");
  for (const TLumStaticText* cleared : {form->stCostPrice, form->stStockName, form->StaticText9, form->StaticText10,
                                        form->StaticText11, form->StaticText12, form->StaticText13})
    EXPECT_EQ(cleared->Caption(), "");
  // The position figures show what the books hold now, or nothing.
  for (const auto& [figure, books] : {std::pair{form->stCurrentAmount, after.first},
                                      std::pair{form->stUntransferedInvest, after.second}}) {
    const std::string shown = figure->Caption();
    EXPECT_TRUE(shown.empty() || shown == fmt::FormatAmount(books, false)) << shown;
  }
  // Focus returns to the project for the next booking, while the selections and the decrease
  // direction survive.
  EXPECT_TRUE(form->LumcboProject->hasFocus());
  EXPECT_EQ(form->LumcboProject->GetAsString(), key.at("l_project_id"));
  EXPECT_EQ(form->LumcboGroup->GetAsString(), key.at("l_workgroup_id"));
  EXPECT_EQ(form->LumcboSeat->GetAsString(), seat);
  EXPECT_EQ(form->LumcboStockHolderId->GetAsString(), holder);
  EXPECT_EQ(form->LumcboEntru->GetAsString(), "2");
}

// A fund security switches to fund holders; the booking sends the stock
// holder and seat the map pairs with the chosen fund holder. The increase
// makes the signs positive.
TEST_F(ProjectStockModify, FundSecurityListsFundHoldersAndBooksTheirStockHolder) {
  // These are active exchange '4' holders on active accounts, paired with every project of their
  // account. The first row supplies project, account and holder.
  const auto holders = Rows(
      " select c.vc_stockholder_id, c.l_workgroup_id, p.l_project_id from viduzezad2..stockholder c, "
      "viduzezad2..workgroup w, viduzezad2..projectgroup p where c.c_exchange_type = '4' and c.c_stockholder_status = "
      "'1' and w.l_workgroup_id = c.l_workgroup_id and w.c_workgroup_status = '1' and p.l_workgroup_id = "
      "c.l_workgroup_id order by c.l_workgroup_id, p.l_project_id");
  // The first type '4' security is used whether or not the holder has a position in it, which is
  // why `before` may be -1.
  const auto funds = Rows(" select vc_stock_code from viduzezad2..stockcodes where c_stock_type = '4' "
                          "order by vc_stock_code");
  ASSERT_FALSE(holders.empty());
  ASSERT_FALSE(funds.empty());
  const std::string holder = holders[0].at("vc_stockholder_id");
  std::vector<std::string> fundHolders, map;
  // The expected map has one "stock holder|fund holder|" entry per fund holder of the stock
  // holder, sorted by fund holder.
  for (const auto& row : Rows(" select vc_fundholder_id from viduzezad2..stockholderx where vc_stockholder_id = '" +
                              holder + "' order by vc_fundholder_id")) {
    fundHolders.push_back(row.at("vc_fundholder_id"));
    map.push_back(holder + "|" + fundHolders.back() + "|");
  }
  ASSERT_FALSE(fundHolders.empty());
  TRow key = holders[0];
  key["vc_stock_code"] = funds[0].at("vc_stock_code");
  key["vc_bind_seat"] = "";
  const auto before = Position(key, holder, "");

  Select(key);
  EXPECT_EQ(form->Label11->text().toStdString(), "基金帐号");
  EXPECT_EQ(Caption(form->StaticText3), form->LumedtStockCode->StockName());
  // The map statement for exchange '4' must be among the statements sent, though not necessarily
  // the last one.
  const std::string mapSql = HolderMapSql(std::stoi(key.at("l_project_id")), std::stoi(key.at("l_workgroup_id")), "4",
                                          key.at("vc_stock_code"));
  const auto texts = h.SqlTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), mapSql), texts.end());
  // The map pairs each fund holder with the one stock holder, and the combo lists the fund holders
  // in the same order.
  EXPECT_EQ(form->HolderMap(), map);
  EXPECT_EQ(form->LumcboStockHolderId->Items(), fundHolders);

  // The pop-up switch shows the map's stock holders and back.
  form->pmStockholderPopup();
  EXPECT_TRUE(form->mniFundholder->isChecked());
  form->mniStockholder->trigger();
  EXPECT_EQ(form->Label11->text().toStdString(), "股东帐号");
  // In stock holder mode the combo lists the map's first column, so the one holder appears once
  // per fund holder.
  EXPECT_EQ(form->LumcboStockHolderId->Items(), std::vector<std::string>(fundHolders.size(), holder));
  form->mniFundholder->trigger();
  EXPECT_EQ(form->Label11->text().toStdString(), "基金帐号");

  // The caption echoes the chosen fund holder, but the position query uses the mapped stock holder
  // and the empty seat.
  Choose(form->LumcboStockHolderId, fundHolders.back());
  EXPECT_EQ(Caption(form->StaticText5), fundHolders.back());
  EXPECT_EQ(h.LastSql(), PositionSql(key.at("l_project_id"), key.at("l_workgroup_id"), key.at("vc_stock_code"), "",
                                     holder, false, ""));
  // Negative figures are typed on the default increase direction; the request must carry them
  // positive.
  Type(form->LumedtAmount, "-100");
  Type(form->LumedtStockBala, "-1000");
  Type(form->LumedtProfit, "-50");
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->LumBitBtn1, Qt::LeftButton);
  ASSERT_EQ(h.messages.Entries().size(), 2u) << h.messages.Texts().back();
  EXPECT_EQ(h.messages.Entries()[1].text.rfind("操作成功！", 0), 0u) << h.messages.Entries()[1].text;
  const auto sent = LastRequest(6309);
  EXPECT_EQ(sent.at("vc_stockholder_id"), holder);
  EXPECT_EQ(sent.at("vc_seat_no"), "");
  EXPECT_EQ(sent.at("c_exchange_type"), "4");
  EXPECT_EQ(sent.at("l_amount"), "100");
  EXPECT_EQ(sent.at("en_stock_bala"), "1000");
  EXPECT_EQ(sent.at("en_profit"), "50");
  // std::max turns a missing row (-1) into 0, so a newly created position must hold exactly 100.
  EXPECT_EQ(Position(key, holder, "").first, std::max(before.first, 0.0) + 100);
}

// A security of type "6" shows the buy/sell direction, preset to buy; the
// operator's change is echoed and keys the position query.
TEST_F(ProjectStockModify, BuySellSecurityShowsTheDirectionAndQueriesByIt) {
  const TRow key = FindPosition("6", "a.vc_bind_seat <> ''");
  ASSERT_FALSE(key.empty());
  Choose(form->LumcboProject, key.at("l_project_id"));
  Choose(form->LumcboGroup, key.at("l_workgroup_id"));
  Type(form->LumedtStockCode, key.at("vc_stock_code"));
  // The direction combo appears once the code is left, before any seat is chosen, and its query
  // already filters on buy.
  EXPECT_TRUE(form->hcmbBS->isVisible());
  EXPECT_TRUE(form->Label29->isVisible());
  EXPECT_TRUE(form->StaticText8->isVisible());
  EXPECT_EQ(form->hcmbBS->Text(), "1|买入");
  EXPECT_NE(h.LastSql().find(" and c_bs = '1'"), std::string::npos);
  Choose(form->LumcboSeat, key.at("vc_bind_seat"));
  // With the combo visible, leaving the seat moves focus to it.
  ASSERT_TRUE(form->hcmbBS->hasFocus());
  QTest::keyClick(form->hcmbBS, Qt::Key_Down);
  EXPECT_EQ(form->hcmbBS->GetAsString(), "2");
  EXPECT_EQ(Caption(form->StaticText8), "卖出");
  // Up returns to buy only when the position itself is a buy, so the combo ends on the position's
  // own direction before the query.
  if (key.at("c_bs") == "1") {
    QTest::keyClick(form->hcmbBS, Qt::Key_Up);
    EXPECT_EQ(Caption(form->StaticText8), "买入");
  }
  // The query is triggered by leaving the holder combo, not by SelectValue, so SelectValue is
  // followed by a Tab.
  QTest::keyClick(form->hcmbBS, Qt::Key_Tab);
  ASSERT_TRUE(form->LumcboStockHolderId->hasFocus());
  ASSERT_TRUE(form->LumcboStockHolderId->SelectValue(key.at("vc_stockholder_id")));
  QTest::keyClick(form->LumcboStockHolderId, Qt::Key_Tab);
  EXPECT_EQ(h.LastSql(), PositionSql(key.at("l_project_id"), key.at("l_workgroup_id"), key.at("vc_stock_code"),
                                     key.at("vc_bind_seat"), key.at("vc_stockholder_id"), true, key.at("c_bs")));
  EXPECT_EQ(Caption(form->stCurrentAmount), fmt::FormatAmount(std::stod(key.at("l_current_amount")), false));
  EXPECT_EQ(Caption(form->stUntransferedInvest),
            fmt::FormatAmount(std::stod(key.at("en_untransfered_invest")), false));

  // Any other type hides the direction again and selects none.
  const auto shares = Rows(" select vc_stock_code from viduzezad2..stockcodes where c_stock_type = '0' and "
                           "c_exchange_type = '1' order by vc_stock_code");
  ASSERT_FALSE(shares.empty());
  Type(form->LumedtStockCode, shares[0].at("vc_stock_code"));
  EXPECT_FALSE(form->hcmbBS->isVisible());
  EXPECT_EQ(form->hcmbBS->Text(), "|无");
  EXPECT_TRUE(h.messages.Texts().empty());
}

// Refusals of the window's own checks keep the focus where they arose.
TEST_F(ProjectStockModify, WindowChecksRefuseWithTheirMessages) {
  const auto bonds = Rows(" select vc_stock_code from viduzezad2..stockcodes where c_stock_type = 'A' "
                          "order by vc_stock_code");
  ASSERT_FALSE(bonds.empty());
  // Choosing the current project again and leaving the account fills the lists without changing
  // the defaults.
  Choose(form->LumcboProject, form->LumcboProject->GetAsString());
  Leave(form->LumcboGroup);
  Type(form->LumedtStockCode, bonds[0].at("vc_stock_code"));
  EXPECT_TRUE(form->edtInvest->isEnabled());  // type "A": interest fields open
  EXPECT_TRUE(form->edtProfitInv->isEnabled());
  EXPECT_EQ(form->edtProfitInv->Text(), "0");
  // A valid profit makes the edtProfitInv case show its own refusal rather than one left over from
  // the profit.
  Type(form->LumedtProfit, "5");
  struct Case {
    TLumEdit* edit;
    const char* text;
    const char* message;
  } cases[] = {{form->LumedtAmount, "12x", "数量输入非法！"},
               {form->LumedtStockBala, "--1", "成本输入非法！"},
               {form->LumedtProfit, "abc", "盈亏输入非法！"},
               {form->edtProfitInv, "1,0", "盈亏输入非法！"}};  // its own text, the profit being valid
  // Each case must give exactly its one message and keep focus. SetText then stores "1" without a
  // check, and Leave validates it so the next case starts clean.
  for (const Case& c : cases) {
    h.messages.Clear();
    Type(c.edit, c.text);
    EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{c.message}) << c.text;
    EXPECT_TRUE(c.edit->hasFocus()) << c.text;
    c.edit->SetText("1");
    Leave(c.edit);
  }
  // An amount of 0 gives a cost price of "0" with no division, shown without decimals.
  Type(form->LumedtAmount, "0");
  Type(form->LumedtStockBala, "300");
  EXPECT_EQ(Caption(form->stCostPrice), "0");

  h.messages.Clear();
  // An unknown code keeps the focus in the code edit.
  Type(form->LumedtStockCode, "999999");
  EXPECT_TRUE(form->LumedtStockCode->hasFocus());  // not a security
}

TEST_F(ProjectStockModify, AProjectWithoutActiveAccountsIsRefused) {
  const std::string project = form->LumcboProject->GetAsString();
  // The project's accounts are deactivated in the database after the window has opened, so
  // choosing the project again reloads an empty account list.
  mw.Prepare(" update viduzezad2..workgroup set c_workgroup_status = '2' where l_workgroup_id in "
                  "(select l_workgroup_id from viduzezad2..projectgroup where l_project_id = " + project + ")");
  Choose(form->LumcboProject, project);
  EXPECT_TRUE(form->LumcboProject->hasFocus());
  EXPECT_EQ(form->LumcboGroup->Count(), 0);
  EXPECT_EQ(Caption(form->StaticText1), "");
}

// A code left before an account is chosen reads no position (the server
// refuses a position read that names no account of the operator's): the
// figures show 0 and no position error appears.
TEST_F(ProjectStockModify, ACodeWithoutAnAccountReadsNoPosition) {
  const TRow key = FindPosition("0", "a.vc_bind_seat <> ''");
  ASSERT_FALSE(key.empty());
  Choose(form->LumcboProject, key.at("l_project_id"));
  // Index -1 leaves no account chosen.
  form->LumcboGroup->SetItemIndex(-1);
  h.messages.Clear();
  // Only statements sent from here on are searched for a position read.
  const std::size_t sent = h.SqlTexts().size();
  Type(form->LumedtStockCode, key.at("vc_stock_code"));
  for (const std::string& text : h.messages.Texts()) EXPECT_EQ(text.find("取表信息出错"), std::string::npos) << text;
  for (std::size_t i = sent; i < h.SqlTexts().size(); ++i)
    EXPECT_EQ(h.SqlTexts()[i].find("groupholderstock  where l_project_id"), std::string::npos);
  // With no position read, the figures show zero with two decimals.
  EXPECT_EQ(Caption(form->stCurrentAmount), "0.00");
  EXPECT_EQ(Caption(form->stUntransferedInvest), "0.00");
}

// Answering anything but Yes to the question sends nothing and keeps the
// inputs.
TEST_F(ProjectStockModify, NoToTheQuestionSendsNothing) {
  const TRow key = FindPosition("0", "a.vc_bind_seat <> ''");
  ASSERT_FALSE(key.empty());
  Select(key);
  Leave(form->LumcboStockHolderId);
  Type(form->LumedtAmount, "100");
  Type(form->LumedtStockBala, "1000");
  Type(form->LumedtProfit, "5");
  const auto before = Position(key, key.at("vc_stockholder_id"), key.at("vc_bind_seat"));
  // Answering No must leave only the question, send no request and keep the inputs.
  h.messages.Answer(MsgResult::No);
  QTest::mouseClick(form->LumBitBtn1, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"是否真的确认？"});
  EXPECT_TRUE(LastRequest(6309).empty());
  EXPECT_EQ(form->LumedtAmount->Text(), "100");
  EXPECT_EQ(form->LumedtStockCode->Text(), key.at("vc_stock_code"));
  EXPECT_EQ(Position(key, key.at("vc_stockholder_id"), key.at("vc_bind_seat")), before);
}

// The buy/sell flag and the interest fields as the request carries them.
TEST_F(ProjectStockModify, RequestCarriesBuySellAndInterestByStockType) {
  // Each case gives the type, the direction to choose (type "6" only), the interest fields typed
  // (type "A" only) and the expected c_bs, en_invest and en_inv_profit.
  const struct {
    const char* type;
    const char* bs;  // the direction chosen for type "6"
    const char* invest;
    const char* investProfit;
    std::string cBs, enInvest, enInvProfit;
  } cases[] = {
      {"6", "1", "", "", "1", "0", "0"},
      {"6", "2", "", "", "2", "0", "0"},
      {"0", "", "", "", "", "0", "0"},  // character code 0 reads as ""
      {"A", "", "12.5", "-3", "", "12.5", "-3"},
  };
  // All cases share one window. Sent requests and messages are cleared after each, so LastRequest
  // and the message output see only the case's own booking.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + c.bs);
    const TRow key = FindPosition(c.type, "a.vc_bind_seat <> ''");
    ASSERT_FALSE(key.empty());
    Select(key);
    if (*c.bs) Choose(form->hcmbBS, c.bs);
    ASSERT_TRUE(form->LumcboStockHolderId->SelectValue(key.at("vc_stockholder_id")));
    Leave(form->LumcboStockHolderId);
    // Every case books a real increase of one piece on the default direction.
    Type(form->LumedtAmount, "1");
    Type(form->LumedtStockBala, "10");
    if (*c.invest) Type(form->edtInvest, c.invest);
    Type(form->LumedtProfit, "0");
    if (*c.investProfit) Type(form->edtProfitInv, c.investProfit);
    h.messages.Answer(MsgResult::Yes);
    QTest::mouseClick(form->LumBitBtn1, Qt::LeftButton);
    const auto sent = LastRequest(6309);
    ASSERT_FALSE(sent.empty()) << (h.messages.Texts().empty() ? "" : h.messages.Texts().back());
    EXPECT_EQ(sent.at("c_bs"), c.cBs);
    // The interest fields are compared as numbers, so any decimal formatting of the sent text
    // passes.
    EXPECT_EQ(std::stod(sent.at("en_invest")), std::stod(c.enInvest));
    EXPECT_EQ(std::stod(sent.at("en_inv_profit")), std::stod(c.enInvProfit));
    h.sent.clear();
    h.messages.Clear();
  }
}

// A failure of the position query of any kind shows the context text and
// zeroes the figures.
TEST_F(ProjectStockModify, AnyFailureOfThePositionQueryIsShownAndZeroes) {
  // A positive current amount makes the later "0.00" distinguishable from the real figure.
  const TRow key = FindPosition("0", "a.vc_bind_seat <> '' and a.l_current_amount > 0");
  ASSERT_FALSE(key.empty());
  Select(key);
  Leave(form->LumcboStockHolderId);
  ASSERT_NE(Caption(form->stCurrentAmount), "0.00");
  // An observer that throws on every request is installed. The holder combo is reset so that
  // leaving it queries again, and the previous observer is restored before any ASSERT can return
  // from the lambda and leave the throwing one in place.
  const auto fail = [&](auto raise) {
    const RequestObserver previous = SetRequestObserver([raise](std::int32_t, const TPack&) { raise(); });
    form->LumcboStockHolderId->Reset();
    h.messages.Clear();
    Leave(form->LumcboStockHolderId);
    SetRequestObserver(previous);
    ASSERT_EQ(h.messages.Texts().size(), 1u);
    EXPECT_EQ(h.messages.Texts()[0].rfind("取表信息出错：", 0), 0u) << h.messages.Texts()[0];
    EXPECT_EQ(Caption(form->stCurrentAmount), "0.00");
    EXPECT_EQ(Caption(form->stUntransferedInvest), "0.00");
    // The leave still moves focus on to the entry combo despite the failure.
    EXPECT_TRUE(form->LumcboEntru->hasFocus());  // the leave itself went on
  };
  // A library Error and std::bad_alloc must both give the same prefixed message and zeroed
  // figures.
  fail([] { throw Error("通讯连接已断开"); });
  fail([] { throw std::bad_alloc(); });
}

// The listing starts on "上市", so an untouched listing sends "1".
TEST_F(ProjectStockModify, ListingStartsOnListed) { EXPECT_EQ(form->LumcboTrade->Text(), "1|上市"); }

// Entry opens one more window in the MDI area each time it is called.
TEST(ProjectStockModifyEntry, EntryTwiceOpensTwoWindows) {
  testing::MiddlewareFixture mw;
  testing::RefdataHarness h(mw.Port());
  // The module library is loaded and its exported entry is looked up by name, so the test goes
  // through the same path a host would use.
  void* module = dlopen(LUM_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto entry = reinterpret_cast<LumEntryFn>(dlsym(module, kLumEntryName));
  ASSERT_NE(entry, nullptr);
  QMdiArea area;
  // The module opens its windows in the registered area. It is unregistered at the end so the
  // area, destroyed at scope exit, is not left registered.
  SetMdiArea(&area);
  area.show();
  h.context.MenuNo = 260;
  const std::intptr_t first = entry(&h.context);
  const std::intptr_t second = entry(&h.context);
  // Two nonzero, distinct handles and two sub-windows show that the second call opened a new
  // window instead of reusing the first.
  EXPECT_NE(first, 0);
  EXPECT_NE(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(area.subWindowList().size(), 2) << (h.messages.Texts().empty() ? "" : h.messages.Texts().back());
  // The windows are closed and deferred deletes flushed before the area and harness go out of
  // scope.
  area.closeAllSubWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SetMdiArea(nullptr);
}

}  // namespace
}  // namespace lum
