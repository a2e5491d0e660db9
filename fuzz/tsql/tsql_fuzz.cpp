// Tokenizes, splits, parses and translates arbitrary text with both dialects,
// then runs what compiles through a session on a small in-memory database. Every failure must
// be a lum::Error, the translated texts must hold no stacked or commented SQL
// outside their literals, and a session must never stay inside a transaction.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "middleware/tsql/interpreter.h"
#include "middleware/tsql/lexer.h"
#include "middleware/tsql/parser.h"
#include "middleware/tsql/pg_backend.h"
#include "middleware/db/sqlite_storage.h"
#include "middleware/tsql/session.h"
#include "middleware/tsql/sqlite_backend.h"
#include "protocol/error.h"

namespace {

void RunOnDatabase(std::string_view text) {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) std::abort();
  sqlite3_exec(db,
               "PRAGMA case_sensitive_like=ON;"
               "CREATE TABLE viduzezad2__t(l_a INTEGER, vc_b TEXT COLLATE RTRIM, en_c REAL);"
               "CREATE TABLE lumwinhis2__t(l_a INTEGER, vc_b TEXT COLLATE RTRIM, en_c REAL);"
               "INSERT INTO viduzezad2__t VALUES (1, 'a', 1.5), (2, 'b ', NULL), (20250110, '', -3);",
               nullptr, nullptr, nullptr);
  {
    const auto conn = lum::mwdb::AdoptSqlite(db, false);
    lum::tsql::Hooks hooks;
    hooks.checkPassword = [](std::int32_t op, const std::string& password) {
      return (op == 1 && password == "p") ? 0 : 1;
    };
    hooks.log = [](const std::string&) {};
    lum::tsql::Session session(conn.get(), hooks);
    try {
      (void)session.Execute(text);
    } catch (const lum::Error&) {
    }
    if (sqlite3_get_autocommit(db) == 0) std::abort();
  }
  sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)lum::tsql::FindForbidden(text);
  try {
    (void)lum::tsql::Tokenize(text);
  } catch (const lum::Error&) {
  }
  try {
    (void)lum::tsql::SplitStatements(text);
  } catch (const lum::Error&) {
  }
  bool compiled = false;
  const lum::tsql::Dialect* dialects[] = {&lum::tsql::SqliteDialect::Instance(), &lum::tsql::PgDialect::Instance()};
  for (const lum::tsql::Dialect* dialect : dialects) {
    try {
      const auto program = lum::tsql::Compile(text, *dialect);
      if (dialect == dialects[0]) compiled = true;
      for (const std::string& sql : program->texts) {
        if (sql.find('"') == std::string::npos && lum::tsql::FindForbidden(sql)) std::abort();
      }
    } catch (const lum::Error&) {
    }
  }
  if (compiled) RunOnDatabase(text);
  return 0;
}
