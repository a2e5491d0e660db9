/*
 * Decides, per connection, whether an SQL text may run. A process-wide registry, built once from
 * the catalogue, stores each catalogue statement as a path of unit keys in a trie, and merges
 * entries that yield one shape. Split covers a text's units with registered statements end to end.
 * Check tokenizes and splits a text and keeps the result per text. Depending on the mode, it
 * refuses, records or lets through a text that does not split. CheckRights then wants a menu right
 * per statement, and CheckValues tests each placeholder value against the operator's rights rows,
 * caching those lookups for the one request.
 */
#include "middleware/server/statement_gate.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <set>

#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "middleware/server/server.h"
#include "middleware/tsql/parser.h"
#include "protocol/error.h"

namespace lum::mw {
namespace {

using sqltexts::Role;
// Marks a trie node that ends no registered statement; the same value as the default of
// Node::statement.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Decimal text of a mark or an operator code, used to compare with slot values and to build
// refusal texts.
std::string N(std::int64_t v) { return std::to_string(v); }

// The comma-separated items of a value, blanks trimmed, empty items
// dropped; a value without a comma is its one item.
std::vector<std::string> Items(const std::string& v) {
  // Example: " 11, 12 ,,13" gives "11", "12", "13"; "" and "   " each give one empty item.
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = v.find(',', start);
    std::string item = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // An all-blank item is erased whole, because find_first_not_of returns npos.
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    // An empty item is kept only when the value has no comma at all, so a plain value, even an
    // empty one, gives exactly one item, while "11,,12" gives two.
    if (!item.empty() || v.find(',') == std::string::npos) out.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// The role of a placeholder of a catalogue text, from the mark in its place.
Role RoleOf(const tsql::Slot& slot) {
  // A slot without values gets no role, so nothing in it is checked later.
  if (slot.values.empty()) return Role::None;
  const std::string& v = slot.values.front();
  namespace m = sqltexts::mark;
  // Marks compare as decimal text, and only the first value of the slot counts.
  if (v == N(m::kProject)) return Role::Project;
  if (v == N(m::kAccount)) return Role::Account;
  if (v == N(m::kBranch)) return Role::Branch;
  if (v == N(m::kOperator)) return Role::Operator;
  if (v == N(m::kSelf)) return Role::Self;
  if (v == m::kHolder) return Role::Holder;
  // A list role needs a comma and every item equal to the project text mark; a lone project text
  // without a comma stays None.
  if (v.find(',') != std::string::npos) {
    const std::vector<std::string> items = Items(v);
    if (!items.empty() && std::all_of(items.begin(), items.end(),
                                      [](const std::string& item) { return item == m::kProjectText; }))
      return Role::ProjectList;
  }
  return Role::None;
}

// The unit range of each top-level statement of a parsed text.
std::vector<std::pair<std::size_t, std::size_t>> StatementUnits(const tsql::Batch& batch,
                                                                 const tsql::ShapeUnits& units) {
  // lower_bound needs tokenOfUnit ascending; it maps a token to the first unit at or after it, so
  // a statement's [firstToken, endToken) becomes a half-open unit range.
  const auto unitAt = [&](std::size_t token) {
    return static_cast<std::size_t>(
        std::lower_bound(units.tokenOfUnit.begin(), units.tokenOfUnit.end(), token) - units.tokenOfUnit.begin());
  };
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (const tsql::Statement& s : batch.statements) out.emplace_back(unitAt(s.firstToken), unitAt(s.endToken));
  return out;
}

// A statement counts as a write when any unit key of its slice is one of these three; the Holder
// check treats writes more strictly.
bool Writes(const std::vector<std::string>& units) {
  return std::any_of(units.begin(), units.end(),
                     [](const std::string& u) { return u == "Winsert" || u == "Wupdate" || u == "Wdelete"; });
}

// The whole text must be a base-10 integer: "12a", "", " 12" and a value beyond int64 all give
// nullopt.
std::optional<std::int64_t> IntOf(std::string_view text) {
  std::int64_t v = 0;
  const auto* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end) return std::nullopt;
  return v;
}

// The unknown shapes already recorded by this process (Record mode).
std::mutex recordMutex;
// Hashes of unregistered shapes already written or loaded, shared by every gate of the process;
// touched only under recordMutex.
std::set<std::string>& Recorded() {
  static std::set<std::string> recorded;
  return recorded;
}

}  // namespace

// Only these three exact lowercase words are accepted; the record file reaches the gate as its own
// constructor argument.
StatementMode ParseStatementMode(std::string_view text) {
  if (text == "protect") return StatementMode::Protect;
  if (text == "record") return StatementMode::Record;
  if (text == "off") return StatementMode::Off;
  throw Error("--statements takes protect, record FILE or off");
}

StatementRegistry::StatementRegistry(const std::vector<sqltexts::Entry>& entries) {
  // Node 0 is the trie root that both Add and Split start from.
  nodes_.emplace_back();
  for (const sqltexts::Entry& entry : entries) {
    for (const std::string& text : entry.texts) {
      std::vector<tsql::Token> tokens;
      tsql::Batch batch;
      // A catalogue text that fails to tokenize or parse stops the whole build, naming its entry.
      try {
        tokens = tsql::Tokenize(text);
        batch = tsql::Parse(tokens);
      } catch (const Error& e) {
        throw Error("The text of '" + entry.name + "' does not parse: " + e.what());
      }
      const tsql::ShapeUnits units = tsql::UnitsOf(tokens);
      // A text may hold several statements; each is registered on its own, so a client text can
      // combine them in whatever sequence Split finds.
      for (const auto& [first, end] : StatementUnits(batch, units)) {
        RegisteredStatement r;
        r.name = entry.name;
        r.shape = tsql::ShapeText(units, first, end);
        r.menus = entry.menus;
        // Sorted so that Add can merge menu lists with set_union, which needs sorted input.
        std::sort(r.menus.begin(), r.menus.end());
        // An entry without menus is open to every operator; the flag is read from the entry, not
        // from the sorted copy.
        r.anyone = entry.menus.empty();
        std::vector<std::string> slice;
        for (std::size_t u = first; u < end; ++u) slice.push_back(units.units[u].Key());
        // One role per slot-bearing unit, in unit order; CheckValues walks the matched units in
        // the same order and relies on the counts agreeing.
        for (std::size_t u = first; u < end; ++u)
          if (units.slotOfUnit[u] != tsql::kNoSlot) r.roles.push_back(RoleOf(units.slots[units.slotOfUnit[u]]));
        r.writes = Writes(slice);
        Add(slice, std::move(r));
      }
    }
  }
}

void StatementRegistry::Add(const std::vector<std::string>& units, RegisteredStatement statement) {
  // Walks the trie one edge per unit key, creating missing nodes; the node reached last holds the
  // statement's index in statements_.
  std::size_t node = 0;
  for (const std::string& unit : units) {
    auto it = nodes_[node].next.find(unit);
    if (it == nodes_[node].next.end()) {
      nodes_.emplace_back();
      it = nodes_[node].next.emplace(unit, nodes_.size() - 1).first;
    }
    node = it->second;
  }
  // First time this shape is seen: the node gets a new statement.
  if (nodes_[node].statement == kNone) {
    nodes_[node].statement = statements_.size();
    statements_.push_back(std::move(statement));
    return;
  }
  // A second entry with the same shape is merged rather than added: roles must agree, names are
  // joined unless already contained, anyone is or-ed and menus united, e.g. {3,7} and {5,7} give
  // {3,5,7}.
  RegisteredStatement& known = statements_[nodes_[node].statement];
  if (known.roles != statement.roles)
    throw Error("'" + known.name + "' and '" + statement.name + "' give one statement shape different roles: " +
                known.shape);
  if (known.name.find(statement.name) == std::string::npos) known.name += ", " + statement.name;
  known.anyone = known.anyone || statement.anyone;
  std::vector<std::int32_t> menus;
  std::set_union(known.menus.begin(), known.menus.end(), statement.menus.begin(), statement.menus.end(),
                 std::back_inserter(menus));
  known.menus = std::move(menus);
}

// A function-local static is built on first use and its initialisation is thread-safe; a catalogue
// error raises at that first use.
const StatementRegistry& StatementRegistry::Module() {
  static const StatementRegistry registry(sqltexts::Catalogue());
  return registry;
}

bool StatementRegistry::Split(const tsql::ShapeUnits& units, std::vector<Match>* out) const {
  // Depth-first over the registered statements that can start at each
  // position, longest first; positions known to lead nowhere are skipped.
  const std::size_t n = units.units.size();
  thread_local std::string key;  // the unit looked up, without a string of its own each time
  // deadEnd[p] is set once no cover of units p..n exists, so another path reaching p stops at
  // once; it has n+1 entries so that an end of n can be indexed.
  std::vector<char> deadEnd(n + 1, 0);
  struct Frame {
    std::size_t pos;
    std::vector<std::pair<std::size_t, std::size_t>> candidates;  // (end unit, statement)
  };
  std::vector<Frame> stack;
  const auto open = [&](std::size_t pos) {
    Frame f{pos, {}};
    std::size_t node = 0;
    // Descending the trie finds shorter statements first, so popping candidates from the back
    // tries the longest first.
    for (std::size_t u = pos; u < n; ++u) {
      key.assign(1, units.units[u].kind).append(units.units[u].text);
      auto it = nodes_[node].next.find(key);
      if (it == nodes_[node].next.end()) break;
      node = it->second;
      if (nodes_[node].statement != kNone) f.candidates.emplace_back(u + 1, nodes_[node].statement);
    }
    stack.push_back(std::move(f));
  };
  out->clear();
  if (n == 0) return true;
  open(0);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.candidates.empty()) {
      deadEnd[top.pos] = 1;
      stack.pop_back();
      // Leaving a frame undoes the match that led to its position; the root frame has none.
      if (!out->empty()) out->pop_back();
      continue;
    }
    // Example: with B over 0..2, A over 0..3 and C over 2..5 for n=5, A is tried first, position 3
    // has no candidates and turns dead, A is dropped, and B then C reach 5.
    const auto [end, statement] = top.candidates.back();
    top.candidates.pop_back();
    if (deadEnd[end]) continue;
    out->push_back({&statements_[statement], top.pos, end});
    if (end == n) return true;
    open(end);
  }
  // Every path ran into dead ends; each popped frame took its match with it, so out is empty
  // again.
  return false;
}

StatementGate::StatementGate(StatementMode mode, std::string record, std::function<void(const std::string&)> log)
    : mode_(mode), record_(std::move(record)), log_(std::move(log)) {
  // Loads the hashes of an existing record file (each line's text up to its first space, as Record
  // writes it), so shapes already there are not appended again; a missing file adds nothing.
  if (mode_ == StatementMode::Record && !record_.empty()) {
    std::lock_guard lock(recordMutex);
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);) Recorded().insert(line.substr(0, line.find(' ')));
  }
}

const StatementGate::Analysis* StatementGate::Remembered(std::string_view text) {
  const auto found = rememberedIndex_.find(text);
  if (found == rememberedIndex_.end()) return nullptr;
  // A hit moves the entry to the front, so the back is the least recently used; splice keeps the
  // indexed iterator valid.
  remembered_.splice(remembered_.begin(), remembered_, found->second);
  return &remembered_.front().second;
}

void StatementGate::Remember(std::string_view text, Analysis analysis) {
  remembered_.emplace_front(std::string(text), std::move(analysis));
  // The index key is a view into the string held by the list node, which stays in place until that
  // node is erased.
  rememberedIndex_.emplace(remembered_.front().first, remembered_.begin());
  if (remembered_.size() > kRememberedTexts) {
    // The index entry goes before its node, because its key views that node's string; this holds
    // the cache at kRememberedTexts entries.
    rememberedIndex_.erase(remembered_.back().first);
    remembered_.pop_back();
  }
}

void StatementGate::Check(mwdb::Conn* db, std::int32_t op, std::string_view text,
                          std::vector<tsql::Token>* madeTokens) {
  // Off checks nothing and leaves the tokens untouched.
  if (mode_ == StatementMode::Off) return;
  // A remembered text is neither tokenized nor split again, and madeTokens is not filled in that
  // case.
  const Analysis* analysis = Remembered(text);
  if (analysis == nullptr) {
    std::vector<tsql::Token> local;
    std::vector<tsql::Token>& tokens = madeTokens != nullptr ? *madeTokens : local;
    try {
      tokens = tsql::Tokenize(text);
    } catch (const Error&) {
      tokens.clear();
      return;
    }
    Analysis fresh;
    fresh.units = tsql::UnitsOf(tokens);
    if (!StatementRegistry::Module().Split(fresh.units, &fresh.matches)) {
      // Record mode records the unknown shapes and lets the text run with no rights check.
      if (mode_ == StatementMode::Record) {
        Record(text, fresh.units);
        return;
      }
      // The refusal names a hash of the whole text's shape, never the text.
      const std::string hash = tsql::ShapeHash(tsql::ShapeText(fresh.units, 0, fresh.units.units.size()));
      if (log_) log_("sql refused: unregistered statement shape " + hash);
      throw BusinessError(kUnregisteredStatement, "SQL语句未登记，拒绝执行（形状 " + hash + "）");
    }
    // Long texts are checked but not kept, and keep their full units.
    if (text.size() > kRememberedTextBytes) {
      CheckRights(db, op, fresh);
      return;
    }
    // The units view the tokens, which go on to the SQL layer: the rights
    // need only the slots.
    fresh.units.units.clear();
    fresh.units.tokenOfUnit.clear();
    Remember(text, std::move(fresh));
    // Valid until the next Remember on this gate.
    analysis = &remembered_.front().second;
  }
  CheckRights(db, op, *analysis);
}

void StatementGate::CheckRights(mwdb::Conn* db, std::int32_t op, const Analysis& analysis) {
  // op_ is read by the lookups below; the caches are cleared so each request asks the rights
  // tables afresh, and within one request each question is asked once.
  op_ = op;
  known_.clear();
  branches_.clear();
  for (const auto& m : analysis.matches) {
    const RegisteredStatement& s = *m.statement;
    // A statement not open to anyone needs one of its menus in oprights for this operator; one
    // statement without the right refuses the whole text.
    if (!s.anyone && std::none_of(s.menus.begin(), s.menus.end(), [&](std::int32_t menu) {
          return Holds(db, "oprights", "l_menu_id", menu);
        }))
      throw BusinessError(1017, "操作员[" + N(op) + "]没有发送此语句的窗口的权限");
    CheckValues(db, s, analysis.units, m.firstUnit, m.endUnit);
  }
}

void StatementGate::Record(std::string_view text, const tsql::ShapeUnits& units) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  try {
    // Only the parsed statements that fail to split are recorded; a text that does not parse is
    // taken as one statement.
    ranges = StatementUnits(tsql::Parse(text), units);
  } catch (const Error&) {
    ranges = {{0, units.units.size()}};
  }
  const StatementRegistry& registry = StatementRegistry::Module();
  std::lock_guard lock(recordMutex);
  for (const auto& [first, end] : ranges) {
    tsql::ShapeUnits one;
    // The slice carries units only, which is all Split reads.
    one.units.assign(units.units.begin() + static_cast<std::ptrdiff_t>(first),
                     units.units.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<StatementRegistry::Match> matches;
    if (registry.Split(one, &matches)) continue;
    const std::string shape = tsql::ShapeText(units, first, end);
    const std::string hash = tsql::ShapeHash(shape);
    // Already known to this process: it is neither written nor logged again.
    if (!Recorded().insert(hash).second) continue;
    if (!record_.empty()) {
      // Opened per new shape in append mode; each line is the hash, a space, then the readable
      // shape.
      std::ofstream out(record_, std::ios::app);
      out << hash << ' ' << shape << '\n';
    }
    if (log_) log_("sql recorded an unregistered statement shape " + hash);
  }
}

bool StatementGate::Holds(mwdb::Conn* db, const char* table, const char* column, std::int64_t value) {
  // Cached by table and value for the running request; any row for the operator with that value
  // means held.
  const std::string key = std::string(table) + '#' + std::to_string(value);
  auto it = known_.find(key);
  if (it != known_.end()) return it->second;
  mwdb::Statement q(db, std::string("select 1 from ") + mwdb::Cur(table) + " where l_op_code = ? and " + column +
                            " = ?");
  q.Bind(1, op_);
  q.Bind(2, value);
  return known_.emplace(key, q.Step()).first->second;
}

bool StatementGate::HoldsProjectOfBranch(mwdb::Conn* db, std::int64_t branch) {
  // Held when any project the operator holds in opprojects lies in that branch.
  const std::string key = "branch#" + std::to_string(branch);
  auto it = known_.find(key);
  if (it != known_.end()) return it->second;
  mwdb::Statement q(db, "select 1 from " + mwdb::Cur("opprojects") + " o, " + mwdb::Cur("project") +
                            " p where o.l_op_code = ? and p.l_project_id = o.l_project_id and p.l_branch_id = ?");
  q.Bind(1, op_);
  q.Bind(2, branch);
  return known_.emplace(key, q.Step()).first->second;
}

std::int64_t StatementGate::BranchOf(mwdb::Conn* db, std::int64_t op) {
  // Cached per operator, so comparing two operators' branches asks each at most once; an operator
  // without a row gives -1.
  auto it = branches_.find(op);
  if (it != branches_.end()) return it->second;
  mwdb::Statement q(db, "select l_branch_id from " + mwdb::Cur("operators") + " where l_op_code = ?");
  q.Bind(1, op);
  return branches_.emplace(op, q.Step() ? q.Int(0) : -1).first->second;
}

void StatementGate::CheckValues(mwdb::Conn* db, const RegisteredStatement& statement, const tsql::ShapeUnits& units,
                                std::size_t firstUnit, std::size_t endUnit) {
  const std::string who = "操作员[" + N(op_) + "]";
  const auto project = [&](std::string_view v) {
    const auto id = IntOf(v);
    if (!id || !Holds(db, "opprojects", "l_project_id", *id))
      throw BusinessError(1004, who + "无权操作项目[" + std::string(v) + "]");
  };
  // k walks the statement's roles in step with the slot-bearing units of the match.
  std::size_t k = 0;
  for (std::size_t u = firstUnit; u < endUnit; ++u) {
    if (units.slotOfUnit[u] == tsql::kNoSlot) continue;
    const Role role = statement.roles[k++];
    if (role == Role::None) continue;
    // A slot may carry several values; each one must pass.
    for (const std::string& v : units.slots[units.slotOfUnit[u]].values) {
      switch (role) {
        case Role::Project:
        case Role::ProjectList:
        case Role::Account:
          // A text of ids ("11,12") is checked id by id.
          for (const std::string& item : Items(v)) {
            // An item that is not an integer is refused as well, since IntOf gives nullopt.
            if (role != Role::Account) {
              project(item);
              continue;
            }
            const auto id = IntOf(item);
            if (!id || !Holds(db, "opworkgroups", "l_workgroup_id", *id))
              throw BusinessError(1005, who + "无权操作资金账号[" + item + "]");
          }
          break;
        case Role::Holder: {
          std::vector<std::int64_t> accounts;
          {
            // All accounts of the holder; the holder passes when the operator holds any one of
            // them.
            mwdb::Statement q(db, "select l_workgroup_id from " + mwdb::Cur("stockholder") +
                                      " where vc_stockholder_id = ?");
            q.Bind(1, v);
            while (q.Step()) accounts.push_back(q.Int(0));
          }
          // A holder that names no holder passes a read (there is nothing to
          // read, and the window says so in its own words); a write needs one
          // of the operator's.
          if (accounts.empty() && !statement.writes) break;
          // For a write with no accounts, none_of over nothing is true, so the write is refused.
          if (std::none_of(accounts.begin(), accounts.end(),
                           [&](std::int64_t a) { return Holds(db, "opworkgroups", "l_workgroup_id", a); }))
            throw BusinessError(1005, who + "无权操作股东[" + v + "]");
          break;
        }
        case Role::Branch: {
          const auto id = IntOf(v);
          // Passes for the operator's own branch, or for a branch where the operator holds a
          // project; a non-number is refused.
          if (!id || (*id != BranchOf(db, op_) && !HoldsProjectOfBranch(db, *id)))
            throw BusinessError(kOtherBranch, who + "无权操作营业部[" + v + "]");
          break;
        }
        case Role::Operator:
        case Role::Self: {
          const auto id = IntOf(v);
          // Self passes only for the operator's own code. Operator also passes for another
          // operator of the same branch, e.g. op 1001 and value 1002 both in branch 1; an operator
          // without a row (-1) never matches.
          bool ok = id && *id == op_;
          if (!ok && id && role == Role::Operator) ok = BranchOf(db, *id) != -1 && BranchOf(db, *id) == BranchOf(db, op_);
          if (!ok) throw BusinessError(kOtherBranch, who + "无权操作操作员[" + v + "]的数据");
          break;
        }
        case Role::None: break;
      }
    }
  }
}

}  // namespace lum::mw
