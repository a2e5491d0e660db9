/*
 * Composes SQL texts from the shared text library: quoting, wrapping a query or a statement batch
 * in its framing constants, and a next-serial fragment.
 */
#include "module/server/sql.h"

namespace lum {

std::string QuoteStr(std::string_view text) { return StrToSQLStr(text); }

std::string FrameQuery(std::string_view body) {
  return std::string(kReadUncommitted) + std::string(body) + kReadCommitted;
}

std::string FrameBatch(std::string_view statements) {
  return std::string(kBatchBegin) + std::string(statements) + kBatchTest + kBatchCommit + kReadCommittedUpper;
}

// The fragment leaves @i as the date's highest l_serial_no plus one, so 1 when no row has that
// date.
std::string DailySerial(std::string_view detailTable, std::int32_t date) {
  std::string table(detailTable);
  return " declare @i int select @i = Max(l_serial_no) from " + table + " where l_date =" + SqlDate(date) +
         " select @i = isnull(@i,0) + 1";
}

}  // namespace lum
