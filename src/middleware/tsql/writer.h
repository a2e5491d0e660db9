// The text writer the dialects share: it walks the statements of the batch
// tree and writes target SQL, asking a Flavor for the few places where the
// targets differ (names, variables, the functions, conversions, `+`, the
// blank-padded comparison).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "middleware/tsql/ast.h"
#include "middleware/tsql/backend.h"

namespace lum::tsql {

// What a Transact-SQL expression is known to yield before it runs.
enum class StaticType { Unknown, Number, Text };

// A Transact-SQL function the dialects know. A function not in the table is
// refused: the name a text gives never reaches the target as written.
struct FunctionDef {
  const char* name;    // T-SQL name, lower-case
  const char* target;  // the SQLite function written for it
  std::size_t minArgs;
  std::size_t maxArgs;
  StaticType type;
  bool aggregate;  // takes DISTINCT (and count takes *)
};

// The known function a call names; nullptr for an unknown, bracketed or
// quoted name.
const FunctionDef* FindFunction(const Expr& e);

// What the static type of `e` is known to be.
StaticType TypeOf(const Expr& e);

// True for the text types of convert (varchar, char, ...).
bool IsTextType(const std::string& type);

class Flavor {
 public:
  virtual ~Flavor() = default;
  // The dialect whose parameters (literals, variables) the texts name.
  virtual const Dialect& Owner() const = 0;
  // A column, alias or table part written as a name.
  virtual std::string Ident(std::string_view name) const = 0;
  // A result column's alias (its name in the answer).
  virtual std::string Alias(std::string_view name) const { return Ident(name); }
  // A dotted object name as written (`db..t`, `a.col`).
  virtual std::string Name(const std::vector<std::string>& parts) const = 0;
  // Whether string literals may be bound as parameters everywhere; a target
  // that types a parameter by where it stands binds them only opposite a
  // column (`col = 'x'`, `col in ('x')`) and as the value of a column
  // (insert values, update set), where a parameter takes the column's type
  // as the written literal would.
  virtual bool StringParameters() const { return true; }
  // A number literal bound as parameter `name`.
  virtual std::string BoundNumber(const std::string& name) const { return name; }
  // `left [not] in` the items of list parameter `name` (Dialect::ListValue),
  // with `left` of static type `type` and items that hold numbers
  // (`numbers`), texts (`texts`) or both; empty when the target cannot read
  // such a list exactly as it reads the items written one by one, which
  // they then are.
  virtual std::string BoundList(const std::string& left, StaticType type, const std::string& name, bool negated,
                                bool numbers, bool texts) const = 0;
  // A variable (@v) or system variable (@@v) in an expression.
  virtual std::string Variable(const Expr& e) const = 0;
  // Appended to the first operand of `in`, `between` and a simple `case`
  // whose sides can be text, so trailing blanks are ignored; empty when the
  // target's text types do it.
  virtual std::string Padding() const = 0;
  // A comparison (`= <> < > <= >=`) whose sides can both be text, with
  // trailing blanks ignored.
  virtual std::string PaddedComparison(const std::string& l, const std::string& op, const std::string& r,
                                       const Expr& le, const Expr& re) const = 0;
  // What follows an `order by` item: T-SQL sorts NULL before every value.
  virtual std::string OrderSuffix(bool descending) const { return descending ? " DESC" : ""; }
  // A call of known function `f` with its written arguments (arity and
  // DISTINCT checked); datediff's unit comes as a quoted literal.
  virtual std::string Call(const FunctionDef& f, const Expr& e, const std::vector<std::string>& args) const = 0;
  // The name the target's texts call the conversion or addition helper
  // `name` by: "varchar", "int", "float", "numeric", "datetime", "add".
  virtual std::string Helper(std::string_view name) const = 0;
  // convert(e.text(e.typeArgs), x), through the helpers. Raises lum::Error
  // for a type the helpers cannot convert to.
  std::string Convert(const Expr& e, const std::string& x) const;
  // `a + b` of the given static types: the target's own `||` or `+` where
  // both types are known, else the helper that adds numbers or joins texts.
  std::string Add(const std::string& l, const std::string& r, StaticType lt, StaticType rt) const;
  // The left side of `like`.
  virtual std::string LikeSubject(const std::string& text, StaticType type) const = 0;
  // What follows an unaliased result column `e` written as `text`: empty,
  // or an ` AS name` giving it the name the answer must carry.
  virtual std::string UnnamedColumn(const Expr& e, const std::string& text) const = 0;
};

// Statement writers: `literals` as in Dialect (may be null: every literal is
// written into the text).
std::string WriteQuery(const Flavor& flavor, const Select& select, LiteralUse* literals);
std::string WriteInsert(const Flavor& flavor, const Statement& insert, LiteralUse* literals);
std::string WriteUpdate(const Flavor& flavor, const Statement& update, LiteralUse* literals);
std::string WriteDelete(const Flavor& flavor, const Statement& del, LiteralUse* literals);
std::string WriteCondition(const Flavor& flavor, const Expr& condition, LiteralUse* literals);
// One expression with every literal written.
std::string WriteExpression(const Flavor& flavor, const Expr& e);

// A dialect whose statements the shared writer writes in its flavor.
class WrittenDialect : public Dialect {
 public:
  std::string Query(const Select& select, LiteralUse* literals) const final {
    return WriteQuery(TextFlavor(), select, literals);
  }
  std::string Insert(const Statement& insert, LiteralUse* literals) const final {
    return WriteInsert(TextFlavor(), insert, literals);
  }
  std::string Update(const Statement& update, LiteralUse* literals) const final {
    return WriteUpdate(TextFlavor(), update, literals);
  }
  std::string Delete(const Statement& del, LiteralUse* literals) const final {
    return WriteDelete(TextFlavor(), del, literals);
  }
  std::string Condition(const Expr& condition, LiteralUse* literals) const final {
    return WriteCondition(TextFlavor(), condition, literals);
  }

 protected:
  // The flavor the statements are written in.
  virtual const Flavor& TextFlavor() const = 0;
};

// The SQLite flavor (sqlite_backend.cpp): the name SQLite gives an unnamed
// column is the text of its expression there.
const Flavor& SqliteFlavor();

}  // namespace lum::tsql
