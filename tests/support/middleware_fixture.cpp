/*
 * Starts a real middleware server process for each fixture over a throw-away copy of the demo
 * books: an SQLite file, or a PostgreSQL test database cloned from a shared template. The
 * templates are built with the middleware's own init command through RunMiddleware. The
 * constructor opens the day, forks the server on a free port, reads the port from its first output
 * line and records itself as the current fixture. The destructor stops the process and removes its
 * folder. Query and Prepare open the books directly, not through the server.
 */
#include "middleware_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "middleware/db/sql.h"
#include "middleware/db/database.h"
#include "middleware/db/tests/pg_test_database.h"
#include "middleware/tsql/session.h"
#include "protocol/clock.h"
#include "protocol/error.h"

namespace lum::testing {
namespace {

namespace fs = std::filesystem;

std::string MakeTempDir(const char* prefix) {
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern then holds the created folder's
  // path.
  if (::mkdtemp(pattern.data()) == nullptr) throw Error("mkdtemp failed");
  return pattern;
}

// The demo database every fixture copies, made once per process.
const std::string& TemplateDatabase() {
  static std::once_flag once;
  static std::string path;
  // If the init throws, call_once leaves the flag unset, so a later fixture tries to build the
  // template again.
  std::call_once(once, [] {
    std::string dir = MakeTempDir("lum-demo-template-");
    RunMiddleware("init " + dir + "/db --demo");
    path = dir + "/db/lumwin.db";
  });
  return path;
}

// The demo on the PostgreSQL test cluster as a template database, one per
// cluster, business date and build of the middleware: made by the first
// test process that needs it (the others wait on an advisory lock) and kept
// with the cluster, which scripts/test throws away.
const std::string& PgTemplateDatabase() {
  static std::once_flag once;
  static std::string name;
  std::call_once(once, [] {
    const std::string server = std::getenv("LUM_TEST_PG");
    struct stat exe {};
    ::stat(LUM_MIDDLEWARE_EXE, &exe);
    // The name joins today's date number and the executable's modification time, so a new business
    // date or a rebuilt middleware gets a fresh template.
    const std::string made =
        "lumfixture_demo_" + std::to_string(TodayInt()) + "_" + std::to_string(exe.st_mtime);
    auto admin = mwdb::ConnectPostgres(server, false);
    // The lock makes the check and the build one step across test processes; a second process
    // waits here and then finds the database already made.
    mwdb::Exec(admin.get(), "select pg_advisory_lock(7342)");
    try {
      if (mwdb::QueryInt(admin.get(), "select count(*) from pg_database where datname = " + mwdb::Quote(made))
              .value_or(0) == 0) {
        // Building under the "_new" name means a build that dies leaves only that name, which the
        // next builder drops. The final name never points at a half-built database.
        mwdb::Exec(admin.get(), "drop database if exists " + made + "_new");
        mwdb::Exec(admin.get(), "create database " + made + "_new");
        RunMiddleware("init --database 'postgresql:" + server + " dbname=" + made + "_new' --demo");
        // Complete under its final name only.
        mwdb::Exec(admin.get(), "alter database " + made + "_new rename to " + made);
      }
    } catch (...) {
      // Releases the lock before rethrowing so that waiting processes can try the build.
      mwdb::Exec(admin.get(), "select pg_advisory_unlock(7342)");
      throw;
    }
    mwdb::Exec(admin.get(), "select pg_advisory_unlock(7342)");
    name = made;
  });
  return name;
}

}  // namespace

bool MiddlewareFixture::Available(mwdb::Backend backend) {
  // SQLite needs no server, so it is always available.
  return backend == mwdb::Backend::SQLite || mwdb::testing::PgTestDatabase::Available();
}

void RunMiddleware(const std::string& args) {
  // "2>&1" puts the tool's error output into the failure message. The output is read to the end
  // before pclose collects the exit status.
  std::string cmd = std::string(LUM_MIDDLEWARE_EXE) + " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) throw Error("cannot run " + cmd);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  int status = ::pclose(p);
  // A signal or a nonzero exit both count as failure.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw Error("middleware " + args + " failed: " + out);
}

namespace {
// Only the most recently constructed fixture; a destructor clears it only when it still points at
// that fixture.
const MiddlewareFixture* currentFixture = nullptr;
}  // namespace

MiddlewareFixture::MiddlewareFixture(mwdb::Backend backend) {
  // Throws the skip text, so a test can tell an absent PostgreSQL cluster from a failure.
  if (!Available(backend)) throw Error(mwdb::testing::PgTestDatabase::kSkip);
  dir_ = MakeTempDir("lum-mw-");
  // Either the books folder or a --database argument, which init-day takes in the same place.
  std::string books = dir_;  // the arguments naming the books
  if (backend == mwdb::Backend::PostgreSQL) {
    pg_ = std::make_unique<mwdb::testing::PgTestDatabase>(PgTemplateDatabase());
    where_ = pg_->Description();
    books = "--database 'postgresql:" + pg_->Conninfo() + "'";
  } else {
    fs::copy_file(TemplateDatabase(), dir_ + "/lumwin.db");
    where_.directory = dir_;
  }
  // The fixture's books are a throw-away copy: no backup before the close.
  RunMiddleware("init-day " + books + " --no-backup");

  // Only stdout comes through the pipe, for the start line; stderr goes to middleware.log, which
  // Log reads back.
  int out[2];
  if (::pipe(out) != 0) throw Error("pipe failed");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    // The log is truncated so each fixture's log holds only its own server.
    int err = ::open((dir_ + "/middleware.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    // The middleware as a site runs it: the statement gate protects. Tests
    // prepare their data with Prepare.
    if (pg_) {
      // Built before execl so the string passed to it is still alive during the call.
      const std::string database = "postgresql:" + pg_->Conninfo();
      ::execl(LUM_MIDDLEWARE_EXE, "middleware", "serve", "--database", database.c_str(), "--listen", "127.0.0.1:0",
              nullptr);
    } else {
      ::execl(LUM_MIDDLEWARE_EXE, "middleware", "serve", dir_.c_str(), "--listen", "127.0.0.1:0", nullptr);
    }
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  auto colon = line.rfind(':');
  if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos)
    throw Error("middleware did not start: " + line + " " + Log());
  port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
  currentFixture = this;
}

MiddlewareFixture::~MiddlewareFixture() {
  if (currentFixture == this) currentFixture = nullptr;
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  pg_.reset();
  std::error_code ec;
  // The error_code form keeps the destructor from throwing when removal fails.
  fs::remove_all(dir_, ec);
}

std::string MiddlewareFixture::Log() const {
  std::ifstream in(dir_ + "/middleware.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const MiddlewareFixture* MiddlewareFixture::Current() { return currentFixture; }

// Each call opens the books anew. A statement without a result gives no rows, null values become
// "", and a row with fewer values than columns fills only those it has.
std::vector<std::map<std::string, std::string>> MiddlewareFixture::Query(const std::string& sql) const {
  auto db = mwdb::Database::Open(where_);
  tsql::Session session(db.Handle(), {});
  std::vector<std::map<std::string, std::string>> rows;
  const auto result = session.Execute(sql);
  if (!result) return rows;
  for (const auto& values : result->rows) {
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < result->columns.size() && c < values.size(); ++c)
      row[result->columns[c]] = values[c].value_or("");
    rows.push_back(std::move(row));
  }
  return rows;
}

void MiddlewareFixture::Prepare(const std::string& sql) const {
  auto db = mwdb::Database::Open(where_);
  tsql::Session session(db.Handle(), {});
  // The result is not checked.
  session.Execute(sql);
}

}  // namespace lum::testing
