/*
 * Builds the texts the host and workstation send for reference lists, sign-on, the operator's
 * rights lists and menu rights, the start page's backup and expiring-freeze reads, and stock
 * lookups, plus a general grid text assembler. Ids go in through SqlInt, dates through SqlDate,
 * and texts through StrToSQLStr or SqlIdList. Many reads are framed by read uncommitted and read
 * committed, and several cap rows with set rowcount and then lift the cap. AddHostTexts registers
 * every builder's variants, with catalogue marks for operator, branch and project ids and fixed
 * samples for other values.
 */
#include "sqltexts/host_texts.h"

#include <vector>

#include "sqltexts/catalogue.h"

namespace lum {
namespace {

// Strips blanks, tabs, CR and LF at both ends; an empty or all-blank text yields "". For example,
// "  a b\n" gives "a b".
std::string Trimmed(std::string_view text) {
  const auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const auto e = text.find_last_not_of(" \t\r\n");
  // Once b is found, e is found too and e >= b, so the length is at least 1.
  return std::string(text.substr(b, e - b + 1));
}

}  // namespace

std::string DepartmentQuery(std::int32_t number) {
  return " set transaction isolation level read uncommitted  select *  from "
         "viduzezad2..departmentinfo  where l_department_no = " +
         SqlInt(number) + " order by  l_department_no " + " set transaction isolation level read committed ";
}

std::string BranchListQuery() {
  return " set transaction isolation level read uncommitted  select * from viduzezad2..branch  "
         "       Order by l_branch_id  set transaction isolation level read committed ";
}

// Sums the three balance columns over every project link whose l_branch_id is `branch`. When no
// link matches, the sums come back NULL, not zero.
std::string BranchBalancesQuery(std::int32_t branch) {
  return " SET transaction isolation level read uncommitted  SELECT en_current_balance = sum(en_current_balance) "
         ",en_frozen_balance = sum(en_frozen_balance),en_unfrozen_balance = sum(en_unfrozen_balance)  from "
         "viduzezad2..projectgroup a, viduzezad2..project b   where a.l_project_id = b.l_project_id      and "
         "l_branch_id = " +
         SqlInt(branch) + " SET transaction isolation level read committed ";
}

std::string DictionaryQuery() {
  return " set transaction isolation level read uncommitted  select l_key,c_value,vc_caption "
         "from viduzezad2..dictionary         Order by l_key  set transaction isolation level "
         "read committed ";
}

// set rowcount 1000 stops the read after 1000 rows, and set rowcount 0 lifts the cap for the
// session's later statements. Values written as '!' are left out.
std::string DictionaryKeyQuery(std::int32_t key) {
  return " set transaction isolation level read uncommitted  set rowcount 1000  select "
         "l_key,c_value,vc_caption from viduzezad2..dictionary  where l_key = " +
         SqlInt(key) + "  and c_value <> '!'" + " set rowcount 0 " + " set transaction isolation level read committed ";
}

// Same 1000-row cap and reset as the dictionary key read.
std::string BusinFlagsQuery() {
  return " set transaction isolation level read uncommitted  set rowcount 1000  select "
         "l_busin_flag,c_busin_type,vc_busin_caption from viduzezad2..businflags  set rowcount 0 "
         " set transaction isolation level read committed ";
}

std::string EntrustDirectionsQuery() {
  return " set transaction isolation level read uncommitted  set rowcount 1000  select * from "
         "viduzezad2..entrustdirections  set rowcount 0  set transaction isolation level read "
         "committed ";
}

std::string SwitchSetQuery() {
  return " set transaction isolation level read uncommitted  select * from viduzezad2..switchset "
         "        Order by l_key, l_value  set transaction isolation level read committed ";
}

// Only settings that have a branch row are read. Each takes the caption of the switchset row with
// the same key and value, and rows are ordered by branch, key and value.
std::string BranchSwitchSetQuery() {
  return " set transaction isolation level read uncommitted  select b.l_branch_id, b.l_key, b.l_value, "
         "a.vc_caption, b.c_status   from viduzezad2..switchset a, viduzezad2..branchswitchset b   "
         "where a.l_key = b.l_key and a.l_value = b.l_value   ORDER by b.l_branch_id, b.l_key, "
         "b.l_value  set transaction isolation level read committed ";
}

// `branchId` 0 lists every branch's operators; any other value lists only that branch's. Operators
// without a branch row drop out of the join.
std::string OperatorListQuery(std::int32_t branchId) {
  std::string sql =
      " SET transaction isolation level read uncommitted  SELECT b.l_branch_id, b.vc_branch_name, l_op_code, "
      "vc_op_name, c_op_status, vc_op_role, c_menu_kind, c_instruction_mode,         l_op_registerdate, "
      "l_op_canceldate, vc_op_personalid,         vc_op_address, vc_op_telno, vc_op_zip, vc_op_email, a.vc_summary "
      "  FROM viduzezad2..operators a, viduzezad2..branch b     where a.l_branch_id = b.l_branch_id ";
  if (branchId != 0) sql += " and b.l_branch_id = " + SqlInt(branchId);
  sql += "  order by l_op_code ";
  sql += " SET transaction isolation level read committed ";
  return sql;
}

// `sourceFlag` 0 takes names from the view vworkgroupview, and any other value from workgroup. No
// isolation framing is added, unlike the reference reads.
std::string OpWorkgroupsQuery(std::int32_t opCode, int sourceFlag) {
  std::string sql = "  SELECT b.l_workgroup_id, b.vc_workgroup_name            ";
  sql += sourceFlag == 0 ? "         FROM viduzezad2..opworkgroups a, viduzezad2..vworkgroupview b "
                         : "         FROM viduzezad2..opworkgroups a, viduzezad2..workgroup b ";
  sql += "         WHERE a.l_op_code = " + SqlInt(opCode) + "               and a.l_workgroup_id = b.l_workgroup_id ";
  return sql;
}

// Only the operator's accounts linked to `projectId`, optionally narrowed by status and property.
std::string OpProjectWorkgroupsQuery(std::int32_t opCode, std::int32_t projectId, std::string_view statusSet,
                                     std::string_view property) {
  std::string sql = "  SELECT b.l_workgroup_id, b.vc_workgroup_name          FROM viduzezad2..opworkgroups a, "
                    "viduzezad2..workgroup b, viduzezad2..projectgroup c          WHERE a.l_op_code = " +
                    SqlInt(opCode) + "               and a.l_workgroup_id = b.l_workgroup_id " +
                    "               and a.l_workgroup_id = c.l_workgroup_id " + "               and c.l_project_id = " +
                    SqlInt(projectId);
  // charindex(x, set) > 0 keeps accounts whose status occurs in `statusSet`, so "12" admits status
  // '1' or '2'. An empty set adds no test.
  if (!statusSet.empty()) sql += " and charindex(b.c_workgroup_status," + StrToSQLStr(statusSet) + ")>0";
  // A property of one blank counts as none, like an empty one; otherwise vc_property must contain
  // it.
  if (!property.empty() && property != " ") sql += " and charindex(" + StrToSQLStr(property) + ", b.vc_property) > 0 ";
  return sql;
}

std::string OpWorkgroupsOfProjectsQuery(std::int32_t opCode, std::string_view projectIds, int sourceFlag) {
  std::string sql = "  SELECT b.l_workgroup_id, b.vc_workgroup_name ";
  // Here `sourceFlag` 0 reads the workgroup table, and any other value reads the view
  // vworkgroupview.
  sql += sourceFlag == 0
             ? "         FROM viduzezad2..opworkgroups a, viduzezad2..workgroup b, viduzezad2..projectgroup c "
             : "         FROM viduzezad2..opworkgroups a, viduzezad2..vworkgroupview b, viduzezad2..projectgroup c ";
  sql += "         WHERE a.l_op_code = " + SqlInt(opCode) + "               and a.l_workgroup_id = b.l_workgroup_id " +
         "               and a.l_workgroup_id = c.l_workgroup_id ";
  // An empty or all-blank `projectIds` drops the project test, which lists the operator's accounts
  // in every project. Otherwise SqlIdList's text fills the IN list.
  if (!Trimmed(projectIds).empty()) sql += "               and c.l_project_id IN (" + SqlIdList(projectIds) + ") ";
  return sql;
}

std::string OpProjectsQuery(std::int32_t opCode, int sourceFlag) {
  // `sourceFlag` 0 takes names from the view vprojectview, and any other value from project.
  std::string sql = sourceFlag == 0
                        ? " SELECT b.l_project_id, b.vc_project_name FROM viduzezad2..opprojects a, "
                          "viduzezad2..vprojectview b "
                        : " SELECT b.l_project_id, b.vc_project_name FROM viduzezad2..opprojects a, viduzezad2..project b ";
  sql += "      WHERE a.l_op_code = " + SqlInt(opCode) + "       and a.l_project_id = b.l_project_id ";
  return sql;
}

// Asset groups come from the view vopassetgroup, joined to assetgroupinfo for their names.
std::string OpAssetGroupsQuery(std::int32_t opCode) {
  return " SELECT b.l_assetgroup_id, b.vc_assetgroup_name FROM viduzezad2..vopassetgroup a, viduzezad2..assetgroupinfo "
         "b       WHERE a.l_op_code = " +
         SqlInt(opCode) + "       and a.l_assetgroup_id = b.l_assetgroup_id ";
}

// `lastMenuId` 0 selects a menu's sub-items: FLOOR(l_menu_id/10) = 287 matches ids 2870 to 2879.
// Otherwise the inclusive range is read, so 2871 to 2871 reads that one id.
std::string MenuRightsQuery(std::int32_t opCode, std::int32_t firstMenuId, std::int32_t lastMenuId) {
  if (lastMenuId == 0)
    return "  SELECT l_menu_id          FROM viduzezad2..oprights          WHERE l_op_code = " + SqlInt(opCode) +
           "               and FLOOR( l_menu_id/10 ) = " + SqlInt(firstMenuId);
  // set rowcount 0 first lifts any row cap still set on the session.
  return " set rowcount 0   SELECT l_menu_id          FROM viduzezad2..oprights          WHERE l_op_code = " +
         SqlInt(opCode) + "               and l_menu_id between " + SqlInt(firstMenuId) + " and " +
         SqlInt(lastMenuId) + " ";
}

std::string SignOnOperatorQuery(std::int32_t opCode) {
  return " select l_branch_id, vc_op_name from viduzezad2..operators where l_op_code = " + SqlInt(opCode);
}

// Backup jobs with their dates and times, read from lumwinsql2 and ordered by backup type.
std::string BackupJobsQuery() {
  return " select c_backup_type, c_backup_flag, l_date, l_time from lumwinsql2..lumbackup order by c_backup_type";
}

namespace {

// The condition shared by both freeze reads: the operator's projects, in
// force ('1' freeze, '3' unfreeze), expiring on `date` or the next trading day.
std::string ExpiringCondition(std::int32_t opCode, std::int32_t date, const char* expiry, const char* flag) {
  // For `date` D, the expiry column must lie between D and the smallest l_date in viduzezad2..jyr
  // after D. When jyr has none, isnull narrows the window to D alone. Projects come from the
  // operator's opprojects rows, and the flag must be '1' or '3'.
  return std::string(" where a.l_project_id in (select distinct l_project_id from viduzezad2..opprojects where "
                     "l_op_code = ") +
         SqlInt(opCode) + ")   and (a." + flag + " = '1' or a." + flag + " = '3')   and a." + expiry +
         " >= " + SqlDate(date) + "   and a." + expiry +
         " <= isnull((select min(l_date) from viduzezad2..jyr where l_date > " + SqlDate(date) + "), " +
         SqlDate(date) + ")";
}

}  // namespace

// Project names come from a subquery, giving '' when no project row matches. Rows are ordered by
// expiry, project and serial number.
std::string ExpiringCashFreezesQuery(std::int32_t opCode, std::int32_t date) {
  return " select a.l_project_id, vc_project_name = isnull((select vc_project_name from viduzezad2..project n where "
         "n.l_project_id = a.l_project_id), ''), a.l_workgroup_id, a.en_bail_balance, a.l_cash_expire_date, "
         "a.c_cash_back_flag from viduzezad2..projectcashfrozendetail a" +
         ExpiringCondition(opCode, date, "l_cash_expire_date", "c_cash_back_flag") +
         " order by a.l_cash_expire_date, a.l_project_id, a.l_serial_no";
}

// The stock twin: the same condition, applied to the stock expiry and flag columns.
std::string ExpiringStockFreezesQuery(std::int32_t opCode, std::int32_t date) {
  return " select a.l_project_id, vc_project_name = isnull((select vc_project_name from viduzezad2..project n where "
         "n.l_project_id = a.l_project_id), ''), a.l_workgroup_id, a.vc_stock_code, a.l_bail_amount, "
         "a.l_stock_expire_date, a.c_stock_back_flag from viduzezad2..projectstockfrozendetail a" +
         ExpiringCondition(opCode, date, "l_stock_expire_date", "c_stock_back_flag") +
         " order by a.l_stock_expire_date, a.l_project_id, a.l_serial_no";
}

// Every exchange row, with no framing or row cap.
std::string ExchangesQuery() { return "select * from viduzezad2..exchangesinfo "; }

// Seats are joined to their department for its kind, so a seat whose department has no row drops
// out. The read is capped at 1000 rows.
std::string SeatsQuery() {
  return " set transaction isolation level read uncommitted  set rowcount 1000  select "
         "a.c_exchange_type,a.vc_seat_no,a.c_connectivity_group,         a.c_seat_status, a.vc_seat_name, "
         "a.l_department_no, a.c_default, b.c_department_kind   from viduzezad2..seats a, viduzezad2..departmentinfo b "
         "where a.l_department_no = b.l_department_no  order by a.c_exchange_type, a.vc_seat_no, a.vc_seat_name  set "
         "rowcount 0  set transaction isolation level read committed ";
}

// set rowcount 1 keeps only the first row of the order by, so a code listed on several exchanges
// returns one row. hgdays is the code's l_days in returnproperty, or 0 when there is none.
std::string StockQuery(std::string_view code) {
  const std::string quoted = StrToSQLStr(code);
  return " set transaction isolation level read uncommitted  set rowcount 1  select vc_stock_code, vc_report_code, "
         "c_exchange_type, vc_stock_name,         c_stock_type, en_uplimited_price, en_downlimited_price, en_last_price, "
         "        l_turnover_amount, l_total_amount,  hgdays = isnull( ( select l_days from viduzezad2..returnproperty "
         "where                            vc_stock_code = " +
         quoted + " ), 0 )," + " vc_frozen_code " + "  from viduzezad2..stockcodes " + "  where vc_stock_code = " +
         quoted + " order by c_stock_type, c_exchange_type, vc_stock_code desc " + " set rowcount 0 " +
         " set transaction isolation level read committed ";
}

// The quoted `exchangeTypes` is compared with ''. Otherwise it is searched for each row's exchange
// type with charindex, so "12" keeps exchange types '1' and '2'.
std::string StockListQuery(std::string_view exchangeTypes, std::int32_t today) {
  const std::string types = StrToSQLStr(exchangeTypes);
  // Only the exact text "5" takes the futures read, which joins futurescodes and keeps contracts
  // whose l_end_date is on or after `today`. "15" takes the plain read.
  if (exchangeTypes == "5")
    return " set transaction isolation level read uncommitted  set rowcount 0  select a.vc_stock_code, "
           "a.vc_report_code, a.c_exchange_type, a.vc_stock_name, b.l_end_date, a.vc_assistant_code  from "
           "viduzezad2..stockcodes a,viduzezad2..futurescodes b  where a.c_exchange_type = b.c_exchange_type and "
           "a.vc_stock_code = b.vc_stock_code      and (" +
           types + " = '' or charindex(a.c_exchange_type, " + types + ") > 0) " + "     and b.l_end_date >= " +
           SqlDate(today) + " order by a.c_stock_type, a.c_exchange_type, a.vc_stock_code " +
           " set transaction isolation level read committed ";
  return " set transaction isolation level read uncommitted  set rowcount 0  select vc_stock_code, "
         "vc_report_code, c_exchange_type, vc_stock_name, vc_assistant_code  from viduzezad2..stockcodes  where (" +
         types + " = '' or charindex(c_exchange_type, " + types + ") > 0) " +
         " order by c_stock_type, c_exchange_type, vc_stock_code " + " set transaction isolation level read committed ";
}

std::string SystemInfoQuery() {
  return " set transaction isolation level read uncommitted  SELECT vc_company_name, vc_company_caption, "
         "l_lastinit_date, l_init_date,         vc_product_id, c_liquidate_match, c_square_match, "
         "c_liquidate_flag         FROM viduzezad2..systeminfo  set transaction isolation level read committed ";
}

// The same backup table as BackupJobsQuery, without dates or times, and framed by the isolation
// settings.
std::string BackupStateQuery() {
  return " set transaction isolation level read uncommitted  SELECT c_backup_type, c_backup_flag  "
         "       FROM lumwinsql2..lumbackup  set transaction isolation level read committed ";
}

// `selectList` must carry its own select keyword, and blank or empty pieces drop out. For example,
// "select a", table " t", condition " " and fields {"x", "", "y "} give "select a from t order by
// x, y".
std::string GridQuery(std::string_view selectList, std::string_view table, std::string_view condition,
                      const std::vector<std::string>& orderFields) {
  std::string sql = Trimmed(selectList) + " from " + Trimmed(table);
  const std::string where = Trimmed(condition);
  // An all-blank condition leaves out the where clause entirely.
  if (!where.empty()) sql += " where " + where;
  std::string order;
  for (const std::string& field : orderFields) {
    const std::string f = Trimmed(field);
    if (f.empty()) continue;
    // The comma goes before every kept field except the first.
    if (!order.empty()) order += ", ";
    order += f;
  }
  if (!order.empty()) sql += " order by " + order;
  return sql;
}

namespace sqltexts {
namespace {

// A fixed sample date for builders that need one; no catalogue role covers dates.
constexpr std::int32_t kDate = 20250110;

// The windows that fill their project and account choices from the
// operator's own rights lists.
const std::vector<std::int32_t> kRightsListWindows = {260, 263, 264, 265, 270, 271, 273, 276, 280,
                                                      281, 282, 285, 287, 290, 291, 292, 293, 294};

}  // namespace

// Empty menu lists mark texts sent before any window opens. Where a builder's text changes with
// its arguments, one variant per form is registered.
void AddHostTexts(std::vector<Entry>& out) {
  // Reference lists and the sign-on reads: loaded by the host for whatever
  // window asks first, or before any window opens; no per-project figures.
  out.push_back({"host.departments.department", {}, {DepartmentQuery(1)}});
  out.push_back({"host.branches.list", {}, {BranchListQuery()}});
  out.push_back({"host.dictionary.all", {}, {DictionaryQuery()}});
  out.push_back({"host.dictionary.key", {}, {DictionaryKeyQuery(1)}});
  out.push_back({"host.dictionary.businflags", {}, {BusinFlagsQuery()}});
  out.push_back({"host.dictionary.entrustdirections", {}, {EntrustDirectionsQuery()}});
  out.push_back({"host.dictionary.switchset", {}, {SwitchSetQuery(), BranchSwitchSetQuery()}});
  // Both forms: all branches, and one branch with the branch mark.
  out.push_back({"host.operators.list", {}, {OperatorListQuery(0), OperatorListQuery(mark::kBranch)}});
  out.push_back({"host.securities.exchanges", {}, {ExchangesQuery()}});
  out.push_back({"host.securities.seats", {}, {SeatsQuery()}});
  out.push_back({"host.securities.stock", {}, {StockQuery("600000")}});
  // "12" reaches the plain stock list and "5" reaches the futures read.
  out.push_back({"host.securities.stocklist", {}, {StockListQuery("12", kDate), StockListQuery("5", kDate)}});
  out.push_back({"host.system.info", {}, {SystemInfoQuery(), BackupStateQuery()}});
  // The Self mark: the code must be the signed-on operator's own.
  out.push_back({"workstation.session.operator", {}, {SignOnOperatorQuery(mark::kSelf)}});
  // The start page: the backup jobs (no figures of a project), and the
  // freezes about to expire, sent by the start page for an operator who
  // holds the window that lists them, of his own projects.
  out.push_back({"workstation.start.backups", {}, {BackupJobsQuery()}});
  // Menu 271 or 273 is listed because the start page sends each read only for an operator holding
  // that window. The Self mark ties the projects to his own.
  out.push_back({"workstation.start.cash_freezes", {271}, {ExpiringCashFreezesQuery(mark::kSelf, kDate)}});
  out.push_back({"workstation.start.stock_freezes", {273}, {ExpiringStockFreezesQuery(mark::kSelf, kDate)}});

  // The fund frozen window's check of a branch's project balances.
  out.push_back({"host.branches.balances", {271}, {BranchBalancesQuery(mark::kBranch)}});

  // The operator's own rights lists.
  out.push_back({"host.operators.opworkgroups",
                 kRightsListWindows,
                 {OpWorkgroupsQuery(mark::kSelf, 0), OpWorkgroupsQuery(mark::kSelf, 1)}});
  // Two variants, one for each table the source flag picks.
  out.push_back({"host.operators.opprojects",
                 kRightsListWindows,
                 {OpProjectsQuery(mark::kSelf, 0), OpProjectsQuery(mark::kSelf, 1)}});
  // Four variants: every pairing of an empty or "12" status set with an empty or "1" property,
  // since each option adds or drops a test.
  std::vector<std::string> ofProject;
  for (const char* status : {"", "12"})
    for (const char* property : {"", "1"})
      ofProject.push_back(OpProjectWorkgroupsQuery(mark::kSelf, mark::kProject, status, property));
  out.push_back({"host.operators.opprojectworkgroups", kRightsListWindows, ofProject});
  std::vector<std::string> ofProjects;
  // Four variants: both source flags, each with no project test and with the project list mark as
  // `projectIds`.
  for (int source : {0, 1})
    for (const char* ids : {"", mark::kProjectText})
      ofProjects.push_back(OpWorkgroupsOfProjectsQuery(mark::kSelf, ids, source));
  out.push_back({"host.operators.opworkgroupsofprojects", kRightsListWindows, ofProjects});
  // Asset groups are registered only for the cost window (287).
  out.push_back({"host.operators.opassetgroups", {287}, {OpAssetGroupsQuery(mark::kSelf)}});
  // The cost window reads its operator's rights of its sub-functions; the
  // deposit check windows read a reviewer's (an operator of the branch).
  out.push_back({"host.operators.menurights",
                 {280, 287, 293},
                 {MenuRightsQuery(mark::kOperator, 287, 0), MenuRightsQuery(mark::kOperator, 2871, 2871)}});
}

}  // namespace sqltexts
}  // namespace lum
