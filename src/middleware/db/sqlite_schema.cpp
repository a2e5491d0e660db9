#include <set>
#include <string>

#include "schema.h"
#include "sql.h"
#include "sqlite_storage.h"

namespace lum::mwdb {
namespace {

std::string ColumnDecl(const TableDef& table, const std::string& col) {
  auto starts = [&](const char* p) { return col.rfind(p, 0) == 0; };
  if (starts("l_") || col == "config_id" || col == "int_config") return col + " INTEGER NOT NULL DEFAULT 0";
  if (starts("en_")) return col + " REAL NOT NULL DEFAULT 0";
  if (starts("vc_") || starts("c_") || starts("tx_") || std::string_view(table.name) == "sysconfig")
    return col + " TEXT COLLATE RTRIM NOT NULL DEFAULT ''";
  throw Error("schema: column without a type prefix: " + std::string(table.name) + "." + col);
}

std::string CreateTableSql(const TableDef& t) {
  std::string sql = "CREATE TABLE " + PhysicalName(t.db, t.name) + " (";
  bool first = true;
  for (const auto& c : ColumnsOf(t)) {
    if (!first) sql += ", ";
    first = false;
    sql += ColumnDecl(t, c);
  }
  if (*t.key) sql += std::string(", PRIMARY KEY (") + t.key + ")";
  sql += ")";
  return sql;
}

// Triggers that round every money column written by SQL text to the cent.
std::string MoneyTriggersSql(const TableDef& t) {
  auto money = MoneyColumnsOf(t);
  if (money.empty()) return {};
  const std::string name = PhysicalName(t.db, t.name);
  std::string when, set, cols;
  for (const auto& c : money) {
    if (!when.empty()) {
      when += " OR ";
      set += ", ";
      cols += ", ";
    }
    when += "NEW." + c + " IS NOT lum_round_money(NEW." + c + ")";
    set += c + " = lum_round_money(" + c + ")";
    cols += c;
  }
  const std::string body = " WHEN " + when + " BEGIN UPDATE " + name + " SET " + set +
                           " WHERE rowid = NEW.rowid; END;\n";
  return "CREATE TRIGGER " + name + "__round_insert AFTER INSERT ON " + name + body +
         "CREATE TRIGGER " + name + "__round_update AFTER UPDATE OF " + cols + " ON " + name + body;
}

const char* kViewSql =
    "CREATE VIEW viduzezad2__vprojectview AS SELECT l_project_id, l_branch_id, vc_project_name, "
    "vc_project_caption, l_create_date, c_project_status FROM viduzezad2__project;\n"
    "CREATE VIEW viduzezad2__vworkgroupview AS SELECT l_workgroup_id, vc_workgroup_name, "
    "vc_workgroup_caption, c_workgroup_status, l_department_no, vc_property FROM viduzezad2__workgroup;\n"
    "CREATE VIEW viduzezad2__vopassetgroup AS SELECT l_op_code, l_assetgroup_id FROM "
    "viduzezad2__opassetgroups;\n";

// The indexes of the catalogue, each named after its table.
std::string IndexSql() {
  std::string sql;
  for (const auto& i : SchemaIndexes()) {
    const std::string table = PhysicalName(i.db, i.table);
    sql += "CREATE INDEX " + table + "_" + i.suffix + " ON " + table + " (" + i.columns + ");\n";
  }
  return sql;
}

// The account cash freeze rule: an update that raises an account's frozen
// cash so that its available cash (current - frozen + unfrozen) falls below
// zero aborts, and with it the whole batch it belongs to. The unfreeze rule:
// an update that raises the account-level unfrozen cash (the account's
// figure less its project links') beyond the account-level frozen cash
// aborts the same way, so an unfreeze releases at most what is frozen. The
// expiry rule: an account freeze or unfreeze record ('1' or '3') whose
// expiry is not a real date on or after the business date aborts the same
// way, so every record counts from the business date until the daily close
// releases it. The cover rule: an account unfreeze record ('3') after which,
// on the business date or on a later day, the account-level records in force
// that day (the close releases a record whose expiry lies between 1 and the
// day before) would unfreeze more than they freeze aborts with the unfreeze
// rule's text, so no account unfreeze outlives the freezes that cover it.
const char* kRuleSql =
    "CREATE TRIGGER viduzezad2__groupasset__freeze_rule BEFORE UPDATE OF en_frozen_balance ON "
    "viduzezad2__groupasset WHEN NEW.en_frozen_balance > OLD.en_frozen_balance + 0.001 AND "
    "NEW.en_frozen_balance > NEW.en_current_balance + NEW.en_unfrozen_balance + 0.001 BEGIN SELECT "
    "RAISE(ABORT, '资金账号可用资金不足，不能冻结'); END;\n"
    "CREATE TRIGGER viduzezad2__groupasset__unfreeze_rule BEFORE UPDATE OF en_unfrozen_balance ON "
    "viduzezad2__groupasset WHEN NEW.en_unfrozen_balance > OLD.en_unfrozen_balance + 0.001 AND "
    "NEW.en_unfrozen_balance - (SELECT total(en_unfrozen_balance) FROM viduzezad2__projectgroup WHERE "
    "l_workgroup_id = NEW.l_workgroup_id) > NEW.en_frozen_balance - (SELECT total(en_frozen_balance) FROM "
    "viduzezad2__projectgroup WHERE l_workgroup_id = NEW.l_workgroup_id) + 0.001 BEGIN SELECT "
    "RAISE(ABORT, '资金账号解冻金额超过冻结金额，不能解冻'); END;\n"
    "CREATE TRIGGER viduzezad2__groupcashfrozendetail__expiry_rule BEFORE INSERT ON "
    "viduzezad2__groupcashfrozendetail WHEN NEW.c_cash_back_flag IN ('1', '3') AND "
    "(NEW.l_cash_expire_date < (SELECT l_init_date FROM viduzezad2__systeminfo) OR "
    "NEW.l_cash_expire_date > 99991231 OR NEW.l_cash_expire_date / 100 % 100 NOT BETWEEN 1 AND 12 OR "
    "NEW.l_cash_expire_date % 100 < 1 OR NEW.l_cash_expire_date % 100 > CASE NEW.l_cash_expire_date "
    "/ 100 % 100 WHEN 2 THEN CASE WHEN NEW.l_cash_expire_date / 10000 % 4 = 0 AND "
    "(NEW.l_cash_expire_date / 10000 % 100 <> 0 OR NEW.l_cash_expire_date / 10000 % 400 = 0) THEN 29 "
    "ELSE 28 END WHEN 4 THEN 30 WHEN 6 THEN 30 WHEN 9 THEN 30 WHEN 11 THEN 30 ELSE 31 END) BEGIN "
    "SELECT RAISE(ABORT, '资金账号冻结解冻的到期日期无效或早于业务日期'); END;\n"
    "CREATE TRIGGER viduzezad2__groupcashfrozendetail__cover_rule AFTER INSERT ON "
    "viduzezad2__groupcashfrozendetail WHEN NEW.c_cash_back_flag = '3' AND EXISTS (SELECT 1 FROM "
    "(SELECT l_init_date AS d FROM viduzezad2__systeminfo UNION SELECT l_cash_expire_date + 1 FROM "
    "viduzezad2__groupcashfrozendetail WHERE l_workgroup_id = NEW.l_workgroup_id AND "
    "c_cash_back_flag IN ('1', '3') AND l_cash_expire_date >= (SELECT l_init_date FROM "
    "viduzezad2__systeminfo)) AS days WHERE (SELECT total(CASE r.c_cash_back_flag WHEN '1' THEN "
    "r.en_bail_balance ELSE -r.en_bail_balance END) FROM viduzezad2__groupcashfrozendetail r WHERE "
    "r.l_workgroup_id = NEW.l_workgroup_id AND r.c_cash_back_flag IN ('1', '3') AND NOT "
    "(r.l_cash_expire_date > 0 AND r.l_cash_expire_date < days.d)) < -0.001) BEGIN SELECT "
    "RAISE(ABORT, '资金账号解冻金额超过冻结金额，不能解冻'); END;"
    "\n";

}  // namespace

void CreateSqliteSchema(Conn& conn) {
  if (QueryInt(&conn, "SELECT count(*) FROM sqlite_schema WHERE type = 'table'").value_or(0) > 0)
    throw Error("database schema already exists");
  Transaction tx(&conn);
  std::string sql;
  for (const auto& t : SchemaTables()) sql += CreateTableSql(t) + ";\n" + MoneyTriggersSql(t);
  sql += kViewSql;
  sql += IndexSql();
  sql += kRuleSql;
  Exec(&conn, sql);
  tx.Commit();
}

// The SQLite side of AddMissingColumns. A money column added this way would
// lack its rounding triggers: the catalogue adds none after the fact.
void AddMissingSqliteColumns(Conn& conn) {
  std::set<std::string> have, tables;
  {
    Statement q(&conn, "SELECT m.name, p.name FROM sqlite_schema m, pragma_table_info(m.name) p WHERE m.type = 'table'");
    while (q.Step()) {
      tables.insert(q.Text(0));
      have.insert(q.Text(0) + "." + q.Text(1));
    }
  }
  std::string sql;
  for (const auto& t : SchemaTables()) {
    const std::string name = PhysicalName(t.db, t.name);
    if (!tables.count(name)) continue;
    for (const auto& c : ColumnsOf(t))
      if (!have.count(name + "." + c)) sql += "ALTER TABLE " + name + " ADD COLUMN " + ColumnDecl(t, c) + ";\n";
  }
  if (sql.empty()) return;
  Transaction tx(&conn);
  Exec(&conn, sql);
  tx.Commit();
}

}  // namespace lum::mwdb
