// The summary corrections on the small demo: 6358 (project year) and 6360
// (asset group) change exactly their row by the difference, accept a zero
// difference as no change, and refuse what the books forbid; the first-buy
// dates 6364-6367.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "books_fixture.h"
#include "middleware/db/database.h"

namespace lum::mw::testing {
namespace {

// One row of a summary table: its table, key column and key.
struct Row {
  // The table and key column are pasted into the SQL as they stand; the other fields name one
  // position row of that table.
  std::string table, keyColumn, key, date, exchange, code, bs;
  // The key and date go in unquoted and the text columns quoted, so together they match a single
  // summary row.
  std::string Where() const {
    return keyColumn + " = " + key + " and l_date = " + date + " and c_exchange_type = '" + exchange +
           "' and vc_stock_code = '" + code + "' and c_bs = '" + bs + "'";
  }
};

class Corrections : public ::testing::Test {
 protected:
  BooksServer books;
  // This initialiser uses books, so client must stay declared after books.
  std::unique_ptr<TCommClient> client = books.Client();

  // The first row with a quantity of at least 1000 of `table` for `key`.
  Row Find(const std::string& table, const std::string& keyColumn, const std::string& key) {
    // The fixed order and limit 1 make repeated calls with the same arguments return the same row,
    // which the case tables below rely on.
    mwdb::Statement q(books.Db(), "select l_date, c_exchange_type, vc_stock_code, c_bs from " + table + " where " +
                                      keyColumn + " = " + key + " and l_current_amount >= 1000 order by l_date, "
                                      "vc_stock_code limit 1");
    // With no row the result is a default Row whose empty code the tests check for.
    if (!q.Step()) return {};
    return {table, keyColumn, key, std::to_string(q.Int(0)), q.Text(1), q.Text(2), q.Text(3)};
  }
  Answer Send(std::int16_t fn, const Row& r, const std::string& flag, const std::string& balance,
              const std::string& amount, std::int32_t op = 1001, const std::string& pw = "demo1001") {
    // Operator 1001 reuses the fixture's client; any other operator gets a new client logged in
    // with its own password.
    auto c = op == 1001 ? nullptr : books.Client(op, pw);
    return Call(c ? *c : *client, fn,
                {{"l_busin_date", r.date}, {fn == 6358 ? "l_project_id" : "l_assetgroup_id", r.key},
                 {"c_exchange_type", r.exchange}, {"vc_stock_code", r.code}, {"l_busin_flag", flag},
                 {"en_balance", balance}, {"vc_summary", ""}, {"l_amount", amount}, {"c_bs", r.bs}},
                op, pw);
  }
  double Figure(const Row& r, const std::string& column) {
    return books.Real("select " + column + " from " + r.table + " where " + r.Where());
  }
  // The sum of `column` over the rest of the table.
  double Others(const Row& r, const std::string& column) {
    // SQLite's total() answers 0.0 over no rows, so a table with a single row still compares
    // cleanly.
    return books.Real("select total(" + column + ") from " + r.table + " where not (" + r.Where() + ")");
  }
};

TEST_F(Corrections, EachChangesOnlyItsRowByTheDifference) {
  const struct {
    std::int16_t fn;
    Row row;
    const char* flag;
    const char* balance;
    const char* amount;
    const char* column;
    // The expected signed change of the column. For example, flag 20602 with balance -20.00 lowers
    // en_stock_profit by 20, and flag 20604 with amount 200.00 raises l_current_amount by 200.
    double change;
  } cases[] = {
      {6358, Find("lumwinhis2__projectstockyear", "l_project_id", "11"), "20602", "-20.00", "0.00", "en_stock_profit",
       -20},
      {6358, Find("lumwinhis2__projectstockyear", "l_project_id", "11"), "20604", "0.00", "200.00",
       "l_current_amount", 200},
      {6360, Find("lumwinhis2__assetgroupstock", "l_assetgroup_id", "1"), "20608", "12.34", "0.00",
       "en_newstock_profit", 12.34},
      {6360, Find("lumwinhis2__assetgroupstock", "l_assetgroup_id", "1"), "20604", "0.00", "-300.00",
       "l_current_amount", -300},
  };
  // Cases on the same table act on the same row, because Find gives the same answer each time;
  // before is read inside the loop, so earlier cases' changes don't skew later ones.
  for (const auto& c : cases) {
    ASSERT_FALSE(c.row.code.empty()) << c.fn << ": no row in the demo";
    const double before = Figure(c.row, c.column), others = Others(c.row, c.column);
    // The project summary must not move, since a correction touches only its own row.
    const std::int64_t projectStock = books.Int("select total(l_current_amount) from lumwinhis2__projectstock");
    // Each accepted correction must add exactly one operation log line.
    const std::int64_t logLines = books.Int("select count(*) from viduzezad2__oplog");
    Answer a = Send(c.fn, c.row, c.flag, c.balance, c.amount);
    ASSERT_EQ(a.status, 0) << c.fn << " " << c.flag << ": " << a.text;
    // A tolerance of 1e-6 absorbs the inexact doubles of values such as 12.34.
    EXPECT_NEAR(Figure(c.row, c.column), before + c.change, 1e-6) << c.fn << " " << c.flag;
    EXPECT_DOUBLE_EQ(Others(c.row, c.column), others) << c.fn << " " << c.flag;
    EXPECT_EQ(books.Int("select total(l_current_amount) from lumwinhis2__projectstock"), projectStock);
    EXPECT_EQ(books.Int("select count(*) from viduzezad2__oplog"), logLines + 1);
  }
}

TEST_F(Corrections, AZeroDifferenceAfterRoundingIsAcceptedAsNoChange) {
  for (const auto& [fn, row] : {std::pair<std::int16_t, Row>{6358, Find("lumwinhis2__projectstockyear",
                                                                       "l_project_id", "11")},
                                std::pair<std::int16_t, Row>{6360, Find("lumwinhis2__assetgroupstock",
                                                                       "l_assetgroup_id", "1")}}) {
    ASSERT_FALSE(row.code.empty());
    const double cost = Figure(row, "en_untransfered_invest");
    const std::int64_t logLines = books.Int("select count(*) from viduzezad2__oplog");
    // A balance of 0.004 is zero at the cent, so it is accepted with no change.
    EXPECT_EQ(Send(fn, row, "20600", "0.004", "0.00").status, 0) << fn;
    EXPECT_EQ(Send(fn, row, "20604", "0.00", "0.00").status, 0) << fn;
    // An unchanged cost and an unchanged log show that a zero difference writes nothing.
    EXPECT_DOUBLE_EQ(Figure(row, "en_untransfered_invest"), cost);
    EXPECT_EQ(books.Int("select count(*) from viduzezad2__oplog"), logLines);
  }
}

// The other three corrections accept a zero difference the same way.
TEST_F(Corrections, LevelCorrectionsAcceptAZeroDifference) {
  // Takes the earliest archived holder row of project 11 and account 10001, ordered by date and
  // then by code.
  mwdb::Statement q(books.Db(), "select l_date, c_exchange_type, vc_stock_code, vc_stockholder_id, vc_bind_seat, c_bs "
                                "from lumwinhis2__groupholderstock where l_project_id = 11 and l_workgroup_id = 10001 "
                                "order by l_date, vc_stock_code limit 1");
  ASSERT_TRUE(q.Step());
  // A balance of -0.004 and an amount of 0.00 make a difference that is zero at the cent.
  const Fields common = {{"l_busin_date", std::to_string(q.Int(0))}, {"l_project_id", "11"},
                         {"c_exchange_type", q.Text(1)}, {"vc_stock_code", q.Text(2)}, {"l_busin_flag", "20600"},
                         {"en_balance", "-0.004"}, {"vc_summary", ""}, {"l_amount", "0.00"}, {"c_bs", q.Text(5)}};
  const std::int64_t logLines = books.Int("select count(*) from viduzezad2__oplog");
  const double cost = books.Real("select total(en_untransfered_invest) from lumwinhis2__groupholderstock");
  for (std::int16_t fn : {6347, 6348, 6349}) {
    Fields f = common;
    // 6347 takes no account; 6348 and 6349 add the account, and 6349 also adds the stockholder and
    // the seat, read from vc_bind_seat.
    if (fn != 6347) f.push_back({"l_workgroup_id", "10001"});
    if (fn == 6349) {
      f.push_back({"vc_stockholder_id", q.Text(3)});
      f.push_back({"vc_seat_no", q.Text(4)});
    }
    Answer a = Call(*client, fn, f);
    EXPECT_EQ(a.status, 0) << fn << ": " << a.text;
  }
  // After all three calls the log and the cost total must be unchanged.
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__oplog"), logLines);
  EXPECT_DOUBLE_EQ(books.Real("select total(en_untransfered_invest) from lumwinhis2__groupholderstock"), cost);
}

TEST_F(Corrections, RefusalsChangeNothing) {
  const Row year = Find("lumwinhis2__projectstockyear", "l_project_id", "11");
  const Row group = Find("lumwinhis2__assetgroupstock", "l_assetgroup_id", "1");
  ASSERT_FALSE(year.code.empty());
  ASSERT_FALSE(group.code.empty());
  const std::int64_t groupRights2 =
      books.Int("select count(*) from viduzezad2__opassetgroups where l_op_code = 1002 and l_assetgroup_id = 2");
  // This is a precondition: if 1002 had a right on group 2, the otherGroup case would not be
  // refused by that right.
  ASSERT_EQ(groupRights2, 0) << "the demo lets 1002 see asset group 2";
  // The reviewer gets the correction window, so that the asset group's own
  // right is what refuses.
  mwdb::Exec(books.Db(), "insert into viduzezad2__oprights (l_op_code, l_menu_id) values (1002, 287)");
  // Each copy breaks one thing: an unknown group 99, group 2 for operator 1002, the business date,
  // an absent code and an unknown project 999.
  Row unknownGroup = group, otherGroup = group, today = group, missing = year, unknownProject = year;
  unknownGroup.key = "99";
  otherGroup.key = "2";
  today.date = std::to_string(Days().today);
  missing.code = "ZZZZZZ";
  unknownProject.key = "999";
  const struct {
    std::int16_t fn;
    Row row;
    const char* flag;
    const char* balance;
    const char* amount;
    std::int32_t op;
    std::int32_t number;
  } cases[] = {
      {6360, unknownGroup, "20600", "1.00", "0.00", 1001, 1018},
      {6360, otherGroup, "20600", "1.00", "0.00", 1002, 1019},
      {6360, today, "20600", "1.00", "0.00", 1001, 1012},
      {6360, group, "20604", "0.00", "-99999999.00", 1001, 1006},
      {6360, group, "20609", "1.00", "0.00", 1001, 1010},
      {6358, missing, "20600", "1.00", "0.00", 1001, 1009},
      {6358, unknownProject, "20600", "1.00", "0.00", 1001, 1001},
      {6358, year, "20604", "0.00", "1.50", 1001, 1010},
      {6358, year, "20600", "1e13", "0.00", 1001, 1013},
  };
  // Both rows are read before any case, so that after the loop they show that no refusal wrote
  // anything.
  const double yearCost = Figure(year, "en_untransfered_invest"), groupAmount = Figure(group, "l_current_amount");
  for (const auto& c : cases) {
    // Operator 1002 logs in with its own password.
    Answer a = Send(c.fn, c.row, c.flag, c.balance, c.amount, c.op, c.op == 1002 ? "135790" : "demo1001");
    EXPECT_EQ(a.number, c.number) << c.fn << " " << c.flag << " " << c.row.key << ": " << a.text;
  }
  EXPECT_DOUBLE_EQ(Figure(year, "en_untransfered_invest"), yearCost);
  EXPECT_DOUBLE_EQ(Figure(group, "l_current_amount"), groupAmount);
}

// ------------------------------------------------------------ first buys

std::int32_t NextDay(std::int32_t date) {
  using namespace std::chrono;
  // Turns yyyymmdd into a calendar date, adds one day and packs the result back, so 20241231 gives
  // 20250101.
  const sys_days d = year_month_day{year{date / 10000}, month{static_cast<unsigned>(date / 100 % 100)},
                                    day{static_cast<unsigned>(date % 100)}};
  const year_month_day r{d + days{1}};
  return static_cast<int>(r.year()) * 10000 + static_cast<int>(static_cast<unsigned>(r.month())) * 100 +
         static_cast<int>(static_cast<unsigned>(r.day()));
}

class FirstBuy : public Corrections {
 protected:
  Answer Send(std::int16_t fn, int action, const std::string& id, const std::string& exchange,
              const std::string& code, const std::string& date = "", std::int32_t op = 1001,
              const std::string& pw = "demo1001") {
    // 6364 and 6365 take a project id, 6366 and 6367 an account id; only 6365 and 6367 carry a
    // first-buy date, which is empty by default.
    const bool project = fn == 6364 || fn == 6365;
    Fields f = {{"l_menu_id", "287"}, {"l_action_in", std::to_string(action)},
                {project ? "l_project_id" : "l_workgroup_id", id}, {"c_exchange_type", exchange},
                {"vc_stock_code", code}};
    if (fn == 6365 || fn == 6367) f.push_back({"l_first_buy_date", date});
    auto other = op == 1001 ? nullptr : books.Client(op, pw);
    return Call(other ? *other : *client, fn, f, op, pw);
  }
  // Collects the named field of each row of the first section, in the order answered.
  std::vector<std::string> Column(Answer& a, const char* name) {
    std::vector<std::string> out;
    auto& rows = a.reply->GetSection(0);
    for (rows.First(); !rows.Eof(); rows.Next()) out.push_back(rows.FieldByName(std::string(name)).AsString());
    return out;
  }
  std::vector<std::string> Strings(const std::string& sql) {
    std::vector<std::string> out;
    mwdb::Statement q(books.Db(), sql);
    while (q.Step()) out.push_back(q.Text(0));
    return out;
  }
  // A security project 11 holds today.
  std::pair<std::string, std::string> Held() {
    // Answers the first security by code that project 11 holds today, or an empty pair when it
    // holds none.
    mwdb::Statement q(books.Db(), "select c_exchange_type, vc_stock_code from viduzezad2__groupholderstock where "
                                  "l_project_id = 11 and l_current_amount > 0 order by vc_stock_code limit 1");
    return q.Step() ? std::pair{q.Text(0), q.Text(1)} : std::pair{std::string(), std::string()};
  }
};

TEST_F(FirstBuy, OnlyOperatorsWithTheRightAndTheProjectMayUseThem) {
  const auto [exchange, code] = Held();
  // The reviewer holds the correction window but not its first-buy sub-right.
  mwdb::Exec(books.Db(), "insert into viduzezad2__oprights (l_op_code, l_menu_id) values (1002, 287)");
  for (std::int16_t fn : {6364, 6365, 6366, 6367}) {
    const std::string id = fn <= 6365 ? "11" : "10001";
    // Even function numbers get action 1, odd ones action 3. Operator 1002 has menu 287 but lacks
    // the sub-right, so every call is refused, and the same call by 1001 succeeds.
    Answer a = Send(fn, fn % 2 == 0 ? 1 : 3, id, exchange, code, "", 1002, "135790");
    EXPECT_EQ(a.number, 1020) << fn << ": " << a.text;
    EXPECT_EQ(Send(fn, fn % 2 == 0 ? 1 : 3, id, exchange, code).status, 0) << fn;
  }
  // An unknown project and an unknown account are refused with different numbers.
  EXPECT_EQ(Send(6364, 0, "999", "", "").number, 1001);
  EXPECT_EQ(Send(6366, 0, "99999", "", "").number, 1002);
}

TEST_F(FirstBuy, SetReadListAndReset) {
  const auto [exchange, code] = Held();
  ASSERT_FALSE(code.empty());
  const std::string today = std::to_string(Days().today), tomorrow = std::to_string(NextDay(Days().today));
  // Tomorrow, a day that doesn't exist, a seven-digit date and an empty one are all refused.
  for (const std::string& bad : {tomorrow, std::string("20250230"), std::string("2025011"), std::string()})
    EXPECT_EQ(Send(6365, 2, "11", exchange, code, bad).number, 1010) << bad;
  ASSERT_EQ(Send(6365, 2, "11", exchange, code, today).status, 0);
  Answer read = Send(6364, 1, "11", exchange, code);
  ASSERT_EQ(read.status, 0) << read.text;
  EXPECT_EQ(Column(read, "l_first_buy_date"), std::vector<std::string>{today});
  // Reading a code the account doesn't hold answers no row.
  Answer none = Send(6366, 1, "10001", exchange, "ZZZZZZ");
  EXPECT_EQ(Column(none, "vc_stock_code").size() + Column(none, "l_first_buy_date").size(), 0u);

  // The list: held today or with a date, by code; an exchange narrows it.
  Answer list = Send(6364, 0, "11", "", "");
  ASSERT_EQ(list.status, 0) << list.text;
  const auto codes = Column(list, "vc_stock_code");
  EXPECT_EQ(codes, Strings("select vc_stock_code from (select c_exchange_type, vc_stock_code from "
                           "viduzezad2__groupholderstock where l_project_id = 11 and l_current_amount > 0 union select "
                           "c_exchange_type, vc_stock_code from viduzezad2__projectfirstbuy where l_project_id = 11) "
                           "order by vc_stock_code, c_exchange_type"));
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
  Answer narrowed = Send(6364, 0, "11", exchange, "");
  // Narrowing by exchange may give fewer codes than the full list, never more.
  EXPECT_LT(Column(narrowed, "vc_stock_code").size(), codes.size() + 1);
  EXPECT_FALSE(Column(narrowed, "vc_stock_name").empty());

  // Reset of one security, then of the whole project.
  ASSERT_EQ(Send(6365, 3, "11", exchange, code).status, 0);
  // Resetting one security removes only its row; the project's other rows remain until the reset
  // with empty exchange and code clears them all.
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__projectfirstbuy where l_project_id = 11 and vc_stock_code = '" +
                      code + "'"),
            0);
  EXPECT_GT(books.Int("select count(*) from viduzezad2__projectfirstbuy where l_project_id = 11"), 0);
  ASSERT_EQ(Send(6365, 3, "11", "", "").status, 0);
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__projectfirstbuy where l_project_id = 11"), 0);
}

// Resets of every account ("全部", id 0) and the rebuild from the first
// archived day give each security the first day the history shows it held.
TEST_F(FirstBuy, TheRebuildSetsTheFirstDayHeldSinceTheStart) {
  const std::int32_t start = Days().history.front();
  // Id 0 resets every account.
  ASSERT_EQ(Send(6367, 3, "0", "", "").status, 0);
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__groupfirstbuy"), 0);
  EXPECT_EQ(Send(6367, 1, "0", "", "", "2025023x").number, 1010);
  // Rebuilds every account's first-buy dates starting from the first archived day.
  ASSERT_EQ(Send(6367, 1, "0", "", "", std::to_string(start)).status, 0);
  // For each account and security, the earliest archived day from the start on which it was held,
  // or the business date when it is held only in the live books. A security held on two archived
  // days and today gets the earlier archived day.
  const std::string expected =
      "select l_workgroup_id || '/' || c_exchange_type || '/' || vc_stock_code || '/' || min(d) from (select "
      "l_workgroup_id, c_exchange_type, vc_stock_code, l_date as d from lumwinhis2__groupholderstock where "
      "l_current_amount > 0 and l_date >= " + std::to_string(start) + " union all select l_workgroup_id, "
      "c_exchange_type, vc_stock_code, " + std::to_string(Days().today) + " from viduzezad2__groupholderstock where "
      "l_current_amount > 0) group by l_workgroup_id, c_exchange_type, vc_stock_code order by 1";
  const auto want = Strings(expected);
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(Strings("select l_workgroup_id || '/' || c_exchange_type || '/' || vc_stock_code || '/' || "
                    "l_first_buy_date from viduzezad2__groupfirstbuy order by 1"),
            want);
  // A later start moves the dates forward only for what was not held since.
  ASSERT_EQ(Send(6365, 1, "11", "", "", std::to_string(Days().today)).status, 0);
  // After a rebuild of project 11 starting today, every security the project holds today carries
  // today's date, one row each.
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__projectfirstbuy where l_project_id = 11 and "
                      "l_first_buy_date = " + std::to_string(Days().today)),
            books.Int("select count(distinct c_exchange_type || vc_stock_code) from viduzezad2__groupholderstock "
                      "where l_project_id = 11 and l_current_amount > 0"));
}

}  // namespace
}  // namespace lum::mw::testing
