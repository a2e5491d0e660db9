// The module's business calls against a scripted server: the request of
// each call (names, order, value forms), the guards, the answers and the
// post-steps, and the error box texts.
#include <gtest/gtest.h>

#include <functional>

#include "../../refdata/tests/refdata_support.h"
#include "module/business/business_calls.h"
#include "module/refdata/project.h"
#include "module/refdata/workgroup.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "test_server.h"

namespace lum {
namespace {

using testing::RefdataHarness;
using testing::ReplyError;
using testing::ReplyRows;
using testing::Seen;
using testing::TestReply;
using testing::TestServer;

// Every request is expected to begin with these four fields and values, before the call's own
// fields.
const std::vector<std::string> kHeaderNames = {"version", "l_op_code", "vc_op_password", "l_station_no"};
const std::vector<std::string> kHeaderValues = {"1", "1001", "demo1001", "7"};

// A scripted server whose reply is chosen by `mode` and the requested function number. The handler
// reads `mode` through `this`, so changing it between calls changes later answers.
struct Scripted {
  std::string mode;  // "" success, "error" business error, "bare" success without fields
  TestServer server{[this](const Seen& seen) { return Answer(seen.header.function); }};

  // Error mode wins over every function number, and bare mode wins over the per-function rows.
  TestReply Answer(std::int32_t fn) {
    // Return code 3 with text T and number 101, which the calls show as "T[101]".
    if (mode == "error") return {3, ReplyError("T", 101)};
    // An answer with only error_info and no rows: BookCashMovement then reads serial 0, while
    // ModifyGroupStock fails on the missing l_serial_no.
    if (mode == "bare" || fn == 6900) return {0, ReplyRows({"error_info"}, {})};
    switch (fn) {
      case 6309: return {0, ReplyRows({"l_serial_no"}, {{"77"}})};
      case 6345: return {0, ReplyRows({"en_interest_balance", "en_lxjs"}, {{"12.5", "3600"}})};
      case 6346: return {0, ReplyRows({"en_interest_balance"}, {{"8.25"}})};
      case 6356: return {0, ReplyRows({"l_serial_no"}, {{"42"}})};
      // Two rows, one serial for each line of the two-line BookCashLines case.
      case 6368: return {0, ReplyRows({"l_serial_no"}, {{"51"}, {"52"}})};
      default: return {0, ReplyRows({"error_info"}, {})};
    }
  }
};

// One call under test: its label, the function number it must use, a closure making the call, and
// the own fields it must send.
struct CallCase {
  const char* what;
  std::int32_t fn;
  std::function<bool()> call;
  std::vector<std::pair<std::string, std::string>> own;  // own fields after the header, in order
};

std::vector<CallCase> Cases() {
  return {
      {"6348", 6348,
       [] { return AdjustGroupStock(20261210, 11, 10001, "1", "600231", 20600, 1234.5, "调整", 0, ""); },
       {{"l_busin_date", "20261210"}, {"l_project_id", "11"}, {"l_workgroup_id", "10001"}, {"c_exchange_type", "1"},
        {"vc_stock_code", "600231"}, {"l_busin_flag", "20600"}, {"en_balance", "1234.50"}, {"vc_summary", "调整"},
        {"l_amount", "0.00"}, {"c_bs", ""}}},
      {"6349", 6349,
       [] {
         return AdjustHolderStock(20261210, 11, 10001, "1", "600231", "A100000037", "31007", 20604, 0, "", 300,
                                  "1");
       },
       {{"l_busin_date", "20261210"}, {"l_project_id", "11"}, {"l_workgroup_id", "10001"},
        {"vc_stockholder_id", "A100000037"}, {"c_exchange_type", "1"}, {"vc_stock_code", "600231"},
        {"vc_seat_no", "31007"}, {"l_busin_flag", "20604"}, {"en_balance", "0.00"}, {"vc_summary", ""},
        {"l_amount", "300.00"}, {"c_bs", "1"}}},
      {"6309", 6309,
       [] {
         // Receives the reply's l_serial_no as text, here 77 from the script.
         std::string serial;
         // The direction U'2' goes out as c_bs "2".
         return ModifyGroupStock(11, 10001, "A100000037", "600231", "1", "31007", "1", -100, 1234.5, 0.1, "冲正",
                                 1e-5, 2.25, U'2', serial) &&
                serial == "77";
       },
       {{"l_project_id", "11"}, {"l_workgroup_id", "10001"}, {"vc_stockholder_id", "A100000037"},
        {"vc_stock_code", "600231"}, {"c_exchange_type", "1"}, {"vc_seat_no", "31007"}, {"c_shareout", "1"},
        {"l_amount", "-100"}, {"en_stock_bala", "1234.5"}, {"en_profit", "0.1"}, {"vc_summary", "冲正"},
        {"en_invest", "0.00001"}, {"en_inv_profit", "2.25"}, {"c_bs", "2"}}},
      {"6309 without direction", 6309,
       [] {
         std::string serial;
         // A zero direction sends c_bs as an empty string, and the empty seat is sent as it is.
         return ModifyGroupStock(11, 10001, "h", "600231", "1", "", "0", 100, 0, 0, "", 0, 0, 0, serial);
       },
       {{"l_project_id", "11"}, {"l_workgroup_id", "10001"}, {"vc_stockholder_id", "h"}, {"vc_stock_code", "600231"},
        {"c_exchange_type", "1"}, {"vc_seat_no", ""}, {"c_shareout", "0"}, {"l_amount", "100"},
        {"en_stock_bala", "0"}, {"en_profit", "0"}, {"vc_summary", ""}, {"en_invest", "0"}, {"en_inv_profit", "0"},
        {"c_bs", ""}}},
      {"6310", 6310,
       [] { return TransferProjectStock(11, 12, 10001, "600231", "1", "2", 500, 5000.75, -3, "转移", ""); },
       {{"l_sproject_id", "11"}, {"l_dproject_id", "12"}, {"l_workgroup_id", "10001"}, {"vc_stock_code", "600231"},
        {"c_exchange_type", "1"}, {"c_shareout", "2"}, {"l_amount", "500"}, {"en_stock_bala", "5000.75"},
        {"en_profit", "-3"}, {"vc_summary", "转移"}, {"vc_stockholder_id", ""}}},
      {"6344", 6344, [] { return MoveWorkgroupProject(11, 12, 10001, 20261209); },
       {{"l_source_project_id", "11"}, {"l_dest_project_id", "12"}, {"l_workgroup_id", "10001"},
        {"l_date", "20261209"}}},
      {"6345", 6345,
       [] {
         // Outputs start at -1, so the check proves they were written from the reply, 12.5 and
         // 3600.
         double interest = -1, accumulation = -1;
         return InterestWithAccumulation(11, 10001, 1, "结息", interest, accumulation) && interest == 12.5 &&
                accumulation == 3600;
       },
       {{"l_project_id", "11"}, {"l_workgroup_id", "10001"}, {"l_insert_show", "1"}, {"vc_remark", "结息"},
        {"l_jx_date", "0"}, {"en_interest_balance", "0"}, {"error_info", ""}}},
      {"6346", 6346,
       [] {
         double interest = -1;
         return WorkgroupInterest(11, 10001, 2, "", interest) && interest == 8.25;
       },
       {{"l_project_id", "11"}, {"l_workgroup_id", "10001"}, {"l_insert_show", "2"}, {"vc_remark", ""},
        {"en_interest_balance", "0"}, {"error_info", ""}}},
      {"6356 form 1", 6356,
       [] { return BookCashMovement(11, 10001, "", "存入", 20300, 20261211, 12345678, 1); },
       {{"l_business_date", "20261211"}, {"l_project_id", "11"}, {"vc_contract_id", ""},
        {"l_workgroup_id", "10001"}, {"l_busin_flag", "20300"}, {"en_occur_balance", "1234.57"},
        {"l_order", "0"}, {"l_insert_flag", "1"}, {"vc_remark", "存入"}, {"error_info", ""}}},
      {"6356 form 2 above 32 bits", 6356,
       [] {
         std::int32_t serial = -1;
         // 3000000000000 does not fit 32 bits. The amount is sent divided by 10000 with two
         // decimals, 300000000.00, just as 12345678 gives 1234.57 in form 1. The serial 42 comes
         // back through the last argument.
         return BookCashMovement(11, 10001, "", "", 20301, 20261211, 3000000000000, 0, serial) && serial == 42;
       },
       {{"l_business_date", "20261211"}, {"l_project_id", "11"}, {"vc_contract_id", ""},
        {"l_workgroup_id", "10001"}, {"l_busin_flag", "20301"}, {"en_occur_balance", "300000000.00"},
        {"l_order", "0"}, {"l_insert_flag", "0"}, {"vc_remark", ""}, {"error_info", ""}}},
      {"6368", 6368,
       [] {
         std::vector<std::int32_t> serials;
         // Two lines go out in one request. The expected fields are those of the first line, where
         // 1234567 becomes 123.46, and the serials come back in row order.
         return BookCashLines({{11, 10001, 20311, 1234567, "取"}, {22, 10011, 20310, 1234567, "存"}}, &serials) &&
                serials == std::vector<std::int32_t>{51, 52};
       },
       {{"l_project_id", "11"}, {"l_workgroup_id", "10001"}, {"l_busin_flag", "20311"},
        {"en_occur_balance", "123.46"}, {"vc_remark", "取"}}},
      {"6347", 6347, [] { return AdjustProjectStock(20261210, 11, "2", "000159", 20604, 0, "", 0.002, "2"); },
       {{"l_busin_date", "20261210"}, {"l_project_id", "11"}, {"c_exchange_type", "2"}, {"vc_stock_code", "000159"},
        {"l_busin_flag", "20604"}, {"en_balance", "0.00"}, {"vc_summary", ""}, {"l_amount", "0.00"},
        {"c_bs", "2"}}},
      {"6306", 6306, [] { return BailFreeze(11, 10001, 20400, 20270101, "备付金冻结", 1000.5); },
       {{"l_project_id", "11"}, {"l_workgroup_id", "10001"}, {"l_busin_flag", "20400"},
        {"l_expire_date", "20270101"}, {"en_bail_balance", "1000.50"}, {"vc_remark", "备付金冻结"},
        {"l_serial_no", "0"}, {"error_info", "0"}}},
      {"6307", 6307, [] { return CancelBail(20261211, 3); },
       {{"l_old_date", "20261211"}, {"l_old_serialno", "3"}, {"en_cancel_balance", "0.00"}, {"vc_remark", ""},
        {"error_info", "0"}}},
  };
}

// Every case must send exactly one request, with the header and then its own fields in order, and
// show no message.
TEST(BusinessCalls, EachCallSendsItsFieldsInOrder) {
  Scripted s;
  RefdataHarness h(s.server.Port());
  for (const auto& c : Cases()) {
    // Cleared for each case, so h.sent[0] is this case's own request.
    h.sent.clear();
    EXPECT_TRUE(c.call()) << c.what;
    ASSERT_EQ(h.sent.size(), 1u) << c.what;
    std::vector<std::string> names = kHeaderNames, values = kHeaderValues;
    for (const auto& [n, v] : c.own) {
      names.push_back(n);
      values.push_back(v);
    }
    // The function number, the full name list and the value list are compared separately, so a
    // failure shows which part differs.
    EXPECT_EQ(h.sent[0].functionNo, c.fn) << c.what;
    EXPECT_EQ(h.sent[0].names, names) << c.what;
    EXPECT_EQ(h.sent[0].values, values) << c.what;
  }
  EXPECT_TRUE(h.messages.Texts().empty());
}

// In error mode every case returns false and shows exactly one error box with an OK button and the
// text "T[101]".
TEST(BusinessCalls, ErrorsShowAsTextAndNumberAndGiveFalse) {
  Scripted s;
  s.mode = "error";
  RefdataHarness h(s.server.Port());
  for (const auto& c : Cases()) {
    // Cleared for each case, so exactly one entry is expected per call.
    h.messages.Clear();
    EXPECT_FALSE(c.call()) << c.what;
    ASSERT_EQ(h.messages.Entries().size(), 1u) << c.what;
    EXPECT_EQ(h.messages.Entries()[0].text, "T[101]") << c.what;
    EXPECT_EQ(h.messages.Entries()[0].kind, MsgKind::Error);
    EXPECT_EQ(h.messages.Entries()[0].buttons, MsgButtons::Ok);
  }
}

// Every line of 6368 is one row of the request, each with the header.
TEST(BusinessCalls, CashLinesAreOneRowEach) {
  Scripted s;
  RefdataHarness h(s.server.Port());
  std::vector<std::vector<std::string>> rows;
  // The observer sees each request pack, decodes section 0 and keeps every row as text. The
  // earlier observer is kept and restored afterwards.
  RequestObserver previous = SetRequestObserver([&](std::int32_t functionNo, const TPack& request) {
    TUnpack u;
    u.Open(request.Data(), request.Length());
    TUnpackSection& sec = u.GetSection(0);
    // All rows and columns are read, so both the header values and the own values of each row are
    // captured.
    for (int r = 0; r < sec.RowCount(); ++r) {
      rows.emplace_back();
      for (int c = 0; c < sec.ColCount(); ++c) rows.back().push_back(sec.Value(r, c).AsString());
    }
    EXPECT_EQ(functionNo, 6368);
  });
  EXPECT_TRUE(BookCashLines({{11, 10001, 20311, 500000, "取"}, {22, 10011, 20310, 500000, "存"}}));
  // An empty list still returns true and adds no row.
  EXPECT_TRUE(BookCashLines({}));
  SetRequestObserver(std::move(previous));
  // Each row repeats the four header values before its own fields. 500000 becomes 50.00, the same
  // division by 10000 as in BookCashMovement.
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"1", "1001", "demo1001", "7", "11", "10001", "20311", "50.00", "取"},
                      {"1", "1001", "demo1001", "7", "22", "10011", "20310", "50.00", "存"}}));
}

// For AdjustProjectStock the call is skipped when |balance| < 0.001 and |amount| <= 0.001, so
// 0.0005 and -0.001 send nothing while 0.0011 is sent. AdjustGroupStock still sends with amount
// 0.0001, so its amount limit is tighter.
TEST(BusinessCalls, GuardsSendNothing) {
  Scripted s;
  RefdataHarness h(s.server.Port());
  EXPECT_TRUE(AdjustGroupStock(20261210, 11, 10001, "1", "600231", 20600, 0.0004, "", 0, ""));
  EXPECT_TRUE(AdjustHolderStock(20261210, 11, 10001, "1", "600231", "h", "s", 20600, -0.0004, "", 0, ""));
  EXPECT_TRUE(AdjustProjectStock(20261210, 11, "1", "600231", 20604, 0, "", 0.0005, ""));
  EXPECT_TRUE(AdjustProjectStock(20261210, 11, "1", "600231", 20604, 0.0009, "", -0.001, ""));
  // All four guarded calls succeed without a single request.
  EXPECT_TRUE(h.sent.empty());
  // Just beyond the guards a request goes out.
  EXPECT_TRUE(AdjustGroupStock(20261210, 11, 10001, "1", "600231", 20604, 0.0004, "", 0.0001, ""));
  EXPECT_TRUE(AdjustProjectStock(20261210, 11, "1", "600231", 20604, 0, "", 0.0011, ""));
  // Exactly the two calls just past the limits produced a request.
  EXPECT_EQ(h.sent.size(), 2u);
}

// In bare mode the reply has no l_serial_no. BookCashMovement overwrites 5 with 0 and succeeds,
// whereas ModifyGroupStock fails and shows the missing-column text as its only message.
TEST(BusinessCalls, CashMovementSerialIsZeroWhenTheAnswerHasNone) {
  Scripted s;
  s.mode = "bare";
  RefdataHarness h(s.server.Port());
  std::int32_t serial = 5;
  EXPECT_TRUE(BookCashMovement(11, 10001, "", "", 20300, 20261211, 10000, 1, serial));
  EXPECT_EQ(serial, 0);
  std::string text = "x";
  EXPECT_FALSE(ModifyGroupStock(11, 10001, "h", "600231", "1", "", "0", 100, 0, 0, "", 0, 0, 0, text));
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"找不到列 l_serial_no"});
}

TEST(BusinessCalls, PostStepsRefreshTheWorkgroupAndForgetTheProjects) {
  Scripted s;
  RefdataHarness h(s.server.Port());
  // Marked loaded first, so the call's effect on the flag is visible.
  Workgroup().Asset.Loaded = true;
  ASSERT_TRUE(AdjustHolderStock(20261210, 11, 10001, "1", "600231", "h", "s", 20604, 0, "", 1, ""));
  // A successful holder adjustment clears the account's loaded asset flag.
  EXPECT_FALSE(Workgroup().Asset.Loaded);
  for (auto call : std::vector<std::function<bool()>>{
           [] { return BailFreeze(11, 10001, 20400, 20270101, "", 1); }, [] { return CancelBail(20261211, 1); },
           [] { return AdjustProjectStock(20261210, 11, "1", "600231", 20604, 0, "", 1, ""); }}) {
    // Set again before each call, so each call's effect is seen on its own.
    ProjectargS().Loaded = true;
    ASSERT_TRUE(call());
    // BailFreeze, CancelBail and AdjustProjectStock each clear the project list's loaded flag on
    // success.
    EXPECT_FALSE(ProjectargS().Loaded);
  }
  // A failed call leaves the list as it was.
  s.mode = "error";
  ProjectargS().Loaded = true;
  EXPECT_FALSE(BailFreeze(11, 10001, 20400, 20270101, "", 1));
  // The flag stays set after a refused call, so the clearing happens only after a successful
  // reply.
  EXPECT_TRUE(ProjectargS().Loaded);
}

// FreezeWorkgroupCash builds an SQL batch and sends it as 6901. In one transaction it raises the
// frozen balance, takes the next serial among today's detail rows (1 when there are none, via
// isnull) and inserts the detail row.
TEST(BusinessCalls, AccountCashFreezeStatement) {
  Scripted s;
  RefdataHarness h(s.server.Port());
  // Today's date from TodayInt goes into both the Max query and the inserted row.
  const std::string today = std::to_string(TodayInt());
  ASSERT_TRUE(FreezeWorkgroupCash("10002", "100.5", "1", "20270101", "冻结"));
  ASSERT_EQ(h.sent.size(), 1u);
  EXPECT_EQ(h.sent[0].functionNo, 6901);
  EXPECT_EQ(h.LastSql(),
            " SET transaction isolation level read uncommitted  begin transaction Update viduzezad2..groupasset  set "
            "en_frozen_balance = en_frozen_balance + 100.5 where l_workgroup_id = 10002 declare @i int select @i = "
            "Max(l_serial_no) from viduzezad2..groupcashfrozendetail where l_date =" + today +
                " select @i = isnull(@i,0) + 1 insert viduzezad2..groupcashfrozendetail values(" + today +
                ",@i,1001,10002,100.5,20270101,'1','冻结') if @@error <> 0 rollback transaction else  commit "
                "transaction  SET transaction isolation level read committed ");
  // Unfreeze, and a remark with a quote travels quoted.
  ASSERT_TRUE(FreezeWorkgroupCash("10002", "7", "2", "20270101", "it's"));
  // Operation 2 updates en_unfrozen_balance and stores '3' in the detail row, where operation 1
  // stored '1'.
  EXPECT_NE(h.LastSql().find(" set en_unfrozen_balance = en_unfrozen_balance + 7 where"), std::string::npos);
  // The quote in the remark is doubled inside the SQL string literal.
  EXPECT_NE(h.LastSql().find(",7,20270101,'3','it''s')"), std::string::npos);
  // Nothing is sent for an empty amount or text that is not a number.
  h.sent.clear();
  // Each of these four inputs fails a check before anything is sent: an empty amount, a
  // non-numeric amount, a non-numeric account and a non-numeric end date.
  EXPECT_FALSE(FreezeWorkgroupCash("10002", "", "1", "20270101", ""));
  EXPECT_FALSE(FreezeWorkgroupCash("10002", "1; delete viduzezad2..groupasset", "1", "20270101", ""));
  EXPECT_FALSE(FreezeWorkgroupCash("10002 or 1=1", "1", "1", "20270101", ""));
  EXPECT_FALSE(FreezeWorkgroupCash("10002", "1", "1", "0)--", ""));
  EXPECT_TRUE(h.sent.empty());
  // The first message is the empty-amount text, and each failed call adds exactly one message.
  EXPECT_EQ(h.messages.Texts().at(0), "金额不能为空！");
  EXPECT_EQ(h.messages.Texts().size(), 4u);
  // A statement refused by the server shows its error_info alone.
  s.mode = "error";
  h.messages.Clear();
  // A refused statement shows error_info alone, without the bracketed number the business calls
  // add.
  EXPECT_FALSE(FreezeWorkgroupCash("10002", "1", "1", "20270101", ""));
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"T"});
}

}  // namespace
}  // namespace lum
