// The module side of the asset query 6304 and the clearing of a previous
// account, against a scripted server.
#include <gtest/gtest.h>

#include "module/refdata/entrust.h"
#include "module/refdata/workgroup.h"
#include "module/util/format/format.h"
#include "protocol/error.h"
#include "refdata_support.h"
#include "test_server.h"

namespace lum {
namespace {

using testing::RefdataHarness;
using testing::ReplyError;
using testing::ReplyRows;
using testing::Seen;
using testing::TestReply;
using testing::TestServer;

// The columns of the 6304 answer, in order. Numbered gives them the values 1.5, 2.5 and so on, so
// en_current_balance, the second column, reads 2.5.
const std::vector<std::string> kAssetFields = {
    "en_begin_balance",     "en_current_balance",     "en_prebuy_balance",    "en_buy_balance",
    "en_sale_balance",      "en_frozen_balance",      "en_unfrozen_balance",  "en_interest",
    "en_stock_asset",       "en_newstock_asset",      "en_fund_asset",        "en_bond_asset",
    "en_unreturn_asset",    "en_transfered_invest",   "en_untransfered_invest", "en_transfered_profit",
    "en_invest_integral",   "en_other_profit",        "en_other_expense",     "en_temp_profit",
    "en_temp_expense",      "enable_balance",         "fetch_balance",        "en_begin_invest"};

// Produces the values "1.5" to "n.5", one per column, so each value shows its column's position.
std::vector<std::string> Numbered(std::size_t n) {
  std::vector<std::string> v;
  for (std::size_t i = 1; i <= n; ++i) v.push_back(std::to_string(i) + ".5");
  return v;
}

TEST(GroupAssetInfo, RefreshSendsTheHeaderAndReadsTheFirstRow) {
  std::string mode;
  // The mode picks the answer: "none" gives no row, "error" a failure with code 2101, "total" an
  // extra en_total_asset column, and anything else the plain row.
  TestServer server([&mode](const Seen&) {
    if (mode == "none") return TestReply{0, ReplyRows(kAssetFields, {})};
    if (mode == "error") return TestReply{3, ReplyError("资金帐号不存在", 2101)};
    std::vector<std::string> fields = kAssetFields;
    std::vector<std::string> row = Numbered(fields.size());
    if (mode == "total") {
      fields.push_back("en_total_asset");
      row.push_back("999.25");
    }
    return TestReply{0, ReplyRows(fields, {row})};
  });
  RefdataHarness h(server.Port());
  TWorkgroup& w = Workgroup();
  w.SetWorkgroup(10001);

  mode = "total";
  // Current balance is column 2 (2.5), enable 22 (22.5), fetch 23 (23.5) and frozen 6 (6.5). These
  // checks pin which column each accessor reads.
  EXPECT_DOUBLE_EQ(w.CurrentBalance(), 2.5);
  EXPECT_DOUBLE_EQ(w.EnableBalance(), 22.5);
  EXPECT_DOUBLE_EQ(w.FetchBalance(), 23.5);
  EXPECT_DOUBLE_EQ(w.FrozenBalance(), 6.5);
  EXPECT_DOUBLE_EQ(w.Asset.en_total_asset, 999.25);
  ASSERT_EQ(h.sent.size(), 1u);  // the amounts come from one query
  EXPECT_EQ(h.sent[0].functionNo, 6304);
  EXPECT_EQ(h.sent[0].names,
            (std::vector<std::string>{"version", "l_op_code", "vc_op_password", "l_station_no", "l_workgroup_id"}));
  // The header carries version 1, the harness operator 1001, its password and station 7, then the
  // account id.
  EXPECT_EQ(h.sent[0].values, (std::vector<std::string>{"1", "1001", "demo1001", "7", "10001"}));

  mode = "plain";
  // A refresh whose answer has no en_total_asset column resets that field to 0 instead of keeping
  // 999.25.
  w.Asset.Refresh();
  EXPECT_DOUBLE_EQ(w.Asset.en_total_asset, 0);

  mode = "none";
  // An answer with no rows still counts as loaded, with zero amounts.
  w.Asset.Refresh();
  EXPECT_TRUE(w.Asset.Loaded);
  EXPECT_DOUBLE_EQ(w.Asset.en_current_balance, 0);

  mode = "error";
  // Asset.Refresh throws the server's text with the error code in brackets.
  try {
    w.Asset.Refresh();
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "资金帐号不存在[2101]");
  }
  // The workgroup's own Refresh instead shows that text once and leaves the balance at 0.
  w.Refresh();
  EXPECT_DOUBLE_EQ(w.CurrentBalance(), 0);
  EXPECT_EQ(h.messages.Texts(), (std::vector<std::string>{"资金帐号不存在[2101]"}));
}

TEST(Workgroup, AnotherAccountNeverShowsThePreviousAccountsFields) {
  // The stored value is 135790 encoded with 4711. The test checks that Password() decodes it and
  // that neither form appears in any shown message.
  const std::string stored = fmt::EncodePassword("135790", 4711);
  TestServer server([&stored](const Seen& s) {
    // The reply depends on the account in the statement: 10001 gives one full row, 10002 an empty
    // answer, and any other account a failure.
    if (s.payload.find("= 10001") != std::string::npos)
      return TestReply{0, ReplyRows({"l_workgroup_id", "l_department_no", "l_depgroup_id", "vc_guest_no",
                                     "vc_password", "l_open_date", "vc_workgroup_name", "vc_workgroup_caption",
                                     "c_workgroup_status", "c_rate_group", "c_fare_group", "c_hgfare_group",
                                     "vc_permit_stock_types", "c_overdraft", "vc_summary", "vc_property"},
                                    {{"10001", "3", "12345678901", "KH001", stored, "20160104", "王伟资金帐户测试甲乙丙丁",
                                      "c", "1", "1", "1", "1", "0146AC", "0", "", "H"}})};
    if (s.payload.find("= 10002") != std::string::npos) return TestReply{0, ReplyRows({"vc_guest_no"}, {})};
    return TestReply{5, ReplyError("数据库忙", 1)};
  });
  RefdataHarness h(server.Port());
  TWorkgroup& w = Workgroup();
  w.SetWorkgroup(10001);
  EXPECT_EQ(w.GuestNo(), "KH001");
  // The department group id exceeds 32 bits, so it must be read as a 64-bit value.
  EXPECT_EQ(w.DepgroupId(), 12345678901LL);
  EXPECT_EQ(w.WorkgroupName(), "王伟资金帐户测试甲乙");  // 10 characters, not 10 bytes
  EXPECT_EQ(w.ClientNo(), "");                // no such column in the answer
  EXPECT_EQ(w.Password(), "135790");

  w.SetWorkgroup(10002);  // no row
  EXPECT_EQ(w.GuestNo(), "");
  EXPECT_EQ(w.DepartmentNo(), 0);
  EXPECT_EQ(w.Password(), "");
  EXPECT_FALSE(w.Loaded);

  w.SetWorkgroup(10001);
  EXPECT_EQ(w.GuestNo(), "KH001");
  // Setting the id directly and reloading makes the read fail. The fields of 10001 must still be
  // cleared.
  w.l_workgroup_id = 10003;  // a failing read
  w.LoadWorkgroup();
  EXPECT_EQ(w.GuestNo(), "");
  EXPECT_EQ(w.Property(), "");
  for (const auto& text : h.messages.Texts()) {
    EXPECT_EQ(text.find("135790"), std::string::npos);
    EXPECT_EQ(text.find(stored), std::string::npos);
  }
  // The first message is the context text followed by the server's error text.
  EXPECT_EQ(h.messages.Texts().front(), "取资金账号信息出错：数据库忙");
}

TEST(EnableBalance, ReadsTheAnswerAndGivesZeroOnFailure) {
  std::string mode;
  TestServer server([&mode](const Seen&) {
    if (mode == "error") return TestReply{3, ReplyError("功能号不存在", 8809)};
    if (mode == "plain") return TestReply{0, ReplyRows({"en_enable_balance", "en_current_balance"}, {{"10.5", "20"}})};
    return TestReply{0, ReplyRows({"en_enable_balance", "en_current_balance", "en_hold_profit"}, {{"1.5", "2", "3"}})};
  });
  RefdataHarness h(server.Port());
  double current = -1, profit = -1;
  // current and profit start at -1 so the test can see which outputs the call writes.
  EXPECT_DOUBLE_EQ(GetEnableBalance(11, 10001, "1", current, profit), 1.5);
  EXPECT_DOUBLE_EQ(current, 2);
  EXPECT_DOUBLE_EQ(profit, 3);
  ASSERT_EQ(h.sent.size(), 1u);
  EXPECT_EQ(h.sent[0].functionNo, 8809);
  EXPECT_EQ(h.sent[0].names,
            (std::vector<std::string>{"version", "l_op_code", "vc_op_password", "l_station_no", "l_project_id",
                                      "l_workgroup_id", "c_stock_type", "c_exchange_type", "invald_workgroupid",
                                      "en_enable_balance", "en_current_balance", "error_info"}));
  // After the account come an empty stock type, exchange type "1", an empty invalid-account field
  // and zeroed output fields.
  EXPECT_EQ(h.sent[0].values,
            (std::vector<std::string>{"1", "1001", "demo1001", "7", "11", "10001", "", "1", "", "0", "0", ""}));
  mode = "plain";
  EXPECT_DOUBLE_EQ(GetEnableBalance(11, 10001, "1", current, profit), 10.5);
  EXPECT_DOUBLE_EQ(profit, 3);  // no en_hold_profit: left as it was
  mode = "error";
  // A failing call returns 0 and shows the function number, the return code and the server text
  // once.
  EXPECT_DOUBLE_EQ(GetEnableBalance(11, 10001, "1", current, profit), 0);
  EXPECT_EQ(h.messages.Texts(), (std::vector<std::string>{"执行8809错[3]功能号不存在"}));
}

TEST(Workgroup, GuestNumberZeroSendsNothing) {
  TestServer server([](const Seen&) { return TestReply{0, ReplyRows({"l_workgroup_id"}, {{"42"}})}; });
  RefdataHarness h(server.Port());
  // A guest number of "0" or an empty one returns 0 without sending any request.
  EXPECT_EQ(Workgroup().GetGuestWorkgroupId("0"), 0);
  EXPECT_EQ(Workgroup().GetGuestWorkgroupId(""), 0);
  EXPECT_TRUE(h.sent.empty());
  EXPECT_EQ(Workgroup().GetGuestWorkgroupId("O'Brien"), 42);
  // The single quote is doubled inside the SQL literal.
  EXPECT_NE(h.LastSql().find("vc_guest_no = 'O''Brien' order"), std::string::npos);
}

}  // namespace
}  // namespace lum
