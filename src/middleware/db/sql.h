// Small RAII helpers over the SQLite C API used inside lumdb.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lum::mwdb {

// The middleware's handle on its database. Business functions and the
// helpers they share take a `Conn*` and reach the database only through the
// routines of this header, never through the engine's own calls.
using Conn = sqlite3;

// Runs one or more ';'-separated statements that return no rows. Raises
// lum::Error carrying SQLite's message and the start of the text.
void Exec(sqlite3* db, const std::string& sql);

// The one quoting routine for text spliced into SQL: the text between single
// quotes with every single quote doubled.
std::string Quote(std::string_view text);

// A prepared statement; finalised on destruction.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t v);
  Statement& Bind(int index, int v) { return Bind(index, static_cast<std::int64_t>(v)); }
  Statement& Bind(int index, double v);
  Statement& Bind(int index, std::string_view v);
  Statement& Bind(int index, const char* v) { return Bind(index, std::string_view(v)); }
  Statement& Bind(int index, const std::string& v) { return Bind(index, std::string_view(v)); }

  // Steps once: true when a row is available, false when done. Raises
  // lum::Error on failure.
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
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// The rows the last INSERT, UPDATE or DELETE on `db` changed.
std::int64_t Changes(Conn* db);

// The first column of the first row of a query, or nullopt without a row.
std::optional<std::int64_t> QueryInt(sqlite3* db, const std::string& sql);

// The writers of one database file in this process, served in the order
// they asked (see Transaction).
class WriterQueue;

// A write transaction (BEGIN IMMEDIATE) that rolls back unless committed.
// The write transactions of one database file opened in this process take
// the write lock in turn, first come first served: SQLite's busy handler
// only polls, so under a steady stream of writes a waiter could miss every
// free moment until its busy timeout and fail with "database is locked".
// A turn is awaited at most as long as the busy timeout; other processes
// still meet the busy handler.
class Transaction {
 public:
  explicit Transaction(sqlite3* db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  void Leave();

  sqlite3* db_;
  std::shared_ptr<WriterQueue> queue_;
  std::uint64_t turn_ = 0;  // 0: not in the queue
  bool open_ = true;
};

}  // namespace lum::mwdb
