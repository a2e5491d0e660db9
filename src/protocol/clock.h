// The one clock of the system. When the environment variable LUM_TODAY is
// set ("YYYYMMDD" or "YYYYMMDDHHMMSS") every reader of today's date and the
// time of day gets that value; otherwise local time.
#pragma once
#include <cstdint>

namespace lum {

inline constexpr const char* kClockVariable = "LUM_TODAY";

// Today as an integer YYYYMMDD.
std::int32_t TodayInt();
// The time of day as an integer HHMMSS (0 when LUM_TODAY gives only a date).
std::int32_t NowTimeInt();
// True when y/m/d is a real calendar date.
bool IsRealDate(int year, int month, int day);
// True when v (YYYYMMDD) is a real calendar date.
bool IsRealDateInt(std::int64_t v);
// The calendar day `days` days after the real date `date` (YYYYMMDD; a
// negative count goes back).
std::int32_t AddDays(std::int32_t date, int days);

}  // namespace lum
