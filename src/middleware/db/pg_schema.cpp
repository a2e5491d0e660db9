// The catalogue of schema.h as PostgreSQL objects: the three databases as
// schemas of one database, the same tables, keys, views, indexes and rules
// as the SQLite schema.
//
// Types: `l_` columns bigint; `en_` columns exact numeric, money
// numeric(20,2) and prices numeric(20,3) (a value with more decimals is
// rounded half away from zero as it is stored, which is the cent rounding of
// the SQLite triggers), rates and quantities plain numeric; text columns
// bpchar (blank-padded character without a length) with the "C" collation:
// comparisons, keys and `order by` ignore trailing blanks and compare bytes,
// `like` stays case-sensitive, and the stored text is kept as written.
#include <set>
#include <string>

#include "pg_storage.h"
#include "protocol/error.h"
#include "schema.h"
#include "sql.h"

namespace lum::mwdb {
namespace {

std::string ColumnType(const TableDef& table, const std::string& col) {
  auto starts = [&](const char* p) { return col.rfind(p, 0) == 0; };
  if (starts("l_") || col == "config_id" || col == "int_config") return "bigint NOT NULL DEFAULT 0";
  if (starts("en_")) {
    switch (FigureOf(table.name, col)) {
      case Figure::Money:
        return "numeric(20,2) NOT NULL DEFAULT 0";
      case Figure::Price:
        return "numeric(20,3) NOT NULL DEFAULT 0";
      case Figure::Rate:
      case Figure::Quantity:
        return "numeric NOT NULL DEFAULT 0";
    }
  }
  if (starts("vc_") || starts("c_") || starts("tx_") || std::string_view(table.name) == "sysconfig")
    return "bpchar COLLATE \"C\" NOT NULL DEFAULT ''";
  throw Error("schema: column without a type prefix: " + std::string(table.name) + "." + col);
}

std::string CreateTableSql(const TableDef& t) {
  std::string sql = "CREATE TABLE " + std::string(t.db) + "." + t.name + " (";
  bool first = true;
  for (const auto& c : ColumnsOf(t)) {
    if (!first) sql += ", ";
    first = false;
    sql += c + " " + ColumnType(t, c);
  }
  if (*t.key) sql += std::string(", PRIMARY KEY (") + t.key + ")";
  return sql + ");\n";
}

const char* kViewSql =
    "CREATE VIEW viduzezad2.vprojectview AS SELECT l_project_id, l_branch_id, vc_project_name, "
    "vc_project_caption, l_create_date, c_project_status FROM viduzezad2.project;\n"
    "CREATE VIEW viduzezad2.vworkgroupview AS SELECT l_workgroup_id, vc_workgroup_name, "
    "vc_workgroup_caption, c_workgroup_status, l_department_no, vc_property FROM viduzezad2.workgroup;\n"
    "CREATE VIEW viduzezad2.vopassetgroup AS SELECT l_op_code, l_assetgroup_id FROM "
    "viduzezad2.opassetgroups;\n";

// The indexes of the catalogue. Index names are per schema: each is the
// SQLite name without its prefix.
std::string IndexSql() {
  std::string sql;
  for (const auto& i : SchemaIndexes())
    sql += std::string("CREATE INDEX ") + i.table + "_" + i.suffix + " ON " + i.db + "." + i.table + " (" +
           i.columns + ");\n";
  return sql;
}

// The account cash freeze and unfreeze rules of the SQLite schema: an
// update that raises the frozen cash beyond current + unfrozen, or the
// account-level unfrozen cash (the account's figure less its project
// links') beyond the account-level frozen cash, fails with the rule's text
// as a check violation, and the whole transaction with it. So does an
// account freeze or unfreeze record whose expiry is not a real date on or
// after the business date, and an account unfreeze record after which, on
// some day until it ends, the account-level records in force would unfreeze
// more than they freeze (the SQLite schema states the rules in full).
const char* kRuleSql =
    "CREATE FUNCTION viduzezad2.groupasset__freeze_rule() RETURNS trigger LANGUAGE plpgsql AS $$\n"
    "BEGIN\n"
    "  IF NEW.en_frozen_balance > OLD.en_frozen_balance + 0.001 AND\n"
    "     NEW.en_frozen_balance > NEW.en_current_balance + NEW.en_unfrozen_balance + 0.001 THEN\n"
    "    RAISE EXCEPTION '资金账号可用资金不足，不能冻结' USING ERRCODE = 'check_violation';\n"
    "  END IF;\n"
    "  RETURN NEW;\n"
    "END $$;\n"
    "CREATE TRIGGER freeze_rule BEFORE UPDATE OF en_frozen_balance ON viduzezad2.groupasset\n"
    "  FOR EACH ROW EXECUTE FUNCTION viduzezad2.groupasset__freeze_rule();\n"
    "CREATE FUNCTION viduzezad2.groupasset__unfreeze_rule() RETURNS trigger LANGUAGE plpgsql AS $$\n"
    "BEGIN\n"
    "  IF NEW.en_unfrozen_balance > OLD.en_unfrozen_balance + 0.001 AND\n"
    "     NEW.en_unfrozen_balance - (SELECT coalesce(sum(en_unfrozen_balance), 0) FROM viduzezad2.projectgroup\n"
    "                                WHERE l_workgroup_id = NEW.l_workgroup_id)\n"
    "       > NEW.en_frozen_balance - (SELECT coalesce(sum(en_frozen_balance), 0) FROM viduzezad2.projectgroup\n"
    "                                  WHERE l_workgroup_id = NEW.l_workgroup_id) + 0.001 THEN\n"
    "    RAISE EXCEPTION '资金账号解冻金额超过冻结金额，不能解冻' USING ERRCODE = 'check_violation';\n"
    "  END IF;\n"
    "  RETURN NEW;\n"
    "END $$;\n"
    "CREATE TRIGGER unfreeze_rule BEFORE UPDATE OF en_unfrozen_balance ON viduzezad2.groupasset\n"
    "  FOR EACH ROW EXECUTE FUNCTION viduzezad2.groupasset__unfreeze_rule();\n"
    "CREATE FUNCTION viduzezad2.groupcashfrozendetail__expiry_rule() RETURNS trigger LANGUAGE plpgsql AS $$\n"
    "BEGIN\n"
    "  IF NEW.c_cash_back_flag IN ('1', '3') AND (NEW.l_cash_expire_date < (SELECT l_init_date FROM "
    "viduzezad2.systeminfo) OR NEW.l_cash_expire_date > 99991231 OR NEW.l_cash_expire_date / 100 % "
    "100 NOT BETWEEN 1 AND 12 OR NEW.l_cash_expire_date % 100 < 1 OR NEW.l_cash_expire_date % 100 > "
    "CASE NEW.l_cash_expire_date / 100 % 100 WHEN 2 THEN CASE WHEN NEW.l_cash_expire_date / 10000 % "
    "4 = 0 AND (NEW.l_cash_expire_date / 10000 % 100 <> 0 OR NEW.l_cash_expire_date / 10000 % 400 = "
    "0) THEN 29 ELSE 28 END WHEN 4 THEN 30 WHEN 6 THEN 30 WHEN 9 THEN 30 WHEN 11 THEN 30 ELSE 31 "
    "END) THEN\n"
    "    RAISE EXCEPTION '资金账号冻结解冻的到期日期无效或早于业务日期' USING ERRCODE = 'check_violation';\n"
    "  END IF;\n"
    "  RETURN NEW;\n"
    "END $$;\n"
    "CREATE TRIGGER expiry_rule BEFORE INSERT ON viduzezad2.groupcashfrozendetail\n"
    "  FOR EACH ROW EXECUTE FUNCTION viduzezad2.groupcashfrozendetail__expiry_rule();\n"
    "CREATE FUNCTION viduzezad2.groupcashfrozendetail__cover_rule() RETURNS trigger LANGUAGE plpgsql AS $$\n"
    "BEGIN\n"
    "  IF NEW.c_cash_back_flag = '3' AND EXISTS (SELECT 1 FROM (SELECT l_init_date AS d FROM "
    "viduzezad2.systeminfo UNION SELECT l_cash_expire_date + 1 FROM viduzezad2.groupcashfrozendetail "
    "WHERE l_workgroup_id = NEW.l_workgroup_id AND c_cash_back_flag IN ('1', '3') AND "
    "l_cash_expire_date >= (SELECT l_init_date FROM viduzezad2.systeminfo)) AS days WHERE (SELECT "
    "coalesce(sum(CASE r.c_cash_back_flag WHEN '1' THEN r.en_bail_balance ELSE -r.en_bail_balance "
    "END), 0) FROM viduzezad2.groupcashfrozendetail r WHERE r.l_workgroup_id = NEW.l_workgroup_id "
    "AND r.c_cash_back_flag IN ('1', '3') AND NOT (r.l_cash_expire_date > 0 AND r.l_cash_expire_date "
    "< days.d)) < -0.001) THEN\n"
    "    RAISE EXCEPTION '资金账号解冻金额超过冻结金额，不能解冻' USING ERRCODE = 'check_violation';\n"
    "  END IF;\n"
    "  RETURN NEW;\n"
    "END $$;\n"
    "CREATE TRIGGER cover_rule AFTER INSERT ON viduzezad2.groupcashfrozendetail\n"
    "  FOR EACH ROW EXECUTE FUNCTION viduzezad2.groupcashfrozendetail__cover_rule();\n";

}  // namespace

// Builds every object in one transaction; raises lum::Error (and changes
// nothing) when one of the three schemas already exists.
void CreatePostgresSchema(Conn& conn) {
  if (QueryInt(&conn,
               "SELECT count(*) FROM pg_namespace WHERE nspname IN ('viduzezad2', 'lumwinhis2', 'lumwinsql2')")
          .value_or(0) > 0)
    throw Error("database schema already exists");
  Transaction tx(&conn);
  std::string sql = "CREATE SCHEMA viduzezad2;\nCREATE SCHEMA lumwinhis2;\nCREATE SCHEMA lumwinsql2;\n";
  for (const auto& t : SchemaTables()) sql += CreateTableSql(t);
  sql += kViewSql;
  sql += IndexSql();
  sql += kRuleSql;
  sql += SerialSequencesSql();
  Exec(&conn, sql);
  tx.Commit();
}

// The PostgreSQL side of AddMissingColumns.
void AddMissingPostgresColumns(Conn& conn) {
  std::set<std::string> have, tables;
  {
    Statement q(&conn, "SELECT table_schema || '.' || table_name, column_name FROM information_schema.columns "
                       "WHERE table_schema IN ('viduzezad2', 'lumwinhis2', 'lumwinsql2')");
    while (q.Step()) {
      tables.insert(q.Text(0));
      have.insert(q.Text(0) + "." + q.Text(1));
    }
  }
  std::string sql;
  for (const auto& t : SchemaTables()) {
    const std::string name = std::string(t.db) + "." + t.name;
    if (!tables.count(name)) continue;
    for (const auto& c : ColumnsOf(t))
      if (!have.count(name + "." + c)) sql += "ALTER TABLE " + name + " ADD COLUMN " + c + " " + ColumnType(t, c) + ";\n";
  }
  if (sql.empty()) return;
  Transaction tx(&conn);
  Exec(&conn, sql);
  tx.Commit();
}

}  // namespace lum::mwdb
