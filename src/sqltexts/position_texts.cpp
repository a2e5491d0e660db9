/*
 * Builds the SQL texts of the position area as plain strings: position reads for stock adjustment,
 * freezing and open funds, the holder grid, the freeze-record and bond-warehouse grids, the
 * cost-basis reads of each stored level, and the share-figure read and write. Per-level helpers
 * pick the history table, key column and new-issue columns, so one builder serves several levels.
 * TrimBlanks and Joined turn a grid's parts into one query. Many texts switch to read uncommitted
 * before their select and back to read committed after it. AddPositionTexts calls every builder
 * with fixed sample values and appends the results as catalogue entries, with both c_bs variants
 * where a buy/sell key applies.
 */
#include "sqltexts/position_texts.h"

#include <vector>

#include "sqltexts/catalogue.h"
#include "sqltexts/common_texts.h"

namespace lum {
namespace {

// ---- 287: the history tables of the levels

struct TLevelTable {
  // Name of the lumwinhis2 history table that holds the level's rows.
  const char* table;
  // Column that the level's key value is compared with in that table.
  const char* keyColumn;
};

// Project and Year both key on l_project_id, and Group and Holder both key on l_workgroup_id. They
// differ only in the table read, so the same key value can be sent to either level of a pair.
TLevelTable TableOf(TCBLevel level) {
  switch (level) {
    case TCBLevel::Project: return {"projectstock", "l_project_id"};
    case TCBLevel::Group: return {"groupstock", "l_workgroup_id"};
    case TCBLevel::Holder: return {"groupholderstock", "l_workgroup_id"};
    case TCBLevel::Year: return {"projectstockyear", "l_project_id"};
    case TCBLevel::AssetGroup: return {"assetgroupstock", "l_assetgroup_id"};
  }
  // Reached only for a value the switch does not name; it yields two empty names.
  return {"", ""};
}

// Shared head of the stored-figures select in CBStoredValuesSql and CBHolderStoredValuesSql. It
// opens read uncommitted, reads null quantity and invest columns as 0, sums seven profit columns
// into en_profit and renames en_reserve and en_reserve2. It ends with a comma and spaces so the
// new-issue columns can follow directly.
constexpr const char* kSelectHead =
    " SET transaction isolation level read uncommitted  Select l_current_amount = ISNULL(l_current_amount,0),  "
    "en_untransfered_invest = ISNULL(en_untransfered_invest,0),  en_transfered_invest = "
    "ISNULL(en_transfered_invest,0),  en_profit = en_stock_profit + en_bond_profit + en_fund_profit + en_hg_profit + "
    "en_totoal_stock_profit + en_totoal_bond_profit + en_totoal_fund_profit , en_interest_untransfered = "
    "en_reserve,  en_interest_profit = en_reserve2,  ";

// The new-issue columns of the select list, as each level writes them.
const char* NewIssueColumns(TCBLevel level) {
  // Only the project level reads nulls as 0. Group/Holder and Year/AssetGroup return the bare
  // columns and differ only in spacing. Every text ends in spaces so that "from" can be appended
  // directly.
  switch (level) {
    case TCBLevel::Project:
      return "l_newstock_amount = ISNULL(l_newstock_amount, 0),  en_newstock_untransfered = "
             "ISNULL(en_newstock_untransfered, 0),  en_newstock_profit = ISNULL(en_newstock_profit, 0)  ";
    case TCBLevel::Group:
    case TCBLevel::Holder: return "l_newstock_amount,en_newstock_untransfered, en_newstock_profit  ";
    case TCBLevel::Year:
    case TCBLevel::AssetGroup: return "l_newstock_amount, en_newstock_untransfered, en_newstock_profit  ";
  }
  return "";
}

// Returns an empty string when withBs is false, so callers can append the result unconditionally.
// With withBs true and bs "2" it gives " and c_bs = " followed by QuoteStr's rendering of "2".
std::string BsCondition(bool withBs, const std::string& bs) {
  return withBs ? " and c_bs = " + QuoteStr(bs) : std::string();
}

// The asset group level reads only the operator's asset groups; the other
// levels are confined by their key.
std::string AssetGroupRights(TCBLevel level, const char* column, std::int32_t opCode) {
  // Returns an empty string for every other level, so callers append it for all levels. The column
  // is a parameter because the security list reads through alias a and the stored-values read uses
  // no alias.
  if (level != TCBLevel::AssetGroup) return {};
  return std::string(" and ") + column +
         " in (select l_assetgroup_id from viduzezad2..vopassetgroup where l_op_code = " + SqlInt(opCode) + ")";
}

// The read uncommitted level covers only the body and is set back to read committed after it. The
// body must bring its own inner spacing.
std::string Framed(const std::string& body) {
  return " set transaction isolation level read uncommitted  " + body + " set transaction isolation level read committed ";
}

// ---- 273: the rights condition of the grids

std::vector<std::string> OperatorRowsCondition(std::int32_t opCode) {
  // Two lines that the grid joins with no separator. The second begins with " or ", so the joined
  // text reads "project rights or account rights". BondWarehouseQuery edits the front and back
  // lines of this two-line list.
  return {"l_project_id in (select distinct l_project_id from viduzezad2..opprojects where l_op_code = " +
              SqlInt(opCode) + ")",
          " or l_workgroup_id in (select l_workgroup_id from viduzezad2..opworkgroups where l_op_code = " +
              SqlInt(opCode) + ")"};
}

// Strips spaces, tabs, CR and LF at both ends; empty or all-blank input gives an empty string. For
// example, two spaces, "a b", a space and a newline give "a b".
std::string TrimBlanks(std::string_view text) {
  const auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const auto e = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(b, e - b + 1));
}

// Lines are concatenated as they stand, so each line must carry its own leading spacing; only the
// whole result is trimmed.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return TrimBlanks(text);
}

}  // namespace

// All five key values go through QuoteStr as texts, project and account included, because they
// arrive as strings. The optional c_bs clause must be added before the closing read committed
// statement, which is why it is appended between the two.
std::string PositionSql(const std::string& project, const std::string& account, const std::string& stockCode,
                        const std::string& seat, const std::string& holder, bool withBs, const std::string& bs) {
  std::string sql =
      " SET transaction isolation level read uncommitted  Select l_current_amount = "
      "ISNULL(l_current_amount,0),en_untransfered_invest = ISNULL(en_untransfered_invest,0),  en_profit = "
      "en_stock_profit + en_bond_profit + en_fund_profit + en_hg_profit + en_totoal_stock_profit + "
      "en_totoal_bond_profit + en_totoal_fund_profit from  viduzezad2..groupholderstock  where l_project_id = " +
      QuoteStr(project) + " and l_workgroup_id = " + QuoteStr(account) + " and vc_stock_code = " +
      QuoteStr(stockCode) + " and vc_bind_seat = " + QuoteStr(seat) + " and vc_stockholder_id =  " + QuoteStr(holder);
  if (withBs) sql += " and c_bs = " + QuoteStr(bs);
  sql += " SET transaction isolation level read committed ";
  return sql;
}

// Grouping by vc_stockholder_id gives one row per holder, and max picks a single name when the
// stockholder table has several rows for it. isnull turns the sum of a holder with no
// groupholderstock rows into 0.
std::string HolderGridSql(std::int32_t account) {
  return std::string(
             " select a.vc_stockholder_id, vc_stockholder_name = max(a.vc_stockholder_name),  num = (select count(*) "
             "from viduzezad2..groupholderstock where vc_stockholder_id = a.vc_stockholder_id and l_current_amount > "
             "0) ,  ccl = isnull((select sum(l_current_amount) from viduzezad2..groupholderstock where "
             "vc_stockholder_id = a.vc_stockholder_id), 0)  from viduzezad2..stockholder a  where a.l_workgroup_id = ") +
         SqlInt(account) + " group by a.vc_stockholder_id " + " order by a.vc_stockholder_id ";
}

// Ids go in as integers through SqlInt and texts through QuoteStr. The trailing space after the
// holder lets the optional a.c_bs clause follow, and the closing isolation statement is added
// last.
std::string StockFreezePositionSql(std::int32_t project, std::int32_t account, const std::string& code,
                                   const std::string& seat, const std::string& holder, bool withBs,
                                   const std::string& bs) {
  std::string sql =
      " set transaction isolation level read uncommitted  select l_current_amount = isnull(a.l_current_amount, 0),"
      "         l_frozen_amount = isnull(a.l_frozen_amount, 0),         l_unfrozen_amount = "
      "isnull(a.l_unfrozen_amount, 0)  from viduzezad2..groupholderstock a where a.l_project_id = " +
      SqlInt(project) + "   and a.l_workgroup_id = " + SqlInt(account) + "   and a.vc_stock_code = " +
      QuoteStr(code) + "    and a.vc_bind_seat = " + QuoteStr(seat) + "    and a.vc_stockholder_id = " +
      QuoteStr(holder) + " ";
  if (withBs) sql += " and a.c_bs = " + QuoteStr(bs);
  return sql + " set transaction isolation level read committed";
}

// The left join keeps the position even without stockfrozensummary rows of flag 40056 or 40057;
// the sum is then null and isnull makes l_kn 0. l_enable_amount is current plus unfrozen minus
// frozen, presale and pre-trade, e.g. 1000+200-300-0-100 = 800. The group by lists the position's
// own quantity columns because l_kn is an aggregate.
std::string BondFiguresSql(std::int32_t project, std::int32_t account, const std::string& code,
                           const std::string& seat, const std::string& holder) {
  return " set transaction isolation level read uncommitted  select l_current_amount = isnull(a.l_current_amount, "
         "0),         l_frozen_amount = isnull(a.l_frozen_amount, 0),         l_unfrozen_amount = "
         "isnull(a.l_unfrozen_amount, 0)   ,l_enable_amount = isnull((a.l_current_amount + a.l_unfrozen_amount - "
         "a.l_frozen_amount - a.l_presale_amount - a.l_pre_trade_amount), 0), l_kn = "
         "isnull(sum(b.l_current_frozen_amount - b.l_current_unfrozen_amount), 0)  from "
         "viduzezad2..groupholderstock a left join viduzezad2..stockfrozensummary b    on a.l_project_id = "
         "b.l_project_id and a.l_workgroup_id = b.l_workgroup_id    and a.vc_stock_code = b.vc_stock_code    and "
         "a.vc_bind_seat = b.vc_seat_no and a.vc_stockholder_id = b.vc_stockholder_id   and b.l_busin_flag "
         "in(40056, 40057)    where a.l_project_id = " +
         SqlInt(project) + "   and a.l_workgroup_id = " + SqlInt(account) + "   and a.vc_stock_code = " +
         QuoteStr(code) + "    and a.vc_bind_seat = " + QuoteStr(seat) + "    and a.vc_stockholder_id = " +
         QuoteStr(holder) +
         "   group by a.l_current_amount,a.l_frozen_amount,a.l_unfrozen_amount,a.l_presale_amount,"
         "a.l_pre_trade_amount set transaction isolation level read committed";
}

// The case maps c_stock_back_flag values '1' to '6' to captions and shows any other value as it
// stands. The isnull lookups give a fixed caption when the operator, project or account row is not
// found.
TGridQueryParts StockFreezeRecordQuery(std::int32_t opCode) {
  return {" viduzezad2..projectstockfrozendetail a ",
          {" select l_date,              op_name = isnull((select vc_op_name from viduzezad2..operators m where "
           "m.l_op_code = a.l_op_code), '未知账号'),              project_name = isnull((select vc_project_name from "
           "viduzezad2..project n where n.l_project_id = a.l_project_id), '未知项目'),              group_name = "
           "isnull((select vc_workgroup_name from viduzezad2..workgroup o where o.l_workgroup_id = a.l_workgroup_id), "
           "'未知账号'),              vc_stockholder_id, vc_stock_code, vc_seat_no, l_bail_amount,             "
           "l_stock_expire_date,              flag_name = case when c_stock_back_flag = '1' then '股票正冻结'         "
           "                      when c_stock_back_flag = '2' then '冻结已取消'                               when "
           "c_stock_back_flag = '3' then '股票正解冻'                               when c_stock_back_flag = '4' then "
           "'解冻已取消'                               when c_stock_back_flag = '5' then '配售暂缓流通'              "
           "                 when c_stock_back_flag = '6' then '配售已流通'                               else "
           "c_stock_back_flag                           end,              vc_summary, l_serial_no,c_stock_back_flag  "},
          OperatorRowsCondition(opCode)};
}

TGridQueryParts BondWarehouseQuery(std::int32_t opCode) {
  std::vector<std::string> condition = OperatorRowsCondition(opCode);
  // Prefixes the flag test and opens a parenthesis on the first line, then closes it on the last,
  // giving: l_busin_flag = 40057 and (project rights or account rights). Without the parentheses
  // the flag test would bind only to the project test.
  condition.front() = "  l_busin_flag = 40057 and (" + condition.front();
  condition.back() += ")";
  return {" viduzezad2..stockfrozensummary a ",
          {" select a.l_project_id,              a.l_workgroup_id, a.vc_stockholder_id,              "
           "a.vc_stock_code, a.vc_seat_no,               a.l_current_frozen_amount, a.vc_reserve  "},
          condition};
}

// Trims the table and joins the select lines; " where " is added only when the joined condition is
// not blank. No order by clause is added.
std::string GridQueryText(const TGridQueryParts& parts) {
  std::string sql = Joined(parts.select) + " from " + TrimBlanks(parts.table);
  const std::string condition = Joined(parts.condition);
  if (!condition.empty()) sql += " where " + condition;
  return sql;
}

// The date goes in unquoted through SqlDate. The left join to the same day's stockcodes supplies
// the name; a code with no matching name row is still listed, with a null name. For AssetGroup the
// rights clause comes before order by.
std::string CBSecurityListSql(TCBLevel level, std::int32_t key, std::int32_t date, std::int32_t opCode) {
  const TLevelTable t = TableOf(level);
  return Framed(std::string("select distinct a.vc_stock_code, b.vc_stock_name, a.c_exchange_type from lumwinhis2..") +
                t.table +
                " a left join lumwinhis2..stockcodes b  on (a.vc_stock_code = b.vc_stock_code  and a.c_exchange_type "
                "= b.c_exchange_type  and a.l_date = b.l_date) where a." + t.keyColumn + " = " + SqlInt(key) +
                " and a.l_date = " + SqlDate(date) + AssetGroupRights(level, "a.l_assetgroup_id", opCode) +
                " order by a.vc_stock_code ");
}

std::string CBStoredValuesSql(TCBLevel level, std::int32_t key, const std::string& code, std::int32_t date,
                              bool withBs, const std::string& bs, std::int32_t opCode) {
  const TLevelTable t = TableOf(level);
  // The asset group level compares l_date with the bare SqlDate text, while the other levels wrap
  // that text in QuoteStr.
  const std::string day = level == TCBLevel::AssetGroup ? SqlDate(date) : QuoteStr(SqlDate(date));
  // Assembly order: head, new-issue columns, from, key, code, day, rights, optional c_bs, then the
  // closing isolation text.
  return std::string(kSelectHead) + NewIssueColumns(level) + "from lumwinhis2.." + t.table + "  where " +
         t.keyColumn + " = " + SqlInt(key) + " and vc_stock_code = " + QuoteStr(code) + " and l_date = " + day +
         AssetGroupRights(level, "l_assetgroup_id", opCode) + BsCondition(withBs, bs) + kReadCommittedUpper;
}

// Unlike CBSecurityListSql, the holder-level list filters on both account and project as well as
// the day.
std::string CBHolderSecurityListSql(std::int32_t account, std::int32_t date, std::int32_t project) {
  return Framed(
      "select distinct a.vc_stock_code, b.vc_stock_name, a.c_exchange_type from lumwinhis2..groupholderstock a left "
      "join lumwinhis2..stockcodes b  on (a.vc_stock_code = b.vc_stock_code  and a.c_exchange_type = "
      "b.c_exchange_type  and a.l_date = b.l_date) where a.l_workgroup_id = " + SqlInt(account) +
      " and a.l_date = " + SqlDate(date) + " and a.l_project_id = " + SqlInt(project) + " order by a.vc_stock_code ");
}

// Second step of the holder chain: the holders of the security picked from
// CBHolderSecurityListSql, under the same account, project and day.
std::string CBHolderListSql(std::int32_t account, std::int32_t date, std::int32_t project, const std::string& code) {
  return Framed("select distinct a.vc_stockholder_id from lumwinhis2..groupholderstock a where a.l_workgroup_id = " +
                SqlInt(account) + " and a.l_date = " + SqlDate(date) + " and a.l_project_id = " + SqlInt(project) +
                " and a.vc_stock_code = " + QuoteStr(code) + " order by a.vc_stockholder_id ");
}

// Third step: the seats of the holder picked from CBHolderListSql, for the same code.
std::string CBHolderSeatListSql(std::int32_t account, std::int32_t date, std::int32_t project,
                                const std::string& code, const std::string& holder) {
  return Framed("select distinct a.vc_bind_seat from lumwinhis2..groupholderstock a where a.l_workgroup_id = " +
                SqlInt(account) + " and a.l_date = " + SqlDate(date) + " and a.l_project_id = " + SqlInt(project) +
                " and a.vc_stock_code = " + QuoteStr(code) + " and a.vc_stockholder_id = " + QuoteStr(holder) +
                " order by a.vc_bind_seat ");
}

// Uses the same head as CBStoredValuesSql with the Holder new-issue columns; the date is unquoted,
// and seat and holder narrow the read to one position.
std::string CBHolderStoredValuesSql(std::int32_t account, const std::string& code, std::int32_t project,
                                    std::int32_t date, const std::string& seat, const std::string& holder,
                                    bool withBs, const std::string& bs) {
  return std::string(kSelectHead) + NewIssueColumns(TCBLevel::Holder) +
         "from lumwinhis2..groupholderstock  where l_workgroup_id = " + SqlInt(account) +
         " and vc_stock_code = " + QuoteStr(code) + " and l_project_id = " + SqlInt(project) +
         " and l_date = " + SqlDate(date) + " and vc_bind_seat = " + QuoteStr(seat) +
         " and vc_stockholder_id = " + QuoteStr(holder) + BsCondition(withBs, bs) + kReadCommittedUpper;
}

// Each of the six columns reads null as 0; the order matches TShareFigures and ShareSetList.
std::string ShareInfoColumns() {
  return "en_begin_invest = ISNULL(en_begin_invest,0),en_begin_share_amount = "
         "ISNULL(en_begin_share_amount,0),en_share_amount = ISNULL(en_share_amount,0),  "
         "en_invest_adjust = isnull(en_invest_adjust,0), en_invest_asset = "
         "isnull(en_invest_asset,0),en_product_bonus_asset = isnull(en_product_bonus_asset, 0)";
}

// Begins with " set " and carries no condition, so the row it writes is fixed by the text it is
// joined to. The values go through SqlNumber in TShareFigures order.
std::string ShareSetList(const TShareFigures& f) {
  return std::string(" set ") + " en_begin_invest = " + SqlNumber(f.beginInvest) +
         ", en_begin_share_amount = " + SqlNumber(f.beginShareAmount) + ", en_share_amount = " +
         SqlNumber(f.shareAmount) + " ,en_invest_adjust = " + SqlNumber(f.investAdjust) +
         ", en_invest_asset = " + SqlNumber(f.investAsset) + " ,en_product_bonus_asset = " + SqlNumber(f.productBonus);
}

// Unlike PositionSql, the ids arrive as integers, are rendered by SqlInt and then wrapped in
// single quotes. There is no seat and no buy/sell key.
std::string OpenFundPositionSql(std::int32_t project, std::int32_t account, const std::string& stockCode,
                                const std::string& holder) {
  return " SET transaction isolation level read uncommitted  Select l_current_amount = "
         "ISNULL(l_current_amount,0),en_untransfered_invest = ISNULL(en_untransfered_invest,0),  en_profit = "
         "en_stock_profit + en_bond_profit + en_fund_profit + en_hg_profit + en_totoal_stock_profit + "
         "en_totoal_bond_profit + en_totoal_fund_profit from  viduzezad2..groupholderstock  where l_project_id = '" +
         SqlInt(project) + "' and l_workgroup_id = '" + SqlInt(account) + "' and vc_stock_code = " +
         QuoteStr(stockCode) + " and vc_stockholder_id =  " + QuoteStr(holder) +
         " SET transaction isolation level read committed ";
}

namespace sqltexts {

// Each entry carries a name, a one-number list matching the number in the name, and the texts
// built from fixed sample values. Where withBs applies, the texts without and with the c_bs clause
// share one entry.
void AddPositionTexts(std::vector<Entry>& out) {
  using namespace mark;
  // Ordinary values standing in for a code, a seat, a day and a buy/sell key.
  const std::string code = "600231";
  const std::string seat = "31007";
  const std::int32_t day = 20250110;
  const std::string bs = "2";
  // The project and account confine these rows; the holder is one of the
  // account's.
  const std::string holder = "A100000037";

  out.push_back({"position.260.position",
                 {260},
                 {PositionSql(kProjectText, kAccountText, code, seat, holder, false, ""),
                  PositionSql(kProjectText, kAccountText, code, seat, holder, true, bs)}});

  out.push_back({"position.265.holders", {265}, {HolderGridSql(kAccount)}});

  out.push_back({"position.273.position",
                 {273},
                 {StockFreezePositionSql(kProject, kAccount, code, seat, holder, false, ""),
                  StockFreezePositionSql(kProject, kAccount, code, seat, holder, true, bs)}});
  out.push_back({"position.273.bond_figures", {273}, {BondFiguresSql(kProject, kAccount, code, seat, holder)}});
  // The grid entries store the text GridQueryText joins, with kSelf passed as the operator code of
  // the rights condition.
  out.push_back({"position.273.freeze_records", {273}, {GridQueryText(StockFreezeRecordQuery(kSelf))}});
  out.push_back({"position.273.bond_warehouse", {273}, {GridQueryText(BondWarehouseQuery(kSelf))}});

  // 287: the key of a level carries its role; the asset group level is
  // confined by the operator's asset group rights.
  struct TLevelRole {
    // Level whose table and key column TableOf supplies.
    TCBLevel level;
    // Value compared with that level's key column.
    std::int32_t key;
  };
  // Holder is absent because its reads also need project, seat and holder; they are registered
  // separately below. The asset group level takes key 1.
  const TLevelRole levels[] = {{TCBLevel::Project, kProject},
                               {TCBLevel::Group, kAccount},
                               {TCBLevel::Year, kProject},
                               {TCBLevel::AssetGroup, 1}};
  // lists gets one text per level and values two per level (without and with c_bs), so four and
  // eight texts in all.
  std::vector<std::string> lists;
  std::vector<std::string> values;
  for (const TLevelRole& l : levels) {
    lists.push_back(CBSecurityListSql(l.level, l.key, day, kSelf));
    values.push_back(CBStoredValuesSql(l.level, l.key, code, day, false, "", kSelf));
    values.push_back(CBStoredValuesSql(l.level, l.key, code, day, true, bs, kSelf));
  }
  out.push_back({"position.287.security_list", {287}, lists});
  out.push_back({"position.287.stored_values", {287}, values});
  out.push_back({"position.287.holder_securities", {287}, {CBHolderSecurityListSql(kAccount, day, kProject)}});
  out.push_back({"position.287.holder_holders", {287}, {CBHolderListSql(kAccount, day, kProject, code)}});
  out.push_back({"position.287.holder_seats", {287}, {CBHolderSeatListSql(kAccount, day, kProject, code, holder)}});
  out.push_back({"position.287.holder_stored_values",
                 {287},
                 {CBHolderStoredValuesSql(kAccount, code, kProject, day, seat, holder, false, ""),
                  CBHolderStoredValuesSql(kAccount, code, kProject, day, seat, holder, true, bs)}});

  // 292: the record of a project or of an account, today's or an earlier
  // day's.
  std::vector<std::string> shareReads;
  std::vector<std::string> shareWrites;
  // Six ones, so every figure of the set list gets a value.
  const TShareFigures figures{1, 1, 1, 1, 1, 1};
  // Four combinations give one read and one write each, in the order project today, project
  // earlier day, account today, account earlier day.
  for (const bool project : {true, false})
    for (const bool today : {true, false}) {
      const std::int32_t id = project ? kProject : kAccount;
      shareReads.push_back(AssetRecordQuery(project, id, day, today, ShareInfoColumns()));
      shareWrites.push_back(AssetRecordUpdate(project, id, day, today, ShareSetList(figures)));
    }
  out.push_back({"position.292.share_figures", {292}, shareReads});
  out.push_back({"position.292.share_adjust", {292}, shareWrites});

  // A single text, because this read has no buy/sell variant.
  out.push_back({"position.294.position", {294}, {OpenFundPositionSql(kProject, kAccount, code, holder)}});
}

}  // namespace sqltexts
}  // namespace lum
