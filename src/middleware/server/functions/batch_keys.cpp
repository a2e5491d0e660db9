#include "middleware/server/functions/batch_keys.h"

#include "middleware/db/schema.h"
#include "middleware/db/storage.h"
#include "middleware/server/functions/books.h"

namespace lum::mw {
namespace {

using mwdb::Statement;

const std::string& Table() {
  static const std::string name = mwdb::Sys("batchkeys");
  return name;
}

}  // namespace

BatchKey::BatchKey(CallContext& call, TUnpackSection& request, std::int32_t function)
    : call_(call), key_(books::TextOr(request, "vc_batch_key", "")), function_(function) {
  if (key_.size() > 128) books::Refuse(books::kBadArgument, "批次键长度超过128");
}

std::optional<std::int64_t> BatchKey::Lookup(const std::string& key) {
  std::int64_t function = 0, serial = 0;
  try {
    static const std::string sql = "select l_function, l_serial_no from " + Table() + " where vc_batch_key = ?";
    Statement q(call_.db, sql);
    q.Bind(1, key);
    if (!q.Step()) return std::nullopt;
    function = q.Int(0);
    serial = q.Int(1);
  } catch (const mwdb::DbError& e) {
    // A database made before the key table existed lacks it; the request
    // fails whole instead of booking without its key.
    if (e.Kind() != mwdb::Failure::Other) throw;
    throw Error("批次键表lumwinsql2..batchkeys不可用（数据库可能建于批次键之前）：" + std::string(e.what()));
  }
  if (function != function_)
    books::Refuse(books::kBadArgument, "批次键[" + key_ + "]已用于功能" + std::to_string(function));
  return serial;
}

std::optional<Reply> BatchKey::Repeat() {
  if (key_.empty()) return std::nullopt;
  const auto serial = Lookup(key_);
  if (!serial) return std::nullopt;
  return Reply{0, EncodeRows({"l_serial_no", "c_repeated"}, {{std::to_string(*serial), "1"}})};
}

namespace {
// The key of line `line` (from 2 on) of a keyed request of several lines.
std::string LineKey(const std::string& key, std::size_t line) { return key + '\x01' + std::to_string(line); }
}  // namespace

std::optional<Reply> BatchKey::RepeatLines() {
  if (key_.empty()) return std::nullopt;
  auto serial = Lookup(key_);
  if (!serial) return std::nullopt;
  std::vector<std::vector<std::optional<std::string>>> rows;
  for (std::size_t line = 2; serial; ++line) {
    rows.push_back({std::to_string(*serial), "1"});
    serial = Lookup(LineKey(key_, line));
  }
  return Reply{0, EncodeRows({"l_serial_no", "c_repeated"}, rows)};
}

void BatchKey::Store(std::int64_t serial) {
  if (key_.empty()) return;
  Store(serial, books::BusinessDate(call_.db));
}

void BatchKey::Store(std::int64_t serial, std::int32_t businessDate) {
  if (key_.empty()) return;
  Insert(key_, serial, businessDate);
}

void BatchKey::StoreLines(const std::vector<std::int64_t>& serials) {
  if (key_.empty() || serials.empty()) return;
  const std::int32_t date = books::BusinessDate(call_.db);
  Insert(key_, serials.front(), date);
  for (std::size_t i = 1; i < serials.size(); ++i) Insert(LineKey(key_, i + 1), serials[i], date);
}

void BatchKey::Insert(const std::string& key, std::int64_t serial, std::int32_t businessDate) {
  static const std::string sql =
      "insert into " + Table() + " (vc_batch_key, l_date, l_function, l_op_code, l_serial_no) values (?, ?, ?, ?, ?)";
  Statement ins(call_.db, sql);
  ins.Bind(1, key).Bind(2, businessDate).Bind(3, function_).Bind(4, call_.opCode).Bind(5, serial);
  try {
    ins.Run();
  } catch (const mwdb::DbError& e) {
    // The same key booked side by side (writers that do not take turns, on
    // other links than this one's): the other booking committed it first.
    // This one runs again from the start and answers the other's serial.
    if (e.Kind() != mwdb::Failure::Constraint) throw;
    throw mwdb::DbError(mwdb::Failure::Retry, e.what());
  }
}

}  // namespace lum::mw
