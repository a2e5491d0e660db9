// The storage seam on SQLite: the statement cache, the error kinds, the
// interrupt and the serial.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "middleware/db/database.h"
#include "middleware/db/sql.h"
#include "middleware/db/sqlite_storage.h"
#include "temp_dir.h"

namespace lum::mwdb {
namespace {

using testing::TempDir;

Failure KindOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const DbError& e) {
    return e.Kind();
  }
  ADD_FAILURE() << "no DbError";
  return Failure::Other;
}

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Exec(Db(), "CREATE TABLE t (k INTEGER PRIMARY KEY, l_date INTEGER, l_serial_no INTEGER, v TEXT)");
  }
  Conn* Db() { return db_.Handle(); }

  TempDir dir_;
  Database db_ = Database::Open(dir_.path(), true);
};

TEST_F(StorageTest, StatementsAreReusedWithFreshBindings) {
  const std::string insert = "INSERT INTO t (k, v) VALUES (?, ?)";
  {
    Statement st(Db(), insert);
    st.Bind(1, 1).Bind(2, "one").Run();
  }
  const std::size_t cached = Db()->CachedStatements();
  {
    // The cached statement comes back unbound: v is NULL, not "one".
    Statement st(Db(), insert);
    st.Bind(1, 2).Run();
    // The same text used twice at once gets a second statement.
    Statement nested(Db(), insert);
    nested.Bind(1, 3).Bind(2, "three").Run();
  }
  EXPECT_EQ(Db()->CachedStatements(), cached);
  Statement read(Db(), "SELECT k, v FROM t ORDER BY k");
  std::vector<std::string> rows;
  while (read.Step()) rows.push_back(std::to_string(read.Int(0)) + (read.IsNull(1) ? ":NULL" : ":" + read.Text(1)));
  EXPECT_EQ(rows, (std::vector<std::string>{"1:one", "2:NULL", "3:three"}));
}

TEST_F(StorageTest, CacheKeepsABoundedNumberOfTexts) {
  {
    // A text with a statement in use is not evicted: the statement keeps
    // its rows and goes back to its text.
    Statement held(Db(), "SELECT 1000 UNION ALL SELECT 1001");
    ASSERT_TRUE(held.Step());
    for (std::size_t i = 0; i < Conn::kStatementCache + 50; ++i) QueryInt(Db(), "SELECT " + std::to_string(i));
    EXPECT_EQ(Db()->CachedStatements(), Conn::kStatementCache);
    ASSERT_TRUE(held.Step());
    EXPECT_EQ(held.Int(0), 1001);
  }
  EXPECT_EQ(QueryInt(Db(), "SELECT 1000 UNION ALL SELECT 1001"), 1000);
  EXPECT_EQ(QueryInt(Db(), "SELECT 7"), 7);
  EXPECT_EQ(Db()->CachedStatements(), Conn::kStatementCache);
}

TEST_F(StorageTest, FailuresCarryTheirKind) {
  Exec(Db(), "INSERT INTO t (k) VALUES (1)");
  EXPECT_EQ(KindOf([&] { Exec(Db(), "INSERT INTO t (k) VALUES (1)"); }), Failure::Constraint);
  EXPECT_EQ(KindOf([&] { Statement(Db(), "SELECT nothing FROM nowhere"); }), Failure::Other);

  // A writer of another process holds the file: without a busy wait the
  // write transaction fails at once with the retryable kind.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir_.path() + "/" + kDatabaseFile).c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3* impatient = nullptr;
  ASSERT_EQ(sqlite3_open((dir_.path() + "/" + kDatabaseFile).c_str(), &impatient), SQLITE_OK);
  {
    auto conn = AdoptSqlite(impatient, true);
    try {
      Transaction tx(conn.get());
      ADD_FAILURE() << "the write transaction must not open";
    } catch (const std::exception& e) {
      EXPECT_TRUE(IsRetryable(e)) << e.what();
    }
    EXPECT_FALSE(conn->InTransaction());
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

TEST_F(StorageTest, InterruptEndsTheRunningStatement) {
  const std::string endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n";
  // By the progress check, on the running thread.
  int calls = 0;
  Db()->SetProgressCheck([&] { return ++calls > 5; });
  EXPECT_EQ(KindOf([&] { QueryInt(Db(), endless); }), Failure::Interrupted);
  Db()->SetProgressCheck({});
  // By Interrupt from another thread.
  std::atomic<bool> started{false};
  std::thread stopper([&] {
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Db()->Interrupt();
  });
  started = true;
  EXPECT_EQ(KindOf([&] { QueryInt(Db(), endless); }), Failure::Interrupted);
  stopper.join();
  // The connection serves on.
  EXPECT_EQ(QueryInt(Db(), "SELECT 1"), 1);
}

TEST_F(StorageTest, NextSerialIsTheDaysHighestPlusOne) {
  Exec(Db(), "INSERT INTO t (l_date, l_serial_no) VALUES (20250109, 9), (20250110, 3), (20250110, 5)");
  Transaction tx(Db());
  EXPECT_EQ(Db()->NextSerial("t", "l_date", 20250110), 6);
  EXPECT_EQ(Db()->NextSerial("t", "l_date", 20250111), 1);
  EXPECT_EQ(Db()->NextSerial("t", "", 0), 10);
  tx.Commit();
}

// Commits leave the copying of the log into the database to the file's
// checkpoint thread: while the connection stays open, the data reaches the
// database file.
TEST_F(StorageTest, TheLogIsCheckpointedWhileConnectionsStayOpen) {
  namespace fs = std::filesystem;
  const fs::path file = fs::path(dir_.path()) / kDatabaseFile;
  const std::string page(4000, 'x');
  for (int batch = 0; batch < 40; ++batch) {
    Transaction tx(Db());
    for (int i = 0; i < 100; ++i) Statement(Db(), "INSERT INTO t (v) VALUES (?)").Bind(1, page).Run();
    tx.Commit();
  }
  // 4,000 rows of 4 KB: about 16 MB written through the log.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (fs::file_size(file) < 15'000'000 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(fs::file_size(file), 15'000'000u);
  EXPECT_EQ(QueryInt(Db(), "SELECT count(*) FROM t").value_or(-1), 4000);
}

TEST_F(StorageTest, GreatestAndLeastLeaveNullsOut) {
  const struct {
    const char* expr;
    const char* expected;
  } cases[] = {
      {"greatest(1, 2.5, NULL, -3)", "2.5"}, {"least(1, 2.5, NULL, -3)", "-3"},  {"greatest(NULL, NULL)", "NULL"},
      {"greatest('b', 'a', 'ab')", "b"},     {"least(10, 9)", "9"},               {"greatest(0, abs(-7))", "7"},
  };
  for (const auto& c : cases) {
    Statement st(Db(), std::string("SELECT ") + c.expr);
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.IsNull(0) ? "NULL" : st.Text(0), c.expected) << c.expr;
  }
}

TEST(Storage, OpeningRefusesAMissingDatabase) {
  TempDir dir;
  EXPECT_THROW(Database::Open(dir.path() + "/none"), DbError);
  ConnectionDescription pg;
  pg.backend = Backend::PostgreSQL;
  pg.conninfo = "host=/nonexistent dbname=none";
  EXPECT_THROW(Database::Open(pg), Error);
}

}  // namespace
}  // namespace lum::mwdb
