/*
 * Checks the ledger invariants of one date against the stored books and collects one line of text
 * per breach. CheckBooks decides whether the date is the business date or an archived one. A
 * Checker then loads the freeze records in force, on the business date only, into maps keyed by
 * link, account and position. Cash and Positions walk their rows and pass each row's figures and
 * records to FirstUncovered. Extra checks run last, and their lines follow the built-in ones.
 */
#include "books_check.h"

#include <algorithm>
#include <map>
#include <set>

#include "internal.h"
#include "protocol/error.h"
#include "protocol/number.h"
#include "schema.h"
#include "sql.h"

namespace lum::mwdb {
namespace {

std::string N(std::int64_t v) { return std::to_string(v); }
std::string Money(double v) { return FormatFixed(RoundMoney(v), 2); }

// Money differences below half a cent are rounding, not breaches.
constexpr double kCent = 0.005;

// A freeze record in force: '1' freezes, '3' unfreezes, until `expire`.
struct Record {
  bool freeze;
  double amount;
  std::int64_t expire;
};

// The daily close into `day` releases the records in force whose expiry
// lies before it; an expiry of 0 or below never ends.
bool ReleasedBy(const Record& r, std::int64_t day) { return r.expire > 0 && r.expire < day; }

// Frozen and unfrozen figures on one day.
struct Cover {
  std::int64_t day = 0;
  double frozen = 0, unfrozen = 0;
};

// The first day, from `date` on, on which the figures less the records
// released by then show more unfrozen than frozen; day 0 when there is none.
// Only the days after an expiry can change the balance of the two.
Cover FirstUncovered(double frozen, double unfrozen, const std::vector<Record>& records, std::int32_t date,
                     double tolerance) {
  // The date itself is always checked, even when there are no records.
  std::set<std::int64_t> days = {date};
  const std::int64_t next = NextDay(date);
  for (const auto& r : records)
    if (r.expire > 0) days.insert(r.expire < date ? next : NextDay(static_cast<std::int32_t>(r.expire)));
  for (const std::int64_t day : days) {
    Cover c{day, frozen, unfrozen};
    // Nothing is released on the date itself, so the stored figures are checked as they stand.
    if (day > date)
      for (const auto& r : records)
        if (ReleasedBy(r, day)) (r.freeze ? c.frozen : c.unfrozen) -= r.amount;
    // The set is ordered, so the first breach found is the earliest day.
    if (c.unfrozen > c.frozen + tolerance) return c;
  }
  return {};
}

// Money prints with two decimals and quantities as whole numbers. A breach that starts on a later
// day names that day.
std::string CoverBreach(const std::string& who, const Cover& c, std::int32_t date, bool money) {
  auto v = [&](double x) { return money ? Money(x) : N(static_cast<std::int64_t>(x)); };
  return who + ": unfrozen " + v(c.unfrozen) + " above frozen " + v(c.frozen) +
         (c.day == date ? " on " + N(date) : " from " + N(c.day) + " (after the freezes that end before it)");
}

// Switch (1, 15) with status '1' lets cash go below 0. A missing row counts as off.
bool NegativeBalanceAllowed(Conn* db) {
  Statement q(db, "select c_status from " + Cur("switchset") + " where l_key = 1 and l_value = 15");
  return q.Step() && q.Text(0) == "1";
}

using LinkKey = std::pair<std::int64_t, std::int64_t>;  // project, account

class Checker {
 public:
  // Records are read only on the business date. Archived days keep none, so the maps stay empty
  // and only the day itself is checked.
  Checker(Conn* db, std::int32_t date, bool today) : db_(db), date_(date), today_(today) {
    if (today_) ReadRecords();
  }

  void Cash(std::vector<std::string>& out) {
    const bool overdraw = NegativeBalanceAllowed(db_);
    Statement links(db_, "select l_project_id, l_workgroup_id, en_current_balance, en_frozen_balance, "
                         "en_unfrozen_balance from " + Table("projectgroup") + Day() +
                         " order by l_project_id, l_workgroup_id");
    while (links.Step()) {
      const LinkKey k{links.Int(0), links.Int(1)};
      Figures("link " + N(k.first) + "/" + N(k.second), links.Real(2), links.Real(3), links.Real(4),
              Of(linkRecords_, k), overdraw, out);
    }
    Statement accounts(db_, "select l_workgroup_id, en_current_balance, en_frozen_balance, en_unfrozen_balance from " +
                                Table("groupasset") + Day() + " order by l_workgroup_id");
    // An account is checked against its own records and those of all its links, because
    // ReadRecords files both under the workgroup.
    while (accounts.Step())
      Figures("account " + N(accounts.Int(0)), accounts.Real(1), accounts.Real(2), accounts.Real(3),
              Of(accountRecords_, accounts.Int(0)), overdraw, out);
  }

  void Positions(std::vector<std::string>& out) {
    Statement q(db_, "select l_project_id, l_workgroup_id, vc_stockholder_id, vc_bind_seat, c_exchange_type, "
                     "vc_stock_code, c_bs, l_current_amount, l_frozen_amount, l_unfrozen_amount, l_presale_amount, "
                     "l_sale_amount from " + Table("groupholderstock") + Day() +
                     " order by l_project_id, l_workgroup_id, vc_stockholder_id, vc_bind_seat, c_exchange_type, "
                     "vc_stock_code, c_bs");
    while (q.Step()) {
      const std::string key = PositionKey(q.Int(0), q.Int(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5), q.Text(6));
      const std::string who = "position " + key;
      const std::int64_t current = q.Int(7), frozen = q.Int(8), unfrozen = q.Int(9);
      // Example: current 1000, unfrozen 0, frozen 200, presale 100, sale 0 gives 700. It exceeds
      // current only when unfrozen is larger than frozen, presale and sale together.
      const std::int64_t enabled = current + unfrozen - frozen - q.Int(10) - q.Int(11);
      if (current < 0) out.push_back(who + ": quantity " + N(current) + " below 0");
      if (enabled > current)
        out.push_back(who + ": enabled quantity " + N(enabled) + " above the holding " + N(current));
      const Cover c = FirstUncovered(static_cast<double>(frozen), static_cast<double>(unfrozen),
                                     Of(stockRecords_, key), date_, 0.5);
      if (c.day != 0) out.push_back(CoverBreach(who, c, date_, false));
    }
  }

 private:
  // The business date reads the current tables whole; any other date reads the history tables
  // filtered to its l_date.
  std::string Table(const char* name) const { return today_ ? Cur(name) : His(name); }
  std::string Day() const { return today_ ? "" : " where l_date = " + N(date_); }

  template <class Map, class Key>
  static const std::vector<Record>& Of(const Map& m, const Key& k) {
    // The empty vector is static, so the reference returned for a missing key stays valid.
    static const std::vector<Record> none;
    auto it = m.find(k);
    return it == m.end() ? none : it->second;
  }

  static std::string PositionKey(std::int64_t p, std::int64_t w, const std::string& holder, const std::string& seat,
                                 const std::string& exchange, const std::string& code, const std::string& bs) {
    // Keys are built the same way from position rows and from freeze detail rows, so the field
    // order must match in both places.
    return N(p) + "/" + N(w) + "/" + holder + "/" + seat + "/" + exchange + "/" + code + "/" + bs;
  }

  void Figures(const std::string& who, double current, double frozen, double unfrozen,
               const std::vector<Record>& records, bool overdraw, std::vector<std::string>& out) const {
    const double available = current - frozen + unfrozen;
    // A shortfall under half a cent counts as rounding. Both sign checks are skipped when overdraw
    // is allowed, but the cover check always runs.
    if (!overdraw && available < -kCent)
      out.push_back(who + ": available cash " + Money(available) + " (current " + Money(current) + " - frozen " +
                    Money(frozen) + " + unfrozen " + Money(unfrozen) + ") below 0");
    if (!overdraw && current < -kCent) out.push_back(who + ": current cash " + Money(current) + " below 0");
    const Cover c = FirstUncovered(frozen, unfrozen, records, date_, kCent);
    if (c.day != 0) out.push_back(CoverBreach(who, c, date_, true));
  }

  // The freeze records in force of the business date, by link, account
  // (the account's own and its links') and position.
  void ReadRecords() {
    Statement p(db_, "select l_project_id, l_workgroup_id, c_cash_back_flag, en_bail_balance, l_cash_expire_date from " +
                         Cur("projectcashfrozendetail") + " where c_cash_back_flag in ('1', '3')");
    while (p.Step()) {
      // The filter admits only '1' and '3', so any flag other than '1' here is an unfreeze.
      const Record r{p.Text(2) == "1", p.Real(3), p.Int(4)};
      linkRecords_[{p.Int(0), p.Int(1)}].push_back(r);
      accountRecords_[p.Int(1)].push_back(r);
    }
    Statement g(db_, "select l_workgroup_id, c_cash_back_flag, en_bail_balance, l_cash_expire_date from " +
                         Cur("groupcashfrozendetail") + " where c_cash_back_flag in ('1', '3')");
    while (g.Step()) accountRecords_[g.Int(0)].push_back({g.Text(1) == "1", g.Real(2), g.Int(3)});
    Statement s(db_, "select l_project_id, l_workgroup_id, vc_stockholder_id, vc_seat_no, c_exchange_type, "
                     "vc_stock_code, c_bs, c_stock_back_flag, l_bail_amount, l_stock_expire_date from " +
                         Cur("projectstockfrozendetail") + " where c_stock_back_flag in ('1', '3')");
    while (s.Step())
      stockRecords_[PositionKey(s.Int(0), s.Int(1), s.Text(2), s.Text(3), s.Text(4), s.Text(5), s.Text(6))].push_back(
          {s.Text(7) == "1", static_cast<double>(s.Int(8)), s.Int(9)});
  }

  Conn* db_;
  std::int32_t date_;
  bool today_;
  std::map<LinkKey, std::vector<Record>> linkRecords_;
  std::map<std::int64_t, std::vector<Record>> accountRecords_;
  std::map<std::string, std::vector<Record>> stockRecords_;
};

}  // namespace

std::vector<std::string> CheckBooks(Conn* db, std::int32_t date, const ExtraBooksCheck& extra) {
  // The business date comes from systeminfo; when that row is missing, lum::Error is raised.
  const auto businessDate = QueryInt(db, "select l_init_date from " + Cur("systeminfo"));
  if (!businessDate) throw Error("系统信息不存在");
  const bool today = date == *businessDate;
  // Any other date needs at least one archived projectgroup row; otherwise lum::Error is raised.
  if (!today && !QueryInt(db, "select 1 from " + His("projectgroup") + " where l_date = " + N(date) + " limit 1"))
    throw Error("日期[" + N(date) + "]没有帐务数据");
  std::vector<std::string> out;
  Checker check(db, date, today);
  check.Cash(out);
  check.Positions(out);
  if (extra) {
    auto more = extra(db, date);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

}  // namespace lum::mwdb
