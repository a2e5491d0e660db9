// TClassDxTree: declares the columns of one result grid, turns each row of a
// reply section into a display line (codes translated to captions, numbers
// formatted), keeps the grid's sort over reloads and reads cells by field
// name. Kinds: "N" integer, "C" text, "F" amount with given decimals, "A"
// amount with AmountDecimals, "P" price with PriceDecimals, "%" percentage.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/controls/grid/treelist.h"

namespace lum {

class TUnpackSection;

struct TColumnRec {
  std::string FieldName;
  std::string Caption;
  std::uint8_t Flag = 0;
  char Kind = 'C';
  std::int32_t Decimals = 0;  // only for "F", "A", "P", "%"
  std::int32_t DictKey = 0;   // > 0 data dictionary, < 0 integer dictionary (negated), 0 none
};

// The caption of a field name, or the field name of a caption, through the
// table of 25 well-known fields; "" when the text is not in the table.
std::string CaptionOfField(const std::string& field);
std::string FieldOfCaption(const std::string& caption);

class TClassDxTree {
 public:
  // The grid is not owned. The first construction with a host context reads
  // the decimals of amounts (configuration 9005) and prices (9006) once.
  explicit TClassDxTree(TdxTreeList* grid);

  void AddColumn(const std::string& fieldName, const std::string& caption, bool visible, std::int32_t dictKey,
                 int bandIndex, int width, int decimals, const std::string& kind, std::uint8_t flag = 0);
  // A hidden raw column "_M_" + field (kind "C") for every column that shows
  // a translated or formatted value.
  void AddRawColumns();

  // One display line of the section's current row: a value and "|" per
  // column record. Raises Error when the section lacks a field.
  std::string FormatRow(const TUnpackSection& section) const;
  // Clears `lines` and adds a line per row of the section from the first.
  void FillLines(TUnpackSection& section, std::vector<std::string>& lines) const;
  // Replaces the grid's rows by the section's, keeping the grid's sort, and
  // selects the first row.
  void LoadRows(TUnpackSection& section);

  // The raw value ("_M_" + field) of a row when there is one, else the shown
  // field; "" for a field the grid does not have.
  std::string GetCellValue(const TdxTreeListNode& node, const std::string& fieldName) const;
  std::string GetCellValueAt(int rowIndex, const std::string& fieldName) const;

  const std::vector<TColumnRec>& Columns() const { return columns_; }
  TdxTreeList* Grid() const { return grid_; }
  const std::string& IniPath() const { return iniPath_; }

  bool Loaded = false;
  std::int32_t Scale = 1;
  std::int32_t AmountDecimals = 0;
  std::int32_t PriceDecimals = 3;

 private:
  int RecordIndex(const std::string& fieldName) const;
  std::string FieldOfLine(const std::string& line, const std::string& fieldName) const;

  std::string iniPath_;
  TdxTreeList* grid_;
  std::vector<TColumnRec> columns_;
  std::string separator_ = "|";
};

// Forgets the decimals read from the configuration (the next construction
// reads them again).
void ResetDxTreeDefaults();

}  // namespace lum
