#include "middleware/server/functions/batch_keys.h"

#include <chrono>

#include "middleware/db/schema.h"
#include "middleware/server/functions/books.h"

namespace lum::mw {
namespace {

using mwdb::Statement;

const std::string& Table() {
  static const std::string name = mwdb::Sys("batchkeys");
  return name;
}

// The key table lives beside the system data and is reachable by no SQL
// text; it is made with the first keyed booking of a database.
void EnsureTable(mwdb::Conn* db) {
  mwdb::Exec(db, "create table if not exists " + Table() +
                     " (vc_batch_key TEXT NOT NULL PRIMARY KEY, l_date INTEGER NOT NULL, l_function INTEGER NOT "
                     "NULL, l_op_code INTEGER NOT NULL, l_serial_no INTEGER NOT NULL)");
  mwdb::Exec(db, "create index if not exists batchkeys_by_date on " + Table() + " (l_date)");
}

// `date` (YYYYMMDD) moved back by `days` calendar days.
std::int64_t DaysBefore(std::int64_t date, int days) {
  using namespace std::chrono;
  const year_month_day ymd{year{static_cast<int>(date / 10000)}, month{static_cast<unsigned>(date / 100 % 100)},
                           day{static_cast<unsigned>(date % 100)}};
  if (!ymd.ok()) return 0;
  const year_month_day back{sys_days{ymd} - std::chrono::days{days}};
  return static_cast<int>(back.year()) * 10000LL + static_cast<unsigned>(back.month()) * 100LL +
         static_cast<unsigned>(back.day());
}

}  // namespace

BatchKey::BatchKey(CallContext& call, TUnpackSection& request, std::int32_t function)
    : call_(call), key_(books::TextOr(request, "vc_batch_key", "")), function_(function) {
  if (key_.size() > 128) books::Refuse(books::kBadArgument, "批次键长度超过128");
}

std::optional<Reply> BatchKey::Repeat() {
  if (key_.empty()) return std::nullopt;
  EnsureTable(call_.db);
  Statement q(call_.db, "select l_function, l_serial_no from " + Table() + " where vc_batch_key = ?");
  q.Bind(1, key_);
  if (!q.Step()) return std::nullopt;
  const std::int64_t function = q.Int(0), serial = q.Int(1);
  if (function != function_)
    books::Refuse(books::kBadArgument, "批次键[" + key_ + "]已用于功能" + std::to_string(function));
  return Reply{0, EncodeRows({"l_serial_no", "c_repeated"}, {{std::to_string(serial), "1"}})};
}

void BatchKey::Store(std::int64_t serial) {
  if (key_.empty()) return;
  const std::int32_t today = books::BusinessDate(call_.db);
  Statement purge(call_.db, "delete from " + Table() + " where l_date < ?");
  purge.Bind(1, DaysBefore(today, kBatchKeyDays));
  purge.Run();
  Statement ins(call_.db, "insert into " + Table() +
                              " (vc_batch_key, l_date, l_function, l_op_code, l_serial_no) values (?, ?, ?, ?, ?)");
  ins.Bind(1, key_).Bind(2, today).Bind(3, function_).Bind(4, call_.opCode).Bind(5, serial);
  ins.Run();
}

}  // namespace lum::mw
