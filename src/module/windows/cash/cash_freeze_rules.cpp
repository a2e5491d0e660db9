/*
 * Checks an account freeze amount against its limit, writes amounts as text, and works out the
 * previous month's date range and the freeze flag captions.
 */
#include "module/windows/cash/cash_freeze_rules.h"

#include <charconv>
#include <cmath>

namespace lum {

std::int64_t Cents(double amount) { return std::llround(amount * 100.0); }

std::string AccountFreezeRefusal(const std::string& direction, double amount, double current, double frozen) {
  if (!(Cents(amount) > 0)) return "金额输入非法！";
  // Example: current 1000.00 and frozen 400.00 leave 60000 cents, so 600.00 passes and 600.01 is
  // refused.
  if (direction == "1" && Cents(amount) > Cents(current) - Cents(frozen)) return "冻结金额超过可冻结金额！";
  return {};
}

std::string GeneralFloatText(double value) {
  char buffer[64];
  // std::to_chars without a format gives the shortest text that reads back as the same double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace lum

namespace lum {

TMonthRange PreviousMonth(std::int32_t today) {
  int year = today / 10000;
  // Example: 20250115 gives month 0, which becomes December 2024, so the range is {20241201,
  // 20241231}.
  int month = today / 100 % 100 - 1;
  if (month == 0) {
    month = 12;
    --year;
  }
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian leap rule, so 20240315 gives {20240201, 20240229}.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = month == 2 && leap ? 29 : kDays[month - 1];
  const std::int32_t base = year * 10000 + month * 100;
  return {base + 1, base + last};
}

std::string CashBackFlagText(const std::string& flag) {
  if (flag == "1") return "资金正冻结";
  if (flag == "2") return "冻结已取消";
  if (flag == "3") return "资金正解冻";
  if (flag == "4") return "解冻已取消";
  return flag;
}

}  // namespace lum
