// The batch parser's queries: select statements, their cores and items,
// FROM lists, table references, table hints and table names.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "middleware/tsql/parser_internal.h"

namespace lum::tsql::detail {

namespace {

// Table hints, accepted and dropped.
const std::set<std::string> kHints = {
    "nolock", "readuncommitted", "readcommitted", "rowlock", "paglock", "tablock",
    "holdlock", "updlock", "xlock", "readpast", "nowait",
};

}  // namespace

// setOps always holds one entry fewer than cores, and setOps[i] joins cores[i] to cores[i+1]. For
// example, "select a union all select b except select c" yields 3 cores and {"union all",
// "except"}. The single ORDER BY is read after the last core.
std::unique_ptr<Select> Parser::ParseSelect(bool allowAssign) {
  DepthGuard guard(*this);
  auto select = std::make_unique<Select>();
  select->cores.push_back(ParseCore(allowAssign));
  while (true) {
    std::string op;
    if (AcceptWord("union")) {
      // "all" is only looked for after "union".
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
  // Both words are peeked before either is consumed, so an "order" not followed by "by" stays for
  // the caller.
  if (PeekWord("order") && PeekWord("by", 1)) {
    Next();
    Next();
    do {
      OrderItem item;
      item.expr = ParseExpr();
      if (AcceptWord("desc")) {
        item.descending = true;
      } else {
        // "asc" is optional and changes nothing, since ascending is the default.
        AcceptWord("asc");
      }
      select->orderBy.push_back(std::move(item));
    } while (AcceptSymbol(","));
  }
  Seal(*select);
  return select;
}

// Clauses are read in a fixed order: select, distinct/all, top, items, into check, from, where,
// group by, having. Each optional clause is read only when its keyword comes next.
SelectCore Parser::ParseCore(bool allowAssign) {
  SelectCore core;
  ExpectWord("select");
  if (AcceptWord("distinct")) {
    core.distinct = true;
  } else {
    AcceptWord("all");
  }
  if (AcceptWord("top")) {
    // TOP takes either a parenthesised expression or a bare Number token. For example, "top 10"
    // gives a Number node with text "10".
    if (AcceptSymbol("(")) {
      core.top = ParseExpr();
      ExpectSymbol(")");
    } else {
      const Token& n = Next();
      if (n.kind != TokenKind::Number) Fail(n);
      core.top = Make(Expr::Kind::Number, n.text);
    }
    // TOP ... PERCENT and TOP ... WITH fail at that keyword.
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

SelectItem Parser::ParseSelectItem(bool allowAssign) {
  SelectItem item;
  const Token& t = Peek();
  // The forms are tried in order: @var = expr (only when allowAssign is set), alias = expr, *, and
  // expr with an optional alias.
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
    // A string alias must not be empty, so '' = 1 fails.
    if (item.alias.empty()) Fail(t);
    Next();
    Next();
    item.expr = ParseExpr();
    return item;
  }
  // Only a lone * is handled here; anything else that starts with * goes to ParseExpr.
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

// Comma-separated groups, each a first table followed by any chain of joins. Every joined ref
// carries its join text, and all joins except cross join require ON.
void Parser::ParseFrom(std::vector<FromGroup>* from) {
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
        // For example, "LEFT OUTER JOIN" becomes "left join"; "outer" is optional.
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

TableRef Parser::ParseTableRef() {
  TableRef ref;
  // A derived table must start with select, cannot assign variables, and must have an alias, with
  // or without AS.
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
  // Hints are accepted both before and after the alias: "t with (nolock) x" and "t x (nolock)"
  // both parse.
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
void Parser::TrySkipHint() {
  // After "with", a parenthesised list of known hints is required. A bare "(" is taken only when a
  // known hint follows it; otherwise nothing is consumed and the parenthesis is left for the
  // caller.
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
    // After the first hint, every word in the list must also be a known hint.
    if (!(x.kind == TokenKind::Word && kHints.count(x.lower))) Fail(x);
  } while (AcceptSymbol(","));
  ExpectSymbol(")");
}

TableName Parser::ParseTableName() {
  TableName name;
  // The first part must be an identifier. Later parts need only be words, so they may be reserved.
  const Token& first = Next();
  if (!IsIdentifier(first)) Fail(first);
  name.parts.push_back(first.text);
  while (AcceptSymbol(".")) {
    // For a name like "db..t", an empty part is recorded without consuming the second dot, which
    // the loop then accepts; this gives {"db", "", "t"}.
    if (PeekSymbol(".")) {
      name.parts.push_back("");
      continue;
    }
    const Token& part = Next();
    if (part.kind != TokenKind::Word) Fail(part);
    name.parts.push_back(part.text);
  }
  // More than four parts fail, pointing at the first part.
  if (name.parts.size() > 4) Fail(first);
  return name;
}

}  // namespace lum::tsql::detail
