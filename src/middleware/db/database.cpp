#include "database.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "protocol/error.h"
#include "schema.h"
#include "sql.h"

namespace lum::mwdb {
namespace {

void RoundMoneyFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_FLOAT:
      sqlite3_result_double(ctx, RoundMoney(sqlite3_value_double(argv[0])));
      break;
    case SQLITE_TEXT: {
      // A text that reads fully as a number is rounded like the number;
      // anything else is left as it is.
      const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
      char* end = nullptr;
      double v = std::strtod(text, &end);
      if (end != text && *end == '\0')
        sqlite3_result_double(ctx, RoundMoney(v));
      else
        sqlite3_result_value(ctx, argv[0]);
      break;
    }
    default:
      sqlite3_result_value(ctx, argv[0]);
  }
}

}  // namespace

void RegisterDatabaseFunctions(sqlite3* db) {
  if (sqlite3_create_function_v2(db, "lum_round_money", 1,
                                 SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                 RoundMoneyFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
    throw Error(std::string("cannot register lum_round_money: ") + sqlite3_errmsg(db));
}

Database Database::Open(const std::string& dir, bool create) {
  namespace fs = std::filesystem;
  const fs::path file = fs::path(dir) / kDatabaseFile;
  std::error_code ec;
  if (create) {
    fs::create_directories(dir, ec);
    if (ec) throw Error("cannot create directory " + dir + ": " + ec.message());
  } else if (!fs::exists(file, ec)) {
    throw Error("no database in " + dir + " (run `middleware init` first)");
  }
  sqlite3* raw = nullptr;
  int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(file.string().c_str(), &raw, flags, nullptr);
  Database db(raw);  // closes the handle on every failure below
  if (rc != SQLITE_OK)
    throw Error("cannot open " + file.string() + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
  sqlite3_extended_result_codes(raw, 1);
  if (sqlite3_busy_timeout(raw, 10000) != SQLITE_OK) throw Error("cannot set the busy timeout");
  {
    // Finished before the pragmas below: SQLite refuses to replace like()
    // while a statement is active.
    Statement wal(raw, "PRAGMA journal_mode=WAL");
    if (!wal.Step() || wal.Text(0) != "wal") throw Error("cannot switch " + file.string() + " to WAL mode");
  }
  Exec(raw,
       "PRAGMA synchronous=NORMAL; PRAGMA case_sensitive_like=ON; PRAGMA foreign_keys=OFF; "
       "PRAGMA recursive_triggers=OFF");
  RegisterDatabaseFunctions(raw);
  return db;
}

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Database::~Database() {
  if (db_) sqlite3_close_v2(db_);
}

}  // namespace lum::mwdb
