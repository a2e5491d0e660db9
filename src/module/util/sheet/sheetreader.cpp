/*
 * Implements TSheetReader and the helpers its two loaders share. Open looks at the first eight
 * bytes to choose the zip loader or the compound-document loader. Both fill a Cells map through
 * Put, and Open turns any BadFile into the one error message. The format-class helpers and
 * NumberCellText turn stored numbers into date, time or number text. Cell finds a cell by a binary
 * search over its column-sorted row.
 */
#include "module/util/sheet/sheetreader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "protocol/error.h"
#include "protocol/number.h"
#include "module/util/sheet/sheet_cells.h"

namespace lum {
namespace sheet {

// Loaders usually write cells left to right, so appending past the last column is the fast path.
// Otherwise a binary search keeps the row sorted: a repeated column replaces its text, a new one
// is inserted (writing column 2 into [1,3] gives [1,2,3]).
void Put(Cells& cells, int row, int column, std::string text) {
  if (text.empty() || row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn) return;
  if (cells.size() < std::size_t(row)) cells.resize(std::size_t(row));
  auto& line = cells[std::size_t(row) - 1];
  if (line.empty() || line.back().first < column) {
    line.emplace_back(column, std::move(text));
    return;
  }
  auto it = std::lower_bound(line.begin(), line.end(), column,
                             [](const std::pair<int, std::string>& cell, int c) { return cell.first < c; });
  if (it != line.end() && it->first == column)
    it->second = std::move(text);
  else
    line.emplace(it, column, std::move(text));
}

// Only the first section, before ';', is classed. Quoted and backslash-escaped characters are
// skipped. A lone 'm' decides nothing, as it may be month or minute. For example, "yyyy-mm-dd" is
// a Date at its 'y', "h:mm" and "[h]:mm" are Time, and "[Red]0.00" is Plain; an unclosed '[' ends
// the scan.
NumberKind KindOfFormatCode(std::string_view code) {
  bool quoted = false, escaped = false, time = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (escaped) {
      escaped = false;
      continue;
    }
    if (quoted) {
      quoted = c != '"';
      continue;
    }
    if (c == '\\') {
      escaped = true;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      // "[h]", "[mm]", "[ss]": elapsed time; anything else (colours,
      // conditions, locales) shows no date part.
      std::size_t close = code.find(']', i);
      if (close == std::string_view::npos) break;
      std::string_view inner = code.substr(i + 1, close - i - 1);
      if (!inner.empty() && inner.find_first_not_of("hHmMsS") == std::string_view::npos) time = true;
      i = close;
    } else if (c == ';') {
      break;
    } else if (c == 'y' || c == 'Y' || c == 'd' || c == 'D') {
      return NumberKind::Date;
    } else if (c == 'h' || c == 'H' || c == 's' || c == 'S') {
      time = true;
    }
  }
  return time ? NumberKind::Time : NumberKind::Plain;
}

// Time is tested first, so ids 32 to 35, 55 and 56, which fall in both lists, class as Time.
NumberKind KindOfBuiltinFormat(int id) {
  if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 || id == 56)
    return NumberKind::Time;
  if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return NumberKind::Date;
  return NumberKind::Plain;
}

// A time keeps only the fraction of the day, rounded to whole seconds. The modulo makes a fraction
// that rounds up to 86400 s read "00:00:00"; 0.5732639 gives 49530 s, "13:45:30". A date DateText
// rejects, or a time out of range, falls back to NumberText.
std::string NumberCellText(double v, NumberKind kind, bool date1904) {
  if (kind == NumberKind::Date) {
    std::string date = TSheetReader::DateText(v, date1904);
    if (!date.empty()) return date;
  } else if (kind == NumberKind::Time && std::isfinite(v) && v >= 0 && v < 2958466) {
    long long seconds = std::llround((v - std::floor(v)) * 86400) % 86400;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return buf;
  }
  return TSheetReader::NumberText(v);
}

namespace {

}  // namespace
}  // namespace sheet

using namespace sheet;

// Numbers of 1e15 and above: "%.14e" yields 15 significant digits, and the mantissa's digits, with
// sign and point skipped, are padded with zeros to exponent + 1. So 6222021234567890123 becomes
// "622202123456789" and then "6222021234567890000".
std::string TSheetReader::NumberText(double v) {
  if (!std::isfinite(v)) return {};
  if (std::fabs(v) < 1e15) return FormatNumber(v);
  // 15 significant digits, then zeros up to the decimal point.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", v);
  std::string s(buf);
  std::size_t e = s.find('e');
  int exponent = std::atoi(s.c_str() + e + 1);
  std::string digits;
  for (std::size_t i = 0; i < e; ++i)
    if (s[i] >= '0' && s[i] <= '9') digits += s[i];
  digits.resize(std::size_t(exponent) + 1, '0');
  return (v < 0 ? "-" : "") + digits;
}

// The fraction is dropped, so 45366.99 is 20240315.
std::string TSheetReader::DateText(double serial, bool date1904) {
  using namespace std::chrono;
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return {};
  int days = int(std::floor(serial));
  sys_days day;
  if (date1904) {
    day = sys_days{year{1904} / January / 1} + std::chrono::days{days};
  } else {
    // The 1900 system counts a 29 February 1900 that never was (serial 60).
    if (days == 60) return "19000229";
    if (days < 1) return {};
    // Serials up to 59 count from 31 December 1899 and those above 60 from the 30th, which absorbs
    // the phantom leap day: 1 is 19000101 and 61 is 19000301.
    day = sys_days{year{1899} / December / (days < 60 ? 31 : 30)} + std::chrono::days{days};
  }
  year_month_day ymd{day};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
  return buf;
}

// The old cells are cleared first and the new ones are built in a local, so a failed Open leaves
// the reader empty. Only BadFile becomes the message; any other exception passes through as it is.
void TSheetReader::Open(const std::string& path) {
  cells_.clear();
  rows_ = columns_ = 0;
  Cells cells;
  try {
    char magic[8] = {};
    std::ifstream in(path, std::ios::binary);
    // A file shorter than eight bytes fails the read and counts as a bad file.
    if (!in.read(magic, sizeof magic)) throw BadFile{};
    in.close();
    if (std::memcmp(magic, "PK\x03\x04", 4) == 0)
      cells = LoadXlsx(path, partSizeLimit_);
    else if (std::memcmp(magic, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0)
      cells = LoadXls(path);
    else
      throw BadFile{};
  } catch (const BadFile&) {
    throw Error("打开文件失败:" + path);
  }
  rows_ = int(cells.size());
  // Rows are sorted by column, so each row's last cell holds its highest column.
  for (const auto& line : cells)
    if (!line.empty()) columns_ = std::max(columns_, line.back().first);
  cells_ = std::move(cells);
}

// Any column value is safe here: the lower_bound simply finds no match.
std::string TSheetReader::Cell(int row, int column) const {
  if (row < 1 || std::size_t(row) > cells_.size()) return {};
  const auto& line = cells_[std::size_t(row) - 1];
  auto it = std::lower_bound(line.begin(), line.end(), column,
                             [](const std::pair<int, std::string>& cell, int c) { return cell.first < c; });
  return it != line.end() && it->first == column ? it->second : std::string();
}

}  // namespace lum
