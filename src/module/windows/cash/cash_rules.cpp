#include "module/windows/cash/cash_rules.h"

#include <QDate>
#include <string>

#include "protocol/error.h"

namespace lum {
namespace {

QDate DateOf(std::int32_t value) {
  const QDate date(value / 10000, (value % 10000) / 100, value % 100);
  if (value <= 0 || !date.isValid()) throw Error("日期转换错误：" + std::to_string(value));
  return date;
}

std::int32_t IntOf(const QDate& date) { return date.year() * 10000 + date.month() * 100 + date.day(); }

}  // namespace

std::vector<std::int32_t> TransferDays(std::int32_t begin, std::int32_t end) {
  const QDate first = DateOf(begin);
  const QDate last = DateOf(end);
  const qint64 count = first.daysTo(last) < 0 ? -first.daysTo(last) : first.daysTo(last);
  std::vector<std::int32_t> days;
  days.reserve(static_cast<std::size_t>(count) + 1);
  for (qint64 i = 0; i <= count; ++i) days.push_back(IntOf(first.addDays(i)));
  return days;
}

}  // namespace lum
