// A minimal workbook writer: one worksheet of number and text cells, in the
// Office Open XML form spreadsheet programs read, zipped with QuaZip.
#pragma once
#include <string>
#include <vector>

namespace lum {

struct TXlsxCell {
  std::string Text;  // UTF-8; for a number its decimal form
  bool Number = false;
};

// Writes `rows` (the first usually the header) into the first sheet
// "Sheet1" of a new workbook at `path`. Raises Error when the file cannot
// be written.
void WriteXlsx(const std::string& path, const std::vector<std::vector<TXlsxCell>>& rows);

}  // namespace lum
