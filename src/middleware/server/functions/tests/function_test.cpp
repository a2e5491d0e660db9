// Effects and refusals of the business functions on the small demo.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>

#include "books_fixture.h"
#include "middleware/db/schema.h"
#include "protocol/error.h"
#include "protocol/clock.h"
#include "protocol/number.h"

namespace lum::mw::testing {
namespace {

// The business date, the last archived day and the one before it.
std::int32_t Day0() { return Days().today; }
// Takes the last entry of the archived days, and Day2 the one before it. `.at` throws
// std::out_of_range when there are too few days, so every test that uses Day2 needs at least two
// archived days.
std::int32_t Day1() { return Days().history.at(Days().history.size() - 1); }
std::int32_t Day2() { return Days().history.at(Days().history.size() - 2); }
// These are the same three days as decimal text. Tests put them in request fields and concatenate
// them into SQL.
std::string S0() { return std::to_string(Day0()); }
std::string S1() { return std::to_string(Day1()); }
std::string S2() { return std::to_string(Day2()); }
// A real calendar day before the first archived day (a day without books).
std::string DayWithoutBooks() {
  // Reads the first archived day as a yyyymmdd integer and returns a real calendar day just before
  // it.
  const std::int32_t first = Days().history.front();
  const int y = first / 10000, m = first / 100 % 100, d = first % 100;
  // Any day after the first of the month just steps back one. Day 1 of a month steps to day 28 of
  // the previous month, and day 1 of January steps to day 28 of December of the previous year. Day
  // 28 exists in every month, so the result is always a valid date.
  if (d > 1) return std::to_string(first - 1);
  return m > 1 ? std::to_string(y * 10000 + (m - 1) * 100 + 28) : std::to_string((y - 1) * 10000 + 1228);
}

// A position of account 10001 in project 11 held today and on the last two
// archived days, 1,000 or more each time.
struct HeldPosition {
  // Holds the columns of the chosen position, filled in the order of FindHeldPosition's select.
  std::string holder, seat, exchange, code;
};
// Picks a position of account 10001 in project 11 with c_bs empty and at least 1,000 free of
// freezes today. It must also have exactly two archived rows of at least 1,000 on Day2 and Day1.
// Ordering by stock code with limit 1 makes every test on a given demo pick the same position.
HeldPosition FindHeldPosition(mwdb::Conn* db) {
  mwdb::Statement q(db, "select g.vc_stockholder_id, g.vc_bind_seat, g.c_exchange_type, g.vc_stock_code from "
                        "viduzezad2__groupholderstock g where g.l_project_id = 11 and g.l_workgroup_id = 10001 and "
                        "g.c_bs = '' and g.l_current_amount - g.l_frozen_amount >= 1000 and (select count(*) from "
                        "lumwinhis2__groupholderstock h where h.l_date in (" + S2() + ", " + S1() + ") and h.l_project_id = 11 "
                        "and h.l_workgroup_id = 10001 and h.vc_stockholder_id = g.vc_stockholder_id and "
                        "h.vc_bind_seat = g.vc_bind_seat and h.vc_stock_code = g.vc_stock_code and h.c_bs = '' and "
                        "h.l_current_amount >= 1000) = 2 order by g.vc_stock_code limit 1");
  // Throws if nothing qualifies. SetUp then fails with this message, and no test runs on an empty
  // position.
  if (!q.Step()) throw Error("the demo has no suitable position");
  return {q.Text(0), q.Text(1), q.Text(2), q.Text(3)};
}

// Every test runs on both backends: the same functions on the same demo
// books must have the same effects.
class Books : public ::testing::TestWithParam<mwdb::Backend> {
 protected:
  // A backend that is not ready skips the test before any client or query is made. The client is
  // created first, and the held position is looked up afterwards on the fixture's direct
  // connection.
  void SetUp() override {
    if (!books.Ready()) GTEST_SKIP() << kNoPostgres;
    client = books.Client();
    pos = FindHeldPosition(books.Db());
  }
  // T-SQL batches (6900/6901) run on SQLite only for now.

  BooksServer books{GetParam()};
  // Signed on by the fixture as its default operator. The helpers below send through this client
  // unless another one is passed.
  std::unique_ptr<TCommClient> client;
  // Chosen once per test in SetUp. The position, refusal and correction tests all act on it.
  HeldPosition pos;

  // Sends cash function 6356 on today's business date, with contract empty, order 0 and insert
  // flag 1. No vc_batch_key field is sent, unlike the keyed calls in this file. Flag 20300 puts
  // the amount in, and 20301 takes it out.
  Answer Cash(std::int64_t p, std::int64_t w, std::int64_t flag, const std::string& amount,
              const std::string& remark = "测试") {
    return Call(*client, 6356, {{"l_business_date", S0()}, {"l_project_id", std::to_string(p)},
                                {"vc_contract_id", ""}, {"l_workgroup_id", std::to_string(w)},
                                {"l_busin_flag", std::to_string(flag)}, {"en_occur_balance", amount},
                                {"l_order", "0"}, {"l_insert_flag", "1"}, {"vc_remark", remark},
                                {"error_info", ""}});
  }
  // Sends position function 6309. A negative `amount` decreases the position, as the refusal cases
  // show. `invest` goes to en_stock_bala and defaults to "0".
  Answer Position(std::int64_t p, std::int64_t w, const std::string& holder, const std::string& exchange,
                  const std::string& code, const std::string& seat, const std::string& amount,
                  const std::string& invest = "0") {
    return Call(*client, 6309, {{"l_project_id", std::to_string(p)}, {"l_workgroup_id", std::to_string(w)},
                                {"vc_stockholder_id", holder}, {"vc_stock_code", code}, {"c_exchange_type", exchange},
                                {"vc_seat_no", seat}, {"c_shareout", "1"}, {"l_amount", amount},
                                {"en_stock_bala", invest}, {"en_profit", "0"}, {"vc_summary", "测试"},
                                {"en_invest", "0"}, {"en_inv_profit", "0"}, {"c_bs", ""}});
  }
  // Sends function 6306 with a fixed remark. In this file flag 20400 freezes cash and 20402
  // unfreezes it. `expire` defaults to a day far after the demo's books.
  Answer Bail(std::int64_t p, std::int64_t w, std::int64_t flag, const std::string& amount,
             const std::string& expire = "20270101") {
    return Call(*client, 6306, {{"l_project_id", std::to_string(p)}, {"l_workgroup_id", std::to_string(w)},
                                {"l_busin_flag", std::to_string(flag)}, {"l_expire_date", expire},
                                {"en_bail_balance", amount}, {"vc_remark", "备付金冻结"}, {"l_serial_no", "0"},
                                {"error_info", "0"}});
  }
  // Sends function 6307, which cancels the record found by its date and serial.
  Answer Cancel(std::int64_t date, std::int64_t serial) {
    return Call(*client, 6307, {{"l_old_date", std::to_string(date)}, {"l_old_serialno", std::to_string(serial)},
                                {"en_cancel_balance", "0.00"}, {"vc_remark", ""}, {"error_info", "0"}});
  }
  // Reads the current balance of one project/account link straight from the books, bypassing the
  // middleware.
  double LinkCurrent(std::int64_t p, std::int64_t w) {
    return books.Real("select en_current_balance from viduzezad2__projectgroup where l_project_id = " +
                      std::to_string(p) + " and l_workgroup_id = " + std::to_string(w));
  }
  // Checks cash and stock at both levels for the business date. An empty result with the last
  // argument true is what every test here takes as balanced.
  void ExpectBalanced() {
    mwdb::Conn* db = books.Db();
    for (int level : {1, 2}) {
      EXPECT_TRUE(CashCheck(db, level, Day0(), true).empty()) << "cash level " << level;
      EXPECT_TRUE(StockCheck(db, level, Day0(), true).empty()) << "stock level " << level;
    }
  }
};

// Checks every archived day plus today. At least three days are needed because Day2, Day1 and Day0
// must all differ.
TEST_P(Books, TheDemoReconcilesOnEveryDay) {
  std::vector<std::int32_t> all = Days().history;
  all.push_back(Day0());
  ASSERT_GE(all.size(), 3u);
  for (std::int32_t d : all)
    for (int level : {1, 2}) {
      EXPECT_TRUE(CashCheck(books.Db(), level, d, true).empty()) << d << " cash " << level;
      EXPECT_TRUE(StockCheck(books.Db(), level, d, true).empty()) << d << " stock " << level;
      // The same check with the last argument false must return rows on every day. This keeps the
      // empty results above from passing merely because the check returns nothing.
      EXPECT_FALSE(StockCheck(books.Db(), level, d, false).empty()) << d;
    }
}

// Snapshots the link, project 11, branch 1 and the account's total asset from 6304. After the two
// bookings, each of them must have moved by the same net amount: 1000.50 - 200.25 = 800.25.
TEST_P(Books, CashMovementMovesEveryLevelAndJournalsOneLine) {
  const double before = LinkCurrent(11, 10001);
  const double project = books.Real("select en_current_balance from viduzezad2__projectasset where l_project_id = 11");
  const double branch = books.Real("select en_current_balance from viduzezad2__branchasset where l_branch_id = 1");
  const double total = std::stod(Call(*client, 6304, {{"l_workgroup_id", "10001"}}).Get("en_total_asset"));
  Answer in = Cash(11, 10001, 20300, "1000.50");
  ASSERT_EQ(in.status, 0) << in.text;
  Answer out = Cash(11, 10001, 20301, "200.25");  // a decreasing flag takes the amount out
  ASSERT_EQ(out.status, 0) << out.text;
  // RoundMoney on the expected sum keeps the exact double comparison meaningful against stored
  // two-decimal figures.
  EXPECT_DOUBLE_EQ(LinkCurrent(11, 10001), mwdb::RoundMoney(before + 800.25));
  EXPECT_DOUBLE_EQ(books.Real("select en_current_balance from viduzezad2__projectasset where l_project_id = 11"),
                   mwdb::RoundMoney(project + 800.25));
  EXPECT_DOUBLE_EQ(books.Real("select en_current_balance from viduzezad2__branchasset where l_branch_id = 1"),
                   mwdb::RoundMoney(branch + 800.25));
  const std::string serial = out.Get("l_serial_no");
  // The withdrawal gets the serial right after the deposit's, so no other journal line may be
  // booked between the two calls.
  EXPECT_EQ(std::stoll(serial), std::stoll(in.Get("l_serial_no")) + 1);
  // A decreasing flag is journalled with a negative occurrence, and the post balance is the link's
  // balance after the booking.
  EXPECT_DOUBLE_EQ(books.Real("select en_occur_balance from viduzezad2__currents where l_serial_no = " + serial),
                   -200.25);
  EXPECT_DOUBLE_EQ(books.Real("select en_post_balance from viduzezad2__currents where l_serial_no = " + serial),
                   LinkCurrent(11, 10001));
  // The account's total asset answered by 6304 moves by the same 800.25.
  EXPECT_DOUBLE_EQ(std::stod(Call(*client, 6304, {{"l_workgroup_id", "10001"}}).Get("en_total_asset")),
                   mwdb::RoundMoney(total + 800.25));
  ExpectBalanced();
}

// Sets up one book state in which every refusal below can happen, runs each refusal, and then
// checks that nothing was written.
TEST_P(Books, RefusalsCarryTextAndNumberAndChangeNothing) {
  mwdb::Conn* db = books.Db();
  // Operator 2001 is expected to lack the right to project 11 (refusal 1004). Operator 1002 lacks
  // the data check menu 288 (refusal 1017).
  auto other = books.Client(2001, "demo2001");
  auto reviewer = books.Client(1002, "135790");
  // Link A (11, 10001): a freeze of 1,000 until 2027 and 1,000 unfrozen
  // until then, so cancelling that freeze would leave unfrozen cash
  // uncovered once the demo's freezes end. Link B: a freeze of 1,000 with the
  // branch's unfreeze limit 50 above what the branch has unfrozen.
  Answer fa = Bail(11, 10001, 20400, "1000.00");
  ASSERT_EQ(fa.status, 0) << fa.text;
  Answer ua = Bail(11, 10001, 20402, "1000.00");
  ASSERT_EQ(ua.status, 0) << ua.text;
  // Link B is another active account of branch 1, with more than 5000 of current above frozen, so
  // a 1000 freeze fits.
  mwdb::Statement qb(db, "select g.l_project_id, g.l_workgroup_id from viduzezad2__projectgroup g join "
                         "viduzezad2__workgroup w on w.l_workgroup_id = g.l_workgroup_id join viduzezad2__project p on "
                         "p.l_project_id = g.l_project_id where p.l_branch_id = 1 and w.c_workgroup_status = '1' and "
                         "g.l_workgroup_id <> 10001 and g.en_current_balance - g.en_frozen_balance > 5000 order by 1, 2 "
                         "limit 1");
  ASSERT_TRUE(qb.Step());
  const std::int64_t pB = qb.Int(0), wB = qb.Int(1);
  // Each probe statement is reset after its row is read, so it does not stay active on the shared
  // connection while the updates that follow run.
  qb.Reset();
  ASSERT_EQ(Bail(pB, wB, 20400, "1000.00").status, 0);
  // Sets the branch limit to the branch's unfrozen total plus 50. This leaves exactly 50.00 of
  // room: an unfreeze of 50.01 is refused below, and the one of 50.00 at the end passes.
  mwdb::Exec(db, "update viduzezad2__sysconfig set str_config = (select coalesce(sum(g.en_unfrozen_balance), 0) + 50 from "
                 "viduzezad2__projectgroup g join viduzezad2__project p on p.l_project_id = g.l_project_id where "
                 "p.l_branch_id = 1) where config_id = 9002 and l_branch_id = 1");
  // An inactive account with a link, a project made inactive, a holder of
  // another account and a seat that is not the holder's.
  mwdb::Statement qi(db, "select g.l_project_id, g.l_workgroup_id from viduzezad2__projectgroup g join "
                         "viduzezad2__workgroup w on w.l_workgroup_id = g.l_workgroup_id where w.c_workgroup_status <> "
                         "'1' order by 1, 2 limit 1");
  ASSERT_TRUE(qi.Step());
  const std::int64_t pI = qi.Int(0), wI = qi.Int(1);
  qi.Reset();
  // Status '2' makes project 13 inactive. w13 is its lowest linked account, so a booking there
  // fails on the project's status, not on the link.
  mwdb::Exec(db, "update viduzezad2__project set c_project_status = '2' where l_project_id = 13");
  const std::int64_t w13 = books.Int("select min(l_workgroup_id) from viduzezad2__projectgroup where l_project_id = 13");
  // Finds a holder on the same exchange as the chosen position but belonging to another account,
  // and a seat on that exchange other than the position's.
  mwdb::Statement qh(db, "select vc_stockholder_id from viduzezad2__stockholder where l_workgroup_id <> 10001 and "
                         "c_exchange_type = '" + pos.exchange + "' order by 1 limit 1");
  ASSERT_TRUE(qh.Step());
  const std::string strangerHolder = qh.Text(0);
  qh.Reset();
  mwdb::Statement qs(db, "select vc_seat_no from viduzezad2__seats where c_exchange_type = '" + pos.exchange +
                         "' and vc_seat_no <> '" + pos.seat + "' order by 1 limit 1");
  ASSERT_TRUE(qs.Step());
  const std::string otherSeat = qs.Text(0);
  qs.Reset();
  // Branch 1 close to the bound of the books.
  mwdb::Exec(db, "update viduzezad2__branchasset set en_current_balance = en_current_balance + 89500000000000 "
                 "where l_branch_id = 1");

  // Row counts of the four journals, taken after the setup bookings, so only the refusals below
  // are measured.
  const std::int64_t journal = books.Int("select count(*) from viduzezad2__currents");
  const std::int64_t positions = books.Int("select count(*) from viduzezad2__stockcurrents");
  const std::int64_t freezes = books.Int("select count(*) from viduzezad2__projectcashfrozendetail");
  const std::int64_t accountFreezes = books.Int("select count(*) from viduzezad2__groupcashfrozendetail");
  // The figures this three-column query gives are compared exactly after the refusals, since a
  // refused call must write nothing.
  const std::string links = "select coalesce(sum(en_frozen_balance), 0), coalesce(sum(en_unfrozen_balance), 0), coalesce(sum(en_current_balance), 0) "
                            "from viduzezad2__projectgroup";
  const double linkFigures = books.Real(links);
  // Every position case books on link 11/10001 with the chosen exchange and code. Only the holder,
  // seat, amount and cost vary.
  auto position = [&](const std::string& holder, const std::string& seat, const std::string& amount,
                      const std::string& invest) {
    return Position(11, 10001, holder, pos.exchange, pos.code, seat, amount, invest);
  };
  // Sends a data check with action 2 for one level and date: 6352 for cash and 6353 for stock, as
  // the cases use them.
  auto check = [&](std::int64_t level, const std::string& date, std::int16_t fn) {
    return Call(*client, fn, {{"l_action_in", "2"}, {"l_floor", std::to_string(level)}, {"l_date", date},
                              {"vc_project_id", ""}, {"vc_workgroup_id", ""}, {"l_rowcount", "0"},
                              {"vc_position_str", ""}});
  };
  // Takes the client and its credentials explicitly, so the same summary request can be sent by
  // the reviewer, who lacks the right.
  auto summary = [&](TCommClient& c, std::int32_t op, const char* pw, const std::string& from, const std::string& to) {
    return Call(c, 6350, {{"l_action_in", "1"}, {"l_floor", "1"}, {"l_begin_date", from}, {"l_end_date", to},
                          {"vc_project_id", ""}, {"vc_workgroup_id", ""}, {"c_exchange_type", ""},
                          {"vc_stock_code", ""}, {"vc_summary", ""}},
                op, pw);
  };
  // Builds a T-SQL batch for 6901 on account 10002. The batch adds `amount` to one groupasset
  // column and inserts a frozen-detail row with today's next serial and `flag`. A statement error
  // rolls the whole batch back.
  auto accountBatch = [&](const char* column, const char* flag, const std::string& amount) {
    return Statement6901(*client, " SET transaction isolation level read uncommitted  begin transaction Update "
                                  "viduzezad2..groupasset  set " + std::string(column) + " = " + column + " + " +
                                  amount +
                                  " where l_workgroup_id = 10002 declare @i int select @i = Max(l_serial_no) from "
                                  "viduzezad2..groupcashfrozendetail where l_date =" + S0() + " select @i = "
                                  "isnull(@i,0) + 1 insert viduzezad2..groupcashfrozendetail values(" + S0() +
                                  ",@i,1001,10002," + amount + ",20270101,'" + flag + "','x') if @@error <> 0 "
                                  "rollback transaction else  commit transaction  SET transaction isolation level "
                                  "read committed ");
  };
  // Pairs the unfrozen column with flag "3", while the freeze at the end pairs the frozen column
  // with flag "1".
  auto accountUnfreeze = [&](const std::string& amount) { return accountBatch("en_unfrozen_balance", "3", amount); };
  // A number of 0 checks only that the status is positive and the text is contained. An empty
  // `text` is found at position 0, so that case checks the status alone.
  struct Case {
    const char* what;
    std::function<Answer()> call;
    std::int64_t number;  // 0: any refusal
    const char* text;
  } cases[] = {
      {"unknown project", [&] { return Cash(99, 10001, 20300, "1"); }, 1001, "项目[99]不存在"},
      {"unknown account", [&] { return Cash(11, 99999, 20300, "1"); }, 1002, "资金账号[99999]不存在"},
      {"account outside project", [&] { return Cash(11, 10002, 20300, "1"); }, 1003, "资金账号[10002]不属于项目[11]"},
      {"no right to the project",
       [&] {
         // Passes 2001's own operator code and password, so the request is judged on that
         // operator's rights.
         return Call(*other, 6356, {{"l_business_date", S0()}, {"l_project_id", "11"}, {"vc_contract_id", ""},
                                    {"l_workgroup_id", "10001"}, {"l_busin_flag", "20300"},
                                    {"en_occur_balance", "1"}, {"l_order", "0"}, {"l_insert_flag", "1"},
                                    {"vc_remark", ""}, {"error_info", ""}},
                     2001, "demo2001");
       },
       1004, "操作员[2001]无权操作项目[11]"},
      {"withdrawal beyond available", [&] { return Cash(11, 10001, 20301, "99999999"); }, 1007, "可用资金不足"},
      {"freeze beyond available", [&] { return Bail(11, 10001, 20400, "99999999"); }, 1007, "可用资金不足"},
      {"decrease beyond held", [&] { return position(pos.holder, pos.seat, "-99999", "0"); }, 1006, "可用数量不足"},
      {"decrease of a missing position",
       [&] { return Position(11, 10001, pos.holder, pos.exchange, "999999", pos.seat, "-1"); }, 0, ""},
      {"cancel of a missing record", [&] { return Cancel(Day0(), 999); }, 1009, "不存在"},
      {"unknown flag", [&] { return Cash(11, 10001, 40001, "1"); }, 1010, "不是资金业务"},
      // Bounds.
      {"amount 1e20 and its reversal", [&] { return Cash(11, 10001, 20300, "1e20"); }, 1013, "超出范围"},
      {"negative amount beyond 1e12", [&] { return Cash(11, 10001, 20301, "-1000000000000.01"); }, 1013, "超出范围"},
      {"infinite freeze (the field reader refuses it)", [&] { return Bail(11, 10001, 20400, "1e400"); }, 1013,
       "超出范围"},
      {"quantity beyond 1e12", [&] { return position(pos.holder, pos.seat, "1000000000001", "0"); }, 1013, "超出范围"},
      {"cost beyond 1e12", [&] { return position(pos.holder, pos.seat, "100", "2e12"); }, 1013, "超出范围"},
      {"branch balance beyond 9e13", [&] { return Cash(11, 10001, 20300, "999999999999"); }, 1013, "余额超出范围"},
      // Unfreezes.
      {"unfreeze beyond the frozen cash", [&] { return Bail(11, 10001, 20402, "0.01"); }, 1016, "解冻金额超过冻结金额"},
      {"cancel of a freeze still unfrozen", [&] { return Cancel(Day0(), std::stoll(fa.Get("l_serial_no"))); }, 1016,
       "少于已解冻金额"},
      {"unfreeze beyond the branch limit", [&] { return Bail(pB, wB, 20402, "50.01"); }, 1016, "超额，部门可解冻金额"},
      {"unfreeze outliving the freezes", [&] { return Bail(pB, wB, 20402, "10.00", "20991231"); }, 1016,
       "解冻金额超过冻结金额"},
      {"account unfreeze beyond its frozen cash", [&] { return accountUnfreeze("99999999"); }, 0,
       "解冻金额超过冻结金额"},
      // Status, holder and seat.
      {"inactive account", [&] { return Cash(pI, wI, 20300, "1"); }, 1014, "状态不正常"},
      {"inactive project", [&] { return Cash(13, w13, 20300, "1"); }, 1014, "项目[13]状态不正常"},
      {"holder of another account", [&] { return position(strangerHolder, pos.seat, "100", "0"); }, 1015, "不属于"},
      {"seat not the holder's", [&] { return position(pos.holder, otherSeat, "100", "0"); }, 1015, "指定席位"},
      {"unknown seat", [&] { return position(pos.holder, "X9", "100", "0"); }, 1015, "席位"},
      // Data checks.
      {"cash check of a day without books", [&] { return check(1, DayWithoutBooks(), 6352); }, 1012, "没有帐务数据"},
      {"stock check of a day without books", [&] { return check(2, DayWithoutBooks(), 6353); }, 1012, "没有帐务数据"},
      {"summary without the data check right", [&] { return summary(*reviewer, 1002, "135790", S2(), S1()); }, 1017,
       "没有功能[6350]的菜单权限[288]"},
      {"summary before the books", [&] { return summary(*client, 1001, "demo1001", DayWithoutBooks(), S1()); }, 1012,
       "不在帐务日期"},
      {"summary range turned around", [&] { return summary(*client, 1001, "demo1001", S1(), S2()); }, 1012,
       "不在帐务日期"},
  };
  // The cases run in array order against one shared state. The refusals of the freeze cases depend
  // on the freezes and the branch limit set above.
  for (auto& c : cases) {
    Answer a = c.call();
    EXPECT_GT(a.status, 0) << c.what;
    if (c.number) {
      EXPECT_EQ(a.number, c.number) << c.what << ": " << a.text;
    }
    EXPECT_NE(a.text.find(c.text), std::string::npos) << c.what << ": " << a.text;
  }
  // After the refusals, every journal count and link total matches the snapshot, and both levels
  // still reconcile.
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__currents"), journal);
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__stockcurrents"), positions);
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__projectcashfrozendetail"), freezes);
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__groupcashfrozendetail"), accountFreezes);
  EXPECT_EQ(books.Real(links), linkFigures);
  ExpectBalanced();
  // The limits themselves are allowed: the branch's last 50.00 and an
  // account unfreeze of what the account has frozen at its own level.
  EXPECT_EQ(Bail(pB, wB, 20402, "50.00").status, 0);
  // Freezes 100 at the level of account 10002 itself, giving the account unfreeze below room to
  // use.
  ASSERT_EQ(accountBatch("en_frozen_balance", "1", "100").status, 0);
  // The room is the account's own frozen minus unfrozen, less the same figure summed over its
  // links. For example, 100 more frozen at the account than on its links gives a room of 100.
  const double accountRoom = books.Real(
      "select (a.en_frozen_balance - a.en_unfrozen_balance) - (select coalesce(sum(en_frozen_balance - en_unfrozen_balance), 0) "
      "from viduzezad2__projectgroup where l_workgroup_id = 10002) from viduzezad2__groupasset a where "
      "a.l_workgroup_id = 10002");
  ASSERT_GE(accountRoom, 100);
  // Unfreezing exactly the room passes. Afterwards the room is used up, so 0.01 more is refused
  // with the unfreeze-beyond-frozen text.
  Answer fits = accountUnfreeze(FormatFixed(accountRoom, 2));
  EXPECT_EQ(fits.status, 0) << fits.text;
  EXPECT_NE(accountUnfreeze("0.01").text.find("解冻金额超过冻结金额"), std::string::npos);
}

// A batch key of 6309 is looked up only after the rights and link checks:
// a request that may not book on the link is refused, with nothing booked
// or stored, instead of answered with another booking's serial; the
// request that made the booking is still answered as a repeat, also after
// its holder has moved to another account.
TEST_P(Books, ABatchKeyIsAnsweredOnlyAfterTheRightsAndLinkChecks) {
  // Every call carries the same batch key and the same amount of 100 with cost 1000. Only the
  // signed-on operator and the account vary.
  auto keyed = [&](TCommClient& c, std::int32_t op, const char* pw, const std::string& account) {
    return Call(c, 6309, {{"l_project_id", "11"}, {"l_workgroup_id", account}, {"vc_stockholder_id", pos.holder},
                          {"vc_stock_code", pos.code}, {"c_exchange_type", pos.exchange}, {"vc_seat_no", pos.seat},
                          {"c_shareout", "1"}, {"l_amount", "100"}, {"en_stock_bala", "1000"}, {"en_profit", "0"},
                          {"vc_summary", "批量"}, {"en_invest", "0"}, {"en_inv_profit", "0"}, {"c_bs", ""},
                          {"vc_batch_key", "6309-first-record"}},
                op, pw);
  };
  // The first call books and stores the key. Its serial is what a later repeat must echo.
  const Answer first = keyed(*client, 1001, "demo1001", "10001");
  ASSERT_EQ(first.status, 0) << first.text;
  const std::string lines = "select count(*) from viduzezad2__stockcurrents";
  const std::string keys = "select count(*) from lumwinsql2__batchkeys";
  // Line and key counts and the total held of the code across all holders are taken after the
  // first booking. The refused calls must leave all three unchanged.
  const std::int64_t linesBefore = books.Int(lines), keysBefore = books.Int(keys);
  const std::string held = "select coalesce(sum(l_current_amount), 0) from viduzezad2__groupholderstock where "
                           "vc_stock_code = '" + pos.code + "'";
  const std::int64_t heldBefore = books.Int(held);
  auto other = books.Client(2001, "demo2001");
  // Both answers are obtained while the array is initialised, in order, before any check runs.
  struct Case {
    const char* what;
    Answer answer;
    std::int64_t number;
  } cases[] = {
      {"another operator without the right", keyed(*other, 2001, "demo2001", "10001"), 1004},
      {"an account outside the project", keyed(*client, 1001, "demo1001", "10002"), 1003},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.answer.number, c.number) << c.what << ": " << c.answer.text;
    // An empty c_repeated shows the refusal was not answered as a repeat of the stored booking.
    EXPECT_TRUE(c.answer.Get("c_repeated").empty()) << c.what;
  }
  EXPECT_EQ(books.Int(lines), linesBefore);
  EXPECT_EQ(books.Int(keys), keysBefore);
  EXPECT_EQ(books.Int(held), heldBefore);
  // Moving the holder to account 10003 makes its link no longer match. The original request must
  // still be answered as a repeat with the same serial and no new holding.
  mwdb::Exec(books.Db(), "update viduzezad2__stockholder set l_workgroup_id = 10003 where vc_stockholder_id = '" +
                             pos.holder + "'");
  const Answer again = keyed(*client, 1001, "demo1001", "10001");
  ASSERT_EQ(again.status, 0) << again.text;
  EXPECT_EQ(again.Get("c_repeated"), "1");
  EXPECT_EQ(again.Get("l_serial_no"), first.Get("l_serial_no"));
  EXPECT_EQ(books.Int(held), heldBefore);
}

// Snapshots the link's frozen cash and the enable balance answered by 8809 before the freeze of
// 1000.
TEST_P(Books, FreezeAndCancelTieUpAndReleaseCash) {
  const std::string frozen =
      "select en_frozen_balance from viduzezad2__projectgroup where l_project_id = 11 and l_workgroup_id = 10001";
  const double frozenBefore = books.Real(frozen);
  const double enable = std::stod(Call(*client, 8809, {{"l_project_id", "11"}, {"l_workgroup_id", "10001"},
                                                       {"c_stock_type", ""}, {"c_exchange_type", ""},
                                                       {"invald_workgroupid", ""}, {"en_enable_balance", "0"},
                                                       {"en_current_balance", "0"}, {"error_info", ""}})
                                      .Get("en_enable_balance"));
  Answer f = Bail(11, 10001, 20400, "1000.00");
  ASSERT_EQ(f.status, 0) << f.text;
  const std::string serial = f.Get("l_serial_no");
  // The freeze is recorded under today's date and its serial with cash-back flag '1' and Bail's
  // remark.
  EXPECT_EQ(books.Real("select en_bail_balance from viduzezad2__projectcashfrozendetail where l_date = " + S0() + " and "
                       "l_serial_no = " + serial + " and c_cash_back_flag = '1' and vc_summary = '备付金冻结'"),
            1000.0);
  Answer e = Call(*client, 8809, {{"l_project_id", "11"}, {"l_workgroup_id", "10001"}, {"c_stock_type", ""},
                                  {"c_exchange_type", ""}, {"invald_workgroupid", ""}, {"en_enable_balance", "0"},
                                  {"en_current_balance", "0"}, {"error_info", ""}});
  // The enable balance drops by exactly the frozen 1000.
  EXPECT_DOUBLE_EQ(std::stod(e.Get("en_enable_balance")), mwdb::RoundMoney(enable - 1000));
  // A second cancel of the same record is refused with 1008. The cancelled record then shows
  // exactly one row with flag '2', and the link's frozen cash is back to where it started.
  ASSERT_EQ(Cancel(Day0(), std::stoll(serial)).status, 0);
  Answer again = Cancel(Day0(), std::stoll(serial));
  EXPECT_EQ(again.number, 1008);
  EXPECT_NE(again.text.find("已撤销"), std::string::npos);
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__projectcashfrozendetail where l_serial_no = " + serial +
                      " and l_date = " + S0() + " and c_cash_back_flag = '2'"),
            1);
  EXPECT_DOUBLE_EQ(books.Real(frozen), frozenBefore);
}

// A rise of 200 with cost 2000.5 journals 200 as l_occur_amount and raises the held amount by 200.
// A later decrease of 100 must also succeed.
TEST_P(Books, PositionChangesJournalAndTransfersKeepTheLevelsEqual) {
  const std::string held = "select l_current_amount from viduzezad2__groupholderstock where l_project_id = 11 and "
                           "vc_stock_code = '" + pos.code + "' and vc_stockholder_id = '" + pos.holder + "'";
  const std::int64_t before = books.Int(held);
  Answer up = Position(11, 10001, pos.holder, pos.exchange, pos.code, pos.seat, "200", "2000.5");
  ASSERT_EQ(up.status, 0) << up.text;
  const std::string serial = up.Get("l_serial_no");
  EXPECT_EQ(books.Int("select l_occur_amount from viduzezad2__stockcurrents where l_serial_no = " + serial), 200);
  EXPECT_EQ(books.Int(held), before + 200);
  ASSERT_EQ(Position(11, 10001, pos.holder, pos.exchange, pos.code, pos.seat, "-100").status, 0);
  // Function 6310 transfers 500 of the code from project 11 to 12 for account 10001. Afterwards
  // project 12 must hold exactly 500, and exactly one 12/10001 link must exist.
  Answer t = Call(*client, 6310, {{"l_sproject_id", "11"}, {"l_dproject_id", "12"}, {"l_workgroup_id", "10001"},
                                  {"vc_stock_code", pos.code}, {"c_exchange_type", pos.exchange}, {"c_shareout", "1"},
                                  {"l_amount", "500"}, {"en_stock_bala", "5000"}, {"en_profit", "0"},
                                  {"vc_summary", ""}, {"vc_stockholder_id", ""}});
  ASSERT_EQ(t.status, 0) << t.text;
  EXPECT_EQ(books.Int("select l_current_amount from viduzezad2__groupholderstock where l_project_id = 12 and "
                      "l_workgroup_id = 10001 and vc_stock_code = '" + pos.code + "'"),
            500);
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__projectgroup where l_project_id = 12 and l_workgroup_id = "
                      "10001"),
            1);
  ExpectBalanced();
}

// Moves account 10001 from project 11 to 12 on the last archived day and then on today. Link 12
// must then carry all of link 11's cash, and link 11 must be left at zero.
TEST_P(Books, MovingAnAccountToAnotherProjectKeepsEveryDayBalanced) {
  const double cash = LinkCurrent(11, 10001);
  for (const std::string& day : {S1(), S0()}) {
    Answer a = Call(*client, 6344, {{"l_source_project_id", "11"}, {"l_dest_project_id", "12"},
                                    {"l_workgroup_id", "10001"}, {"l_date", day}});
    ASSERT_EQ(a.status, 0) << day << ": " << a.text;
  }
  EXPECT_DOUBLE_EQ(LinkCurrent(12, 10001), cash);
  EXPECT_DOUBLE_EQ(LinkCurrent(11, 10001), 0);
  // Across the two moves, exactly two journal lines with flags 20310 or 20311 exist for the
  // account, and no nonzero position of it is left in project 11.
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__currents where l_workgroup_id = 10001 and l_busin_flag in "
                      "(20310, 20311)"),
            2);
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__groupholderstock where l_project_id = 11 and l_workgroup_id "
                      "= 10001 and l_current_amount <> 0"),
            0);
  for (std::int32_t d : {Day1(), Day0()})
    for (int level : {1, 2}) {
      EXPECT_TRUE(CashCheck(books.Db(), level, d, true).empty()) << d;
      EXPECT_TRUE(StockCheck(books.Db(), level, d, true).empty()) << d;
    }
  // A repeated day and a day without books (a Saturday) go through unchanged.
  const double history = books.Real("select coalesce(sum(en_current_balance * l_project_id), 0) from lumwinhis2__projectgroup");
  // Repeating a day already moved, or moving on a day without books, still answers status 0 but
  // leaves the history unchanged.
  for (const std::string& day : {S1(), DayWithoutBooks()}) {
    Answer again = Call(*client, 6344, {{"l_source_project_id", "11"}, {"l_dest_project_id", "12"},
                                        {"l_workgroup_id", "10001"}, {"l_date", day}});
    EXPECT_EQ(again.status, 0) << day << ": " << again.text;
  }
  EXPECT_DOUBLE_EQ(books.Real("select coalesce(sum(en_current_balance * l_project_id), 0) from lumwinhis2__projectgroup"),
                   history);
  // Account 10003 has no link in project 11 and is refused with 1003. A date after the business
  // date is refused with 1012.
  Answer outside = Call(*client, 6344, {{"l_source_project_id", "11"}, {"l_dest_project_id", "12"},
                                        {"l_workgroup_id", "10003"}, {"l_date", S0()}});
  EXPECT_EQ(outside.number, 1003);
  Answer future = Call(*client, 6344, {{"l_source_project_id", "12"}, {"l_dest_project_id", "11"},
                                       {"l_workgroup_id", "10001"}, {"l_date", std::to_string(Day0() + 1)}});
  EXPECT_EQ(future.number, 1012);
}

// An overdrawn link (current below frozen - unfrozen, which switch (1, 15)
// lets a withdrawal leave) with freezes in force moves whole: the move
// frees and ties up nothing for the account, so the freeze rule has nothing
// to refuse, and every level ends with the figures it should.
TEST_P(Books, AnOverdrawnAccountWithFreezesMovesToAnotherProject) {
  // Looks for an active account in an active project that operator 1001 has rights to, with a
  // single link and more than 5000 available.
  mwdb::Statement q(books.Db(),
                    "select g.l_project_id, g.l_workgroup_id, p.l_branch_id from viduzezad2__projectgroup g join "
                    "viduzezad2__workgroup w on w.l_workgroup_id = g.l_workgroup_id join viduzezad2__project p on "
                    "p.l_project_id = g.l_project_id join viduzezad2__opworkgroups o on o.l_workgroup_id = "
                    "g.l_workgroup_id and o.l_op_code = 1001 join viduzezad2__opprojects r on r.l_project_id = "
                    "g.l_project_id and r.l_op_code = 1001 where w.c_workgroup_status = '1' and p.c_project_status = "
                    "'1' and g.en_current_balance - g.en_frozen_balance + g.en_unfrozen_balance > 5000 and (select "
                    "count(*) from viduzezad2__projectgroup x where x.l_workgroup_id = g.l_workgroup_id) = 1 order by "
                    "2 limit 1");
  ASSERT_TRUE(q.Step()) << "the demo has no account in one project only";
  const std::int64_t from = q.Int(0), account = q.Int(1), branch = q.Int(2);
  q.Reset();
  // The destination is the lowest other active project of the same branch open to 1001. A missing
  // project leaves `to` at or below 0, which the assertion refuses.
  const std::int64_t to = books.Int("select min(p.l_project_id) from viduzezad2__project p join viduzezad2__opprojects "
                                    "r on r.l_project_id = p.l_project_id and r.l_op_code = 1001 where "
                                    "p.c_project_status = '1' and p.l_branch_id = " + std::to_string(branch) +
                                    " and p.l_project_id <> " + std::to_string(from));
  ASSERT_GT(to, 0);
  const std::string w = std::to_string(account);
  // Turns on switch (1, 15), which, per the test's comment, lets the withdrawal below overdraw.
  mwdb::Exec(books.Db(), "update viduzezad2__switchset set c_status = '1' where l_key = 1 and l_value = 15");
  // The freeze of 1000 and the unfreeze of 300 leave 700 tied up and two frozen-detail records on
  // the source link.
  ASSERT_EQ(Bail(from, account, 20400, "1000.00").status, 0);
  ASSERT_EQ(Bail(from, account, 20402, "300.00").status, 0);
  const double linkAvailable = books.Real(
      "select en_current_balance - en_frozen_balance + en_unfrozen_balance from viduzezad2__projectgroup where "
      "l_project_id = " + std::to_string(from) + " and l_workgroup_id = " + w);
  const double accountAvailable = books.Real(
      "select en_current_balance - en_frozen_balance + en_unfrozen_balance from viduzezad2__groupasset where "
      "l_workgroup_id = " + w);
  // Withdraws 500 more than the larger of the link's and the account's available cash. For
  // example, 6000 and 5800 give 6500.00, leaving both below zero.
  Answer overdraw = Cash(from, account, 20301, FormatFixed(std::max(linkAvailable, accountAvailable) + 500, 2));
  ASSERT_EQ(overdraw.status, 0) << overdraw.text;
  // current, frozen and unfrozen of a row of the current books (zeros without it)
  auto figures = [&](const std::string& table, const std::string& where) {
    mwdb::Statement f(books.Db(), "select en_current_balance, en_frozen_balance, en_unfrozen_balance from "
                                  "viduzezad2__" + table + " where " + where);
    std::array<double, 3> v{0, 0, 0};
    if (f.Step()) v = {f.Real(0), f.Real(1), f.Real(2)};
    return v;
  };
  auto link = [&](std::int64_t p) {
    return figures("projectgroup", "l_project_id = " + std::to_string(p) + " and l_workgroup_id = " + w);
  };
  auto project = [&](std::int64_t p) { return figures("projectasset", "l_project_id = " + std::to_string(p)); };
  // `moved` is the source link just before the move. The destination must gain exactly these three
  // figures and the source must keep none.
  const auto moved = link(from), destBefore = link(to);
  ASSERT_LT(moved[0] - moved[1] + moved[2], 0);
  const auto accountBefore = figures("groupasset", "l_workgroup_id = " + w);
  ASSERT_LT(accountBefore[0] - accountBefore[1] + accountBefore[2], 0);
  const auto fromBefore = project(from), toBefore = project(to);
  const auto branchBefore = figures("branchasset", "l_branch_id = " + std::to_string(branch));
  const std::string records = "select count(*) from viduzezad2__projectcashfrozendetail where l_workgroup_id = " + w +
                              " and l_project_id = ";
  const std::int64_t recordsBefore = books.Int(records + std::to_string(from));
  // At least the two records made above must exist on the source link, and all of them must move
  // to the destination.
  ASSERT_GE(recordsBefore, 2);

  Answer a = Call(*client, 6344, {{"l_source_project_id", std::to_string(from)},
                                  {"l_dest_project_id", std::to_string(to)}, {"l_workgroup_id", w}, {"l_date", S0()}});
  ASSERT_EQ(a.status, 0) << a.text;

  // The account total and the branch are unchanged because both projects are in one branch. Only
  // the two projects shift by the moved figures.
  const auto dest = link(to), source = link(from), accountAfter = figures("groupasset", "l_workgroup_id = " + w);
  const auto fromAfter = project(from), toAfter = project(to);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(dest[i], mwdb::RoundMoney(destBefore[i] + moved[i])) << "destination link " << i;
    EXPECT_DOUBLE_EQ(source[i], 0) << "source link " << i;
    EXPECT_DOUBLE_EQ(accountAfter[i], accountBefore[i]) << "account " << i;
    EXPECT_DOUBLE_EQ(fromAfter[i], mwdb::RoundMoney(fromBefore[i] - moved[i])) << "source project " << i;
    EXPECT_DOUBLE_EQ(toAfter[i], mwdb::RoundMoney(toBefore[i] + moved[i])) << "destination project " << i;
  }
  EXPECT_EQ(figures("branchasset", "l_branch_id = " + std::to_string(branch)), branchBefore);
  EXPECT_EQ(books.Int(records + std::to_string(from)), 0);
  EXPECT_EQ(books.Int(records + std::to_string(to)), recordsBefore);
  ExpectBalanced();
}

// Each link of an account in two projects accrues its own balance once per
// calendar day at every daily initialisation, and 6345/6346 settle and post
// each link's own accumulation.
TEST_P(Books, InterestAccruesPerLinkAndIsPaidInEachProject) {
  // Picks the lowest active account of branch 1 linked to at least two active projects, and takes
  // its first two projects in id order.
  const std::int64_t account = books.Int(
      "select g.l_workgroup_id from viduzezad2__projectgroup g join viduzezad2__workgroup w on w.l_workgroup_id = "
      "g.l_workgroup_id join viduzezad2__project p on p.l_project_id = g.l_project_id where w.c_workgroup_status = "
      "'1' and p.c_project_status = '1' and p.l_branch_id = 1 group by g.l_workgroup_id having count(*) >= 2 "
      "order by g.l_workgroup_id limit 1");
  ASSERT_GT(account, 0);
  std::vector<std::int64_t> projects;
  mwdb::Statement q(books.Db(), "select l_project_id from viduzezad2__projectgroup where l_workgroup_id = " +
                                    std::to_string(account) + " order by l_project_id limit 2");
  while (q.Step()) projects.push_back(q.Int(0));
  const std::string w = std::to_string(account);
  // The demo's history left accumulations behind; start this account from 0.
  mwdb::Exec(books.Db(), "update viduzezad2__projectgroup set en_integral = 0, en_interest = 0 where l_workgroup_id = " +
                             w + "; update viduzezad2__groupasset set en_integral = 0, en_interest = 0 where "
                             "l_workgroup_id = " + w);
  std::map<std::int64_t, double> expected;
  for (auto p : projects) expected[p] = LinkCurrent(p, account);  // one day
  // The first initialisation is one calendar day after today and the second three days after that.
  // Each link should accrue its balance once per calendar day passed.
  const std::int32_t first = AddDays(Day0(), 1), second = AddDays(Day0(), 4);
  {
    auto db = mwdb::Database::Open(books.Where());
    mwdb::InitDay(db, first);
  }
  // The deposit of 1000 lands only on the first project, so the three later days accrue the new
  // balance there and the old balance on the other link.
  ASSERT_EQ(Cash(projects[0], account, 20300, "1000.00").status, 0);
  for (auto p : projects) expected[p] = mwdb::RoundMoney(expected[p] + 3 * LinkCurrent(p, account));  // three days
  {
    auto db = mwdb::Database::Open(books.Where());
    mwdb::InitDay(db, second);
  }
  double paid = 0;
  for (auto p : projects) {
    Fields f = {{"l_project_id", std::to_string(p)}, {"l_workgroup_id", w}, {"l_insert_show", "0"},
                {"vc_remark", ""}, {"l_jx_date", "0"}, {"en_interest_balance", "0"}, {"error_info", ""}};
    Answer settle = Call(*client, 6345, f);
    ASSERT_EQ(settle.status, 0) << settle.text;
    EXPECT_DOUBLE_EQ(std::stod(settle.Get("en_lxjs")), expected[p]) << p;
    // Interest is the accumulation times 0.35 percent over 360 days, rounded. For example, an
    // accumulation of 360000 gives 360000 × 0.35 / 100 / 360 = 3.50.
    const double interest = mwdb::RoundMoney(expected[p] * 0.35 / 100 / 360);
    EXPECT_GT(interest, 0);
    EXPECT_DOUBLE_EQ(std::stod(settle.Get("en_interest_balance")), interest) << p;
    const double before = LinkCurrent(p, account);
    // Posting with insert show 2 must raise the link by exactly the settled interest and journal
    // it under flag 20306.
    Answer post = Call(*client, 6346, {{"l_project_id", std::to_string(p)}, {"l_workgroup_id", w},
                                       {"l_insert_show", "2"}, {"vc_remark", "利息收入"},
                                       {"en_interest_balance", "0"}, {"error_info", ""}});
    ASSERT_EQ(post.status, 0) << post.text;
    EXPECT_DOUBLE_EQ(LinkCurrent(p, account), mwdb::RoundMoney(before + interest)) << p;
    EXPECT_EQ(books.Int("select l_busin_flag from viduzezad2__currents where l_serial_no = " +
                        post.Get("l_serial_no")),
              20306);
    paid += interest;
  }
  EXPECT_GT(paid, 0);
  // After both links are paid, the account's interest and accumulation add to 0.
  EXPECT_DOUBLE_EQ(books.Real("select en_interest + en_integral from viduzezad2__groupasset where l_workgroup_id = " +
                              w),
                   0);
  ExpectBalanced();
}

TEST_P(Books, AssetQueryAnswersEveryFigure) {
  // 6304 answers 25 columns, and enable_balance is current minus frozen.
  Answer a = Call(*client, 6304, {{"l_workgroup_id", "10001"}});
  ASSERT_EQ(a.status, 0) << a.text;
  EXPECT_EQ(a.reply->GetSection(0).ColCount(), 25);
  const double current = std::stod(a.Get("en_current_balance"));
  const double frozen = std::stod(a.Get("en_frozen_balance"));
  EXPECT_DOUBLE_EQ(std::stod(a.Get("enable_balance")), mwdb::RoundMoney(current - frozen));
}

// The account cash freeze of the freeze window: one batch; beyond the
// available cash the rule aborts it and nothing of it stays.
TEST_P(Books, AccountFreezeStatementIsRefusedWholeBeyondAvailableCash) {
  // The batch freezes `amount` at account 10002 and inserts a detail row with today's next serial.
  // Above the available cash the whole batch is refused, leaving neither the update nor the row.
  auto batch = [&](const std::string& amount) {
    return " SET transaction isolation level read uncommitted  begin transaction Update viduzezad2..groupasset  set "
           "en_frozen_balance = en_frozen_balance + " + amount +
           " where l_workgroup_id = 10002 declare @i int select @i = Max(l_serial_no) from "
           "viduzezad2..groupcashfrozendetail where l_date =" + S0() + " select @i = isnull(@i,0) + 1 insert "
           "viduzezad2..groupcashfrozendetail values(" + S0() + ",@i,1001,10002," + amount +
           ",20270101,'1','x') if @@error <> 0 rollback transaction else  commit transaction  SET transaction "
           "isolation level read committed ";
  };
  const std::int64_t rows = books.Int("select count(*) from viduzezad2__groupcashfrozendetail");
  const std::string daySerial = "select coalesce(max(l_serial_no), 0) from viduzezad2__groupcashfrozendetail where "
                                "l_date = " + S0();
  // The day's highest serial goes up by exactly one after the accepted freeze, so the refused
  // batch consumed no serial.
  const std::int64_t last = books.Int(daySerial);
  Answer big = Statement6901(*client, batch("99999999"));
  EXPECT_GT(big.status, 0);
  EXPECT_NE(big.text.find("可用资金不足"), std::string::npos) << big.text;
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__groupcashfrozendetail"), rows);
  Answer fine = Statement6901(*client, batch("100"));
  ASSERT_EQ(fine.status, 0) << fine.text;
  EXPECT_EQ(books.Int(daySerial), last + 1);
}

// 6347 and 6348 correct one level only: the check shows exactly the
// difference, and the forced re-summarising removes it.
TEST_P(Books, OneLevelCorrectionsShowInTheCheckUntilResummarised) {
  // 6347 corrects project 11 at level 1 by +300, and 6348 corrects link 11/10001 at level 2 by
  // -300, both on Day2. The correction runs in this order, and each one is re-summarised before
  // the next.
  const std::vector<std::pair<std::int16_t, Fields>> corrections = {
      {6347, {{"l_busin_date", S2()}, {"l_project_id", "11"}, {"c_exchange_type", pos.exchange},
              {"vc_stock_code", pos.code}, {"l_busin_flag", "20604"}, {"en_balance", "0.00"}, {"vc_summary", ""},
              {"l_amount", "300.00"}, {"c_bs", ""}}},
      {6348, {{"l_busin_date", S2()}, {"l_project_id", "11"}, {"l_workgroup_id", "10001"},
              {"c_exchange_type", pos.exchange}, {"vc_stock_code", pos.code}, {"l_busin_flag", "20604"},
              {"en_balance", "0.00"}, {"vc_summary", ""}, {"l_amount", "-300.00"}, {"c_bs", ""}}}};
  for (const auto& [fn, fields] : corrections) {
    const int level = fn == 6347 ? 1 : 2;
    Answer a = Call(*client, fn, fields);
    ASSERT_EQ(a.status, 0) << a.text;
    // The stock check for that level and day must show exactly one row: the chosen code, with
    // upper minus holder current equal to the correction.
    Answer check = Call(*client, 6353, {{"l_action_in", "2"}, {"l_floor", std::to_string(level)},
                                        {"l_date", S2()}, {"vc_project_id", ""}, {"vc_workgroup_id", ""},
                                        {"l_rowcount", "0"}, {"vc_position_str", ""}});
    ASSERT_EQ(check.status, 0);
    auto& rows = check.reply->GetSection(0);
    ASSERT_EQ(rows.RowCount(), 1) << fn;
    const std::string upper = level == 1 ? "l_project_current" : "l_group_current";
    EXPECT_EQ(rows.FieldByName(upper).AsInteger() - rows.FieldByName(std::string("l_stockholder_current")).AsInteger(),
              fn == 6347 ? 300 : -300);
    EXPECT_EQ(rows.FieldByName(std::string("vc_stock_code")).AsString(), pos.code);
    // The next day's opening shows the same difference.
    EXPECT_EQ(StockCheck(books.Db(), level, Day1(), true).size(), 1u);
    // 6350 re-summarises that day at that level. After it, Day2 and the next day's opening
    // reconcile again.
    Answer sum = Call(*client, 6350, {{"l_action_in", "1"}, {"l_floor", std::to_string(level)},
                                      {"l_begin_date", S2()}, {"l_end_date", S2()},
                                      {"vc_project_id", ""}, {"vc_workgroup_id", ""}, {"c_exchange_type", ""},
                                      {"vc_stock_code", ""}, {"vc_summary", ""}});
    ASSERT_EQ(sum.status, 0) << sum.text;
    EXPECT_TRUE(StockCheck(books.Db(), level, Day2(), true).empty());
    EXPECT_TRUE(StockCheck(books.Db(), level, Day1(), true).empty());
  }
}

TEST_P(Books, HolderCorrectionIsCarriedUpAndIntoTheNextOpening) {
  // The index-based edits below rely on this field order: index 7 is l_busin_flag, 8 is
  // en_balance, and 10 is l_amount.
  Fields f = {{"l_busin_date", S1()}, {"l_project_id", "11"}, {"l_workgroup_id", "10001"},
              {"vc_stockholder_id", pos.holder}, {"c_exchange_type", pos.exchange}, {"vc_stock_code", pos.code},
              {"vc_seat_no", pos.seat}, {"l_busin_flag", "20604"}, {"en_balance", "0.00"}, {"vc_summary", ""},
              {"l_amount", "-800.00"}, {"c_bs", ""}};
  const std::string opening = "select l_begin_amount from viduzezad2__groupholderstock where l_project_id = 11 and "
                              "vc_stock_code = '" + pos.code + "' and vc_stockholder_id = '" + pos.holder + "'";
  // Removing 800 from a position that FindHeldPosition ensured had at least 1000 on Day1 must
  // lower the live opening by 800 and leave every check balanced.
  const std::int64_t before = books.Int(opening);
  const std::string liveCost = "select en_untransfered_invest from viduzezad2__groupholderstock where l_project_id = 11 "
                               "and vc_stock_code = '" + pos.code + "' and vc_stockholder_id = '" + pos.holder + "'";
  const double costBefore = books.Real(liveCost);
  const std::int64_t logLines = books.Int("select count(*) from viduzezad2__oplog");
  Answer a = Call(*client, 6349, f);
  ASSERT_EQ(a.status, 0) << a.text;
  EXPECT_EQ(books.Int(opening), before - 800);
  ExpectBalanced();
  EXPECT_TRUE(StockCheck(books.Db(), 1, Day1(), true).empty());
  // -99999 exceeds what is held and is refused with 1006.
  f[10].second = "-99999.00";
  EXPECT_EQ(Call(*client, 6349, f).number, 1006);
  // Flag 20600 with en_balance 12.34 and the same -800 amount is the cost correction that the
  // remaining checks follow.
  f[7].second = "20600";
  f[8].second = "12.34";
  ASSERT_EQ(Call(*client, 6349, f).status, 0);
  // The cost correction reached the account and project summaries of the day.
  for (const char* summary : {"lumwinhis2__groupstock", "lumwinhis2__projectstock"})
    EXPECT_NEAR(books.Real(std::string("select en_untransfered_invest from ") + summary +
                           " where l_date = " + S1() + " and vc_stock_code = '" + pos.code + "' and " +
                           (summary == std::string("lumwinhis2__groupstock") ? "l_workgroup_id = 10001"
                                                                              : "l_project_id = 11")),
                books.Real(std::string("select sum(en_untransfered_invest) from lumwinhis2__groupholderstock where "
                                       "l_date = " + S1() + " and vc_stock_code = '" + pos.code + "' and ") +
                           (summary == std::string("lumwinhis2__groupstock") ? "l_workgroup_id = 10001"
                                                                              : "l_project_id = 11")),
                0.001)
        << summary;
  // The day before the business date: the live position carries the
  // corrected cost too, the project's cost stays the sum of its positions,
  // and the next daily close archives the corrected figure.
  EXPECT_DOUBLE_EQ(books.Real(liveCost), mwdb::RoundMoney(costBefore + 12.34));
  // The project's cost less the sum of its live positions' costs must stay 0.
  const std::string projectCost = "select en_untransfered_invest - (select coalesce(sum(en_untransfered_invest), 0) from "
                                  "viduzezad2__groupholderstock where l_project_id = 11) from viduzezad2__projectasset "
                                  "where l_project_id = 11";
  EXPECT_NEAR(books.Real(projectCost), 0, 0.001);
  // Two more log lines than before the three 6349 calls. Exactly one line of flag 20600 names the
  // code and the cost column.
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__oplog"), logLines + 2);
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__oplog where l_op_code = 1001 and l_busin_flag = 20600 and "
                      "tx_detail like '%" + pos.code + "%en_untransfered_invest%'"),
            1);
  {
    // The next daily initialisation archives today's position with the corrected cost, and the
    // live opening keeps the earlier -800.
    auto db = mwdb::Database::Open(books.Where());
    mwdb::InitDay(db, AddDays(Day0(), 1));
  }
  EXPECT_DOUBLE_EQ(books.Real("select en_untransfered_invest from lumwinhis2__groupholderstock where l_date = " + S0() +
                              " and l_project_id = 11 and vc_stock_code = '" + pos.code +
                              "' and vc_stockholder_id = '" + pos.holder + "'"),
                   mwdb::RoundMoney(costBefore + 12.34));
  EXPECT_EQ(books.Int("select l_begin_amount from viduzezad2__groupholderstock where l_project_id = 11 and "
                      "vc_stock_code = '" + pos.code + "' and vc_stockholder_id = '" + pos.holder + "'"),
            before - 800);
}

TEST_P(Books, CashCheckAnswersBothLevelsWithTheirFields) {
  // Raises account 10003's current by 1 at the account level only. The level-1 check stays empty
  // but still answers its columns, and level 2 shows one row for 10003 with a difference of 1.
  mwdb::Exec(books.Db(), "update viduzezad2__groupasset set en_current_balance = en_current_balance + 1 where "
                         "l_workgroup_id = 10003");
  for (const char* level : {"1", "2"}) {
    Answer a = Call(*client, 6352, {{"l_action_in", "1"}, {"l_floor", level}, {"l_date", S0()},
                                    {"vc_project_id", ""}, {"vc_workgroup_id", ""}, {"l_rowcount", "0"},
                                    {"vc_position_str", ""}});
    ASSERT_EQ(a.status, 0) << a.text;
    auto& rows = a.reply->GetSection(0);
    if (std::string(level) == "1") {
      EXPECT_EQ(rows.RowCount(), 0);
      EXPECT_TRUE(rows.HasField("en_projectgroup_current"));
    } else {
      ASSERT_EQ(rows.RowCount(), 1);
      EXPECT_EQ(rows.FieldByName(std::string("l_workgroup_id")).AsInteger(), 10003);
      EXPECT_NEAR(rows.FieldByName(std::string("en_workgroup_current")).AsFloat() -
                      rows.FieldByName(std::string("en_projectgroup_current")).AsFloat(),
                  1.0, 1e-6);
    }
  }
}

// The operator log is a journal of the business date: two daily closes on one
// calendar day archive two days of it without meeting the same (date, serial).
TEST_P(Books, TheOperatorLogIsDatedByTheBusinessDate) {
  // Logs once before and once after initialising the next day. The second line must be dated by
  // the new business date, and after a further initialisation both days have a line in the
  // history.
  const Fields log = {{"l_branch_id", "1"},     {"l_project_id", "0"},   {"l_workgroup_id", "0"},
                      {"l_busin_flag", "13616"}, {"tx_detail", "日志"},  {"vc_summary", "测试"}};
  const std::int32_t next = AddDays(Day0(), 1);
  ASSERT_EQ(Call(*client, 6105, log).status, 0);
  {
    auto db = mwdb::Database::Open(books.Where());
    mwdb::InitDay(db, next);
  }
  const Answer after = Call(*client, 6105, log);
  ASSERT_EQ(after.status, 0) << after.text;
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__oplog where l_date = " + std::to_string(next)), 1);
  {
    auto db = mwdb::Database::Open(books.Where());
    mwdb::InitDay(db, AddDays(Day0(), 2));
  }
  for (const std::int32_t day : {Day0(), next})
    EXPECT_GE(books.Int("select count(*) from lumwinhis2__oplog where l_date = " + std::to_string(day) +
                        " and tx_detail = '日志'"),
              1)
        << day;
}

// Runs every test on both backends, named by backend, so each test's name shows which backend
// failed.
INSTANTIATE_TEST_SUITE_P(Backends, Books, ::testing::Values(mwdb::Backend::SQLite, mwdb::Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<mwdb::Backend>& info) {
                           return std::string(info.param == mwdb::Backend::SQLite ? "SQLite" : "PostgreSQL");
                         });

}  // namespace
}  // namespace lum::mw::testing
