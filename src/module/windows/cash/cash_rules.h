// Rules of the cash windows that do not depend on widgets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lum {

// The days of a day-by-day run from `begin` to `end` (each YYYYMMDD): the
// begin date and the following |end - begin| calendar days, in ascending
// order, weekends included. A reversed range thus runs forward from the
// begin date for as many days as the swapped range. Raises Error ("日期转换
// 错误：" + value) when a value is not a calendar date.
std::vector<std::int32_t> TransferDays(std::int32_t begin, std::int32_t end);

// Whether a business flag takes cash out of an account (the flags a
// withdrawal is tested against the available balance for).
bool IsDecreasingFlag(std::int32_t flag);

// The refusal of an account status for cash bookings: "" for "1" (normal);
// otherwise 资金帐号状态为"冻结", 不允该业务操作! with "冻结" for "2",
// "注销" for "3" and "未知" for anything else.
std::string AccountStatusRefusal(const std::string& status);

// An amount as the 64-bit four-decimal currency of the cash calls: times
// 10000, rounded to the nearest integer.
std::int64_t ToCurrency(double amount);

}  // namespace lum
