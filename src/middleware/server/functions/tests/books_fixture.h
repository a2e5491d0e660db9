// A middleware server in the test process on a fresh copy of the small demo
// database (generated once per process), with clients that sign on as demo
// operators and a connection of the test's own for reading the books.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/comm_client.h"
#include "middleware/db/database.h"
#include "middleware/db/sql.h"
#include "middleware/db/tests/pg_test_database.h"
#include "middleware/server/functions/business_functions.h"
#include "middleware/server/server.h"
#include "client_call.h"
#include "protocol/packet.h"

namespace lum::mw::testing {

namespace fs = std::filesystem;
using lum::testing::Answer;
using lum::testing::Fields;

// The demo database, generated once per process.
inline const fs::path& DemoTemplate() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("books-demo-" + std::to_string(::getpid()));
    fs::remove_all(d);
    auto db = mwdb::Database::Open(d.string(), true);
    mwdb::CreateSchema(db);
    mwdb::GenerateDemo(db, {});
    return d;
  }();
  return dir;
}

// The business date of the demo and its archived days, ascending (the demo
// follows the clock, LUM_TODAY).
struct DemoDays {
  std::int32_t today = 0;
  std::vector<std::int32_t> history;
};
inline const DemoDays& Days() {
  static const DemoDays days = [] {
    auto db = mwdb::Database::Open(DemoTemplate().string());
    DemoDays d;
    d.today = static_cast<std::int32_t>(
        mwdb::QueryInt(db.Handle(), "select l_init_date from viduzezad2__systeminfo").value_or(0));
    mwdb::Statement q(db.Handle(), "select distinct l_date from lumwinhis2__projectgroup order by l_date");
    while (q.Step()) d.history.push_back(static_cast<std::int32_t>(q.Int(0)));
    return d;
  }();
  return days;
}

// The same demo on PostgreSQL, generated once per process: the template of
// each test's database.
inline const mwdb::testing::PgTestDatabase& PgDemoTemplate() {
  static const mwdb::testing::PgTestDatabase demo;
  static const bool built = [] {
    auto db = mwdb::Database::Open(demo.Description(), true);
    mwdb::CreateSchema(db);
    mwdb::GenerateDemo(db, {});
    return true;
  }();
  (void)built;
  return demo;
}

// Why a test on PostgreSQL does not run.
inline constexpr const char* kNoPostgres = mwdb::testing::PgTestDatabase::kSkip;

class BooksServer {
 public:
  BooksServer() : BooksServer(mwdb::Backend::SQLite) {}
  // The server on a fresh copy of the demo books on `backend`. On
  // PostgreSQL without a test cluster nothing is started and Ready() is
  // false: the test skips.
  explicit BooksServer(mwdb::Backend backend) {
    mwdb::ConnectionDescription where;
    if (backend == mwdb::Backend::PostgreSQL) {
      if (!mwdb::testing::PgTestDatabase::Available()) return;
      pg_ = std::make_unique<mwdb::testing::PgTestDatabase>(PgDemoTemplate().Name());
      where = pg_->Description();
    } else {
      static int n = 0;
      dir_ = fs::temp_directory_path() / ("books-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      fs::copy_file(DemoTemplate() / mwdb::kDatabaseFile, dir_ / mwdb::kDatabaseFile);
      where.directory = dir_.string();
    }
    where_ = where;
    ServerOptions o;
    o.where = where;
    o.log = false;
    server_ = std::make_unique<Server>(o);
    RegisterBuiltinFunctions(*server_);
    RegisterBusinessFunctions(*server_);
    server_->Start();
    db_ = std::make_unique<mwdb::Database>(mwdb::Database::Open(where));
  }
  ~BooksServer() {
    db_.reset();
    if (server_) server_->Stop();
    server_.reset();
    pg_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  bool Ready() const { return server_ != nullptr; }
  bool OnPostgres() const { return pg_ != nullptr; }
  // Where the test's books are, for opening a connection of its own.
  const mwdb::ConnectionDescription& Where() const { return where_; }

  std::unique_ptr<TCommClient> Client(std::int32_t op = 1001, const std::string& pw = "demo1001") const {
    auto c = std::make_unique<TCommClient>();
    c->SetServer("127.0.0.1", server_->Port());
    c->SetCredentials(op, pw, 1);
    return c;
  }
  mwdb::Conn* Db() const { return db_->Handle(); }
  const fs::path& Dir() const { return dir_; }

  // The first column of the first row of `sql` on the test's connection.
  std::int64_t Int(const std::string& sql) const { return mwdb::QueryInt(Db(), sql).value_or(0); }
  double Real(const std::string& sql) const {
    mwdb::Statement q(Db(), sql);
    return q.Step() ? q.Real(0) : 0;
  }

 private:
  fs::path dir_;
  mwdb::ConnectionDescription where_;
  std::unique_ptr<mwdb::testing::PgTestDatabase> pg_;
  std::unique_ptr<Server> server_;
  std::unique_ptr<mwdb::Database> db_;
};

// Sends function `fn` with the business header of (op, pw) and `fields`.
inline Answer Call(TCommClient& c, std::int16_t fn, const Fields& fields, std::int32_t op = 1001,
                   const std::string& pw = "demo1001") {
  Fields all = {{"version", "1"}, {"l_op_code", std::to_string(op)}, {"vc_op_password", pw}, {"l_station_no", "1"}};
  all.insert(all.end(), fields.begin(), fields.end());
  return lum::testing::Send(c, 1, fn, all);
}

// A 6901 statement batch sent on channel 0.
inline Answer Statement6901(TCommClient& c, const std::string& sql) {
  return lum::testing::Send(c, 0, 6901, {{"SqlStr", sql}});
}

}  // namespace lum::mw::testing
