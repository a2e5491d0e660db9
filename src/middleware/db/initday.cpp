
#include <string>

#include "database.h"
#include "internal.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "schema.h"
#include "sql.h"

namespace lum::mwdb {
namespace {

std::string Join(const std::vector<std::string>& cols, const std::string& prefix = {}) {
  std::string out;
  for (const auto& c : cols) {
    if (!out.empty()) out += ", ";
    out += prefix + c;
  }
  return out;
}

// Copies every row of a current table into its history table with l_date =
// date (for tables that carry no date of their own). `inKeyOrder`: the rows
// go in primary-key order, so that each insert appends to the history key
// (the history key is l_date and then the current key); the readers of such
// a table read a day through its key or sort what they read.
void CopyWithDate(Conn* db, const char* table, std::int32_t date, bool inKeyOrder = false) {
  const TableDef& t = FindTable(kCurrentDb, table);
  const auto cols = ColumnsOf(t);
  Exec(db, "INSERT INTO " + His(table) + " (l_date, " + Join(cols) + ") SELECT " + std::to_string(date) + ", " +
               Join(cols) + " FROM " + Cur(table) + (inKeyOrder ? std::string(" ORDER BY ") + t.key : ""));
}

// Copies the columns the history table has of a current table, with l_date.
void CopySubsetWithDate(Conn* db, const char* historyTable, const char* currentTable, std::int32_t date) {
  auto cols = ColumnsOf(FindTable(kHistoryDb, historyTable));
  cols.erase(cols.begin());  // l_date
  Exec(db, "INSERT INTO " + His(historyTable) + " (l_date, " + Join(cols) + ") SELECT " + std::to_string(date) +
               ", " + Join(cols) + " FROM " + Cur(currentTable));
}

// Moves the rows of a current table that match `where` into its history
// table (same columns, the rows carry their own l_date).
void MoveRows(Conn* db, const char* table, const std::string& where) {
  const auto cols = Join(ColumnsOf(FindTable(kCurrentDb, table)));
  Exec(db, "INSERT INTO " + His(table) + " (" + cols + ") SELECT " + cols + " FROM " + Cur(table) + " WHERE " +
               where + "; DELETE FROM " + Cur(table) + " WHERE " + where);
}

const char* kFigureSums =
    "sum(l_current_amount), sum(en_untransfered_invest), sum(en_transfered_invest), sum(en_stock_profit), "
    "sum(en_bond_profit), sum(en_fund_profit), sum(en_hg_profit), sum(en_totoal_stock_profit), "
    "sum(en_totoal_bond_profit), sum(en_totoal_fund_profit), sum(en_reserve), sum(en_reserve2), "
    "sum(l_newstock_amount), sum(en_newstock_untransfered), sum(en_newstock_profit)";

const char* kFigures =
    "l_current_amount, en_untransfered_invest, en_transfered_invest, en_stock_profit, en_bond_profit, "
    "en_fund_profit, en_hg_profit, en_totoal_stock_profit, en_totoal_bond_profit, en_totoal_fund_profit, "
    "en_reserve, en_reserve2, l_newstock_amount, en_newstock_untransfered, en_newstock_profit";

// Releases the freezes that end before `newDate` (in force with an expiry
// date before it) from the balances and positions of every level, then moves
// ended freeze records (released or cancelled) into history.
void ReleaseEndedFreezes(Conn* db, std::int32_t newDate) {
  const std::string d = std::to_string(newDate);
  const std::string expired = "l_cash_expire_date > 0 AND l_cash_expire_date < " + d;
  // Project-account cash freezes: '1' freeze in force, '3' unfreeze in force.
  const std::string pcf = "(SELECT l_project_id, l_workgroup_id, "
                          "sum(CASE c_cash_back_flag WHEN '1' THEN en_bail_balance ELSE 0 END) AS f, "
                          "sum(CASE c_cash_back_flag WHEN '3' THEN en_bail_balance ELSE 0 END) AS u FROM " +
                          Cur("projectcashfrozendetail") + " WHERE " + expired +
                          " AND c_cash_back_flag IN ('1','3') GROUP BY l_project_id, l_workgroup_id)";
  const std::string gcf = "(SELECT l_workgroup_id, "
                          "sum(CASE c_cash_back_flag WHEN '1' THEN en_bail_balance ELSE 0 END) AS f, "
                          "sum(CASE c_cash_back_flag WHEN '3' THEN en_bail_balance ELSE 0 END) AS u FROM " +
                          Cur("groupcashfrozendetail") + " WHERE " + expired +
                          " AND c_cash_back_flag IN ('1','3') GROUP BY l_workgroup_id)";
  Exec(db, "UPDATE " + Cur("projectgroup") +
               " AS t SET en_frozen_balance = t.en_frozen_balance - r.f, en_unfrozen_balance = "
               "t.en_unfrozen_balance - r.u FROM " + pcf +
               " AS r WHERE t.l_project_id = r.l_project_id AND t.l_workgroup_id = r.l_workgroup_id");
  Exec(db, "UPDATE " + Cur("groupasset") +
               " AS t SET en_frozen_balance = t.en_frozen_balance - r.f, en_unfrozen_balance = "
               "t.en_unfrozen_balance - r.u FROM (SELECT l_workgroup_id, sum(f) AS f, sum(u) AS u FROM (SELECT "
               "l_workgroup_id, f, u FROM " + pcf + " AS pc UNION ALL SELECT l_workgroup_id, f, u FROM " + gcf +
               " AS gc) AS a GROUP BY l_workgroup_id) AS r WHERE t.l_workgroup_id = r.l_workgroup_id");
  Exec(db, "UPDATE " + Cur("projectasset") +
               " AS t SET en_frozen_balance = t.en_frozen_balance - r.f, en_unfrozen_balance = "
               "t.en_unfrozen_balance - r.u FROM (SELECT l_project_id, sum(f) AS f, sum(u) AS u FROM " + pcf +
               " AS pc GROUP BY l_project_id) AS r WHERE t.l_project_id = r.l_project_id");
  Exec(db, "UPDATE " + Cur("branchasset") +
               " AS t SET en_frozen_balance = t.en_frozen_balance - r.f, en_unfrozen_balance = "
               "t.en_unfrozen_balance - r.u FROM (SELECT p.l_branch_id, sum(x.f) AS f, sum(x.u) AS u FROM " + pcf +
               " AS x JOIN " + Cur("project") +
               " AS p ON p.l_project_id = x.l_project_id GROUP BY p.l_branch_id) AS r WHERE t.l_branch_id = "
               "r.l_branch_id");
  // Stock freezes on the positions.
  const std::string stockExpired = "l_stock_expire_date > 0 AND l_stock_expire_date < " + d;
  Exec(db, "UPDATE " + Cur("groupholderstock") +
               " AS t SET l_frozen_amount = t.l_frozen_amount - r.f, l_unfrozen_amount = t.l_unfrozen_amount - "
               "r.u FROM (SELECT l_project_id, l_workgroup_id, vc_stockholder_id, vc_seat_no, c_exchange_type, "
               "vc_stock_code, c_bs, sum(CASE c_stock_back_flag WHEN '1' THEN l_bail_amount ELSE 0 END) AS f, "
               "sum(CASE c_stock_back_flag WHEN '3' THEN l_bail_amount ELSE 0 END) AS u FROM " +
               Cur("projectstockfrozendetail") + " WHERE " + stockExpired +
               " AND c_stock_back_flag IN ('1','3') GROUP BY 1, 2, 3, 4, 5, 6, 7) AS r WHERE t.l_project_id = "
               "r.l_project_id AND t.l_workgroup_id = r.l_workgroup_id AND t.vc_stockholder_id = "
               "r.vc_stockholder_id AND t.vc_bind_seat = r.vc_seat_no AND t.c_exchange_type = r.c_exchange_type "
               "AND t.vc_stock_code = r.vc_stock_code AND t.c_bs = r.c_bs");
  const std::string cashEnded = "c_cash_back_flag IN ('2','4') OR (c_cash_back_flag IN ('1','3') AND " + expired + ")";
  MoveRows(db, "projectcashfrozendetail", cashEnded);
  MoveRows(db, "groupcashfrozendetail", cashEnded);
  MoveRows(db, "projectstockfrozendetail",
           "c_stock_back_flag IN ('2','4','6') OR (c_stock_back_flag IN ('1','3') AND " + stockExpired + ")");
}

// The interest accumulation: each project-account link's closing balance of
// `date` counts once for every calendar day from `date` up to `newDate`;
// the account and the project carry the sums of their links' accumulations.
void AccrueInterest(Conn* db, std::int32_t date, std::int32_t newDate) {
  int days = 0;
  for (std::int32_t d = date; d < newDate && days < 100000; d = NextDay(d)) ++days;
  if (days == 0) return;
  const std::string n = std::to_string(days);
  Exec(db, "UPDATE " + Cur("projectgroup") + " SET en_integral = en_integral + en_current_balance * " + n);
  Exec(db, "UPDATE " + Cur("groupasset") + " AS t SET en_integral = t.en_integral + r.x FROM (SELECT l_workgroup_id, "
               "sum(en_current_balance) * " + n + " AS x FROM " + Cur("projectgroup") +
               " GROUP BY l_workgroup_id) AS r WHERE t.l_workgroup_id = r.l_workgroup_id");
  Exec(db, "UPDATE " + Cur("projectasset") + " AS t SET en_integral = t.en_integral + r.x FROM (SELECT l_project_id, "
               "sum(en_current_balance) * " + n + " AS x FROM " + Cur("projectgroup") +
               " GROUP BY l_project_id) AS r WHERE t.l_project_id = r.l_project_id");
}

}  // namespace

std::int32_t NextDay(std::int32_t date) {
  int y = date / 10000, m = date / 100 % 100, d = date % 100 + 1;
  if (!IsRealDate(y, m, d)) {
    d = 1;
    if (++m > 12) {
      m = 1;
      ++y;
    }
  }
  return y * 10000 + m * 100 + d;
}

std::int32_t PreviousDay(std::int32_t date) {
  int y = date / 10000, m = date / 100 % 100, d = date % 100 - 1;
  if (d < 1) {
    if (--m < 1) {
      m = 12;
      --y;
    }
    d = 31;
    while (!IsRealDate(y, m, d)) --d;
  }
  return y * 10000 + m * 100 + d;
}

void ArchiveBooks(Conn* db, std::int32_t date) {
  const std::string d = std::to_string(date);
  CopyWithDate(db, "groupholderstock", date, true);
  for (const char* t : {"projectgroup", "groupasset", "projectasset", "branchasset", "stockcodes", "stockfrozensummary"})
    CopyWithDate(db, t, date);
  CopySubsetWithDate(db, "groupasset2", "groupasset", date);
  CopySubsetWithDate(db, "projectasset2", "projectasset", date);
  // Position summaries of the day: account, project and project-year levels.
  Exec(db, "INSERT INTO " + His("groupstock") + " (l_date, l_workgroup_id, vc_stock_code, c_exchange_type, c_bs, " +
               kFigures + ") SELECT " + d + ", l_workgroup_id, vc_stock_code, c_exchange_type, c_bs, " + kFigureSums +
               " FROM " + Cur("groupholderstock") + " GROUP BY l_workgroup_id, c_exchange_type, vc_stock_code, c_bs");
  Exec(db, "INSERT INTO " + His("projectstock") + " (l_date, l_project_id, vc_stock_code, c_exchange_type, c_bs, " +
               kFigures + ") SELECT " + d + ", l_project_id, vc_stock_code, c_exchange_type, c_bs, " + kFigureSums +
               " FROM " + Cur("groupholderstock") + " GROUP BY l_project_id, c_exchange_type, vc_stock_code, c_bs");
  // The year level counts the profits from the first day of the date's year:
  // the project's figures less the profits it had at the last archived day
  // of the previous year.
  const std::string yearStart = std::to_string(date / 10000 * 10000 + 101);
  std::string profitCols[] = {"en_stock_profit",        "en_bond_profit",        "en_fund_profit",
                              "en_hg_profit",           "en_totoal_stock_profit", "en_totoal_bond_profit",
                              "en_totoal_fund_profit",  "en_reserve2",           "en_newstock_profit"};
  std::string select = "p.l_date, p.l_project_id, p.vc_stock_code, p.c_exchange_type, p.c_bs, p.l_current_amount, "
                       "p.en_untransfered_invest, p.en_transfered_invest, ";
  std::string cols = "l_date, l_project_id, vc_stock_code, c_exchange_type, c_bs, l_current_amount, "
                     "en_untransfered_invest, en_transfered_invest, ";
  for (const auto& c : profitCols) {
    select += "p." + c + " - coalesce(y." + c + ", 0), ";
    cols += c + ", ";
  }
  select += "p.en_reserve, p.l_newstock_amount, p.en_newstock_untransfered";
  cols += "en_reserve, l_newstock_amount, en_newstock_untransfered";
  Exec(db, "INSERT INTO " + His("projectstockyear") + " (" + cols + ") SELECT " + select + " FROM " +
               His("projectstock") + " AS p LEFT JOIN " + His("projectstock") +
               " AS y ON y.l_date = (SELECT max(l_date) FROM " + His("projectstock") + " WHERE l_date < " +
               yearStart +
               ") AND y.l_project_id = p.l_project_id AND y.c_exchange_type = p.c_exchange_type AND "
               "y.vc_stock_code = p.vc_stock_code AND y.c_bs = p.c_bs WHERE p.l_date = " + d);
}

// Sets every risk-control row's extra volume to the sum of the grants whose
// range covers `newDate`.
static void ResetGrantedVolumes(Conn* db, std::int32_t newDate) {
  const std::string d = std::to_string(newDate);
  Exec(db, "UPDATE " + Cur("riskcontrol") + " SET en_ext_value = (SELECT COALESCE(SUM(j.en_ext_value), 0) FROM " +
               Cur("impowerjour") + " j WHERE j.l_watch_id = " + Cur("riskcontrol") + ".l_watch_id AND " +
               "j.c_watch_type = " + Cur("riskcontrol") + ".c_watch_type AND j.l_be_impower_operator = " +
               Cur("riskcontrol") + ".l_account_no AND j.l_begin_date <= " + d + " AND j.l_end_date >= " + d + ")");
}

void CloseDay(Conn* db, std::int32_t date, std::int32_t newDate) {
  ArchiveBooks(db, date);
  AccrueInterest(db, date, newDate);
  ReleaseEndedFreezes(db, newDate);
  ResetGrantedVolumes(db, newDate);
  for (const char* t : {"currents", "stockcurrents", "entrusts", "oplog"}) MoveRows(db, t, "1 = 1");
  Exec(db, "UPDATE " + Cur("projectgroup") + " SET en_begin_balance = en_current_balance; UPDATE " +
               Cur("groupasset") +
               " SET en_begin_balance = en_current_balance, en_prebuy_balance = 0, en_buy_balance = 0, "
               "en_sale_balance = 0; UPDATE " + Cur("projectasset") +
               " SET en_begin_balance = en_current_balance; UPDATE " + Cur("groupholderstock") +
               " SET l_begin_amount = l_current_amount, l_presale_amount = 0, l_sale_amount = 0, "
               "l_pre_trade_amount = 0");
}

// Drops the batch keys stored more than kBatchKeyDays days before `newDate`.
// A database made before the key table existed has none and is left as it is.
static void PurgeBatchKeys(Conn* db, std::int32_t newDate) {
  const char* exists = db->Kind() == Backend::PostgreSQL
                           ? "SELECT count(*) FROM pg_tables WHERE schemaname = 'lumwinsql2' AND tablename = "
                             "'batchkeys'"
                           : "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = "
                             "'lumwinsql2__batchkeys'";
  if (QueryInt(db, exists).value_or(0) == 0) return;
  std::int32_t oldest = newDate;
  for (int i = 0; i < kBatchKeyDays; ++i) oldest = PreviousDay(oldest);
  Exec(db, "DELETE FROM " + Sys("batchkeys") + " WHERE l_date < " + std::to_string(oldest));
}

void InitDay(Database& db, std::int32_t date) {
  if (!IsRealDateInt(date)) throw Error("初始化日期[" + std::to_string(date) + "]不是有效日期");
  Conn* h = db.Handle();
  const BulkCache cache(h);
  Transaction tx(h);
  // The close reads and rewrites the whole books: where write transactions
  // run side by side it reads them as of one moment, and a booking that
  // changes a row after that moment makes it fail whole (first updater wins)
  // instead of being half archived.
  if (h->Kind() == Backend::PostgreSQL) Exec(h, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
  auto current = QueryInt(h, "SELECT l_init_date FROM " + Cur("systeminfo"));
  if (!current) throw Error("系统信息不存在");
  if (*current == date) return;
  if (date < *current)
    throw Error("初始化日期[" + std::to_string(date) + "]早于当前初始化日期[" + std::to_string(*current) + "]");
  CloseDay(h, static_cast<std::int32_t>(*current), date);
  PurgeBatchKeys(h, date);
  Exec(h, "UPDATE " + Cur("systeminfo") + " SET l_lastinit_date = l_init_date, l_init_date = " +
              std::to_string(date));
  tx.Commit();
}

}  // namespace lum::mwdb
