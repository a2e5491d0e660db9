// The demo's positions and cash on the lowest level of the books, the
// freezes in force and the deliveries waiting for confirmation.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "demo_internal.h"
#include "protocol/error.h"
#include "schema.h"
#include "sql.h"

namespace lum::mwdb::detail {

void Generator::Positions() {
  // Type "5" securities never get positions. The map holds pointers into securities_, so
  // securities_ must not be resized while they are in use.
  std::map<std::string, std::vector<const Security*>> byExchange;
  for (const auto& s : securities_)
    if (s.type != "5") byExchange[s.exchange].push_back(&s);
  std::set<std::string> taken;
  // Returns false when the key is already taken and true once a position is appended. The pool of
  // securities comes from the exchange of the picked holder.
  auto add = [&](const Account& a, std::int64_t project) {
    const Holder& h = rng_.Pick(a.holders);
    const Security* s = rng_.Pick(byExchange[h.exchange]);
    // Only type "6" gets a bs, with "1" drawn 70% of the time and "2" otherwise; all other types
    // leave it empty.
    const std::string bs = s->type == "6" ? (rng_.Chance(70) ? "1" : "2") : "";
    const std::string key = std::to_string(project) + "|" + std::to_string(a.id) + "|" + h.id + "|" + s->code + bs;
    if (!taken.insert(key).second) return false;
    Position p;
    p.project = project;
    p.workgroup = a.id;
    p.holder = h.id;
    p.seat = h.seat;
    p.exchange = s->exchange;
    p.code = s->code;
    p.bs = bs;
    p.type = s->type;
    // Type "4" draws 1000 to 100000 shares in lots of 100; other types draw 100 to 20000. Types
    // "A" and "C" then keep a tenth, so a draw of 35 lots gives 3500 shares, or 350 for a bond.
    const std::int64_t lots = s->type == "4" ? rng_.Range(10, 1000) * 100 : rng_.Range(1, 200) * 100;
    p.current = p.begin = s->type == "A" || s->type == "C" ? lots / 10 : lots;
    // The cost is 70% to 130% of the market value, and the profit is within ±20% of it.
    p.untransfered = RoundMoney(static_cast<double>(p.current) * s->price * rng_.Range(70, 130) / 100.0);
    const double profit = RoundMoney(static_cast<double>(p.current) * s->price * rng_.Range(-20, 20) / 100.0);
    // The profit goes to the field of its type, and the running total is set to twice that amount.
    // Type "6" instead keeps a hundredth of it as hgProfit.
    if (s->type == "0" || s->type == "1") p.stockProfit = profit, p.totalStock = RoundMoney(profit * 2);
    if (s->type == "A" || s->type == "C") {
      p.bondProfit = profit;
      p.totalBond = RoundMoney(profit * 2);
      p.reserve = rng_.Money(0, 5000);
      p.reserve2 = rng_.Money(0, 3000);
    }
    if (s->type == "4") p.fundProfit = profit, p.totalFund = RoundMoney(profit * 2);
    if (s->type == "6") p.hgProfit = RoundMoney(profit / 100);
    p.transfered = rng_.Chance(20) ? rng_.Money(0, 10000) : 0;
    // About 10% of type "0" positions get 500 new shares, with a cost of 60% and a profit of 40%
    // of 500 times the price.
    if (s->type == "0" && rng_.Chance(10)) {
      p.newstock = 500;
      p.newUntransfered = RoundMoney(500 * s->price * 0.6);
      p.newProfit = RoundMoney(500 * s->price * 0.4);
    }
    positions_.push_back(p);
    return true;
  };
  if (o_.scale == 0) {
    for (const auto& a : accounts_)
      for (auto p : a.projects)
        for (std::int64_t n = rng_.Range(4, 10); n > 0;) n -= add(a, p) ? 1 : 0;
  } else {
    const std::size_t target = 100000u * static_cast<std::size_t>(o_.scale);
    // Round robin: i cycles through the accounts, and i / accounts_.size() advances the project.
    // With 3 accounts, i = 0 to 2 use each account's first project and i = 3 to 5 its second. Only
    // successful adds bring the count toward the target.
    for (std::size_t i = 0; positions_.size() < target; ++i) {
      const Account& a = accounts_[i % accounts_.size()];
      add(a, a.projects[(i / accounts_.size()) % a.projects.size()]);
    }
  }
  // First-buy dates: the earliest day a project and an account held a code.
  std::set<std::string> project, group;
  for (const auto& p : positions_) {
    // A date is drawn for every position whether or not a row follows. The first position of each
    // key sets its first-buy date, and both tables get the same date when both insert.
    const std::int64_t first = AddDays(history_.front(), -static_cast<int>(rng_.Range(0, 400)));
    if (project.insert(std::to_string(p.project) + p.exchange + p.code).second)
      ins_.Row(Cur("projectfirstbuy"), {{"l_project_id", I(p.project)}, {"c_exchange_type", S(p.exchange)},
                                        {"vc_stock_code", S(p.code)}, {"l_first_buy_date", I(first)}});
    if (group.insert(std::to_string(p.workgroup) + p.exchange + p.code).second)
      ins_.Row(Cur("groupfirstbuy"), {{"l_workgroup_id", I(p.workgroup)}, {"c_exchange_type", S(p.exchange)},
                                      {"vc_stock_code", S(p.code)}, {"l_first_buy_date", I(first)}});
  }
}

Link* Generator::FindLink(std::int64_t project, std::int64_t workgroup) {
  for (auto& l : links_)
    if (l.project == project && l.workgroup == workgroup) return &l;
  return nullptr;
}

const Security& Generator::FindSecurity(const std::string& code) {
  for (const auto& s : securities_)
    if (s.code == code) return s;
  // An unknown code throws an Error that names it.
  throw Error("demo: unknown security " + code);
}

// Freeze records in force, cancelled and ended, with their effect on the
// lowest level.
void Generator::Freezes() {
  const std::int32_t last = history_.back();
  std::int64_t serialToday = 0, serialLast = 0;
  // An unfreeze ('3') releases part of the freeze recorded just before it
  // on the same link, and ends with it.
  const char* cashFlags[] = {"1", "1", "3", "2", "1", "4", "1", "3"};
  for (int i = 0; i < 8; ++i) {
    const std::string flag = cashFlags[i];
    // An unfreeze points at the index before it: i = 2 uses 1 and i = 7 uses 6. Both of those are
    // "1" freezes, so each unfreeze hits the same link as its freeze.
    const int at = flag == "3" ? i - 1 : i;
    Link& l = links_[static_cast<std::size_t>(at * 3 % links_.size())];
    // The amount is capped at a tenth of the link's current cash.
    double amount = RoundMoney(std::min(l.current / 10, rng_.Money(1000, 50000)));
    // Example: after a freeze of 8000 with nothing released, an unfreeze that drew 30000 is cut to
    // 4000.
    if (flag == "3") amount = RoundMoney(std::min(amount, (l.frozen - l.unfrozen) / 2));
    const bool reserve = i % 2 == 0;
    // The first four rows are dated initDate_ and the last four the last history day, each set
    // with its own serial numbers.
    const std::int32_t date = i < 4 ? initDate_ : last;
    ins_.Row(Cur("projectcashfrozendetail"),
             {{"l_date", I(date)}, {"l_serial_no", I(i < 4 ? ++serialToday : ++serialLast)}, {"l_op_code", I(1001)},
              {"l_workgroup_id", I(l.workgroup)}, {"l_project_id", I(l.project)}, {"en_bail_balance", D(amount)},
              {"l_cash_expire_date", I(AddDays(today_, 10 + at))}, {"c_cash_back_flag", S(flag)},
              {"vc_summary", S(reserve ? "备付金冻结" : "资金冻结")}});
    // Only "1" and "3" change the model; rows with "2" and "4" are written without effect.
    if (flag == "1") l.frozen = RoundMoney(l.frozen + amount);
    if (flag == "3") l.unfrozen = RoundMoney(l.unfrozen + amount);
  }
  double lastFreeze = 0;
  for (int i = 0; i < 4; ++i) {
    const std::string flag = i == 2 ? "3" : "1";
    // At i = 2 the index is (2 - 1) * 2, the same account as the freeze of i = 1. Account freezes
    // change no model figures.
    const Account& a = accounts_[static_cast<std::size_t>((flag == "3" ? i - 1 : i) * 2 % accounts_.size())];
    double amount = rng_.Money(100, 20000);
    // lastFreeze holds the amount of the row before, so the unfreeze releases at most half of it.
    if (flag == "3") amount = RoundMoney(std::min(amount, lastFreeze / 2));
    lastFreeze = amount;
    ins_.Row(Cur("groupcashfrozendetail"),
             {{"l_date", I(initDate_)}, {"l_serial_no", I(i + 1)}, {"l_op_code", I(1001)},
              {"l_workgroup_id", I(a.id)}, {"en_bail_balance", D(amount)},
              {"l_cash_expire_date", I(AddDays(today_, 20))}, {"c_cash_back_flag", S(flag)},
              {"vc_summary", S("帐户资金冻结")}});
  }
  // A stock unfreeze ('3') releases half of the freeze recorded just
  // before it, on the same position.
  const char* stockFlags[] = {"1", "3", "2", "1", "5", "4"};
  std::int64_t serial = 0;
  Position* lastFrozen = nullptr;
  std::int64_t lastAmount = 0;
  // Every fifth position is tried, and the loop stops at six records. Positions below 200 shares
  // or already frozen are skipped.
  for (std::size_t i = 0; i < positions_.size() && serial < 6; i += 5) {
    if (positions_[i].current < 200 || positions_[i].frozen > 0) continue;
    const std::string flag = stockFlags[serial];
    const bool release = flag == "3" && lastFrozen;
    Position& p = release ? *lastFrozen : positions_[i];
    // A new freeze takes half the position rounded down to whole hundreds: 3500 gives 17 * 100 =
    // 1700.
    const std::int64_t amount = release ? lastAmount / 2 : p.current / 200 * 100;
    ins_.Row(Cur("projectstockfrozendetail"),
             {{"l_date", I(initDate_)}, {"l_serial_no", I(++serial)}, {"l_op_code", I(1001)},
              {"l_project_id", I(p.project)}, {"l_workgroup_id", I(p.workgroup)}, {"vc_stockholder_id", S(p.holder)},
              {"vc_seat_no", S(p.seat)}, {"c_exchange_type", S(p.exchange)}, {"vc_stock_code", S(p.code)},
              {"c_bs", S(p.bs)}, {"l_bail_amount", I(amount)}, {"l_stock_expire_date", I(AddDays(today_, 30))},
              {"c_stock_back_flag", S(flag)}, {"vc_summary", S("证券冻结")}});
    // lastFrozen is set only by a "1" row, so the next "3" row releases half of that freeze.
    if (flag == "1") {
      p.frozen += amount;
      lastFrozen = &p;
      lastAmount = amount;
    }
    if (flag == "3") p.unfrozen += amount;
  }
  // The bond warehouse: bonds of positions put in store (40056) and
  // adjusted (40057); what a position holds in the warehouse is frozen.
  int bonds = 0;
  for (auto& p : positions_) {
    // rfind(..., 0) == 0 is a starts-with test. At most six bonds go into the warehouse, and
    // positions already frozen are skipped.
    if ((p.type != "A" && p.type != "C") || p.code.rfind("std", 0) == 0 || p.frozen > 0 || bonds >= 6) continue;
    ++bonds;
    // Every third bond also takes a quarter back out. Example: 400 shares give in = 200 and out =
    // 100, so frozen rises by 100.
    const std::int64_t in = p.current / 2, out = bonds % 3 == 0 ? p.current / 4 : 0;
    ins_.Row(Cur("stockfrozensummary"),
             {{"l_project_id", I(p.project)}, {"l_workgroup_id", I(p.workgroup)}, {"vc_stockholder_id", S(p.holder)},
              {"vc_seat_no", S(p.seat)}, {"c_exchange_type", S(p.exchange)}, {"vc_stock_code", S(p.code)},
              {"l_busin_flag", I(bonds % 2 ? 40056 : 40057)}, {"l_current_frozen_amount", I(in)},
              {"l_current_unfrozen_amount", I(out)}, {"vc_reserve", S("质押库")}});
    p.frozen += in - out;
  }
}

// Open-fund money deliveries and early redemption money waiting for their
// confirmation.
void Generator::Pending() {
  // Only the first five type "4" positions get pending rows. The mdeliver and tempcurrents rows
  // share this serial number, and neither changes the model.
  std::int64_t serial = 0;
  for (const auto& p : positions_) {
    if (p.type != "4" || serial >= 5) continue;
    ++serial;
    // The amount is divided before the price is applied: 1234 shares give 123.
    const double money = RoundMoney(static_cast<double>(p.current / 10) * FindSecurity(p.code).price);
    // Defaults to 1 when no account matches; if several match, the last one wins.
    std::int64_t department = 1;
    for (const auto& a : accounts_)
      if (a.id == p.workgroup) department = a.department;
    ins_.Row(Cur("mdeliver"),
             {{"l_date", I(initDate_)}, {"l_ls_date", I(initDate_)}, {"l_serial_no", I(serial)},
              {"l_department_no", I(department)}, {"l_project_id", I(p.project)}, {"l_workgroup_id", I(p.workgroup)},
              {"vc_stockholder_id", S(p.holder)}, {"l_entrust_no", I(5000 + serial)},
              {"l_report_no", I(8000 + serial)}, {"c_exchange_type", S("4")}, {"vc_stock_code", S(p.code)},
              {"c_entrust_direction", S("4")}, {"l_busin_flag", I(43130)}, {"vc_seat_no", S("")},
              {"l_busin_amount", I(p.current / 10)}, {"en_busin_balance", D(money)},
              {"l_occur_amount", I(-(p.current / 10))}, {"en_occur_balance", D(money)}, {"l_count", I(1)},
              {"l_back_date", I(today_)}, {"c_status", S("0")}, {"vc_remark", S("基金赎回")}});
    ins_.Row(Cur("tempcurrents"),
             {{"l_business_date", I(initDate_)}, {"l_serial_no", I(serial)}, {"l_project_id", I(p.project)},
              {"l_workgroup_id", I(p.workgroup)}, {"vc_stockholder_id", S(p.holder)}, {"c_exchange_type", S("4")},
              {"vc_stock_code", S(p.code)}, {"l_busin_flag", I(60054)}, {"en_occur_balance", D(money)},
              {"l_reserve", I(60054)}, {"vc_remark", S("货币基金赎回到帐")}});
  }
}

}  // namespace lum::mwdb::detail
