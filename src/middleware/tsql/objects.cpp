/*
 * Collects every table, view and procedure a parsed batch names, and checks those names against a
 * fixed allow-list. ObjectsOf walks statements, selects and expressions in source order through
 * Collector. Each name is turned into a lower-case canonical form by Canonical, so db..t and
 * db.dbo.t compare equal to the list's "db..name" entries. FirstRefused then looks up each use by
 * that name and checks either the read flag or the flag of the service that writes. A name that is
 * not on the list is refused for any kind of access.
 */
#include "middleware/tsql/objects.h"

#include <string_view>
#include <unordered_map>

#include "middleware/tsql/lexer.h"

namespace lum::tsql {
namespace {

// Joins the parts lower-case with dots, and folds a three-part name whose middle part is empty or
// dbo into db..name. For example, {"DB","dbo","T"} and {"db","","t"} both give "db..t".
// {"db","sales","t"} gives "db.sales.t", {"dbo","t"} gives "dbo.t", and a single "t" stays "t";
// the list holds none of these last three forms.
std::string Canonical(const std::vector<std::string>& parts) {
  if (parts.size() == 3 && (parts[1].empty() || Lower(parts[1]) == "dbo")) {
    return Lower(parts[0]) + ".." + Lower(parts[2]);
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '.';
    out += Lower(parts[i]);
  }
  return out;
}

// Walks the tree; recursion follows the tree's height, which the parser bounds.
class Collector {
 public:
  // out_ is borrowed, so the caller must keep the vector alive for the whole walk.
  explicit Collector(std::vector<ObjectUse>* out) : out_(out) {}

  void Statements(const std::vector<Statement>& statements) {
    for (const Statement& s : statements) One(s);
  }

 private:
  // Every use appends an entry, so a table named twice appears twice.
  void Use(const TableName& name, bool write) { out_->push_back({Canonical(name.parts), write}); }

  // The target of an insert, update or delete is recorded as a write before anything inside the
  // statement, so it comes first among that statement's uses. The column names of an update's SET
  // are plain strings and name no object.
  void One(const Statement& s) {
    if (s.kind == Statement::Kind::Insert || s.kind == Statement::Kind::Update ||
        s.kind == Statement::Kind::Delete) {
      Use(s.table, true);
    }
    // The procedure name carries no database, so the prefix gives it the db..name form the
    // allow-list uses for it.
    if (s.kind == Statement::Kind::Exec) out_->push_back({"lumwinsql2.." + s.procedure, false});
    Expression(s.expr.get());
    if (s.select) Query(*s.select);
    for (const auto& row : s.values) {
      for (const ExprPtr& e : row) Expression(e.get());
    }
    for (const auto& set : s.sets) Expression(set.second.get());
    Expression(s.where.get());
    for (const ExprPtr& e : s.args) Expression(e.get());
    // The children of If and Block statements are walked as statements of their own, recursing
    // through One.
    Statements(s.children);
  }

  // Tables in FROM are recorded as reads. A derived table adds the objects of its own query
  // instead of a name.
  void Query(const Select& select) {
    for (const SelectCore& core : select.cores) {
      Expression(core.top.get());
      for (const SelectItem& item : core.items) Expression(item.expr.get());
      for (const FromGroup& group : core.from) {
        for (const TableRef& ref : group.refs) {
          if (ref.subquery) {
            Query(*ref.subquery);
          } else {
            Use(ref.name, false);
          }
          Expression(ref.on.get());
        }
      }
      Expression(core.where.get());
      for (const ExprPtr& e : core.groupBy) Expression(e.get());
      Expression(core.having.get());
    }
    for (const OrderItem& o : select.orderBy) Expression(o.expr.get());
  }

  // Column names inside expressions add nothing. Only subqueries, reached here through EXISTS, IN,
  // scalar subqueries or nested arguments, can name tables. Empty expression slots are skipped.
  void Expression(const Expr* e) {
    if (e == nullptr) return;
    for (const ExprPtr& a : e->args) Expression(a.get());
    if (e->query) Query(*e->query);
  }

  std::vector<ObjectUse>* out_;
};

}  // namespace

// Fills a fresh vector on each call, in the order the tree was parsed.
std::vector<ObjectUse> ObjectsOf(const Batch& batch) {
  std::vector<ObjectUse> out;
  Collector(&out).Statements(batch.statements);
  return out;
}

// Built once, on the first call, as a function-local static and never changed. This keeps the
// pointers and string views that FirstRefused holds into it valid for the life of the program.
// Names must be in Canonical's lower-case db..name form to be found.
const std::vector<AllowedObject>& AllowedObjects() {
  // name, read, written by a query text (6900), written by a statement batch (6901)
  static const std::vector<AllowedObject> list = {
      {"lumwinhis2..assetgroupasset", true, false, false},
      {"lumwinhis2..assetgroupstock", true, false, false},
      {"lumwinhis2..currents", true, false, false},
      {"lumwinhis2..entrusts", false, false, true},
      {"lumwinhis2..groupasset", true, false, true},
      {"lumwinhis2..groupasset2", false, false, true},
      {"lumwinhis2..groupholderstock", true, false, false},
      {"lumwinhis2..groupstock", true, false, false},
      {"lumwinhis2..projectasset", true, false, true},
      {"lumwinhis2..projectasset2", false, false, true},
      {"lumwinhis2..projectcashfrozendetail", true, false, false},
      {"lumwinhis2..projectstock", true, false, false},
      {"lumwinhis2..projectstockyear", true, false, false},
      {"lumwinhis2..stockcodes", true, false, false},
      {"lumwinsql2..lumbackup", true, false, false},
      {"lumwinsql2..sp_sycheck_pass", true, false, false},
      {"viduzezad2..assetgroupinfo", true, false, false},
      {"viduzezad2..bondproperty", true, false, false},
      {"viduzezad2..branch", true, false, false},
      {"viduzezad2..branchasset", true, false, true},
      {"viduzezad2..branchswitchset", true, false, false},
      {"viduzezad2..businflags", true, false, false},
      {"viduzezad2..currents", true, false, false},
      {"viduzezad2..departmentinfo", true, false, false},
      {"viduzezad2..dictionary", true, false, false},
      {"viduzezad2..entrustdirections", true, false, false},
      {"viduzezad2..entrusts", false, false, true},
      {"viduzezad2..exchangesinfo", true, false, false},
      {"viduzezad2..futurescodes", true, false, false},
      {"viduzezad2..groupasset", true, false, true},
      {"viduzezad2..groupcashfrozendetail", true, false, true},
      {"viduzezad2..groupholderstock", true, false, false},
      {"viduzezad2..impowerjour", true, false, false},
      {"viduzezad2..jyr", true, false, false},
      {"viduzezad2..mdeliver", true, false, true},
      {"viduzezad2..ofcompany", true, false, false},
      {"viduzezad2..operators", true, false, false},
      {"viduzezad2..opprojects", true, false, false},
      {"viduzezad2..oprights", true, false, false},
      {"viduzezad2..opworkgroups", true, false, false},
      {"viduzezad2..project", true, false, false},
      {"viduzezad2..projectasset", true, false, true},
      {"viduzezad2..projectcashfrozendetail", true, false, false},
      {"viduzezad2..projectgroup", true, false, false},
      {"viduzezad2..projectstockfrozendetail", true, false, false},
      {"viduzezad2..returnproperty", true, false, false},
      {"viduzezad2..riskcontrol", true, false, false},
      {"viduzezad2..seats", true, false, false},
      {"viduzezad2..stockcodes", true, false, false},
      {"viduzezad2..stockcodesx", true, false, false},
      {"viduzezad2..stockfrozensummary", true, false, false},
      {"viduzezad2..stockholder", true, false, false},
      {"viduzezad2..stockholderx", true, false, false},
      {"viduzezad2..stocktypes", true, false, false},
      {"viduzezad2..switchset", true, false, false},
      {"viduzezad2..sysconfig", true, true, true},
      {"viduzezad2..systeminfo", true, false, false},
      {"viduzezad2..tempcurrents", false, false, true},
      {"viduzezad2..tempdatonggz2", true, false, false},
      {"viduzezad2..vopassetgroup", true, false, false},
      {"viduzezad2..vprojectview", true, false, false},
      {"viduzezad2..vworkgroupview", true, false, false},
      {"viduzezad2..workgroup", true, false, false},
  };
  return list;
}

const ObjectUse* FirstRefused(const std::vector<ObjectUse>& uses, Service service) {
  // The list by name; the first entry of a name counts, as in a scan of the list.
  static const std::unordered_map<std::string_view, const AllowedObject*> byName = [] {
    std::unordered_map<std::string_view, const AllowedObject*> map;
    for (const AllowedObject& o : AllowedObjects()) map.emplace(o.name, &o);
    return map;
  }();
  // Stops at the first refused use, so the caller sees the earliest offending object in batch
  // order. An empty list of uses returns nullptr.
  for (const ObjectUse& use : uses) {
    const auto found = byName.find(use.name);
    // Any name not on the list is refused, including the forms Canonical leaves with a schema or
    // as a single part.
    if (found == byName.end()) return &use;
    const AllowedObject& o = *found->second;
    // Each use checks exactly one flag: a read checks the read column, and a write checks the
    // column of the asking service. For example, a write to sysconfig passes under both services,
    // a write to entrusts passes only under Statement, and a read of entrusts is refused under
    // either service.
    const bool allowed = use.write ? (service == Service::Query ? o.queryWrites : o.statementWrites) : o.read;
    if (!allowed) return &use;
  }
  return nullptr;
}

}  // namespace lum::tsql
