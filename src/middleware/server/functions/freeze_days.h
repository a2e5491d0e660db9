// The freezes of the books over the days to come, as the daily close will
// release them: a cash or stock freeze ('1') or unfreeze ('3') record in
// force counts on the business date and on every later day through its
// expiry, and the first close to a later date releases it; a record without
// an expiry (0) and the bond warehouse part of a frozen quantity never end.
// The bookings that tie up, release or take out cash or a quantity check
// the figures of every such day, not only today's. Reads only; each reader
// runs inside the caller's transaction.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "middleware/db/sql.h"
#include "middleware/server/functions/books.h"

namespace lum::mw::books {

// The calendar day after `d` (YYYYMMDD); past kNever for kNever.
std::int64_t DayAfter(std::int64_t d);
// A record's expiry as the close reads it: kNever for none (0 or below).
inline std::int64_t Expiry(std::int64_t e) { return e <= 0 ? kNever : e; }
// "d起" for a day after `today`, nothing for the business date itself: how a
// refusal names the day its figures are those of.
std::string FromDay(std::int64_t day, std::int64_t today);

// A freeze or unfreeze record (cash amount or stock quantity) as the close
// sees it; a negative amount takes a record out.
template <typename T>
struct Hold {
  bool freeze;
  T amount;
  std::int64_t expire;  // Expiry(): kNever is never released
};

// The days on which the figures of `holds` can change within [from, to]
// (from at least `today`): `from`, the day after the business date (the
// first close) and the day after each expiry, in order, without repeats.
template <typename T>
std::vector<std::int64_t> ChangeDays(std::int64_t today, std::int64_t from, std::int64_t to,
                                     const std::vector<Hold<T>>& holds);
// True when the closes up to `day` have released a record expiring
// `expire`: none on the business date, then each after its expiry.
inline bool ReleasedBy(std::int64_t expire, std::int64_t day, std::int64_t today) {
  return day > today && expire < day;
}

// The cash freeze records in force of a link (projectcashfrozendetail) or
// of an account (its links' records and its own, groupcashfrozendetail),
// with some records added or taken out.
class CashDays {
 public:
  static CashDays OfLink(mwdb::Conn* db, std::int64_t project, std::int64_t account);
  static CashDays OfAccount(mwdb::Conn* db, std::int64_t account);

  std::int64_t Today() const { return today_; }
  void Add(const Hold<double>& h) { holds_.push_back(h); }
  std::vector<std::int64_t> Days(std::int64_t from, std::int64_t to) const {
    return ChangeDays(today_, from, to, holds_);
  }
  // Σ freezes − Σ unfreezes of the records still in force on `day`.
  double Cover(std::int64_t day) const;
  // What the closes up to `day` take out of frozen − unfrozen cash (the
  // released freezes less the released unfreezes): available cash on `day`
  // is today's plus this.
  double Released(std::int64_t day) const;

  // The least available cash over [from, to], today's being `available`,
  // and the first day it is reached on.
  struct Least {
    double available = 0;
    std::int64_t day = 0;
  };
  Least LeastAvailable(double available, std::int64_t from, std::int64_t to) const;

 private:
  explicit CashDays(std::int64_t today) : today_(today) {}
  void Read(mwdb::Statement& q);
  std::int64_t today_;
  std::vector<Hold<double>> holds_;
};

// The quantities of a position row that freezing reads; zeros without it.
struct Frozen {
  std::int64_t current = 0, enabled = 0, frozen = 0, unfrozen = 0;
  bool exists = false;
};
Frozen ReadFrozen(mwdb::Conn* db, const PositionKey& key);

// A position's figures over the days to come: what the close leaves of its
// frozen and unfrozen quantities each day (the freeze records in force are
// released after their expiry; the bond warehouse part of the frozen
// quantity stays), with some records added, taken out or re-dated.
class FreezeOutlook {
 public:
  // The least cover (frozen - unfrozen) and the least enabled quantity
  // (current - presold - sold - cover) over a range of days, and the first
  // day each is reached on, with the frozen and unfrozen quantities there.
  struct Least {
    std::int64_t cover = 0, coverDay = 0, coverFrozen = 0, coverUnfrozen = 0;
    std::int64_t enabled = 0, enabledDay = 0;
  };

  FreezeOutlook(mwdb::Conn* db, const PositionKey& key, const Frozen& f);

  std::int64_t Today() const { return today_; }
  // Books `h` as well: its quantity counts from today and leaves after its
  // expiry.
  void Add(const Hold<std::int64_t>& h);
  // The least figures over the days [from, to] (from at least the business
  // date). An empty range gives zeros: nothing to refuse.
  Least Over(std::int64_t from, std::int64_t to) const;
  std::string From(std::int64_t day) const { return FromDay(day, today_); }

 private:
  Frozen f_;
  std::int64_t today_;
  std::vector<Hold<std::int64_t>> holds_, changes_;
  std::int64_t addFrozen_ = 0, addUnfrozen_ = 0;
};

}  // namespace lum::mw::books
