// Writing values into SQL texts (shared by the module, the host and the
// middleware's statement registry). Every text spliced into a statement goes
// through StrToSQLStr; numbers through SqlInt/SqlNumber; dates through
// SqlDate. For ordinary values the result is what plain concatenation would
// give, so the texts stay byte for byte those the server expects.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace lum {

// Isolation framing of query texts, in the two spellings the texts use.
inline constexpr const char* kReadUncommitted = " set transaction isolation level read uncommitted ";
inline constexpr const char* kReadCommitted = " set transaction isolation level read committed ";
inline constexpr const char* kReadUncommittedUpper = " SET transaction isolation level read uncommitted ";
inline constexpr const char* kReadCommittedUpper = " SET transaction isolation level read committed ";

// The one quoting routine: "'" + text with every "'" doubled + "'". Raises
// Error when the text holds byte 0x00 or 0x01 (they cannot travel in a
// packet and would cut the text short).
std::string StrToSQLStr(std::string_view text);
// The module's name of the same routine.
inline std::string QuoteStr(std::string_view text) { return StrToSQLStr(text); }

// Decimal text of an integer; a negative value is written plainly ("-1").
std::string SqlInt(std::int64_t value);
// An integer written after a "-" or "+" of the text: negative values in
// parentheses ("(-1)"), so that two minus signs never meet.
std::string SqlIntAfterSign(std::int64_t value);
// A number in the general decimal form (FormatNumber). Raises Error for NaN
// and infinities.
std::string SqlNumber(double value);
// SqlNumber with negative values in parentheses, for use after "-" or "+".
std::string SqlNumberAfterSign(double value);
// A date YYYYMMDD as its 8 digits. Raises Error unless the value is a real
// calendar date.
std::string SqlDate(std::int64_t yyyymmdd);
// A comma-separated list of integer ids, each rewritten by SqlInt and joined
// by ","; blanks around the ids are dropped. Raises Error when an element is
// not an integer. An empty or blank list gives "".
std::string SqlIdList(std::string_view ids);

}  // namespace lum
