// Reads the first worksheet of a workbook file (.xlsx or .xls) as the texts
// a spreadsheet shows, without any spreadsheet program. Nothing in the file
// is ever run: formulas give the value stored with them.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lum {

class TSheetReader {
 public:
  static constexpr std::uint64_t kDefaultPartSizeLimit = 256ull << 20;

  // The most bytes one part of a .xlsx package may inflate to (256 MiB by
  // default); a larger part makes Open refuse the file instead of reading
  // on. Parts are parsed as they inflate, never held whole.
  void SetPartSizeLimit(std::uint64_t bytes) { partSizeLimit_ = bytes; }
  std::uint64_t PartSizeLimit() const { return partSizeLimit_; }

  // Reads every cell of the first worksheet in workbook order, replacing
  // what an earlier Open read. The format is recognised by the content
  // (zip: .xlsx; compound document: .xls). Raises lum::Error
  // "打开文件失败:" + path when the file cannot be read as a workbook; the
  // reader is then empty.
  void Open(const std::string& path);

  // The text of the cell at row, column (1-based; "" for an empty cell or one
  // outside the sheet), UTF-8:
  //   text and shared strings as stored;
  //   integral numbers below 1e15 as their digits ("4", not "4.0");
  //   other numbers in at most 15 significant digits without exponent;
  //   cells with a date format as YYYYMMDD, with a time-only format as
  //   "HH:MM:SS";
  //   booleans as "TRUE" / "FALSE";
  //   formulas as their stored value; error cells as "".
  std::string Cell(int row, int column) const;

  // The highest row / column number holding a non-empty cell (0 when the
  // sheet is empty).
  int RowCount() const { return rows_; }
  int ColumnCount() const { return columns_; }

  // The number text rule of Cell, exposed for callers that format numbers
  // the same way.
  static std::string NumberText(double v);
  // YYYYMMDD of a spreadsheet date serial (days since 1899-12-30, or since
  // 1904-01-01 in the 1904 date system); "" when out of range.
  static std::string DateText(double serial, bool date1904);

 private:
  // Row r at index r - 1: its non-empty cells as (column, text), by column.
  std::vector<std::vector<std::pair<int, std::string>>> cells_;
  std::uint64_t partSizeLimit_ = kDefaultPartSizeLimit;
  int rows_ = 0;
  int columns_ = 0;
};

}  // namespace lum
