// Conversion between the program's UTF-8 strings and GBK, the code page of
// packet text on the wire, DBF fields and instruction files.
#pragma once
#include <string>
#include <string_view>

namespace lum {

// Returns the GBK bytes of utf8. Raises Error naming `what` when the text is
// not valid UTF-8 or holds a character GBK cannot encode; never substitutes.
std::string ToGbk(std::string_view utf8, std::string_view what = {});

// Returns the UTF-8 text of GBK bytes. Invalid or truncated byte sequences
// come out as U+FFFD; never fails.
std::string FromGbk(std::string_view gbk);

// True when every byte is below 0x80 (the same bytes in GBK and UTF-8).
bool IsAscii(std::string_view bytes);

}  // namespace lum
