/*
 * Builds the SQL texts that read system configuration, projects, accounts and their holdings, and
 * the texts for a few writes: the configuration insert and save, and the cash freeze batch. It
 * then registers sample texts of each in a catalogue. Each builder pastes its arguments into a
 * fixed statement through SqlInt, QuoteStr and the other formatting helpers. Most reads sit
 * between a switch to read uncommitted and a switch back to read committed. Optional filters are
 * appended only when their argument is given. AddRefdataTexts calls every builder with fixed or
 * marker arguments and pushes named entries onto the caller's list, each with its window numbers
 * and one or more texts.
 */
#include "sqltexts/refdata_texts.h"

#include <vector>

#include "sqltexts/catalogue.h"

namespace lum {
namespace {

// The insert of one value: the column list and the twelve values.
std::string InsertStatement(const SysConfigRow& c) {
  // The column list fixes the order of the twelve values, and values are matched by position. A
  // field added to or moved in SysConfigRow must change both lists together. Integers go through
  // SqlInt and text fields through QuoteStr.
  return "    Insert viduzezad2..sysconfig (config_id,l_branch_id,l_op_code,l_project_id,"
         "           config_type,key_name,access_level,data_type,char_config,int_config,"
         "           str_config,summary)"
         "          values( " +
         SqlInt(c.ConfigId) + "," + SqlInt(c.BranchId) + "," + SqlInt(c.OpCode) + "," + SqlInt(c.ProjectId) + "," +
         QuoteStr(c.ConfigType) + "," + QuoteStr(c.KeyName) + "," + QuoteStr(c.AccessLevel) + "," +
         QuoteStr(c.DataType) + "," + QuoteStr(c.CharConfig) + "," + SqlInt(c.IntConfig) + "," +
         QuoteStr(c.StrConfig) + "," + QuoteStr(c.Summary) + ")";
}

// `first` is the text that opens the condition, so the caller chooses that clause. The other three
// keys are always joined with and. ConfigSaveStatement calls this twice, for the exists test and
// for the update, so both match the same row.
std::string FourKeys(const SysConfigRow& c, const char* first) {
  return first + SqlInt(c.ConfigId) + "                and l_branch_id = " + SqlInt(c.BranchId) +
         "                and l_op_code = " + SqlInt(c.OpCode) + "                and l_project_id = " +
         SqlInt(c.ProjectId);
}

}  // namespace

std::string ConfigTextQuery(std::int32_t configId, std::int32_t branchId, std::int32_t opCode, std::int32_t projectId) {
  // The "where 1=1" lets every optional filter start with and, whichever of them are present.
  std::string sql = " set transaction isolation level read uncommitted  select str_config   from "
                    "viduzezad2..sysconfig a where 1=1 ";
  // The id must be above zero to filter, while branch, op code and project filter from 0 up. So 0
  // is a real value for the last three, and -1 means "any". For example (9002, -1, 1, -1) filters
  // on config_id and l_op_code only.
  if (configId > 0) sql += "  and config_id = " + SqlInt(configId);
  if (branchId >= 0) sql += "  and l_branch_id = " + SqlInt(branchId);
  if (opCode >= 0) sql += "  and l_op_code = " + SqlInt(opCode);
  if (projectId >= 0) sql += "  and l_project_id = " + SqlInt(projectId);
  // Switches back so the connection does not stay in read uncommitted after the select.
  sql += " set transaction isolation level read committed ";
  return sql;
}

// Unlike ConfigTextQuery, all four keys are always in the condition, so -1 is matched as a literal
// value. `column` goes into the select list as it stands, without QuoteStr.
std::string ConfigColumnQuery(std::string_view column, std::int32_t configId, std::int32_t branchId,
                              std::int32_t opCode, std::int32_t projectId) {
  return " set transaction isolation level read uncommitted  select " + std::string(column) +
         "  from viduzezad2..sysconfig a where config_id = " + SqlInt(configId) + "   and l_branch_id = " +
         SqlInt(branchId) + "   and l_op_code = " + SqlInt(opCode) + "   and l_project_id = " + SqlInt(projectId) +
         " set transaction isolation level read committed ";
}

// The existence test uses config_id and l_branch_id only. A row with the same id and branch but
// another op code or project therefore counts as existing, and nothing is inserted. The caller
// reads iExist to tell the two outcomes apart.
std::string ConfigInsertQuery(const SysConfigRow& row) {
  return " set transaction isolation level read uncommitted   if exists(select config_id from "
         "viduzezad2..sysconfig   where config_id = " +
         SqlInt(row.ConfigId) + "  and l_branch_id = " + SqlInt(row.BranchId) + ")" + "    select 1 as iExist " +
         "  else " + "  begin " + InsertStatement(row) + "    select 0 as iExist " + "  end " +
         "  set transaction isolation level read committed ";
}

// Runs an update when a row with all four keys exists, else the same insert as ConfigInsertQuery.
// Unlike that text it returns no iExist result, and it overwrites the eight non-key columns.
std::string ConfigSaveStatement(const SysConfigRow& row) {
  return " set transaction isolation level read uncommitted  if Exists (select 1 from "
         "viduzezad2..sysconfig " +
         FourKeys(row, "              where config_id = ") + "             )" + "    Update viduzezad2..sysconfig " +
         " set config_type = " + QuoteStr(row.ConfigType) + ", key_name = " + QuoteStr(row.KeyName) +
         ", access_level = " + QuoteStr(row.AccessLevel) + ", data_type = " + QuoteStr(row.DataType) +
         ", char_config = " + QuoteStr(row.CharConfig) + ", int_config = " + SqlInt(row.IntConfig) +
         ", str_config = " + QuoteStr(row.StrConfig) + ", summary = " + QuoteStr(row.Summary) +
         FourKeys(row, "              where config_id = ") + " else " + InsertStatement(row) +
         " set transaction isolation level read committed ";
}

std::string ProjectListQuery() {
  return " set transaction isolation level read uncommitted  select * from viduzezad2..project  "
         "       Order by l_project_id  set transaction isolation level read committed ";
}

// The distinct removes repeated codes when several holders of the account hold the same stock. The
// not like test drops every code starting with std.
std::string ProjectGroupStocksQuery(std::int32_t project, std::int32_t workgroup, std::string_view stockType) {
  std::string sql = " set transaction isolation level read uncommitted  select distinct a.vc_stock_code,b.vc_stock_name "
                    "from  viduzezad2..groupholderstock a ,viduzezad2..stockcodes b  where a.vc_stock_code = "
                    "b.vc_stock_code  and a.l_project_id = " +
                    SqlInt(project) + " and a.l_workgroup_id = " + SqlInt(workgroup) +
                    " and a.vc_stock_code not like 'std%' ";
  // An empty stockType keeps all stock types. AddRefdataTexts registers both the empty form and
  // the "A" form.
  if (!stockType.empty()) sql += " and b.c_stock_type = " + QuoteStr(stockType);
  sql += " set transaction isolation level read committed ";
  return sql;
}

// Only workgroups with c_workgroup_status '1' are returned, reached through their projectgroup
// link to the project.
std::string ProjectWorkgroupsQuery(std::int32_t project) {
  return " SET transaction isolation level read uncommitted  SELECT b.l_workgroup_id "
         ",c.vc_workgroup_name from viduzezad2..projectgroup b,  viduzezad2..workgroup c  where    "
         "c.c_workgroup_status = '1' and  b.l_workgroup_id = c.l_workgroup_id      and "
         "b.l_project_id = " +
         SqlInt(project) + " SET transaction isolation level read committed ";
}

// A kind other than 1 or 2 adds no department condition. charindex finds `property` anywhere
// inside vc_property, so one letter matches any value that contains it.
std::string ProjectWorkgroupsByKindQuery(std::int32_t project, int kind, std::string_view property) {
  std::string sql = " set transaction isolation level read uncommitted  select a.l_workgroup_id, "
                    "b.vc_workgroup_name  from viduzezad2..projectgroup a, viduzezad2..workgroup b         WHERE "
                    "a.l_project_id = " +
                    SqlInt(project) + "          AND a.l_workgroup_id = b.l_workgroup_id and b.c_workgroup_status = '1' ";
  if (kind == 1)
    sql += "          and b.l_department_no in (select c.l_department_no from viduzezad2..departmentinfo c where "
           "c.c_department_kind = '0') ";
  else if (kind == 2)
    sql += "          and b.l_department_no not in (select c.l_department_no from viduzezad2..departmentinfo c "
           "where c.c_department_kind = '0') ";
  // A single blank counts as no property, the same as an empty one.
  if (!property.empty() && property != " ") sql += " and charindex(" + QuoteStr(property) + ", b.vc_property) > 0 ";
  sql += "        Order by a.l_workgroup_id ";
  sql += " set transaction isolation level read committed ";
  return sql;
}

// Both halves of the or test the same quoted list. When the list is empty, the ids = '' test is
// true and every project passes. Otherwise the project must appear in the list. Only workgroups of
// departments with c_department_kind '0' are kept.
std::string EmployeeWorkgroupsQuery(std::string_view projectIds) {
  // Whole ids only: the id is looked up with a comma on both sides in the
  // list with commas around it, so "21,22" never selects project 1 or 2.
  std::string compact;
  // Blanks are dropped first, so "1, 2" becomes "1,2". The test for project 2 then reads
  // charindex(',2,', ',1,2,') > 0 and succeeds.
  for (char c : projectIds)
    if (c != ' ') compact += c;
  // Quoted once and reused in both halves, so the empty test and the list search see the same
  // text.
  const std::string ids = QuoteStr(compact);
  return " SET transaction isolation level read uncommitted  SELECT b.l_workgroup_id ,c.vc_workgroup_name from "
         "viduzezad2..projectgroup b,  viduzezad2..workgroup c, viduzezad2..departmentinfo d  where    "
         "c.c_workgroup_status = '1' and  b.l_workgroup_id = c.l_workgroup_id        AND (" +
         ids + "= '' " + "or charindex(',' + convert(varchar, l_project_id) + ',' ,',' + " + ids + " + ',') > 0)" +
         "       AND c.l_department_no = d.l_department_no" + "       AND d.c_department_kind = '0' " +
         " SET transaction isolation level read committed ";
}

std::string ProjectGroupBalancesQuery(std::int32_t project, std::int32_t workgroup) {
  return " SET transaction isolation level read uncommitted  SELECT en_current_balance "
         ",en_frozen_balance,en_unfrozen_balance  from viduzezad2..projectgroup   where      "
         "l_workgroup_id = " +
         SqlInt(workgroup) + "     and l_project_id = " + SqlInt(project) +
         " SET transaction isolation level read committed ";
}

// The subselect's sum is null when no row matches; isnull turns that into 0, so the caller always
// gets one row with a number.
std::string ProjectStockAmountQuery(std::int32_t project, std::int32_t workgroup, std::string_view code) {
  return " SET transaction isolation level read uncommitted  SELECT lamount = isnull((select "
         "sum(l_current_amount) from viduzezad2..groupholderstock  where l_project_id = " +
         SqlInt(project) + " and l_workgroup_id = " + SqlInt(workgroup) + " and vc_stock_code = " + QuoteStr(code) +
         "),0)" + " SET transaction isolation level read committed ";
}

// Returns one row per distinct holder and seat pair holding the code.
std::string StockHolderSeatsQuery(std::int32_t project, std::int32_t workgroup, std::string_view code) {
  return " SET transaction isolation level read uncommitted  SELECT distinct vc_stockholder_id "
         ",vc_bind_seat   FROM viduzezad2..groupholderstock    Where vc_stock_code = " +
         QuoteStr(code) + "     and l_project_id = " + SqlInt(project) + "     and l_workgroup_id = " +
         SqlInt(workgroup) + " SET transaction isolation level read committed ";
}

std::string HolderStockAmountsQuery(std::int32_t project, std::int32_t workgroup, std::string_view code,
                                    std::string_view holder, std::string_view seat) {
  // l_enable_amount is the current amount plus the unfrozen amount, minus the frozen, presale and
  // sale amounts, summed over every matched row.
  std::string sql = " SET transaction isolation level read uncommitted  SELECT l_current_amount = "
                    "sum(l_current_amount),      l_enable_amount = sum(l_current_amount + l_unfrozen_amount - "
                    "l_frozen_amount - l_presale_amount - l_sale_amount)    FROM viduzezad2..groupholderstock    "
                    "Where vc_stock_code = " +
                    QuoteStr(code) + "     and l_project_id = " + SqlInt(project) + "     and l_workgroup_id = " +
                    SqlInt(workgroup);
  // An empty holder or seat drops that filter, which gives four shapes: neither, seat only, holder
  // only, or both.
  if (!holder.empty()) sql += "     and vc_stockholder_id = " + QuoteStr(holder);
  if (!seat.empty()) sql += "     and vc_bind_seat = " + QuoteStr(seat);
  sql += " SET transaction isolation level read committed ";
  return sql;
}

std::string WorkgroupQuery(std::int32_t workgroup) {
  return " SET transaction isolation level read uncommitted  SELECT *   FROM viduzezad2..workgroup   "
         "Where l_workgroup_id = " +
         SqlInt(workgroup) + " SET transaction isolation level read committed ";
}

// Reads the stockholder table, not workgroup, by the same workgroup id.
std::string WorkgroupHoldersQuery(std::int32_t workgroup) {
  return " SET transaction isolation level read uncommitted  SELECT *   FROM "
         "viduzezad2..stockholder   Where l_workgroup_id = " +
         SqlInt(workgroup) + " SET transaction isolation level read committed ";
}

std::string WorkgroupNameQuery(std::int32_t workgroup) {
  return " SET transaction isolation level read uncommitted  SELECT vc_workgroup_name   FROM "
         "viduzezad2..workgroup   Where l_workgroup_id = " +
         SqlInt(workgroup) + " SET transaction isolation level read committed ";
}

std::string WorkgroupProjectsQuery(std::int32_t workgroup, bool sorted) {
  std::string sql = " SET transaction isolation level read uncommitted  SELECT a.l_project_id, vc_project_name   "
                    "FROM viduzezad2..projectgroup a, viduzezad2..project b   Where a.l_project_id = b.l_project_id "
                    "and l_workgroup_id = " +
                    SqlInt(workgroup);
  // Without `sorted` the row order is left to the server.
  if (sorted) sql += " order by a.l_project_id ";
  sql += " SET transaction isolation level read committed ";
  return sql;
}

// Has no isolation switch, unlike most reads here. The set rowcount 0 clears any row limit left on
// the connection, and the nolock hint reads workgroup without shared locks.
std::string GuestWorkgroupQuery(std::string_view guestNo) {
  return " set rowcount 0  SELECT a.l_workgroup_id   FROM viduzezad2..workgroup a (nolock)   "
         "Where a.vc_guest_no = " +
         QuoteStr(guestNo) + " order by a.l_workgroup_id ";
}

// Has no isolation switch and no rowcount reset; the with(nolock) hint alone avoids shared locks.
std::string ProjectGroupBalanceQuery(std::int32_t project, std::int32_t workgroup) {
  return " SELECT en_current_balance   FROM viduzezad2..projectgroup with(nolock)   Where l_project_id = " +
         SqlInt(project) + "  And l_workgroup_id = " + SqlInt(workgroup);
}

std::string WorkgroupCashFreezeBatch(std::int64_t workgroup, double amount, bool freeze, std::int64_t expiry,
                                     std::string_view remark, std::int32_t opCode, std::int32_t today) {
  // The account id is 64-bit here, while the other builders take 32-bit ids. The same text is used
  // in both the update and the journal row.
  const std::string group = SqlInt(workgroup);
  const std::string money = SqlNumberAfterSign(amount);
  std::string body = "Update viduzezad2..groupasset ";
  // Both directions add to a balance: a freeze raises en_frozen_balance and an unfreeze raises
  // en_unfrozen_balance. The amount is therefore never negated for unfreezing.
  body += freeze ? " set en_frozen_balance = en_frozen_balance + " : " set en_unfrozen_balance = en_unfrozen_balance + ";
  body += money + " where l_workgroup_id = " + group;
  // The insert below refers to @i, so this DailySerial text must stay before it in the same batch.
  body += DailySerial("viduzezad2..groupcashfrozendetail", today);
  // The journal row records the kind as '1' for a freeze and '3' for an unfreeze, with the same
  // money text as the update.
  body += " insert viduzezad2..groupcashfrozendetail values(" + SqlDate(today) + ",@i," + SqlInt(opCode) + "," +
          group + "," + money + "," + SqlInt(expiry) + "," + (freeze ? "'1'," : "'3',") + QuoteStr(remark) + ")";
  return FrameBatch(body);
}

namespace sqltexts {
namespace {

constexpr std::int32_t kDate = 20250110;

// The windows that work on one account's row and stock holders.
const std::vector<std::int32_t> kAccountWindows = {260, 263, 264, 265, 270, 271, 273, 276, 280, 293, 294};
// The windows that list a project's accounts (their own or through the
// shared stock choice).
const std::vector<std::int32_t> kProjectAccountsWindows = {260, 264, 271, 273, 282, 287, 290, 293, 294};

// Fixed row used only to produce the sample insert and save texts. Its -1 keys tie it to no
// particular branch, op code or project.
SysConfigRow SampleConfig() {
  SysConfigRow row;
  row.ConfigId = 9002;
  row.BranchId = -1;
  row.OpCode = -1;
  row.ProjectId = -1;
  row.ConfigType = "1";
  row.KeyName = "key";
  row.AccessLevel = "1";
  row.DataType = "2";
  row.CharConfig = "0";
  row.IntConfig = 1;
  row.StrConfig = "text";
  row.Summary = "summary";
  return row;
}

}  // namespace

// Each entry holds a name, the window numbers it belongs to (empty for some reads) and the sample
// texts registered for it.
void AddRefdataTexts(std::vector<Entry>& out) {
  // Configuration reads (the grid defaults of every window, the unfreeze
  // limit, the asset window's values): reference values, no figures.
  std::vector<std::string> configReads;
  // Each bit of `keys` switches one filter on: bit 1 the id, bit 2 the branch, bit 4 the op code
  // and bit 8 the project. For example keys = 5 gives (9002, -1, 1, -1). Together with the two
  // column reads, this yields 18 texts.
  for (int keys = 0; keys < 16; ++keys)
    configReads.push_back(ConfigTextQuery(keys & 1 ? 9002 : 0, keys & 2 ? 1 : -1, keys & 4 ? 1 : -1, keys & 8 ? 1 : -1));
  for (const char* column : {"int_config", "char_config"}) configReads.push_back(ConfigColumnQuery(column, 9002, -1, -1, -1));
  out.push_back({"refdata.config.read", {}, configReads});
  // Configuration is written by the asset window only.
  out.push_back({"refdata.config.write", {281}, {ConfigInsertQuery(SampleConfig()), ConfigSaveStatement(SampleConfig())}});

  out.push_back({"refdata.project.list", {}, {ProjectListQuery()}});
  out.push_back({"refdata.project.groupstocks",
                 {263},
                 {ProjectGroupStocksQuery(mark::kProject, mark::kAccount, ""),
                  ProjectGroupStocksQuery(mark::kProject, mark::kAccount, "A")}});
  out.push_back({"refdata.project.workgroups", kProjectAccountsWindows, {ProjectWorkgroupsQuery(mark::kProject)}});
  // Only the non-empty list: an empty one has the same shape and carries no
  // project to check.
  out.push_back({"refdata.project.employeeworkgroups",
                 {276},
                 {EmployeeWorkgroupsQuery(std::string(mark::kProjectText) + "," + mark::kProjectText)}});
  out.push_back({"refdata.project.groupbalances", {271}, {ProjectGroupBalancesQuery(mark::kProject, mark::kAccount)}});
  out.push_back({"refdata.project.stockamount", {263}, {ProjectStockAmountQuery(mark::kProject, mark::kAccount, "600000")}});
  out.push_back({"refdata.project.holderseats", {263}, {StockHolderSeatsQuery(mark::kProject, mark::kAccount, "600000")}});
  std::vector<std::string> amounts;
  // Two holders times two seats gives the four filter shapes of HolderStockAmountsQuery.
  for (const char* holder : {"", mark::kHolder})
    for (const char* seat : {"", "000001"})
      amounts.push_back(HolderStockAmountsQuery(mark::kProject, mark::kAccount, "600000", holder, seat));
  out.push_back({"refdata.project.holderamounts", {263}, amounts});

  out.push_back({"refdata.workgroup.row", kAccountWindows, {WorkgroupQuery(mark::kAccount)}});
  out.push_back({"refdata.workgroup.holders", kAccountWindows, {WorkgroupHoldersQuery(mark::kAccount)}});
  // Names and project links of accounts named in records and batch files:
  // reference lists, no figures.
  out.push_back({"refdata.workgroup.name", {271, 276, 280}, {WorkgroupNameQuery(1)}});
  // Both orderings are registered, because the optional order by changes the text.
  out.push_back({"refdata.workgroup.projects", {263, 271, 293}, {WorkgroupProjectsQuery(1, false), WorkgroupProjectsQuery(1, true)}});
  out.push_back({"refdata.workgroup.guest", {271, 293}, {GuestWorkgroupQuery("G001")}});
  out.push_back({"refdata.workgroup.linkbalance", {271, 293}, {ProjectGroupBalanceQuery(mark::kProject, mark::kAccount)}});

  // One text to freeze and one to unfreeze, with the same account, amount and day.
  out.push_back({"business.groupasset.freeze",
                 {270},
                 {WorkgroupCashFreezeBatch(mark::kAccount, 100, true, kDate, "remark", mark::kSelf, kDate),
                  WorkgroupCashFreezeBatch(mark::kAccount, 100, false, kDate, "remark", mark::kSelf, kDate)}});
}

}  // namespace sqltexts
}  // namespace lum
