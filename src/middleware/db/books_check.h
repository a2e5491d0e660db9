// The invariants of the books that no booking may break (docs/ledger.md),
// checked on real books: what `middleware check` reports and the daily
// initialisation logs before it closes a day.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "middleware/db/storage.h"

namespace lum::mwdb {

// The checks of one date that live above this library (the level sums of
// the data checks); each returns one line per breach.
using ExtraBooksCheck = std::function<std::vector<std::string>(Conn* db, std::int32_t date)>;

// Checks the books of `date`, one line of text per breach, empty when they
// hold. On the business date:
//  - available cash (current - frozen + unfrozen) of every link and account
//    is not below 0, and neither is current cash, unless switch (1, 15) is on;
//  - unfrozen cash never exceeds frozen cash at link and account level, and
//    unfrozen quantity never exceeds frozen quantity per position, on the
//    business date and on every later day until the freeze records expire:
//    a record in force ('1' or '3') leaves the figures at the first close
//    whose new date is after its expiry (expiry 0 or below: never), the
//    bond warehouse part of the frozen quantity never;
//  - no position's enabled quantity (current + unfrozen - frozen - presale -
//    sale) exceeds its current quantity, and no quantity is below 0.
// On an archived day the same figures of that day's history rows, on that
// day only (its freeze records are not kept). `extra` adds its lines.
// Read-only. Raises lum::Error for a date that is neither the business date
// nor an archived day.
std::vector<std::string> CheckBooks(Conn* db, std::int32_t date, const ExtraBooksCheck& extra = {});

}  // namespace lum::mwdb
