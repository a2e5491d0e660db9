/*
 * Builds the SQL texts several windows share: the holder map, fund holder reads, the batch
 * windows' holder and account lookups, and one day's asset record read and update.
 * AssetRecordQuery and AssetRecordUpdate take their table and key from the same two helpers, so
 * the read and the write address the same row. AddCommonTexts registers the holder and batch
 * texts, with catalogue marks in place of project and account ids.
 */
#include "sqltexts/common_texts.h"

#include <vector>

#include "sqltexts/catalogue.h"

namespace lum {
namespace {

// The condition on the account (with its six tab characters), present only
// for an account other than 0.
std::string AccountCondition(std::int32_t account) {
  // Account 0 means every account of the project: the empty result drops both the account test and
  // the workgroup status test.
  if (account == 0) return {};
  return "\t\t\t\t\t\tand e.c_workgroup_status = '1'           and a.l_workgroup_id = " + SqlInt(account);
}

// Today reads viduzezad2's run-time table; an earlier day reads lumwinhis2's table, or with
// `second` its twin ending in 2. So project, earlier day and second give
// lumwinhis2..projectasset2.
std::string AssetTable(bool project, bool today, bool second) {
  const char* name = project ? "projectasset" : "groupasset";
  if (today) return std::string("viduzezad2..") + name;
  return std::string("lumwinhis2..") + name + (second ? "2" : "");
}

// Only history rows get the l_date term. For account 5 on an earlier day this gives
// "l_workgroup_id = " + SqlInt(5) + " and l_date = " + SqlDate(date).
std::string AssetCondition(bool project, std::int32_t id, std::int32_t date, bool today) {
  std::string text = std::string(project ? "l_project_id = " : "l_workgroup_id = ") + SqlInt(id);
  if (!today) text += " and l_date = " + SqlDate(date);
  return text;
}

}  // namespace

std::string HolderMapQuery(std::int32_t project, std::int32_t account, std::string_view exchangeType,
                           std::string_view stockCode) {
  // Quoted once, then reused in both UNION halves and in the subquery.
  const std::string exchange = QuoteStr(exchangeType);
  const std::string code = QuoteStr(stockCode);
  // First half: active holders of the project's accounts on the exchange that have no
  // groupholderstock row for the stock. The left join keeps holders lacking a stockholderx row,
  // with their fund holder id NULL.
  std::string sql =
      " set transaction isolation level read uncommitted    select c.vc_stockholder_id, x.vc_fundholder_id, "
      "c.vc_bind_seat      from viduzezad2..projectgroup a, viduzezad2..stockholder c left join "
      "viduzezad2..stockholderx x on (c.c_exchange_type = x.c_exchange_type and c.vc_stockholder_id = "
      "x.vc_stockholder_id),     viduzezad2..workgroup e      Where a.l_project_id = " +
      SqlInt(project);
  // Added right after the project test in each half, so both halves filter the account alike.
  sql += AccountCondition(account);
  sql += "           and c.c_exchange_type = " + exchange + "           and c.c_stockholder_status = '1' " +
         "           and a.l_workgroup_id = c.l_workgroup_id " + "           and a.l_workgroup_id = e.l_workgroup_id " +
         "           and c.vc_stockholder_id not in " +
         "           (select vc_stockholder_id from viduzezad2..groupholderstock " +
         "              where l_project_id = " + SqlInt(project) + "                    and c_exchange_type = " +
         exchange + "                    and vc_stock_code = " + code + ") ";
  // Second half: holders that do have such a row. The inner joins to stockcodes and stocktypes
  // drop a holding whose code or type row is missing.
  sql += std::string(" UNION ") + "   select c.vc_stockholder_id, x.vc_fundholder_id, c.vc_bind_seat " +
         "     from viduzezad2..projectgroup a, viduzezad2..stockholder c, " +
         "          viduzezad2..groupholderstock d left join viduzezad2..stockholderx x on (d.c_exchange_type = "
         "x.c_exchange_type and d.vc_stockholder_id = x.vc_stockholder_id), viduzezad2..workgroup e, " +
         "          viduzezad2..stockcodes f, viduzezad2..stocktypes g " + "     Where a.l_project_id = " +
         SqlInt(project);
  sql += AccountCondition(account);
  // The order by follows the whole UNION and sorts all its rows by fund holder id. Read committed
  // then undoes the opening read uncommitted.
  sql += "           and c.c_exchange_type = " + exchange + "           and c.c_stockholder_status = '1' " +
         "           and a.l_project_id = d.l_project_id  " + "           and a.l_workgroup_id = c.l_workgroup_id " +
         "           and a.l_workgroup_id = d.l_workgroup_id " + "           and a.l_workgroup_id = e.l_workgroup_id " +
         "           and c.c_exchange_type = d.c_exchange_type " +
         "           and c.vc_stockholder_id = d.vc_stockholder_id " + "           and d.vc_stock_code = " + code +
         "           and d.c_exchange_type = f.c_exchange_type " + "           and d.vc_stock_code = f.vc_stock_code " +
         "           and f.c_stock_type = g.c_stock_type " + "           and f.c_exchange_type = g.c_exchange_type " +
         " order by vc_fundholder_id " + " set transaction isolation level read committed ";
  return sql;
}

// The account must be linked to `project`. It must also be on exchange type '4', have a nonempty
// fund holder id, and have a fund company listed in stockcodesx for the code.
std::string FundHoldersQuery(std::int32_t project, std::int32_t account, std::string_view stockCode) {
  return " set transaction isolation level read uncommitted      select a.vc_fundholder_id ,c.vc_company_name,"
         "a.vc_stockholder_id      from  viduzezad2..stockholderx a,viduzezad2..ofcompany c      where "
         "a.l_fund_company=c.l_fund_company      and  a.l_workgroup_id in( select l_workgroup_id from  "
         "viduzezad2..projectgroup b  Where b.l_project_id = " +
         SqlInt(project) + " )" + "           and a.l_workgroup_id = " + SqlInt(account) +
         " and a.l_fund_company in ( select e.l_fund_company from viduzezad2..stockcodesx e where e.vc_stock_code = " +
         QuoteStr(stockCode) + ")" + "           and a.c_exchange_type = '4'" + "           and a.vc_fundholder_id <> ''";
}

// The row's l_workgroup_id is the account that a batch line's holder resolves to.
std::string HolderWorkgroupQuery(std::string_view holder) {
  return std::string(kReadUncommittedUpper) + " SELECT *   FROM viduzezad2..stockholder   Where vc_stockholder_id = " +
         StrToSQLStr(holder) + kReadCommittedUpper;
}

std::string AccountProjectQuery(std::int32_t account, bool quoted) {
  // With `quoted`, the id's digits are passed to StrToSQLStr, so l_workgroup_id is compared with a
  // text literal.
  const std::string id = quoted ? StrToSQLStr(SqlInt(account)) : SqlInt(account);
  return std::string(kReadUncommittedUpper) + " SELECT *   FROM viduzezad2..projectgroup   Where l_workgroup_id = " +
         id + kReadCommittedUpper;
}

std::string AssetRecordQuery(bool project, std::int32_t id, std::int32_t date, bool today, std::string_view selectList) {
  return " SET transaction isolation level read uncommitted  Select " + std::string(selectList) + " from " +
         AssetTable(project, today, false) + " where " + AssetCondition(project, id, date, today) +
         " SET transaction isolation level read committed ";
}

std::string AssetRecordUpdate(bool project, std::int32_t id, std::int32_t date, bool today, std::string_view setList) {
  const std::string set(setList);
  const std::string condition = AssetCondition(project, id, date, today);
  // `setList` follows the table name with nothing between them, so it must start with its own
  // blank and set keyword.
  std::string sql = " SET transaction isolation level read uncommitted  begin transaction  Update " +
                    AssetTable(project, today, false) + set + " Where " + condition;
  // An earlier day updates both history tables with the same set list and key; today updates only
  // the run-time table.
  if (!today) sql += " Update " + AssetTable(project, today, true) + set + " Where " + condition;
  return sql + " commit transaction " + " SET transaction isolation level read committed ";
}

namespace sqltexts {

// The variants follow the builders' branches: account 0 and the account mark for the holder map,
// and plain and quoted ids for the account lookup.
void AddCommonTexts(std::vector<Entry>& out) {
  // The holder map of the stock adjustment (260) and the cost window's
  // holder tab (287).
  out.push_back({"common.holdermap",
                 {260, 287},
                 {HolderMapQuery(mark::kProject, 0, "1", "600000"),
                  HolderMapQuery(mark::kProject, mark::kAccount, "1", "600000")}});
  // The fund accounts of the open-fund windows (273, 294).
  out.push_back({"common.fundholders", {273, 294}, {FundHoldersQuery(mark::kProject, mark::kAccount, "519001")}});
  // The batch windows (274, 275) resolve a line's holder to its account and
  // the account to its project. The holder row carries no figures, and a
  // holder the file names wrongly must read as not found, so its value
  // carries no role; the account's links (balances) carry the account's.
  out.push_back({"common.batch.holderworkgroup", {274, 275}, {HolderWorkgroupQuery("A000000001")}});
  out.push_back({"common.batch.accountproject",
                 {274, 275},
                 {AccountProjectQuery(mark::kAccount, false), AccountProjectQuery(mark::kAccount, true)}});
  // The asset record texts are registered by the windows that choose their
  // select and set lists (281, 291, 292).
}

}  // namespace sqltexts
}  // namespace lum
