/*
 * Turns YYYYMMDD integers into day runs and decides whether a business flag decreases cash,
 * whether an account status refuses a booking and how an amount scales to currency.
 */
#include "module/windows/cash/cash_rules.h"

#include <QDate>
#include <cmath>
#include <string>

#include "protocol/error.h"

namespace lum {
namespace {

QDate DateOf(std::int32_t value) {
  const QDate date(value / 10000, (value % 10000) / 100, value % 100);
  // Zero or negative values are refused, and so are impossible dates such as 20250230 that QDate
  // marks invalid.
  if (value <= 0 || !date.isValid()) throw Error("日期转换错误：" + std::to_string(value));
  return date;
}

std::int32_t IntOf(const QDate& date) { return date.year() * 10000 + date.month() * 100 + date.day(); }

}  // namespace

std::vector<std::int32_t> TransferDays(std::int32_t begin, std::int32_t end) {
  const QDate first = DateOf(begin);
  const QDate last = DateOf(end);
  // The absolute day count, so 20250130 to 20250201 gives 20250130, 20250131 and 20250201, while
  // 20250201 to 20250130 gives 20250201 to 20250203.
  const qint64 count = first.daysTo(last) < 0 ? -first.daysTo(last) : first.daysTo(last);
  std::vector<std::int32_t> days;
  days.reserve(static_cast<std::size_t>(count) + 1);
  for (qint64 i = 0; i <= count; ++i) days.push_back(IntOf(first.addDays(i)));
  return days;
}


bool IsDecreasingFlag(std::int32_t flag) {
  static const std::string kDecreasing = "20301, 20305, 20309, 20311, 20313, 20315, 20316, 20317, 20322, 20323, 20324, 20325";
  // Tests whether the flag's decimal text occurs in the comma-separated list.
  return kDecreasing.find(std::to_string(flag)) != std::string::npos;
}

std::string AccountStatusRefusal(const std::string& status) {
  if (status == "1") return {};
  const char* text = status == "2" ? "冻结" : status == "3" ? "注销" : "未知";
  return std::string("资金帐号状态为\"") + text + "\", 不允该业务操作!";
}

// Example: 12.34 becomes 123400.
std::int64_t ToCurrency(double amount) { return std::llround(amount * 10000.0); }

}  // namespace lum
