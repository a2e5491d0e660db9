/*
 * Turns the declared field lists into a TFieldSpec and server values into shown text.
 * ParseFieldSpec reads the "|"-separated tokens in one pass, remembering only whether the token
 * just before was a Float type. FormatFieldValue uses the spec's type and decimals to choose
 * between the raw text, a rounded integer, a comma-grouped fixed form and GeneralDecimal.
 * ParseGridNumber decides whether a value is a number at all; text that fails it is shown
 * unchanged.
 */
#include "host/controls/grid/field_list.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "host/lumutils.h"

namespace lum {

namespace {

bool AllDigits(std::string_view token) {
  if (token.empty()) return false;
  for (char c : token)
    if (c < '0' || c > '9') return false;
  return true;
}

TFieldType TypeOf(std::string_view text) {
  if (text == "ftString" || text == "ftWideString" || text == "ftFixedChar") return TFieldType::String;
  if (text == "ftInteger" || text == "ftSmallint" || text == "ftLargeint" || text == "ftWord") return TFieldType::Integer;
  if (text == "ftFloat" || text == "ftCurrency" || text == "ftBCD") return TFieldType::Float;
  return TFieldType::Other;
}

}  // namespace

TFieldSpec ParseFieldSpec(std::string_view text) {
  TFieldSpec fieldSpec;
  bool afterFloat = false;
  std::size_t start = 0;
  // The "<=" lets the loop see the empty token after a trailing "|"; "ftFloat|2|en_amount" gives
  // Type Float, Decimals 2 and Name "en_amount".
  while (start <= text.size()) {
    std::size_t end = text.find('|', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view token = text.substr(start, end - start);
    start = end + 1;
    // afterFloat is cleared on every token, so the digits must come right after the type: in
    // "ftFloat|?|2" the "2" becomes the name.
    const bool wasAfterFloat = afterFloat;
    afterFloat = false;
    if (token.empty() || token == "?") continue;
    if (wasAfterFloat && AllDigits(token)) {
      fieldSpec.Decimals = std::atoi(std::string(token).c_str());
      continue;
    }
    if (token.substr(0, 2) == "ft") {
      fieldSpec.TypeText = std::string(token);
      fieldSpec.Type = TypeOf(token);
      afterFloat = fieldSpec.Type == TFieldType::Float;
      continue;
    }
    const std::size_t dot = token.rfind('.');
    // The last token that is not a type wins as the name; "a.vc_stock_code" gives "vc_stock_code".
    fieldSpec.Name = std::string(dot == std::string_view::npos ? token : token.substr(dot + 1));
  }
  return fieldSpec;
}

bool ParseGridNumber(std::string_view text, double& value) {
  const std::string clean = CommaTrim(text);
  if (clean.empty()) return false;
  const char* first = clean.data();
  // from_chars does not take a leading "+", so it is skipped here; requiring ptr at the end
  // rejects trailing text such as "12abc".
  if (*first == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, clean.data() + clean.size(), value);
  return ec == std::errc() && ptr == clean.data() + clean.size() && std::isfinite(value);
}

std::string GeneralDecimal(double value) {
  // Negative zero compares equal to 0 and also gives "0".
  if (value == 0) return "0";
  char buffer[400];
  // Fixed form with no precision gives the shortest digits that read back to the same double; 400
  // bytes covers the widest finite double (about 310 digits).
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(value);
  return std::string(buffer, ptr);
}

std::string FormatFieldValue(const TFieldSpec& fieldSpec, const std::string& raw) {
  if (fieldSpec.Type != TFieldType::Float && fieldSpec.Type != TFieldType::Integer) return raw;
  double value = 0;
  if (!ParseGridNumber(raw, value)) return raw;
  // std::round rounds halves away from zero: "2.5" shows as "3" and "-2.5" as "-3".
  if (fieldSpec.Type == TFieldType::Integer) return GeneralDecimal(std::round(value));
  if (fieldSpec.Decimals >= 0) return FloatAsComma(value, fieldSpec.Decimals);
  return GeneralDecimal(value);
}

}  // namespace lum
