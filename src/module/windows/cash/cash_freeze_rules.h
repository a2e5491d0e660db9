// Rules of the cash freezing windows that do not depend on widgets: the
// window-side limit of an account freeze and the text form of an amount.
#pragma once
#include <cstdint>
#include <string>

namespace lum {

// An amount in whole cents, rounded half away from zero.
std::int64_t Cents(double amount);

// Why an account freeze or unfreeze of `amount` is refused, "" when it
// passes: "金额输入非法！" for an amount not above 0 (either direction);
// for a freeze (direction "1") "冻结金额超过可冻结金额！" when the amount is
// above `current` less `frozen`. Compared in cents, so float noise neither
// refuses the exact limit nor lets a cent more through.
std::string AccountFreezeRefusal(const std::string& direction, double amount, double current, double frozen);

// The shortest decimal text that reads back as `value` ("600", "600.01",
// "-3.5"): the general floating-point form requests carry.
std::string GeneralFloatText(double value);

}  // namespace lum

namespace lum {

// The first and last day (YYYYMMDD) of the calendar month before the month
// of `today`.
struct TMonthRange {
  std::int32_t first = 0, last = 0;
};
TMonthRange PreviousMonth(std::int32_t today);

// The text of a cash freeze record's flag ('1' "资金正冻结", '2' "冻结已取消",
// '3' "资金正解冻", '4' "解冻已取消"); any other value unchanged.
std::string CashBackFlagText(const std::string& flag);

}  // namespace lum
