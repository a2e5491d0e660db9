// A demo database built once per test binary and shared by read-only tests.
#pragma once
#include "middleware/db/database.h"
#include "temp_dir.h"

namespace lum::mwdb::testing {

// The directory of a demo database (seed 1, the small demo); built on first use.
inline const std::string& SharedDemoDir() {
  static TempDir dir;
  static bool built = [] {
    auto db = Database::Open(dir.path(), true);
    CreateSchema(db);
    GenerateDemo(db, DemoOptions{});
    return true;
  }();
  (void)built;
  return dir.path();
}

}  // namespace lum::mwdb::testing
