// The batch parser: statements and their parts, the height checks of the
// trees it builds, and the entry points Parse and SplitStatements.
#include "middleware/tsql/parser.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "middleware/tsql/lexer.h"
#include "middleware/tsql/parser_internal.h"

namespace lum::tsql {
namespace detail {

// Statements follow each other with no separator, so the loop parses until it reaches the End
// token. Declared variables and the writes flag build up in the parser across all statements, and
// are copied out only after every statement has parsed.
Batch Parser::Run() {
  Batch batch;
  while (Peek().kind != TokenKind::End) batch.statements.push_back(ParseStatement());
  batch.variables = declOrder_;
  batch.writes = writes_;
  return batch;
}

// Records the height of a node whose children are complete; refuses a
// tree higher than kMaxHeight.
ExprPtr Parser::Seal(ExprPtr e) const {
  // The height is one more than the highest child. Children are sealed, or built as leaves, before
  // their parent, so one pass over the direct children is enough. Example: children of heights 2
  // and 5 give a height of 6, and any result above kMaxHeight fails the whole parse.
  int below = 0;
  for (const ExprPtr& a : e->args) below = std::max(below, a->height);
  if (e->query) below = std::max(below, e->query->height);
  e->height = below + 1;
  if (e->height > kMaxHeight) TooDeep();
  return e;
}

// Applies the same rule to a select. Every expression slot of every core, the derived tables in
// FROM and the ORDER BY items all count as children; take skips empty slots such as an absent
// WHERE.
void Parser::Seal(Select& s) const {
  int below = 0;
  auto take = [&below](const ExprPtr& e) {
    if (e) below = std::max(below, e->height);
  };
  for (const SelectCore& core : s.cores) {
    take(core.top);
    for (const SelectItem& item : core.items) take(item.expr);
    for (const FromGroup& group : core.from) {
      for (const TableRef& ref : group.refs) {
        take(ref.on);
        if (ref.subquery) below = std::max(below, ref.subquery->height);
      }
    }
    take(core.where);
    for (const ExprPtr& g : core.groupBy) take(g);
    take(core.having);
  }
  for (const OrderItem& o : s.orderBy) take(o.expr);
  s.height = below + 1;
  if (s.height > kMaxHeight) TooDeep();
}

const VarDecl& Parser::Declared(const Token& t) const {
  // The key is the lower-case text without its leading @, so @Total and @total name the same
  // variable. The VarDecl returned is the one the declaration stored.
  const std::string name = t.lower.substr(1);
  const auto it = declared_.find(name);
  if (it == declared_.end()) {
    FailAt(t, "Must declare the scalar variable \"" + t.text + "\"");
  }
  return it->second;
}

Statement Parser::ParseStatement() {
  // DepthGuard bounds how deeply statements nest, since they recurse through IF and BEGIN blocks.
  DepthGuard guard(*this);
  const std::size_t firstToken = pos_;
  const Token& first = Peek();
  // A statement must open with an unquoted keyword; [select] or "select" counts as a name, not a
  // statement.
  if (first.kind != TokenKind::Word || first.quoted) Fail(first);
  const std::string w = first.lower;
  Statement s;
  if (w == "select") {
    s = ParseSelectStatement();
  } else if (w == "insert") {
    s = ParseInsert();
  } else if (w == "update") {
    s = ParseUpdate();
  } else if (w == "delete") {
    s = ParseDelete();
  } else if (w == "set") {
    s = ParseSet();
  } else if (w == "declare") {
    s = ParseDeclare();
  } else if (w == "if") {
    s = ParseIf();
  } else if (w == "begin") {
    s = ParseBegin();
  } else if (w == "commit" || w == "rollback") {
    Next();
    s.kind = (w == "commit") ? Statement::Kind::CommitTran : Statement::Kind::RollbackTran;
    // Accepts commit, commit tran, commit transaction and commit work, followed by an optional
    // transaction name, e.g. "rollback tran t1".
    if (!AcceptWord("tran") && !AcceptWord("transaction")) AcceptWord("work");
    if (IsIdentifier(Peek())) Next();
  } else if (w == "exec" || w == "execute") {
    s = ParseExec();
  } else {
    Fail(first);
  }
  // Every branch consumes at least its keyword, so pos_ - 1 is the statement's last token. The
  // span runs from the start of the first token to the end of that last token, which is exactly
  // the text SplitStatements cuts out, with surrounding blanks excluded.
  s.begin = first.offset;
  const Token& last = tokens_[pos_ - 1];
  s.end = last.offset + last.size;
  s.firstToken = firstToken;
  s.endToken = pos_;
  return s;
}

Statement Parser::ParseSelectStatement() {
  Statement s;
  s.select = ParseSelect(true);
  // Each item either assigns to a variable or returns a column. Mixing the two, as in "select @a =
  // x, y from t", fails, and so does assigning in a union of several cores. The assignment targets
  // come from the single core, in item order.
  bool assigns = false;
  bool returns = false;
  for (const SelectCore& core : s.select->cores) {
    for (const SelectItem& item : core.items) {
      (item.variable.empty() ? returns : assigns) = true;
    }
  }
  if (assigns) {
    if (returns || s.select->cores.size() > 1) {
      FailAt(Peek(), "A SELECT statement that assigns a value to a variable must not be "
                     "combined with data-retrieval operations");
    }
    s.kind = Statement::Kind::Assign;
    for (const SelectItem& item : s.select->cores[0].items) s.targets.push_back(item.variable);
  } else {
    s.kind = Statement::Kind::Query;
  }
  return s;
}

Statement Parser::ParseInsert() {
  Statement s;
  s.kind = Statement::Kind::Insert;
  // writes_ is set as soon as the statement is recognised, and it stays set for the rest of the
  // batch.
  writes_ = true;
  ExpectWord("insert");
  AcceptWord("into");
  s.table = ParseTableName();
  // A "(" after the table opens a column list only when the token after it is not select.
  if (PeekSymbol("(") && !PeekWord("select", 1)) {
    Next();
    do {
      const Token& c = Next();
      if (!IsIdentifier(c)) Fail(c);
      s.columns.push_back(c.text);
    } while (AcceptSymbol(","));
    ExpectSymbol(")");
  }
  if (AcceptWord("values")) {
    do {
      ExpectSymbol("(");
      std::vector<ExprPtr> row;
      do {
        row.push_back(ParseExpr());
      } while (AcceptSymbol(","));
      ExpectSymbol(")");
      // With a column list, every row must match its length, so "(a, b) values (1, 2, 3)" fails.
      // Without a column list, rows are not compared here.
      if (!s.columns.empty() && row.size() != s.columns.size()) {
        FailAt(Peek(), "The number of values does not match the number of columns");
      }
      s.values.push_back(std::move(row));
    } while (AcceptSymbol(","));
  } else if (PeekWord("select")) {
    s.select = ParseSelect(false);
  } else {
    Fail(Peek());
  }
  return s;
}

Statement Parser::ParseUpdate() {
  Statement s;
  s.kind = Statement::Kind::Update;
  writes_ = true;
  ExpectWord("update");
  s.table = ParseTableName();
  TrySkipHint();
  ExpectWord("set");
  do {
    const Token& c = Peek();
    if (!IsIdentifier(c)) Fail(c);
    std::string column = Next().text;
    // A qualified column keeps only its last part, so "t.price = 1" sets price.
    while (AcceptSymbol(".")) {
      const Token& part = Next();
      if (part.kind != TokenKind::Word) Fail(part);
      column = part.text;
    }
    ExpectSymbol("=");
    s.sets.emplace_back(column, ParseExpr());
  } while (AcceptSymbol(","));
  if (PeekWord("from")) FailAt(Peek(), "UPDATE with FROM is not supported");
  if (AcceptWord("where")) s.where = ParseExpr();
  return s;
}

Statement Parser::ParseDelete() {
  Statement s;
  s.kind = Statement::Kind::Delete;
  writes_ = true;
  ExpectWord("delete");
  AcceptWord("from");
  s.table = ParseTableName();
  TrySkipHint();
  if (PeekWord("from")) FailAt(Peek(), "DELETE with a second FROM is not supported");
  if (AcceptWord("where")) s.where = ParseExpr();
  return s;
}

Statement Parser::ParseSet() {
  Statement s;
  ExpectWord("set");
  const Token& t = Peek();
  // "set @v = expr" becomes the same Assign shape as a one-item select assignment, so later stages
  // handle both forms alike.
  if (t.kind == TokenKind::Variable) {
    const VarDecl& d = Declared(t);
    Next();
    ExpectSymbol("=");
    s.kind = Statement::Kind::Assign;
    s.select = std::make_unique<Select>();
    SelectCore core;
    SelectItem item;
    item.variable = d.name;
    item.expr = ParseExpr();
    core.items.push_back(std::move(item));
    s.select->cores.push_back(std::move(core));
    s.targets.push_back(d.name);
  } else if (AcceptWord("rowcount")) {
    const Token& v = Peek();
    if (v.kind == TokenKind::Number) {
      // Only an unsigned integer literal of at most 18 digits is accepted, which always fits a
      // signed 64-bit value. "1.5", "1E3" and any 19-digit count fail.
      if (v.text.find_first_not_of("0123456789") != std::string::npos || v.text.size() > 18) {
        Fail(v);
      }
      s.expr = Make(Expr::Kind::Number, v.text);
    } else if (v.kind == TokenKind::Variable) {
      const VarDecl& d = Declared(v);
      s.expr = Make(Expr::Kind::Variable, d.name);
      s.expr->varType = d.type;
    } else {
      Fail(v);
    }
    // The value token is consumed only after it has been checked.
    Next();
    s.kind = Statement::Kind::SetRowcount;
  } else if (AcceptWord("transaction")) {
    ExpectWord("isolation");
    ExpectWord("level");
    if (AcceptWord("read")) {
      if (!AcceptWord("uncommitted") && !AcceptWord("committed")) Fail(Peek());
    } else if (AcceptWord("repeatable")) {
      ExpectWord("read");
    } else if (!AcceptWord("serializable") && !AcceptWord("snapshot")) {
      Fail(Peek());
    }
    // Isolation levels, like the NOCOUNT and XACT_ABORT switches below, are parsed in full but
    // become Noop statements.
    s.kind = Statement::Kind::Noop;
  } else if (PeekWord("nocount") || PeekWord("xact_abort")) {
    Next();
    if (!AcceptWord("on") && !AcceptWord("off")) Fail(Peek());
    s.kind = Statement::Kind::Noop;
  } else {
    FailAt(t, "Unsupported SET option");
  }
  return s;
}

// Reads a type name with its optional (n) or (p, s); returns it lower-case.
std::string Parser::ParseTypeName(std::vector<long long>* typeArgs) {
  // "max" is stored as -1. Numeric arguments must be plain digits, nine at most, so std::stoll
  // cannot overflow and the value later fits an int. For example, "varchar(10)" gives {10} and
  // "decimal(18, 2)" gives {18, 2}. typeArgs is written only when parentheses follow the name.
  const Token& t = Next();
  if (t.kind != TokenKind::Word) Fail(t);
  std::string type = t.lower;
  if (AcceptSymbol("(")) {
    do {
      const Token& a = Next();
      if (IsWord(a, "max")) {
        typeArgs->push_back(-1);
      } else if (a.kind == TokenKind::Number &&
                 a.text.find_first_not_of("0123456789") == std::string::npos &&
                 a.text.size() <= 9) {
        typeArgs->push_back(std::stoll(a.text));
      } else {
        Fail(a);
      }
    } while (AcceptSymbol(","));
    ExpectSymbol(")");
  }
  return type;
}

bool Parser::TypeOf(const std::string& type, const std::vector<long long>& args, VarDecl* d) {
  static const std::set<std::string> ints = {"int", "integer", "bigint", "smallint", "tinyint",
                                             "bit"};
  static const std::set<std::string> reals = {"numeric", "decimal", "money", "smallmoney",
                                              "float", "real"};
  static const std::set<std::string> texts = {"char",  "varchar", "nchar",    "nvarchar",
                                              "text",  "ntext",   "sysname",  "datetime",
                                              "date",  "time",    "datetime2", "smalldatetime"};
  // Each type falls into Integer, Real or Text, and dates and times count as Text. numeric and
  // decimal take their scale from the second argument, or 0 when it is absent: decimal(18, 2) has
  // scale 2 and decimal(10) has scale 0. The money types have scale 4. Any other type returns
  // false, for the caller to report.
  if (ints.count(type)) {
    d->type = VarType::Integer;
  } else if (reals.count(type)) {
    d->type = VarType::Real;
    if (type == "numeric" || type == "decimal") d->scale = args.size() >= 2 ? int(args[1]) : 0;
    if (type == "money" || type == "smallmoney") d->scale = 4;
  } else if (texts.count(type)) {
    d->type = VarType::Text;
  } else {
    return false;
  }
  return true;
}

Statement Parser::ParseDeclare() {
  Statement s;
  s.kind = Statement::Kind::Declare;
  ExpectWord("declare");
  SelectCore init;
  do {
    const Token& v = Next();
    if (v.kind != TokenKind::Variable) Fail(v);
    VarDecl d;
    d.name = v.lower.substr(1);
    AcceptWord("as");
    const Token& typeToken = Peek();
    std::vector<long long> typeArgs;
    const std::string type = ParseTypeName(&typeArgs);
    if (!TypeOf(type, typeArgs, &d)) FailAt(typeToken, "Unsupported variable type '" + type + "'");
    // declared_ lives for the whole batch, so a name declared in an earlier statement cannot be
    // declared again.
    if (declared_.count(d.name)) {
      FailAt(v, "The variable name '" + v.text + "' has already been declared");
    }
    ExprPtr value;
    // The initial value is parsed before the variable is entered. So "declare @a int = @a" fails
    // as undeclared, while a later variable in the same list may use an earlier one.
    if (AcceptSymbol("=")) value = ParseExpr();
    declared_[d.name] = d;
    declOrder_.push_back(d);
    s.decls.push_back(d);
    if (value) {
      SelectItem item;
      item.variable = d.name;
      item.expr = std::move(value);
      init.items.push_back(std::move(item));
      s.targets.push_back(d.name);
    }
  } while (AcceptSymbol(","));
  // All the initialisers of one DECLARE form a single select core, assigned in declaration order.
  // When there are none, the statement only declares.
  if (!init.items.empty()) {
    s.select = std::make_unique<Select>();
    s.select->cores.push_back(std::move(init));
  }
  return s;
}

Statement Parser::ParseIf() {
  Statement s;
  s.kind = Statement::Kind::If;
  ExpectWord("if");
  s.expr = ParseExpr();
  // Each branch is a single statement, so more than one needs BEGIN ... END. An ELSE after a
  // nested IF belongs to the inner IF, because the inner ParseIf accepts it first.
  s.children.push_back(ParseStatement());
  if (AcceptWord("else")) s.children.push_back(ParseStatement());
  return s;
}

Statement Parser::ParseBegin() {
  Statement s;
  ExpectWord("begin");
  // BEGIN TRAN takes an optional name and has no body.
  if (AcceptWord("tran") || AcceptWord("transaction")) {
    s.kind = Statement::Kind::BeginTran;
    if (IsIdentifier(Peek())) Next();
    return s;
  }
  if (PeekWord("try") || PeekWord("catch") || PeekWord("distributed")) Fail(Peek());
  s.kind = Statement::Kind::Block;
  // A block needs at least one statement before END, and reaching the End token first fails. The
  // Next() after the loop consumes the END.
  while (!PeekWord("end")) {
    if (Peek().kind == TokenKind::End) Fail(Peek());
    s.children.push_back(ParseStatement());
  }
  if (s.children.empty()) Fail(Peek());
  Next();
  return s;
}

Statement Parser::ParseExec() {
  Statement s;
  s.kind = Statement::Kind::Exec;
  // Skips the EXEC or EXECUTE keyword.
  Next();
  // In "exec @r = proc ...", the declared variable @r receives the return value.
  if (Peek().kind == TokenKind::Variable && PeekSymbol("=", 1)) {
    s.resultVar = Declared(Peek()).name;
    Next();
    Next();
  }
  const Token& nameToken = Peek();
  if (!IsIdentifier(nameToken)) FailAt(nameToken, "Dynamic SQL is not supported");
  const TableName name = ParseTableName();
  // Only sp_sycheck_pass is known. The database is checked only when the name has three or more
  // parts, so "sp_sycheck_pass" and "dbo.sp_sycheck_pass" pass while "other..sp_sycheck_pass"
  // fails.
  const std::string procedure = Lower(name.parts.back());
  const std::string database = name.parts.size() >= 3 ? Lower(name.parts.front()) : "";
  if (procedure != "sp_sycheck_pass" || (!database.empty() && database != "lumwinsql2")) {
    FailAt(nameToken, "Could not find stored procedure '" + nameToken.text + "'");
  }
  s.procedure = procedure;
  const Token& a = Peek();
  // Arguments are read only when the next token can start one. Otherwise none are read, and the
  // count check below fails.
  const bool hasArgs = a.kind == TokenKind::Number || a.kind == TokenKind::String ||
                       a.kind == TokenKind::Variable || PeekSymbol("-") || IsWord(a, "null");
  if (hasArgs) {
    do {
      // A named argument "@p = value" has its name dropped, so arguments count by position.
      if (Peek().kind == TokenKind::Variable && PeekSymbol("=", 1)) {
        Next();
        Next();
      }
      s.args.push_back(ParseArgument());
    } while (AcceptSymbol(","));
  }
  if (s.args.size() != 2) {
    FailAt(nameToken, "Procedure sp_sycheck_pass expects an operator code and a password");
  }
  return s;
}

// A procedure argument: a constant or a variable.
ExprPtr Parser::ParseArgument() {
  const Token& t = Peek();
  if (t.kind == TokenKind::Number) return Make(Expr::Kind::Number, Next().text);
  if (t.kind == TokenKind::String) return Make(Expr::Kind::String, Next().text);
  if (IsWord(t, "null")) {
    Next();
    return Make(Expr::Kind::Null);
  }
  if (t.kind == TokenKind::Variable) {
    const VarDecl& d = Declared(t);
    Next();
    auto e = Make(Expr::Kind::Variable, d.name);
    e->varType = d.type;
    return e;
  }
  // A minus before a number is folded into the literal's text, so "- 5" gives Number "-5".
  if (PeekSymbol("-") && Peek(1).kind == TokenKind::Number) {
    Next();
    return Make(Expr::Kind::Number, "-" + Next().text);
  }
  Fail(t);
}

}  // namespace detail

using detail::Parser;

// Each call builds a fresh parser, so no declarations carry over between texts.
Batch Parse(std::string_view text) { return Parser(Tokenize(text)).Run(); }

Batch Parse(std::vector<Token> tokens) { return Parser(std::move(tokens)).Run(); }

// Only top-level statements are cut; the children of an IF or a BEGIN block stay inside their
// parent's text. For example, "select 1  select 2" gives "select 1" and "select 2".
std::vector<std::string> SplitStatements(std::string_view text) {
  const Batch batch = Parse(text);
  std::vector<std::string> out;
  for (const Statement& s : batch.statements) {
    out.emplace_back(text.substr(s.begin, s.end - s.begin));
  }
  return out;
}

}  // namespace lum::tsql
