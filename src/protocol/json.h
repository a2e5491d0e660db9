// JSON text for the tools and the logs that write it.
#pragma once
#include <string>
#include <string_view>

namespace lum {

// `text` as a JSON string, quotes included: '"' and '\' escaped, line
// breaks and tabs as \n, \r, \t, every other control byte (and DEL) as
// \u00XX; bytes from 0x80 pass unchanged (the texts are UTF-8).
std::string JsonQuoted(std::string_view text);

}  // namespace lum
