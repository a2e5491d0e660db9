// The SQLite backend: the dialect that writes SQLite text for the batch tree
// and the connection that runs it with a per-session statement cache.
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "middleware/tsql/backend.h"
#include "middleware/tsql/writer.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lum::mwdb {
class Conn;
}

namespace lum::tsql {

// Registers the SQL functions the rewritten texts call (charindex, datediff, date conversion,
// ...) on a connection. Idempotent. Raises lum::Error when SQLite refuses.
void RegisterFunctions(sqlite3* db);

// Writes text literal `value` as an SQL string literal, doubling every single
// quote. The only way literal text enters the texts this layer writes.
std::string QuoteLiteral(std::string_view value);

// The three databases are name prefixes in one file: `db..t` (and `db.dbo.t`)
// becomes the table `db__t`. Identifiers that SQLite reserves are quoted.
class SqliteDialect final : public WrittenDialect {
 public:
  static const SqliteDialect& Instance();

  // ":lN": a prefix no T-SQL variable (`@v`, `@__v`) can take.
  std::string LiteralParameter(int ordinal) const override;
  // The items packed into one value that the table `tsql_list(:lN)` reads
  // back, one row each (column `value`), as integers, reals and texts.
  Value ListValue(const Value* items, std::size_t count) const override;
  // Integers that fit 64 bits. Decimal literals stay written: SQLite reads
  // them with a conversion of its own that differs from a correctly rounded
  // one in the last bit for some values.
  std::optional<Value> NumberValue(std::string_view text) const override;
  std::string Parameter(const std::string& name, bool system) const override;
  std::string BeginRead() const override { return "BEGIN"; }
  std::string BeginWrite() const override { return "BEGIN IMMEDIATE"; }
  std::string Commit() const override { return "COMMIT"; }
  std::string Rollback() const override { return "ROLLBACK"; }
  std::string Savepoint() const override { return "SAVEPOINT tsql_tran"; }
  std::string ReleaseSavepoint() const override { return "RELEASE tsql_tran"; }
  std::string RollbackToSavepoint() const override { return "ROLLBACK TO tsql_tran"; }

 protected:
  const Flavor& TextFlavor() const override;
};

// Bytes of prepared statements (their texts and the memory SQLite reports
// for them) a connection keeps between batches.
inline constexpr std::size_t kPreparedBytes = 16u << 20;

// Runs texts on one sqlite3 connection (not owned), on which it registers
// the table `tsql_list`. Prepared statements are cached by text, least
// recently used evicted beyond `capacity` statements or `bytes` bytes,
// except those prepared or used since the last BeginBatch(); EndBatch()
// brings the cache back within its bounds.
class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(sqlite3* db, std::size_t capacity = 256, std::size_t bytes = kPreparedBytes);
  ~SqliteConnection() override;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Largest result a query may collect, counted as its cells' bytes plus one
  // per cell; 0 for no limit. A larger result fails with kResultTooLarge.
  void SetResultLimit(std::size_t bytes) override { resultLimit_ = bytes; }
  // Starts a new batch: statements of earlier batches may be evicted again.
  void BeginBatch() override { ++generation_; }
  void EndBatch() override;
  std::size_t CachedStatements() const { return cache_.size(); }
  // Bytes the cached statements hold, as counted against `bytes`.
  std::size_t CachedBytes() const { return used_; }

  void Prepare(const std::string& text) override;
  ResultSet Query(const std::string& text, const Bindings& bindings,
                  std::int64_t limit) override;
  std::optional<std::vector<Value>> LastRow(const std::string& text, const Bindings& bindings,
                                            std::int64_t limit) override;
  std::int64_t Execute(const std::string& text, const Bindings& bindings) override;
  bool InTransaction() const override;

 private:
  struct Entry {
    sqlite3_stmt* stmt = nullptr;
    std::uint64_t generation = 0;
    std::size_t bytes = 0;
    std::list<std::string>::iterator position;
  };
  sqlite3_stmt* Get(const std::string& text);
  // Evicts the least recently used beyond the bounds, but none of the batch.
  void Trim();
  void Bind(sqlite3_stmt* stmt, const Bindings& bindings);
  [[noreturn]] void Fail() const;

  sqlite3* db_;
  std::size_t capacity_;
  std::size_t bytes_;
  std::size_t used_ = 0;
  std::size_t resultLimit_ = 0;
  std::uint64_t generation_ = 1;
  std::list<std::string> order_;  // most recently used first
  std::unordered_map<std::string, Entry> cache_;
};

// The T-SQL connection on an SQLite connection of the storage seam, with
// the functions registered. Raises lum::Error for another backend.
std::unique_ptr<Connection> MakeSqliteConnection(mwdb::Conn* db);

}  // namespace lum::tsql
