// The batch parser's expressions: boolean operators, predicates, arithmetic,
// primaries, function calls and CASE.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "middleware/tsql/parser_internal.h"

namespace lum::tsql::detail {

// Precedence rises down the chain: OR, AND, NOT, predicates, additive, multiplicative, unary,
// primary. Each binary level loops, so "a or b or c" groups as (a or b) or c. DepthGuard bounds
// the recursion through parentheses and nested expressions.
ExprPtr Parser::ParseExpr() {
  DepthGuard guard(*this);
  ExprPtr left = ParseAnd();
  while (AcceptWord("or")) left = Binary("or", std::move(left), ParseAnd());
  return left;
}

ExprPtr Parser::ParseAnd() {
  ExprPtr left = ParseNot();
  while (AcceptWord("and")) left = Binary("and", std::move(left), ParseNot());
  return left;
}

ExprPtr Parser::ParseNot() {
  DepthGuard guard(*this);
  // NOT recurses, so "not not x" nests, and the guard bounds long chains of NOT.
  if (AcceptWord("not")) {
    auto e = Make(Expr::Kind::Unary, "not");
    e->args.push_back(ParseNot());
    return Seal(std::move(e));
  }
  return ParsePredicate();
}

ExprPtr Parser::ParsePredicate() {
  if (AcceptWord("exists")) {
    ExpectSymbol("(");
    // EXISTS must hold a select in parentheses.
    if (!PeekWord("select")) Fail(Peek());
    auto e = Make(Expr::Kind::Exists);
    e->query = ParseSelect(false);
    ExpectSymbol(")");
    return Seal(std::move(e));
  }
  ExprPtr left = ParseAdditive();
  const Token& t = Peek();
  if (t.kind == TokenKind::Symbol) {
    // != is stored as <>, !< as >= and !> as <=, so later stages see only six comparison
    // operators.
    static const std::map<std::string, std::string> comparisons = {
        {"=", "="},   {"<>", "<>"}, {"!=", "<>"}, {"<", "<"},   {">", ">"},
        {"<=", "<="}, {">=", ">="}, {"!<", ">="}, {"!>", "<="},
    };
    const auto it = comparisons.find(t.text);
    if (it != comparisons.end()) {
      Next();
      // Both sides are additive expressions, so each predicate takes one comparison.
      return Binary(it->second, std::move(left), ParseAdditive());
    }
  }
  bool negated = false;
  // NOT is taken here only when IN, LIKE or BETWEEN follows, which leaves every other use of NOT
  // to ParseNot.
  if (PeekWord("not") && (PeekWord("in", 1) || PeekWord("like", 1) || PeekWord("between", 1))) {
    Next();
    negated = true;
  }
  if (AcceptWord("in")) {
    ExpectSymbol("(");
    ExprPtr e;
    // args[0] always holds the tested value, followed by the list values or the subquery.
    if (PeekWord("select")) {
      e = Make(Expr::Kind::InQuery);
      e->args.push_back(std::move(left));
      e->query = ParseSelect(false);
    } else {
      e = Make(Expr::Kind::InList);
      e->args.push_back(std::move(left));
      do {
        e->args.push_back(ParseExpr());
      } while (AcceptSymbol(","));
    }
    ExpectSymbol(")");
    e->negated = negated;
    return Seal(std::move(e));
  }
  if (AcceptWord("like")) {
    auto e = Make(Expr::Kind::Like);
    e->args.push_back(std::move(left));
    e->args.push_back(ParseAdditive());
    // An ESCAPE clause becomes the optional third argument.
    if (AcceptWord("escape")) e->args.push_back(ParseAdditive());
    e->negated = negated;
    return Seal(std::move(e));
  }
  if (AcceptWord("between")) {
    auto e = Make(Expr::Kind::Between);
    e->args.push_back(std::move(left));
    // The bounds are additive expressions, so ParseAnd does not take the AND of BETWEEN. In "x
    // between 1 and 2 and y = 3", the second AND stays the boolean one.
    e->args.push_back(ParseAdditive());
    ExpectWord("and");
    e->args.push_back(ParseAdditive());
    e->negated = negated;
    return Seal(std::move(e));
  }
  if (negated) Fail(Peek());
  if (AcceptWord("is")) {
    auto e = Make(Expr::Kind::IsNull);
    // "is not null" sets negated.
    e->negated = AcceptWord("not");
    ExpectWord("null");
    e->args.push_back(std::move(left));
    return Seal(std::move(e));
  }
  return left;
}

ExprPtr Parser::ParseAdditive() {
  ExprPtr left = ParseMultiplicative();
  // + - & | ^ share one level and group to the left, so "1 - 2 + 3" is (1 - 2) + 3. Multiplication
  // binds tighter: "1 + 2 * 3" is 1 + (2 * 3).
  while (PeekSymbol("+") || PeekSymbol("-") || PeekSymbol("&") || PeekSymbol("|") ||
         PeekSymbol("^")) {
    const std::string op = Next().text;
    left = Binary(op, std::move(left), ParseMultiplicative());
  }
  return left;
}

ExprPtr Parser::ParseMultiplicative() {
  ExprPtr left = ParseUnary();
  while (PeekSymbol("*") || PeekSymbol("/") || PeekSymbol("%")) {
    const std::string op = Next().text;
    left = Binary(op, std::move(left), ParseUnary());
  }
  return left;
}

ExprPtr Parser::ParseUnary() {
  DepthGuard guard(*this);
  // Sign and bitwise NOT nest by recursion, as in "- -x".
  if (PeekSymbol("-") || PeekSymbol("+") || PeekSymbol("~")) {
    auto e = Make(Expr::Kind::Unary, Next().text);
    e->args.push_back(ParseUnary());
    return Seal(std::move(e));
  }
  return ParsePrimary();
}

ExprPtr Parser::ParsePrimary() {
  const Token& t = Peek();
  switch (t.kind) {
    case TokenKind::Number:
    case TokenKind::String: {
      auto e = Make(t.kind == TokenKind::Number ? Expr::Kind::Number : Expr::Kind::String, t.text);
      // The literal's ordinal from the lexer carries over to the node.
      e->literal = t.literal;
      Next();
      return e;
    }
    case TokenKind::Variable: {
      const VarDecl& d = Declared(t);
      Next();
      auto e = Make(Expr::Kind::Variable, d.name);
      e->varType = d.type;
      return e;
    }
    case TokenKind::SystemVariable: {
      const std::string name = t.lower.substr(2);
      // Only @@error, @@rowcount and @@trancount are accepted.
      if (name != "error" && name != "rowcount" && name != "trancount") {
        FailAt(t, "Unsupported system variable '" + t.text + "'");
      }
      Next();
      return Make(Expr::Kind::SystemVariable, name);
    }
    case TokenKind::Symbol:
      if (t.text == "(") {
        Next();
        ExprPtr e;
        // A parenthesised select becomes a scalar Subquery; anything else becomes a Paren node
        // around one expression.
        if (PeekWord("select")) {
          e = Make(Expr::Kind::Subquery);
          e->query = ParseSelect(false);
        } else {
          e = Make(Expr::Kind::Paren);
          e->args.push_back(ParseExpr());
        }
        ExpectSymbol(")");
        return Seal(std::move(e));
      }
      Fail(t);
    case TokenKind::Word:
      break;
    case TokenKind::End:
      Fail(t);
  }
  // Quoted words skip the keyword checks, so [select] or "case" are read as names. LEFT and RIGHT
  // pass as functions only when "(" follows them.
  if (!t.quoted) {
    if (t.lower == "null") {
      Next();
      return Make(Expr::Kind::Null);
    }
    if (t.lower == "case") return ParseCase();
    const bool function = (t.lower == "left" || t.lower == "right") && PeekSymbol("(", 1);
    if (IsReserved(t) && !function) Fail(t);
  }
  // Any word followed by "(" is parsed as a call.
  if (PeekSymbol("(", 1)) return ParseFunction();
  auto e = Make(Expr::Kind::Name);
  e->parts.push_back(Next().text);
  // Dotted parts build a name, and ".." stores an empty part, so "db..t.c" gives {"db", "", "t",
  // "c"}. "t.*" ends as a Star node holding the parts before the star. More than four parts fail.
  while (AcceptSymbol(".")) {
    if (PeekSymbol(".")) {
      e->parts.push_back("");
      continue;
    }
    if (AcceptSymbol("*")) {
      e->kind = Expr::Kind::Star;
      return e;
    }
    const Token& part = Next();
    if (part.kind != TokenKind::Word) Fail(part);
    e->parts.push_back(part.text);
  }
  if (e->parts.size() > 4 || e->parts.back().empty()) Fail(t);
  return e;
}

ExprPtr Parser::ParseFunction() {
  const Token& nameToken = Next();
  const std::string name = nameToken.lower;
  ExpectSymbol("(");
  // CONVERT(type, expr) and CAST(expr AS type) produce the same Convert node. The lower-case type
  // goes in text, its arguments go in typeArgs, and the value is the node's one argument.
  if (name == "convert" || name == "cast") {
    auto e = Make(Expr::Kind::Convert);
    if (name == "convert") {
      e->text = ParseTypeName(&e->typeArgs);
      ExpectSymbol(",");
      e->args.push_back(ParseExpr());
      if (PeekSymbol(",")) FailAt(Peek(), "CONVERT with a style is not supported");
    } else {
      e->args.push_back(ParseExpr());
      ExpectWord("as");
      e->text = ParseTypeName(&e->typeArgs);
    }
    ExpectSymbol(")");
    return Seal(std::move(e));
  }
  auto e = Make(Expr::Kind::Function, nameToken.text);
  e->quoted = nameToken.quoted;
  // An empty argument list returns at once, with no args.
  if (AcceptSymbol(")")) return e;
  // count(*) sets star instead of adding an argument.
  if (name == "count" && PeekSymbol("*")) {
    Next();
    ExpectSymbol(")");
    e->star = true;
    return e;
  }
  if (AcceptWord("distinct")) {
    e->distinct = true;
  } else {
    // ALL is accepted and ignored.
    AcceptWord("all");
  }
  do {
    e->args.push_back(ParseExpr());
  } while (AcceptSymbol(","));
  ExpectSymbol(")");
  return Seal(std::move(e));
}

ExprPtr Parser::ParseCase() {
  ExpectWord("case");
  auto e = Make(Expr::Kind::Case);
  // The args are laid out as an optional operand, then WHEN/THEN pairs, then an optional ELSE. For
  // example, "case x when 1 then 'a' else 'b' end" gives {x, 1, 'a', 'b'} with hasOperand and
  // hasElse set. At least one WHEN is required.
  if (!PeekWord("when")) {
    e->hasOperand = true;
    e->args.push_back(ParseExpr());
  }
  if (!PeekWord("when")) Fail(Peek());
  while (AcceptWord("when")) {
    e->args.push_back(ParseExpr());
    ExpectWord("then");
    e->args.push_back(ParseExpr());
  }
  if (AcceptWord("else")) {
    e->hasElse = true;
    e->args.push_back(ParseExpr());
  }
  ExpectWord("end");
  return Seal(std::move(e));
}

}  // namespace lum::tsql::detail
