// What the grids share for the operator's own use of a list: the order a
// header click gives, the filter's match, the sum of a totals cell and the
// tab-separated text Ctrl+C copies. None of it changes the rows a window
// reads; it only orders, hides or reports them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace lum {

// A date as the grids show it with separators: "2025-01-10", "2025/1/10",
// "2025.01.10" or "2025年1月10日" -> 20250110. False for anything else,
// including a month or day out of range. Plain "20250110" is a number and
// sorts as one.
bool ParseGridDate(std::string_view text, int& yyyymmdd);

// How a column sorts: as dates when every non-empty text is a date, else as
// numbers when every non-empty text is a number (commas and a trailing "%"
// allowed, "1,000.50" is 1000.5), else as text.
enum class TSortKind { Text, Number, Date };
TSortKind SortKindOf(const std::vector<std::string>& texts);

// The positions of `texts` in the order a sorted column shows them (new
// position -> old). Dates and numbers compare by value with empty texts
// lowest, equal values keeping their order; text sorts as the kit's lists
// always have (SortLines).
std::vector<int> SortedOrder(const std::vector<std::string>& texts, bool descending);

// Whether any of `cells` contains `filter`, ignoring case; an empty or blank
// filter matches every row.
bool CellsMatch(const std::vector<std::string>& cells, std::string_view filter);

// The sum of the numbers among `texts` with commas, in `decimals` places, or
// with as many places as the most any text shows when `decimals` < 0. "" when
// no text is a number.
std::string SumText(const std::vector<std::string>& texts, int decimals);

// The header line and the rows, fields joined by tabs and lines by "\n"
// (tabs and line breaks inside a field become blanks).
std::string TabSeparated(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows);

}  // namespace lum
