/*
 * Builds the SQL texts of several review windows and registers sample texts in the catalogue. They
 * cover reading and overwriting the asset figures of an account or project, for today or a history
 * day, and branch assets. They also cover bond yield lists, the control row and grant journal of
 * extra volume grants, asset group lists, and open-fund deliveries with their settlement updates.
 * Reads are returned as text or through FrameQuery, and writes go through FrameBatch. Grid windows
 * get a TReviewGridQuery of a table, select lines and condition lines, which GridText joins.
 * AssetColumns fixes both the column order AssetQuerySql reads and the value order AssetModifySql
 * expects.
 */
#include "sqltexts/review_texts.h"

#include <algorithm>
#include <utility>

#include "protocol/error.h"
#include "sqltexts/catalogue.h"
#include "sqltexts/host_texts.h"

namespace lum {
// ------------------------------------------------------------ asset adjustment

namespace {

// The 14 account figures, in the order AssetQuerySql selects them. AssetModifySql expects one
// value per name in this order.
const std::vector<std::string> kAccountColumns = {
    "en_current_balance", "en_frozen_balance", "en_unfrozen_balance", "en_stock_asset",       "en_bond_asset",
    "en_fund_asset",      "en_other_asset",    "en_begin_invest",     "en_begin_share_amount", "en_net_asset",
    "en_invest_asset1",   "en_integral",       "en_negative_integral", "en_begin_balance"};

// The 21 project figures: the account names plus seven invest and profit columns after
// en_invest_asset1, again in select order.
const std::vector<std::string> kProjectColumns = {
    "en_current_balance", "en_frozen_balance",  "en_unfrozen_balance",    "en_stock_asset",   "en_bond_asset",
    "en_fund_asset",      "en_other_asset",     "en_begin_invest",        "en_begin_share_amount", "en_net_asset",
    "en_invest_asset1",   "en_transfered_invest", "en_untransfered_invest", "en_stock_profit",  "en_bond_profit",
    "en_fund_profit",     "en_hg_profit",       "en_bonus_profit",        "en_integral",      "en_negative_integral",
    "en_begin_balance"};

// A non-zero historyDate selects the lumwinhis2 tables; zero selects the current viduzezad2
// tables.
std::string Table(TAssetLevel level, std::int32_t historyDate) {
  const char* name = level == TAssetLevel::Account ? "groupasset" : "projectasset";
  return std::string(historyDate != 0 ? " lumwinhis2.." : " viduzezad2..") + name;
}

// For example, Account with id 5 and history 0 gives " where l_workgroup_id = 5". A history date
// adds the l_date condition so only that day's row matches.
std::string Where(TAssetLevel level, std::int32_t id, std::int32_t historyDate) {
  std::string where = level == TAssetLevel::Account ? " where l_workgroup_id = " : " where l_project_id = ";
  where += SqlInt(id);
  if (historyDate != 0) where += " and l_date = " + SqlDate(historyDate);
  return where;
}

}  // namespace

// Returns a reference to the namespace-scope lists, which live for the whole program.
const std::vector<std::string>& AssetColumns(TAssetLevel level) {
  return level == TAssetLevel::Account ? kAccountColumns : kProjectColumns;
}

std::string AssetQuerySql(TAssetLevel level, std::int32_t id, std::int32_t historyDate) {
  std::string body =
      " select  en_current_balance,en_frozen_balance,en_unfrozen_balance ,en_stock_asset, en_bond_asset,en_fund_asset, "
      "en_other_asset,  en_begin_invest, en_begin_share_amount, en_net_asset, en_invest_asset1 ";
  // The project-only columns sit between en_invest_asset1 and en_integral, matching their place in
  // kProjectColumns.
  if (level == TAssetLevel::Project)
    body += ",en_transfered_invest,en_untransfered_invest,en_stock_profit,en_bond_profit,en_fund_profit,en_hg_profit,"
            "en_bonus_profit";
  // The isnull makes a null en_integral read as 0.
  body += ",en_integral = isnull(en_integral, 0),en_negative_integral,en_begin_balance from ";
  body += Table(level, historyDate) + Where(level, id, historyDate);
  return FrameQuery(body);
}

std::string AssetModifySql(TAssetLevel level, std::int32_t id, std::int32_t historyDate,
                           const std::vector<double>& values) {
  const std::vector<std::string>& columns = AssetColumns(level);
  // The values must be a full row in AssetColumns order: 14 for an account, 21 for a project. Any
  // other count throws lum::Error before any text is built.
  if (values.size() != columns.size()) throw Error("资产调整的数值个数不符");
  // Looks up each figure by its column name in the list, so the order of the set clauses below
  // need not follow the column order.
  auto value = [&](const char* column) {
    const auto at = std::find(columns.begin(), columns.end(), column) - columns.begin();
    return SqlNumber(values[static_cast<std::size_t>(at)]);
  };
  std::string set = " en_current_balance = " + value("en_current_balance");
  for (const char* c : {"en_frozen_balance", "en_unfrozen_balance", "en_stock_asset", "en_bond_asset",
                        "en_fund_asset", "en_other_asset"})
    set += std::string(" ,") + c + " = " + value(c);
  if (level == TAssetLevel::Project) {
    // Each of these five project figures is written twice, to its own column and to its begin
    // twin, so after the update both hold the same value.
    const std::pair<const char*, const char*> twins[] = {{"en_transfered_invest", "en_begin_transfered"},
                                                         {"en_untransfered_invest", "en_begin_untransfered"},
                                                         {"en_stock_profit", "en_begin_stock_profit"},
                                                         {"en_bond_profit", "en_begin_bond_profit"},
                                                         {"en_fund_profit", "en_begin_fund_profit"}};
    for (const auto& [column, twin] : twins) {
      set += std::string(" ,") + column + " = " + value(column);
      set += std::string(" ,") + twin + " = " + value(column);
    }
    for (const char* c : {"en_hg_profit", "en_bonus_profit"}) set += std::string(" ,") + c + " = " + value(c);
  }
  for (const char* c : {"en_begin_invest", "en_begin_share_amount", "en_integral", "en_negative_integral",
                        "en_begin_balance", "en_net_asset", "en_invest_asset1"})
    set += std::string(" ,") + c + " = " + value(c);
  // Table and Where receive the same historyDate, so a history update touches only that day's row.
  return FrameBatch(" update " + Table(level, historyDate) + " set " + set + Where(level, id, historyDate));
}

std::string DepartmentAssetQuerySql(std::int32_t branch) {
  return FrameQuery(
      " select  en_begin_invest, en_current_balance,en_frozen_balance,en_unfrozen_balance  from "
      "viduzezad2..branchasset  where l_branch_id = " +
      SqlInt(branch));
}

std::string DepartmentAssetUpsertSql(std::int32_t branch, double current, double frozen, double unfrozen,
                                     double beginInvest) {
  const std::string id = SqlInt(branch);
  const std::string c = SqlNumber(current), f = SqlNumber(frozen), u = SqlNumber(unfrozen),
                    b = SqlNumber(beginInvest);
  // Updates the branch row when it exists, else inserts it with the same four values. The insert's
  // column list matches its values in order.
  return FrameBatch(" if exists(select 1 from viduzezad2..branchasset where l_branch_id = " + id + ")" + " begin " +
                    " update viduzezad2..branchasset" + " set " + "   en_current_balance = " + c +
                    "  ,en_frozen_balance = " + f + "  ,en_unfrozen_balance = " + u + "  ,en_begin_invest = " + b +
                    " where l_branch_id = " + id + " end else begin " +
                    "   insert viduzezad2..branchasset (l_branch_id, en_current_balance, en_frozen_balance, " +
                    "en_unfrozen_balance, en_begin_invest) " + "   values (" + id + "," + c + "," + f + "," + u +
                    " ," + b + ")" + " end ");
}

// ------------------------------------------------------------ bond yields

std::string BondListSql() {
  // The join uses both code and exchange type, so a code listed on two exchanges is paired with
  // the matching name.
  return " set transaction isolation level read uncommitted  select vc_stock_code = a.vc_stock_code,vc_stock_name = "
         "b.vc_stock_name from viduzezad2..bondproperty a , viduzezad2..stockcodes b        where a.vc_stock_code = "
         "b.vc_stock_code and a.c_exchange_type = b.c_exchange_type  set transaction isolation level read committed ";
}

// The join with tempdatonggz2 keeps only bonds that have an en_nbsyl row, so this list is a subset
// of BondListSql's.
std::string RatedBondListSql() {
  return " set transaction isolation level read uncommitted  select vc_stock_code = a.vc_stock_code,vc_stock_name = "
         "b.vc_stock_name , nbsyl = c.en_nbsyl from viduzezad2..bondproperty a , viduzezad2..stockcodes b, "
         "viduzezad2..tempdatonggz2 c         where a.vc_stock_code = b.vc_stock_code and a.c_exchange_type = "
         "b.c_exchange_type             and a.vc_stock_code = c.vc_stock_code  set transaction isolation level read "
         "committed ";
}

TReviewGridQuery BondProfitGridQuery() {
  // GridText joins the lines without separators, so each line carries its own blanks and commas.
  // jujxr is the number of days from now to c.l_end_date divided by 365, kept to two decimals; for
  // example, 730 days gives 2.00. The end date goes through an eight-character text before
  // becoming a datetime.
  return {"viduzezad2..tempdatonggz2 a ,viduzezad2..stockcodes b,viduzezad2..bondproperty c ",
          {"select a.vc_stock_code , b.vc_stock_name, en_nbsyl = a.en_nbsyl,en_bzc = a.en_bzc*100 ,",
           "jingjia = b.en_last_price , lx = c.en_interest , quanjia = b.en_last_price + c.en_interest , ",
           " jujxr = convert(numeric(5,2),datediff(day,getdate(),",
           "        convert(datetime,convert(varchar(8),c.l_end_date)))*1.0/365) "},
          {"a.vc_stock_code = b.vc_stock_code", " and a.vc_stock_code = c.vc_stock_code ",
           " and c.c_exchange_type = b.c_exchange_type "}};
}

// ------------------------------------------------------------ extra volume grants

namespace {

// The name column of the control row: the account's name for point 1,
// else the operator's.
std::string RowNameColumn(bool accounts) {
  // The isnull gives a fixed fallback text when no workgroup or operator has the number, so the
  // row still carries a name.
  return accounts ? " vc_account_name = isnull((select vc_workgroup_name from viduzezad2..workgroup m where "
                    "m.l_workgroup_id = a.l_account_no),'未知帐号'), "
                  : " vc_account_name = isnull((select vc_op_name from viduzezad2..operators m where m.l_op_code = "
                    "a.l_account_no),'未知帐号'), ";
}

}  // namespace

std::string RiskControlRowSql(std::int32_t watchId, const std::string& watchType, std::int32_t account) {
  // The name column depends only on watchId: point 1 names accounts, and any other point names
  // operators. watchType is quoted, while the numbers go through SqlInt.
  return std::string(" select l_account_no, ") + RowNameColumn(watchId == 1) + "en_value, en_ext_value " +
         " from viduzezad2..riskcontrol a " + " where l_watch_id = " + SqlInt(watchId) +
         "   and c_watch_type = " + QuoteStr(watchType) + " " + "   and l_account_no = " + SqlInt(account);
}

TReviewGridQuery GrantJournalQuery(std::int32_t watchId, const std::string& watchType, std::int32_t account) {
  // As in RiskControlRowSql, the granted party is named from workgroup for point 1 and from
  // operators otherwise. The granting operator is always named from operators. The two condition
  // lines join into one where clause.
  const bool accounts = watchId == 1;
  return {" viduzezad2..impowerjour a ",
          {" select l_date, l_time, l_be_impower_operator, ",
           accounts ? " vc_account_name = isnull( (select vc_workgroup_name from viduzezad2..workgroup m where "
                      "m.l_workgroup_id = a.l_be_impower_operator), '未知帐号'), "
                    : " vc_account_name = isnull( (select vc_op_name from viduzezad2..operators m where m.l_op_code = "
                      "a.l_be_impower_operator), '未知帐号'), ",
           " en_ext_value, l_begin_date, l_end_date, l_impower_operator, vc_operator_name = isnull((select vc_op_name "
           "from viduzezad2..operators m where m.l_op_code = a.l_impower_operator), '未知帐号')"},
          {"     a.l_watch_id = " + SqlInt(watchId) + " and a.c_watch_type = " + QuoteStr(watchType) + " ",
           " and a.l_be_impower_operator = " + SqlInt(account)}};
}

// ------------------------------------------------------------ asset groups

std::string AssetGroupListSql(std::int32_t opCode) {
  // vc_info takes one of two fixed texts, depending on whether lumwinhis2..assetgroupasset has any
  // row for the group. Only groups linked to the operator in vopassetgroup are listed.
  return " select l_assetgroup_id = a.l_assetgroup_id, vc_assetgroup_name,  vc_info = case when Exists (select "
         "l_assetgroup_id from lumwinhis2..assetgroupasset where l_assetgroup_id = a.l_assetgroup_id) then '已生成' "
         "else '未生成' end  from viduzezad2..vopassetgroup a, viduzezad2..assetgroupinfo b  where a.l_assetgroup_id = "
         "b.l_assetgroup_id  and a.l_op_code = " + SqlInt(opCode);
}

// ------------------------------------------------------------ open-fund money confirmation

std::string DeliveryListSql(std::int32_t date, std::int32_t project, std::int32_t account, std::int32_t opCode) {
  std::string sql =
      "select a.l_ls_date ,a.l_project_id,a.l_workgroup_id,a.vc_stockholder_id,a.vc_stock_code ,a.l_busin_flag,"
      "b.vc_busin_caption ,a.en_occur_balance  ,a.l_report_no,a.l_department_no from viduzezad2..mdeliver a "
      ",viduzezad2..businflags b where  a.l_busin_flag=b.l_busin_flag  ";
  // The date filter is always present.
  sql += " and a.l_ls_date= " + SqlDate(date);
  // A zero project or account drops its own filter, and the restriction appended below then limits
  // rows to the operator's projects and workgroups. For project 7 and account 0, the text filters
  // on l_project_id = 7 and also carries both operator subselects.
  if (project != 0) sql += " and a.l_project_id =" + SqlInt(project);
  if (account != 0) sql += " and a.l_workgroup_id=" + SqlInt(account);
  // "全部" means the deliveries the operator may settle: project and account.
  if (project == 0 || account == 0)
    sql += " and (a.l_project_id in (select distinct l_project_id from viduzezad2..opprojects where l_op_code = " +
           SqlInt(opCode) + ") and a.l_workgroup_id in (select l_workgroup_id from viduzezad2..opworkgroups where "
           "l_op_code = " + SqlInt(opCode) + "))";
  return sql;
}

namespace {

// The key of a delivery after the date, as the reduction writes it.
std::string KeyTail(const TDelivery& d) {
  // Shared by the reduction and the removal, so both pick the delivery by the same flag and report
  // number.
  return " and l_busin_flag= " + SqlInt(d.flag) + " and l_report_no= " + SqlInt(d.reportNo);
}

}  // namespace

std::string DeliveryRecordSql(const TDelivery& d) {
  // Matches one delivery by date, project, account, code, holder, flag and report number. The
  // department and l_date are not part of this key.
  return " select l_date, l_entrust_no, c_entrust_direction, l_busin_amount, en_busin_balance, l_occur_amount, "
         "l_count, l_back_date from viduzezad2..mdeliver where l_ls_date = " + SqlDate(d.date) +
         " and l_project_id = " + SqlInt(d.project) + " and l_workgroup_id = " + SqlInt(d.account) +
         " and vc_stock_code = " + QuoteStr(d.code) + " and vc_stockholder_id = " + QuoteStr(d.holder) +
         " and l_busin_flag = " + SqlInt(d.flag) + " and l_report_no = " + SqlInt(d.reportNo);
}

std::string DeliveryReductionSql(const TDelivery& d, double amount) {
  // Subtracts `amount` from en_occur_balance in place. Its key leaves out the holder, l_date and
  // department that the removal uses.
  return "update viduzezad2..mdeliver set en_occur_balance=en_occur_balance -" + SqlNumberAfterSign(amount) +
         " where l_ls_date = " + SqlDate(d.date) + " and l_project_id= " + SqlInt(d.project) +
         " and l_workgroup_id= " + SqlInt(d.account) + " and vc_stock_code =" + QuoteStr(d.code) + KeyTail(d);
}

std::string DeliveryRemovalSql(const TDelivery& d) {
  // Adds l_date, department and holder to the reduction's key.
  return "delete viduzezad2..mdeliver  where l_ls_date = " + SqlDate(d.date) + " and l_date=" + SqlDate(d.recordDate) +
         " and l_department_no=" + SqlInt(d.department) + " and l_project_id= " + SqlInt(d.project) +
         " and l_workgroup_id= " + SqlInt(d.account) + " and vc_stock_code =" + QuoteStr(d.code) +
         " and vc_stockholder_id =" + QuoteStr(d.holder) + KeyTail(d);
}

std::string DeliveryReinsertSql(const TDelivery& d, double amount) {
  const std::string date = SqlDate(d.date);
  // The serial is the largest of that l_ls_date plus one, or 1 when the day has none. The fixed
  // fields come from literals: exchange type '4', flag 60054, an empty seat, zero fees, status '1'
  // and a fixed remark. `amount` becomes en_occur_balance.
  return "declare @l_serial_no int  select @l_serial_no= isnull(max(l_serial_no),0)+1 from viduzezad2..mdeliver "
         "where l_ls_date = " + date +
         " insert into viduzezad2..mdeliver (l_date, l_ls_date, l_serial_no, l_department_no, l_project_id, "
         "l_workgroup_id, vc_stockholder_id, l_entrust_no, l_report_no, c_exchange_type, vc_stock_code, "
         "c_entrust_direction, l_busin_flag, vc_seat_no, l_busin_amount, en_busin_balance, l_occur_amount, "
         "en_occur_balance, en_fare1, en_fare2, en_fare3, en_fare4, en_fare5, en_fare6, en_fare7, en_farex, l_count, "
         "l_back_date, c_status, vc_remark) values (" + SqlDate(d.recordDate) + ", " + date + ", @l_serial_no, " +
         SqlInt(d.department) + ", " + SqlInt(d.project) + ", " + SqlInt(d.account) + ", " + QuoteStr(d.holder) +
         ", " + SqlInt(d.entrustNo) + ", " + SqlInt(d.reportNo) + ", '4', " + QuoteStr(d.code) + ", " +
         QuoteStr(d.direction) + ", 60054, '', " + SqlInt(d.businAmount) + ", " + SqlNumber(d.businBalance) + ", " +
         SqlInt(d.occurAmount) + ", " + SqlNumber(amount) + ", 0, 0, 0, 0, 0, 0, 0, 0, " + SqlInt(d.count) + ", " +
         SqlInt(d.backDate) + ", '1', '货币基金赎回到帐')";
}

std::string TempCurrentsRemovalSql(const TDelivery& d) {
  // Deletes the tempcurrents rows of the same day, project, account, code and holder whose
  // l_reserve is '60054', the same literal the reinsert writes as its flag.
  return "delete viduzezad2..tempcurrents  where l_business_date=" + SqlDate(d.date) +
         " and l_project_id= " + SqlInt(d.project) + " and l_workgroup_id= " + SqlInt(d.account) +
         " and vc_stock_code =" + QuoteStr(d.code) + " and vc_stockholder_id =" + QuoteStr(d.holder) +
         " and l_reserve= '60054'";
}

std::string DeliveryReplacementSql(const TDelivery& d, double amount) {
  // Runs the removal, then the reinsert, then the tempcurrents removal, in one batch. The
  // reinsert's serial is therefore computed after the old row is gone.
  return FrameBatch(DeliveryRemovalSql(d) + " " + DeliveryReinsertSql(d, amount) + " " + TempCurrentsRemovalSql(d));
}

std::string OrderStatusSql(std::int64_t order, std::int32_t date, std::int32_t initDate, std::int32_t project,
                           std::int32_t account) {
  const std::string owner = " and l_project_id = " + SqlInt(project) + " and l_workgroup_id = " + SqlInt(account);
  // A date before initDate goes to the lumwinhis2 table and is keyed by l_date as well. Otherwise
  // the current table is keyed by serial and owner only. With initDate equal to the day, a date
  // one day earlier gives the history form.
  if (date < initDate)
    return "update lumwinhis2..entrusts set c_entrust_status = 'A'  where l_entrust_serial_no = " + SqlInt(order) +
           "  and l_date = " + SqlDate(date) + owner;
  return "update viduzezad2..entrusts set c_entrust_status ='A'   where l_entrust_serial_no = " + SqlInt(order) +
         owner;
}

// ------------------------------------------------------------ catalogue

namespace sqltexts {
namespace {

// The text a grid sends for `query`.
std::string GridText(const TReviewGridQuery& query) {
  std::string select, condition;
  for (const std::string& line : query.select) select += line;
  for (const std::string& line : query.condition) condition += line;
  // The lines are joined exactly as written, and the last argument is left empty.
  return GridQuery(select, query.table, condition, {});
}

}  // namespace

void AddReviewTexts(std::vector<Entry>& out) {
  using mark::kAccount;
  using mark::kOperator;
  using mark::kProject;
  using mark::kSelf;
  constexpr std::int32_t kDay = 20250110;  // any real date: dates carry no rights

  // 281 资产状况调整: the figures of an account or a project, today's or a
  // day's history, read and overwritten.
  {
    // Two levels times two dates give four reads and four writes. Each write gets 1.5 for every
    // column, sized from AssetColumns, so the count check in AssetModifySql passes.
    std::vector<std::string> reads, writes;
    for (TAssetLevel level : {TAssetLevel::Account, TAssetLevel::Project}) {
      const std::int32_t id = level == TAssetLevel::Account ? kAccount : kProject;
      for (std::int32_t history : {0, kDay}) {
        reads.push_back(AssetQuerySql(level, id, history));
        writes.push_back(AssetModifySql(level, id, history, std::vector<double>(AssetColumns(level).size(), 1.5)));
      }
    }
    out.push_back({"review.asset_adjust.figures", {281}, std::move(reads)});
    out.push_back({"review.asset_adjust.modify", {281}, std::move(writes)});
  }
  // The department sheet lists every branch, so its figures are confined by
  // the window's right only.
  out.push_back({"review.asset_adjust.department", {281}, {DepartmentAssetQuerySql(1)}});
  // Distinct values make each of the four figures show in its own place in the text.
  out.push_back({"review.asset_adjust.department_modify", {281}, {DepartmentAssetUpsertSql(1, 1.5, 2.5, 3.5, 4.5)}});

  // 284 国债内部收益率计算: reference lists of bonds and the yields the server computed.
  out.push_back({"review.bond_profit.lists", {284}, {BondListSql(), RatedBondListSql()}});
  out.push_back({"review.bond_profit.grid", {284}, {GridText(BondProfitGridQuery())}});

  // 285 交易量附加授权: the control row and the grants of an account (point 1)
  // or of a trader of the operator's branch (points 4 and 5).
  out.push_back({"review.impower.control_row",
                 {285},
                 {RiskControlRowSql(1, "1", kAccount), RiskControlRowSql(4, "1", kOperator)}});
  out.push_back({"review.impower.journal",
                 {285},
                 {GridText(GrantJournalQuery(1, "1", kAccount)),
                  GridText(GrantJournalQuery(4, "1", kOperator))}});

  // 289 资产组数据初始化: the asset groups of the signed-on operator.
  out.push_back({"review.asset_group.list", {289}, {AssetGroupListSql(kSelf)}});

  // 290 开基款项确认: the deliveries of a project and account, or of those
  // the operator may operate ("全部"), and their settlement.
  TDelivery d;
  d.date = kDay;
  d.project = kProject;
  d.account = kAccount;
  d.flag = 40093;
  d.department = 1;
  d.reportNo = 8001;
  d.holder = "F100000043";
  d.code = "160177";
  d.recordDate = kDay;
  d.backDate = kDay;
  d.entrustNo = 5002;
  d.businAmount = 9100;
  d.occurAmount = -9100;
  d.count = 1;
  d.direction = "4";
  d.businBalance = 13267.8;
  // Registers three list shapes: project and account given, account zero, and both zero. The last
  // two carry the operator restriction.
  out.push_back({"review.of_mdeliver.list",
                 {290},
                 {DeliveryListSql(kDay, kProject, kAccount, kSelf), DeliveryListSql(kDay, kProject, 0, kSelf),
                  DeliveryListSql(kDay, 0, 0, kSelf)}});
  out.push_back({"review.of_mdeliver.record", {290}, {DeliveryRecordSql(d)}});
  // The reduction is framed here, while the replacement is framed inside DeliveryReplacementSql.
  out.push_back({"review.of_mdeliver.reduction", {290}, {FrameBatch(DeliveryReductionSql(d, 100.5))}});
  out.push_back({"review.of_mdeliver.replacement", {290}, {DeliveryReplacementSql(d, 100.5)}});
  // The same order appears twice: with the day equal to initDate for the current table, and one
  // day earlier for the history table.
  out.push_back({"review.of_mdeliver.order_status",
                 {290},
                 {OrderStatusSql(76, kDay, kDay, kProject, kAccount),
                  OrderStatusSql(76, kDay - 1, kDay, kProject, kAccount)}});
}

}  // namespace sqltexts
}  // namespace lum
