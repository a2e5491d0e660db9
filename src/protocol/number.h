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

// Parses decimal integer text with optional sign, surrounding spaces allowed.
// Integral decimal text such as "12.0" is accepted. nullopt when not a number
// or out of 64-bit range.
std::optional<std::int64_t> ParseInteger(std::string_view text);

// Parses a decimal number (sign, digits, point, exponent), surrounding spaces
// allowed. nullopt when not a number.
std::optional<double> ParseDouble(std::string_view text);

}  // namespace lum
