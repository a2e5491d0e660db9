#include "middleware/tsql/interpreter.h"

#include <cmath>
#include <map>

#include "middleware/tsql/parser.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum::tsql {
namespace {

class Translator {
 public:
  Translator(const Dialect& dialect, std::vector<std::string>* texts)
      : dialect_(dialect), texts_(texts) {}

  void Statements(std::vector<Statement>& statements) {
    for (Statement& s : statements) One(s);
  }

  // True when the batch holds begin, commit or rollback transaction.
  bool transactions() const { return transactions_; }

 private:
  int Add(std::string text) {
    const auto it = seen_.find(text);
    if (it != seen_.end()) return it->second;
    const int index = static_cast<int>(texts_->size());
    seen_.emplace(text, index);
    texts_->push_back(std::move(text));
    return index;
  }

  void One(Statement& s) {
    switch (s.kind) {
      case Statement::Kind::Query:
      case Statement::Kind::Assign:
        s.sql = Add(dialect_.Query(*s.select));
        break;
      case Statement::Kind::Declare:
        if (s.select) s.sql = Add(dialect_.Query(*s.select));
        break;
      case Statement::Kind::Insert: s.sql = Add(dialect_.Insert(s)); break;
      case Statement::Kind::Update: s.sql = Add(dialect_.Update(s)); break;
      case Statement::Kind::Delete: s.sql = Add(dialect_.Delete(s)); break;
      case Statement::Kind::If:
        s.sql = Add(dialect_.Condition(*s.expr));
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
  std::map<std::string, int> seen_;
  bool transactions_ = false;
};

std::string ValueText(const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return FormatNumber(*d);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return {};
}

// `v` converted to a variable of type `decl`, as assignment converts it.
Value Convert(const Value& v, const VarDecl& decl) {
  if (std::holds_alternative<std::monostate>(v)) return v;
  switch (decl.type) {
    case VarType::Integer: {
      if (const auto* d = std::get_if<double>(&v)) {
        const double t = std::trunc(*d);
        if (!(t >= -9.2e18 && t <= 9.2e18)) throw Error("Arithmetic overflow error converting to int");
        return static_cast<std::int64_t>(t);
      }
      if (const auto* s = std::get_if<std::string>(&v)) {
        const auto i = ParseInteger(*s);
        if (!i) throw Error("Conversion failed when converting a value to int");
        return *i;
      }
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

class Interpreter {
 public:
  Interpreter(const Program& program, const Dialect& dialect, Connection& connection,
              const Hooks& hooks)
      : program_(program),
        dialect_(dialect),
        connection_(connection),
        hooks_(hooks),
        errorName_(dialect.Parameter("error", true)),
        rowcountName_(dialect.Parameter("rowcount", true)),
        trancountName_(dialect.Parameter("trancount", true)) {}

  ~Interpreter() {
    if (open_) {
      try {
        connection_.Execute(dialect_.Rollback(), {});
      } catch (const Error&) {
        // The caller sees the original failure; the session checks the connection again.
      }
    }
  }
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  std::optional<ResultSet> Run() {
    for (const std::string& text : program_.texts) connection_.Prepare(text);
    for (const VarDecl& v : program_.batch.variables) {
      decls_[v.name] = v;
      bindings_[dialect_.Parameter(v.name, false)] = std::monostate{};
    }
    bindings_[errorName_] = std::int64_t{0};
    bindings_[rowcountName_] = std::int64_t{0};
    bindings_[trancountName_] = std::int64_t{0};
    for (const Statement& s : program_.batch.statements) Execute(s);
    if (trancount_ > 0) {
      throw Error("The batch ended inside an open transaction; all of its changes were rolled back");
    }
    if (open_) {
      connection_.Execute(dialect_.Commit(), {});
      open_ = false;
    }
    return std::move(last_);
  }

 private:
  void SetRowcount(std::int64_t rows) { bindings_[rowcountName_] = rows; }

  // Opens the batch's transaction unless it is open or the batch is a single read.
  void Open() {
    if (open_ || program_.single) return;
    connection_.Execute(program_.batch.writes ? dialect_.BeginWrite() : dialect_.BeginRead(), {});
    open_ = true;
  }

  void Assign(const std::string& name, const Value& value) {
    bindings_[dialect_.Parameter(name, false)] = Convert(value, decls_.at(name));
  }

  const Value& VariableValue(const std::string& name) {
    return bindings_[dialect_.Parameter(name, false)];
  }

  // A procedure argument or a rowcount: a constant or a variable.
  Value Constant(const Expr& e) {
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
    const auto row = connection_.LastRow(program_.texts[s.sql], bindings_, rowcount_);
    SetRowcount(row ? 1 : 0);
    if (!row) return;
    for (std::size_t i = 0; i < s.targets.size() && i < row->size(); ++i) {
      Assign(s.targets[i], (*row)[i]);
    }
  }

  void Execute(const Statement& s) {
    switch (s.kind) {
      case Statement::Kind::Noop: break;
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
        for (const VarDecl& d : s.decls) bindings_[dialect_.Parameter(d.name, false)] = std::monostate{};
        if (s.select) AssignFromQuery(s);
        break;
      case Statement::Kind::Assign: AssignFromQuery(s); break;
      case Statement::Kind::Query: {
        Open();
        last_ = connection_.Query(program_.texts[s.sql], bindings_, rowcount_);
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
        if (trancount_ == 0) connection_.Execute(dialect_.Savepoint(), {});
        ++trancount_;
        break;
      case Statement::Kind::CommitTran:
        if (trancount_ == 0) {
          throw Error("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION");
        }
        if (--trancount_ == 0) connection_.Execute(dialect_.ReleaseSavepoint(), {});
        break;
      case Statement::Kind::RollbackTran:
        if (trancount_ == 0) {
          throw Error("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION");
        }
        connection_.Execute(dialect_.RollbackToSavepoint(), {});
        connection_.Execute(dialect_.ReleaseSavepoint(), {});
        trancount_ = 0;
        break;
      case Statement::Kind::Exec: {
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
    bindings_[errorName_] = std::int64_t{0};
    bindings_[trancountName_] = trancount_;
  }

  const Program& program_;
  const Dialect& dialect_;
  Connection& connection_;
  const Hooks& hooks_;
  const std::string errorName_;
  const std::string rowcountName_;
  const std::string trancountName_;
  Bindings bindings_;
  std::map<std::string, VarDecl> decls_;
  std::optional<ResultSet> last_;
  std::int64_t rowcount_ = 0;
  std::int64_t trancount_ = 0;
  bool open_ = false;
};

}  // namespace

std::shared_ptr<const Program> Compile(std::string_view text, const Dialect& dialect) {
  auto program = std::make_shared<Program>();
  program->batch = Parse(text);
  Translator translator(dialect, &program->texts);
  translator.Statements(program->batch.statements);
  program->objects = ObjectsOf(program->batch);
  program->single =
      !program->batch.writes && program->texts.size() <= 1 && !translator.transactions();
  return program;
}

std::shared_ptr<const Program> ProgramCache::Get(std::string_view text, const Dialect& dialect) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = index_.find(text);
    if (it != index_.end()) {
      order_.splice(order_.begin(), order_, it->second);
      ++hits_;
      return it->second->second;
    }
    ++misses_;
  }
  std::shared_ptr<const Program> program = Compile(text, dialect);
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = index_.find(text);
  if (it != index_.end()) return it->second->second;
  order_.emplace_front(std::string(text), program);
  index_.emplace(order_.front().first, order_.begin());
  while (order_.size() > capacity_) {
    index_.erase(order_.back().first);
    order_.pop_back();
  }
  return program;
}

CacheStats ProgramCache::Stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  CacheStats stats;
  stats.hits = hits_;
  stats.misses = misses_;
  stats.size = order_.size();
  return stats;
}

void ProgramCache::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  index_.clear();
  order_.clear();
  hits_ = 0;
  misses_ = 0;
}

std::optional<ResultSet> Run(const Program& program, const Dialect& dialect,
                             Connection& connection, const Hooks& hooks) {
  Interpreter interpreter(program, dialect, connection, hooks);
  return interpreter.Run();
}

}  // namespace lum::tsql
