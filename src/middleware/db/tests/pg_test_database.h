// A fresh PostgreSQL database per test on the cluster LUM_TEST_PG describes
// (scripts/test starts a throw-away one), dropped at the end. Without
// LUM_TEST_PG the test is skipped with a message saying so.
#pragma once
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "middleware/db/pg_storage.h"
#include "middleware/db/sql.h"

namespace lum::mwdb::testing {

class PgTestDatabase {
 public:
  // False when no cluster is configured.
  static bool Available() { return std::getenv("LUM_TEST_PG") != nullptr; }
  static constexpr const char* kSkip = "LUM_TEST_PG is not set: no PostgreSQL cluster to test on (scripts/test starts one)";

  // An empty database, or a copy of the database `copyOf` (which nobody
  // may be connected to meanwhile).
  explicit PgTestDatabase(const std::string& copyOf = {}) : server_(std::getenv("LUM_TEST_PG")) {
    static std::atomic<int> counter{0};
    name_ = "lumtest_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    auto admin = ConnectPostgres(server_, false);
    Exec(admin.get(), "DROP DATABASE IF EXISTS " + name_);
    Exec(admin.get(), "CREATE DATABASE " + name_ + (copyOf.empty() ? "" : " TEMPLATE " + copyOf));
  }
  ~PgTestDatabase() {
    try {
      auto admin = ConnectPostgres(server_, false);
      Exec(admin.get(), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (...) {
      // The cluster is thrown away at the end of the run anyway.
    }
  }
  PgTestDatabase(const PgTestDatabase&) = delete;
  PgTestDatabase& operator=(const PgTestDatabase&) = delete;

  // The connection string of this test's database (a later keyword wins).
  std::string Conninfo() const { return server_ + " dbname=" + name_; }
  std::unique_ptr<Conn> Connect() const { return ConnectPostgres(Conninfo(), false); }
  ConnectionDescription Description() const { return {Backend::PostgreSQL, {}, Conninfo()}; }
  const std::string& Name() const { return name_; }

 private:
  std::string server_;
  std::string name_;
};

}  // namespace lum::mwdb::testing
