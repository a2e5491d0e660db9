// The data checks (6352 cash, 6353 positions) against a plain reading of the
// books: every figure summed table by table in the test, on generated books
// with differences injected at every level the checks compare, on the
// business date and on an archived day.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "middleware/db/database.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/business_functions.h"

namespace lum::mw {
namespace {

namespace fs = std::filesystem;

// Creates a fresh database in its own temporary directory, builds the schema, generates the demo
// books with seed 11, then reads the business date and the latest archived date that every check
// in the test works on.
struct Books {
  Books() {
    // The directory name carries the process id, so test processes running at the same time each
    // get their own database; remove_all first clears anything left under the same name.
    dir = fs::temp_directory_path() / ("checks-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    db = std::make_unique<mwdb::Database>(mwdb::Database::Open(dir.string(), true));
    mwdb::CreateSchema(*db);
    mwdb::DemoOptions options;
    options.seed = 11;
    mwdb::GenerateDemo(*db, options);
    // A missing date comes back as 0 through Date, and the test then stops at its first two
    // asserts.
    today = Date("select l_init_date from viduzezad2__systeminfo");
    archived = Date("select max(l_date) from lumwinhis2__groupholderstock");
  }
  ~Books() {
    // The database is closed before its directory is removed, so no open handle points into
    // deleted files.
    db.reset();
    fs::remove_all(dir);
  }
  std::int32_t Date(const std::string& sql) const {
    // An answer with no value gives 0 instead of failing.
    return static_cast<std::int32_t>(mwdb::QueryInt(db->Handle(), sql).value_or(0));
  }
  void Exec(const std::string& sql) const { mwdb::Exec(db->Handle(), sql); }

  fs::path dir;
  std::unique_ptr<mwdb::Database> db;
  std::int32_t today = 0;
  std::int32_t archived = 0;
};

using StockKey = std::tuple<std::int64_t, std::string, std::string, std::string>;  // id, exchange, code, bs
// Four quantities per position key, filled by StockReference and compared in this order with a
// StockCheckRow's upperBegin, holderBegin, upperCurrent and holderCurrent.
struct Figures {
  std::int64_t ub = 0, hb = 0, uc = 0, hc = 0;
};

// Adds `sql`'s rows (id, exchange, code, bs, amount) to figure `member`.
void Sum(mwdb::Conn* db, const std::string& sql, std::int64_t Figures::*member, std::map<StockKey, Figures>& out) {
  // operator[] creates a zeroed Figures for a key seen for the first time, so a key found in only
  // one table still gets a row with its other figures at zero, and several rows with the same key
  // add up.
  mwdb::Statement q(db, sql);
  while (q.Step()) out[{q.Int(0), q.Text(1), q.Text(2), q.Text(3)}].*member += q.Int(4);
}

// The position check read table by table: upper begin = the summary of the
// archived day before, holder begin = the holders of that day; current
// figures from the live books (begin + the day's movements for the upper
// level) or from the summary and holders of the archived day.
std::map<StockKey, Figures> StockReference(mwdb::Conn* db, int level, std::int32_t date, bool today) {
  // Level 1 reads project ids and the project summary; any other level reads account ids and the
  // account summary.
  const std::string key = level == 1 ? "l_project_id" : "l_workgroup_id";
  const std::string summary = level == 1 ? "lumwinhis2__projectstock" : "lumwinhis2__groupstock";
  const std::string cols = "select " + key + ", c_exchange_type, vc_stock_code, c_bs, ";
  // The latest archived day strictly before `date`; with none, ifnull gives 0, and the begin
  // figures then come from rows dated 0.
  const auto prev = mwdb::QueryInt(db, "select ifnull(max(l_date), 0) from lumwinhis2__groupholderstock where l_date < " +
                                           std::to_string(date)).value_or(0);
  const std::string atPrev = " where l_date = " + std::to_string(prev);
  const std::string atDate = " where l_date = " + std::to_string(date);
  std::map<StockKey, Figures> out;
  Sum(db, cols + "l_current_amount from " + summary + atPrev, &Figures::ub, out);
  Sum(db, cols + "l_current_amount from lumwinhis2__groupholderstock" + atPrev, &Figures::hb, out);
  // On the business date the upper current is the live holders' begin amounts plus every movement,
  // both added into uc, while the holder current is the live holders' current amount.
  if (today) {
    Sum(db, cols + "l_begin_amount from viduzezad2__groupholderstock", &Figures::uc, out);
    Sum(db, cols + "l_occur_amount from viduzezad2__stockcurrents", &Figures::uc, out);
    Sum(db, cols + "l_current_amount from viduzezad2__groupholderstock", &Figures::hc, out);
  } else {
    Sum(db, cols + "l_current_amount from " + summary + atDate, &Figures::uc, out);
    Sum(db, cols + "l_current_amount from lumwinhis2__groupholderstock" + atDate, &Figures::hc, out);
  }
  return out;
}

// Answers the first column of the first row, or an empty string when there is no row, so a missing
// name must be answered as empty.
std::string NameOf(mwdb::Conn* db, const std::string& sql) {
  mwdb::Statement q(db, sql);
  return q.Step() ? q.Text(0) : std::string();
}

void ExpectStockCheck(const Books& books, int level, std::int32_t date, bool today) {
  SCOPED_TRACE("positions, level " + std::to_string(level) + ", date " + std::to_string(date));
  mwdb::Conn* db = books.db->Handle();
  const auto expected = StockReference(db, level, date, today);
  // The check runs twice, once in full and once with only the differing rows.
  for (const bool only : {false, true}) {
    const auto rows = StockCheck(db, level, date, only);
    std::size_t differing = 0;
    // A key differs when either the begin pair or the current pair disagrees, and the run with
    // only differences must answer exactly those keys.
    for (const auto& [key, f] : expected) differing += (f.ub != f.hb || f.uc != f.hc) ? 1 : 0;
    ASSERT_EQ(rows.size(), only ? differing : expected.size()) << "only differences: " << only;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const StockCheckRow& r = rows[i];
      const auto it = expected.find({r.id, r.exchange, r.code, r.bs});
      ASSERT_NE(it, expected.end()) << r.id << " " << r.code;
      EXPECT_EQ(std::tie(r.upperBegin, r.holderBegin, r.upperCurrent, r.holderCurrent),
                std::tie(it->second.ub, it->second.hb, it->second.uc, it->second.hc))
          << r.id << " " << r.exchange << " " << r.code << " '" << r.bs << "'";
      // Each row must be strictly greater than the one before. This proves the order, with the
      // code ahead of the exchange, and also that no key appears twice.
      if (i > 0) {  // ordered by id, code, exchange, bs
        const StockCheckRow& p = rows[i - 1];
        EXPECT_LT(std::tie(p.id, p.code, p.exchange, p.bs), std::tie(r.id, r.code, r.exchange, r.bs));
      }
      // Names always come from the live project or account table, even for an archived day.
      EXPECT_EQ(r.name, NameOf(db, level == 1 ? "select vc_project_name from viduzezad2__project where l_project_id = " +
                                                    std::to_string(r.id)
                                              : "select vc_workgroup_name from viduzezad2__workgroup where "
                                                "l_workgroup_id = " + std::to_string(r.id)));
      EXPECT_EQ(r.stockName, NameOf(db, "select vc_stock_name from viduzezad2__stockcodes where c_exchange_type = '" +
                                            r.exchange + "' and vc_stock_code = '" + r.code + "'"));
    }
  }
}

void ExpectCashCheck(const Books& books, int level, std::int32_t date, bool today) {
  SCOPED_TRACE("cash, level " + std::to_string(level) + ", date " + std::to_string(date));
  mwdb::Conn* db = books.db->Handle();
  const std::string key = level == 1 ? "l_project_id" : "l_workgroup_id";
  const std::string upper = std::string(today ? "viduzezad2__" : "lumwinhis2__") + (level == 1 ? "projectasset" : "groupasset");
  const std::string links = std::string(today ? "viduzezad2__" : "lumwinhis2__") + "projectgroup";
  // Live tables are read whole; history tables are limited to the day.
  const std::string day = today ? "" : " where l_date = " + std::to_string(date);
  // Index 0 is the upper begin, 1 the link begin, 2 the upper current and 3 the link current,
  // matching the comparisons below.
  std::map<std::int64_t, std::array<double, 4>> expected;
  mwdb::Statement u(db, "select " + key + ", en_begin_balance, en_current_balance from " + upper + day);
  while (u.Step()) {
    expected[u.Int(0)][0] += u.Real(1);
    expected[u.Int(0)][2] += u.Real(2);
  }
  mwdb::Statement l(db, "select " + key + ", en_begin_balance, en_current_balance from " + links + day);
  while (l.Step()) {
    expected[l.Int(0)][1] += l.Real(1);
    expected[l.Int(0)][3] += l.Real(2);
  }
  const auto rows = CashCheck(db, level, date, false);
  // One row is expected for each id found in either table.
  ASSERT_EQ(rows.size(), expected.size());
  std::size_t differing = 0;
  for (const CashCheckRow& r : rows) {
    const auto& e = expected.at(r.id);
    // A tolerance of half a cent allows for the check rounding its sums to the cent.
    EXPECT_NEAR(r.upperBegin, e[0], 0.005) << r.id;
    EXPECT_NEAR(r.linkBegin, e[1], 0.005) << r.id;
    EXPECT_NEAR(r.upperCurrent, e[2], 0.005) << r.id;
    EXPECT_NEAR(r.linkCurrent, e[3], 0.005) << r.id;
    differing += r.Differs() ? 1 : 0;
  }
  // The run with only differences must answer exactly as many rows as the full run has rows for
  // which Differs() holds.
  EXPECT_EQ(CashCheck(db, level, date, true).size(), differing);
}

TEST(DataChecks, AnswerWhatTheBooksHoldWithDifferencesInjected) {
  Books books;
  ASSERT_GT(books.archived, 0);
  // The archived day must come before the business date, so that both the live path and the
  // history path are checked.
  ASSERT_LT(books.archived, books.today);
  // Differences at every place the checks compare, on both days.
  books.Exec("update viduzezad2__groupholderstock set l_current_amount = l_current_amount + 7 where rowid = "
             "(select min(rowid) from viduzezad2__groupholderstock)");
  // Lowering a live holder's begin amount changes the upper current (begin plus movements), but
  // not the holder current.
  books.Exec("update viduzezad2__groupholderstock set l_begin_amount = l_begin_amount - 3 where rowid = "
             "(select max(rowid) from viduzezad2__groupholderstock)");
  // A changed movement moves the upper current of that key on the business date.
  books.Exec("update viduzezad2__stockcurrents set l_occur_amount = l_occur_amount + 100 where rowid = "
             "(select min(rowid) from viduzezad2__stockcurrents)");
  // The archived day is the latest one before the business date, so these summary rows are both
  // the archived day's upper current and the business date's upper begin.
  for (const char* summary : {"lumwinhis2__groupstock", "lumwinhis2__projectstock"}) {
    books.Exec(std::string("update ") + summary + " set l_current_amount = l_current_amount + 11 where rowid in "
               "(select rowid from " + summary + " where l_date = " + std::to_string(books.archived) + " limit 2)");
  }
  // For the same reason this holder row is both the archived day's holder current and the business
  // date's holder begin.
  books.Exec("update lumwinhis2__groupholderstock set l_current_amount = l_current_amount - 5 where rowid = "
             "(select min(rowid) from lumwinhis2__groupholderstock where l_date = " + std::to_string(books.archived) + ")");
  // Moves a live link's current cash away from its upper figure.
  books.Exec("update viduzezad2__projectgroup set en_current_balance = en_current_balance + 1.25 where rowid = "
             "(select min(rowid) from viduzezad2__projectgroup)");
  books.Exec("update viduzezad2__groupasset set en_begin_balance = en_begin_balance - 0.5 where rowid = "
             "(select max(rowid) from viduzezad2__groupasset)");
  // Changes the project's current cash on the archived day, seen by the level 1 cash check.
  books.Exec("update lumwinhis2__projectasset set en_current_balance = en_current_balance + 3 where l_date = " +
             std::to_string(books.archived) + " and rowid = (select min(rowid) from lumwinhis2__projectasset where l_date = " +
             std::to_string(books.archived) + ")");
  std::size_t differences = 0;
  for (int level : {1, 2}) {
    ExpectStockCheck(books, level, books.today, true);
    ExpectStockCheck(books, level, books.archived, false);
    ExpectCashCheck(books, level, books.today, true);
    ExpectCashCheck(books, level, books.archived, false);
    differences += StockCheck(books.db->Handle(), level, books.today, true).size() +
                   StockCheck(books.db->Handle(), level, books.archived, true).size() +
                   CashCheck(books.db->Handle(), level, books.today, true).size() +
                   CashCheck(books.db->Handle(), level, books.archived, true).size();
  }
  // The total is taken over both levels, both days and both checks.
  EXPECT_GE(differences, 8u) << "the injected differences must show";
  // A day without books answers nothing.
  EXPECT_TRUE(StockCheck(books.db->Handle(), 2, books.today + 1, false).empty());
}

}  // namespace
}  // namespace lum::mw
