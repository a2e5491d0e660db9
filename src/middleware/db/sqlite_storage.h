// The SQLite backend of the storage seam: the books in one file in WAL mode,
// the three databases as name prefixes (viduzezad2__t, ...).
#pragma once
#include <memory>
#include <string>

#include "storage.h"

struct sqlite3;

namespace lum::mwdb {

// Opens DIR/lumwin.db (creating DIR and the file when `create`), WAL mode,
// synchronous=NORMAL, busy_timeout 10000 ms, case_sensitive_like=ON, no
// foreign keys, and registers the functions the schema's rules call. Raises
// DbError when the file is missing and `create` is false, or when SQLite
// refuses any step.
std::unique_ptr<Conn> ConnectSqlite(const std::string& dir, bool create);

// A connection on a handle opened elsewhere (tools and tests on a schema of
// their own); `owned`: closed with the connection. Registers the functions
// of the schema's rules.
std::unique_ptr<Conn> AdoptSqlite(sqlite3* db, bool owned);

// The SQLite handle of a connection, for the SQLite dialect of the T-SQL
// layer and nothing else. Raises lum::Error for another backend.
sqlite3* SqliteHandle(Conn* conn);

// Registers on a connection the SQL functions the schema needs
// (lum_round_money, used by the money triggers) and the portable
// greatest(...) / least(...) of the business functions' texts (the largest /
// smallest argument, NULLs left out). Idempotent. Raises lum::Error when
// SQLite refuses.
void RegisterDatabaseFunctions(sqlite3* db);

// Creates the SQLite objects of the catalogue (sqlite_schema.cpp).
void CreateSqliteSchema(Conn& conn);

}  // namespace lum::mwdb
