// The gate of the SQL services: a text runs only when each of its
// statements has the shape of a statement the module sends (the registry,
// built from the module's own text builders), the operator holds the menu
// right of a window that sends it, and every value that names a project, an
// account, a holder, a branch or an operator lies within the operator's
// rights.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "middleware/db/storage.h"
#include "middleware/tsql/shapes.h"
#include "sqltexts/catalogue.h"

namespace lum::mw {

// Refusals of the gate ("error_no"); rights refusals reuse the ledger's
// numbers (1004 project, 1005 account or holder, 1017 menu).
inline constexpr std::int32_t kUnregisteredStatement = 1021;
inline constexpr std::int32_t kOtherBranch = 1022;

// What the gate does with a text whose shape is not registered.
enum class StatementMode {
  Protect,  // refuse it; nothing runs (the default)
  Record,   // run it, and append each unknown statement shape to a file
  Off,      // run every text the object allow-list passes, as before the registry
};

// One statement shape the module sends.
struct RegisteredStatement {
  std::string name;                          // the catalogue entries that make it, joined by ", "
  std::string shape;                         // readable form (tsql::ShapeText)
  std::vector<std::int32_t> menus;           // sorted; the operator needs one of them
  bool anyone = false;                       // sent before any window: no menu needed
  std::vector<sqltexts::Role> roles;         // per placeholder, in order
  bool writes = false;                       // an insert, update or delete
};

// The statement shapes of a catalogue, and the split of a text into them.
class StatementRegistry {
 public:
  // Registers every text of every entry. Raises lum::Error for a text that
  // does not parse, and for two entries that give one shape different roles.
  explicit StatementRegistry(const std::vector<sqltexts::Entry>& entries);
  // The registry of the module's catalogue, built once. Thread-safe.
  static const StatementRegistry& Module();

  struct Match {
    const RegisteredStatement* statement;
    std::size_t firstUnit;
    std::size_t endUnit;
  };
  // Splits the units of a text into registered statements, one after the
  // other with nothing left over; false when no such split exists.
  bool Split(const tsql::ShapeUnits& units, std::vector<Match>* out) const;
  const std::vector<RegisteredStatement>& Statements() const { return statements_; }

 private:
  struct Node {
    std::unordered_map<std::string, std::size_t> next;
    std::size_t statement = static_cast<std::size_t>(-1);
  };
  void Add(const std::vector<std::string>& units, RegisteredStatement statement);
  std::vector<Node> nodes_;
  std::vector<RegisteredStatement> statements_;
};

// The rights of one operator as the gate reads them, reloaded when older
// than a second.
struct OperatorRights {
  std::chrono::steady_clock::time_point loaded{};
  std::int32_t op = 0;
  std::int64_t branch = 0;
  std::unordered_set<std::int64_t> projects;
  std::unordered_set<std::int64_t> accounts;
  std::unordered_set<std::int64_t> menus;
  std::unordered_map<std::string, bool> holders;          // holder id -> within the rights
  std::unordered_map<std::int64_t, bool> branchOperators;  // operator code -> of the same branch
};

// The gate of one connection (not thread-safe; one per connection).
class StatementGate {
 public:
  // `record` is the file Record mode appends to; `log` gets one line per
  // refusal or recorded shape, naming the shape's hash, never the text.
  StatementGate(StatementMode mode, std::string record, std::function<void(const std::string&)> log);

  // Returns when `text` may run for operator `op` on `db`; raises
  // BusinessError (kUnregisteredStatement, 1017, 1004, 1005 or kOtherBranch)
  // otherwise, before anything of it ran. A text that does not tokenize is
  // let through: the SQL service refuses it with its own error.
  void Check(mwdb::Conn* db, std::int32_t op, std::string_view text);

 private:
  void Record(std::string_view text, const tsql::ShapeUnits& units);
  void CheckValues(mwdb::Conn* db, const RegisteredStatement& statement, const tsql::ShapeUnits& units,
                   std::size_t firstUnit, std::size_t endUnit);
  OperatorRights& Rights(mwdb::Conn* db, std::int32_t op);
  StatementMode mode_;
  std::string record_;
  std::function<void(const std::string&)> log_;
  OperatorRights rights_;
};

// Parses "protect", "record" or "off"; raises lum::Error for anything else.
StatementMode ParseStatementMode(std::string_view text);

}  // namespace lum::mw
