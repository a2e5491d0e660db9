#include "number.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace lum {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

void TrimZeros(std::string& s) {
  if (s.find('.') == std::string::npos) return;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
}

}  // namespace

std::string FormatNumber(double v) {
  if (std::isnan(v)) return "0";
  if (std::isinf(v)) return v > 0 ? "1e308" : "-1e308";
  char buf[512];
  if (std::fabs(v) < 1e15) {
    // Fixed notation rounded to 15 significant digits.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string g(buf);
    if (g.find('e') != std::string::npos) {
      // Small magnitudes: print enough decimals for 15 significant digits.
      int exp10 = v == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(v))));
      int decimals = std::min(340, std::max(0, 14 - exp10));
      std::snprintf(buf, sizeof buf, "%.*f", decimals, std::strtod(g.c_str(), nullptr));
      g = buf;
    }
    TrimZeros(g);
    if (g == "-0") g = "0";
    return g;
  }
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

double RoundDecimal(double v, int decimals) {
  if (!std::isfinite(v) || v == 0) return v;
  decimals = std::clamp(decimals, 0, 15);
  // A value that is already the double nearest to n / 10^decimals, with n of
  // at most 15 digits, reads to 15 digits as exactly that decimal, so the
  // rounding below gives it back unchanged. Most values rounded (the money
  // figures a booking writes, checked by the tables' rounding rules) are
  // such values: answered without formatting. The division is correctly
  // rounded, as strtod is.
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const double scale = kPowers[decimals];
  if (std::fabs(v) < 1e15 / scale) {
    const double n = std::nearbyint(v * scale);
    if (n / scale == v) return v;
  }
  // d.dddddddddddddde[+-]XX: the 15 significant digits and the exponent.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
  char digits[15];
  digits[0] = buf[0];
  std::memcpy(digits + 1, buf + 2, 14);
  const int exp10 = std::atoi(std::strchr(buf, 'e') + 1);
  const bool negative = v < 0;
  // Significant digits that lie before the rounding place.
  const int keep = exp10 + 1 + decimals;
  long long units = 0;
  if (keep >= 15) {
    std::snprintf(buf, sizeof buf, "%.14e", v);
    return std::strtod(buf, nullptr);
  }
  if (keep >= 0) {
    for (int i = 0; i < keep; ++i) units = units * 10 + (digits[i] - '0');
    if (digits[keep] >= '5') ++units;
  }
  if (units == 0) return negative ? -0.0 : 0.0;
  std::snprintf(buf, sizeof buf, "%s%llde-%d", negative ? "-" : "", units, decimals);
  return std::strtod(buf, nullptr);
}

std::string FormatFixed(double v, int decimals) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, RoundDecimal(v, decimals));
  std::string s(buf);
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

std::optional<std::int64_t> ParseInteger(std::string_view text, NumberError* why) {
  NumberError ignored;
  NumberError& error = why != nullptr ? *why : ignored;
  error = NumberError::NotANumber;
  std::string_view s = Trim(text);
  if (s.empty()) return std::nullopt;
  std::string_view body = s;
  bool neg = false;
  if (body.front() == '+' || body.front() == '-') {
    neg = body.front() == '-';
    body.remove_prefix(1);
  }
  size_t point = body.find('.');
  std::string_view digits = body.substr(0, point);
  if (point != std::string_view::npos) {
    std::string_view frac = body.substr(point + 1);
    if (frac.empty() || frac.find_first_not_of('0') != std::string_view::npos) return std::nullopt;
  }
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  error = NumberError::OutOfRange;
  std::uint64_t value = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
  if (neg) {
    if (value > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
    error = NumberError::None;
    return static_cast<std::int64_t>(0 - value);
  }
  if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  error = NumberError::None;
  return static_cast<std::int64_t>(value);
}

std::optional<double> ParseDouble(std::string_view text, NumberError* why) {
  NumberError ignored;
  NumberError& error = why != nullptr ? *why : ignored;
  error = NumberError::NotANumber;
  std::string_view s = Trim(text);
  if (s.empty()) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (p != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) return std::nullopt;
  // Beyond the doubles, or so small that it would be kept with fewer digits
  // than every other number (a subnormal): out of range, never rounded.
  if (ec == std::errc::result_out_of_range || (v != 0 && std::fabs(v) < DBL_MIN)) {
    error = NumberError::OutOfRange;
    return std::nullopt;
  }
  error = NumberError::None;
  return v;
}

}  // namespace lum
