// The summary corrections 6358 and 6360 and the first-buy-date calls
// 6364-6367 against the middleware on a fresh demo database: the rows
// change, a negligible difference sends nothing, a refusal shows its text.
#include <gtest/gtest.h>

#include "host/message_box.h"
#include "middleware_fixture.h"
#include "module/business/correction_calls.h"
#include "module/windows/tests/window_test_support.h"

namespace lum {
namespace {

class CorrectionCalls : public ::testing::Test {
 protected:
  // The harness connects to the middleware's port; mw is declared before h, so it is built first.
  CorrectionCalls() : h(mw.Port()) {}

  // Date, key, exchange, code and buy/sell key of the first row of `table`
  // for `keyColumn` = `key`.
  testing::TRow FirstRow(const std::string& table, const std::string& keyColumn, const std::string& key) {
    // Ordered by date and then code, so the same row is picked each time; an empty TRow means the
    // key has no rows.
    auto rows = testing::Rows(" select l_date, c_exchange_type, vc_stock_code, c_bs, en_stock_profit from " + table +
                              " where " + keyColumn + " = " + key + " order by l_date, vc_stock_code");
    return rows.empty() ? testing::TRow{} : rows[0];
  }
  double Profit(const std::string& table, const std::string& keyColumn, const std::string& key,
                const testing::TRow& r) {
    // The row is found again by key, date, code and c_bs, the same values the call sends.
    auto rows = testing::Rows(" select en_stock_profit from " + table + " where " + keyColumn + " = " + key +
                              " and l_date = " + r.at("l_date") + " and vc_stock_code = '" + r.at("vc_stock_code") +
                              "' and c_bs = '" + r.at("c_bs") + "'");
    // -1 marks a row that no longer matches.
    return rows.empty() ? -1 : std::stod(rows[0]["en_stock_profit"]);
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
};

TEST_F(CorrectionCalls, SendTheDifferenceSkipANegligibleOneAndShowARefusal) {
  // Both calls share one signature, so the same steps run against each table through a function
  // pointer.
  struct Case {
    std::int16_t fn;
    const char* table;
    const char* keyColumn;
    std::int32_t key;
    bool (*call)(std::int32_t, std::int32_t, const std::string&, const std::string&, std::int32_t, double,
                 const std::string&, double, const std::string&);
  } cases[] = {{6358, "lumwinhis2..projectstockyear", "l_project_id", 11, AdjustProjectYearStock},
               {6360, "lumwinhis2..assetgroupstock", "l_assetgroup_id", 1, AdjustAssetGroupStock}};
  for (const Case& c : cases) {
    // The first summary row for the key supplies the date, exchange, code and c_bs that the call
    // must match.
    const testing::TRow r = FirstRow(c.table, c.keyColumn, std::to_string(c.key));
    ASSERT_FALSE(r.empty()) << c.fn;
    const std::string key = std::to_string(c.key);
    const double before = Profit(c.table, c.keyColumn, key, r);
    const std::int32_t date = std::stoi(r.at("l_date"));
    // A balance of -20 with zero amount lowers en_stock_profit by exactly 20 and is sent as
    // "-20.00".
    EXPECT_TRUE(c.call(date, c.key, r.at("c_exchange_type"), r.at("vc_stock_code"), 20602, -20, "", 0, r.at("c_bs")));
    EXPECT_NEAR(Profit(c.table, c.keyColumn, key, r), before - 20, 1e-6) << c.fn;
    EXPECT_EQ(testing::LastRequest(h, c.fn).at("en_balance"), "-20.00");

    const auto sent = h.sent.size();
    // A balance of 0.0009 and an amount of 0.001 fall within the guard, so no request is added.
    EXPECT_TRUE(c.call(date, c.key, r.at("c_exchange_type"), r.at("vc_stock_code"), 20602, 0.0009, "", 0.001, ""));
    EXPECT_EQ(h.sent.size(), sent) << c.fn;

    h.messages.Clear();
    // A code with no position is refused by the server, and its text appears in a single error
    // box.
    EXPECT_FALSE(c.call(date, c.key, r.at("c_exchange_type"), "ZZZZZZ", 20602, 5, "", 0, ""));
    ASSERT_EQ(h.messages.Texts().size(), 1u) << c.fn;
    EXPECT_NE(h.messages.Texts()[0].find("没有持仓记录"), std::string::npos) << h.messages.Texts()[0];
    EXPECT_EQ(h.messages.Entries()[0].kind, MsgKind::Error);
  }
}

TEST_F(CorrectionCalls, FirstBuyDatesAreSetReadAndRefusedWithTheirText) {
  // The host context's menu number must travel as l_menu_id.
  h.context.MenuNo = 287;
  auto held = testing::Rows(" select c_exchange_type, vc_stock_code from viduzezad2..groupholderstock where "
                            "l_project_id = 11 and l_current_amount > 0 order by vc_stock_code");
  ASSERT_FALSE(held.empty());
  const std::string exchange = held[0]["c_exchange_type"], code = held[0]["vc_stock_code"];
  // The system's init date serves as a first-buy date the server accepts.
  const std::string today = testing::Rows(" select l_init_date from viduzezad2..systeminfo")[0]["l_init_date"];

  // Action 2 sets the date, and action 1 of the query then reads it back for the same security.
  EXPECT_TRUE(UpdateProjectFirstBuy(2, 11, exchange, code, today));
  const testing::TRow sent = testing::LastRequest(h, 6365);
  EXPECT_EQ(sent.at("l_menu_id"), "287");
  EXPECT_EQ(sent.at("l_action_in"), "2");
  EXPECT_EQ(sent.at("l_first_buy_date"), today);
  std::vector<TFirstBuyRow> rows;
  ASSERT_TRUE(QueryProjectFirstBuy(1, 11, exchange, code, rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].firstBuyDate, today);
  // Action 0 with empty exchange and code lists the account's securities.
  ASSERT_TRUE(QueryGroupFirstBuy(0, 10001, "", "", rows));
  ASSERT_FALSE(rows.empty());
  EXPECT_FALSE(rows[0].stockCode.empty());

  h.messages.Clear();
  // Two refusals, a far-future date for the update and action 7 for the query. Each shows one
  // message, checked in call order by a fragment of its text.
  EXPECT_FALSE(UpdateGroupFirstBuy(2, 10001, exchange, code, "99991231"));
  EXPECT_FALSE(QueryProjectFirstBuy(7, 11, "", "", rows));
  ASSERT_EQ(h.messages.Texts().size(), 2u);
  EXPECT_NE(h.messages.Texts()[0].find("晚于业务日期"), std::string::npos) << h.messages.Texts()[0];
  EXPECT_NE(h.messages.Texts()[1].find("不是查询"), std::string::npos) << h.messages.Texts()[1];
}

}  // namespace
}  // namespace lum
