// Number <-> text rules shared by packet fields, SQL literals and middleware
// replies.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lum {

// The general decimal form: at most 15 significant digits, trailing zeros and
// a trailing point trimmed, no exponent below 1e15 in magnitude, "-0" as "0".
std::string FormatNumber(double v);

// Rounds `v` to `decimals` places after the point (0..15), half away from
// zero, after first reading it to 15 significant digits so that binary noise
// cannot decide a tie: 1.005 -> 1.01, 2.675 -> 2.68, 0.125 -> 0.13,
// 0.12499 -> 0.12. Non-finite values come back unchanged; a value already
// carrying 15 or more significant digits up to that place is returned as read
// to 15 digits. This is the one decimal rounding of the system: displays,
// packets and bookings all use it, so they never disagree by a cent.
double RoundDecimal(double v, int decimals);

// Fixed form with `decimals` digits after the point, rounded by RoundDecimal
// (0.125 -> "0.13"); "-0.00" as "0.00".
std::string FormatFixed(double v, int decimals);

// Why a text was not read as a number.
enum class NumberError { None, NotANumber, OutOfRange };

// Parses decimal integer text with optional sign, surrounding spaces allowed.
// Integral decimal text such as "12.0" is accepted. nullopt when not a number
// or out of 64-bit range; `why`, when given, tells which.
std::optional<std::int64_t> ParseInteger(std::string_view text, NumberError* why = nullptr);

// Parses a decimal number (sign, digits, point, exponent), surrounding spaces
// allowed. nullopt when not a number, and when out of range: beyond the
// largest double, or not 0 and below the smallest normal double in
// magnitude (2.2250738585072014e-308; "1e-320" is out of range, "0e-400"
// is 0). `why`, when given, tells which.
std::optional<double> ParseDouble(std::string_view text, NumberError* why = nullptr);

}  // namespace lum
