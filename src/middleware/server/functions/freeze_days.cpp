/*
 * Works out how cash and stock freeze ('1') and unfreeze ('3') records in force change the figures
 * over a range of days. CashDays and FreezeOutlook load their records by query when built and take
 * more through Add. They evaluate only the days ChangeDays returns, because ReleasedBy can change
 * its answer only on the day after the business date or on the day after an expiry. Each minimum
 * keeps the first day it is reached on.
 */
#include "middleware/server/functions/freeze_days.h"

#include <algorithm>

#include "middleware/db/schema.h"
#include "protocol/clock.h"

namespace lum::mw::books {

using mwdb::Cur;
using mwdb::RoundMoney;
using mwdb::Statement;

std::int64_t DayAfter(std::int64_t d) {
  // kNever and anything past it map to kNever + 1 without going through AddDays, so a record that
  // never ends yields a change day beyond every real day.
  if (d >= kNever) return kNever + 1;
  return AddDays(static_cast<std::int32_t>(d), 1);
}

std::string FromDay(std::int64_t day, std::int64_t today) {
  // A day after today gives the day followed by "起"; today itself gives an empty string, so
  // refusal texts name no day.
  return day > today ? std::to_string(day) + "起" : std::string();
}

template <typename T>
std::vector<std::int64_t> ChangeDays(std::int64_t today, std::int64_t from, std::int64_t to,
                                     const std::vector<Hold<T>>& holds) {
  // Days before the business date are never evaluated. If `to` is below the clamped `from`, the
  // result is empty.
  from = std::max(from, today);
  // Example with today T, from T and expiries T and T+3: the candidates are T, T+1, T+1 and T+4.
  // After sorting and removing repeats this gives T, T+1, T+4, which the range filter then trims.
  std::vector<std::int64_t> days = {from, DayAfter(today)};
  for (const Hold<T>& h : holds) days.push_back(DayAfter(h.expire));
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  std::erase_if(days, [&](std::int64_t d) { return d < from || d > to; });
  return days;
}

// The template body lives in this file, so the double (CashDays) and int64 (FreezeOutlook) forms
// are instantiated here for other files to link against.
template std::vector<std::int64_t> ChangeDays(std::int64_t, std::int64_t, std::int64_t,
                                              const std::vector<Hold<double>>&);
template std::vector<std::int64_t> ChangeDays(std::int64_t, std::int64_t, std::int64_t,
                                              const std::vector<Hold<std::int64_t>>&);

void CashDays::Read(Statement& q) {
  while (q.Step()) holds_.push_back({q.Text(0) == "1", q.Real(1), Expiry(q.Int(2))});
}

CashDays CashDays::OfLink(mwdb::Conn* db, std::int64_t project, std::int64_t account) {
  static const std::string sql = "select c_cash_back_flag, en_bail_balance, l_cash_expire_date from " +
                                 Cur("projectcashfrozendetail") +
                                 " where l_project_id = ? and l_workgroup_id = ? and c_cash_back_flag in ('1', '3')";
  CashDays days(BusinessDate(db));
  Statement q(db, sql);
  q.Bind(1, project).Bind(2, account);
  days.Read(q);
  return days;
}

CashDays CashDays::OfAccount(mwdb::Conn* db, std::int64_t account) {
  static const std::string sql =
      "select c_cash_back_flag, en_bail_balance, l_cash_expire_date from " + Cur("projectcashfrozendetail") +
      " where l_workgroup_id = ?1 and c_cash_back_flag in ('1', '3') union all select c_cash_back_flag, "
      "en_bail_balance, l_cash_expire_date from " + Cur("groupcashfrozendetail") +
      " where l_workgroup_id = ?1 and c_cash_back_flag in ('1', '3')";
  CashDays days(BusinessDate(db));
  Statement q(db, sql);
  q.Bind(1, account);
  days.Read(q);
  return days;
}

double CashDays::Cover(std::int64_t day) const {
  double cover = 0;
  // Records still in force add their amount if they are freezes and subtract it if they are
  // unfreezes. The result is rounded to money.
  for (const auto& h : holds_)
    if (!ReleasedBy(h.expire, day, today_)) cover += h.freeze ? h.amount : -h.amount;
  return RoundMoney(cover);
}

double CashDays::Released(std::int64_t day) const {
  double released = 0;
  for (const auto& h : holds_)
    if (ReleasedBy(h.expire, day, today_)) released += h.freeze ? h.amount : -h.amount;
  return RoundMoney(released);
}

CashDays::Least CashDays::LeastAvailable(double available, std::int64_t from, std::int64_t to) const {
  Least least;
  bool first = true;
  for (const std::int64_t day : Days(from, to)) {
    // Available cash on a day is today's figure plus what the closes up to that day have released.
    // The strict < keeps the earliest day of a tie. An empty day list returns zeros.
    const double v = RoundMoney(available + Released(day));
    if (first || v < least.available) least = {v, day};
    first = false;
  }
  return least;
}

Frozen ReadFrozen(mwdb::Conn* db, const PositionKey& k) {
  static const std::string sql =
      "select l_current_amount, l_current_amount + l_unfrozen_amount - l_frozen_amount - l_presale_amount - "
      "l_sale_amount, l_frozen_amount, l_unfrozen_amount from " + Cur("groupholderstock") +
      " where l_project_id = ? and l_workgroup_id = ? and vc_stockholder_id = ? and vc_bind_seat = ? and "
      "c_exchange_type = ? and vc_stock_code = ? and c_bs = ?";
  Statement q(db, sql);
  q.Bind(1, k.project).Bind(2, k.account).Bind(3, k.holder).Bind(4, k.seat);
  q.Bind(5, k.exchange).Bind(6, k.code).Bind(7, k.bs);
  Frozen f;
  // When no row matches, the defaults stay: all zeros and exists false.
  if (q.Step()) f = {q.Int(0), q.Int(1), q.Int(2), q.Int(3), true};
  return f;
}

FreezeOutlook::FreezeOutlook(mwdb::Conn* db, const PositionKey& key, const Frozen& f)
    : f_(f), today_(BusinessDate(db)) {
  static const std::string sql = "select c_stock_back_flag, l_bail_amount, l_stock_expire_date from " +
                                 Cur("projectstockfrozendetail") +
                                 " where l_project_id = ? and l_workgroup_id = ? and vc_stockholder_id = ? and "
                                 "vc_seat_no = ? and c_exchange_type = ? and vc_stock_code = ? and c_bs = ? and "
                                 "c_stock_back_flag in ('1', '3')";
  Statement q(db, sql);
  q.Bind(1, key.project).Bind(2, key.account).Bind(3, key.holder).Bind(4, key.seat);
  q.Bind(5, key.exchange).Bind(6, key.code).Bind(7, key.bs);
  while (q.Step()) holds_.push_back({q.Text(0) == "1", q.Int(1), Expiry(q.Int(2))});
}

void FreezeOutlook::Add(const Hold<std::int64_t>& h) {
  changes_.push_back(h);
  (h.freeze ? addFrozen_ : addUnfrozen_) += h.amount;
}

FreezeOutlook::Least FreezeOutlook::Over(std::int64_t from, std::int64_t to) const {
  std::vector<Hold<std::int64_t>> all = holds_;
  all.insert(all.end(), changes_.begin(), changes_.end());
  Least least;
  bool first = true;
  for (const std::int64_t day : ChangeDays(today_, from, to, all)) {
    std::int64_t frozen = f_.frozen + addFrozen_, unfrozen = f_.unfrozen + addUnfrozen_;
    for (const auto& h : all)
      if (ReleasedBy(h.expire, day, today_)) (h.freeze ? frozen : unfrozen) -= h.amount;
    const std::int64_t cover = frozen - unfrozen;
    // Today's enabled quantity with today's cover swapped for the day's. Example: enabled 50,
    // frozen 100, unfrozen 0, one freeze of 100 expiring T. Day T gives cover 100 and enabled 50;
    // day T+1 gives cover 0 and enabled 150.
    const std::int64_t enabled = f_.enabled + f_.frozen - f_.unfrozen - cover;
    if (first || cover < least.cover) {
      least.cover = cover;
      least.coverDay = day;
      least.coverFrozen = frozen;
      least.coverUnfrozen = unfrozen;
    }
    if (first || enabled < least.enabled) {
      least.enabled = enabled;
      least.enabledDay = day;
    }
    first = false;
  }
  return least;
}

}  // namespace lum::mw::books
