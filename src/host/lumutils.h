// The host's utility functions that windows and reference objects call:
// dates, comma-grouped figures, the capital-numeral amount, "|"-separated
// item texts and their sorting, and the cutting of names to the byte width
// of their GBK form.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sqltexts/sql_text.h"

namespace lum {

// Today as YYYYMMDD, from the one clock (LUM_TODAY when set).
std::int32_t GetDate();
// "YYYY-MM-DD" of a date YYYYMMDD; raises Error unless it is a real date.
std::string IntToDate(std::int32_t yyyymmdd);

// "," after every third character counted from the right of a digit text,
// none at the front ("1234567" gives "1,234,567").
std::string InsertCommas(std::string_view digits);
// The text with every "," removed.
std::string RemoveCommas(std::string_view text);
// Fixed form with `decimals` digits (rounded by RoundDecimal) and commas in
// the integer part; "-" in front when the rounded value is not zero.
std::string FloatAsComma(double value, int decimals = 2);
// Decimal form with commas ("-1,234").
std::string IntAsComma(std::int64_t value);
// The text without commas and without surrounding blanks.
std::string CommaTrim(std::string_view text);
// The amount in Chinese capital numerals ("壹佰元整", "负叁元整",
// "壹元伍角"); "零" when the magnitude rounds to 0.00; above 100,000,000,000 the
// comma-grouped magnitude with two decimals instead of words. Cents are
// rounded by RoundDecimal. Raises Error for a NaN or infinite amount.
std::string FloatToCCurrency(double amount);

// Field `index` (0 = first) of `line` split at `separator`; empty when the
// line has fewer fields or the index is negative.
std::string GetField(std::string_view line, int index, char separator);
// The same as GetField.
std::string GetCol(std::string_view text, int index, char separator);
// `a` when `condition` holds, else `b`.
std::string SelectStr(bool condition, const std::string& a, const std::string& b);
// Index of the first item whose value (the text before the first "|", or
// the whole item without "|") equals `value`; -1 when none does.
int GetIndexByStr(const std::vector<std::string>& items, std::string_view value);

// Sorts `lines` by field `column` (GetField with `separator`): numerically
// when that field of every line, commas removed, is a number, otherwise by
// the byte codes of its GBK form (李 before 王 before 张 before 赵). `order` "1" gives descending order; anything else ascending.
// The sort is a quicksort and not stable.
void SortLines(std::vector<std::string>& lines, int column, char separator, std::string_view order);

// `text` cut to at most `maxBytes` bytes of its GBK form (ASCII one byte,
// every other character two), never splitting a character.
std::string CutGbk(std::string_view text, std::size_t maxBytes);

// Text helpers shared by the reference objects.
std::string Trim(std::string_view text);
// The first character of `text` (a whole UTF-8 sequence), or "" when empty.
std::string FirstChar(std::string_view text);

}  // namespace lum
