#include "middleware/tsql/sqlite_backend.h"

#include <sqlite3.h>

#include <set>

#include "middleware/db/sqlite_storage.h"
#include "middleware/tsql/lexer.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum::tsql {
namespace {

// What a Transact-SQL expression is known to yield before it runs.
enum class StaticType { Unknown, Number, Text };

// Collation of the blank-padded comparisons of T-SQL ('a' = 'a  ').
constexpr const char* kBlankPadded = " COLLATE RTRIM";

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string Ident(std::string_view name) {
  bool bare = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_';
    if (!ok) bare = false;
  }
  if (bare && sqlite3_keyword_check(name.data(), static_cast<int>(name.size())) == 0) {
    return std::string(name);
  }
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string NamePath(const std::vector<std::string>& parts) {
  std::vector<std::string> names;
  std::size_t i = 0;
  if (parts.size() >= 3 && (parts[1].empty() || Lower(parts[1]) == "dbo")) {
    names.push_back(parts[0] + "__" + parts[2]);
    i = 3;
  }
  for (; i < parts.size(); ++i) {
    if (parts[i].empty()) throw Error("Invalid object name '" + parts[0] + "..'");
    names.push_back(parts[i]);
  }
  std::string out;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k) out += '.';
    out += Ident(names[k]);
  }
  return out;
}

// The Transact-SQL functions the dialect knows, each with the SQLite function
// it writes. A function not in this table is refused: the name a text gives
// never reaches SQLite as written.
struct FunctionDef {
  const char* name;    // T-SQL name, lower-case
  const char* target;  // SQLite function written for it
  std::size_t minArgs;
  std::size_t maxArgs;
  StaticType type;
  bool aggregate;      // takes DISTINCT (and count takes *)
};

const FunctionDef kFunctions[] = {
    {"count", "count", 1, 1, StaticType::Number, true},
    {"sum", "sum", 1, 1, StaticType::Number, true},
    {"avg", "avg", 1, 1, StaticType::Number, true},
    {"min", "min", 1, 1, StaticType::Unknown, true},
    {"max", "max", 1, 1, StaticType::Unknown, true},
    {"abs", "abs", 1, 1, StaticType::Number, false},
    {"round", "tsql_round", 2, 3, StaticType::Number, false},
    {"floor", "floor", 1, 1, StaticType::Number, false},
    {"ceiling", "tsql_ceiling", 1, 1, StaticType::Number, false},
    {"power", "tsql_power", 2, 2, StaticType::Number, false},
    {"sqrt", "tsql_sqrt", 1, 1, StaticType::Number, false},
    {"sign", "tsql_sign", 1, 1, StaticType::Number, false},
    {"charindex", "charindex", 2, 3, StaticType::Number, false},
    {"datediff", "datediff", 3, 3, StaticType::Number, false},
    {"len", "length", 1, 1, StaticType::Number, false},
    {"datalength", "tsql_datalength", 1, 1, StaticType::Number, false},
    {"getdate", "getdate", 0, 0, StaticType::Unknown, false},
    {"isnull", "ifnull", 2, 2, StaticType::Unknown, false},
    {"upper", "upper", 1, 1, StaticType::Text, false},
    {"lower", "lower", 1, 1, StaticType::Text, false},
    {"ltrim", "ltrim", 1, 1, StaticType::Text, false},
    {"rtrim", "rtrim", 1, 1, StaticType::Text, false},
    {"substring", "substr", 3, 3, StaticType::Text, false},
    {"replace", "replace", 3, 3, StaticType::Text, false},
    {"left", "tsql_left", 2, 2, StaticType::Text, false},
    {"right", "tsql_right", 2, 2, StaticType::Text, false},
    {"space", "tsql_space", 1, 1, StaticType::Text, false},
    {"replicate", "tsql_replicate", 2, 2, StaticType::Text, false},
    {"str", "tsql_str", 1, 3, StaticType::Text, false},
};

// The known function a call names; nullptr for a bracketed or quoted name.
const FunctionDef* FindFunction(const Expr& e) {
  if (e.star || e.quoted) return nullptr;
  const std::string name = Lower(e.text);
  for (const FunctionDef& f : kFunctions) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

const std::set<std::string> kTextTypes = {"char", "varchar", "nchar", "nvarchar",
                                          "text", "ntext", "sysname"};
const std::set<std::string> kIntTypes = {"int", "integer", "bigint", "smallint", "tinyint", "bit"};
const std::set<std::string> kDateTypes = {"datetime", "date", "smalldatetime", "datetime2"};

class Writer {
 public:
  explicit Writer(LiteralUse* literals) : literals_(literals) {}

  std::string Expression(const Expr& e) const {
    switch (e.kind) {
      case Expr::Kind::Null: return "NULL";
      case Expr::Kind::Number:
      case Expr::Kind::String: return Literal(e);
      case Expr::Kind::Name: return NamePath(e.parts);
      case Expr::Kind::Star: return e.parts.empty() ? "*" : NamePath(e.parts) + ".*";
      case Expr::Kind::Variable: return SqliteDialect::Instance().Parameter(e.text, false);
      case Expr::Kind::SystemVariable: return SqliteDialect::Instance().Parameter(e.text, true);
      case Expr::Kind::Unary:
        if (e.text == "not") return "(NOT " + Expression(*e.args[0]) + ")";
        return "(" + e.text + " " + Expression(*e.args[0]) + ")";
      case Expr::Kind::Binary: return BinaryText(e);
      case Expr::Kind::Function: return FunctionText(e);
      case Expr::Kind::Convert: return ConvertText(e);
      case Expr::Kind::Case: {
        std::string out = "CASE";
        std::size_t i = 0;
        if (e.hasOperand) {
          std::vector<const Expr*> whens;
          const std::size_t end = e.args.size() - (e.hasElse ? 1 : 0);
          for (std::size_t w = 1; w < end; w += 2) whens.push_back(e.args[w].get());
          out += " " + Padded(*e.args[i++], whens);
        }
        const std::size_t whenEnd = e.args.size() - (e.hasElse ? 1 : 0);
        for (; i + 1 < e.args.size() && i < whenEnd; i += 2) {
          out += " WHEN " + Expression(*e.args[i]) + " THEN " + Expression(*e.args[i + 1]);
        }
        if (e.hasElse) out += " ELSE " + Expression(*e.args.back());
        return out + " END";
      }
      case Expr::Kind::Exists: return "EXISTS (" + Query(*e.query) + ")";
      case Expr::Kind::Subquery: return "(" + Query(*e.query) + ")";
      case Expr::Kind::InList: {
        std::vector<const Expr*> items;
        for (std::size_t i = 1; i < e.args.size(); ++i) items.push_back(e.args[i].get());
        std::string out = "(" + Padded(*e.args[0], items) + (e.negated ? " NOT IN (" : " IN (");
        for (std::size_t i = 1; i < e.args.size(); ++i) {
          if (i > 1) out += ", ";
          out += Expression(*e.args[i]);
        }
        return out + "))";
      }
      case Expr::Kind::InQuery:
        return "(" + Expression(*e.args[0]) + (MayBeText(*e.args[0]) ? kBlankPadded : "") + (e.negated ? " NOT IN (" : " IN (") +
               Query(*e.query) + "))";
      case Expr::Kind::Between:
        return "(" + Padded(*e.args[0], {e.args[1].get(), e.args[2].get()}) + (e.negated ? " NOT BETWEEN " : " BETWEEN ") +
               Expression(*e.args[1]) + " AND " + Expression(*e.args[2]) + ")";
      case Expr::Kind::Like: {
        std::string out = "(" + Expression(*e.args[0]) + (e.negated ? " NOT LIKE " : " LIKE ");
        const Written written(*this);  // a written pattern lets SQLite use an index
        out += Expression(*e.args[1]);
        if (e.args.size() > 2) out += " ESCAPE " + Expression(*e.args[2]);
        return out + ")";
      }
      case Expr::Kind::IsNull:
        return "(" + Expression(*e.args[0]) + (e.negated ? " IS NOT NULL)" : " IS NULL)");
      case Expr::Kind::Paren: return "(" + Expression(*e.args[0]) + ")";
    }
    throw Error("Unsupported expression");
  }

  std::string Query(const Select& s) const {
    std::string out;
    for (std::size_t i = 0; i < s.cores.size(); ++i) {
      if (i) out += " " + Upper(s.setOps[i - 1]) + " ";
      out += Core(s.cores[i]);
    }
    if (!s.orderBy.empty()) {
      const Written written(*this);  // `order by 2` names a column
      out += " ORDER BY ";
      for (std::size_t i = 0; i < s.orderBy.size(); ++i) {
        if (i) out += ", ";
        out += Expression(*s.orderBy[i].expr);
        if (s.orderBy[i].descending) out += " DESC";
      }
    }
    if (s.cores.size() == 1 && s.cores[0].top) {
      const Written written(*this);
      out += " LIMIT " + Expression(*s.cores[0].top);
    } else {
      for (const SelectCore& core : s.cores) {
        if (core.top) throw Error("TOP in a UNION is not supported");
      }
    }
    return out;
  }

  static StaticType TypeOf(const Expr& e) {
    switch (e.kind) {
      case Expr::Kind::Number: return StaticType::Number;
      case Expr::Kind::String: return StaticType::Text;
      case Expr::Kind::Name: {
        const std::string last = Lower(e.parts.back());
        if (last.rfind("l_", 0) == 0 || last.rfind("en_", 0) == 0) return StaticType::Number;
        if (last.rfind("vc_", 0) == 0 || last.rfind("c_", 0) == 0 || last.rfind("tx_", 0) == 0) {
          return StaticType::Text;
        }
        return StaticType::Unknown;
      }
      case Expr::Kind::Variable:
        if (e.varType == VarType::Integer || e.varType == VarType::Real) return StaticType::Number;
        return e.varType == VarType::Text ? StaticType::Text : StaticType::Unknown;
      case Expr::Kind::SystemVariable:
      case Expr::Kind::Unary: return StaticType::Number;
      case Expr::Kind::Binary:
        if (e.text == "+") {
          const StaticType l = TypeOf(*e.args[0]);
          const StaticType r = TypeOf(*e.args[1]);
          return l == r ? l : StaticType::Unknown;
        }
        return StaticType::Number;
      case Expr::Kind::Function: {
        if (e.star) return StaticType::Number;  // count(*)
        const FunctionDef* f = FindFunction(e);
        if (f == nullptr) return StaticType::Unknown;
        if (std::string_view(f->name) == "isnull" && !e.args.empty()) return TypeOf(*e.args[0]);
        return f->type;
      }
      case Expr::Kind::Convert:
        if (kTextTypes.count(e.text)) return StaticType::Text;
        if (kDateTypes.count(e.text)) return StaticType::Unknown;
        return StaticType::Number;
      case Expr::Kind::Paren: return TypeOf(*e.args[0]);
      default: return StaticType::Unknown;
    }
  }

 private:
  // While one lives, literals are written into the text.
  struct Written {
    explicit Written(const Writer& w) : writer(w) { ++writer.written_; }
    ~Written() { --writer.written_; }
    Written(const Written&) = delete;
    Written& operator=(const Written&) = delete;
    const Writer& writer;
  };

  std::string Literal(const Expr& e) const {
    const bool parameter = literals_ != nullptr && e.literal >= 0 && written_ == 0 &&
                           (e.kind == Expr::Kind::String ||
                            SqliteDialect::Instance().NumberValue(e.text).has_value());
    if (parameter) {
      literals_->parameters.push_back(e.literal);
      return SqliteDialect::Instance().LiteralParameter(e.literal);
    }
    if (literals_ != nullptr && e.literal >= 0) literals_->written.push_back(e.literal);
    return e.kind == Expr::Kind::String ? QuoteLiteral(e.text) : e.text;
  }

  std::string BinaryText(const Expr& e) const {
    const std::string l = Expression(*e.args[0]);
    const std::string r = Expression(*e.args[1]);
    if (e.text == "+") {
      const StaticType lt = TypeOf(*e.args[0]);
      const StaticType rt = TypeOf(*e.args[1]);
      if (lt == StaticType::Text && rt == StaticType::Text) return "(" + l + " || " + r + ")";
      if (lt == StaticType::Number && rt == StaticType::Number) return "(" + l + " + " + r + ")";
      return "tsql_add(" + l + ", " + r + ")";
    }
    if (e.text == "^") return "((" + l + " | " + r + ") - (" + l + " & " + r + "))";
    if (IsComparison(e.text) && MayBeText(*e.args[0]) && MayBeText(*e.args[1])) {
      return "(" + l + " " + e.text + " " + r + kBlankPadded + ")";
    }
    const std::string op = (e.text == "and" || e.text == "or") ? Upper(e.text) : e.text;
    return "(" + l + " " + op + " " + r + ")";
  }

  static bool IsComparison(const std::string& op) {
    return op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=";
  }

  // Whether `e` can yield text. Comparisons where both sides can are written
  // blank-padded (trailing blanks ignored), as T-SQL compares texts; number
  // comparisons keep the default collation, so their indexes stay usable.
  static bool MayBeText(const Expr& e) { return TypeOf(e) != StaticType::Number; }

  // The operand's text with the blank-padded collation when it and any of
  // `others` can be text.
  std::string Padded(const Expr& e, const std::vector<const Expr*>& others) const {
    std::string out = Expression(e);
    if (!MayBeText(e)) return out;
    for (const Expr* o : others) {
      if (MayBeText(*o)) return out + kBlankPadded;
    }
    return out;
  }

  std::string Arguments(const Expr& e) const {
    std::string out;
    for (std::size_t i = 0; i < e.args.size(); ++i) {
      if (i) out += ", ";
      out += Expression(*e.args[i]);
    }
    return out;
  }

  std::string FunctionText(const Expr& e) const {
    if (e.star) {
      if (e.quoted || Lower(e.text) != "count") throw Error("'*' is only allowed in count(*)");
      return "count(*)";
    }
    const FunctionDef* f = FindFunction(e);
    if (f == nullptr) throw Error("'" + e.text + "' is not a recognized built-in function name");
    if (e.args.size() < f->minArgs || e.args.size() > f->maxArgs) {
      throw Error("The " + std::string(f->name) + " function requires " + std::to_string(f->minArgs) +
                  (f->maxArgs > f->minArgs ? " to " + std::to_string(f->maxArgs) : "") + " arguments");
    }
    if (e.distinct && !f->aggregate) {
      throw Error("DISTINCT is only allowed in an aggregate function, not in " + std::string(f->name));
    }
    const std::string name = f->name;
    if (name == "datediff") {
      const Expr& part = *e.args[0];
      std::string unit;
      if (part.kind == Expr::Kind::Name && part.parts.size() == 1) {
        unit = Lower(part.parts[0]);
      } else if (part.kind == Expr::Kind::String) {
        unit = Lower(part.text);
      } else {
        throw Error("Invalid datepart in datediff");
      }
      return "datediff(" + QuoteLiteral(unit) + ", " + Expression(*e.args[1]) + ", " +
             Expression(*e.args[2]) + ")";
    }
    if (name == "len") return "length(rtrim(" + Expression(*e.args[0]) + ", ' '))";
    if (name == "ltrim" || name == "rtrim") {
      return std::string(f->target) + "(" + Expression(*e.args[0]) + ", ' ')";
    }
    return std::string(f->target) + (e.distinct ? "(DISTINCT " : "(") + Arguments(e) + ")";
  }

  std::string ConvertText(const Expr& e) const {
    const std::string x = Expression(*e.args[0]);
    const std::string& type = e.text;
    if (kTextTypes.count(type)) {
      if (!e.typeArgs.empty() && e.typeArgs[0] > 0) {
        return "tsql_varchar(" + x + ", " + std::to_string(e.typeArgs[0]) + ")";
      }
      return "tsql_varchar(" + x + ")";
    }
    if (kIntTypes.count(type)) return "tsql_int(" + x + ")";
    if (type == "float" || type == "real") return "tsql_float(" + x + ")";
    if (type == "numeric" || type == "decimal") {
      const long long p = e.typeArgs.empty() ? 18 : e.typeArgs[0];
      const long long s = e.typeArgs.size() < 2 ? 0 : e.typeArgs[1];
      if (p < 1 || p > 38 || s < 0 || s > p) throw Error("Invalid numeric precision or scale");
      return "tsql_numeric(" + x + ", " + std::to_string(p) + ", " + std::to_string(s) + ")";
    }
    if (type == "money" || type == "smallmoney") return "tsql_numeric(" + x + ", 19, 4)";
    if (kDateTypes.count(type)) return "tsql_datetime(" + x + ")";
    throw Error("Unsupported conversion to '" + type + "'");
  }

  std::string Core(const SelectCore& c) const {
    std::string out = c.distinct ? "SELECT DISTINCT " : "SELECT ";
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      if (i) out += ", ";
      if (c.items[i].alias.empty() && c.items[i].variable.empty()) {
        const Written written(*this);  // SQLite names the column by the expression's text
        out += Expression(*c.items[i].expr);
      } else {
        out += Expression(*c.items[i].expr);
      }
      if (!c.items[i].alias.empty() && c.items[i].variable.empty()) {
        out += " AS " + Ident(c.items[i].alias);
      }
    }
    if (!c.from.empty()) {
      out += " FROM ";
      for (std::size_t g = 0; g < c.from.size(); ++g) {
        if (g) out += ", ";
        const FromGroup& group = c.from[g];
        const bool wrap = c.from.size() > 1 && group.refs.size() > 1;
        if (wrap) out += "(";
        for (std::size_t r = 0; r < group.refs.size(); ++r) {
          const TableRef& ref = group.refs[r];
          if (r) out += " " + Upper(ref.join) + " ";
          out += Ref(ref);
          if (ref.on) out += " ON " + Expression(*ref.on);
        }
        if (wrap) out += ")";
      }
    }
    if (c.where) out += " WHERE " + Expression(*c.where);
    if (!c.groupBy.empty()) {
      const Written written(*this);  // `group by 1` names a column in SQLite
      out += " GROUP BY ";
      for (std::size_t i = 0; i < c.groupBy.size(); ++i) {
        if (i) out += ", ";
        out += Expression(*c.groupBy[i]);
      }
    }
    if (c.having) out += " HAVING " + Expression(*c.having);
    return out;
  }

  std::string Ref(const TableRef& ref) const {
    std::string out = ref.subquery ? "(" + Query(*ref.subquery) + ")" : NamePath(ref.name.parts);
    if (!ref.alias.empty()) out += " AS " + Ident(ref.alias);
    return out;
  }

  LiteralUse* literals_;
  mutable int written_ = 0;
};

std::string TableText(const TableName& name) { return NamePath(name.parts); }

}  // namespace

std::string QuoteLiteral(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '\'';
  for (char c : value) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

const SqliteDialect& SqliteDialect::Instance() {
  static const SqliteDialect dialect;
  return dialect;
}

std::string SqliteDialect::Query(const Select& select, LiteralUse* literals) const {
  return Writer(literals).Query(select);
}

std::string SqliteDialect::Insert(const Statement& s, LiteralUse* literals) const {
  Writer w(literals);
  std::string out = "INSERT INTO " + TableText(s.table);
  if (!s.columns.empty()) {
    out += " (";
    for (std::size_t i = 0; i < s.columns.size(); ++i) {
      if (i) out += ", ";
      out += Ident(s.columns[i]);
    }
    out += ")";
  }
  if (s.select) return out + " " + w.Query(*s.select);
  out += " VALUES ";
  for (std::size_t r = 0; r < s.values.size(); ++r) {
    if (r) out += ", ";
    out += "(";
    for (std::size_t i = 0; i < s.values[r].size(); ++i) {
      if (i) out += ", ";
      out += w.Expression(*s.values[r][i]);
    }
    out += ")";
  }
  return out;
}

std::string SqliteDialect::Update(const Statement& s, LiteralUse* literals) const {
  Writer w(literals);
  std::string out = "UPDATE " + TableText(s.table) + " SET ";
  for (std::size_t i = 0; i < s.sets.size(); ++i) {
    if (i) out += ", ";
    out += Ident(s.sets[i].first) + " = " + w.Expression(*s.sets[i].second);
  }
  if (s.where) out += " WHERE " + w.Expression(*s.where);
  return out;
}

std::string SqliteDialect::Delete(const Statement& s, LiteralUse* literals) const {
  std::string out = "DELETE FROM " + TableText(s.table);
  if (s.where) out += " WHERE " + Writer(literals).Expression(*s.where);
  return out;
}

std::string SqliteDialect::Condition(const Expr& condition, LiteralUse* literals) const {
  return "SELECT CASE WHEN " + Writer(literals).Expression(condition) + " THEN 1 ELSE 0 END";
}

std::string SqliteDialect::LiteralParameter(int ordinal) const {
  return ":l" + std::to_string(ordinal);
}

std::optional<Value> SqliteDialect::NumberValue(std::string_view text) const {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  const auto value = ParseInteger(text);
  if (!value) return std::nullopt;
  return Value{*value};
}

std::string SqliteDialect::Parameter(const std::string& name, bool system) const {
  return (system ? "@__" : "@") + name;
}

// ---- connection ----

SqliteConnection::SqliteConnection(sqlite3* db, std::size_t capacity)
    : db_(db), capacity_(capacity) {}

SqliteConnection::~SqliteConnection() {
  for (auto& [text, entry] : cache_) sqlite3_finalize(entry.stmt);
}

void SqliteConnection::Fail() const { throw Error(sqlite3_errmsg(db_)); }

sqlite3_stmt* SqliteConnection::Get(const std::string& text) {
  auto it = cache_.find(text);
  if (it != cache_.end()) {
    order_.splice(order_.begin(), order_, it->second.position);
    it->second.generation = generation_;
    return it->second.stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()) + 1,
                         SQLITE_PREPARE_PERSISTENT, &stmt, &tail) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    Fail();
  }
  if (stmt == nullptr || (tail != nullptr && *tail != '\0')) {
    sqlite3_finalize(stmt);
    throw Error("Internal error: the translated text is not one statement");
  }
  order_.push_front(text);
  Entry entry;
  entry.stmt = stmt;
  entry.generation = generation_;
  entry.position = order_.begin();
  cache_.emplace(text, entry);
  while (cache_.size() > capacity_) {
    auto victim = cache_.find(order_.back());
    if (victim->second.generation == generation_) break;
    sqlite3_finalize(victim->second.stmt);
    cache_.erase(victim);
    order_.pop_back();
  }
  return stmt;
}

void SqliteConnection::Prepare(const std::string& text) { Get(text); }

void SqliteConnection::Bind(sqlite3_stmt* stmt, const Bindings& bindings) {
  const int count = sqlite3_bind_parameter_count(stmt);
  for (int i = 1; i <= count; ++i) {
    const char* name = sqlite3_bind_parameter_name(stmt, i);
    const auto it = name ? bindings.find(std::string_view(name)) : bindings.end();
    int rc = SQLITE_OK;
    if (it == bindings.end() || std::holds_alternative<std::monostate>(it->second)) {
      rc = sqlite3_bind_null(stmt, i);
    } else if (const auto* n = std::get_if<std::int64_t>(&it->second)) {
      rc = sqlite3_bind_int64(stmt, i, *n);
    } else if (const auto* d = std::get_if<double>(&it->second)) {
      rc = sqlite3_bind_double(stmt, i, *d);
    } else {
      const std::string& s = std::get<std::string>(it->second);
      rc = sqlite3_bind_text(stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) Fail();
  }
}

namespace {

// Resets a statement when the run ends, however it ends.
struct ResetOnExit {
  explicit ResetOnExit(sqlite3_stmt* s) : stmt(s) {}
  ~ResetOnExit() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;
  sqlite3_stmt* stmt;
};

std::optional<std::string> CellText(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT: return FormatNumber(sqlite3_column_double(stmt, i));
    case SQLITE_BLOB: {
      const void* p = sqlite3_column_blob(stmt, i);
      return std::string(static_cast<const char*>(p), p ? sqlite3_column_bytes(stmt, i) : 0);
    }
    default: {
      const unsigned char* p = sqlite3_column_text(stmt, i);
      return std::string(reinterpret_cast<const char*>(p), p ? sqlite3_column_bytes(stmt, i) : 0);
    }
  }
}

Value CellValue(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL: return std::monostate{};
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
    default: return *CellText(stmt, i);
  }
}

}  // namespace

ResultSet SqliteConnection::Query(const std::string& text, const Bindings& bindings,
                                  std::int64_t limit) {
  sqlite3_stmt* stmt = Get(text);
  ResetOnExit reset(stmt);
  Bind(stmt, bindings);
  ResultSet result;
  std::size_t bytes = 0;
  const int columns = sqlite3_column_count(stmt);
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    result.columns.emplace_back(name ? name : "");
  }
  while (limit <= 0 || static_cast<std::int64_t>(result.rows.size()) < limit) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) Fail();
    auto& row = result.rows.emplace_back();
    row.reserve(columns);
    for (int i = 0; i < columns; ++i) {
      row.push_back(CellText(stmt, i));
      bytes += (row.back() ? row.back()->size() : 0) + 1;
    }
    if (resultLimit_ > 0 && bytes > resultLimit_) {
      throw Error(std::string(kResultTooLarge) + " of " + std::to_string(resultLimit_) + " bytes");
    }
  }
  return result;
}

std::optional<std::vector<Value>> SqliteConnection::LastRow(const std::string& text,
                                                            const Bindings& bindings,
                                                            std::int64_t limit) {
  sqlite3_stmt* stmt = Get(text);
  ResetOnExit reset(stmt);
  Bind(stmt, bindings);
  std::optional<std::vector<Value>> last;
  const int columns = sqlite3_column_count(stmt);
  std::int64_t rows = 0;
  while (limit <= 0 || rows < limit) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) Fail();
    ++rows;
    std::vector<Value> row;
    row.reserve(columns);
    for (int i = 0; i < columns; ++i) row.push_back(CellValue(stmt, i));
    last = std::move(row);
  }
  return last;
}

std::int64_t SqliteConnection::Execute(const std::string& text, const Bindings& bindings) {
  sqlite3_stmt* stmt = Get(text);
  ResetOnExit reset(stmt);
  Bind(stmt, bindings);
  while (true) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) Fail();
  }
  return sqlite3_changes64(db_);
}

bool SqliteConnection::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::unique_ptr<Connection> MakeSqliteConnection(mwdb::Conn* db) {
  sqlite3* handle = mwdb::SqliteHandle(db);
  RegisterFunctions(handle);
  return std::make_unique<SqliteConnection>(handle);
}

}  // namespace lum::tsql
