#include "middleware/tsql/parser.h"

#include <algorithm>
#include <map>
#include <set>

#include "middleware/tsql/lexer.h"
#include "protocol/error.h"

namespace lum::tsql {
namespace {

// Words that never name a column, table or alias.
const std::set<std::string> kReserved = {
    "all",      "and",       "any",      "as",          "asc",      "begin",    "between",
    "break",    "by",        "case",     "close",       "collate",  "commit",   "continue",
    "create",   "cross",     "cursor",   "deallocate",  "declare",  "delete",   "desc",
    "distinct", "drop",      "else",     "end",         "escape",   "except",   "exec",
    "execute",  "exists",    "fetch",    "from",        "full",     "go",       "goto",
    "grant",    "group",     "having",   "if",          "in",       "inner",    "insert",
    "intersect", "into",     "is",       "join",        "left",     "like",     "not",
    "null",     "on",        "open",     "or",          "order",    "outer",    "percent",
    "print",    "raiserror", "return",   "revoke",      "right",    "rollback", "save",
    "select",   "set",       "some",     "then",        "top",      "tran",     "transaction",
    "truncate", "union",     "update",   "use",         "values",   "waitfor",  "when",
    "where",    "while",     "with",
};

// Table hints, accepted and dropped.
const std::set<std::string> kHints = {
    "nolock", "readuncommitted", "readcommitted", "rowlock", "paglock", "tablock",
    "holdlock", "updlock", "xlock", "readpast", "nowait",
};

constexpr int kMaxDepth = 128;
// Highest expression tree the parser builds. Every later walk of the tree
// (translation, typing, destruction) recurses along it, so this bounds their
// stack; chains of binary operators count one level per operator.
constexpr int kMaxHeight = 256;

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  Batch Run() {
    Batch batch;
    while (Peek().kind != TokenKind::End) batch.statements.push_back(ParseStatement());
    batch.variables = declOrder_;
    batch.writes = writes_;
    return batch;
  }

 private:
  struct DepthGuard {
    explicit DepthGuard(Parser& p) : parser(p) {
      if (++parser.depth_ > kMaxDepth) parser.TooDeep();
    }
    ~DepthGuard() { --parser.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    Parser& parser;
  };

  // ---- token helpers ----
  const Token& Peek(std::size_t ahead = 0) const {
    const std::size_t i = pos_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  const Token& Next() {
    const Token& t = tokens_[pos_];
    if (t.kind != TokenKind::End) ++pos_;
    return t;
  }
  static bool IsWord(const Token& t, std::string_view w) {
    return t.kind == TokenKind::Word && !t.quoted && t.lower == w;
  }
  bool PeekWord(std::string_view w, std::size_t ahead = 0) const { return IsWord(Peek(ahead), w); }
  bool AcceptWord(std::string_view w) {
    if (!PeekWord(w)) return false;
    Next();
    return true;
  }
  void ExpectWord(std::string_view w) {
    if (!AcceptWord(w)) Fail(Peek());
  }
  bool PeekSymbol(std::string_view s, std::size_t ahead = 0) const {
    const Token& t = Peek(ahead);
    return t.kind == TokenKind::Symbol && t.text == s;
  }
  bool AcceptSymbol(std::string_view s) {
    if (!PeekSymbol(s)) return false;
    Next();
    return true;
  }
  void ExpectSymbol(std::string_view s) {
    if (!AcceptSymbol(s)) Fail(Peek());
  }
  static bool IsReserved(const Token& t) {
    return t.kind == TokenKind::Word && !t.quoted && kReserved.count(t.lower) > 0;
  }
  static bool IsIdentifier(const Token& t) { return t.kind == TokenKind::Word && !IsReserved(t); }

  [[noreturn]] void Fail(const Token& t) const {
    std::string near;
    switch (t.kind) {
      case TokenKind::End: near = "the end of the batch"; break;
      case TokenKind::String: near = "a string literal"; break;
      default: near = "'" + t.text + "'"; break;
    }
    throw Error("Incorrect syntax near " + near + " (at offset " + std::to_string(t.offset) + ")");
  }
  [[noreturn]] void FailAt(const Token& t, const std::string& what) const {
    throw Error(what + " (at offset " + std::to_string(t.offset) + ")");
  }

  static ExprPtr Make(Expr::Kind kind, std::string text = {}) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->text = std::move(text);
    return e;
  }
  ExprPtr Binary(std::string op, ExprPtr l, ExprPtr r) const {
    auto e = Make(Expr::Kind::Binary, std::move(op));
    e->args.push_back(std::move(l));
    e->args.push_back(std::move(r));
    return Seal(std::move(e));
  }

  [[noreturn]] void TooDeep() const {
    throw Error("The batch is nested too deeply (at offset " + std::to_string(Peek().offset) + ")");
  }

  // Records the height of a node whose children are complete; refuses a
  // tree higher than kMaxHeight.
  ExprPtr Seal(ExprPtr e) const {
    int below = 0;
    for (const ExprPtr& a : e->args) below = std::max(below, a->height);
    if (e->query) below = std::max(below, e->query->height);
    e->height = below + 1;
    if (e->height > kMaxHeight) TooDeep();
    return e;
  }

  void Seal(Select& s) const {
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

  const VarDecl& Declared(const Token& t) const {
    const std::string name = t.lower.substr(1);
    const auto it = declared_.find(name);
    if (it == declared_.end()) {
      FailAt(t, "Must declare the scalar variable \"" + t.text + "\"");
    }
    return it->second;
  }

  // ---- statements ----
  Statement ParseStatement() {
    DepthGuard guard(*this);
    const Token& first = Peek();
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
      if (!AcceptWord("tran") && !AcceptWord("transaction")) AcceptWord("work");
      if (IsIdentifier(Peek())) Next();
    } else if (w == "exec" || w == "execute") {
      s = ParseExec();
    } else {
      Fail(first);
    }
    s.begin = first.offset;
    const Token& last = tokens_[pos_ - 1];
    s.end = last.offset + last.size;
    return s;
  }

  Statement ParseSelectStatement() {
    Statement s;
    s.select = ParseSelect(true);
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

  Statement ParseInsert() {
    Statement s;
    s.kind = Statement::Kind::Insert;
    writes_ = true;
    ExpectWord("insert");
    AcceptWord("into");
    s.table = ParseTableName();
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

  Statement ParseUpdate() {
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

  Statement ParseDelete() {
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

  Statement ParseSet() {
    Statement s;
    ExpectWord("set");
    const Token& t = Peek();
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
  std::string ParseTypeName(std::vector<long long>* typeArgs) {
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

  static bool TypeOf(const std::string& type, const std::vector<long long>& args, VarDecl* d) {
    static const std::set<std::string> ints = {"int", "integer", "bigint", "smallint", "tinyint",
                                               "bit"};
    static const std::set<std::string> reals = {"numeric", "decimal", "money", "smallmoney",
                                                "float", "real"};
    static const std::set<std::string> texts = {"char",  "varchar", "nchar",    "nvarchar",
                                                "text",  "ntext",   "sysname",  "datetime",
                                                "date",  "time",    "datetime2", "smalldatetime"};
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

  Statement ParseDeclare() {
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
      if (declared_.count(d.name)) {
        FailAt(v, "The variable name '" + v.text + "' has already been declared");
      }
      ExprPtr value;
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
    if (!init.items.empty()) {
      s.select = std::make_unique<Select>();
      s.select->cores.push_back(std::move(init));
    }
    return s;
  }

  Statement ParseIf() {
    Statement s;
    s.kind = Statement::Kind::If;
    ExpectWord("if");
    s.expr = ParseExpr();
    s.children.push_back(ParseStatement());
    if (AcceptWord("else")) s.children.push_back(ParseStatement());
    return s;
  }

  Statement ParseBegin() {
    Statement s;
    ExpectWord("begin");
    if (AcceptWord("tran") || AcceptWord("transaction")) {
      s.kind = Statement::Kind::BeginTran;
      if (IsIdentifier(Peek())) Next();
      return s;
    }
    if (PeekWord("try") || PeekWord("catch") || PeekWord("distributed")) Fail(Peek());
    s.kind = Statement::Kind::Block;
    while (!PeekWord("end")) {
      if (Peek().kind == TokenKind::End) Fail(Peek());
      s.children.push_back(ParseStatement());
    }
    if (s.children.empty()) Fail(Peek());
    Next();
    return s;
  }

  Statement ParseExec() {
    Statement s;
    s.kind = Statement::Kind::Exec;
    Next();
    if (Peek().kind == TokenKind::Variable && PeekSymbol("=", 1)) {
      s.resultVar = Declared(Peek()).name;
      Next();
      Next();
    }
    const Token& nameToken = Peek();
    if (!IsIdentifier(nameToken)) FailAt(nameToken, "Dynamic SQL is not supported");
    const TableName name = ParseTableName();
    const std::string procedure = Lower(name.parts.back());
    const std::string database = name.parts.size() >= 3 ? Lower(name.parts.front()) : "";
    if (procedure != "sp_sycheck_pass" || (!database.empty() && database != "lumwinsql2")) {
      FailAt(nameToken, "Could not find stored procedure '" + nameToken.text + "'");
    }
    s.procedure = procedure;
    const Token& a = Peek();
    const bool hasArgs = a.kind == TokenKind::Number || a.kind == TokenKind::String ||
                         a.kind == TokenKind::Variable || PeekSymbol("-") || IsWord(a, "null");
    if (hasArgs) {
      do {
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
  ExprPtr ParseArgument() {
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
    if (PeekSymbol("-") && Peek(1).kind == TokenKind::Number) {
      Next();
      return Make(Expr::Kind::Number, "-" + Next().text);
    }
    Fail(t);
  }

  // ---- queries ----
  std::unique_ptr<Select> ParseSelect(bool allowAssign) {
    DepthGuard guard(*this);
    auto select = std::make_unique<Select>();
    select->cores.push_back(ParseCore(allowAssign));
    while (true) {
      std::string op;
      if (AcceptWord("union")) {
        op = AcceptWord("all") ? "union all" : "union";
      } else if (AcceptWord("except")) {
        op = "except";
      } else if (AcceptWord("intersect")) {
        op = "intersect";
      } else {
        break;
      }
      select->setOps.push_back(op);
      select->cores.push_back(ParseCore(allowAssign));
    }
    if (PeekWord("order") && PeekWord("by", 1)) {
      Next();
      Next();
      do {
        OrderItem item;
        item.expr = ParseExpr();
        if (AcceptWord("desc")) {
          item.descending = true;
        } else {
          AcceptWord("asc");
        }
        select->orderBy.push_back(std::move(item));
      } while (AcceptSymbol(","));
    }
    Seal(*select);
    return select;
  }

  SelectCore ParseCore(bool allowAssign) {
    SelectCore core;
    ExpectWord("select");
    if (AcceptWord("distinct")) {
      core.distinct = true;
    } else {
      AcceptWord("all");
    }
    if (AcceptWord("top")) {
      if (AcceptSymbol("(")) {
        core.top = ParseExpr();
        ExpectSymbol(")");
      } else {
        const Token& n = Next();
        if (n.kind != TokenKind::Number) Fail(n);
        core.top = Make(Expr::Kind::Number, n.text);
      }
      if (PeekWord("percent") || PeekWord("with")) Fail(Peek());
    }
    do {
      core.items.push_back(ParseSelectItem(allowAssign));
    } while (AcceptSymbol(","));
    if (PeekWord("into")) FailAt(Peek(), "SELECT INTO is not supported");
    if (AcceptWord("from")) ParseFrom(&core.from);
    if (AcceptWord("where")) core.where = ParseExpr();
    if (PeekWord("group")) {
      Next();
      ExpectWord("by");
      do {
        core.groupBy.push_back(ParseExpr());
      } while (AcceptSymbol(","));
    }
    if (AcceptWord("having")) core.having = ParseExpr();
    return core;
  }

  SelectItem ParseSelectItem(bool allowAssign) {
    SelectItem item;
    const Token& t = Peek();
    if (t.kind == TokenKind::Variable && PeekSymbol("=", 1)) {
      if (!allowAssign) Fail(t);
      item.variable = Declared(t).name;
      Next();
      Next();
      item.expr = ParseExpr();
      return item;
    }
    if ((IsIdentifier(t) || t.kind == TokenKind::String) && PeekSymbol("=", 1)) {
      item.alias = t.text;
      if (item.alias.empty()) Fail(t);
      Next();
      Next();
      item.expr = ParseExpr();
      return item;
    }
    if (PeekSymbol("*")) {
      Next();
      item.expr = Make(Expr::Kind::Star);
      return item;
    }
    item.expr = ParseExpr();
    if (AcceptWord("as")) {
      const Token& a = Next();
      if (!(IsIdentifier(a) || a.kind == TokenKind::String) || a.text.empty()) Fail(a);
      item.alias = a.text;
    } else if (IsIdentifier(Peek()) || (Peek().kind == TokenKind::String && !Peek().text.empty())) {
      item.alias = Next().text;
    }
    return item;
  }

  void ParseFrom(std::vector<FromGroup>* from) {
    do {
      FromGroup group;
      group.refs.push_back(ParseTableRef());
      while (true) {
        std::string join;
        if (AcceptWord("join")) {
          join = "join";
        } else if (AcceptWord("inner")) {
          ExpectWord("join");
          join = "join";
        } else if (PeekWord("left") || PeekWord("right") || PeekWord("full")) {
          join = Next().lower + " join";
          AcceptWord("outer");
          ExpectWord("join");
        } else if (AcceptWord("cross")) {
          ExpectWord("join");
          join = "cross join";
        } else {
          break;
        }
        TableRef ref = ParseTableRef();
        ref.join = join;
        if (join != "cross join") {
          ExpectWord("on");
          ref.on = ParseExpr();
        }
        group.refs.push_back(std::move(ref));
      }
      from->push_back(std::move(group));
    } while (AcceptSymbol(","));
  }

  TableRef ParseTableRef() {
    TableRef ref;
    if (AcceptSymbol("(")) {
      if (!PeekWord("select")) Fail(Peek());
      ref.subquery = ParseSelect(false);
      ExpectSymbol(")");
      AcceptWord("as");
      const Token& a = Next();
      if (!IsIdentifier(a)) Fail(a);
      ref.alias = a.text;
      return ref;
    }
    ref.name = ParseTableName();
    TrySkipHint();
    if (AcceptWord("as")) {
      const Token& a = Next();
      if (!IsIdentifier(a)) Fail(a);
      ref.alias = a.text;
    } else if (IsIdentifier(Peek())) {
      ref.alias = Next().text;
    }
    TrySkipHint();
    return ref;
  }

  // Consumes "with (nolock)" or "(nolock)" (any list of known table hints).
  void TrySkipHint() {
    const bool with = PeekWord("with");
    const std::size_t at = with ? 1 : 0;
    if (!PeekSymbol("(", at)) {
      if (with) Fail(Peek(1));
      return;
    }
    const Token& h = Peek(at + 1);
    if (!(h.kind == TokenKind::Word && kHints.count(h.lower))) {
      if (with) Fail(h);
      return;
    }
    if (with) Next();
    Next();
    do {
      const Token& x = Next();
      if (!(x.kind == TokenKind::Word && kHints.count(x.lower))) Fail(x);
    } while (AcceptSymbol(","));
    ExpectSymbol(")");
  }

  TableName ParseTableName() {
    TableName name;
    const Token& first = Next();
    if (!IsIdentifier(first)) Fail(first);
    name.parts.push_back(first.text);
    while (AcceptSymbol(".")) {
      if (PeekSymbol(".")) {
        name.parts.push_back("");
        continue;
      }
      const Token& part = Next();
      if (part.kind != TokenKind::Word) Fail(part);
      name.parts.push_back(part.text);
    }
    if (name.parts.size() > 4) Fail(first);
    return name;
  }

  // ---- expressions ----
  ExprPtr ParseExpr() {
    DepthGuard guard(*this);
    ExprPtr left = ParseAnd();
    while (AcceptWord("or")) left = Binary("or", std::move(left), ParseAnd());
    return left;
  }

  ExprPtr ParseAnd() {
    ExprPtr left = ParseNot();
    while (AcceptWord("and")) left = Binary("and", std::move(left), ParseNot());
    return left;
  }

  ExprPtr ParseNot() {
    DepthGuard guard(*this);
    if (AcceptWord("not")) {
      auto e = Make(Expr::Kind::Unary, "not");
      e->args.push_back(ParseNot());
      return Seal(std::move(e));
    }
    return ParsePredicate();
  }

  ExprPtr ParsePredicate() {
    if (AcceptWord("exists")) {
      ExpectSymbol("(");
      if (!PeekWord("select")) Fail(Peek());
      auto e = Make(Expr::Kind::Exists);
      e->query = ParseSelect(false);
      ExpectSymbol(")");
      return Seal(std::move(e));
    }
    ExprPtr left = ParseAdditive();
    const Token& t = Peek();
    if (t.kind == TokenKind::Symbol) {
      static const std::map<std::string, std::string> comparisons = {
          {"=", "="},   {"<>", "<>"}, {"!=", "<>"}, {"<", "<"},   {">", ">"},
          {"<=", "<="}, {">=", ">="}, {"!<", ">="}, {"!>", "<="},
      };
      const auto it = comparisons.find(t.text);
      if (it != comparisons.end()) {
        Next();
        return Binary(it->second, std::move(left), ParseAdditive());
      }
    }
    bool negated = false;
    if (PeekWord("not") && (PeekWord("in", 1) || PeekWord("like", 1) || PeekWord("between", 1))) {
      Next();
      negated = true;
    }
    if (AcceptWord("in")) {
      ExpectSymbol("(");
      ExprPtr e;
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
      if (AcceptWord("escape")) e->args.push_back(ParseAdditive());
      e->negated = negated;
      return Seal(std::move(e));
    }
    if (AcceptWord("between")) {
      auto e = Make(Expr::Kind::Between);
      e->args.push_back(std::move(left));
      e->args.push_back(ParseAdditive());
      ExpectWord("and");
      e->args.push_back(ParseAdditive());
      e->negated = negated;
      return Seal(std::move(e));
    }
    if (negated) Fail(Peek());
    if (AcceptWord("is")) {
      auto e = Make(Expr::Kind::IsNull);
      e->negated = AcceptWord("not");
      ExpectWord("null");
      e->args.push_back(std::move(left));
      return Seal(std::move(e));
    }
    return left;
  }

  ExprPtr ParseAdditive() {
    ExprPtr left = ParseMultiplicative();
    while (PeekSymbol("+") || PeekSymbol("-") || PeekSymbol("&") || PeekSymbol("|") ||
           PeekSymbol("^")) {
      const std::string op = Next().text;
      left = Binary(op, std::move(left), ParseMultiplicative());
    }
    return left;
  }

  ExprPtr ParseMultiplicative() {
    ExprPtr left = ParseUnary();
    while (PeekSymbol("*") || PeekSymbol("/") || PeekSymbol("%")) {
      const std::string op = Next().text;
      left = Binary(op, std::move(left), ParseUnary());
    }
    return left;
  }

  ExprPtr ParseUnary() {
    DepthGuard guard(*this);
    if (PeekSymbol("-") || PeekSymbol("+") || PeekSymbol("~")) {
      auto e = Make(Expr::Kind::Unary, Next().text);
      e->args.push_back(ParseUnary());
      return Seal(std::move(e));
    }
    return ParsePrimary();
  }

  ExprPtr ParsePrimary() {
    const Token& t = Peek();
    switch (t.kind) {
      case TokenKind::Number:
      case TokenKind::String: {
        auto e = Make(t.kind == TokenKind::Number ? Expr::Kind::Number : Expr::Kind::String, t.text);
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
    if (!t.quoted) {
      if (t.lower == "null") {
        Next();
        return Make(Expr::Kind::Null);
      }
      if (t.lower == "case") return ParseCase();
      const bool function = (t.lower == "left" || t.lower == "right") && PeekSymbol("(", 1);
      if (IsReserved(t) && !function) Fail(t);
    }
    if (PeekSymbol("(", 1)) return ParseFunction();
    auto e = Make(Expr::Kind::Name);
    e->parts.push_back(Next().text);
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

  ExprPtr ParseFunction() {
    const Token& nameToken = Next();
    const std::string name = nameToken.lower;
    ExpectSymbol("(");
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
    if (AcceptSymbol(")")) return e;
    if (name == "count" && PeekSymbol("*")) {
      Next();
      ExpectSymbol(")");
      e->star = true;
      return e;
    }
    if (AcceptWord("distinct")) {
      e->distinct = true;
    } else {
      AcceptWord("all");
    }
    do {
      e->args.push_back(ParseExpr());
    } while (AcceptSymbol(","));
    ExpectSymbol(")");
    return Seal(std::move(e));
  }

  ExprPtr ParseCase() {
    ExpectWord("case");
    auto e = Make(Expr::Kind::Case);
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

  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  bool writes_ = false;
  std::map<std::string, VarDecl> declared_;
  std::vector<VarDecl> declOrder_;
};

}  // namespace

Batch Parse(std::string_view text) { return Parser(Tokenize(text)).Run(); }

Batch Parse(std::vector<Token> tokens) { return Parser(std::move(tokens)).Run(); }

std::vector<std::string> SplitStatements(std::string_view text) {
  const Batch batch = Parse(text);
  std::vector<std::string> out;
  for (const Statement& s : batch.statements) {
    out.emplace_back(text.substr(s.begin, s.end - s.begin));
  }
  return out;
}

}  // namespace lum::tsql
