// Direct access to the middleware's database file for the review window
// tests: reading journals the query service does not serve (operator log,
// auxiliary currents, orders) and planting faults with triggers. Table
// names are the file's own ("viduzezad2__oplog").
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "module/windows/tests/window_test_support.h"

namespace lum::testing {

// The rows of `sql` on the database of the middleware in `dir`.
inline std::vector<TRow> BookRows(const std::string& dir, const std::string& sql) {
  std::vector<TRow> rows;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open((dir + "/lumwin.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    TRow row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      const auto* text = sqlite3_column_text(st, c);
      row[sqlite3_column_name(st, c)] = text ? reinterpret_cast<const char*>(text) : "";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// Runs `sql` (statements without rows) on the same database.
inline void BookExec(const std::string& dir, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/lumwin.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

}  // namespace lum::testing
