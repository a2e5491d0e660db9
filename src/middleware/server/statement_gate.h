// The gate of the SQL services: a text runs only when each of its
// statements has the shape of a statement the module sends (the registry,
// built from the module's own text builders), the operator holds the menu
// right of a window that sends it, and every value that names a project, an
// account, a holder, a branch or an operator lies within the operator's
// rights.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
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
  // When it read the text, its tokens are left in `tokens` for the SQL layer
  // (so that it does not tokenize the text again).
  void Check(mwdb::Conn* db, std::int32_t op, std::string_view text, std::vector<tsql::Token>* tokens = nullptr);

 private:
  void Record(std::string_view text, const tsql::ShapeUnits& units);
  struct Analysis;
  void CheckRights(mwdb::Conn* db, std::int32_t op, const Analysis& analysis);
  void CheckValues(mwdb::Conn* db, const RegisteredStatement& statement, const tsql::ShapeUnits& units,
                   std::size_t firstUnit, std::size_t endUnit);
  // Whether the operator has a row of `table` with `column` = value (the
  // rights tables), asked once per request.
  bool Holds(mwdb::Conn* db, const char* table, const char* column, std::int64_t value);
  // Whether the operator holds a project of `branch`; asked once per request.
  bool HoldsProjectOfBranch(mwdb::Conn* db, std::int64_t branch);
  // The branch of an operator, -1 for none; asked once per request.
  std::int64_t BranchOf(mwdb::Conn* db, std::int64_t op);
  // A text's split into registered statements, kept for the texts the
  // connection sent last: a text sent again is not read again.
  struct Analysis {
    tsql::ShapeUnits units;  // once kept, the slots only
    std::vector<StatementRegistry::Match> matches;
  };
  const Analysis* Remembered(std::string_view text);
  void Remember(std::string_view text, Analysis analysis);
  static constexpr std::size_t kRememberedTexts = 64;
  static constexpr std::size_t kRememberedTextBytes = 8192;  // longer texts are read each time
  std::list<std::pair<std::string, Analysis>> remembered_;  // most recent first
  std::unordered_map<std::string_view, std::list<std::pair<std::string, Analysis>>::iterator> rememberedIndex_;
  StatementMode mode_;
  std::string record_;
  std::function<void(const std::string&)> log_;
  std::int32_t op_ = 0;
  // What the running request asked of the rights tables.
  std::unordered_map<std::string, bool> known_;
  std::unordered_map<std::int64_t, std::int64_t> branches_;
};

// Parses "protect", "record" or "off"; raises lum::Error for anything else.
StatementMode ParseStatementMode(std::string_view text);

}  // namespace lum::mw
