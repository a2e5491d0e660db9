// Pieces shared by the .xlsx and .xls loaders of TSheetReader: the cell map,
// the bad-file signal and the number-format classes. Internal to lumsheet.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QIODevice;

namespace lum::sheet {

// Row r (1-based) at index r - 1: its non-empty cells as (column, text),
// by column.
using Cells = std::vector<std::vector<std::pair<int, std::string>>>;

constexpr int kMaxRow = 1048576;
constexpr int kMaxColumn = 16384;

// Raised inside the loaders; Open turns it into the one message of a bad file.
struct BadFile {};

// Stores a non-empty text at row, column (1-based); ignores cells outside
// the sheet limits.
void Put(Cells& cells, int row, int column, std::string text);

// How a number format shows a number.
enum class NumberKind { Plain, Date, Time };

// The class of a format code (UTF-8): a date when it shows a year or a day,
// a time of day when it shows only hours, minutes or seconds.
NumberKind KindOfFormatCode(std::string_view code);
// The class of a built-in format id.
NumberKind KindOfBuiltinFormat(int id);

// The text of a number shown in a format of `kind`: YYYYMMDD for dates,
// "HH:MM:SS" for times, otherwise TSheetReader::NumberText.
std::string NumberCellText(double v, NumberKind kind, bool date1904);

// What the cells of a .xlsx worksheet refer to.
struct XlsxContext {
  const std::vector<std::string>& shared;  // the shared string table
  const std::vector<NumberKind>& kinds;    // per cell style
  bool date1904;
};

// The text of a .xlsx cell of type `type` (attribute t) with its <v> value,
// its inline string and its style index (-1 for none).
std::string XlsxCellText(std::string_view type, const std::string& value, const std::string& inlineText, int style,
                         const XlsxContext& context);

// Reads the cells of a worksheet part as it streams from `part`. False,
// having read no cell, when the part is not UTF-8 (the caller then reads it
// with Qt's XML reader). Raises BadFile for malformed markup.
bool ScanSheetXml(QIODevice& part, const XlsxContext& context, Cells& cells);

// Reads the first worksheet of a zip-package workbook, refusing a part that
// inflates to more than `partLimit` bytes. Raises BadFile.
Cells LoadXlsx(const std::string& path, std::uint64_t partLimit);

// Reads the first worksheet of a compound-document workbook (BIFF8, and
// BIFF5 text in its code page). Raises BadFile.
Cells LoadXls(const std::string& path);

}  // namespace lum::sheet
