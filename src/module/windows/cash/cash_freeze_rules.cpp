#include "module/windows/cash/cash_freeze_rules.h"

#include <charconv>
#include <cmath>

namespace lum {

std::int64_t Cents(double amount) { return std::llround(amount * 100.0); }

std::string AccountFreezeRefusal(const std::string& direction, double amount, double current, double frozen) {
  if (!(Cents(amount) > 0)) return "金额输入非法！";
  if (direction == "1" && Cents(amount) > Cents(current) - Cents(frozen)) return "冻结金额超过可冻结金额！";
  return {};
}

std::string GeneralFloatText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace lum
