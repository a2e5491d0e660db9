/*
 * Gives today's date and time of day, either from LUM_TODAY or from the local clock, and checks
 * and shifts YYYYMMDD dates. TodayInt and NowTimeInt each read the variable again, so a change to
 * it shows at the next call, and a date and a time taken by two calls may come from different
 * moments.
 */
#include "clock.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "error.h"

namespace lum {
namespace {

struct Stamp {
  std::int32_t date;
  std::int32_t time;
};

bool AllDigits(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

Stamp Read() {
  // An empty variable counts as unset and falls through to the local clock.
  if (const char* v = std::getenv(kClockVariable); v != nullptr && *v != '\0') {
    size_t n = std::strlen(v);
    if ((n != 8 && n != 14) || !AllDigits(v, n))
      throw Error(std::string(kClockVariable) + " 必须是 YYYYMMDD 或 YYYYMMDDHHMMSS: " + v);
    std::int32_t date = std::stoi(std::string(v, 8));
    if (!IsRealDateInt(date)) throw Error(std::string(kClockVariable) + " 不是有效日期: " + v);
    // An 8-digit value gives time 0.
    std::int32_t time = n == 14 ? std::stoi(std::string(v + 8, 6)) : 0;
    return {date, time};
  }
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // localtime_r is the reentrant POSIX form.
  localtime_r(&t, &tm);
  // For 5 March 2024, tm_year 124 and tm_mon 2 give 20240305.
  return {(tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday,
          tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec};
}

}  // namespace

std::int32_t TodayInt() { return Read().date; }

std::int32_t NowTimeInt() { return Read().time; }

bool IsRealDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int max = kDays[month - 1];
  // Gregorian rule: 1900 is not a leap year, 2000 is.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && leap) max = 29;
  return day <= max;
}

bool IsRealDateInt(std::int64_t v) {
  // The range test keeps the parts within int before splitting; month or day 00 is then rejected
  // by IsRealDate.
  if (v < 10000101 || v > 99991231) return false;
  // For example, 20240229 splits into 2024, 2, 29, which is real because 2024 is a leap year.
  return IsRealDate(static_cast<int>(v / 10000), static_cast<int>(v / 100 % 100), static_cast<int>(v % 100));
}

}  // namespace lum

namespace lum {

std::int32_t AddDays(std::int32_t date, int days) {
  using namespace std::chrono;
  const year_month_day from{year{date / 10000}, month{static_cast<unsigned>(date / 100 % 100)},
                            day{static_cast<unsigned>(date % 100)}};
  // Counting through sys_days carries across months and years, e.g. 20240301 with -1 gives
  // 20240229.
  const year_month_day to{sys_days{from} + std::chrono::days{days}};
  return static_cast<int>(to.year()) * 10000 + static_cast<std::int32_t>(static_cast<unsigned>(to.month())) * 100 +
         static_cast<std::int32_t>(static_cast<unsigned>(to.day()));
}

}  // namespace lum
