// The review functions of the supervisor: the extra trading-volume grant
// 6338, the bond yield 6422, the asset groups' figures 6528, initial
// securities 6361 and initialisation 6362, the open-fund order details 6579
// and the auxiliary currents 7804. Each write runs in one write transaction
// (all of its effects or none); none moves cash or positions.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/books.h"
#include "middleware/server/functions/business_functions.h"
#include "protocol/clock.h"
#include "protocol/number.h"
#include "protocol/packet.h"

namespace lum::mw {
namespace {

using namespace books;
using mwdb::Cur;
using mwdb::His;
using mwdb::RoundMoney;
using mwdb::Statement;
using mwdb::Transaction;

// Refuses a control point the grant window does not offer (1 an account's
// volume, 4 and 5 a trader's daily and monthly volume) and a grantee that
// window would not list for `op`: for the account point an account `op` may
// operate, for the trader points an operator of `op`'s branch (of every
// branch when `op` belongs to branch 0).
void CheckGrantee(mwdb::Conn* db, std::int32_t op, std::int64_t watch, std::int64_t grantee) {
  if (watch == 1) return CheckAccount(db, op, grantee);
  if (watch != 4 && watch != 5) Refuse(kBadArgument, "控制点[" + std::to_string(watch) + "]不能授权");
  Statement own(db, "select l_branch_id from " + Cur("operators") + " where l_op_code = ?");
  own.Bind(1, static_cast<std::int64_t>(op));
  const std::int64_t branch = own.Step() ? own.Int(0) : -1;
  Statement target(db, "select a.l_branch_id from " + Cur("operators") + " a, " + Cur("branch") +
                           " b where a.l_op_code = ? and a.l_branch_id = b.l_branch_id");
  target.Bind(1, grantee);
  if (!target.Step()) Refuse(kNoSuchRecord, "操作员[" + std::to_string(grantee) + "]不存在");
  if (branch != 0 && target.Int(0) != branch)
    Refuse(kNoAccountRight, "操作员[" + std::to_string(op) + "]无权给其它营业部的操作员[" + std::to_string(grantee) +
                                "]授权");
}

// 6338: grants `en_ext_value` more volume to one control row for
// [l_begin_date, l_end_date]. Journals the grant in impowerjour and adds it
// to the row's en_ext_value at once when the range covers the business
// date (later grants come in through the day's initialisation). The
// granter is the signed-on operator and the grantee one the grant window
// lists for that operator (CheckGrantee).
Reply GrantVolume(CallContext& call, TUnpackSection& s) {
  const std::int64_t granter = Int(s, "l_impower_op_code"), account = Int(s, "l_be_impower_account");
  const std::int64_t watch = Int(s, "l_watch_id");
  const std::string type = Text(s, "c_watch_type");
  const double amount = RoundMoney(Amount(s, "en_ext_value"));
  const std::int64_t begin = Int(s, "l_begin_date"), end = Int(s, "l_end_date");
  Transaction tx(call.db);
  if (granter != call.opCode) Refuse(kBadArgument, "授权操作员必须是登录操作员");
  if (!(amount > 0)) Refuse(kBadArgument, "授权金额必须大于0");
  if (!IsRealDateInt(begin) || !IsRealDateInt(end)) Refuse(kBadArgument, "授权日期不是有效日期");
  const std::int32_t today = BusinessDate(call.db);
  if (begin < today) Refuse(kBadArgument, "起始日期不能早于业务日期");
  if (end < begin) Refuse(kBadArgument, "截止日期不能小于起始日期");
  Statement row(call.db, "select count(*) from " + Cur("riskcontrol") +
                             " where l_watch_id = ? and c_watch_type = ? and l_account_no = ?");
  row.Bind(1, watch).Bind(2, type).Bind(3, account);
  if (!row.Step() || row.Int(0) == 0) Refuse(kNoSuchRecord, "没有此控制选项");
  CheckGrantee(call.db, call.opCode, watch, account);
  const std::int64_t serial = call.db->NextSerial(Cur("impowerjour"), "l_date", today);
  Statement ins(call.db, "insert into " + Cur("impowerjour") +
                             " (l_date, l_serial_no, l_time, l_watch_id, c_watch_type, l_be_impower_operator, "
                             "en_ext_value, l_begin_date, l_end_date, l_impower_operator) "
                             "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  ins.Bind(1, today).Bind(2, serial).Bind(3, NowTimeInt()).Bind(4, watch).Bind(5, type).Bind(6, account);
  ins.Bind(7, amount).Bind(8, begin).Bind(9, end).Bind(10, call.opCode);
  ins.Run();
  if (begin <= today && today <= end) {
    Statement up(call.db, "update " + Cur("riskcontrol") +
                              " set en_ext_value = en_ext_value + ? where l_watch_id = ? and c_watch_type = ? "
                              "and l_account_no = ?");
    up.Bind(1, amount).Bind(2, watch).Bind(3, type).Bind(4, account);
    up.Run();
  }
  tx.Commit();
  return {0, EncodeRows({"l_serial_no"}, {{std::to_string(serial)}})};
}


// Days from the civil date `from` to `to` (both YYYYMMDD).
std::int64_t DaysBetween(std::int64_t from, std::int64_t to) {
  using namespace std::chrono;
  auto day = [](std::int64_t d) {
    return sys_days{year_month_day{year{static_cast<int>(d / 10000)}, month{static_cast<unsigned>(d / 100 % 100)},
                                   std::chrono::day{static_cast<unsigned>(d % 100)}}};
  };
  return (day(to) - day(from)).count();
}

// The anniversary of `date` in `year` (29 February falls on the 28th in a
// common year).
std::int64_t Anniversary(std::int64_t date, std::int64_t year) {
  const std::int64_t md = date % 10000;
  std::int64_t d = year * 10000 + md;
  if (!IsRealDateInt(d)) d = year * 10000 + 228;
  return d;
}

// One payment of a bond: the time from the valuation day in years
// (days / 365) and the amount.
struct Payment {
  double years;
  double amount;
};

// The bond's price for the annual yield `y`.
double PresentValue(const std::vector<Payment>& payments, double y) {
  double pv = 0;
  for (const Payment& p : payments) pv += p.amount / std::pow(1 + y, p.years);
  return pv;
}

// The search interval of 6422 in percent: above -100 (a price at a yield of
// -100 % is infinite) and at most kMaxYieldPercent, so that the bisection
// narrows it to kYieldStep well within its steps.
constexpr double kMaxYieldPercent = 1000;
constexpr double kYieldStep = 1e-10;
// The largest relative price error a stored yield may leave.
constexpr double kMaxYieldError = 1e-8;

// 6422: the internal yield of one bond at its full price (last price plus
// the bond's interest), searched in [l_min_value, l_max_value] percent by
// bisection; the coupons (face x year rate) fall on every anniversary of the
// end date after the business date, the face on the end date. Replaces the
// bond's row of tempdatonggz2 (the yield in percent and the relative error
// of the price it gives). Guarantee: a stored yield prices the bond within
// kMaxYieldError; an interval outside (-100, kMaxYieldPercent] and a yield
// that leaves a larger error are refused and store nothing.
Reply BondYield(CallContext& call, TUnpackSection& s) {
  const std::string code = Text(s, "vc_stock_code");
  const auto low = ParseDouble(Text(s, "l_min_value")), high = ParseDouble(Text(s, "l_max_value"));
  if (!low || !high || !std::isfinite(*low) || !std::isfinite(*high) || *low > *high || *low <= -100 ||
      *high > kMaxYieldPercent)
    Refuse(kBadArgument,
           "收益率区间无效: 区间须在-100%与" + FormatNumber(kMaxYieldPercent) + "%之间, 起始值不大于终止值");
  Transaction tx(call.db);
  LockSettings(call.db);  // the bond's row replaced by one run at a time
  Statement bond(call.db, "select b.en_face_value, b.en_interest, b.en_year_rate, b.l_end_date, c.en_last_price from " +
                              Cur("bondproperty") + " b left join " + Cur("stockcodes") +
                              " c on c.vc_stock_code = b.vc_stock_code and c.c_exchange_type = b.c_exchange_type "
                              "where b.vc_stock_code = ? order by b.c_exchange_type limit 1");
  bond.Bind(1, code);
  if (!bond.Step()) Refuse(kUnknownSecurity, "国债[" + code + "]不存在");
  const double face = bond.Real(0), interest = bond.Real(1), rate = bond.Real(2), price = bond.Real(4) + interest;
  const std::int64_t end = bond.Int(3);
  const std::int32_t today = BusinessDate(call.db);
  if (!(price > 0)) Refuse(kBadArgument, "国债[" + code + "]全价不大于0");
  if (!IsRealDateInt(end) || end <= today) Refuse(kBadArgument, "国债[" + code + "]已到期");
  std::vector<Payment> payments;
  for (std::int64_t year = end / 10000;; --year) {
    const std::int64_t date = Anniversary(end, year);
    if (date <= today) break;
    const double years = static_cast<double>(DaysBetween(today, date)) / 365.0;
    payments.push_back({years, face * rate + (date == end ? face : 0)});
  }
  double lo = *low / 100, hi = *high / 100;
  const double flo = PresentValue(payments, lo) - price, fhi = PresentValue(payments, hi) - price;
  if (flo * fhi > 0) Refuse(kBadArgument, "收益率不在区间内");
  double y = flo == 0 ? lo : fhi == 0 ? hi : lo;
  if (flo != 0 && fhi != 0) {
    for (int i = 0; i < 200 && hi - lo > kYieldStep; ++i) {
      const double mid = (lo + hi) / 2;
      const double f = PresentValue(payments, mid) - price;
      if ((f > 0) == (flo > 0)) lo = mid;
      else hi = mid;
    }
    y = (lo + hi) / 2;
  }
  const double error = std::fabs(PresentValue(payments, y) - price) / price;
  if (!(error <= kMaxYieldError))
    Refuse(kBadArgument, "国债[" + code + "]收益率不收敛: 误差" + FormatNumber(error * 100) + "%");
  Statement del(call.db, "delete from " + Cur("tempdatonggz2") + " where vc_stock_code = ?");
  del.Bind(1, code);
  del.Run();
  Statement ins(call.db, "insert into " + Cur("tempdatonggz2") + " (vc_stock_code, en_nbsyl, en_bzc) values (?, ?, ?)");
  ins.Bind(1, code).Bind(2, y * 100).Bind(3, error);
  ins.Run();
  tx.Commit();
  return {0, EncodeEmpty()};
}

// Refuses (kNoProjectRight) an asset group the operator does not see in
// vopassetgroup.
void CheckAssetGroup(mwdb::Conn* db, std::int32_t op, std::int64_t group) {
  Statement q(db, "select count(*) from " + Cur("vopassetgroup") + " where l_op_code = ? and l_assetgroup_id = ?");
  q.Bind(1, static_cast<std::int64_t>(op)).Bind(2, group);
  if (!q.Step() || q.Int(0) == 0)
    Refuse(kNoProjectRight, "操作员[" + std::to_string(op) + "]无权查看资产组[" + std::to_string(group) + "]");
}

// 6361 (read-only): the group's securities of its latest initialised day
// (lumwinhis2..assetgroupstock) with name, type caption, cost price (cost /
// quantity, 0 for no quantity), last price and market value.
Reply AssetGroupStocks(CallContext& call, TUnpackSection& s) {
  const std::int64_t group = Int(s, "l_assetgroup_id");
  CheckAssetGroup(call.db, call.opCode, group);
  Statement q(call.db,
              "select a.l_assetgroup_id, i.vc_assetgroup_name, a.vc_stock_code, c.vc_stock_name, t.vc_stocktype_name, "
              "a.l_current_amount, a.en_untransfered_invest, c.en_last_price from " + His("assetgroupstock") +
                  " a join " + Cur("assetgroupinfo") + " i on i.l_assetgroup_id = a.l_assetgroup_id left join " +
                  Cur("stockcodes") + " c on c.c_exchange_type = a.c_exchange_type and c.vc_stock_code = "
                  "a.vc_stock_code left join " + Cur("stocktypes") + " t on t.c_exchange_type = c.c_exchange_type and "
                  "t.c_stock_type = c.c_stock_type where a.l_assetgroup_id = ? and a.l_date = (select max(l_date) from " +
                  His("assetgroupstock") + " where l_assetgroup_id = ?) order by a.c_exchange_type, a.vc_stock_code, "
                  "a.c_bs");
  q.Bind(1, group).Bind(2, group);
  std::vector<std::vector<std::optional<std::string>>> rows;
  while (q.Step()) {
    const double amount = q.Real(5), cost = q.Real(6), last = q.Real(7);
    rows.push_back({q.Text(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), FormatFixed(amount, 0),
                    FormatFixed(amount == 0 ? 0 : cost / amount, 3), FormatFixed(last, 3), FormatFixed(cost, 2),
                    FormatFixed(RoundMoney(amount * last), 2)});
  }
  return {0, EncodeRows({"l_assetgroup_id", "vc_assetgroup_name", "vc_stock_code", "vc_stock_name",
                         "vc_stocktype_caption", "l_current_amount", "en_price", "en_last_price",
                         "en_untransfered_invest", "en_sz"},
                        rows)};
}

// 6362: replaces the group's assetgroupasset and assetgroupstock rows of
// the business date by the sums over its member accounts (cash and asset
// figures of groupasset, positions of groupholderstock). Writes no books.
// Guarantee: both tables replaced in one transaction, or neither.
Reply InitialiseAssetGroup(CallContext& call, TUnpackSection& s) {
  if (Int(s, "l_action_in") != 1) Refuse(kBadArgument, "操作类型无效");
  const std::int64_t group = Int(s, "l_assetgroup_id");
  Transaction tx(call.db);
  CheckAssetGroup(call.db, call.opCode, group);
  LockSettings(call.db);  // the group's rows replaced by one run at a time
  const std::string d = std::to_string(BusinessDate(call.db)), g = std::to_string(group);
  mwdb::Exec(call.db, "delete from " + His("assetgroupstock") + " where l_date = " + d + " and l_assetgroup_id = " + g);
  mwdb::Exec(call.db, "delete from " + His("assetgroupasset") + " where l_date = " + d + " and l_assetgroup_id = " + g);
  mwdb::Exec(call.db,
             "insert into " + His("assetgroupstock") +
                 " (l_date, l_assetgroup_id, vc_stock_code, c_exchange_type, c_bs, l_current_amount, "
                 "en_untransfered_invest, en_transfered_invest, en_stock_profit, en_bond_profit, en_fund_profit, "
                 "en_hg_profit, en_totoal_stock_profit, en_totoal_bond_profit, en_totoal_fund_profit, en_reserve, "
                 "en_reserve2, l_newstock_amount, en_newstock_untransfered, en_newstock_profit) select " + d +
                 ", m.l_assetgroup_id, h.vc_stock_code, h.c_exchange_type, h.c_bs, sum(h.l_current_amount), "
                 "sum(h.en_untransfered_invest), sum(h.en_transfered_invest), sum(h.en_stock_profit), "
                 "sum(h.en_bond_profit), sum(h.en_fund_profit), sum(h.en_hg_profit), sum(h.en_totoal_stock_profit), "
                 "sum(h.en_totoal_bond_profit), sum(h.en_totoal_fund_profit), sum(h.en_reserve), sum(h.en_reserve2), "
                 "sum(h.l_newstock_amount), sum(h.en_newstock_untransfered), sum(h.en_newstock_profit) from " +
                 Cur("groupholderstock") + " h join " + Cur("assetgroupmember") +
                 " m on m.l_workgroup_id = h.l_workgroup_id where m.l_assetgroup_id = " + g +
                 " group by m.l_assetgroup_id, h.vc_stock_code, h.c_exchange_type, h.c_bs");
  mwdb::Exec(call.db,
             "insert into " + His("assetgroupasset") +
                 " (l_date, l_assetgroup_id, en_current_balance, en_frozen_balance, en_unfrozen_balance, "
                 "en_stock_asset, en_bond_asset, en_fund_asset, en_other_asset, en_net_asset) select " + d + ", " + g +
                 ", coalesce(sum(a.en_current_balance), 0), coalesce(sum(a.en_frozen_balance), 0), "
                 "coalesce(sum(a.en_unfrozen_balance), 0), coalesce(sum(a.en_stock_asset), 0), "
                 "coalesce(sum(a.en_bond_asset), 0), coalesce(sum(a.en_fund_asset), 0), "
                 "coalesce(sum(a.en_other_asset), 0), coalesce(sum(a.en_net_asset), 0) from " + Cur("assetgroupmember") +
                 " m left join " + Cur("groupasset") + " a on a.l_workgroup_id = m.l_workgroup_id where "
                 "m.l_assetgroup_id = " + g);
  tx.Commit();
  return {0, EncodeEmpty()};
}

// One number of a query on the books (0 without a row).
double Sum(mwdb::Conn* db, const std::string& sql, std::int64_t group) {
  Statement q(db, sql);
  q.Bind(1, group);
  return q.Step() ? q.Real(0) : 0;
}

// 6528 (read-only): the asset figures of one group the operator sees, on
// the business date (l_query_date 0). Cash and asset values from the
// group's row of the current-day assetgroupasset, or summed over its
// members when the row is missing; the rest from the member accounts.
// The group number is a whole number of 32 bits, else kBadArgument.
Reply AssetGroupFigures(CallContext& call, TUnpackSection& s) {
  if (Int(s, "l_query_date") != 0) Refuse(kBadArgument, "只能查询当日资产");
  const TField idField = s.FieldByName(std::string("vc_assetgroup_id"));
  const auto id = ParseInteger(idField.Raw());
  if (!id || *id < INT32_MIN || *id > INT32_MAX)
    Refuse(kBadArgument, "资产组编号[" + ShownValue(idField.Raw()) + "]无效");
  const std::int64_t group = *id;
  CheckAssetGroup(call.db, call.opCode, group);
  mwdb::Conn* db = call.db;
  Statement name(db, "select vc_assetgroup_name from " + Cur("assetgroupinfo") + " where l_assetgroup_id = ?");
  name.Bind(1, group);
  const std::string groupName = name.Step() ? name.Text(0) : std::string();
  const std::string members = " join " + Cur("assetgroupmember") + " m on m.l_workgroup_id = a.l_workgroup_id "
                              "where m.l_assetgroup_id = ?";
  double current = 0, stock = 0, fund = 0, bond = 0;
  Statement row(db, "select en_current_balance, en_stock_asset, en_fund_asset, en_bond_asset from " +
                        Cur("assetgroupasset") + " where l_assetgroup_id = ?");
  row.Bind(1, group);
  if (row.Step()) {
    current = row.Real(0), stock = row.Real(1), fund = row.Real(2), bond = row.Real(3);
  } else {
    current = Sum(db, "select coalesce(sum(a.en_current_balance), 0) from " + Cur("groupasset") + " a" + members, group);
    stock = Sum(db, "select coalesce(sum(a.en_stock_asset), 0) from " + Cur("groupasset") + " a" + members, group);
    fund = Sum(db, "select coalesce(sum(a.en_fund_asset), 0) from " + Cur("groupasset") + " a" + members, group);
    bond = Sum(db, "select coalesce(sum(a.en_bond_asset), 0) from " + Cur("groupasset") + " a" + members, group);
  }
  const std::string assets = " from " + Cur("groupasset") + " a" + members;
  const double begin = Sum(db, "select coalesce(sum(a.en_begin_balance), 0)" + assets, group);
  const double enable = Sum(db, "select coalesce(sum(a.en_current_balance - a.en_frozen_balance + a.en_unfrozen_balance - "
                                "a.en_prebuy_balance - a.en_buy_balance), 0)" + assets, group);
  const double prebuy = Sum(db, "select coalesce(sum(a.en_prebuy_balance), 0)" + assets, group);
  const std::string held = " from " + Cur("groupholderstock") + " a join " + Cur("stockcodes") +
                           " c on c.c_exchange_type = a.c_exchange_type and c.vc_stock_code = a.vc_stock_code" + members;
  const double used = Sum(db, "select coalesce(sum(a.en_untransfered_invest), 0)" + held, group);
  const double newstock = Sum(db, "select coalesce(sum(a.l_newstock_amount * c.en_last_price), 0)" + held, group);
  const double interest = Sum(db, "select coalesce(sum(a.l_current_amount * b.en_interest), 0) from " + Cur("groupholderstock") +
                                      " a join " + Cur("bondproperty") + " b on b.c_exchange_type = a.c_exchange_type "
                                      "and b.vc_stock_code = a.vc_stock_code" + members, group);
  const double financing = Sum(db, "select coalesce(sum(a.l_current_amount * c.en_last_price), 0)" + held +
                                       " and c.c_stock_type = '6' and a.c_bs = '2'", group);
  const double lending = Sum(db, "select coalesce(sum(a.l_current_amount * c.en_last_price), 0)" + held +
                                     " and c.c_stock_type = '6' and a.c_bs = '1'", group);
  const double securities = stock + fund + bond + interest + newstock;
  const double repo = financing + lending;
  const double other = prebuy;
  const double total = current + securities + repo + other;
  auto ratio = [total](double v) { return total == 0 ? 0.0 : v / total; };
  auto money = [](double v) { return std::optional<std::string>(FormatFixed(RoundMoney(v), 2)); };
  std::vector<std::vector<std::optional<std::string>>> rows = {
      {std::to_string(group), groupName, money(total), money(begin), money(current), money(enable), money(used),
       money(stock), money(fund), money(bond), money(interest), money(securities), money(newstock), money(financing),
       money(lending), money(repo), money(prebuy), money(0), money(other), FormatFixed(ratio(securities), 6),
       FormatFixed(ratio(stock), 6)}};
  return {0, EncodeRows({"l_assetgroup_id", "vc_assetgroup_name", "en_total_asset", "en_begin_balance",
                         "en_current_balance", "en_enable_balance", "en_zjzy", "en_stock_asset", "en_fund_asset",
                         "en_bond_asset", "en_gzlx_asset", "en_total_sz_asset", "en_newstock_asset", "en_rz_asset",
                         "en_rq_asset", "en_total_hg_asset", "en_sg_asset", "en_pg_asset", "en_total_other_asset",
                         "en_cgbl", "en_stock_cgbl"},
                        rows)};
}

// The items of a comma-separated list, blanks around them dropped, empty
// items skipped.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    std::string item = text.substr(start, comma - start);
    const auto first = item.find_first_not_of(' '), last = item.find_last_not_of(' ');
    if (first != std::string::npos) items.push_back(item.substr(first, last - first + 1));
    start = comma + 1;
  }
  return items;
}

// " and <column> in (?, ...)" for a non-empty list, else "".
std::string InList(const std::string& column, std::size_t n) {
  if (n == 0) return {};
  std::string sql = " and " + column + " in (";
  for (std::size_t i = 0; i < n; ++i) sql += i == 0 ? "?" : ", ?";
  return sql + ")";
}

// 6579 (read-only): the orders of [l_start_date, l_end_date] (today's table
// and the history) on the exchange, in the directions, statuses and
// accounts asked (an empty list: all), of the accounts the operator may
// operate, with the names of branch, project, account, security, exchange
// and direction joined. Columns the order table does not keep go out as 0
// or "".
Reply OrderDetails(CallContext& call, TUnpackSection& s) {
  const std::int64_t start = Int(s, "l_start_date"), end = Int(s, "l_end_date");
  if (!IsRealDateInt(start) || !IsRealDateInt(end)) Refuse(kBadArgument, "委托日期不是有效日期");
  if (end < start) Refuse(kBadArgument, "截止日期不能小于起始日期");
  const std::string exchange = TextOr(s, "c_exchange_type", "");
  const std::vector<std::string> directions = SplitList(TextOr(s, "vc_direction_id", ""));
  const std::vector<std::string> statuses = SplitList(TextOr(s, "vc_entrust_status", ""));
  std::vector<std::int64_t> accounts;
  for (const std::string& a : SplitList(TextOr(s, "vc_workgroup_id", ""))) {
    const auto id = ParseInteger(a);
    if (!id) Refuse(kBadArgument, "资金账号无效：" + a);
    accounts.push_back(*id);
  }
  std::string where = " where e.l_date >= ? and e.l_date <= ?";
  if (!exchange.empty()) where += " and e.c_exchange_type = ?";
  where += InList("e.c_entrust_direction", directions.size()) + InList("e.c_entrust_status", statuses.size()) +
           InList("e.l_workgroup_id", accounts.size());
  std::vector<std::vector<std::optional<std::string>>> rows;
  for (const std::string& table : {His("entrusts"), Cur("entrusts")}) {
    Statement q(call.db,
                "select e.l_date, e.l_entrust_serial_no, e.l_entrust_time, e.l_op_code, e.l_project_id, "
                "e.l_workgroup_id, e.vc_stockholder_id, e.c_exchange_type, e.vc_stock_code, e.c_entrust_direction, "
                "e.c_bs, e.l_entrust_amount, e.en_entrust_price, e.en_prefrozen_balance, e.l_business_amount, "
                "e.en_business_balance, e.c_entrust_status, p.l_branch_id, b.vc_branch_name, p.vc_project_name, "
                "w.vc_workgroup_name, c.vc_stock_name, x.vc_exchange_name, d.vc_direction_name from " + table +
                    " e join " + Cur("opworkgroups") + " o on o.l_workgroup_id = e.l_workgroup_id and o.l_op_code = ?"
                    " left join " + Cur("project") + " p on p.l_project_id = e.l_project_id left join " +
                    Cur("branch") + " b on b.l_branch_id = p.l_branch_id left join " + Cur("workgroup") +
                    " w on w.l_workgroup_id = e.l_workgroup_id left join " + Cur("stockcodes") +
                    " c on c.c_exchange_type = e.c_exchange_type and c.vc_stock_code = e.vc_stock_code left join " +
                    Cur("exchangesinfo") + " x on x.c_exchange_type = e.c_exchange_type left join " +
                    Cur("entrustdirections") + " d on d.c_entrust_direction = e.c_entrust_direction" + where +
                    " order by e.l_date, e.l_entrust_serial_no");
    q.Bind(1, static_cast<std::int64_t>(call.opCode)).Bind(2, start).Bind(3, end);
    int at = 4;
    if (!exchange.empty()) q.Bind(at++, exchange);
    for (const std::string& d : directions) q.Bind(at++, d);
    for (const std::string& st : statuses) q.Bind(at++, st);
    for (std::int64_t a : accounts) q.Bind(at++, a);
    auto money = [&q](int col) { return std::optional<std::string>(FormatFixed(q.Real(col), 2)); };
    auto whole = [&q](int col) { return std::optional<std::string>(std::to_string(q.Int(col))); };
    while (q.Step())
      rows.push_back({whole(17), q.Text(18), whole(4), q.Text(19), whole(5), q.Text(20), q.Text(8), q.Text(21),
                      q.Text(22), q.Text(23), whole(11), FormatFixed(q.Real(12), 3), money(13), whole(0), whole(2),
                      whole(3), whole(14), money(15), "0", "0", q.Text(6), whole(1), whole(1), "0", "0", "",
                      q.Text(16), "", q.Text(10), "0", q.Text(9), q.Text(7), ""});
  }
  return {0, EncodeRows({"l_branch_id", "vc_branch_name", "l_project_id", "vc_project_name", "l_workgroup_id",
                         "vc_workgroup_name", "vc_stock_code", "vc_stock_name", "vc_exchange_name",
                         "vc_direction_name", "l_entrust_amount", "en_entrust_price", "en_prefrozen_balance", "l_date",
                         "l_entrust_time", "l_entrust_operator", "l_business_amount", "en_business_balance",
                         "l_buy_cancel_amount", "l_sale_cancel_amount", "vc_stockholder_id", "l_report_serial_no",
                         "l_entrust_serial_no", "l_batch_serial_no", "l_counter_serial_no", "vc_revoke_cause",
                         "c_entrust_status", "c_entrust_type", "c_bs", "l_comb_serial_no", "c_entrust_direction",
                         "c_exchange_type", "vc_station_name"},
                        rows)};
}

// 7804: writes one auxiliary current (tempcurrents) of the link for the
// money of an open-fund delivery or order: the day l_business_date, its
// next serial, the flag l_reserve as business flag and reserve, the amount
// and vc_reserve as remark. The exchange must exist, the holder be the
// account's on it, and a code given (the money of a subscription may have
// none) a security of it. Outside the books: no cash or position moves.
// Guarantee: the row and its serial in one write transaction.
Reply GenerateCurrent(CallContext& call, TUnpackSection& s) {
  const std::int64_t date = Int(s, "l_business_date");
  const std::int64_t project = Int(s, "l_project_id"), account = Int(s, "l_workgroup_id");
  const TField flagField = s.FieldByName(std::string("l_reserve"));
  const TField amountField = s.FieldByName(std::string("en_occur_balance"));
  const auto flag = ParseInteger(flagField.Raw());
  NumberError amountError = NumberError::None;
  const auto amount = ParseDouble(amountField.Raw(), &amountError);
  const std::string holder = Text(s, "vc_stockholder_id"), exchange = Text(s, "c_exchange_type");
  const std::string code = Text(s, "vc_stock_code"), remark = Text(s, "vc_reserve");
  Transaction tx(call.db);
  CheckLink(call.db, call.opCode, project, account);
  LockLink(call.db, project, account);  // the holder stays the account's until the row is written
  if (!IsRealDateInt(date)) Refuse(kBadArgument, "业务日期不是有效日期");
  if (!flag || !mwdb::QueryInt(call.db, "select count(*) from " + Cur("businflags") +
                                            " where l_busin_flag = " + std::to_string(*flag))
                    .value_or(0))
    Refuse(kBadArgument, "业务标志无效：" + ShownValue(flagField.Raw()));
  if (amountError == NumberError::OutOfRange || (amount && std::fabs(*amount) > kMaxAmount))
    Refuse(kOutOfRange, "发生金额超出范围：" + ShownValue(amountField.Raw()));
  if (!amount) Refuse(kBadArgument, "发生金额无效：" + ShownValue(amountField.Raw()));
  CheckExchange(call.db, exchange);
  Statement owner(call.db, "select 1 from " + Cur("stockholder") +
                               " where vc_stockholder_id = ? and c_exchange_type = ? and l_workgroup_id = ?");
  owner.Bind(1, holder).Bind(2, exchange).Bind(3, account);
  if (!owner.Step())
    Refuse(kBadHolderOrSeat,
           "股东[" + holder + "]不属于资金账号[" + std::to_string(account) + "](市场" + exchange + ")");
  if (!code.empty()) FindSecurity(call.db, exchange, code);
  const std::int64_t serial = call.db->NextSerial(Cur("tempcurrents"), "l_business_date", static_cast<std::int32_t>(date));
  Statement ins(call.db, "insert into " + Cur("tempcurrents") +
                             " (l_business_date, l_serial_no, l_project_id, l_workgroup_id, vc_stockholder_id, "
                             "c_exchange_type, vc_stock_code, l_busin_flag, en_occur_balance, l_reserve, vc_remark) "
                             "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  ins.Bind(1, date).Bind(2, serial).Bind(3, project).Bind(4, account).Bind(5, holder);
  ins.Bind(6, exchange).Bind(7, code).Bind(8, *flag).Bind(9, RoundMoney(*amount));
  ins.Bind(10, *flag).Bind(11, remark);
  ins.Run();
  tx.Commit();
  return {0, EncodeRows({"l_serial_no_o"}, {{std::to_string(serial)}})};
}

}  // namespace

void RegisterReviewFunctions(Server& server) {
  server.Register(6579, OrderDetails);
  server.Register(7804, GenerateCurrent);
  server.Register(6528, AssetGroupFigures);
  server.Register(6361, AssetGroupStocks);
  server.Register(6362, InitialiseAssetGroup);
  server.Register(6338, GrantVolume);
  server.Register(6422, BondYield);
}

}  // namespace lum::mw
