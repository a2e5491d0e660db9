// The grid's printing: the visible columns in display order at their
// on-screen widths, with the texts of the rows the filter shows and the
// footer, handed to the kit's
// table printer.
#include "host/controls/grid/treelist.h"
#include "host/controls/host_ui.h"
#include "host/controls/print/table_print.h"
#include "host/message_box.h"
#include "protocol/error.h"

namespace lum {

namespace {

// The print table is built from the same VisibleColumns, ShownRows and CellText that CSV export
// uses, so printing matches what is on screen.
TPrintTable BuildTable(const TdxTreeList& grid) {
  TPrintTable table;
  const std::vector<TdxTreeListColumn*> columns = grid.VisibleColumns();
  for (const TdxTreeListColumn* column : columns)
    table.columns.push_back({ToQ(column->Caption()), std::max(0, column->Width()), column->Alignment()});
  const std::vector<int> shown = grid.ShownRows();
  table.rows.reserve(shown.size());
  for (int r : shown) {
    QStringList row;
    for (const TdxTreeListColumn* column : columns) row << ToQ(grid.CellText(r, column));
    table.rows.push_back(row);
  }
  // When the footer shows, each visible column adds one cell, which is empty where FooterText
  // gives "".
  if (grid.ShowFooter())
    for (const TdxTreeListColumn* column : columns) table.footer << ToQ(grid.FooterText(column));
  return table;
}

}  // namespace

int TdxTreeList::Print(int target, const std::string& pdfPath, const std::string& opCode, const std::string& title,
                       const std::string& formName, const std::string& iniPath) {
  // The int target is cast back to TPrintTarget; the public calls pass Printer, Preview or Pdf.
  return PrintTable(BuildTable(*this), ToQ(opCode), ToQ(title), ToQ(formName), ToQ(iniPath),
                    static_cast<TPrintTarget>(target), ToQ(pdfPath), this);
}

int TdxTreeList::LumPrint(const std::string& opCode, const std::string& title, const std::string& formName,
                          const std::string& iniPath) {
  int pages = 0;
  // If Print raises, pages is never assigned and stays 0.
  InvokeSafely([&] { pages = Print(static_cast<int>(TPrintTarget::Printer), {}, opCode, title, formName, iniPath); });
  return pages;
}

int TdxTreeList::LumPrintPrv(const std::string& opCode, const std::string& title, const std::string& formName,
                             const std::string& iniPath) {
  int pages = 0;
  InvokeSafely([&] { pages = Print(static_cast<int>(TPrintTarget::Preview), {}, opCode, title, formName, iniPath); });
  return pages;
}

int TdxTreeList::LumPrintToFile(const std::string& pdfPath, const std::string& opCode, const std::string& title,
                                const std::string& formName, const std::string& iniPath) {
  // Without InvokeSafely, an Error from printing reaches the caller.
  return Print(static_cast<int>(TPrintTarget::Pdf), pdfPath, opCode, title, formName, iniPath);
}

bool TdxTreeList::LumPrintSetUp(const std::string& formName, const std::string& iniPath) {
  bool saved = false;
  InvokeSafely([&] { saved = RunPrintSetUp(ToQ(formName), ToQ(iniPath), this); });
  // The set-up is read back from the ini only after a successful save. A cancel leaves the held
  // set-up as it was.
  if (saved) LoadSetUpToIni(formName, iniPath);
  return saved;
}

}  // namespace lum
