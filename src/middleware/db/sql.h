// The routines through which the middleware reaches its database: small RAII
// helpers over the storage seam (storage.h), the same on every backend.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "middleware/db/storage.h"

namespace lum::mwdb {

// Runs one or more ';'-separated statements that return no rows. Raises
// DbError carrying the backend's message and the start of the text.
void Exec(Conn* db, const std::string& sql);

// The one quoting routine for text spliced into SQL: the text between single
// quotes with every single quote doubled.
std::string Quote(std::string_view text);

// A prepared statement, taken from the connection's statement cache and given
// back (reset, unbound) on destruction: the same text is compiled once per
// connection. Raises DbError on failure.
class Statement {
 public:
  Statement(Conn* db, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t v);
  Statement& Bind(int index, int v) { return Bind(index, static_cast<std::int64_t>(v)); }
  Statement& Bind(int index, double v);
  Statement& Bind(int index, std::string_view v);
  Statement& Bind(int index, const char* v) { return Bind(index, std::string_view(v)); }
  Statement& Bind(int index, const std::string& v) { return Bind(index, std::string_view(v)); }
  Statement& BindNull(int index);

  // Steps once: true when a row is available, false when done.
  bool Step();
  // Steps to completion and resets, keeping bindings for the next run.
  void Run();
  void Reset();

  std::int64_t Int(int col) const;
  double Real(int col) const;
  std::string Text(int col) const;
  bool IsNull(int col) const;
  int ColumnCount() const;

 private:
  Conn* db_;
  std::unique_ptr<StatementImpl> impl_;
  Conn::CacheEntry* entry_;  // where impl_ goes back to
};

// The rows the last INSERT, UPDATE or DELETE on `db` changed.
std::int64_t Changes(Conn* db);

// The first column of the first row of a query, or nullopt without a row.
std::optional<std::int64_t> QueryInt(Conn* db, const std::string& sql);

// A write transaction that rolls back unless committed. On SQLite the write
// transactions of one database file opened in this process take the write
// lock in turn, first come first served (Conn::BeginWrite).
class Transaction {
 public:
  explicit Transaction(Conn* db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Conn* db_;
  bool open_ = true;
};

}  // namespace lum::mwdb
