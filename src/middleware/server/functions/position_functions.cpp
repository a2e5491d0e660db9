// The position business functions: manual position changes 6309, moves
// between projects 6310, the move of an account to another project for one
// day 6344, and the corrections of stored end-of-day figures 6347 (project
// level), 6348 (account level) and 6349 (holder level, carried up). Each
// runs in one write transaction (all of its effects or none).
#include <cmath>
#include <map>
#include <tuple>

#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/batch_keys.h"
#include "middleware/server/functions/books.h"
#include "middleware/server/functions/business_functions.h"
#include "middleware/server/functions/freeze_days.h"
#include "protocol/number.h"

namespace lum::mw {
namespace {

using namespace books;
using mwdb::Cur;
using mwdb::Exec;
using mwdb::His;
using mwdb::RoundMoney;
using mwdb::Statement;
using mwdb::Transaction;

constexpr std::int64_t kPositionFlag = 20604;   // 持仓量调整
constexpr std::int64_t kTransferInFlag = 20310;  // 内部转帐存
constexpr std::int64_t kTransferOutFlag = 20311; // 内部转帐取

std::string N(std::int64_t v) { return std::to_string(v); }

// `from` is "d起" when the enabled quantity named is that of a later day.
void RefuseShort(const PositionKey& k, std::int64_t enabled, std::int64_t wanted, const std::string& from) {
  Refuse(kNotEnoughHeld, "证券[" + k.code + "]可用数量不足: " + from + "可用" + N(enabled) + ", 减少" + N(wanted));
}

// 6309: adds the signed quantity, cost, profit and interest figures to one
// position of the holder/seat level and journals it; a decrease beyond the
// enabled quantity of the business date or of any later day until its
// freeze records end (ReadHeld) is refused. A batch key is looked up only after the
// rights and link checks, so a repeat is answered only to an operator who
// may book on the link; the other refusals come after it, so a booked
// record is answered as a repeat even when it could not be booked again
// (its holder has moved to another account since, the account is no longer
// active, the quantity is no longer there).
Reply ModifyPosition(CallContext& call, TUnpackSection& s) {
  PositionKey key;
  key.project = Int(s, "l_project_id");
  key.account = Int(s, "l_workgroup_id");
  key.holder = Text(s, "vc_stockholder_id");
  key.code = Text(s, "vc_stock_code");
  key.exchange = Text(s, "c_exchange_type");
  key.seat = Text(s, "vc_seat_no");
  key.bs = BsKey(Text(s, "c_bs"));
  PositionChange ch;
  ch.amount = WholeQuantity(Num(s, "l_amount"), "数量");
  ch.invest = Amount(s, "en_stock_bala");
  ch.profit = Amount(s, "en_profit");
  ch.reserve = Amount(s, "en_invest");
  ch.reserve2 = Amount(s, "en_inv_profit");
  const std::string summary = Text(s, "vc_summary");
  Transaction tx(call.db);
  BatchKey batch(call, s, 6309);
  CheckLink(call.db, call.opCode, key.project, key.account);
  LockLink(call.db, key.project, key.account);
  if (auto repeat = batch.Repeat()) return *repeat;
  CheckActive(call.db, key.project, key.account);
  const Security sec = FindSecurity(call.db, key.exchange, key.code);
  CheckHolderAndSeat(call.db, key.account, key.holder, key.exchange, key.seat);
  if (ch.amount == 0 && ch.invest == 0 && ch.profit == 0 && ch.reserve == 0 && ch.reserve2 == 0)
    Refuse(kBadArgument, "调整数量和金额都为0");
  if (ch.amount < 0) {
    const Held held = ReadHeld(call.db, key);
    if (!held.exists) Refuse(kNoSuchRecord, "持仓[" + key.holder + "/" + key.code + "]不存在");
    if (-ch.amount > held.enabled) RefuseShort(key, held.enabled, -ch.amount, FromDay(held.enabledDay, held.today));
  }
  const std::int64_t serial = ChangePosition(call.db, call.opCode, key, ch, kPositionFlag, summary, sec);
  batch.Store(serial);
  tx.Commit();
  return {0, EncodeRows({"l_serial_no"}, {{N(serial)}})};
}

// 6310: moves a quantity of a security of the account, with the cost and
// profit sent, from the source project into the destination project (same
// holder, seat and direction), holder by holder in order when no holder is
// given; the cost and profit follow the quantity in proportion. Each
// position gives at most its least enabled quantity over the days until its
// freeze records end (ReadHeld).
Reply TransferPosition(CallContext& call, TUnpackSection& s) {
  const std::int64_t from = Int(s, "l_sproject_id"), to = Int(s, "l_dproject_id");
  const std::int64_t account = Int(s, "l_workgroup_id");
  const std::string code = Text(s, "vc_stock_code"), exchange = Text(s, "c_exchange_type");
  const std::int64_t amount = WholeQuantity(Num(s, "l_amount"), "转移数量");
  const double invest = Amount(s, "en_stock_bala"), profit = Amount(s, "en_profit");
  const std::string summary = Text(s, "vc_summary"), holder = Text(s, "vc_stockholder_id");
  Transaction tx(call.db);
  CheckLink(call.db, call.opCode, from, account);
  CheckProject(call.db, call.opCode, to);
  CheckActive(call.db, from, account);
  CheckActive(call.db, to, 0);
  if (from == to) Refuse(kBadArgument, "源项目与目标项目相同");
  if (amount <= 0) Refuse(kBadArgument, "转移数量必须大于0");
  FindSecurity(call.db, exchange, code);
  LockLinks(call.db, {{from, account}}, {{to, account}});
  Statement q(call.db, "select vc_stockholder_id, vc_bind_seat, c_bs from " + Cur("groupholderstock") +
                       " where l_project_id = ? and l_workgroup_id = ? and c_exchange_type = ? and vc_stock_code = ? "
                       "and (? = '' or vc_stockholder_id = ?) order by vc_stockholder_id, vc_bind_seat, c_bs");
  q.Bind(1, from).Bind(2, account).Bind(3, exchange).Bind(4, code).Bind(5, holder).Bind(6, holder);
  std::vector<PositionKey> rows;
  while (q.Step()) rows.push_back({from, account, q.Text(0), q.Text(1), exchange, code, q.Text(2)});
  q.Reset();
  struct Take {
    PositionKey key;
    std::int64_t amount;
  };
  std::vector<Take> takes;
  std::int64_t rest = amount, total = 0, today = 0, laterDay = 0;
  for (const PositionKey& k : rows) {
    const Held held = ReadHeld(call.db, k);
    today = held.today;
    // The first later day on which a position falls to its least names the refusal.
    if (held.enabledDay > held.today && (laterDay == 0 || held.enabledDay < laterDay)) laterDay = held.enabledDay;
    total += held.enabled > 0 ? held.enabled : 0;
    if (rest == 0 || held.enabled <= 0) continue;
    const std::int64_t take = std::min(rest, held.enabled);
    takes.push_back({k, take});
    rest -= take;
  }
  if (rest > 0) {
    PositionKey k;
    k.code = code;
    RefuseShort(k, total, amount, FromDay(laterDay, today));
  }
  for (const auto& t : takes) CheckHolderAndSeat(call.db, account, t.key.holder, exchange, t.key.seat);
  EnsureLink(call.db, to, account);
  double investLeft = RoundMoney(invest), profitLeft = RoundMoney(profit);
  for (std::size_t i = 0; i < takes.size(); ++i) {
    const bool last = i + 1 == takes.size();
    const double share = static_cast<double>(takes[i].amount) / static_cast<double>(amount);
    const double inv = last ? investLeft : RoundMoney(invest * share);
    const double pro = last ? profitLeft : RoundMoney(profit * share);
    investLeft = RoundMoney(investLeft - inv);
    profitLeft = RoundMoney(profitLeft - pro);
    PositionChange out{-takes[i].amount, -inv, -pro, 0, 0};
    ChangePosition(call.db, call.opCode, takes[i].key, out, kPositionFlag, summary);
    PositionKey dest = takes[i].key;
    dest.project = to;
    PositionChange in{takes[i].amount, inv, pro, 0, 0};
    ChangePosition(call.db, call.opCode, dest, in, kPositionFlag, summary);
  }
  tx.Commit();
  return {0, EncodeEmpty()};
}

const char* kSummaryFigures =
    "l_current_amount en_untransfered_invest en_transfered_invest en_stock_profit en_bond_profit en_fund_profit "
    "en_hg_profit en_totoal_stock_profit en_totoal_bond_profit en_totoal_fund_profit en_reserve en_reserve2 "
    "l_newstock_amount en_newstock_untransfered en_newstock_profit";

std::vector<std::string> Words(const char* text) {
  std::vector<std::string> out;
  std::string w;
  for (const char* p = text;; ++p) {
    if (*p == ' ' || *p == '\0') {
      if (!w.empty()) out.push_back(w);
      w.clear();
      if (*p == '\0') break;
    } else {
      w.push_back(*p);
    }
  }
  return out;
}

// "c = a.c + src.c, ..." (or " - ") for an update of table alias a.
std::string SetAdd(const std::vector<std::string>& cols, const std::string& src, const char* sign = " + ") {
  std::string out;
  for (const auto& c : cols) out += (out.empty() ? "" : ", ") + c + " = a." + c + sign + src + "." + c;
  return out;
}
std::string SetSub(const std::vector<std::string>& cols, const std::string& src) { return SetAdd(cols, src, " - "); }
// Merges the account's bond warehouse rows (stockfrozensummary) of project
// `from` into project `to` in `table` (`day` restricts a history table to
// one date), so that the warehouse follows the positions.
void MoveWarehouse(mwdb::Conn* db, const std::string& table, const std::string& day, std::int64_t from,
                   std::int64_t to, std::int64_t account) {
  const std::string f = N(from), t = N(to), w = N(account);
  const std::string date = day.empty() ? "" : "l_date, ";
  const std::string keys = "vc_stockholder_id, vc_seat_no, c_exchange_type, vc_stock_code, l_busin_flag";
  const std::string src = " where " + (day.empty() ? std::string() : "l_date = " + day + " and ") +
                          "l_project_id = " + f + " and l_workgroup_id = " + w;
  Exec(db, "insert into " + table + " (" + date + "l_project_id, l_workgroup_id, " + keys + ", vc_reserve) "
               "select " + date + t + ", l_workgroup_id, " + keys + ", vc_reserve from " + table + src +
               " on conflict do nothing");
  Exec(db, "update " + table + " as a set l_current_frozen_amount = a.l_current_frozen_amount + "
               "s.l_current_frozen_amount, l_current_unfrozen_amount = a.l_current_unfrozen_amount + "
               "s.l_current_unfrozen_amount from (select * from " + table + src + ") as s where " +
               (day.empty() ? std::string() : "a.l_date = s.l_date and ") + "a.l_project_id = " + t +
               " and a.l_workgroup_id = s.l_workgroup_id and a.vc_stockholder_id = s.vc_stockholder_id and "
               "a.vc_seat_no = s.vc_seat_no and a.c_exchange_type = s.c_exchange_type and a.vc_stock_code = "
               "s.vc_stock_code and a.l_busin_flag = s.l_busin_flag");
  Exec(db, "delete from " + table + src);
}

// Moves the account's history rows of `date` from project `from` to `to`:
// cash links and project cash, positions, and the project position summary.
void MoveAccountInHistory(mwdb::Conn* db, std::int64_t from, std::int64_t to, std::int64_t account,
                          std::int32_t date) {
  const std::string d = N(date), f = N(from), t = N(to), w = N(account);
  // Project cash: the source loses the link's figures, the destination gains them.
  for (const auto& [target, sign] : {std::pair{f, std::string("-")}, std::pair{t, std::string("+")}}) {
    Exec(db, "insert into " + His("projectasset") + " (l_date, l_project_id) values (" + d + ", " + target +
                 ") on conflict do nothing");
    Exec(db, "update " + His("projectasset") + " as a set en_begin_balance = a.en_begin_balance " + sign +
                 " g.en_begin_balance, en_current_balance = a.en_current_balance " + sign +
                 " g.en_current_balance, en_frozen_balance = a.en_frozen_balance " + sign +
                 " g.en_frozen_balance, en_unfrozen_balance = a.en_unfrozen_balance " + sign +
                 " g.en_unfrozen_balance, en_net_asset = a.en_net_asset " + sign + " g.en_current_balance from " +
                 His("projectgroup") + " as g where g.l_date = " + d + " and g.l_project_id = " + f +
                 " and g.l_workgroup_id = " + w + " and a.l_date = " + d + " and a.l_project_id = " + target);
  }
  // Branch cash: when the projects belong to different branches, the link's
  // cash figures move between the branches' rows of the day as well.
  const std::string branchOf = "(select l_branch_id from " + Cur("project") + " where l_project_id = ";
  if (mwdb::QueryInt(db, "select " + branchOf + f + ") is distinct from " + branchOf + t + ")").value_or(0)) {
    for (const auto& [target, sign] : {std::pair{f, std::string("-")}, std::pair{t, std::string("+")}}) {
      Exec(db, "insert into " + His("branchasset") + " (l_date, l_branch_id) select " + d +
                   ", l_branch_id from " + Cur("project") + " where l_project_id = " + target + " on conflict do nothing");
      Exec(db, "update " + His("branchasset") + " as a set en_current_balance = a.en_current_balance " + sign +
                   " g.en_current_balance, en_frozen_balance = a.en_frozen_balance " + sign +
                   " g.en_frozen_balance, en_unfrozen_balance = a.en_unfrozen_balance " + sign +
                   " g.en_unfrozen_balance from " + His("projectgroup") + " as g where g.l_date = " + d +
                   " and g.l_project_id = " + f + " and g.l_workgroup_id = " + w + " and a.l_date = " + d +
                   " and a.l_branch_id = " + branchOf + target + ")");
    }
  }
  Exec(db, "insert into " + His("projectgroup") + " (l_date, l_project_id, l_workgroup_id) values (" + d +
               ", " + t + ", " + w + ") on conflict do nothing");
  Exec(db, "update " + His("projectgroup") + " as a set en_begin_balance = a.en_begin_balance + g.en_begin_balance, "
               "en_current_balance = a.en_current_balance + g.en_current_balance, en_frozen_balance = "
               "a.en_frozen_balance + g.en_frozen_balance, en_unfrozen_balance = a.en_unfrozen_balance + "
               "g.en_unfrozen_balance from " + His("projectgroup") + " as g where g.l_date = " + d +
               " and g.l_project_id = " + f + " and g.l_workgroup_id = " + w + " and a.l_date = " + d +
               " and a.l_project_id = " + t + " and a.l_workgroup_id = " + w);
  Exec(db, "delete from " + His("projectgroup") + " where l_date = " + d + " and l_project_id = " + f +
               " and l_workgroup_id = " + w);
  // Project position summary: the account's positions leave the source and join the destination.
  const auto sum = Words(kSummaryFigures);
  std::string sums;
  for (const auto& c : sum) sums += (sums.empty() ? "" : ", ") + std::string("sum(") + c + ") as " + c;
  const std::string moved = "(select c_exchange_type, vc_stock_code, c_bs, " + sums + " from " +
                            His("groupholderstock") + " where l_date = " + d + " and l_project_id = " + f +
                            " and l_workgroup_id = " + w + " group by 1, 2, 3)";
  Exec(db, "insert into " + His("projectstock") + " (l_date, l_project_id, c_exchange_type, vc_stock_code, "
               "c_bs) select " + d + ", " + t + ", c_exchange_type, vc_stock_code, c_bs from " + moved +
               " as m where true on conflict do nothing");
  for (const auto& [target, add] : {std::pair{f, false}, std::pair{t, true}})
    Exec(db, "update " + His("projectstock") + " as a set " + (add ? SetAdd(sum, "m") : SetSub(sum, "m")) +
                 " from " + moved + " as m where a.l_date = " + d + " and a.l_project_id = " + target +
                 " and a.c_exchange_type = m.c_exchange_type and a.vc_stock_code = m.vc_stock_code and a.c_bs = "
                 "m.c_bs");
  // Project-year positions: the account's share of the day's figures, its
  // profits counted from the year's start (less its figures of the last
  // archived day of the previous year in the source project).
  const std::vector<std::string> yearPlain = {"l_current_amount", "en_untransfered_invest", "en_transfered_invest",
                                              "en_reserve", "l_newstock_amount", "en_newstock_untransfered"};
  const std::vector<std::string> yearProfits = {"en_stock_profit",        "en_bond_profit",
                                                "en_fund_profit",         "en_hg_profit",
                                                "en_totoal_stock_profit", "en_totoal_bond_profit",
                                                "en_totoal_fund_profit",  "en_reserve2",
                                                "en_newstock_profit"};
  const std::string yearStart = N(date / 10000 * 10000 + 101);
  std::string yearSums;
  for (const auto& c : yearPlain) yearSums += ", sum(h." + c + ") as " + c;
  for (const auto& c : yearProfits)
    yearSums += ", sum(h." + c + ") - coalesce((select sum(y." + c + ") from " + His("groupholderstock") +
                " y where y.l_date = (select max(l_date) from " + His("groupholderstock") + " where l_date < " +
                yearStart + ") and y.l_project_id = " + f + " and y.l_workgroup_id = " + w +
                " and y.c_exchange_type = h.c_exchange_type and y.vc_stock_code = h.vc_stock_code and y.c_bs = "
                "h.c_bs), 0) as " + c;
  const std::string yearMoved = "(select h.c_exchange_type, h.vc_stock_code, h.c_bs" + yearSums + " from " +
                                His("groupholderstock") + " h where h.l_date = " + d + " and h.l_project_id = " + f +
                                " and h.l_workgroup_id = " + w + " group by 1, 2, 3)";
  std::vector<std::string> yearCols = yearPlain;
  yearCols.insert(yearCols.end(), yearProfits.begin(), yearProfits.end());
  Exec(db, "insert into " + His("projectstockyear") + " (l_date, l_project_id, c_exchange_type, "
               "vc_stock_code, c_bs) select " + d + ", " + t + ", c_exchange_type, vc_stock_code, c_bs from " +
               yearMoved + " as m where true on conflict do nothing");
  for (const auto& [target, add] : {std::pair{f, false}, std::pair{t, true}})
    Exec(db, "update " + His("projectstockyear") + " as a set " + (add ? SetAdd(yearCols, "m") : SetSub(yearCols, "m")) +
                 " from " + yearMoved + " as m where a.l_date = " + d + " and a.l_project_id = " + target +
                 " and a.c_exchange_type = m.c_exchange_type and a.vc_stock_code = m.vc_stock_code and a.c_bs = "
                 "m.c_bs");
  // Holder positions: merge into the destination rows.
  const auto fig = Words("l_begin_amount l_current_amount l_frozen_amount l_unfrozen_amount l_presale_amount "
                         "l_sale_amount l_pre_trade_amount l_newstock_amount en_untransfered_invest "
                         "en_transfered_invest en_stock_profit en_bond_profit en_fund_profit en_hg_profit "
                         "en_totoal_stock_profit en_totoal_bond_profit en_totoal_fund_profit en_reserve en_reserve2 "
                         "en_newstock_untransfered en_newstock_profit");
  const std::string keys = "vc_stockholder_id, vc_bind_seat, c_exchange_type, vc_stock_code, c_bs";
  Exec(db, "insert into " + His("groupholderstock") + " (l_date, l_project_id, l_workgroup_id, " + keys +
               ") select l_date, " + t + ", l_workgroup_id, " + keys + " from " + His("groupholderstock") +
               " where l_date = " + d + " and l_project_id = " + f + " and l_workgroup_id = " + w +
               " on conflict do nothing");
  Exec(db, "update " + His("groupholderstock") + " as a set " + SetAdd(fig, "g") + " from " + His("groupholderstock") +
               " as g where g.l_date = " + d + " and g.l_project_id = " + f + " and g.l_workgroup_id = " + w +
               " and a.l_date = " + d + " and a.l_project_id = " + t + " and a.l_workgroup_id = " + w +
               " and a.vc_stockholder_id = g.vc_stockholder_id and a.vc_bind_seat = g.vc_bind_seat and "
               "a.c_exchange_type = g.c_exchange_type and a.vc_stock_code = g.vc_stock_code and a.c_bs = g.c_bs");
  // Project asset values, costs and profits: what the account's positions
  // carried in the source project that day, valued at that day's prices.
  const std::string figures =
      "(select sum(case when s.c_stock_type in ('0','1') then h.l_current_amount * s.en_last_price else 0 end) as sa, "
      "sum(case when s.c_stock_type in ('A','C') then h.l_current_amount * s.en_last_price else 0 end) as ba, "
      "sum(case when s.c_stock_type = '4' then h.l_current_amount * s.en_last_price else 0 end) as fa, "
      "sum(case when s.c_stock_type not in ('0','1','A','C','4') then h.l_current_amount * s.en_last_price else 0 "
      "end) as oa, sum(h.en_untransfered_invest) as ui, sum(h.en_transfered_invest) as ti, sum(h.en_stock_profit) as "
      "sp, sum(h.en_bond_profit) as bp, sum(h.en_fund_profit) as fp, sum(h.en_hg_profit) as hp from " +
      His("groupholderstock") + " h left join " + His("stockcodes") + " s on s.l_date = h.l_date and "
      "s.c_exchange_type = h.c_exchange_type and s.vc_stock_code = h.vc_stock_code where h.l_date = " + d +
      " and h.l_project_id = " + f + " and h.l_workgroup_id = " + w + ")";
  for (const auto& [target, sign] : {std::pair{f, std::string("-")}, std::pair{t, std::string("+")}}) {
    std::string set;
    for (const auto& [col, src] : {std::pair{"en_stock_asset", "sa"}, {"en_bond_asset", "ba"}, {"en_fund_asset", "fa"},
                                   {"en_other_asset", "oa"}, {"en_untransfered_invest", "ui"},
                                   {"en_transfered_invest", "ti"}, {"en_stock_profit", "sp"},
                                   {"en_bond_profit", "bp"}, {"en_fund_profit", "fp"}, {"en_hg_profit", "hp"}})
      set += std::string(set.empty() ? "" : ", ") + col + " = a." + col + " " + sign + " coalesce(m." + src + ", 0)";
    set += ", en_net_asset = a.en_net_asset " + sign + " coalesce(m.sa + m.ba + m.fa + m.oa, 0)";
    Exec(db, "update " + His("projectasset") + " as a set " + set + " from " + figures + " as m where a.l_date = " +
                 d + " and a.l_project_id = " + target);
  }
  MoveWarehouse(db, His("stockfrozensummary"), d, from, to, account);
  Exec(db, "delete from " + His("groupholderstock") + " where l_date = " + d + " and l_project_id = " + f +
               " and l_workgroup_id = " + w);
}

// Moves the link's frozen and unfrozen cash from project `from` to `to`:
// each figure leaves the source link and joins the destination link, and
// every level above changes once by its net change. The account's own
// figures do not change at all (nor do the branch's when both projects are
// in the same branch), so the account's freeze rules, which guard a raise of
// its frozen or unfrozen cash, do not judge a move that frees and ties up
// nothing, even when the link is overdrawn (current below frozen -
// unfrozen, as switch (1, 15) allows).
void MoveTiedUpCash(mwdb::Conn* db, std::int64_t from, std::int64_t to, std::int64_t account, const LinkCash& link) {
  const std::int64_t fromBranch = BranchOf(db, from), toBranch = BranchOf(db, to);
  const std::string set = " set en_frozen_balance = en_frozen_balance + ?1, en_unfrozen_balance = "
                          "en_unfrozen_balance + ?2";
  for (const auto& [project, branch, sign] : {std::tuple{from, fromBranch, -1.0}, std::tuple{to, toBranch, 1.0}}) {
    const double frozen = RoundMoney(sign * link.frozen), unfrozen = RoundMoney(sign * link.unfrozen);
    Statement l(db, "update " + Cur("projectgroup") + set + " where l_project_id = ?3 and l_workgroup_id = ?4");
    l.Bind(1, frozen).Bind(2, unfrozen).Bind(3, project).Bind(4, account);
    l.Run();
    Statement p(db, "update " + Cur("projectasset") + set + " where l_project_id = ?3");
    p.Bind(1, frozen).Bind(2, unfrozen).Bind(3, project);
    p.Run();
    if (fromBranch == toBranch) continue;
    Statement b(db, "update " + Cur("branchasset") + set + " where l_branch_id = ?3");
    b.Bind(1, frozen).Bind(2, unfrozen).Bind(3, branch);
    b.Run();
  }
  CheckLevelBounds(db, from, account);
  CheckLevelBounds(db, to, account);
}

// Moves the account's books of the business day from project `from` to
// `to`: the current cash leaves the source link and joins the destination
// link as two journal lines, the freezes in force follow with their
// records, and every position's current quantity, cost and profit move with
// two position journal lines (the source rows keep their opening figures).
std::vector<std::int64_t> MoveAccountToday(mwdb::Conn* db, std::int32_t op, std::int64_t from, std::int64_t to,
                                           std::int64_t account) {
  EnsureLink(db, to, account);
  const LinkCash link = ReadLink(db, from, account);
  const std::string summary = "项目转移 " + N(from) + "->" + N(to);
  std::vector<std::int64_t> serials;
  if (RoundMoney(link.current) != 0) {
    serials.push_back(BookCash(db, op, from, account, kTransferOutFlag, -link.current, summary));
    serials.push_back(BookCash(db, op, to, account, kTransferInFlag, link.current, summary));
  }
  if (link.frozen != 0 || link.unfrozen != 0) MoveTiedUpCash(db, from, to, account, link);
  Exec(db, "update " + Cur("projectcashfrozendetail") + " set l_project_id = " + N(to) + " where l_project_id = " +
               N(from) + " and l_workgroup_id = " + N(account));
  // Positions: quantity through the journal, the other figures moved as they stand.
  Statement q(db, "select vc_stockholder_id, vc_bind_seat, c_exchange_type, vc_stock_code, c_bs, l_current_amount, "
                  "en_untransfered_invest, en_stock_profit + en_bond_profit + en_fund_profit + en_hg_profit, "
                  "en_reserve, en_reserve2, abs(l_frozen_amount) + abs(l_unfrozen_amount) + abs(l_presale_amount) + "
                  "abs(l_sale_amount) + abs(l_pre_trade_amount) + abs(l_newstock_amount) + abs(en_transfered_invest) + "
                  "abs(en_stock_profit) + abs(en_bond_profit) + abs(en_fund_profit) + abs(en_hg_profit) + "
                  "abs(en_totoal_stock_profit) + abs(en_totoal_bond_profit) + abs(en_totoal_fund_profit) + "
                  "abs(en_newstock_untransfered) + abs(en_newstock_profit) from " + Cur("groupholderstock") +
                  " where l_project_id = ? and l_workgroup_id = ?");
  q.Bind(1, from).Bind(2, account);
  struct Row {
    PositionKey key;
    PositionChange change;
  };
  std::vector<Row> rows;
  // The project's profit and transferred cost figures follow the positions.
  Statement moved(db, "select coalesce(sum(en_stock_profit), 0), coalesce(sum(en_bond_profit), 0), coalesce(sum(en_fund_profit), 0), "
                      "coalesce(sum(en_hg_profit), 0), coalesce(sum(en_transfered_invest), 0) from " + Cur("groupholderstock") +
                      " where l_project_id = ? and l_workgroup_id = ?");
  moved.Bind(1, from).Bind(2, account);
  moved.Step();
  const double projectFigures[5] = {moved.Real(0), moved.Real(1), moved.Real(2), moved.Real(3), moved.Real(4)};
  moved.Reset();
  while (q.Step()) {
    if (q.Int(5) == 0 && q.Real(6) == 0 && q.Real(7) == 0 && q.Real(8) == 0 && q.Real(9) == 0 && q.Real(10) == 0)
      continue;
    rows.push_back({{from, account, q.Text(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4)},
                    {q.Int(5), q.Real(6), q.Real(7), q.Real(8), q.Real(9)}});
  }
  const auto other = Words("l_frozen_amount l_unfrozen_amount l_presale_amount l_sale_amount l_pre_trade_amount "
                           "l_newstock_amount en_transfered_invest en_totoal_stock_profit en_totoal_bond_profit "
                           "en_totoal_fund_profit en_newstock_untransfered en_newstock_profit");
  for (const auto& r : rows) {
    // Quantity, cost and interest go through the journal; the profits are
    // moved column by column below, keeping the source row's split by type.
    PositionChange out{-r.change.amount, -r.change.invest, 0, -r.change.reserve, -r.change.reserve2};
    PositionKey dest = r.key;
    dest.project = to;
    Statement p(db, "select en_stock_profit, en_bond_profit, en_fund_profit, en_hg_profit from " +
                        Cur("groupholderstock") + " where l_project_id = ? and l_workgroup_id = ? and "
                        "vc_stockholder_id = ? and vc_bind_seat = ? and c_exchange_type = ? and vc_stock_code = ? and "
                        "c_bs = ?");
    p.Bind(1, from).Bind(2, account).Bind(3, r.key.holder).Bind(4, r.key.seat).Bind(5, r.key.exchange);
    p.Bind(6, r.key.code).Bind(7, r.key.bs);
    p.Step();
    const double profits[4] = {p.Real(0), p.Real(1), p.Real(2), p.Real(3)};
    PositionChange in{r.change.amount, r.change.invest, 0, r.change.reserve, r.change.reserve2};
    ChangePosition(db, op, r.key, out, kPositionFlag, summary);
    ChangePosition(db, op, dest, in, kPositionFlag, summary);
    const char* profitCols[4] = {"en_stock_profit", "en_bond_profit", "en_fund_profit", "en_hg_profit"};
    std::string set, unset;
    for (int i = 0; i < 4; ++i) {
      set += std::string(i ? ", " : "") + profitCols[i] + " = t." + profitCols[i] + " + " + FormatNumber(profits[i]);
      unset += std::string(i ? ", " : "") + profitCols[i] + " = 0";
    }
    for (const auto& c : other) {
      set += ", " + c + " = t." + c + " + s." + c;
      unset += ", " + c + " = 0";
    }
    const std::string where = " and vc_stockholder_id = " + mwdb::Quote(r.key.holder) + " and vc_bind_seat = " +
                              mwdb::Quote(r.key.seat) + " and c_exchange_type = " + mwdb::Quote(r.key.exchange) +
                              " and vc_stock_code = " + mwdb::Quote(r.key.code) + " and c_bs = " +
                              mwdb::Quote(r.key.bs);
    Exec(db, "update " + Cur("groupholderstock") + " as t set " + set + " from (select * from " +
                 Cur("groupholderstock") + " where l_project_id = " + N(from) + " and l_workgroup_id = " +
                 N(account) + where + ") as s where t.l_project_id = " + N(to) + " and t.l_workgroup_id = " +
                 N(account) + " and t.vc_stockholder_id = s.vc_stockholder_id and t.vc_bind_seat = s.vc_bind_seat "
                 "and t.c_exchange_type = s.c_exchange_type and t.vc_stock_code = s.vc_stock_code and t.c_bs = s.c_bs");
    Exec(db, "update " + Cur("groupholderstock") + " set " + unset + " where l_project_id = " + N(from) +
                 " and l_workgroup_id = " + N(account) + where);
  }
  Exec(db, "update " + Cur("projectstockfrozendetail") + " set l_project_id = " + N(to) + " where l_project_id = " +
               N(from) + " and l_workgroup_id = " + N(account));
  const char* projectCols[5] = {"en_stock_profit", "en_bond_profit", "en_fund_profit", "en_hg_profit",
                                "en_transfered_invest"};
  for (const auto& [project, sign] : {std::pair{from, -1.0}, std::pair{to, 1.0}}) {
    std::string set;
    for (int i = 0; i < 5; ++i)
      set += std::string(i ? ", " : "") + projectCols[i] + " = " + projectCols[i] + " + " +
             FormatNumber(sign * projectFigures[i]);
    Exec(db, "update " + Cur("projectasset") + " set " + set + " where l_project_id = " + N(project));
  }
  MoveWarehouse(db, Cur("stockfrozensummary"), "", from, to, account);
  // The link's interest accumulation and its settled interest.
  Statement interest(db, "select en_integral, en_interest from " + Cur("projectgroup") +
                             " where l_project_id = ? and l_workgroup_id = ?");
  interest.Bind(1, from).Bind(2, account);
  if (interest.Step() && (interest.Real(0) != 0 || interest.Real(1) != 0)) {
    const std::string integral = FormatNumber(interest.Real(0)), settled = FormatNumber(interest.Real(1));
    interest.Reset();
    for (const auto& [project, sign] : {std::pair{from, std::string("-")}, std::pair{to, std::string("+")}}) {
      Exec(db, "update " + Cur("projectgroup") + " set en_integral = en_integral " + sign + " " + integral +
                   ", en_interest = en_interest " + sign + " " + settled + " where l_project_id = " + N(project) +
                   " and l_workgroup_id = " + N(account));
      Exec(db, "update " + Cur("projectasset") + " set en_integral = en_integral " + sign + " " + integral +
                   " where l_project_id = " + N(project));
    }
  }
  interest.Reset();
  // A source link that holds nothing any more (no opening either) leaves
  // the project, with its empty position rows.
  const std::string sourceLink = " where l_project_id = " + N(from) + " and l_workgroup_id = " + N(account);
  if (mwdb::QueryInt(db, "select 1 from " + Cur("projectgroup") + sourceLink + " and en_begin_balance = 0 and "
                         "en_current_balance = 0 and en_frozen_balance = 0 and en_unfrozen_balance = 0 and "
                         "en_integral = 0 and en_interest = 0") &&
      !mwdb::QueryInt(db, "select 1 from " + Cur("groupholderstock") + sourceLink + " and (l_begin_amount <> 0 or "
                          "l_current_amount <> 0 or en_untransfered_invest <> 0 or en_reserve <> 0 or "
                          "en_reserve2 <> 0) limit 1")) {
    Exec(db, "delete from " + Cur("groupholderstock") + sourceLink);
    Exec(db, "delete from " + Cur("projectgroup") + sourceLink);
  }
  return serials;
}

// 6344: moves the account from the source to the destination project for
// one day: the business day's books, or an archived day's history rows. A
// day without books, and a day already moved, are done without a change, so
// that the window can run a calendar range and repeat it after a failure.
// Answers one row per cash journal line written (l_serial_no).
Reply MoveAccount(CallContext& call, TUnpackSection& s) {
  const std::int64_t from = Int(s, "l_source_project_id"), to = Int(s, "l_dest_project_id");
  const std::int64_t account = Int(s, "l_workgroup_id");
  const std::int32_t date = static_cast<std::int32_t>(Int(s, "l_date"));
  Transaction tx(call.db);
  CheckProject(call.db, call.opCode, from);
  CheckProject(call.db, call.opCode, to);
  CheckAccount(call.db, call.opCode, account);
  if (from == to) Refuse(kBadArgument, "源项目与目标项目相同");
  CheckActive(call.db, to, account);
  LockLinks(call.db, {}, {{from, account}, {to, account}});  // either may be gone: a day already moved
  const std::int32_t today = BusinessDate(call.db);
  if (date > today) Refuse(kNoHistoryDay, "日期[" + N(date) + "]晚于业务日期[" + N(today) + "]");
  std::vector<std::vector<std::optional<std::string>>> rows;
  const bool archived = date < today && IsArchivedDay(call.db, date);
  const std::string links = date == today ? Cur("projectgroup") : His("projectgroup");
  const std::string day = date == today ? "" : " and l_date = " + N(date);
  auto linked = [&](std::int64_t project) {
    return mwdb::QueryInt(call.db, "select 1 from " + links + " where l_project_id = " + N(project) +
                                       " and l_workgroup_id = " + N(account) + day)
        .has_value();
  };
  // A day without books (a weekend or holiday) has nothing to move; a day
  // already moved (no source link, a destination link) is done.
  if ((date == today || archived) && !(linked(to) && !linked(from))) {
    if (!linked(from))
      Refuse(kAccountOutsideProject, "资金账号[" + N(account) + "]在" + N(date) + "不属于项目[" + N(from) + "]");
    if (date == today) {
      for (auto serial : MoveAccountToday(call.db, call.opCode, from, to, account)) rows.push_back({N(serial)});
    } else {
      MoveAccountInHistory(call.db, from, to, account, date);
    }
  }
  tx.Commit();
  return {0, EncodeRows({"l_serial_no"}, rows)};
}

// Correction flags: the figure each one corrects and whether it comes from
// l_amount (a quantity) or en_balance.
struct Figure {
  const char* column;
  bool quantity;
};
Figure CorrectedFigure(std::int64_t flag) {
  static const std::map<std::int64_t, Figure> kFlags = {
      {20600, {"en_untransfered_invest", false}}, {20601, {"en_reserve", false}},
      {20602, {"en_stock_profit", false}},        {20603, {"en_reserve2", false}},
      {20604, {"l_current_amount", true}},        {20605, {"en_transfered_invest", false}},
      {20606, {"l_newstock_amount", true}},       {20607, {"en_newstock_untransfered", false}},
      {20608, {"en_newstock_profit", false}}};
  auto it = kFlags.find(flag);
  if (it == kFlags.end()) Refuse(kBadArgument, "业务标志[" + N(flag) + "]不是成本调整");
  return it->second;
}

// A difference of 0 after rounding (money to the cent, a whole quantity)
// is accepted as no change: the correction windows send money with two
// decimals and may send a sub-cent difference, which must not stop a series
// of corrections half-way.
struct Correction {
  std::int32_t date;
  Figure figure;
  std::string delta;  // SQL literal of the difference
  double value;
};

Correction ReadCorrection(mwdb::Conn* db, TUnpackSection& s) {
  Correction c{static_cast<std::int32_t>(Int(s, "l_busin_date")), CorrectedFigure(Int(s, "l_busin_flag")), "", 0};
  if (c.figure.quantity) {
    const double v = Num(s, "l_amount");
    c.value = static_cast<double>(WholeQuantity(std::round(v * 100) / 100, "数量"));
    c.delta = N(static_cast<std::int64_t>(c.value));
  } else {
    c.value = RoundMoney(Amount(s, "en_balance"));
    c.delta = FormatNumber(c.value);
  }
  if (!IsArchivedDay(db, c.date)) Refuse(kNoHistoryDay, "日期[" + N(c.date) + "]没有历史数据");
  return c;
}

// Adds the correction to one row of a history table; refuses a missing row
// and a quantity that would fall below zero.
void CorrectRow(mwdb::Conn* db, const std::string& table, const std::string& where, const Correction& c,
                const std::string& what) {
  LockSettings(db);  // the figure is read and changed by one correction at a time
  auto now = mwdb::QueryInt(db, std::string("select ") + (c.figure.quantity ? c.figure.column : "1") + " from " +
                                    table + " where " + where);
  if (!now) Refuse(kNoSuchRecord, what + "在" + N(c.date) + "没有持仓记录");
  if (c.figure.quantity && *now + static_cast<std::int64_t>(c.value) < 0)
    Refuse(kNotEnoughHeld, what + "数量不足: 持有" + N(*now) + ", 减少" + N(static_cast<std::int64_t>(-c.value)));
  Exec(db, "update " + table + " set " + c.figure.column + " = " + c.figure.column + " + " + c.delta + " where " +
               where);
  Statement after(db, std::string("select abs(") + c.figure.column + ") from " + table + " where " + where);
  if (after.Step() && after.Real(0) > kMaxBalance)
    Refuse(kOutOfRange, what + "调整后超出范围: " + FormatNumber(after.Real(0)));
}

// The operator-log line of a correction: the day, the record and the change.
void LogCorrection(CallContext& call, std::int64_t project, std::int64_t account, std::int64_t flag,
                   const Correction& c, const std::string& what) {
  WriteLog(call.db, call.opCode, call.stationNo, project, account, flag,
           "修正" + N(c.date) + " " + what + " " + c.figure.column + " " + (c.value > 0 ? "+" : "") + c.delta,
           "成本修正");
}

std::string PositionWhere(TUnpackSection& s, bool holderLevel) {
  std::string w = "c_exchange_type = " + mwdb::Quote(Text(s, "c_exchange_type")) + " and vc_stock_code = " +
                  mwdb::Quote(Text(s, "vc_stock_code")) + " and c_bs = " + mwdb::Quote(BsKey(Text(s, "c_bs")));
  if (holderLevel)
    w += " and vc_stockholder_id = " + mwdb::Quote(Text(s, "vc_stockholder_id")) + " and vc_bind_seat = " +
         mwdb::Quote(Text(s, "vc_seat_no"));
  return w;
}

// 6347: corrects one figure of the project's position summary of a day.
Reply CorrectProjectStock(CallContext& call, TUnpackSection& s) {
  const std::int64_t project = Int(s, "l_project_id");
  Transaction tx(call.db);
  CheckProject(call.db, call.opCode, project);
  const Correction c = ReadCorrection(call.db, s);
  if (c.value == 0) {  // nothing left after rounding: accepted as no change
    tx.Commit();
    return {0, EncodeEmpty()};
  }
  const std::string what = "项目[" + N(project) + "]证券[" + Text(s, "vc_stock_code") + "]";
  CorrectRow(call.db, His("projectstock"),
             "l_date = " + N(c.date) + " and l_project_id = " + N(project) + " and " + PositionWhere(s, false), c,
             what);
  LogCorrection(call, project, 0, Int(s, "l_busin_flag"), c, what);
  tx.Commit();
  return {0, EncodeEmpty()};
}

// 6348: corrects one figure of the account's position summary of a day.
Reply CorrectGroupStock(CallContext& call, TUnpackSection& s) {
  const std::int64_t project = Int(s, "l_project_id"), account = Int(s, "l_workgroup_id");
  Transaction tx(call.db);
  CheckProject(call.db, call.opCode, project);
  CheckAccount(call.db, call.opCode, account);
  const Correction c = ReadCorrection(call.db, s);
  if (c.value == 0) {  // nothing left after rounding: accepted as no change
    tx.Commit();
    return {0, EncodeEmpty()};
  }
  const std::string what = "资金账号[" + N(account) + "]证券[" + Text(s, "vc_stock_code") + "]";
  CorrectRow(call.db, His("groupstock"),
             "l_date = " + N(c.date) + " and l_workgroup_id = " + N(account) + " and " + PositionWhere(s, false), c,
             what);
  LogCorrection(call, project, account, Int(s, "l_busin_flag"), c, what);
  tx.Commit();
  return {0, EncodeEmpty()};
}

// A correction of the day before the business date also corrects the live
// position, so that today's books and the next daily close carry the
// corrected figure: a quantity moves the opening and the current quantity
// and its value at the last price; a cost or profit moves the live figure
// and the account's and project's sums of it.
void CorrectLivePosition(mwdb::Conn* db, std::int64_t project, std::int64_t account, const std::string& holderKey,
                         const Correction& c, const std::string& exchange, const std::string& code) {
  const std::string column = c.figure.column;
  if (column == "l_current_amount") {
    Exec(db, "update " + Cur("groupholderstock") + " set l_begin_amount = l_begin_amount + " + c.delta +
                 ", l_current_amount = l_current_amount + " + c.delta + " where " + holderKey);
    if (mwdb::Changes(db) == 0) return;
    if (mwdb::QueryInt(db, "select 1 from " + Cur("groupholderstock") + " where " + holderKey +
                               " and l_current_amount + l_unfrozen_amount - l_frozen_amount < 0"))
      Refuse(kNotEnoughHeld, "证券[" + code + "]今日持仓数量不足, 不能减少" + c.delta.substr(1));
    const Security sec = FindSecurity(db, exchange, code);
    const std::string asset = AssetColumn(sec.type);
    const std::string value = FormatNumber(RoundMoney(c.value * sec.price));
    Exec(db, "update " + Cur("groupasset") + " set " + asset + " = " + asset + " + " + value +
                 ", en_net_asset = en_net_asset + " + value + ", en_total_asset = en_total_asset + " + value +
                 " where l_workgroup_id = " + N(account));
    Exec(db, "update " + Cur("projectasset") + " set " + asset + " = " + asset + " + " + value +
                 ", en_net_asset = en_net_asset + " + value + " where l_project_id = " + N(project));
  } else {
    Exec(db, "update " + Cur("groupholderstock") + " set " + column + " = " + column + " + " + c.delta + " where " +
                 holderKey);
    if (mwdb::Changes(db) == 0) return;
    if (column == "en_untransfered_invest" || column == "en_transfered_invest")
      Exec(db, "update " + Cur("groupasset") + " set " + column + " = " + column + " + " + c.delta +
                   " where l_workgroup_id = " + N(account));
    if (column == "en_untransfered_invest" || column == "en_transfered_invest" || column == "en_stock_profit")
      Exec(db, "update " + Cur("projectasset") + " set " + column + " = " + column + " + " + c.delta +
                   " where l_project_id = " + N(project));
  }
  CheckLevelBounds(db, project, account);
}

// 6349: corrects one figure of a holder/seat position of a day, carries it
// up to the account and project summaries of that day (and the project-year
// summary), and into the next day's opening: the next archived day's
// l_begin_amount, or for the day before the business day the live position's
// opening and current quantity.
Reply CorrectHolderStock(CallContext& call, TUnpackSection& s) {
  const std::int64_t project = Int(s, "l_project_id"), account = Int(s, "l_workgroup_id");
  Transaction tx(call.db);
  CheckLink(call.db, call.opCode, project, account);
  LockSettings(call.db);                // a derived figure: before the link's locks
  LockLink(call.db, project, account);  // the live position may change too
  const Correction c = ReadCorrection(call.db, s);
  if (c.value == 0) {  // nothing left after rounding: accepted as no change
    tx.Commit();
    return {0, EncodeEmpty()};
  }
  const std::string d = "l_date = " + N(c.date);
  const std::string what = "股东[" + Text(s, "vc_stockholder_id") + "]证券[" + Text(s, "vc_stock_code") + "]";
  CorrectRow(call.db, His("groupholderstock"),
             d + " and l_project_id = " + N(project) + " and l_workgroup_id = " + N(account) + " and " +
                 PositionWhere(s, true),
             c, what);
  const std::string pos = PositionWhere(s, false);
  for (const auto& [table, key] : {std::pair{His("groupstock"), "l_workgroup_id = " + N(account)},
                                   std::pair{His("projectstock"), "l_project_id = " + N(project)},
                                   std::pair{His("projectstockyear"), "l_project_id = " + N(project)}})
    Exec(call.db, "update " + table + " set " + c.figure.column + " = " + c.figure.column + " + " + c.delta +
                      " where " + d + " and " + key + " and " + pos);
  const std::string holderKey = "l_project_id = " + N(project) + " and l_workgroup_id = " + N(account) + " and " +
                                PositionWhere(s, true);
  const std::string column = c.figure.column;
  if (c.date == LastInitDate(call.db)) {
    CorrectLivePosition(call.db, project, account, holderKey, c, Text(s, "c_exchange_type"), Text(s, "vc_stock_code"));
  } else if (column == "l_current_amount") {
    auto next = mwdb::QueryInt(call.db, "select min(l_date) from " + His("groupholderstock") + " where l_date > " +
                                            N(c.date));
    if (next && *next > 0)
      Exec(call.db, "update " + His("groupholderstock") + " set l_begin_amount = l_begin_amount + " + c.delta +
                        " where l_date = " + N(*next) + " and " + holderKey);
  }
  LogCorrection(call, project, account, Int(s, "l_busin_flag"), c, what);
  tx.Commit();
  return {0, EncodeEmpty()};
}

}  // namespace

void RegisterPositionFunctions(Server& server) {
  server.Register(6309, ModifyPosition);
  server.Register(6310, TransferPosition);
  server.Register(6344, MoveAccount);
  server.Register(6347, CorrectProjectStock);
  server.Register(6348, CorrectGroupStock);
  server.Register(6349, CorrectHolderStock);
}

}  // namespace lum::mw
