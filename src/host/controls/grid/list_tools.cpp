/*
 * Holds the value tests and list operations the grids share: parsing dates and numbers, choosing
 * how a column sorts, the sorted row order, the filter match, column sums and tab-separated
 * copying. SortedOrder picks the kind once with SortKindOf. It then either sorts text keys through
 * SortLines or sorts positions by parsed value. SortKindOf, SortedOrder and SumText all read
 * numbers through NumberOf, which also accepts a trailing "%".
 */
#include "host/controls/grid/list_tools.h"

#include <QString>
#include <algorithm>
#include <optional>

#include "host/controls/grid/field_list.h"
#include "host/lumutils.h"

namespace lum {

namespace {

bool NumberOf(std::string_view text, double& value) {
  std::string number(text);
  while (!number.empty() && number.back() == ' ') number.pop_back();
  // Blanks after the "%" go first, then one "%" is dropped: "50% " parses as 50.
  if (!number.empty() && number.back() == '%') number.pop_back();
  return ParseGridNumber(number, value);
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

// Reads 1 to `most` digits at `at`.
std::optional<int> Digits(std::string_view text, std::size_t& at, std::size_t most) {
  const std::size_t start = at;
  int value = 0;
  while (at < text.size() && at - start < most && text[at] >= '0' && text[at] <= '9') value = value * 10 + (text[at++] - '0');
  if (at == start) return std::nullopt;
  return value;
}

bool Skip(std::string_view text, std::size_t& at, std::string_view what) {
  if (text.substr(at, what.size()) != what) return false;
  at += what.size();
  return true;
}

}  // namespace

bool ParseGridDate(std::string_view text, int& yyyymmdd) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  // The start was found, so find_last_not_of cannot be npos here; the slice drops blanks at both
  // ends.
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  std::size_t at = 0;
  const std::size_t yearStart = at;
  const auto year = Digits(text, at, 4);
  // Exactly four year digits: "25-1-10" fails, and "20250110" reads 2025 and then finds no
  // separator.
  if (!year || at - yearStart != 4) return false;
  std::string_view after;
  // The first separator that matches decides what must follow the month: the same one again, or
  // "月" after "年". So "2025/1-10" fails.
  for (std::string_view separator : {"-", "/", ".", "年"})
    if (Skip(text, at, separator)) {
      after = separator;
      break;
    }
  if (after.empty()) return false;
  const auto month = Digits(text, at, 2);
  if (!month || !Skip(text, at, after == "年" ? std::string_view("月") : after)) return false;
  const auto day = Digits(text, at, 2);
  if (!day) return false;
  if (after == "年") Skip(text, at, "日");
  if (at != text.size()) return false;
  // February allows 29 in every year, so "2023-02-29" is accepted as 20230229.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (*month < 1 || *month > 12 || *day < 1 || *day > kDays[*month - 1]) return false;
  // "2025年1月10日" gives 2025*10000 + 1*100 + 10 = 20250110.
  yyyymmdd = *year * 10000 + *month * 100 + *day;
  return true;
}

TSortKind SortKindOf(const std::vector<std::string>& texts) {
  bool dates = true, numbers = true, any = false;
  for (const std::string& text : texts) {
    if (IsBlank(text)) continue;
    any = true;
    int date = 0;
    double number = 0;
    // Each flag can only fall, and the loop stops at the first text that is neither a date nor a
    // number. A column of only blanks is Text.
    if (dates && !ParseGridDate(text, date)) dates = false;
    if (numbers && !NumberOf(text, number)) numbers = false;
    if (!dates && !numbers) return TSortKind::Text;
  }
  if (!any) return TSortKind::Text;
  return dates ? TSortKind::Date : TSortKind::Number;
}

std::vector<int> SortedOrder(const std::vector<std::string>& texts, bool descending) {
  std::vector<int> order(texts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  const TSortKind kind = SortKindOf(texts);
  if (kind == TSortKind::Text) {
    std::vector<std::string> keys;
    keys.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::string key = texts[i];
      std::replace(key.begin(), key.end(), '|', ' ');
      keys.push_back(key + "|" + std::to_string(i));
    }
    SortLines(keys, 0, '|', descending ? "1" : "2");
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = std::stoi(keys[i].substr(keys[i].rfind('|') + 1));
    return order;
  }
  // Empty texts are the lowest values.
  std::vector<std::optional<double>> values;
  values.reserve(texts.size());
  for (const std::string& text : texts) {
    int date = 0;
    double number = 0;
    // Blanks and texts that no longer parse both become empty values, which sort lowest.
    if (IsBlank(text)) values.emplace_back();
    else if (kind == TSortKind::Date && ParseGridDate(text, date)) values.emplace_back(date);
    else if (NumberOf(text, number)) values.emplace_back(number);
    else values.emplace_back();
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    // Descending swaps the operands. An empty value is before any present one, and two empties are
    // equal, so the stable sort keeps their order. Ascending ["3","","1"] gives [1,2,0].
    const auto& x = descending ? values[b] : values[a];
    const auto& y = descending ? values[a] : values[b];
    return y && (!x || *x < *y);
  });
  return order;
}

bool CellsMatch(const std::vector<std::string>& cells, std::string_view filter) {
  // Both the filter and each cell are compared as QString, so case folding also covers non-ASCII
  // letters.
  const QString wanted = QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).trimmed();
  if (wanted.isEmpty()) return true;
  for (const std::string& cell : cells)
    if (QString::fromStdString(cell).contains(wanted, Qt::CaseInsensitive)) return true;
  return false;
}

std::string SumText(const std::vector<std::string>& texts, int decimals) {
  double sum = 0;
  bool any = false;
  int places = 0;
  for (const std::string& text : texts) {
    double value = 0;
    if (!NumberOf(text, value)) continue;
    sum += value;
    any = true;
    // The places are the digits right after the first "." in texts that count as numbers:
    // "1,234.500%" shows 3. "1.5" and "2.25" sum to 3.75 with 2 places.
    const std::size_t point = text.find('.');
    if (point != std::string::npos) {
      const std::size_t end = text.find_first_not_of("0123456789", point + 1);
      places = std::max(places, static_cast<int>((end == std::string::npos ? text.size() : end) - point - 1));
    }
  }
  if (!any) return {};
  return FloatAsComma(sum, decimals >= 0 ? decimals : places);
}

std::string TabSeparated(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  auto addLine = [&](const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i) text += '\t';
      std::string field = fields[i];
      // Tabs and line breaks become blanks, so each row stays one line with fields in their
      // columns.
      std::replace_if(field.begin(), field.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
      text += field;
    }
    text += '\n';
  };
  addLine(header);
  for (const auto& row : rows) addLine(row);
  return text;
}

}  // namespace lum
