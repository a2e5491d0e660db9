/*
 * Wraps query bodies and statement batches in isolation and transaction framing, and builds the
 * daily serial statements. Its catalogue entry is the empty batch, with no menus.
 */
#include "sqltexts/framing.h"

#include <vector>

#include "sqltexts/catalogue.h"

namespace lum {

std::string FrameQuery(std::string_view body) {
  return std::string(kReadUncommitted) + std::string(body) + kReadCommitted;
}

std::string FrameBatch(std::string_view statements) {
  return std::string(kBatchBegin) + std::string(statements) + kBatchTest + kBatchCommit + kReadCommittedUpper;
}

std::string DailySerial(std::string_view detailTable, std::int32_t date) {
  std::string table(detailTable);
  // isnull turns a date's missing maximum into 0, so the first record of a date gets 1.
  return " declare @i int select @i = Max(l_serial_no) from " + table + " where l_date =" + SqlDate(date) +
         " select @i = isnull(@i,0) + 1";
}

namespace sqltexts {

void AddFramingTexts(std::vector<Entry>& out) {
  // The framing alone changes nothing: every operator may run it.
  out.push_back({"framing.batch", {}, {FrameBatch("")}});
}

}  // namespace sqltexts
}  // namespace lum
