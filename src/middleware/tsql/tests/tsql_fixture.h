// A small database of the three name-prefixed databases, built in a
// temporary directory, for the dialect layer's tests.
#pragma once
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "middleware/db/sql.h"
#include "middleware/db/sqlite_storage.h"
#include "middleware/db/tests/pg_test_database.h"
#include "middleware/tsql/session.h"

namespace lum::tsql::testing {

using Rows = std::vector<std::vector<std::string>>;

// Sets LUM_TODAY (the system's clock) for its lifetime, then restores it.
class ScopedToday {
 public:
  // Remembers whether LUM_TODAY existed and its old value before overwriting it, so the destructor
  // can put back either the value or the unset state.
  explicit ScopedToday(const char* value) {
    const char* previous = std::getenv("LUM_TODAY");
    had_ = previous != nullptr;
    if (had_) previous_ = previous;
    ::setenv("LUM_TODAY", value, 1);
  }
  // Restores the earlier value, or removes the variable when it was not set before construction.
  ~ScopedToday() {
    if (had_) {
      ::setenv("LUM_TODAY", previous_.c_str(), 1);
    } else {
      ::unsetenv("LUM_TODAY");
    }
  }
  // Copying is deleted so only one object ever restores the variable.
  ScopedToday(const ScopedToday&) = delete;
  ScopedToday& operator=(const ScopedToday&) = delete;

 private:
  bool had_ = false;
  std::string previous_;
};

// Opens DIR/<name> the way the server does: WAL, busy timeout, case-sensitive LIKE.
inline sqlite3* OpenDatabase(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open failed");
  // WAL lets handles from OpenAnother read while this one writes; busy_timeout is in milliseconds,
  // so a locked database waits up to 10 s before reporting busy.
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA busy_timeout=10000; "
               "PRAGMA case_sensitive_like=ON;",
               nullptr, nullptr, nullptr);
  // The caller owns the handle and must close it with sqlite3_close.
  return db;
}

// Runs one or more semicolon-separated statements; on failure, throws with SQLite's message
// followed by the failing SQL.
inline void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // The message is copied before sqlite3_free, and "?" stands in when SQLite gave no text.
    std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(message + " in " + sql);
  }
}

// Rows as text, NULL as "NULL".
inline Rows Text(const std::optional<ResultSet>& result) {
  Rows rows;
  // A missing result gives no rows, the same as a result with zero rows.
  if (!result) return rows;
  for (const auto& row : result->rows) {
    auto& out = rows.emplace_back();
    // A NULL cell becomes "NULL", so it cannot be told from the text "NULL".
    for (const auto& cell : row) out.push_back(cell ? *cell : "NULL");
  }
  return rows;
}

// The small schema and rows of the tests, in SQLite's text.
inline constexpr const char* kSchemaSql = R"(
      CREATE TABLE viduzezad2__groupasset(l_workgroup_id INTEGER PRIMARY KEY,
        en_current_balance REAL NOT NULL DEFAULT 0, en_frozen_balance REAL NOT NULL DEFAULT 0,
        en_unfrozen_balance REAL NOT NULL DEFAULT 0);
      CREATE TABLE viduzezad2__groupcashfrozendetail(l_date INTEGER NOT NULL,
        l_serial_no INTEGER NOT NULL, l_op_code INTEGER, l_workgroup_id INTEGER,
        en_bail_balance REAL, l_cash_expire_date INTEGER, c_cash_back_flag TEXT COLLATE RTRIM,
        vc_summary TEXT COLLATE RTRIM, PRIMARY KEY(l_date, l_serial_no));
      CREATE TABLE viduzezad2__stockcodes(vc_stock_code TEXT COLLATE RTRIM NOT NULL,
        c_exchange_type TEXT COLLATE RTRIM NOT NULL, c_stock_type TEXT COLLATE RTRIM,
        vc_stock_name TEXT COLLATE RTRIM, en_last_price REAL);
      CREATE TABLE viduzezad2__returnproperty(vc_stock_code TEXT COLLATE RTRIM, l_days INTEGER);
      CREATE TABLE viduzezad2__sysconfig(config_id INTEGER, l_branch_id INTEGER,
        l_op_code INTEGER, l_project_id INTEGER, config_type TEXT COLLATE RTRIM,
        key_name TEXT COLLATE RTRIM, access_level TEXT COLLATE RTRIM,
        data_type TEXT COLLATE RTRIM, char_config TEXT COLLATE RTRIM, int_config INTEGER,
        str_config TEXT COLLATE RTRIM, summary TEXT COLLATE RTRIM);
      CREATE TABLE viduzezad2__branchasset(l_branch_id INTEGER PRIMARY KEY,
        en_current_balance REAL NOT NULL DEFAULT 0, en_frozen_balance REAL NOT NULL DEFAULT 0,
        en_unfrozen_balance REAL NOT NULL DEFAULT 0, en_begin_invest REAL NOT NULL DEFAULT 0);
      CREATE TABLE viduzezad2__jyr(l_date INTEGER);
      CREATE TABLE viduzezad2__projectgroup(l_project_id INTEGER, l_workgroup_id INTEGER);
      CREATE TABLE viduzezad2__workgroup(l_workgroup_id INTEGER,
        vc_workgroup_name TEXT COLLATE RTRIM, c_workgroup_status TEXT COLLATE RTRIM);
      CREATE TABLE viduzezad2__stockholder(vc_stockholder_id TEXT COLLATE RTRIM,
        c_exchange_type TEXT COLLATE RTRIM, l_workgroup_id INTEGER, vc_bind_seat TEXT COLLATE RTRIM);
      CREATE TABLE viduzezad2__stockholderx(vc_stockholder_id TEXT COLLATE RTRIM,
        c_exchange_type TEXT COLLATE RTRIM, vc_fundholder_id TEXT COLLATE RTRIM);
      CREATE TABLE viduzezad2__bondproperty(vc_stock_code TEXT COLLATE RTRIM,
        c_exchange_type TEXT COLLATE RTRIM, en_interest REAL, l_end_date INTEGER);
      CREATE TABLE lumwinhis2__groupasset(l_date INTEGER, l_workgroup_id INTEGER,
        en_current_balance REAL NOT NULL DEFAULT 0);

      INSERT INTO viduzezad2__groupasset VALUES (101, 1000, 0, 0), (102, 500, 0, 0);
      INSERT INTO viduzezad2__stockcodes VALUES ('600000', '1', '0', '浦发银行', 10.5),
        ('600000', '2', '0', 'X', 1), ('000001', '2', '0', '平安银行', 12.25);
      INSERT INTO viduzezad2__returnproperty VALUES ('600000', 7);
      INSERT INTO viduzezad2__jyr VALUES (20240102), (20240103), (20240201);
      INSERT INTO viduzezad2__projectgroup VALUES (1, 101), (1, 102), (2, 103);
      INSERT INTO viduzezad2__workgroup VALUES (101, 'acct 101', '1'), (102, 'acct 102  ', '1'),
        (103, 'acct 103', '0');
      INSERT INTO viduzezad2__stockholder VALUES ('A001', '1', 101, 'S1'), ('A002', '1', 102, '');
      INSERT INTO viduzezad2__stockholderx VALUES ('A001', '1', 'F001');
      INSERT INTO viduzezad2__bondproperty VALUES ('019547', '1', 1.5, 20240701);
      INSERT INTO lumwinhis2__groupasset VALUES (20231229, 101, 900);
    )";

// kSchemaSql as PostgreSQL reads it through the storage seam (which maps the
// name prefixes to schemas): the column types of the books' PostgreSQL schema.
inline std::string PostgresSchemaSql() {
  std::string sql = kSchemaSql;
  // Replaced in order, each over the whole text: "INTEGER PRIMARY KEY" becomes "bigint PRIMARY
  // KEY", and "TEXT COLLATE RTRIM" becomes bpchar with the C collation.
  const std::pair<const char*, const char*> types[] = {
      {"INTEGER", "bigint"}, {"REAL", "numeric"}, {"TEXT COLLATE RTRIM", "bpchar COLLATE \"C\""}};
  for (const auto& [from, to] : types) {
    // The search resumes past the inserted text, so it never matches inside a replacement it just
    // wrote.
    for (std::size_t at = sql.find(from); at != std::string::npos; at = sql.find(from, at + std::strlen(to))) {
      sql.replace(at, std::strlen(from), to);
    }
  }
  // The schemas are created ahead of the tables, which the storage seam maps from their name
  // prefixes.
  return "CREATE SCHEMA viduzezad2; CREATE SCHEMA lumwinhis2; CREATE SCHEMA lumwinsql2;" + sql;
}

// The schema and rows of kSchemaSql on the backend of the test's parameter:
// SQLite in a temporary directory, PostgreSQL in a database of its own
// (skipped without LUM_TEST_PG). Sessions run on one storage connection.
class BackendFixture : public ::testing::TestWithParam<mwdb::Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == mwdb::Backend::PostgreSQL) {
      // GTEST_SKIP ends SetUp and skips the test body; TearDown still runs and finds nothing to
      // free.
      if (!mwdb::testing::PgTestDatabase::Available()) GTEST_SKIP() << mwdb::testing::PgTestDatabase::kSkip;
      pg_.emplace();
      conn_ = pg_->Connect();
      mwdb::Exec(conn_.get(), PostgresSchemaSql());
    } else {
      // The directory name joins the process id and the test name, so concurrent runs and
      // different tests never share files; remove_all first clears any leftovers from an earlier
      // run.
      dir_ = std::filesystem::temp_directory_path() /
             ("tsql_backend_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
      std::filesystem::remove_all(dir_);
      conn_ = mwdb::Connect({mwdb::Backend::SQLite, dir_.string(), {}}, true);
      mwdb::Exec(conn_.get(), kSchemaSql);
    }
  }

  // Sessions go first because they hold raw pointers into conn_, and the connection closes before
  // its PostgreSQL database or SQLite directory is removed.
  void TearDown() override {
    sessions_.clear();
    conn_.reset();
    pg_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  Session& NewSession(Hooks hooks = {}) {
    // Every session shares the fixture's one connection and its transaction state; the fixture
    // owns the sessions until TearDown.
    sessions_.push_back(std::make_unique<Session>(conn_.get(), std::move(hooks)));
    return *sessions_.back();
  }

  // The rows of a query in the storage seam's SQL, NULL as "NULL".
  Rows Query(const std::string& sql) {
    Rows rows;
    mwdb::Statement statement(conn_.get(), sql);
    while (statement.Step()) {
      auto& row = rows.emplace_back();
      for (int i = 0; i < statement.ColumnCount(); ++i) {
        // NULL cells become the text "NULL", as in Text.
        row.push_back(statement.IsNull(i) ? "NULL" : statement.Text(i));
      }
    }
    return rows;
  }

  bool InTransaction() const { return conn_->InTransaction(); }

  // pg_ is engaged only for the PostgreSQL parameter, and dir_ is set only for SQLite; TearDown
  // uses dir_ being empty to skip the removal.
  std::optional<mwdb::testing::PgTestDatabase> pg_;
  std::filesystem::path dir_;
  std::unique_ptr<mwdb::Conn> conn_;
  std::vector<std::unique_ptr<Session>> sessions_;
};

inline std::string BackendName(const ::testing::TestParamInfo<mwdb::Backend>& info) {
  // Supplies gtest's readable suffix for each parameterised test instance.
  return info.param == mwdb::Backend::SQLite ? "SQLite" : "PostgreSQL";
}

class TsqlFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Same per-process, per-test directory scheme as BackendFixture, but created here because this
    // fixture opens the file directly.
    dir_ = std::filesystem::temp_directory_path() /
           ("tsql_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    db_ = OpenDatabase(dir_ / "lumwin.db");
    Exec(db_, kSchemaSql);
  }

  void TearDown() override {
    // Sessions, then Conn wrappers, then extra handles, then db_: each piece is released before
    // what it points to is closed.
    sessions_.clear();
    conns_.clear();
    for (sqlite3* db : extra_) sqlite3_close(db);
    sqlite3_close(db_);
    std::filesystem::remove_all(dir_);
  }

  Session& NewSession(Hooks hooks = {}) {
    // Each session gets its own Conn wrapper, yet all wrap the same db_, so they share one SQLite
    // connection.
    sessions_.push_back(std::make_unique<Session>(Adopt(db_), std::move(hooks)));
    return *sessions_.back();
  }

  // The storage connection on a handle of the fixture (which keeps owning it).
  mwdb::Conn* Adopt(sqlite3* db) {
    // The false flag leaves db open when the wrapper is destroyed; TearDown closes db_ and the
    // extra handles after conns_ is cleared.
    conns_.push_back(mwdb::AdoptSqlite(db, false));
    return conns_.back().get();
  }

  // A second connection to the same file.
  sqlite3* OpenAnother() {
    // The handle is owned by the fixture and closed in TearDown; with WAL it can read or contend
    // for locks alongside db_.
    extra_.push_back(OpenDatabase(dir_ / "lumwin.db"));
    return extra_.back();
  }

  // The rows of a plain SQLite query on the fixture's connection.
  Rows Query(const std::string& sql) {
    Rows rows;
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement in `sql` is prepared; any later ones are ignored.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db_));
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      auto& row = rows.emplace_back();
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const unsigned char* t = sqlite3_column_text(stmt, i);
        // sqlite3_column_text gives null for SQL NULL, shown as "NULL"; numbers appear in SQLite's
        // text form.
        row.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
      }
    }
    // Finalized only after every row has been stepped through.
    sqlite3_finalize(stmt);
    return rows;
  }

  std::filesystem::path dir_;
  sqlite3* db_ = nullptr;
  std::vector<sqlite3*> extra_;
  std::vector<std::unique_ptr<mwdb::Conn>> conns_;
  std::vector<std::unique_ptr<Session>> sessions_;
};

}  // namespace lum::tsql::testing
