// The framing of query texts and statement batches, and the daily serial
// number statements that batches share.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "sqltexts/sql_text.h"

namespace lum {

// Statement batch framing (6901).
inline constexpr const char* kBatchBegin = " SET transaction isolation level read uncommitted  begin transaction ";
inline constexpr const char* kBatchTest = " if @@error <> 0 rollback transaction else ";
inline constexpr const char* kBatchCommit = " commit transaction ";

// " set transaction isolation level read uncommitted " + body +
// " set transaction isolation level read committed ".
std::string FrameQuery(std::string_view body);
// The batch framing around `statements`: kBatchBegin, the statements, the
// error test, the commit and " SET transaction isolation level read
// committed ".
std::string FrameBatch(std::string_view statements);
// The statements that put the next daily serial number of `detailTable` for
// `date` into @i (1 for the first record of the date). Raises Error unless
// `date` is a real date.
std::string DailySerial(std::string_view detailTable, std::int32_t date);

}  // namespace lum
