// The demo back office: reference data, operators, projects, accounts,
// holders, securities, positions, cash, freezes, journals and history days,
// all drawn from one seeded generator. Positions and project-account cash are
// the lowest level of the books; every other level is derived from them by
// DeriveLevels, and past days are produced by running the daily close, so the
// ledger's invariants hold by construction.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "database.h"
#include "demo_counter.h"
#include "demo_internal.h"
#include "demo_review.h"
#include "internal.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "schema.h"
#include "sql.h"

namespace lum::mwdb {
namespace detail {

namespace {

// On SQLite, the secondary indexes and every object created after the first
// of them (the schema's rules) are dropped for the bulk write and created
// again at its end, in the same order, with the same texts (and so the same
// places in sqlite_schema): one sort per index instead of an insert at a
// random place for every row. Inside the caller's transaction, so a failure
// leaves them as they were. Nothing is deferred on PostgreSQL, or when a
// table was created after the first index.
class DeferredIndexes {
 public:
  explicit DeferredIndexes(Conn* db) : db_(db) {
    if (db->Kind() != Backend::SQLite) return;
    Statement q(db, "SELECT type, name, sql FROM sqlite_schema WHERE rowid >= (SELECT min(rowid) FROM sqlite_schema "
                    "WHERE type = 'index' AND sql IS NOT NULL) ORDER BY rowid");
    while (q.Step()) {
      if (q.Text(0) == "table") {
        objects_.clear();
        return;
      }
      if (q.Text(0) == "index" || q.Text(0) == "trigger" || q.Text(0) == "view")
        objects_.push_back({q.Text(0), q.Text(1), q.Text(2)});
    }
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
      Exec(db, "DROP " + it->type + " " + it->name);
  }
  void Restore() {
    for (const auto& o : objects_) Exec(db_, o.sql);
    objects_.clear();
  }

 private:
  struct Object {
    std::string type, name, sql;
  };
  Conn* db_;
  std::vector<Object> objects_;
};

}  // namespace

void Generator::Run() {
  DeferredIndexes deferred(db_);
  today_ = TodayInt();
  initDate_ = PreviousDay(today_);
  const int historyDays = o_.scale == 0 ? 5 : 2;
  std::int32_t d = initDate_;
  for (int i = 0; i < historyDays; ++i) {
    d = PreviousWeekday(d);
    history_.insert(history_.begin(), d);
  }
  ReferenceData();
  Organisation();
  Securities();
  Accounts();
  Operators();
  Positions();
  // The past days: each one's journal, then the daily close.
  for (std::size_t i = 0; i < history_.size(); ++i) {
    Day(history_[i]);
    Flush();
    AssetGroupHistory(history_[i]);
    CloseDay(db_, history_[i], i + 1 < history_.size() ? history_[i + 1] : initDate_);
    for (auto& l : links_) l.begin = l.current;
    for (auto& p : positions_) {
      p.begin = p.current;
      p.presale = p.sale = p.preTrade = 0;
    }
  }
  HistoryOnlyRecords();
  Day(initDate_);
  Freezes();
  for (auto& p : positions_)
    if (p.type == "0" && rng_.Chance(10)) p.presale = std::min<std::int64_t>(p.current - p.frozen, 100);
  Flush();
  Pending();
  deferred.Restore();
  Exec(db_, "UPDATE " + Cur("systeminfo") + " SET l_lastinit_date = " + std::to_string(history_.back()) +
                ", l_init_date = " + std::to_string(initDate_));
  GenerateOpenFundMoney(db_);
  GenerateCounterDemo(db_);
}

// Writes the lowest level of the books and derives every other level. The
// positions are inserted the first time. After that, on SQLite, each row
// keeps its place and gets its figures written in place: a position's rowid
// is its place in positions_ plus one, as inserting them into the emptied
// table again would number them, so the table ends the same, row for row,
// without rewriting its four indexes. PostgreSQL deletes and inserts again.
void Generator::Flush() {
  if (positionsWritten_ && db_->Kind() == Backend::SQLite)
    RewritePositionFigures();
  else
    InsertPositions();
  positionsWritten_ = true;
  Statement link(db_, "UPDATE " + Cur("projectgroup") +
                          " SET en_begin_balance = ?, en_current_balance = ?, en_frozen_balance = ?, "
                          "en_unfrozen_balance = ? WHERE l_project_id = ? AND l_workgroup_id = ?");
  for (const auto& l : links_)
    link.Bind(1, l.begin).Bind(2, l.current).Bind(3, l.frozen).Bind(4, l.unfrozen).Bind(5, l.project)
        .Bind(6, l.workgroup).Run();
  DeriveLevels();
}

void Generator::InsertPositions() {
  Exec(db_, "DELETE FROM " + Cur("groupholderstock"));
  for (const auto& p : positions_)
    ins_.Row(Cur("groupholderstock"),
             {{"l_project_id", I(p.project)}, {"l_workgroup_id", I(p.workgroup)}, {"vc_stockholder_id", S(p.holder)},
              {"vc_bind_seat", S(p.seat)}, {"c_exchange_type", S(p.exchange)}, {"vc_stock_code", S(p.code)},
              {"c_bs", S(p.bs)}, {"l_begin_amount", I(p.begin)}, {"l_current_amount", I(p.current)},
              {"l_frozen_amount", I(p.frozen)}, {"l_unfrozen_amount", I(p.unfrozen)},
              {"l_presale_amount", I(p.presale)}, {"l_sale_amount", I(p.sale)},
              {"l_pre_trade_amount", I(p.preTrade)}, {"l_newstock_amount", I(p.newstock)},
              {"en_untransfered_invest", D(p.untransfered)}, {"en_transfered_invest", D(p.transfered)},
              {"en_stock_profit", D(p.stockProfit)}, {"en_bond_profit", D(p.bondProfit)},
              {"en_fund_profit", D(p.fundProfit)}, {"en_hg_profit", D(p.hgProfit)},
              {"en_totoal_stock_profit", D(p.totalStock)}, {"en_totoal_bond_profit", D(p.totalBond)},
              {"en_totoal_fund_profit", D(p.totalFund)}, {"en_reserve", D(p.reserve)},
              {"en_reserve2", D(p.reserve2)}, {"en_newstock_untransfered", D(p.newUntransfered)},
              {"en_newstock_profit", D(p.newProfit)}});
}

// Every figure of every position row, by rowid; raises lum::Error when a
// row is not where the positions put it.
void Generator::RewritePositionFigures() {
  Statement row(db_, "UPDATE " + Cur("groupholderstock") +
                         " SET l_begin_amount = ?, l_current_amount = ?, l_frozen_amount = ?, l_unfrozen_amount = ?, "
                         "l_presale_amount = ?, l_sale_amount = ?, l_pre_trade_amount = ?, l_newstock_amount = ?, "
                         "en_untransfered_invest = ?, en_transfered_invest = ?, en_stock_profit = ?, "
                         "en_bond_profit = ?, en_fund_profit = ?, en_hg_profit = ?, en_totoal_stock_profit = ?, "
                         "en_totoal_bond_profit = ?, en_totoal_fund_profit = ?, en_reserve = ?, en_reserve2 = ?, "
                         "en_newstock_untransfered = ?, en_newstock_profit = ? WHERE rowid = ? AND "
                         "l_project_id = ? AND l_workgroup_id = ? AND vc_stockholder_id = ? AND vc_bind_seat = ? "
                         "AND c_exchange_type = ? AND vc_stock_code = ? AND c_bs = ?");
  std::int64_t rowid = 0;
  for (const auto& p : positions_) {
    row.Bind(1, p.begin).Bind(2, p.current).Bind(3, p.frozen).Bind(4, p.unfrozen).Bind(5, p.presale)
        .Bind(6, p.sale).Bind(7, p.preTrade).Bind(8, p.newstock).Bind(9, p.untransfered).Bind(10, p.transfered)
        .Bind(11, p.stockProfit).Bind(12, p.bondProfit).Bind(13, p.fundProfit).Bind(14, p.hgProfit)
        .Bind(15, p.totalStock).Bind(16, p.totalBond).Bind(17, p.totalFund).Bind(18, p.reserve)
        .Bind(19, p.reserve2).Bind(20, p.newUntransfered).Bind(21, p.newProfit).Bind(22, ++rowid)
        .Bind(23, p.project).Bind(24, p.workgroup).Bind(25, p.holder).Bind(26, p.seat).Bind(27, p.exchange)
        .Bind(28, p.code).Bind(29, p.bs).Run();
    if (Changes(db_) != 1) throw Error("demo: position row " + std::to_string(rowid) + " is not where it was written");
  }
}

// Account, project and branch figures from the lowest level: cash sums of
// projectgroup (plus the account-level freezes), market values and costs of
// the positions at the last price.
void Generator::DeriveLevels() {
  const std::string value =
      "(SELECT h.l_workgroup_id AS w, h.l_project_id AS p, "
      "sum(CASE WHEN s.c_stock_type IN ('0','1') THEN h.l_current_amount * s.en_last_price ELSE 0 END) AS stock, "
      "sum(CASE WHEN s.c_stock_type IN ('A','C') THEN h.l_current_amount * s.en_last_price ELSE 0 END) AS bond, "
      "sum(CASE WHEN s.c_stock_type = '4' THEN h.l_current_amount * s.en_last_price ELSE 0 END) AS fund, "
      "sum(CASE WHEN s.c_stock_type NOT IN ('0','1','A','C','4') THEN h.l_current_amount * s.en_last_price "
      "ELSE 0 END) AS other, sum(h.en_untransfered_invest) AS untr, sum(h.en_transfered_invest) AS tr, "
      "sum(h.en_stock_profit) AS sp, sum(h.en_bond_profit) AS bp, sum(h.en_fund_profit) AS fp, "
      "sum(h.en_hg_profit) AS hp FROM " + Cur("groupholderstock") + " h JOIN " + Cur("stockcodes") +
      " s ON s.c_exchange_type = h.c_exchange_type AND s.vc_stock_code = h.vc_stock_code GROUP BY 1, 2)";
  Exec(db_, "DROP TABLE IF EXISTS demo_value; CREATE TEMP TABLE demo_value AS SELECT * FROM " + value + " AS v");
  Exec(db_,
       "UPDATE " + Cur("groupasset") +
           " SET en_begin_balance = 0, en_current_balance = 0, en_frozen_balance = 0, en_unfrozen_balance = 0, "
           "en_stock_asset = 0, en_bond_asset = 0, en_fund_asset = 0, en_other_asset = 0, "
           "en_untransfered_invest = 0, en_transfered_invest = 0;"
           "UPDATE " + Cur("groupasset") +
           " AS g SET en_begin_balance = c.b, en_current_balance = c.c, en_frozen_balance = c.f, "
           "en_unfrozen_balance = c.u FROM (SELECT l_workgroup_id AS w, sum(en_begin_balance) AS b, "
           "sum(en_current_balance) AS c, sum(en_frozen_balance) AS f, sum(en_unfrozen_balance) AS u FROM " +
           Cur("projectgroup") + " GROUP BY 1) AS c WHERE g.l_workgroup_id = c.w;"
           "UPDATE " + Cur("groupasset") +
           " AS g SET en_frozen_balance = g.en_frozen_balance + x.f, en_unfrozen_balance = "
           "g.en_unfrozen_balance + x.u FROM (SELECT l_workgroup_id AS w, sum(CASE c_cash_back_flag WHEN '1' THEN "
           "en_bail_balance ELSE 0 END) AS f, sum(CASE c_cash_back_flag WHEN '3' THEN en_bail_balance ELSE 0 END) "
           "AS u FROM " + Cur("groupcashfrozendetail") + " GROUP BY 1) AS x WHERE g.l_workgroup_id = x.w;"
           "UPDATE " + Cur("groupasset") +
           " AS g SET en_stock_asset = v.stock, en_bond_asset = v.bond, en_fund_asset = v.fund, "
           "en_other_asset = v.other, en_untransfered_invest = v.untr, en_transfered_invest = v.tr FROM (SELECT "
           "w, sum(stock) AS stock, sum(bond) AS bond, sum(fund) AS fund, sum(other) AS other, sum(untr) AS untr, "
           "sum(tr) AS tr FROM demo_value GROUP BY w) AS v WHERE g.l_workgroup_id = v.w;"
           "UPDATE " + Cur("groupasset") +
           " SET en_net_asset = en_current_balance + en_stock_asset + en_bond_asset + en_fund_asset + "
           "en_other_asset, en_total_asset = en_current_balance + en_stock_asset + en_bond_asset + en_fund_asset "
           "+ en_other_asset, en_invest_asset = en_current_balance + en_stock_asset + en_bond_asset + "
           "en_fund_asset + en_other_asset, en_invest_asset1 = en_current_balance + en_stock_asset + "
           "en_bond_asset + en_fund_asset + en_other_asset;"
           "UPDATE " + Cur("groupasset") +
           " SET en_begin_invest = en_net_asset, en_begin_share_amount = en_net_asset, en_share_amount = "
           "en_net_asset WHERE en_begin_invest = 0;");
  Exec(db_,
       "UPDATE " + Cur("projectasset") +
           " SET en_begin_balance = 0, en_current_balance = 0, en_frozen_balance = 0, en_unfrozen_balance = 0, "
           "en_stock_asset = 0, en_bond_asset = 0, en_fund_asset = 0, en_other_asset = 0, "
           "en_untransfered_invest = 0, en_transfered_invest = 0, en_stock_profit = 0, en_bond_profit = 0, "
           "en_fund_profit = 0, en_hg_profit = 0;"
           "UPDATE " + Cur("projectasset") +
           " AS a SET en_begin_balance = c.b, en_current_balance = c.c, en_frozen_balance = c.f, "
           "en_unfrozen_balance = c.u FROM (SELECT l_project_id AS p, sum(en_begin_balance) AS b, "
           "sum(en_current_balance) AS c, sum(en_frozen_balance) AS f, sum(en_unfrozen_balance) AS u FROM " +
           Cur("projectgroup") + " GROUP BY 1) AS c WHERE a.l_project_id = c.p;"
           "UPDATE " + Cur("projectasset") +
           " AS a SET en_stock_asset = v.stock, en_bond_asset = v.bond, en_fund_asset = v.fund, "
           "en_other_asset = v.other, en_untransfered_invest = v.untr, en_transfered_invest = v.tr, "
           "en_stock_profit = v.sp, en_bond_profit = v.bp, en_fund_profit = v.fp, en_hg_profit = v.hp FROM "
           "(SELECT p, sum(stock) AS stock, sum(bond) AS bond, sum(fund) AS fund, sum(other) AS other, sum(untr) "
           "AS untr, sum(tr) AS tr, sum(sp) AS sp, sum(bp) AS bp, sum(fp) AS fp, sum(hp) AS hp FROM "
           "demo_value GROUP BY p) AS v WHERE a.l_project_id = v.p;"
           "UPDATE " + Cur("projectasset") +
           " SET en_net_asset = en_current_balance + en_stock_asset + en_bond_asset + en_fund_asset + "
           "en_other_asset, en_invest_asset = en_current_balance + en_stock_asset + en_bond_asset + "
           "en_fund_asset + en_other_asset, en_invest_asset1 = en_current_balance + en_stock_asset + "
           "en_bond_asset + en_fund_asset + en_other_asset;"
           "UPDATE " + Cur("projectasset") +
           " SET en_begin_invest = en_net_asset, en_begin_share_amount = en_net_asset, en_share_amount = "
           "en_net_asset, en_begin_transfered = en_transfered_invest, en_begin_untransfered = "
           "en_untransfered_invest, en_begin_stock_profit = en_stock_profit, en_begin_bond_profit = "
           "en_bond_profit, en_begin_fund_profit = en_fund_profit WHERE en_begin_invest = 0;");
  Exec(db_, "UPDATE " + Cur("branchasset") +
                " AS b SET en_current_balance = x.c, en_frozen_balance = x.f, en_unfrozen_balance = x.u, "
                "en_begin_invest = x.i FROM (SELECT p.l_branch_id AS br, sum(a.en_current_balance) AS c, "
                "sum(a.en_frozen_balance) AS f, sum(a.en_unfrozen_balance) AS u, sum(a.en_begin_invest) AS i FROM " +
                Cur("projectasset") + " a JOIN " + Cur("project") +
                " p ON p.l_project_id = a.l_project_id GROUP BY 1) AS x WHERE b.l_branch_id = x.br;"
                "DROP TABLE demo_value");
}

}  // namespace detail

void GenerateDemo(Database& db, const DemoOptions& options) {
  if (options.scale < 0) throw Error("demo scale must be 0 or more");
  Conn* h = db.Handle();
  const BulkCache cache(h);
  Transaction tx(h);
  if (QueryInt(h, "SELECT count(*) FROM " + Cur("systeminfo")).value_or(0) > 0)
    throw Error("the database already holds data");
  detail::Generator(h, options).Run();
  tx.Commit();
}

}  // namespace lum::mwdb
