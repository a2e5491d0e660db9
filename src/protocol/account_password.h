// The scrambled form in which accounts' passwords ("vc_password") are stored:
// a 6-digit seed, then three decimal digits per GBK byte. The middleware
// writes it, the module reads it back.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace lum {

// Unscrambles a stored account password (UTF-8 result). A text shorter than
// 6 characters gives a fixed 27-character text of punctuation marks; a byte
// part whose length is not a multiple of 3 gives "". Raises Error (without
// the text) when the seed or a group is not decimal digits.
std::string DecodeAccountPassword(std::string_view stored);

// The stored form of `password` (UTF-8) for `seed` (0..999999): the inverse
// of DecodeAccountPassword. Raises Error for a seed out of range or text GBK
// cannot hold.
std::string EncodeAccountPassword(std::string_view password, std::uint32_t seed);

}  // namespace lum
