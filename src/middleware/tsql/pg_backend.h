// The PostgreSQL backend: the dialect that writes PostgreSQL text for the
// batch tree and the connection that runs it on a PostgreSQL connection of
// the storage seam, so that every answer reads as on the SQLite backend.
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "middleware/tsql/backend.h"
#include "middleware/tsql/writer.h"

typedef struct pg_conn PGconn;

namespace lum::mwdb {
class Conn;
}

namespace lum::tsql {

// The three databases are the schemas of one database (`db..t` becomes
// `db.t`); the T-SQL functions are those of the schema `tsql`
// (pg_functions.cpp). Parameters are written as on SQLite (`@v`, `@__v`) and
// cast to the variable's declared type; the connection numbers them.
class PgDialect final : public WrittenDialect {
 public:
  static const PgDialect& Instance();

  // "@!lN": no T-SQL variable can take the name.
  std::string LiteralParameter(int ordinal) const override;
  // An array in PostgreSQL's text form (`{1,2}`, `{"a","b"}`), which the
  // list texts compare with `= ANY`.
  Value ListValue(const Value* items, std::size_t count) const override;
  // Integers that fit 64 bits, bound as bigint. String literals stay
  // written: PostgreSQL types a written literal by where it stands (a date
  // column, a text column), which a parameter of one type cannot do.
  std::optional<Value> NumberValue(std::string_view text) const override;
  std::string Parameter(const std::string& name, bool system) const override;
  // Reads see one snapshot. A write batch is arbitrary SQL over any rows,
  // with no order in which to lock them, so it runs SERIALIZABLE rather than
  // at the READ COMMITTED of the business functions: the batches are
  // serializable among themselves, a batch that changes a row a booking has
  // changed since the batch began loses (first updater wins), and a lost
  // serialisation fails with a retryable DbError.
  std::string BeginRead() const override { return "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"; }
  std::string BeginWrite() const override { return "BEGIN ISOLATION LEVEL SERIALIZABLE"; }
  std::string Commit() const override { return "COMMIT"; }
  std::string Rollback() const override { return "ROLLBACK"; }
  std::string Savepoint() const override { return "SAVEPOINT tsql_tran"; }
  std::string ReleaseSavepoint() const override { return "RELEASE SAVEPOINT tsql_tran"; }
  std::string RollbackToSavepoint() const override { return "ROLLBACK TO SAVEPOINT tsql_tran"; }

 protected:
  const Flavor& TextFlavor() const override;
};

// The parameter the dialect writes for getdate(): the connection binds the
// system's one clock to it on every run.
inline constexpr const char* kNowParameter = "@!now";

// Bytes of texts a connection keeps prepared on the server between batches
// (each counted four times: twice here, and the server keeps it with its plan).
inline constexpr std::size_t kPgPreparedBytes = 16u << 20;

// Runs texts on the libpq handle of a PostgreSQL connection of the storage
// seam (not owned), asking the seam's brake while a statement runs, as the
// seam's own statements do. Texts are prepared
// on the server once, kept by text, least recently used dropped beyond
// `capacity` statements or `bytes` bytes except those prepared or used since
// the last BeginBatch(); EndBatch() brings the cache back within its bounds.
// A text that ran before and meets a stale plan (the T-SQL functions
// installed again, a table changed: see pg_storage.h) makes the connection
// prepare every text again: outside a transaction the text runs again at
// once; inside one the failure is a retryable DbError, the request runs
// again. The seam's deferred BEGIN goes out before a text.
// Every failure raises mwdb::DbError with the kind of its SQLSTATE, so a
// lost serialisation is retried as every request is.
class PgConnection final : public Connection {
 public:
  explicit PgConnection(mwdb::Conn* seam, std::size_t capacity = 256, std::size_t bytes = kPgPreparedBytes);
  ~PgConnection() override;
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  void SetResultLimit(std::size_t bytes) override { resultLimit_ = bytes; }
  void BeginBatch() override { ++generation_; }
  void EndBatch() override;
  std::size_t CachedStatements() const { return cache_.size(); }
  // Bytes the cached texts count against `bytes`.
  std::size_t CachedBytes() const { return used_; }

  void Prepare(const std::string& text) override;
  ResultSet Query(const std::string& text, const Bindings& bindings, std::int64_t limit) override;
  std::optional<std::vector<Value>> LastRow(const std::string& text, const Bindings& bindings,
                                            std::int64_t limit) override;
  std::int64_t Execute(const std::string& text, const Bindings& bindings) override;
  bool InTransaction() const override;

 private:
  struct Entry {
    std::string name;                 // of the server's prepared statement
    std::vector<std::string> params;  // parameter names in the order $1..$n
    std::uint64_t generation = 0;
    std::size_t bytes = 0;
    bool ran = false;  // run since prepared
    std::list<std::string>::iterator position;
  };
  class Run;
  Entry& Get(const std::string& text);
  // One run of a text; Query, LastRow and Execute run it once more, prepared
  // again, when its plan went stale outside a transaction.
  ResultSet QueryOnce(const std::string& text, const Bindings& bindings, std::int64_t limit);
  std::optional<std::vector<Value>> LastRowOnce(const std::string& text, const Bindings& bindings, std::int64_t limit);
  std::int64_t ExecuteOnce(const std::string& text, const Bindings& bindings);
  // Drops the least recently used beyond the bounds, but none of the batch.
  void Trim();
  void DropForgotten();

  mwdb::Conn* seam_;
  PGconn* conn_;
  std::size_t capacity_;
  std::size_t bytes_;
  std::size_t used_ = 0;
  std::size_t resultLimit_ = 0;
  std::uint64_t epoch_;  // the seam's plan epoch the cached texts were prepared in
  std::uint64_t generation_ = 1;
  std::uint64_t named_ = 0;
  std::list<std::string> order_;  // most recently used first
  std::unordered_map<std::string, Entry> cache_;
  std::vector<std::string> forgotten_;  // evicted, to be deallocated on the server
};

// Installs the T-SQL functions in the books' database when it lacks this
// version of them (pg_functions.cpp). Raises lum::Error.
void InstallPgFunctions(mwdb::Conn* db);

// The T-SQL connection on a PostgreSQL connection of the storage seam, the
// functions installed. Raises lum::Error for another backend.
std::unique_ptr<Connection> MakePgConnection(mwdb::Conn* db);

}  // namespace lum::tsql
