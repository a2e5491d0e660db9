// The demo's history days: each day's journal, the records that exist only
// in history and the asset-group figures of past days.
#include <cstdint>
#include <string>

#include "demo_internal.h"
#include "schema.h"
#include "sql.h"

namespace lum::mwdb::detail {

// One day's journal: cash movements, trades and orders on the lowest level.
void Generator::Day(std::int32_t date) {
  // serial numbers the currents rows of both loops below, and stockSerial numbers the
  // stockcurrents rows; both restart each day. entrustSerial_ is a member, so order numbers keep
  // growing across days. time starts at 91500 and grows by 1 to 300 on every attempt, including
  // attempts that are skipped.
  std::int64_t serial = 0, stockSerial = 0, time = 91500;
  // The figure is attempts per loop, not rows written: scale 0 gives 20, scale 2 gives 1000.
  const int moves = o_.scale == 0 ? 20 : 500 * o_.scale;
  const char* summaries[] = {"客户存入资金", "客户提取资金", "资金调拨"};
  for (int m = 0; m < moves; ++m) {
    time += rng_.Range(1, 300);
    Link& l = links_[static_cast<std::size_t>(rng_.Range(0, static_cast<std::int64_t>(links_.size()) - 1))];
    const bool deposit = rng_.Chance(60);
    double amount = rng_.Money(1000, 200000);
    // A withdrawal is dropped when it exceeds the link's available cash (current minus frozen), so
    // a withdrawal never takes a link below its frozen amount.
    if (!deposit && l.current - l.frozen < amount) continue;
    if (!deposit) amount = -amount;
    // The link's running balance is stored as en_post_balance, so later rows and later days
    // continue from it.
    l.current = RoundMoney(l.current + amount);
    ins_.Row(Cur("currents"), {{"l_date", I(date)}, {"l_serial_no", I(++serial)}, {"l_time", I(time)},
                               {"l_op_code", I(1001)}, {"l_project_id", I(l.project)},
                               {"l_workgroup_id", I(l.workgroup)}, {"vc_contract_id", S("")},
                               {"l_busin_flag", I(deposit ? 20300 : 20301)}, {"en_occur_balance", D(amount)},
                               {"en_post_balance", D(l.current)}, {"vc_summary", S(summaries[deposit ? 0 : 1])}});
  }
  for (int m = 0; m < moves; ++m) {
    time += rng_.Range(1, 300);
    Position& p = positions_[static_cast<std::size_t>(rng_.Range(0, static_cast<std::int64_t>(positions_.size()) - 1))];
    // Only types "0" and "1" trade. Any other position still uses up one attempt and one random
    // draw.
    if (p.type != "0" && p.type != "1") continue;
    const Security& s = FindSecurity(p.code);
    Link* l = FindLink(p.project, p.workgroup);
    const bool buy = rng_.Chance(50);
    std::int64_t amount = rng_.Range(1, 20) * 100;
    const double value = RoundMoney(static_cast<double>(amount) * s.price);
    double cash = 0, invest = 0, profit = 0;
    if (buy) {
      // A buy must be covered by the link's available cash. A sell, below, must be covered by the
      // position's available shares.
      if (l->current - l->frozen < value) continue;
      cash = -value;
      invest = value;
    } else {
      if (p.current - p.frozen < amount) continue;
      cash = value;
      // A sell removes a proportional share of the untransfered cost. Example: 50000 on 1000
      // shares, selling 200 at 60 gives an invest of -10000, a value of 12000 and a profit of
      // 2000.
      invest = -RoundMoney(p.untransfered * static_cast<double>(amount) / static_cast<double>(p.current));
      profit = RoundMoney(value + invest);
    }
    // The model is updated so that later trades, later days and the books start from the traded
    // figures.
    p.current += buy ? amount : -amount;
    p.untransfered = RoundMoney(p.untransfered + invest);
    p.stockProfit = RoundMoney(p.stockProfit + profit);
    l->current = RoundMoney(l->current + cash);
    const std::int64_t flag = buy ? 40001 : 40002;
    ins_.Row(Cur("stockcurrents"),
             {{"l_date", I(date)}, {"l_serial_no", I(++stockSerial)}, {"l_time", I(time)}, {"l_op_code", I(1001)},
              {"l_busin_flag", I(flag)}, {"l_project_id", I(p.project)}, {"l_workgroup_id", I(p.workgroup)},
              {"vc_stockholder_id", S(p.holder)}, {"vc_bind_seat", S(p.seat)}, {"c_exchange_type", S(p.exchange)},
              {"vc_stock_code", S(p.code)}, {"c_bs", S(p.bs)}, {"l_occur_amount", I(buy ? amount : -amount)},
              {"l_post_amount", I(p.current)}, {"en_occur_invest", D(invest)}, {"en_occur_profit", D(profit)},
              {"vc_summary", S(buy ? "证券买入" : "证券卖出")}});
    // The cash side of the trade shares the serial counter with the cash movements above.
    ins_.Row(Cur("currents"), {{"l_date", I(date)}, {"l_serial_no", I(++serial)}, {"l_time", I(time)},
                               {"l_op_code", I(1001)}, {"l_project_id", I(p.project)},
                               {"l_workgroup_id", I(p.workgroup)}, {"vc_contract_id", S("")},
                               {"l_busin_flag", I(flag)}, {"en_occur_balance", D(cash)},
                               {"en_post_balance", D(l->current)}, {"vc_summary", S(buy ? "证券买入" : "证券卖出")}});
    // The order is timed 30 before the trade and fully filled, since its business amount equals
    // the entrusted amount. It prefreezes the value only for buys.
    ins_.Row(Cur("entrusts"),
             {{"l_date", I(date)}, {"l_entrust_serial_no", I(++entrustSerial_)}, {"l_entrust_time", I(time - 30)},
              {"l_op_code", I(1001)}, {"l_project_id", I(p.project)}, {"l_workgroup_id", I(p.workgroup)},
              {"vc_stockholder_id", S(p.holder)}, {"vc_seat_no", S(p.seat)}, {"c_exchange_type", S(p.exchange)},
              {"vc_stock_code", S(p.code)}, {"c_entrust_direction", S(buy ? "1" : "2")}, {"c_bs", S(p.bs)},
              {"l_entrust_amount", I(amount)}, {"en_entrust_price", D(s.price)},
              {"en_prefrozen_balance", D(buy ? value : 0)}, {"l_business_amount", I(amount)},
              {"en_business_balance", D(value)}, {"c_entrust_status", S("8")}});
  }
  // A few orders of the day still open.
  for (int m = 0; m < 3; ++m) {
    // Uses positions 0, 7 and 14, taken modulo the position count. These sell orders carry no
    // business amount and change no model figures.
    const Position& p = positions_[static_cast<std::size_t>(m * 7 % positions_.size())];
    ins_.Row(Cur("entrusts"),
             {{"l_date", I(date)}, {"l_entrust_serial_no", I(++entrustSerial_)}, {"l_entrust_time", I(145000 + m)},
              {"l_op_code", I(1001)}, {"l_project_id", I(p.project)}, {"l_workgroup_id", I(p.workgroup)},
              {"vc_stockholder_id", S(p.holder)}, {"vc_seat_no", S(p.seat)}, {"c_exchange_type", S(p.exchange)},
              {"vc_stock_code", S(p.code)}, {"c_entrust_direction", S("2")}, {"c_bs", S(p.bs)},
              {"l_entrust_amount", I(100)}, {"en_entrust_price", D(FindSecurity(p.code).price)},
              {"c_entrust_status", S("7")}});
  }
}

// Records that exist only in history: ended reserve freezes of past days.
void Generator::HistoryOnlyRecords() {
  // Uses links 0, 5 and 10 modulo the link count. The rows read history_.front() and history_[1],
  // so the history needs at least two days.
  for (int i = 0; i < 3; ++i) {
    const Link& l = links_[static_cast<std::size_t>(i * 5 % links_.size())];
    ins_.Row(His("projectcashfrozendetail"),
             {{"l_date", I(history_.front())}, {"l_serial_no", I(i + 1)}, {"l_op_code", I(1001)},
              {"l_workgroup_id", I(l.workgroup)}, {"l_project_id", I(l.project)},
              {"en_bail_balance", D(rng_.Money(1000, 30000))}, {"l_cash_expire_date", I(history_[1])},
              {"c_cash_back_flag", S("1")}, {"vc_summary", S("备付金冻结")}});
  }
}

// Asset-group figures of a past day for the groups whose figures were
// generated (every group but the last). The positions are read once, each
// finding its account's memberships (CROSS JOIN keeps that order: the
// positions have no index by account while the books are written).
void Generator::AssetGroupHistory(std::int32_t date) {
  // The date is spliced into the SELECT as a literal, so every inserted row carries it.
  const std::string d = std::to_string(date);
  // Sums the rows per group, code, exchange and bs; GROUP BY 2, 3, 4, 5 refers to positions in the
  // select list. An account that belongs to several groups counts in each of them. The figures
  // come from the current tables as they stand at the time of the call.
  Exec(db_, "INSERT INTO " + His("assetgroupstock") +
                " (l_date, l_assetgroup_id, vc_stock_code, c_exchange_type, c_bs, l_current_amount, "
                "en_untransfered_invest, en_transfered_invest, en_stock_profit, en_bond_profit, en_fund_profit, "
                "en_hg_profit, en_totoal_stock_profit, en_totoal_bond_profit, en_totoal_fund_profit, en_reserve, "
                "en_reserve2, l_newstock_amount, en_newstock_untransfered, en_newstock_profit) SELECT " + d +
                ", m.l_assetgroup_id, h.vc_stock_code, h.c_exchange_type, h.c_bs, sum(h.l_current_amount), "
                "sum(h.en_untransfered_invest), sum(h.en_transfered_invest), sum(h.en_stock_profit), "
                "sum(h.en_bond_profit), sum(h.en_fund_profit), sum(h.en_hg_profit), "
                "sum(h.en_totoal_stock_profit), sum(h.en_totoal_bond_profit), sum(h.en_totoal_fund_profit), "
                "sum(h.en_reserve), sum(h.en_reserve2), sum(h.l_newstock_amount), "
                "sum(h.en_newstock_untransfered), sum(h.en_newstock_profit) FROM " + Cur("groupholderstock") +
                " h CROSS JOIN " + Cur("assetgroupmember") +
                " m WHERE m.l_workgroup_id = h.l_workgroup_id AND m.l_assetgroup_id < 3 GROUP BY 2, 3, 4, 5");
  // Cash and asset totals per group, with the same group filter as above.
  Exec(db_, "INSERT INTO " + His("assetgroupasset") +
                " (l_date, l_assetgroup_id, en_current_balance, en_frozen_balance, en_unfrozen_balance, "
                "en_stock_asset, en_bond_asset, en_fund_asset, en_other_asset, en_net_asset) SELECT " + d +
                ", m.l_assetgroup_id, sum(g.en_current_balance), sum(g.en_frozen_balance), "
                "sum(g.en_unfrozen_balance), sum(g.en_stock_asset), sum(g.en_bond_asset), sum(g.en_fund_asset), "
                "sum(g.en_other_asset), sum(g.en_net_asset) FROM " + Cur("groupasset") + " g JOIN " +
                Cur("assetgroupmember") +
                " m ON m.l_workgroup_id = g.l_workgroup_id WHERE m.l_assetgroup_id < 3 GROUP BY 2");
}

}  // namespace lum::mwdb::detail
