// SQL texts of the module: the quoting routine, the numeric-literal and date
// routines, the framing of query texts and statement batches
// (sqltexts/framing.h, shared with the host and the middleware's registry).
#pragma once
#include <string>
#include <string_view>

#include "sqltexts/framing.h"
#include "sqltexts/sql_text.h"

namespace lum {

// The module's name of the one quoting routine (StrToSQLStr): "'" + text
// with every "'" doubled + "'"; raises Error for bytes 0x00 and 0x01.
std::string QuoteStr(std::string_view text);

}  // namespace lum
