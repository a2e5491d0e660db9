// The field declarations of a grid: one parser for the field list of a
// grid's own query ("l_date|ftString|?", "a.vc_stock_code",
// "en_nbsyl|ftFloat|") and for the field types a column manager declares
// ("ftFloat|2|en_amount", "ftInteger|l_project_id"), and the shown text of a
// value of each type.
#pragma once
#include <string>
#include <string_view>

namespace lum {

enum class TFieldType { Unspecified, String, Integer, Float, Other };

struct TFieldSpec {
  std::string Name;  // the reply column: the part after the last "."
  TFieldType Type = TFieldType::Unspecified;
  std::string TypeText;  // "ftFloat", "ftString", ... as declared
  int Decimals = -1;     // "ftFloat" followed by a count; -1 none
};

// Tokens split at "|": the token starting with "ft" is the type ("ftFloat"
// may be followed by a token of digits, its decimals); "?" or an empty token
// changes nothing; any other token is the name.
TFieldSpec ParseFieldSpec(std::string_view text);

// The shown text of a server value: "ftFloat" with decimals the fixed form
// with commas, without decimals the shortest decimal form; "ftInteger" the
// rounded integer; anything else (and a value that is not a number) the text.
std::string FormatFieldValue(const TFieldSpec& fieldSpec, const std::string& raw);

// The value of `text` with commas removed and blanks trimmed; false when it
// is not a finite number.
bool ParseGridNumber(std::string_view text, double& value);

// The shortest decimal form of `value` without exponent ("12.5", "-3").
std::string GeneralDecimal(double value);

}  // namespace lum
