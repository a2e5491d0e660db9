/*
 * Compiles a T-SQL batch into a Program, caches programs by the shape of their text, and runs them
 * on a connection. The Translator asks the Dialect for the backend text of each statement, stores
 * one copy of each distinct text, and records in Statement::sql where that text sits. Compile adds
 * literal bookkeeping on top of this: which literals the texts read from parameters and so must be
 * bound on every run. ProgramCache::Get first tries the exact text, then the shape plus the
 * unbound literals, and compiles only on a miss; all of its shared maps change only under the
 * mutex. Interpreter prepares every text, seeds the bindings, and executes the statements
 * recursively inside at most one enclosing transaction, which it commits at the end or rolls back
 * when it is destroyed.
 */
#include "middleware/tsql/interpreter.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

#include "middleware/tsql/parser.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum::tsql {
namespace {

// Walks the parsed statements once and fills Program::texts, so that the interpreter only needs
// indexes at run time.
class Translator {
 public:
  // `literals` is null when literals are to be written inline; it is passed on unchanged to every
  // Dialect call.
  Translator(const Dialect& dialect, std::vector<std::string>* texts, LiteralUse* literals)
      : dialect_(dialect), texts_(texts), literals_(literals) {}

  void Statements(std::vector<Statement>& statements) {
    for (Statement& s : statements) One(s);
  }

  // True when the batch holds begin, commit or rollback transaction.
  bool transactions() const { return transactions_; }

 private:
  // Identical texts share one index. Two equal selects in a batch therefore give one entry in
  // texts_, and the backend prepares that text once.
  int Add(std::string text) {
    const auto it = seen_.find(text);
    if (it != seen_.end()) return it->second;
    const int index = static_cast<int>(texts_->size());
    seen_.emplace(text, index);
    texts_->push_back(std::move(text));
    return index;
  }

  // Noop, SetRowcount and Exec statements produce no text, and neither does a Declare without a
  // select; their sql field is not set. An If translates its condition first and then its nested
  // statements.
  void One(Statement& s) {
    switch (s.kind) {
      case Statement::Kind::Query:
      case Statement::Kind::Assign:
        s.sql = Add(dialect_.Query(*s.select, literals_));
        break;
      case Statement::Kind::Declare:
        if (s.select) s.sql = Add(dialect_.Query(*s.select, literals_));
        break;
      case Statement::Kind::Insert: s.sql = Add(dialect_.Insert(s, literals_)); break;
      case Statement::Kind::Update: s.sql = Add(dialect_.Update(s, literals_)); break;
      case Statement::Kind::Delete: s.sql = Add(dialect_.Delete(s, literals_)); break;
      case Statement::Kind::If:
        s.sql = Add(dialect_.Condition(*s.expr, literals_));
        Statements(s.children);
        break;
      case Statement::Kind::Block: Statements(s.children); break;
      case Statement::Kind::BeginTran:
      case Statement::Kind::CommitTran:
      case Statement::Kind::RollbackTran: transactions_ = true; break;
      default: break;
    }
  }

  const Dialect& dialect_;
  std::vector<std::string>* texts_;
  LiteralUse* literals_;
  // Maps each text already added to its index in texts_.
  std::map<std::string, int> seen_;
  bool transactions_ = false;
};

// Renders a value as text. NULL, and any alternative not listed here, gives the empty string.
std::string ValueText(const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return FormatNumber(*d);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return {};
}

// `v` converted to a variable of type `decl`, as assignment converts it.
Value Convert(const Value& v, const VarDecl& decl) {
  // NULL stays NULL whatever the declared type.
  if (std::holds_alternative<std::monostate>(v)) return v;
  switch (decl.type) {
    case VarType::Integer: {
      if (const auto* d = std::get_if<double>(&v)) {
        // Truncates toward zero: 3.9 becomes 3 and -3.9 becomes -3. The bound of ±9.2e18 lies just
        // inside the int64 range; NaN fails both comparisons, so it raises the overflow error as
        // well.
        const double t = std::trunc(*d);
        if (!(t >= -9.2e18 && t <= 9.2e18)) throw Error("Arithmetic overflow error converting to int");
        return static_cast<std::int64_t>(t);
      }
      if (const auto* s = std::get_if<std::string>(&v)) {
        const auto i = ParseInteger(*s);
        if (!i) throw Error("Conversion failed when converting a value to int");
        return *i;
      }
      // An int64 value is returned unchanged.
      return v;
    }
    case VarType::Real: {
      double d = 0;
      if (const auto* i = std::get_if<std::int64_t>(&v)) {
        d = static_cast<double>(*i);
      } else if (const auto* s = std::get_if<std::string>(&v)) {
        const auto p = ParseDouble(*s);
        if (!p) throw Error("Conversion failed when converting a value to a number");
        d = *p;
      } else {
        d = std::get<double>(v);
      }
      // A scale of 0 or more rounds to that many decimals. For example, scale 2 turns 3.14159 into
      // round(314.159)/100 = 3.14. A negative scale leaves the value as it is.
      if (decl.scale >= 0) {
        const double f = std::pow(10.0, decl.scale);
        d = std::round(d * f) / f;
      }
      return d;
    }
    case VarType::Text: return ValueText(v);
    case VarType::Any: return v;
  }
  return v;
}

// Runs one Program against one Connection. Variables, system variables and literal parameters all
// live in bindings_, under the parameter names the Dialect gives them.
class Interpreter {
 public:
  // The three system variable names are computed once here, because Execute rewrites them after
  // every statement.
  Interpreter(const Program& program, const Dialect& dialect, Connection& connection,
              const Hooks& hooks, const std::vector<Value>& literals)
      : program_(program),
        literals_(literals),
        dialect_(dialect),
        connection_(connection),
        hooks_(hooks),
        errorName_(dialect.Parameter("error", true)),
        rowcountName_(dialect.Parameter("rowcount", true)),
        trancountName_(dialect.Parameter("trancount", true)) {}

  // Reached with open_ still set only when Run did not reach its commit, that is after a failure.
  // The outer transaction is then rolled back, and an error from that rollback is swallowed.
  ~Interpreter() {
    if (open_) {
      try {
        connection_.Rollback(dialect_);
      } catch (const Error&) {
        // The caller sees the original failure; the session checks the connection again.
      }
    }
  }
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Every text is prepared before any statement runs, so a text the backend refuses fails the
  // batch before it changes anything.
  std::optional<ResultSet> Run() {
    for (const std::string& text : program_.texts) {
      CheckBrake();
      connection_.Prepare(text);
    }
    CheckBrake();
    // Each declared variable starts as NULL, and its declaration is kept so that Assign can
    // convert values to its type.
    for (const VarDecl& v : program_.batch.variables) {
      decls_[v.name] = v;
      bindings_[dialect_.Parameter(v.name, false)] = std::monostate{};
    }
    bindings_[errorName_] = std::int64_t{0};
    bindings_[rowcountName_] = std::int64_t{0};
    bindings_[trancountName_] = std::int64_t{0};
    // Each literal parameter must have a value in `literals`; an ordinal out of range raises
    // before anything executes.
    for (const LiteralParameter& p : program_.parameters) {
      if (p.literal < 0 || static_cast<std::size_t>(p.literal) >= literals_.size()) {
        throw Error("Internal error: a literal of the batch has no value");
      }
      bindings_[p.name] = literals_[p.literal];
    }
    // A list needs the range first..first+count inside `literals`. The whole range is bound as one
    // value under the parameter name of its first literal.
    for (const LiteralList& list : program_.lists) {
      if (list.first < 0 || static_cast<std::size_t>(list.first) + list.count > literals_.size()) {
        throw Error("Internal error: a literal of the batch has no value");
      }
      bindings_[dialect_.LiteralParameter(list.first)] =
          dialect_.ListValue(literals_.data() + list.first, static_cast<std::size_t>(list.count));
    }
    CheckBrake();
    for (const Statement& s : program_.batch.statements) Execute(s);
    // A BEGIN TRANSACTION left unmatched raises here. open_ is still set at that point, so the
    // destructor rolls back the whole batch.
    if (trancount_ > 0) {
      throw Error("The batch ended inside an open transaction; all of its changes were rolled back");
    }
    if (open_) {
      connection_.Commit(dialect_);
      open_ = false;
    }
    // This is the result of the last Query statement, and it is empty when the batch ran none.
    return std::move(last_);
  }

 private:
  void SetRowcount(std::int64_t rows) { bindings_[rowcountName_] = rows; }

  // Opens the batch's transaction unless it is open or the batch is a single read.
  void Open() {
    // A program marked single never calls Begin. `writes` tells Begin whether the transaction must
    // be able to write.
    if (open_ || program_.single) return;
    connection_.Begin(dialect_, program_.batch.writes);
    open_ = true;
  }

  void Assign(const std::string& name, const Value& value) {
    // decls_.at raises std::out_of_range for a name that was never declared.
    bindings_[dialect_.Parameter(name, false)] = Convert(value, decls_.at(name));
  }

  const Value& VariableValue(const std::string& name) {
    // operator[] inserts NULL for a name that is not bound yet.
    return bindings_[dialect_.Parameter(name, false)];
  }

  // A procedure argument or a rowcount: a constant or a variable.
  Value Constant(const Expr& e) {
    // A number literal with no '.', 'e' or 'E' is tried as an integer first: "42" becomes int64
    // 42, while "4.2" and "1e3" become doubles. When the integer parse fails, the double parse is
    // tried. Any expression kind not listed gives NULL.
    switch (e.kind) {
      case Expr::Kind::Number: {
        if (e.text.find_first_of(".eE") == std::string::npos) {
          if (const auto i = ParseInteger(e.text)) return *i;
        }
        if (const auto d = ParseDouble(e.text)) return *d;
        throw Error("Invalid number " + e.text);
      }
      case Expr::Kind::String: return e.text;
      case Expr::Kind::Variable: return VariableValue(e.text);
      default: return std::monostate{};
    }
  }

  void AssignFromQuery(const Statement& s) {
    Open();
    // Reads one row under the SET ROWCOUNT limit. @@rowcount becomes 1 when a row came back and 0
    // when none did; with no row, the target variables keep their values.
    const auto row = connection_.LastRow(program_.texts[s.sql], bindings_, rowcount_);
    SetRowcount(row ? 1 : 0);
    if (!row) return;
    // Targets and columns are paired by position, up to the shorter of the two.
    for (std::size_t i = 0; i < s.targets.size() && i < row->size(); ++i) {
      Assign(s.targets[i], (*row)[i]);
    }
  }

  void Execute(const Statement& s) {
    CheckBrake();
    switch (s.kind) {
      case Statement::Kind::Noop: break;
      // An int64 is taken as it is. A double is truncated, so 10.7 gives 10, while a negative, NaN
      // or huge double gives -1 and raises. A string is parsed, and a failed parse also gives -1.
      // NULL leaves n at 0.
      case Statement::Kind::SetRowcount: {
        const Value v = Constant(*s.expr);
        std::int64_t n = 0;
        if (const auto* i = std::get_if<std::int64_t>(&v)) {
          n = *i;
        } else if (const auto* d = std::get_if<double>(&v)) {
          n = (*d >= 0 && *d < 9.2e18) ? static_cast<std::int64_t>(*d) : -1;
        } else if (const auto* t = std::get_if<std::string>(&v)) {
          n = ParseInteger(*t).value_or(-1);
        }
        if (n < 0) throw Error("SET ROWCOUNT needs a number of rows that is 0 or more");
        rowcount_ = n;
        break;
      }
      case Statement::Kind::Declare:
        // Each execution of a Declare resets its variables to NULL before its optional select
        // assigns them.
        for (const VarDecl& d : s.decls) bindings_[dialect_.Parameter(d.name, false)] = std::monostate{};
        if (s.select) AssignFromQuery(s);
        break;
      case Statement::Kind::Assign: AssignFromQuery(s); break;
      case Statement::Kind::Query: {
        Open();
        last_ = connection_.Query(program_.texts[s.sql], bindings_, rowcount_);
        // @@rowcount becomes the number of rows the query returned.
        SetRowcount(static_cast<std::int64_t>(last_->rows.size()));
        break;
      }
      case Statement::Kind::Insert:
      case Statement::Kind::Update:
      case Statement::Kind::Delete: {
        Open();
        SetRowcount(connection_.Execute(program_.texts[s.sql], bindings_));
        break;
      }
      case Statement::Kind::If: {
        Open();
        // The condition passes 0 instead of rowcount_, so SET ROWCOUNT does not apply to it. It
        // holds only when the first column of the row is a nonzero int64; NULL, a missing row or a
        // non-integer counts as false. children[0] is the then branch and children[1] the optional
        // else branch.
        const auto row = connection_.LastRow(program_.texts[s.sql], bindings_, 0);
        const bool holds = row && !row->empty() && std::holds_alternative<std::int64_t>((*row)[0]) &&
                           std::get<std::int64_t>((*row)[0]) != 0;
        if (holds) {
          Execute(s.children[0]);
        } else if (s.children.size() > 1) {
          Execute(s.children[1]);
        }
        break;
      }
      case Statement::Kind::Block:
        for (const Statement& child : s.children) Execute(child);
        break;
      case Statement::Kind::BeginTran:
        Open();
        // Nested BEGINs only raise the count; the savepoint is made at the outermost one only.
        if (trancount_ == 0) connection_.Execute(dialect_.Savepoint(), {});
        ++trancount_;
        break;
      case Statement::Kind::CommitTran:
        if (trancount_ == 0) {
          throw Error("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION");
        }
        // Only the COMMIT that brings the count back to 0 releases the savepoint.
        if (--trancount_ == 0) connection_.Execute(dialect_.ReleaseSavepoint(), {});
        break;
      case Statement::Kind::RollbackTran:
        if (trancount_ == 0) {
          throw Error("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION");
        }
        // ROLLBACK undoes everything since the outermost BEGIN, whatever the nesting depth, and
        // resets the count to 0.
        connection_.Execute(dialect_.RollbackToSavepoint(), {});
        connection_.Execute(dialect_.ReleaseSavepoint(), {});
        trancount_ = 0;
        break;
      case Statement::Kind::Exec: {
        // The first argument is the code and the second the password. The result is 0 only when
        // the hook exists, the code is an integer within int32, and the hook returns 0. Every
        // other case gives 1.
        const Value code = Constant(*s.args[0]);
        const Value password = Constant(*s.args[1]);
        std::optional<std::int64_t> op;
        if (const auto* i = std::get_if<std::int64_t>(&code)) {
          op = *i;
        } else if (const auto* t = std::get_if<std::string>(&code)) {
          op = ParseInteger(*t);
        }
        int result = 1;
        if (op && *op >= INT32_MIN && *op <= INT32_MAX && hooks_.checkPassword) {
          result = hooks_.checkPassword(static_cast<std::int32_t>(*op), ValueText(password)) == 0 ? 0 : 1;
        }
        if (!s.resultVar.empty()) Assign(s.resultVar, static_cast<std::int64_t>(result));
        break;
      }
    }
    // After every statement, nested ones included, @@error is reset to 0 and @@trancount mirrors
    // the nesting depth. @@rowcount keeps whatever the statement set.
    bindings_[errorName_] = std::int64_t{0};
    bindings_[trancountName_] = trancount_;
  }

  const Program& program_;
  const std::vector<Value>& literals_;
  const Dialect& dialect_;
  Connection& connection_;
  const Hooks& hooks_;
  const std::string errorName_;
  const std::string rowcountName_;
  const std::string trancountName_;
  Bindings bindings_;
  std::map<std::string, VarDecl> decls_;
  std::optional<ResultSet> last_;
  // The SET ROWCOUNT limit passed to row-returning calls.
  std::int64_t rowcount_ = 0;
  std::int64_t trancount_ = 0;
  // Whether Begin was called and the transaction is not yet committed.
  bool open_ = false;
};

}  // namespace

// Passes false for `parameters`, so every literal is written inline and the program binds nothing.
std::shared_ptr<const Program> Compile(std::string_view text, const Dialect& dialect) {
  return Compile(Tokenize(text), dialect, false);
}

std::shared_ptr<const Program> Compile(std::vector<Token> tokens, const Dialect& dialect,
                                       bool parameters) {
  auto program = std::make_shared<Program>();
  program->batch = Parse(std::move(tokens));
  LiteralUse use;
  // Without parameters, `use` stays empty, because the dialect receives null and writes every
  // literal inline.
  Translator translator(dialect, &program->texts, parameters ? &use : nullptr);
  translator.Statements(program->batch.statements);
  program->objects = ObjectsOf(program->batch);
  // A program is single only if it writes nothing, has at most one text and contains no
  // transaction statement.
  program->single =
      !program->batch.writes && program->texts.size() <= 1 && !translator.transactions();
  std::sort(use.written.begin(), use.written.end());
  use.written.erase(std::unique(use.written.begin(), use.written.end()), use.written.end());
  std::sort(use.parameters.begin(), use.parameters.end());
  use.parameters.erase(std::unique(use.parameters.begin(), use.parameters.end()),
                       use.parameters.end());
  // Each literal of a list that is not also written inline goes into `bound`.
  for (const LiteralList& list : use.lists) {
    for (int literal = list.first; literal < list.first + list.count; ++literal) {
      if (!std::binary_search(use.written.begin(), use.written.end(), literal)) {
        program->bound.push_back(literal);
      }
    }
    program->lists.push_back(list);
  }
  for (const int literal : use.parameters) {
    // A literal also written somewhere as it is stays in the key; binding it
    // as well does no harm.
    if (!std::binary_search(use.written.begin(), use.written.end(), literal)) {
      program->bound.push_back(literal);
    }
    program->parameters.push_back({literal, dialect.LiteralParameter(literal)});
  }
  // `bound` must be sorted and unique: keyOf walks it in step with the literal ordinals, and Get
  // compares it for equality.
  std::sort(program->bound.begin(), program->bound.end());
  program->bound.erase(std::unique(program->bound.begin(), program->bound.end()), program->bound.end());
  return program;
}

namespace {

// Appends one token to a shape: a kind letter, the text, a NUL (no text
// holds one: the tokenizer refuses it).
void AppendToken(std::string* out, char kind, std::string_view text) {
  *out += kind;
  *out += text;
  *out += '\0';
}

// Divisor of the byte bound that gives the largest entry the cache accepts.
constexpr std::size_t kEntryShare = 8;

// Estimated bytes an entry holds: its key, its texts and the tree, which
// takes a few hundred bytes per token.
std::size_t EstimateBytes(const std::string& key, const Program& program, std::size_t tokens) {
  // For example, a key of 100 bytes, 10 tokens and one text of 50 bytes gives 200 + 256 + 1600 +
  // 114 = 2170 bytes.
  std::size_t bytes = 2 * key.size() + 256 + tokens * 160;
  for (const std::string& t : program.texts) bytes += t.size() + 64;
  return bytes;
}

}  // namespace

// Makes `item` the entry for `text` in texts_, keeping the literals so that a repeat of the same
// text skips binding.
void ProgramCache::Remember(std::list<Item>::iterator item, std::string_view text,
                            const std::vector<Value>& literals) {
  if (item->text == text) return;
  const auto old = texts_.find(item->text);
  // The texts_ key is a view into item->text, so it must be removed before that string is
  // reassigned. It is removed only if it still points at this item, since another item may have
  // claimed the same text since.
  if (old != texts_.end() && old->second == item) texts_.erase(old);
  // used_ and the item's estimate change by the difference in text length.
  used_ = used_ - item->text.size() + text.size();
  item->bytes = item->bytes - item->text.size() + text.size();
  item->text.assign(text);
  item->literals = literals;
  texts_[item->text] = item;
}

Compiled ProgramCache::Get(std::string_view text, const Dialect& dialect) { return Get(text, dialect, {}); }

// Works in three steps: an exact text hit under the lock; tokenizing and building the shape
// without the lock; then a lookup by shape and key, followed by compiling on a miss.
Compiled ProgramCache::Get(std::string_view text, const Dialect& dialect, std::vector<Token> made) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto same = texts_.find(text);
    if (same != texts_.end()) {
      // Moves the entry to the front of the LRU list.
      order_.splice(order_.begin(), order_, same->second);
      ++hits_;
      return Compiled{same->second->program, same->second->literals};
    }
  }
  // The given tokens are used when there are any; otherwise the text is tokenized here.
  std::vector<Token> tokens = made.empty() ? Tokenize(text) : std::move(made);
  std::vector<const Token*> literals;
  std::string shape;
  shape.reserve(text.size() + tokens.size() * 3);
  CheckBrake();
  for (const Token& t : tokens) {
    BrakeStep();
    switch (t.kind) {
      case TokenKind::Word: AppendToken(&shape, t.quoted ? 'Q' : 'W', t.text); break;
      case TokenKind::Variable: AppendToken(&shape, 'V', t.text); break;
      case TokenKind::SystemVariable: AppendToken(&shape, 'S', t.text); break;
      case TokenKind::Symbol: AppendToken(&shape, 'Y', t.text); break;
      case TokenKind::Number:
        // Whether the number can be a parameter is part of the shape.
        AppendToken(&shape, 'N', dialect.NumberValue(t.text) ? "i" : "x");
        literals.push_back(&t);
        break;
      case TokenKind::String:
        // The text of a string is left out of the shape; only its kind and position count.
        AppendToken(&shape, 'T', {});
        literals.push_back(&t);
        break;
      case TokenKind::End: break;
    }
  }
  // The key: the shape, then every literal the program does not bind.
  const auto keyOf = [&](const std::vector<int>& bound) {
    // Skips the bound ordinals by walking the sorted list in step with the literals. For literals
    // 0, 1 and 2 with bound {0, 2}, only literal 1 is appended after '#'.
    std::string key = shape;
    key += '#';
    auto next = bound.begin();
    for (std::size_t i = 0; i < literals.size(); ++i) {
      BrakeStep();
      if (next != bound.end() && *next == static_cast<int>(i)) {
        ++next;
        continue;
      }
      AppendToken(&key, literals[i]->kind == TokenKind::String ? 'T' : 'N', literals[i]->text);
    }
    return key;
  };
  const auto bind = [&](const Program& program) {
    Compiled out;
    // Only the ordinals of parameters and lists are filled in; every other entry stays a default
    // Value.
    out.literals.resize(literals.size());
    const auto one = [&](int literal) {
      BrakeStep();
      const Token& t = *literals[static_cast<std::size_t>(literal)];
      if (t.kind == TokenKind::String) {
        out.literals[literal] = t.text;
      } else if (auto v = dialect.NumberValue(t.text)) {
        out.literals[literal] = std::move(*v);
      } else {
        throw Error("Internal error: a number literal cannot be bound");
      }
    };
    for (const LiteralParameter& p : program.parameters) one(p.literal);
    for (const LiteralList& list : program.lists) {
      for (int literal = list.first; literal < list.first + list.count; ++literal) one(literal);
    }
    return out;
  };
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto shapeIt = shapes_.find(shape);
    if (shapeIt != shapes_.end()) {
      const std::string key = keyOf(shapeIt->second.bound);
      const auto it = index_.find(key);
      // The bound list stored for the shape belongs to whichever program was compiled last for it.
      // A found entry whose own bound list differs was keyed under another set of literals, so it
      // does not count as a hit.
      if (it != index_.end() && it->second->program->bound == shapeIt->second.bound) {
        order_.splice(order_.begin(), order_, it->second);
        ++hits_;
        std::shared_ptr<const Program> program = it->second->program;
        Compiled out = bind(*program);
        out.program = std::move(program);
        Remember(it->second, text, out.literals);
        // Remember may grow used_ when the new text is longer than the old one, so the limits are
        // checked again.
        Trim();
        return out;
      }
    }
    ++misses_;
  }
  const std::size_t tokenCount = tokens.size();
  // Compiling happens outside the lock. The tokens are copied into Compile, so `tokens` stays
  // intact for keyOf and bind.
  std::shared_ptr<const Program> program = Compile(tokens, dialect, true);  // `literals` point into `tokens`
  Compiled out = bind(*program);
  out.program = program;
  std::string key = keyOf(program->bound);
  std::lock_guard<std::mutex> lock(mutex_);
  // A limit of 0 entries turns caching off. A key that is already present was inserted by another
  // thread while this one compiled, and the program compiled here is returned without being
  // stored.
  if (entries_ == 0 || index_.count(key) > 0) return out;
  // One entry takes at most an eighth of the bounds, so that one large text
  // never empties the cache of the texts sent every day.
  const std::size_t bytes = EstimateBytes(key, *program, tokenCount);
  // For example, with a byte bound of 8 MiB, an entry plus its text may take at most 1 MiB;
  // anything larger is returned but not stored.
  if (bytes + text.size() > bytes_ / kEntryShare) return out;
  Shape& entry = shapes_[shape];
  // The shape takes over the bound list of the program compiled last.
  entry.bound = program->bound;
  ++entry.variants;
  // shapeSize marks the shape prefix of the key, which Trim uses. The text and literals start
  // empty and are set by Remember.
  order_.push_front(Item{std::move(key), shape.size(), bytes, std::move(program), {}, {}});
  // The index key is a view into the item's key. That view stays valid because list nodes do not
  // move when they are spliced.
  index_.emplace(order_.front().key, order_.begin());
  used_ += bytes;
  Remember(order_.begin(), text, out.literals);
  Trim();
  return out;
}

void ProgramCache::Trim() {
  // Evicts from the least recently used end while either the entry limit or the byte limit is
  // exceeded.
  while (!order_.empty() && (order_.size() > entries_ || used_ > bytes_)) {
    Item& victim = order_.back();
    index_.erase(victim.key);
    const auto text = texts_.find(victim.text);
    // The texts_ entry goes only if it still points at the victim.
    if (text != texts_.end() && text->second == std::prev(order_.end())) texts_.erase(text);
    // The shape is the key's prefix of length shapeSize. It is dropped once its last variant is
    // evicted.
    const auto shape = shapes_.find(victim.key.substr(0, victim.shapeSize));
    if (shape != shapes_.end() && --shape->second.variants == 0) shapes_.erase(shape);
    used_ -= victim.bytes;
    order_.pop_back();
  }
}

void ProgramCache::SetLimits(std::size_t entries, std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_ = entries;
  bytes_ = bytes;
  Trim();
}

CacheStats ProgramCache::Stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  CacheStats stats;
  stats.hits = hits_;
  stats.misses = misses_;
  stats.size = order_.size();
  stats.bytes = used_;
  stats.shapes = shapes_.size();
  return stats;
}

// Resets the counters as well as the entries; the limits stay as they were.
void ProgramCache::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  index_.clear();
  texts_.clear();
  order_.clear();
  shapes_.clear();
  used_ = 0;
  hits_ = 0;
  misses_ = 0;
}

std::optional<ResultSet> Run(const Program& program, const Dialect& dialect,
                             Connection& connection, const Hooks& hooks,
                             const std::vector<Value>& literals) {
  // If Run raises, the interpreter's destructor rolls back the open transaction.
  Interpreter interpreter(program, dialect, connection, hooks, literals);
  return interpreter.Run();
}

}  // namespace lum::tsql
