/*
 * Implements the lum::fmt helpers. The amount formatters build a comma-grouped fixed form of the
 * magnitude through CommaFixed and add the sign themselves. The text helpers walk UTF-8 characters
 * through CharLength and Characters, so widths count characters rather than bytes. Amounts in
 * words, today's date, message boxes and the password codec are handed on to protocol and host
 * routines.
 */
#include "module/util/format/format.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "host/message_box.h"
#include "protocol/account_password.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "protocol/gbk.h"
#include "protocol/number.h"

namespace lum::fmt {
namespace {

// Fixed form of the magnitude with commas in the integer part.
std::string CommaFixed(double magnitude, int decimals) {
  // FormatFixed gives the rounded digits, and only the part before the point gets commas:
  // 1234567.891 with 2 decimals becomes "1234567.89", which turns into "1,234,567" followed by
  // ".89". With 0 decimals there is no point, so the whole text is grouped.
  std::string fixed = lum::FormatFixed(magnitude, decimals);
  std::size_t point = fixed.find('.');
  std::string out = InsertCommas(fixed.substr(0, point));
  if (point != std::string::npos) out += fixed.substr(point);
  return out;
}

// Gives the byte count of a UTF-8 character from its lead byte. A byte that starts no multi-byte
// form, such as a continuation byte, counts as one character.
std::size_t CharLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    // The min keeps a truncated last character inside the text, so a sequence cut off at the end
    // becomes one shorter view.
    std::size_t n = std::min(CharLength(static_cast<unsigned char>(text[i])), text.size() - i);
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}



}  // namespace

std::string AmountInWords(double amount) { return FloatToCCurrency(amount); }

std::string FormatAmount(double amount, bool threeDecimals) {
  std::string text = CommaFixed(std::fabs(amount), threeDecimals ? 3 : 2);
  // The sign threshold of -0.001 lies below anything that rounds to zero at 2 or 3 decimals, so
  // -0.0005 prints "0.00" rather than "-0.00".
  return amount < -0.001 ? "-" + text : text;
}

std::string FormatFixed(int decimals, double amount) {
  // Negative decimals are treated as 0.
  std::string text = CommaFixed(std::fabs(amount), std::max(0, decimals));
  return amount < 0 ? "-" + text : text;
}

std::string FormatInteger(double amount) {
  char buf[64];
  // Truncating the magnitude before %.0f keeps printf from rounding: 1234.99 gives "1234", which
  // becomes "1,234".
  std::snprintf(buf, sizeof buf, "%.0f", std::trunc(std::fabs(amount)));
  std::string text = InsertCommas(buf);
  return amount < 0 ? "-" + text : text;
}

std::string PadLeft(std::string_view text, std::string_view pad, int width) {
  std::vector<std::string_view> chars = Characters(text);
  std::size_t w = static_cast<std::size_t>(std::max(0, width));
  std::string out;
  // A longer text is cut to its first `width` characters, not bytes, so a multi-byte character is
  // never split.
  if (chars.size() > w) {
    for (std::size_t i = 0; i < w; ++i) out += chars[i];
    return out;
  }
  std::string padding = pad.empty() ? std::string(" ") : std::string(pad);
  std::size_t padChars = Characters(padding).size();
  out = std::string(text);
  std::size_t length = chars.size();
  // Only whole copies of the pad are prepended, so the result can pass `width`: "7" padded with
  // "ab" to width 4 counts 1, 3, 5 and gives "abab7".
  while (length < w) {
    out = padding + out;
    length += padChars;
  }
  return out;
}

std::string TextBefore(std::string_view text, char ch) {
  std::size_t p = text.find(ch);
  return p == std::string_view::npos ? std::string() : std::string(text.substr(0, p));
}

std::string TextAfter(std::string_view text, char ch) {
  std::size_t p = text.find(ch);
  return p == std::string_view::npos ? std::string() : std::string(text.substr(p + 1));
}

std::string FieldN(std::string_view text, char ch, int n) {
  std::string rest = std::string(text) + ch;
  // Each step drops one field. An n of 0 or below skips the loop and yields field 1, and the
  // appended `ch` makes sure the last field also ends in a separator.
  for (int i = 1; i < n; ++i) rest = TextAfter(rest, ch);
  return TextBefore(rest, ch);
}

std::string Choose(bool flag, const std::string& a, const std::string& b) { return flag ? a : b; }

char32_t FirstChar(std::string_view text) {
  if (text.empty()) return 0;
  auto lead = static_cast<unsigned char>(text[0]);
  std::size_t n = std::min(CharLength(lead), text.size());
  if (n == 1) return lead;
  // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and 0x07
  // for four. Each following byte then adds its low six bits.
  char32_t c = lead & (0xFF >> (n + 1));
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return c;
}

std::int32_t TodayInt() { return lum::TodayInt(); }

std::string AppDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // When the link cannot be read, the current directory "./" is returned.
  if (n <= 0) return "./";
  std::string path(buf, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

void ShowInfo(const std::string& message) { ShowInfoBox(message); }

void ShowWarning(const std::string& message) { ShowWarningBox(message); }

std::string DecodePassword(std::string_view stored) { return DecodeAccountPassword(stored); }

std::string EncodePassword(std::string_view password, std::uint32_t seed) {
  return EncodeAccountPassword(password, seed);
}

}  // namespace lum::fmt
