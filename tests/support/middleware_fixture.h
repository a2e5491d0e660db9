// Starts a real middleware process on a fresh demo database for a test:
// `middleware init DIR --demo`, `init-day`, then `serve` on a free loopback
// port. The demo database is generated once per test process and copied for
// each fixture, so every fixture starts from the same data. On PostgreSQL
// (the cluster LUM_TEST_PG names) the demo is a template database and each
// fixture serves a copy of it, dropped at the end.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <vector>
#include <memory>
#include <string>

#include "middleware/db/connection_description.h"

namespace lum::mwdb::testing {
class PgTestDatabase;
}

namespace lum::testing {

class MiddlewareFixture {
 public:
  // Raises lum::Error when the middleware cannot be started, or on
  // PostgreSQL when LUM_TEST_PG is not set (check Available first).
  explicit MiddlewareFixture(mwdb::Backend backend = mwdb::Backend::SQLite);
  // Stops the middleware and removes the directory.
  ~MiddlewareFixture();
  MiddlewareFixture(const MiddlewareFixture&) = delete;
  MiddlewareFixture& operator=(const MiddlewareFixture&) = delete;

  // False for PostgreSQL when no test cluster is configured.
  static bool Available(mwdb::Backend backend);

  std::uint16_t Port() const { return port_; }
  // The fixture's directory: the SQLite database and the middleware's log.
  const std::string& Dir() const { return dir_; }
  // Where the served books are.
  const mwdb::ConnectionDescription& Where() const { return where_; }
  // What the middleware wrote on stderr so far (one line per request).
  std::string Log() const;
  // Runs a T-SQL text of the test's own on the served books, outside the
  // middleware (which refuses any text no window sends): for preparing data
  // and rights. Raises lum::Error when it fails.
  void Prepare(const std::string& sql) const;
  // The rows of a T-SQL query of the test's own, read the same way, each as
  // column -> text ("" for NULL; numbers as the middleware writes them).
  std::vector<std::map<std::string, std::string>> Query(const std::string& sql) const;
  // The fixture constructed last and still alive (null when none).
  static const MiddlewareFixture* Current();

 private:
  std::string dir_;
  mwdb::ConnectionDescription where_;
  std::unique_ptr<mwdb::testing::PgTestDatabase> pg_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// Runs the middleware executable with `args`; raises lum::Error with its
// output when it exits non-zero.
void RunMiddleware(const std::string& args);

}  // namespace lum::testing
