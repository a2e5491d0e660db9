// Rules of the cash windows that do not depend on widgets.
#pragma once
#include <cstdint>
#include <vector>

namespace lum {

// The days of a day-by-day run from `begin` to `end` (each YYYYMMDD): the
// begin date and the following |end - begin| calendar days, in ascending
// order, weekends included. A reversed range thus runs forward from the
// begin date for as many days as the swapped range. Raises Error ("日期转换
// 错误：" + value) when a value is not a calendar date.
std::vector<std::int32_t> TransferDays(std::int32_t begin, std::int32_t end);

}  // namespace lum
