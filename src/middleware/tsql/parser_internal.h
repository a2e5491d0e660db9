// The batch parser's Parser class, shared by the files that define its
// parts: statements (parser.cpp), queries (parser_query.cpp) and expressions
// (parser_expr.cpp). The token helpers live here.
#pragma once
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "middleware/tsql/lexer.h"
#include "middleware/tsql/parser.h"
#include "protocol/error.h"

namespace lum::tsql::detail {

// Words that never name a column, table or alias.
inline const std::set<std::string> kReserved = {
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

// The most DepthGuard objects that may be alive at once; constructing one more throws through
// TooDeep.
inline constexpr int kMaxDepth = 128;
// Highest expression tree the parser builds. Every later walk of the tree
// (translation, typing, destruction) recurses along it, so this bounds their
// stack; chains of binary operators count one level per operator.
inline constexpr int kMaxHeight = 256;

class Parser {
 public:
  // The token vector must not be empty and should end with an End token: Peek past the end returns
  // back(), and Next reads tokens_[pos_] unchecked, staying in range only because it never moves
  // past End.
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  Batch Run();

 private:
  // Counts one level of nesting for the scope it lives in. The constructor raises depth_ before
  // checking it, so the check throws once more than kMaxDepth guards are alive.
  struct DepthGuard {
    explicit DepthGuard(Parser& p) : parser(p) {
      if (++parser.depth_ > kMaxDepth) parser.TooDeep();
    }
    ~DepthGuard() { --parser.depth_; }
    // Copying is deleted so that no copy can decrement depth_ a second time.
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    Parser& parser;
  };

  // ---- token helpers ----
  const Token& Peek(std::size_t ahead = 0) const {
    // ahead counts from pos_, and any index out of range gives the last token. For example, with 6
    // tokens and pos_ 5, Peek(3) returns tokens_[5].
    const std::size_t i = pos_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  const Token& Next() {
    BrakeStep();
    const Token& t = tokens_[pos_];
    // At End the same token comes back on every call, so a loop that keeps reading at the end sees
    // End again and reaches Fail rather than running off the vector.
    if (t.kind != TokenKind::End) ++pos_;
    return t;
  }
  static bool IsWord(const Token& t, std::string_view w) {
    // Only unquoted words match, compared by their lower-case form. A keyword is found in any
    // letter case, while a quoted word never counts as one.
    return t.kind == TokenKind::Word && !t.quoted && t.lower == w;
  }
  bool PeekWord(std::string_view w, std::size_t ahead = 0) const { return IsWord(Peek(ahead), w); }
  bool AcceptWord(std::string_view w) {
    // Consumes the token only when it matches, so a failed Accept leaves pos_ unchanged for the
    // next alternative.
    if (!PeekWord(w)) return false;
    Next();
    return true;
  }
  void ExpectWord(std::string_view w) {
    // The error points at the token that failed to match, which is still unconsumed.
    if (!AcceptWord(w)) Fail(Peek());
  }
  bool PeekSymbol(std::string_view s, std::size_t ahead = 0) const {
    // Symbols are compared by exact text, so PeekSymbol("=") does not match a token whose text is
    // "==".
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
    // Quoted words are never reserved, so a quoted "select" can still name a column.
    return t.kind == TokenKind::Word && !t.quoted && kReserved.count(t.lower) > 0;
  }
  // Any word that is not reserved qualifies, quoted words included, whatever their text.
  static bool IsIdentifier(const Token& t) { return t.kind == TokenKind::Word && !IsReserved(t); }

  // End and string tokens are named generically, and every other token by its text. The offset is
  // always appended.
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

  // Builds a childless node; callers fill in args themselves.
  static ExprPtr Make(Expr::Kind kind, std::string text = {}) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->text = std::move(text);
    return e;
  }
  // Left goes in args[0] and right in args[1]. The node passes through Seal before it is returned,
  // like every binary node built here.
  ExprPtr Binary(std::string op, ExprPtr l, ExprPtr r) const {
    auto e = Make(Expr::Kind::Binary, std::move(op));
    e->args.push_back(std::move(l));
    e->args.push_back(std::move(r));
    return Seal(std::move(e));
  }

  // Reports the offset of the token at pos_, the one being parsed when the limit was hit.
  [[noreturn]] void TooDeep() const {
    throw Error("The batch is nested too deeply (at offset " + std::to_string(Peek().offset) + ")");
  }

  ExprPtr Seal(ExprPtr e) const;
  void Seal(Select& s) const;
  const VarDecl& Declared(const Token& t) const;

  // ---- statements ----
  Statement ParseStatement();
  Statement ParseSelectStatement();
  Statement ParseInsert();
  Statement ParseUpdate();
  Statement ParseDelete();
  Statement ParseSet();
  std::string ParseTypeName(std::vector<long long>* typeArgs);
  static bool TypeOf(const std::string& type, const std::vector<long long>& args, VarDecl* d);
  Statement ParseDeclare();
  Statement ParseIf();
  Statement ParseBegin();
  Statement ParseExec();
  ExprPtr ParseArgument();

  // ---- queries ----
  std::unique_ptr<Select> ParseSelect(bool allowAssign);
  SelectCore ParseCore(bool allowAssign);
  SelectItem ParseSelectItem(bool allowAssign);
  void ParseFrom(std::vector<FromGroup>* from);
  TableRef ParseTableRef();
  void TrySkipHint();
  TableName ParseTableName();

  // ---- expressions ----
  ExprPtr ParseExpr();
  ExprPtr ParseAnd();
  ExprPtr ParseNot();
  ExprPtr ParsePredicate();
  ExprPtr ParseAdditive();
  ExprPtr ParseMultiplicative();
  ExprPtr ParseUnary();
  ExprPtr ParsePrimary();
  ExprPtr ParseFunction();
  ExprPtr ParseCase();

  std::vector<Token> tokens_;
  // Index of the next token to consume; only Next advances it.
  std::size_t pos_ = 0;
  // Number of DepthGuard objects currently alive.
  int depth_ = 0;
  bool writes_ = false;
  std::map<std::string, VarDecl> declared_;
  std::vector<VarDecl> declOrder_;
};

}  // namespace lum::tsql::detail
