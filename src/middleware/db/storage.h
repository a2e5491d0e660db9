// The storage seam: everything the middleware does with its database goes
// through a `Conn`. A backend implements `Conn` and `StatementImpl`; callers
// use the routines of sql.h (Statement, Transaction, Exec, QueryInt, Changes,
// Quote, NextSerial) on a `Conn*` and never see the engine underneath.
//
// Guarantees every backend gives:
// - statements take positional parameters (`?`, numbered from 1 in the
//   order they appear); columns are numbered from 0;
// - one write transaction at a time per connection; BeginWrite() returns
//   with the transaction open; a row it has written or locked (LockRows)
//   stays as it left it until Commit() or Rollback(), and no other
//   transaction sees any of its changes before Commit();
// - every failure raises DbError, whose kind tells a retryable conflict
//   (lost serialisation, deadlock, busy) from anything else.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "middleware/db/connection_description.h"
#include "protocol/error.h"

namespace lum::mwdb {

// What went wrong, for the caller's decision.
enum class Failure {
  Other,        // refused SQL, I/O, a missing database, ...
  Retry,        // lost serialisation, deadlock or the database busy beyond its
                // wait: nothing was applied; the whole request may run again
  Constraint,   // a key, check or trigger rule refused the change
  Interrupted,  // Interrupt() or the progress check ended the statement
};

// The error of the storage layer. A lum::Error, so every caller that knows
// only lum::Error still catches and shows it.
class DbError : public Error {
 public:
  DbError(Failure kind, const std::string& message) : Error(message), kind_(kind) {}
  Failure Kind() const { return kind_; }

 private:
  Failure kind_;
};

// True for a DbError of kind Retry.
bool IsRetryable(const std::exception& e);

// One prepared statement of a backend. Owned by its connection's statement
// cache between uses; a Statement (sql.h) holds it while in use. Every
// failure raises DbError.
class StatementImpl {
 public:
  virtual ~StatementImpl() = default;
  virtual void BindInt(int index, std::int64_t v) = 0;
  virtual void BindReal(int index, double v) = 0;
  virtual void BindText(int index, std::string_view v) = 0;
  virtual void BindNull(int index) = 0;
  // Runs to the next row: true with a row available, false when done.
  virtual bool Step() = 0;
  // Back to before the first Step, keeping the bindings.
  virtual void Reset() = 0;
  // Reset and every parameter NULL again: the statement as freshly prepared.
  virtual void Clear() = 0;
  // Cells of the current row. Int and Real convert a text the way the
  // backend converts it; Text of a NULL is "".
  virtual std::int64_t Int(int col) const = 0;
  virtual double Real(int col) const = 0;
  virtual std::string Text(int col) const = 0;
  virtual bool IsNull(int col) const = 0;
  virtual int ColumnCount() const = 0;
};

// One database connection. Used by one thread at a time (Interrupt()
// excepted). A backend overrides the pure functions; the statement cache
// and NextSerial are shared.
class Conn {
 public:
  Conn() = default;
  virtual ~Conn() = default;
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  virtual Backend Kind() const = 0;

  // --- what a backend implements ---
  // Compiles one statement. Raises DbError when the backend refuses it.
  virtual std::unique_ptr<StatementImpl> Prepare(const std::string& sql) = 0;
  // Runs one or more ';'-separated statements that return no rows.
  virtual void Exec(const std::string& sql) = 0;
  // The rows the last INSERT, UPDATE or DELETE changed.
  virtual std::int64_t Changes() const = 0;
  // Opens the write transaction (SQLite: BEGIN IMMEDIATE after the file's
  // writer turn, so no other connection changes anything until it ends;
  // PostgreSQL: READ COMMITTED, writers side by side, see its backend).
  // Raises DbError(Retry) when the turn or lock is not had in time.
  virtual void BeginWrite() = 0;
  // Locks, until the write transaction ends, the rows that `query` (a
  // select of rows of one table, its `?` marks bound to `keys` in order)
  // finds: another write transaction that asks for one of them, to lock,
  // change or delete it, waits until then, and what this one reads of them
  // afterwards is what the last committed writer left. Callers lock the
  // rows they decide on before they read them, always in one order (see
  // the ledger operations), so that two transactions never wait for each
  // other in a circle. A backend whose write transactions take turns
  // (SQLite) has nothing to lock, runs nothing and answers -1; otherwise
  // the answer is the number of rows found, so that a caller learns that a
  // row it checked before waiting has gone meanwhile. `Shared` takes the
  // rows' key-share lock instead: any number of transactions hold it at
  // once, and it keeps out only those that lock the rows (`Exclusive`) or
  // delete them.
  enum class LockMode { Exclusive, Shared };
  virtual std::int64_t LockRows(const std::string& query, std::initializer_list<std::int64_t> keys,
                                LockMode mode = LockMode::Exclusive) = 0;
  virtual void Commit() = 0;
  // Ends any open transaction without applying it. Never raises.
  virtual void Rollback() noexcept = 0;
  virtual bool InTransaction() const = 0;
  // True when the connection is dead (the server restarted or ended it, the
  // link was reset): no statement can succeed on it any more, so the pool
  // closes it instead of handing it out again. Looks without waiting and
  // without sending anything. An embedded backend is never broken.
  virtual bool Broken() noexcept { return false; }
  // The request's brake: while a statement runs the backend calls `stop`
  // now and then on the running thread; when it returns true the statement
  // ends with DbError(Interrupted). An empty function removes it.
  virtual void SetProgressCheck(std::function<bool()> stop) = 0;
  // Ends the running statement (if any) with DbError(Interrupted). Safe
  // from any thread and from a signal-handling thread.
  virtual void Interrupt() noexcept = 0;
  // Bulk mode for the demo generator and the daily initialisation (SQLite:
  // a large page cache). Changes no result.
  virtual void SetBulk(bool on) = 0;
  // Creates every table, view, index and rule of the catalogue (schema.h)
  // in one transaction; raises (and changes nothing) when it exists.
  virtual void CreateSchema() = 0;

  // --- shared ---
  // The next serial number (`l_serial_no`) of `table` (a physical name,
  // PhysicalName) for the day `date`: numbered per day over the rows whose
  // `dateColumn` is `date`, or, when dateColumn is empty, over the whole
  // table, which then holds the one day `date` (today's journals, emptied by
  // the daily close). The first serial of a day is the highest already
  // stored + 1 (1 for none). Call it inside the write transaction that
  // inserts the row, after the last check that may refuse the request.
  // This shared form is "highest + 1" read under the transaction, which the
  // transaction makes unique and gapless where writers take turns (SQLite).
  // A backend whose writers run side by side overrides it with a counter
  // that concurrent transactions do not conflict on (PostgreSQL: see
  // pg_storage.h); a number drawn there by a transaction that then rolls
  // back is not handed out again.
  virtual std::int64_t NextSerial(const std::string& table, const std::string& dateColumn, std::int32_t date);

  // The statement cache: prepared statements kept by text, the texts with
  // no statement in use evicted least recently used beyond kStatementCache
  // texts. Take looks the text up once; the statement goes back to the
  // entry it came from, so a text is hashed and copied once per use at
  // most (copied only when new). A taken statement is never handed out
  // again before it is given back.
  struct CacheEntry {
    std::vector<std::unique_ptr<StatementImpl>> idle;
    std::list<CacheEntry*>::iterator position;  // in the recency order
    const std::string* text = nullptr;          // the cache's key
    int lent = 0;                               // statements taken and not given back
  };
  struct Lent {
    std::unique_ptr<StatementImpl> statement;
    CacheEntry* entry;
  };
  Lent Take(const std::string& sql);
  // Resets and unbinds the statement and keeps it for its text.
  void Give(CacheEntry* entry, std::unique_ptr<StatementImpl> statement) noexcept;
  std::size_t CachedStatements() const { return cache_.size(); }

  static constexpr std::size_t kStatementCache = 256;

  // What a layer above keeps for this connection (the T-SQL layer's
  // prepared texts): made on its first use of the connection, dropped with
  // the statement cache.
  class Attachment {
   public:
    virtual ~Attachment() = default;
  };
  Attachment* Attached() const { return attachment_.get(); }
  void Attach(std::unique_ptr<Attachment> attachment) { attachment_ = std::move(attachment); }

 protected:
  // Drops the attachment and every cached statement (before the backend
  // closes its handle).
  void ClearStatementCache() noexcept;

 private:
  std::unique_ptr<Attachment> attachment_;
  std::list<CacheEntry*> order_;  // most recently used first
  std::unordered_map<std::string, CacheEntry> cache_;
};

// What the storage layer has done in this process, for the server's
// metrics: statement cache look-ups that found a prepared statement (hits)
// or prepared one (misses), and write transactions ended without a commit
// (rollbacks). Counting is a relaxed add on a counter of the calling
// thread's shard, so threads do not contend on one cache line.
struct StorageCounts {
  std::uint64_t statementHits = 0;
  std::uint64_t statementMisses = 0;
  std::uint64_t rollbacks = 0;
};
StorageCounts Counts() noexcept;
// Counts a write transaction rolled back (the guards and the pool call it).
void CountRollback() noexcept;

// Opens a connection to the books a description names. `create`: the
// directory and file are made when missing (SQLite); the database must
// exist otherwise. Raises DbError when it cannot connect.
std::unique_ptr<Conn> Connect(const ConnectionDescription& where, bool create = false);

}  // namespace lum::mwdb
