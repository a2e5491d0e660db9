// The module's formatting and text helpers: capital-numeral amounts,
// comma-grouped figures, "|"-separated lines and their sorting, the
// workstation date, small message boxes and the unscrambling of stored
// account passwords. The helpers the host's reference objects share
// (commas, fields, sorting, the GBK-width cut) are the host's own routines.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/lumutils.h"

namespace lum::fmt {

using lum::CutGbk;
using lum::GetField;
using lum::InsertCommas;
using lum::RemoveCommas;
using lum::SortLines;

// The amount in Chinese capital numerals ("壹佰元整", "壹万元零伍分",
// "负叁元整"); "零" when the magnitude rounds to 0.00; above 100,000,000,000 the
// digits of FormatAmount of the magnitude. Raises Error for a NaN or
// infinite amount. Every formatter here rounds by lum::RoundDecimal.
std::string AmountInWords(double amount);
// The magnitude with 2 (or 3) decimals and commas; "-" in front when the
// amount is below -0.001.
std::string FormatAmount(double amount, bool threeDecimals);
// The magnitude with `decimals` decimals (none for 0) and commas; "-" when
// the amount is below 0.
std::string FormatFixed(int decimals, double amount);
// The magnitude with its fraction cut off, with commas; "-" when below 0.
std::string FormatInteger(double amount);
// `text` cut to `width` characters when longer; otherwise `pad` (a blank
// when empty) put in front until it is at least `width` characters long.
std::string PadLeft(std::string_view text, std::string_view pad, int width);
// The part before / after the first `ch`; empty when `ch` does not occur.
std::string TextBefore(std::string_view text, char ch);
std::string TextAfter(std::string_view text, char ch);
// Field n (1 = first) of `text` split at `ch`; empty beyond the last field.
std::string FieldN(std::string_view text, char ch, int n);
// `a` when `flag` is set, else `b`.
std::string Choose(bool flag, const std::string& a, const std::string& b);
// The first character of `text`, or character 0 for an empty text.
char32_t FirstChar(std::string_view text);
// Today as YYYYMMDD, from the one clock.
std::int32_t TodayInt();
// The directory of the running executable, with its trailing "/".
std::string AppDir();
// Information / warning box with one OK button and the application's title.
void ShowInfo(const std::string& message);
void ShowWarning(const std::string& message);

// Unscrambles a stored account password: a 6-digit seed, then three digits
// per byte. A text shorter than 6 characters gives a fixed 27-character
// text of punctuation marks; a byte part whose length is not a multiple of 3
// gives "". Raises Error (without the text) when the seed or a group is not
// decimal digits.
std::string DecodePassword(std::string_view stored);
// The stored form of `password` for `seed` (0..999999): the inverse of
// DecodePassword. Raises Error for a seed out of range.
std::string EncodePassword(std::string_view password, std::uint32_t seed);

}  // namespace lum::fmt
