/*
 * Turns parsed T-SQL trees (Expr, Select, Statement) into SQL text for a target, asking a Flavor
 * for names, conversions, function calls, padding and other dialect-specific pieces. Each Write*
 * entry point builds one Writer, which walks the tree recursively and decides for each literal
 * whether it becomes a numbered parameter or stays in the text. That decision is recorded in an
 * optional LiteralUse, whose parameter and in-place counts are capped. A Written guard raises a
 * mutable counter; while any guard lives, literals are written in place. TypeOf guesses a static
 * type from the expression's kind and from column-name prefixes. That guess chooses between
 * blank-padded text comparisons and plain ones, and between `||` and `+`.
 */
#include "middleware/tsql/writer.h"

#include <set>

#include "middleware/tsql/lexer.h"
#include "middleware/tsql/sqlite_backend.h"
#include "protocol/error.h"

namespace lum::tsql {
namespace {

// Folds only ASCII a–z, so bytes of multibyte UTF-8 characters pass through unchanged; used for
// keywords such as set operators, joins and and/or.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Built-in T-SQL functions that FindFunction accepts, matched on the lowercased name; each row
// also carries a second name handed to Flavor::Call, the inclusive argument bounds, the static
// result type used by TypeOf, and whether DISTINCT is allowed. min, max, getdate and isnull are
// Unknown, and TypeOf gives isnull the type of its first argument instead.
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

// Type names that Convert maps to the varchar helper and that TypeOf treats as Text; kDateTypes
// map to the datetime helper and type as Unknown.
const std::set<std::string> kTextTypes = {"char", "varchar", "nchar", "nvarchar",
                                          "text", "ntext", "sysname"};
const std::set<std::string> kDateTypes = {"datetime", "date", "smalldatetime", "datetime2"};

class Writer {
 public:
  // `flavor` is held by reference and must outlive the Writer; `literals` may be null, in which
  // case no literal is ever bound or counted.
  Writer(const Flavor& flavor, LiteralUse* literals) : flavor_(flavor), literals_(literals) {}

  std::string Expression(const Expr& e) const {
    switch (e.kind) {
      case Expr::Kind::Null: return "NULL";
      case Expr::Kind::Number:
      case Expr::Kind::String: return Literal(e);
      case Expr::Kind::Name: return flavor_.Name(e.parts);
      case Expr::Kind::Star: return e.parts.empty() ? "*" : flavor_.Name(e.parts) + ".*";
      // Plain and system variables are both rendered by the flavor, which receives the whole Expr.
      case Expr::Kind::Variable:
      case Expr::Kind::SystemVariable: return flavor_.Variable(e);
      case Expr::Kind::Unary:
        // Only `not` is spelled as a keyword; any other unary operator text is written as parsed,
        // before its parenthesised operand.
        if (e.text == "not") return "(NOT " + Expression(*e.args[0]) + ")";
        return "(" + e.text + " " + Expression(*e.args[0]) + ")";
      case Expr::Kind::Binary: return BinaryText(e);
      case Expr::Kind::Function: return FunctionText(e);
      case Expr::Kind::Convert: return flavor_.Convert(e, Expression(*e.args[0]));
      // With an operand, args are [operand, when1, then1, ..., else?]; without one, they start at
      // the first WHEN. For example, `case x when 'a' then 1 when 'b' then 2 else 3 end` gives six
      // args with hasElse. So end = 5 and whens = {args[1], args[3]}, and x is padded when it and
      // either when may be text; the loop then writes pairs (1,2) and (3,4) and stops at i = 5.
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
      // Left side is padded if it and any item may be text. A column on the left first tries one
      // bound list parameter; otherwise each item is written, string items opposite a column
      // typed, and each non-literal item counted as a value in place.
      case Expr::Kind::InList: {
        std::vector<const Expr*> items;
        for (std::size_t i = 1; i < e.args.size(); ++i) items.push_back(e.args[i].get());
        const std::string left = Padded(*e.args[0], items);
        const bool column = e.args[0]->kind == Expr::Kind::Name;
        if (column) {
          std::string bound = BoundList(e, left);
          if (!bound.empty()) return bound;
        }
        // Reached when the left is not a column, or when BoundList declined.
        std::string out = "(" + left + (e.negated ? " NOT IN (" : " IN (");
        for (std::size_t i = 1; i < e.args.size(); ++i) {
          BrakeStep();
          if (e.args[i]->literal < 0) CountInPlace();
          if (i > 1) out += ", ";
          out += column ? Typed(*e.args[i]) : Expression(*e.args[i]);
        }
        return out + "))";
      }
      case Expr::Kind::InQuery:
        // Only the left side's type is checked here; the subquery's column is not inspected, so a
        // left side of Unknown type gets padding too.
        return "(" + Expression(*e.args[0]) + (MayBeText(*e.args[0]) ? flavor_.Padding() : "") +
               (e.negated ? " NOT IN (" : " IN (") + Query(*e.query) + "))";
      case Expr::Kind::Between:
        // The subject is padded when it and either bound may be text.
        return "(" + Padded(*e.args[0], {e.args[1].get(), e.args[2].get()}) + (e.negated ? " NOT BETWEEN " : " BETWEEN ") +
               Expression(*e.args[1]) + " AND " + Expression(*e.args[2]) + ")";
      case Expr::Kind::Like: {
        // The subject's expression is written before the Written guard, so its literals may still
        // become parameters; only the pattern and ESCAPE are forced into the text.
        std::string out = "(" + flavor_.LikeSubject(Expression(*e.args[0]), TypeOf(*e.args[0])) +
                          (e.negated ? " NOT LIKE " : " LIKE ");
        const Written written(*this);  // a written pattern lets the target use an index
        out += Expression(*e.args[1]);
        if (e.args.size() > 2) out += " ESCAPE " + Expression(*e.args[2]);
        return out + ")";
      }
      case Expr::Kind::IsNull:
        return "(" + Expression(*e.args[0]) + (e.negated ? " IS NOT NULL)" : " IS NULL)");
      case Expr::Kind::Paren: return "(" + Expression(*e.args[0]) + ")";
    }
    // Reached only for a kind the switch does not list.
    throw Error("Unsupported expression");
  }

  // Cores are joined by their set operators in order: setOps[i-1] sits between cores i-1 and i.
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
        out += Expression(*s.orderBy[i].expr) + flavor_.OrderSuffix(s.orderBy[i].descending);
      }
    }
    // TOP becomes LIMIT only on a single-core select, with its value written in place; any TOP in
    // a multi-core select raises lum::Error instead.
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

  // An operand that stands opposite a column or as a column's value: a
  // string literal there takes the column's type also as a parameter.
  std::string Typed(const Expr& e) const { return e.kind == Expr::Kind::String ? Literal(e, true) : Expression(e); }

  // While one lives, literals are written into the text.
  struct Written {
    // Guards nest by counting, so literals stay in place until the outermost guard dies; copying
    // is deleted so each increment has exactly one decrement.
    explicit Written(const Writer& w) : writer(w) { ++writer.written_; }
    ~Written() { --writer.written_; }
    Written(const Written&) = delete;
    Written& operator=(const Written&) = delete;
    const Writer& writer;
  };

 private:
  std::string Literal(const Expr& e, bool typed = false) const {
    const Dialect& owner = flavor_.Owner();
    // A literal binds only when it has a literal index, no Written guard is active, and the
    // parameter cap is not reached. A string also needs to be typed or allowed by the flavor; a
    // number needs NumberValue to accept its text. Otherwise a tracked literal is logged as
    // written and counted in place.
    const bool parameter = literals_ != nullptr && e.literal >= 0 && written_ == 0 &&
                           literals_->parameters.size() < kMaxLiteralParameters &&
                           (e.kind == Expr::Kind::String ? typed || flavor_.StringParameters()
                                                         : owner.NumberValue(e.text).has_value());
    if (parameter) {
      literals_->parameters.push_back(e.literal);
      const std::string name = owner.LiteralParameter(e.literal);
      // Number parameters are wrapped by the flavor's BoundNumber; string parameters go out as the
      // bare name.
      return e.kind == Expr::Kind::String ? name : flavor_.BoundNumber(name);
    }
    if (literals_ != nullptr && e.literal >= 0) {
      literals_->written.push_back(e.literal);
      CountInPlace();
    }
    // Strings are quoted; numbers keep their source text exactly.
    return e.kind == Expr::Kind::String ? QuoteLiteral(e.text) : e.text;
  }

  // Counts one value written in place; raises lum::Error past kMaxValuesInPlace.
  void CountInPlace() const {
    // Pre-increment means the count reaching kMaxValuesInPlace + 1 throws, so exactly
    // kMaxValuesInPlace values in place are allowed.
    if (literals_ != nullptr && ++literals_->inPlace > kMaxValuesInPlace) {
      throw Error("The text holds more than " + std::to_string(kMaxValuesInPlace) +
                  " values that cannot be bound (a long in list binds whole numbers and texts opposite a column)");
    }
  }

  // The `in` list `e` opposite a column as one list parameter, when it has
  // kMinListItems or more items, all of them literals that can be bound;
  // empty otherwise.
  std::string BoundList(const Expr& e, const std::string& left) const {
    const std::size_t count = e.args.size() - 1;
    // No list is bound when literals are not tracked, a Written guard is active, or there are
    // fewer than kMinListItems items.
    if (literals_ == nullptr || written_ > 0 || count < kMinListItems) return {};
    const Dialect& owner = flavor_.Owner();
    const int first = e.args[1]->literal;
    bool numbers = false;
    bool texts = false;
    for (std::size_t i = 1; i < e.args.size(); ++i) {
      BrakeStep();
      const Expr& item = *e.args[i];
      // Items must carry consecutive literal indices starting at the first one, e.g. 4, 5, 6; a
      // gap, a non-literal, or a number NumberValue rejects falls back to a written list.
      if (item.literal < 0 || item.literal != first + static_cast<int>(i - 1)) return {};
      if (item.kind == Expr::Kind::String) {
        texts = true;
      } else if (item.kind == Expr::Kind::Number && owner.NumberValue(item.text)) {
        numbers = true;
      } else {
        return {};
      }
    }
    // The list is named by the first literal's parameter. The flavor may still return empty, in
    // which case nothing is recorded and the caller writes the items one by one.
    std::string out =
        flavor_.BoundList(left, TypeOf(*e.args[0]), owner.LiteralParameter(first), e.negated, numbers, texts);
    if (!out.empty()) literals_->lists.push_back({first, static_cast<int>(count)});
    return out;
  }

  std::string BinaryText(const Expr& e) const {
    const bool comparison = IsComparison(e.text);
    // In a comparison, the side opposite a column Name goes through Typed, so `vc_code = '600000'`
    // can bind the string as a typed parameter.
    const std::string l = comparison && e.args[1]->kind == Expr::Kind::Name ? Typed(*e.args[0]) : Expression(*e.args[0]);
    const std::string r = comparison && e.args[0]->kind == Expr::Kind::Name ? Typed(*e.args[1]) : Expression(*e.args[1]);
    if (e.text == "+") return flavor_.Add(l, r, TypeOf(*e.args[0]), TypeOf(*e.args[1]));
    // XOR as (l | r) - (l & r): for 6 ^ 3 that is 7 - 2 = 5.
    if (e.text == "^") return "((" + l + " | " + r + ") - (" + l + " & " + r + "))";
    if (comparison && MayBeText(*e.args[0]) && MayBeText(*e.args[1])) {
      return flavor_.PaddedComparison(l, e.text, r, *e.args[0], *e.args[1]);
    }
    // Only and/or are uppercased; other operators are emitted as parsed.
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

  // The operand's text with the blank-padded comparison when it and any of
  // `others` can be text.
  std::string Padded(const Expr& e, const std::vector<const Expr*>& others) const {
    // Padding is appended only when this operand may be text and at least one of `others` may be
    // too; an empty `others` never pads.
    std::string out = Expression(e);
    if (!MayBeText(e)) return out;
    for (const Expr* o : others) {
      if (MayBeText(*o)) return out + flavor_.Padding();
    }
    return out;
  }

  std::string FunctionText(const Expr& e) const {
    if (e.star) {
      // Only an unquoted count accepts `*`, matched case-insensitively.
      if (e.quoted || Lower(e.text) != "count") throw Error("'*' is only allowed in count(*)");
      return "count(*)";
    }
    const FunctionDef* f = FindFunction(e);
    if (f == nullptr) throw Error("'" + e.text + "' is not a recognized built-in function name");
    // Argument counts are checked against inclusive bounds, so round takes 2 or 3 and getdate
    // exactly 0.
    if (e.args.size() < f->minArgs || e.args.size() > f->maxArgs) {
      throw Error("The " + std::string(f->name) + " function requires " + std::to_string(f->minArgs) +
                  (f->maxArgs > f->minArgs ? " to " + std::to_string(f->maxArgs) : "") + " arguments");
    }
    if (e.distinct && !f->aggregate) {
      throw Error("DISTINCT is only allowed in an aggregate function, not in " + std::string(f->name));
    }
    std::vector<std::string> args;
    std::size_t first = 0;
    // The datepart is passed as a lowercased quoted string, whether written as a bare one-part
    // name or a string: `datediff(Day, a, b)` gives args 'day', a, b.
    if (std::string_view(f->name) == "datediff") {
      const Expr& part = *e.args[0];
      if (part.kind == Expr::Kind::Name && part.parts.size() == 1) {
        args.push_back(QuoteLiteral(Lower(part.parts[0])));
      } else if (part.kind == Expr::Kind::String) {
        args.push_back(QuoteLiteral(Lower(part.text)));
      } else {
        throw Error("Invalid datepart in datediff");
      }
      first = 1;
    }
    // Remaining arguments use Expression, not Typed, so string literals bind only where the flavor
    // allows untyped string parameters.
    for (std::size_t i = first; i < e.args.size(); ++i) args.push_back(Expression(*e.args[i]));
    return flavor_.Call(*f, e, args);
  }

  std::string Core(const SelectCore& c) const {
    std::string out = c.distinct ? "SELECT DISTINCT " : "SELECT ";
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      if (i) out += ", ";
      const SelectItem& item = c.items[i];
      // Unnamed items are written under Written, so the column's name in SQLite matches the
      // expression text, not a parameter name.
      if (item.alias.empty() && item.variable.empty()) {
        const Written written(*this);  // SQLite names the column by the expression's text
        const std::string text = Expression(*item.expr);
        out += text + flavor_.UnnamedColumn(*item.expr, text);
      } else {
        out += Expression(*item.expr);
      }
      // An item assigned to a variable never gets an AS, even when it has an alias.
      if (!item.alias.empty() && item.variable.empty()) out += " AS " + flavor_.Alias(item.alias);
    }
    if (!c.from.empty()) {
      out += " FROM ";
      for (std::size_t g = 0; g < c.from.size(); ++g) {
        if (g) out += ", ";
        const FromGroup& group = c.from[g];
        // A join chain is parenthesised only when it shares FROM with other comma groups; a single
        // group is written bare.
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
    // A derived table's query is written by the same Writer, so its literals share this
    // statement's LiteralUse and caps.
    std::string out = ref.subquery ? "(" + Query(*ref.subquery) + ")" : flavor_.Name(ref.name.parts);
    if (!ref.alias.empty()) out += " AS " + flavor_.Ident(ref.alias);
    return out;
  }

  const Flavor& flavor_;
  LiteralUse* literals_;
  // Mutable so const methods and Written guards on a const Writer can change it.
  mutable int written_ = 0;
};

}  // namespace

const FunctionDef* FindFunction(const Expr& e) {
  // Starred and quoted names never match, so they are reported as unrecognized functions.
  if (e.star || e.quoted) return nullptr;
  const std::string name = Lower(e.text);
  for (const FunctionDef& f : kFunctions) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

bool IsTextType(const std::string& type) { return kTextTypes.count(type) > 0; }

std::string Flavor::Convert(const Expr& e, const std::string& x) const {
  static const std::set<std::string> kIntTypes = {"int", "integer", "bigint", "smallint", "tinyint", "bit"};
  const std::string& type = e.text;
  if (IsTextType(type)) {
    // Length is passed only when the first type argument is positive; otherwise the helper gets
    // the value alone.
    if (!e.typeArgs.empty() && e.typeArgs[0] > 0) {
      return Helper("varchar") + "(" + x + ", " + std::to_string(e.typeArgs[0]) + ")";
    }
    return Helper("varchar") + "(" + x + ")";
  }
  if (kIntTypes.count(type)) return Helper("int") + "(" + x + ")";
  if (type == "float" || type == "real") return Helper("float") + "(" + x + ")";
  if (type == "numeric" || type == "decimal") {
    // Precision defaults to 18 and scale to 0, and must satisfy 1 ≤ p ≤ 38 and 0 ≤ s ≤ p:
    // decimal(10, 2) gives numeric(x, 10, 2), while decimal(5, 6) throws.
    const long long p = e.typeArgs.empty() ? 18 : e.typeArgs[0];
    const long long s = e.typeArgs.size() < 2 ? 0 : e.typeArgs[1];
    if (p < 1 || p > 38 || s < 0 || s > p) throw Error("Invalid numeric precision or scale");
    return Helper("numeric") + "(" + x + ", " + std::to_string(p) + ", " + std::to_string(s) + ")";
  }
  // Money types map to the numeric helper with fixed precision 19 and scale 4.
  if (type == "money" || type == "smallmoney") return Helper("numeric") + "(" + x + ", 19, 4)";
  if (kDateTypes.count(type)) return Helper("datetime") + "(" + x + ")";
  throw Error("Unsupported conversion to '" + type + "'");
}

std::string Flavor::Add(const std::string& l, const std::string& r, StaticType lt, StaticType rt) const {
  // Two texts concatenate with `||`, two numbers add with `+`, and any mixed or Unknown pair goes
  // to the add helper.
  if (lt == StaticType::Text && rt == StaticType::Text) return "(" + l + " || " + r + ")";
  if (lt == StaticType::Number && rt == StaticType::Number) return "(" + l + " + " + r + ")";
  return Helper("add") + "(" + l + ", " + r + ")";
}

StaticType TypeOf(const Expr& e) {
  switch (e.kind) {
    case Expr::Kind::Number: return StaticType::Number;
    case Expr::Kind::String: return StaticType::Text;
    case Expr::Kind::Name: {
      // Types a column by its last name part's prefix: l_workgroup_id and en_current_balance are
      // Number, vc_stock_code and c_exchange_type are Text; other names are Unknown.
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
    // Unary is always Number here, including `not`.
    case Expr::Kind::Unary: return StaticType::Number;
    case Expr::Kind::Binary:
      if (e.text == "+") {
        const StaticType l = TypeOf(*e.args[0]);
        const StaticType r = TypeOf(*e.args[1]);
        // `+` keeps a type only when both sides agree; Text + Number is Unknown. Every other
        // binary operator, comparisons and and/or included, is Number.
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
      // Date conversions are Unknown, so comparisons on them are padded; any non-text, non-date
      // conversion counts as Number.
      if (kDateTypes.count(e.text)) return StaticType::Unknown;
      return StaticType::Number;
    case Expr::Kind::Paren: return TypeOf(*e.args[0]);
    // Case, subqueries, Null, Star, Like, In and similar kinds are Unknown.
    default: return StaticType::Unknown;
  }
}

std::string WriteQuery(const Flavor& flavor, const Select& select, LiteralUse* literals) {
  return Writer(flavor, literals).Query(select);
}

std::string WriteInsert(const Flavor& flavor, const Statement& s, LiteralUse* literals) {
  Writer w(flavor, literals);
  std::string out = "INSERT INTO " + flavor.Name(s.table.parts);
  if (!s.columns.empty()) {
    out += " (";
    for (std::size_t i = 0; i < s.columns.size(); ++i) {
      if (i) out += ", ";
      out += flavor.Ident(s.columns[i]);
    }
    out += ")";
  }
  if (s.select) return out + " " + w.Query(*s.select);
  out += " VALUES ";
  for (std::size_t r = 0; r < s.values.size(); ++r) {
    BrakeStep();
    if (r) out += ", ";
    out += "(";
    for (std::size_t i = 0; i < s.values[r].size(); ++i) {
      if (i) out += ", ";
      // Each value stands as a column's value, so string literals go through Typed.
      out += w.Typed(*s.values[r][i]);
    }
    out += ")";
  }
  return out;
}

std::string WriteUpdate(const Flavor& flavor, const Statement& s, LiteralUse* literals) {
  Writer w(flavor, literals);
  std::string out = "UPDATE " + flavor.Name(s.table.parts) + " SET ";
  for (std::size_t i = 0; i < s.sets.size(); ++i) {
    if (i) out += ", ";
    // Set values are typed like insert values; the WHERE uses plain Expression.
    out += flavor.Ident(s.sets[i].first) + " = " + w.Typed(*s.sets[i].second);
  }
  if (s.where) out += " WHERE " + w.Expression(*s.where);
  return out;
}

std::string WriteDelete(const Flavor& flavor, const Statement& s, LiteralUse* literals) {
  std::string out = "DELETE FROM " + flavor.Name(s.table.parts);
  if (s.where) out += " WHERE " + Writer(flavor, literals).Expression(*s.where);
  return out;
}

std::string WriteCondition(const Flavor& flavor, const Expr& condition, LiteralUse* literals) {
  // Evaluates a condition as a one-row select yielding 1 or 0, with its literals bound like any
  // other statement's.
  return "SELECT CASE WHEN " + Writer(flavor, literals).Expression(condition) + " THEN 1 ELSE 0 END";
}

std::string WriteExpression(const Flavor& flavor, const Expr& e) {
  // With no LiteralUse and an active Written guard, every literal goes into the text and nothing
  // is counted.
  const Writer w(flavor, nullptr);
  const Writer::Written written(w);
  return w.Expression(e);
}

}  // namespace lum::tsql
