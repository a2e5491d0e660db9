/*
 * Implements the host's text and number helpers: date formatting, comma grouping, Chinese
 * capital-numeral amounts, field access on separator-split lines, line sorting, and cutting UTF-8
 * text by GBK width. Private helpers in the anonymous namespace handle string replacement, zero
 * collapsing, UTF-8 lead-byte decoding and the paired quicksort that SortLines relies on. The
 * public functions keep no shared state.
 */
#include "host/lumutils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "protocol/clock.h"
#include "protocol/error.h"
#include "protocol/gbk.h"
#include "protocol/number.h"

namespace lum {
namespace {

// The search resumes after the inserted text, so a replacement is never rescanned. One pass over
// "零零零" gives "零零", which is why CollapseZeros repeats until nothing changes.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

void CollapseZeros(std::string& s) {
  for (;;) {
    std::string before = s;
    ReplaceAll(s, "零零", "零");
    if (s == before) return;
  }
}

// Gives the sequence length from the lead byte: 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx
// gives 4. Continuation and other bytes count as 1, so callers always advance.
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

// Hoare-style quicksort with the middle element as pivot. Every swap is applied to keys and lines
// together, so each line keeps its key. lo and hi must be valid indexes.
template <typename Key>
void QuickSort(std::vector<Key>& keys, std::vector<std::string>& lines, long lo, long hi) {
  long i = lo;
  long j = hi;
  Key pivot = keys[static_cast<std::size_t>((lo + hi) / 2)];
  do {
    while (keys[static_cast<std::size_t>(i)] < pivot) ++i;
    while (pivot < keys[static_cast<std::size_t>(j)]) --j;
    if (i <= j) {
      std::swap(keys[static_cast<std::size_t>(i)], keys[static_cast<std::size_t>(j)]);
      std::swap(lines[static_cast<std::size_t>(i)], lines[static_cast<std::size_t>(j)]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) QuickSort(keys, lines, lo, j);
  if (i < hi) QuickSort(keys, lines, i, hi);
}

// The sort key of a text: its GBK bytes, so that names sort as the code
// page orders them (李 before 王 before 张 before 赵); a text GBK cannot
// hold keeps its UTF-8 bytes.
std::string GbkSortKey(const std::string& text) {
  try {
    return ToGbk(text);
  } catch (const Error&) {
    return text;
  }
}

}  // namespace

std::int32_t GetDate() { return TodayInt(); }

std::string IntToDate(std::int32_t yyyymmdd) {
  if (!IsRealDateInt(yyyymmdd)) throw Error("日期[" + std::to_string(yyyymmdd) + "]无效");
  char buf[16];
  // Integer division splits the value: /10000 gives the year, /100 % 100 the month and % 100 the
  // day.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
  return buf;
}

std::string InsertCommas(std::string_view digits) {
  std::string out;
  std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A comma goes before index i when the number of digits from i to the end is a multiple of
    // three. For "1234", n is 4, so a comma precedes index 1, giving "1,234".
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string RemoveCommas(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ',') out += c;
  return out;
}

std::string FloatAsComma(double value, int decimals) {
  // The magnitude is formatted so that the sign is handled separately and never counts as a digit
  // for InsertCommas.
  std::string fixed = FormatFixed(std::fabs(value), decimals);
  std::size_t point = fixed.find('.');
  std::string result = InsertCommas(fixed.substr(0, point));
  if (point != std::string::npos) result += fixed.substr(point);
  // The sign is added only when a non-zero digit survives rounding: -0.001 with 2 decimals gives
  // "0.00", not "-0.00".
  if (value < 0 && fixed.find_first_not_of("0.") != std::string::npos) result = "-" + result;
  return result;
}

std::string IntAsComma(std::int64_t value) {
  std::string digits = std::to_string(value);
  // to_string puts "-" first. It is stripped before grouping and added back afterwards, so no
  // comma ever follows the sign.
  if (value < 0) return "-" + InsertCommas(digits.substr(1));
  return InsertCommas(digits);
}

std::string CommaTrim(std::string_view text) { return Trim(RemoveCommas(text)); }

std::string FloatToCCurrency(double amount) {
  static const char* const kNumerals[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
  static const char* const kUnits[] = {"万", "仟", "佰", "拾", "亿", "仟", "佰", "拾",
                                       "万", "仟", "佰", "拾", "元", "角", "分"};
  if (!std::isfinite(amount)) throw Error("金额不是有效的数字");
  double m = std::fabs(amount);
  // Magnitudes above 1e11 are returned as figures, and the sign of amount is not shown there.
  if (m > 100000000000.0) return FloatAsComma(m, 2);
  if (RoundDecimal(m, 2) < 0.01) return "零";  // as the cents read in figures
  std::string result = amount < 0 ? "负" : "";
  std::string digits = FormatFixed(m, 2);
  // Removing the point turns the amount into whole cents; for example, 100.00 gives "10000".
  digits.erase(digits.find('.'), 1);
  // Leading zeros are removed, but at least one digit stays; 0.05 becomes "5".
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  // Right-aligns the digits on kUnits so the last digit always gets 分. Five digits start at index
  // 10, which is 佰.
  std::size_t offset = 15 - digits.size();
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    text += kNumerals[digits[i] - '0'];
    text += kUnits[offset + i];
  }
  // For 100, the raw "壹佰零拾零元零角零分" becomes "壹佰零零元零零" here. The collapse then gives "壹佰零元零", the 零元
  // rule gives "壹佰元零", appending 整 gives "壹佰元零整", and the last rule gives "壹佰元整".
  for (const char* unit : {"零仟", "零佰", "零拾", "零角", "零分"}) ReplaceAll(text, unit, "零");
  CollapseZeros(text);
  ReplaceAll(text, "零亿", "亿");
  ReplaceAll(text, "亿零万", "亿零");
  ReplaceAll(text, "零万", "万");
  ReplaceAll(text, "亿零元", "亿元");
  ReplaceAll(text, "万零元", "万元");
  CollapseZeros(text);
  ReplaceAll(text, "零元", "元");
  ReplaceAll(text, "角零", "角");
  text += "整";
  ReplaceAll(text, "元零整", "元整");
  // 整 is kept only when it directly follows 元. For 1.50, the text "壹元伍角整" has no "元整", so the
  // function returns "壹元伍角".
  if (text.find("元整") == std::string::npos) text.erase(text.size() - std::string_view("整").size());
  return result + text;
}

std::string GetField(std::string_view line, int index, char separator) {
  if (index < 0) return {};
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    std::size_t p = line.find(separator, start);
    if (p == std::string_view::npos) return {};
    start = p + 1;
  }
  std::size_t end = line.find(separator, start);
  return std::string(line.substr(start, end == std::string_view::npos ? line.npos : end - start));
}

std::string GetCol(std::string_view text, int index, char separator) { return GetField(text, index, separator); }

std::string SelectStr(bool condition, const std::string& a, const std::string& b) { return condition ? a : b; }

int GetIndexByStr(const std::vector<std::string>& items, std::string_view value) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string_view item = items[i];
    // For an item without "|", find returns npos, so the whole item is compared.
    if (item.substr(0, item.find('|')) == value) return static_cast<int>(i);
  }
  return -1;
}

void SortLines(std::vector<std::string>& lines, int column, char separator, std::string_view order) {
  if (lines.empty()) return;
  std::vector<double> numbers;
  bool numeric = true;
  for (const auto& line : lines) {
    // A single field that is not a number switches the whole sort to text keys, and the numbers
    // collected so far are dropped.
    std::optional<double> v = ParseDouble(RemoveCommas(GetField(line, column, separator)));
    if (!v) {
      numeric = false;
      break;
    }
    numbers.push_back(*v);
  }
  long hi = static_cast<long>(lines.size()) - 1;
  if (numeric) {
    QuickSort(numbers, lines, 0, hi);
  } else {
    std::vector<std::string> keys;
    for (const auto& line : lines) keys.push_back(GbkSortKey(GetField(line, column, separator)));
    QuickSort(keys, lines, 0, hi);
  }
  // Descending order comes from reversing the ascending result, so lines with equal keys are also
  // reversed.
  if (order == "1") std::reverse(lines.begin(), lines.end());
}

std::string CutGbk(std::string_view text, std::size_t maxBytes) {
  std::size_t bytes = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = Utf8Length(static_cast<unsigned char>(text[i]));
    // Every multi-byte UTF-8 character counts as two GBK bytes. With maxBytes 3, "中文" keeps only
    // "中".
    std::size_t width = len == 1 ? 1 : 2;
    if (bytes + width > maxBytes) break;
    bytes += width;
    i += len;
  }
  // min guards against a final sequence cut short in the input, where i can pass the end of the
  // text.
  return std::string(text.substr(0, std::min(i, text.size())));
}

std::string Trim(std::string_view text) {
  // Only space, tab, CR and LF count as blanks.
  auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(b, e - b + 1));
}

std::string FirstChar(std::string_view text) {
  if (text.empty()) return {};
  // When the lead byte promises more bytes than remain, whatever is left is returned.
  return std::string(text.substr(0, std::min(text.size(), Utf8Length(static_cast<unsigned char>(text[0])))));
}

}  // namespace lum
