/*
 * Tests the SQLite schema and transactions. They check that CreateSchema builds every listed
 * table, view and the trigger, sets WAL and synchronous, and refuses a second run. Further tests
 * cover positional inserts, the comparisons that column affinity and collation allow, the figure
 * kind of columns, and two writers of one file taking turns. Each test opens a database in its own
 * TempDir, and most read results back through One.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "middleware/db/database.h"
#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "protocol/error.h"
#include "temp_dir.h"

namespace lum::mwdb {
namespace {

using testing::TempDir;

// Reads only the first column of the first row as text; a query with no rows yields "<no row>",
// which the empty-table case below expects.
std::string One(Conn* db, const std::string& sql) {
  Statement st(db, sql);
  return st.Step() ? st.Text(0) : "<no row>";
}

TEST(Schema, FreshDirectoryGetsEveryTableViewAndTrigger) {
  TempDir dir;
  auto db = Database::Open(dir.path() + "/data", true);
  CreateSchema(db);
  std::set<std::string> objects;
  Statement st(db.Handle(), "SELECT name FROM sqlite_schema");
  while (st.Step()) objects.insert(st.Text(0));
  // Tables are looked up by PhysicalName(t.db, t.name) and views by Cur(v), since those are the
  // names that appear in sqlite_schema.
  for (const auto& t : SchemaTables()) EXPECT_TRUE(objects.count(PhysicalName(t.db, t.name))) << t.name;
  for (const auto& v : SchemaViews()) EXPECT_TRUE(objects.count(Cur(v))) << v;
  EXPECT_TRUE(objects.count("viduzezad2__groupasset__round_update"));
  EXPECT_EQ(One(db.Handle(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(One(db.Handle(), "PRAGMA synchronous"), "1");  // NORMAL
  // The schema already exists, so a second CreateSchema on the same database must throw.
  EXPECT_THROW(CreateSchema(db), Error);
}

TEST(Schema, OpenWithoutCreateRefusesAMissingDatabase) {
  TempDir dir;
  EXPECT_THROW(Database::Open(dir.path() + "/none"), Error);
}

TEST(Schema, PositionalInsertFollowsTheFixedColumnOrder) {
  TempDir dir;
  auto db = Database::Open(dir.path(), true);
  CreateSchema(db);
  // With no column list the values land in the fixed column order; the read-back shows the third,
  // fourth, sixth and seventh values in the op code, workgroup, expiry and back-flag columns, and
  // the bail balance 12.345 stored as 12.35.
  Exec(db.Handle(),
       "INSERT INTO viduzezad2__groupcashfrozendetail VALUES(20240105, 1, 1001, 10001, 12.345, 20240110, '1', 'x')");
  EXPECT_EQ(One(db.Handle(),
                "SELECT l_op_code || '|' || l_workgroup_id || '|' || en_bail_balance || '|' || "
                "l_cash_expire_date || '|' || c_cash_back_flag FROM viduzezad2__groupcashfrozendetail"),
            "1001|10001|12.35|20240110|1");
}

// Comparisons the module's texts rely on: quoted numbers against integer
// columns, like on integer dates, trailing blanks ignored, case kept.
TEST(Schema, ColumnAffinityAndCollationServeTheTexts) {
  TempDir dir;
  auto db = Database::Open(dir.path(), true);
  CreateSchema(db);
  Conn* h = db.Handle();
  Exec(h, "INSERT INTO viduzezad2__jyr (l_date) VALUES ('20240105')");
  Exec(h, "INSERT INTO viduzezad2__stockholder (vc_stockholder_id, c_exchange_type, l_workgroup_id) "
          "VALUES ('A123456789', '1', '12')");
  // Each case pairs a query with the text One must return: quoted digits match the integer
  // columns, a value with trailing blanks still equals the stored one, a lower-case 'a' does not
  // match by = or like, and an unset vc_bind_seat compares equal to ''.
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"SELECT count(*) FROM viduzezad2__jyr WHERE l_date like '202401%'", "1"},
      {"SELECT count(*) FROM viduzezad2__jyr WHERE l_date = '20240105'", "1"},
      {"SELECT typeof(l_workgroup_id) FROM viduzezad2__stockholder", "integer"},
      {"SELECT count(*) FROM viduzezad2__stockholder WHERE l_workgroup_id = '12'", "1"},
      {"SELECT count(*) FROM viduzezad2__stockholder WHERE vc_stockholder_id = 'A123456789   '", "1"},
      {"SELECT count(*) FROM viduzezad2__stockholder WHERE vc_stockholder_id = 'a123456789'", "0"},
      {"SELECT count(*) FROM viduzezad2__stockholder WHERE vc_stockholder_id like 'a%'", "0"},
      {"SELECT vc_bind_seat = '' FROM viduzezad2__stockholder", "1"},
      {"SELECT en_current_balance FROM viduzezad2__groupasset", "<no row>"},
  };
  for (const auto& c : cases) EXPECT_EQ(One(h, c.sql), c.expected) << c.sql;
}

TEST(Schema, FigureKindsMarkMoneyPricesAndRates) {
  EXPECT_EQ(FigureOf("groupasset", "en_current_balance"), Figure::Money);
  EXPECT_EQ(FigureOf("groupasset", "en_interest"), Figure::Money);
  // The same column name gets a different kind per table: en_interest is Money in groupasset but
  // Price here.
  EXPECT_EQ(FigureOf("bondproperty", "en_interest"), Figure::Price);
  EXPECT_EQ(FigureOf("stockcodes", "en_last_price"), Figure::Price);
  EXPECT_EQ(FigureOf("tempdatonggz2", "en_nbsyl"), Figure::Rate);
  auto money = MoneyColumnsOf(FindTable(kCurrentDb, "stockcodes"));
  EXPECT_TRUE(money.empty());
}

// A writer that commits and begins again at once does not keep a second
// writer of the same file out until its busy timeout.
TEST(Transaction, WritersOfOneFileTakeTurns) {
  using namespace std::chrono_literals;
  TempDir dir;
  Exec(Database::Open(dir.path(), true).Handle(), "CREATE TABLE t (x)");
  std::atomic<bool> done{false};
  std::thread hog([&] {
    try {
      auto db = Database::Open(dir.path());
      const auto until = std::chrono::steady_clock::now() + 15s;
      // The 15 s limit ends the hog even if the main thread never sets done.
      while (!done && std::chrono::steady_clock::now() < until) {
        Transaction tx(db.Handle());
        Exec(db.Handle(), "INSERT INTO t VALUES (1)");
        std::this_thread::sleep_for(20ms);
        tx.Commit();
      }
    } catch (const Error& e) {
      ADD_FAILURE() << e.what();
    }
  });
  // Gives the hog time to be inside its commit-and-begin loop before the second writer starts.
  std::this_thread::sleep_for(100ms);
  auto db = Database::Open(dir.path());
  const auto start = std::chrono::steady_clock::now();
  try {
    Transaction tx(db.Handle());
    Exec(db.Handle(), "INSERT INTO t VALUES (2)");
    tx.Commit();
  } catch (const Error& e) {
    ADD_FAILURE() << e.what();
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  done = true;
  hog.join();
  // Under 2 s means the second writer got its turn between the hog's transactions instead of
  // waiting out a busy timeout.
  EXPECT_LT(waited, 2s);
  EXPECT_EQ(One(db.Handle(), "SELECT count(*) FROM t WHERE x = 2"), "1");
}

}  // namespace
}  // namespace lum::mwdb
