// The batch tree: what the parser makes of a Transact-SQL batch. Backends
// translate its statements; the interpreter runs it. Immutable once built.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lum::tsql {

struct Select;

// Declared type of a variable, reduced to what assignment converts to.
enum class VarType { Integer, Real, Text, Any };

struct Expr {
  enum class Kind {
    Null,
    Number,       // text: the literal as written
    String,       // text: the value
    Name,         // parts: dotted name; an empty part is an omitted owner (db..t)
    Star,         // parts: qualifier (may be empty)
    Variable,     // text: lower-case name without '@'; varType: declared type
    SystemVariable,  // text: lower-case name without "@@"
    Unary,        // text: "-", "+", "~", "not"; args[0]
    Binary,       // text: lower-case operator ("+", "=", "and", "like", ...); args[0], args[1]
    Function,     // text: name as written; args; distinct; star for count(*)
    Convert,      // text: lower-case target type; typeArgs; args[0]
    Case,         // args: [operand?] when, then, when, then, ... [else]; hasOperand, hasElse
    Exists,       // query
    Subquery,     // query
    InList,       // args[0] in (args[1..]); negated
    InQuery,      // args[0] in (query); negated
    Between,      // args[0] between args[1] and args[2]; negated
    Like,         // args[0] like args[1] [escape args[2]]; negated
    IsNull,       // args[0] is [not] null; negated
    Paren,        // (args[0])
  };
  Kind kind = Kind::Null;
  std::string text;
  std::vector<std::string> parts;
  std::vector<std::unique_ptr<Expr>> args;
  std::vector<long long> typeArgs;
  std::unique_ptr<Select> query;
  VarType varType = VarType::Any;
  bool negated = false;
  bool distinct = false;
  bool star = false;
  bool quoted = false;  // Function: the name was written [bracketed] or "quoted"
  bool hasOperand = false;
  bool hasElse = false;
  int height = 1;  // levels of the tree below and including this node (queries count)
  // Number or String in an expression: the ordinal of its token among the
  // text's literals (Token::literal); -1 for literals the grammar reads
  // itself (top n, set rowcount, exec arguments, type lengths).
  int literal = -1;
};
using ExprPtr = std::unique_ptr<Expr>;

struct SelectItem {
  ExprPtr expr;
  std::string alias;     // empty when none
  std::string variable;  // assignment target (lower-case, no '@'); empty for a result column
};

// A table name: dotted parts as written; an empty part is an omitted owner.
struct TableName {
  std::vector<std::string> parts;
};

struct TableRef {
  TableName name;                  // unless subquery
  std::unique_ptr<Select> subquery;
  std::string alias;
  std::string join;                // "" for the first of a group, else "join", "left join", ...
  ExprPtr on;
};

// Tables joined with JOIN; groups are separated by commas.
struct FromGroup {
  std::vector<TableRef> refs;
};

struct OrderItem {
  ExprPtr expr;
  bool descending = false;
};

struct SelectCore {
  bool distinct = false;
  ExprPtr top;
  std::vector<SelectItem> items;
  std::vector<FromGroup> from;
  ExprPtr where;
  std::vector<ExprPtr> groupBy;
  ExprPtr having;
};

struct Select {
  std::vector<SelectCore> cores;
  std::vector<std::string> setOps;  // between cores: "union", "union all", "except", "intersect"
  std::vector<OrderItem> orderBy;
  int height = 1;  // levels of the tree below and including this query
};

struct VarDecl {
  std::string name;  // lower-case, no '@'
  VarType type = VarType::Any;
  int scale = -1;    // decimals of numeric(p,s), else -1
};

struct Statement {
  enum class Kind {
    Noop,          // set transaction isolation level ..., set nocount ...
    SetRowcount,   // expr: number or variable
    Declare,       // decls; select: initialisers as an assignment (targets) or null
    Assign,        // select whose items all assign; targets
    Query,         // select
    Insert,        // table, columns, values rows or select
    Update,        // table, sets, where
    Delete,        // table, where
    If,            // expr: condition; children[0] then, children[1] else (optional)
    Block,         // children
    BeginTran,
    CommitTran,
    RollbackTran,
    Exec,          // procedure, resultVar, args
  };
  Kind kind = Kind::Noop;
  std::size_t begin = 0;  // byte range of the statement in the batch text
  std::size_t end = 0;
  // Token range [firstToken, endToken) of the statement: the same for every
  // text of one shape, whatever its values.
  std::size_t firstToken = 0;
  std::size_t endToken = 0;
  ExprPtr expr;
  std::unique_ptr<Select> select;
  std::vector<VarDecl> decls;
  std::vector<std::string> targets;
  TableName table;
  std::vector<std::string> columns;
  std::vector<std::vector<ExprPtr>> values;
  std::vector<std::pair<std::string, ExprPtr>> sets;
  ExprPtr where;
  std::vector<Statement> children;
  std::string procedure;  // lower-case name without database
  std::string resultVar;  // lower-case, no '@'; empty when none
  std::vector<ExprPtr> args;
  int sql = -1;           // index of the translated text in the program
};

struct Batch {
  std::vector<Statement> statements;
  std::vector<VarDecl> variables;  // every declared variable
  bool writes = false;             // holds insert, update or delete anywhere
};

}  // namespace lum::tsql
