// The seam between the batch interpreter and a target database: a Dialect
// turns statements of the batch tree into the target's SQL text, a
// Connection runs such texts. The interpreter knows only these two
// interfaces, so another database can be added by implementing them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "middleware/db/storage.h"
#include "middleware/tsql/ast.h"
#include "middleware/tsql/session.h"

namespace lum::tsql {

// A value of a variable or a result cell: NULL, integer, real or text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

// Variable values by the parameter name the dialect writes for them.
using Bindings = std::map<std::string, Value, std::less<>>;

// What a translation did with the literals of a batch (Expr::literal). With
// a LiteralUse the dialect may write a literal as a parameter
// (LiteralParameter) where a bound value gives exactly what the literal
// gives; literals in places where the value changes what the statement is
// (order by positions, like patterns, row limits, unnamed result columns)
// are written as they are.
// A long `in` list of literals opposite a column is written as one list
// parameter (LiteralList) instead of a parameter per item, so that the
// target reads, prepares and binds it in time linear in its length. Past
// kMaxLiteralParameters parameters a text's further literals are written as
// they are, so no text asks the target for more parameters than it looks up
// quickly.
inline constexpr std::size_t kMinListItems = 32;
inline constexpr std::size_t kMaxLiteralParameters = 1000;
// Most values a text may write in place (literals written as they are and
// `in` list items that are not literals): the target reads each with a cost
// of its own while it prepares the text, out of reach of the request's brake.
inline constexpr std::size_t kMaxValuesInPlace = 100000;

// The items of an `in` list bound as one parameter: literals `first` to
// `first + count - 1`.
struct LiteralList {
  int first = -1;
  int count = 0;
};

struct LiteralUse {
  std::vector<int> parameters;   // literal ordinals written as parameters
  std::vector<int> written;      // literal ordinals written into the text
  std::vector<LiteralList> lists;  // `in` lists written as one parameter each
  std::size_t inPlace = 0;         // values written in place (kMaxValuesInPlace)
};

class Dialect {
 public:
  virtual ~Dialect() = default;
  // Each statement writer takes `literals` (may be null: every literal is
  // written into the text) and records in it what it did with each literal.
  // A row-returning select; assignment items become plain result columns.
  virtual std::string Query(const Select& select, LiteralUse* literals) const = 0;
  virtual std::string Insert(const Statement& insert, LiteralUse* literals) const = 0;
  virtual std::string Update(const Statement& update, LiteralUse* literals) const = 0;
  virtual std::string Delete(const Statement& del, LiteralUse* literals) const = 0;
  // A query of one row and one column: 1 when `condition` holds, else 0.
  virtual std::string Condition(const Expr& condition, LiteralUse* literals) const = 0;
  // The parameter name written for literal `ordinal`; a LiteralList is
  // written as the parameter of its first literal.
  virtual std::string LiteralParameter(int ordinal) const = 0;
  // The value bound for the LiteralList of `count` values from `items`, in
  // the form the dialect's list texts read.
  virtual Value ListValue(const Value* items, std::size_t count) const = 0;
  // The value bound for a number literal written as `text` (digits, point,
  // exponent; no sign), or nullopt when no bound value reads exactly as the
  // target reads the literal, which then stays written.
  virtual std::optional<Value> NumberValue(std::string_view text) const = 0;
  // The parameter name under which variable `name` (lower-case, no '@') is bound;
  // `system` for @@name.
  virtual std::string Parameter(const std::string& name, bool system) const = 0;
  // Transaction control: the whole batch runs in one transaction; explicit
  // transactions of the batch become a savepoint inside it.
  virtual std::string BeginRead() const = 0;
  virtual std::string BeginWrite() const = 0;
  virtual std::string Commit() const = 0;
  virtual std::string Rollback() const = 0;
  virtual std::string Savepoint() const = 0;
  virtual std::string ReleaseSavepoint() const = 0;
  virtual std::string RollbackToSavepoint() const = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;
  // Makes `text` ready to run (compiled and cached). Raises lum::Error when
  // the target refuses it; nothing runs.
  virtual void Prepare(const std::string& text) = 0;
  // Runs a row-returning text; at most `limit` rows when limit > 0.
  virtual ResultSet Query(const std::string& text, const Bindings& bindings,
                          std::int64_t limit) = 0;
  // Runs a row-returning text and gives its last row (of at most `limit`
  // rows when limit > 0); nullopt when it returned none.
  virtual std::optional<std::vector<Value>> LastRow(const std::string& text,
                                                    const Bindings& bindings,
                                                    std::int64_t limit) = 0;
  // Runs a statement that returns no rows; returns the number of rows changed.
  virtual std::int64_t Execute(const std::string& text, const Bindings& bindings) = 0;
  // True while the connection is inside a transaction.
  virtual bool InTransaction() const = 0;
  // Largest result a query may collect, counted as its cells' bytes plus one
  // per cell; 0 for no limit. A larger result fails with kResultTooLarge.
  virtual void SetResultLimit(std::size_t bytes) = 0;
  // Starts a new batch (a connection may keep what the batch uses cached).
  virtual void BeginBatch() {}
  // Ends a batch: what it prepared beyond the connection's bounds is let go.
  virtual void EndBatch() {}

  // The batch's transaction. On a connection of the storage seam (UseSeam)
  // a write transaction is the seam's own (mwdb::Conn::BeginWrite), so the
  // batch takes its turn with every other writer of the database and a
  // conflict raises the seam's retryable error; otherwise, and for reads,
  // the dialect's texts run. Commit and Rollback end either kind.
  void Begin(const Dialect& dialect, bool write) {
    if (seam_ != nullptr && write) {
      seam_->BeginWrite();
    } else {
      Execute(write ? dialect.BeginWrite() : dialect.BeginRead(), {});
    }
  }
  void Commit(const Dialect& dialect) {
    if (seam_ != nullptr) {
      seam_->Commit();
    } else {
      Execute(dialect.Commit(), {});
    }
  }
  void Rollback(const Dialect& dialect) {
    if (seam_ != nullptr) {
      seam_->Rollback();
    } else {
      Execute(dialect.Rollback(), {});
    }
  }
  // The seam's connection this connection runs its texts on.
  void UseSeam(mwdb::Conn* seam) { seam_ = seam; }

 private:
  mwdb::Conn* seam_ = nullptr;
};

}  // namespace lum::tsql
