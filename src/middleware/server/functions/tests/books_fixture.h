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

class BooksServer {
 public:
  BooksServer() {
    static int n = 0;
    dir_ = fs::temp_directory_path() / ("books-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(DemoTemplate() / mwdb::kDatabaseFile, dir_ / mwdb::kDatabaseFile);
    ServerOptions o;
    o.dir = dir_.string();
    o.log = false;
    server_ = std::make_unique<Server>(o);
    RegisterBuiltinFunctions(*server_);
    RegisterBusinessFunctions(*server_);
    server_->Start();
    db_ = std::make_unique<mwdb::Database>(mwdb::Database::Open(dir_.string()));
  }
  ~BooksServer() {
    db_.reset();
    server_->Stop();
    server_.reset();
    fs::remove_all(dir_);
  }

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
