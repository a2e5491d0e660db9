// The grid's operator tools: the filter field, the totals of summable
// columns and the copy of the selected rows.
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeView>
#include <algorithm>
#include <set>

#include "host/controls/grid/list_tools.h"
#include "host/controls/grid/treelist.h"
#include "host/controls/host_ui.h"
#include "host/lumutils.h"

namespace lum {

void TdxTreeListColumn::SetSummable(bool on) {
  summable_ = on;
  if (grid_) {
    // Passing the current flag back through SetShowFooter lets the footer's visibility account for
    // the new summable mark. Refitting then lets the column widen to its footer text.
    grid_->SetShowFooter(grid_->showFooter_);
    grid_->FitColumns();
  }
}

std::string TdxTreeList::FooterText(const TdxTreeListColumn* column) const {
  const int field = ColumnField(column->Index());
  const TFieldSpec* fieldSpec =
      field >= 0 && field < static_cast<int>(fieldSpecs_.size()) ? &fieldSpecs_[field] : nullptr;
  // A non-summable column gets a total only when IsExistFooterCell, if set, allows it and its
  // field is declared Float. Summable columns skip both tests.
  if (!column->Summable()) {
    if (IsExistFooterCell && !IsExistFooterCell(const_cast<TdxTreeListColumn*>(column))) return {};
    if (!fieldSpec || fieldSpec->Type != TFieldType::Float) return {};
  }
  std::vector<std::string> texts;
  for (int r : ShownRows()) texts.push_back(CellText(r, column));
  // The decimals are passed only for a Float field, and -1 otherwise.
  if (column->Summable()) return SumText(texts, fieldSpec && fieldSpec->Type == TFieldType::Float ? fieldSpec->Decimals : -1);
  double sum = 0;
  bool any = false;
  for (const std::string& text : texts) {
    double value = 0;
    if (ParseGridNumber(text, value)) {
      sum += value;
      any = true;
    }
  }
  // Texts that do not parse are skipped, and with none parsed the cell is "" rather than "0". For
  // example, "1,000.50" and "2" with 2 decimals give FloatAsComma(1002.5, 2). fieldSpec is
  // non-null here because only Float fields reach this point.
  if (!any) return {};
  return fieldSpec->Decimals >= 0 ? FloatAsComma(sum, fieldSpec->Decimals) : GeneralDecimal(sum);
}

void TdxTreeList::SetFilter(const std::string& text) {
  filter_ = text;
  // The comparison leaves the edit alone when it already shows the text, for example while the
  // operator is typing. The blocker keeps the edit's signals quiet while code sets its text.
  if (ToStd(filterEdit_->text()) != text) {
    const QSignalBlocker quiet(filterEdit_);
    filterEdit_->setText(ToQ(text));
  }
  // An empty filter does not hide the field; only Esc in FilterKey hides it.
  if (!text.empty()) filterEdit_->show();
  ApplyFilter();
}

void TdxTreeList::ApplyFilter() {
  const std::vector<TdxTreeListColumn*> columns = VisibleColumns();
  QItemSelectionModel* selection = view_->selectionModel();
  std::vector<std::string> cells;
  for (int r = 0; r < GetCount(); ++r) {
    cells.clear();
    if (!filter_.empty())
      for (const TdxTreeListColumn* column : columns) cells.push_back(CellText(r, column));
    // With an empty filter no cells are gathered and every row is shown.
    const bool hide = !CellsMatch(cells, filter_) && !filter_.empty();
    if (view_->isRowHidden(r, {}) != hide) view_->setRowHidden(r, {}, hide);
    // A row the filter hides is also taken out of the selection, so it cannot stay selected while
    // unseen.
    if (hide && selection->isRowSelected(r, {}))
      selection->select(view_->model()->index(r, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  }
  RefreshDecor();
}

// Out-of-range rows, including -1 from GetCurrentLine, count as not shown, which CopyText relies
// on when no row is focused.
bool TdxTreeList::RowShown(int row) const { return row >= 0 && row < GetCount() && !view_->isRowHidden(row, {}); }

std::vector<int> TdxTreeList::ShownRows() const {
  std::vector<int> rows;
  rows.reserve(rows_.size());
  for (int r = 0; r < GetCount(); ++r)
    if (RowShown(r)) rows.push_back(r);
  return rows;
}

std::string TdxTreeList::CopyText() const {
  const std::vector<TdxTreeListColumn*> columns = VisibleColumns();
  // The set keeps each row once, although selectedIndexes gives one index per cell, and orders the
  // rows by ascending row whatever order they were selected in.
  std::set<int> picked;
  for (const QModelIndex& index : view_->selectionModel()->selectedIndexes())
    if (RowShown(index.row())) picked.insert(index.row());
  if (picked.empty() && RowShown(GetCurrentLine())) picked.insert(GetCurrentLine());
  std::vector<std::string> header;
  for (const TdxTreeListColumn* column : columns) header.push_back(column->Caption());
  std::vector<std::vector<std::string>> rows;
  for (int r : picked) {
    std::vector<std::string> row;
    for (const TdxTreeListColumn* column : columns) row.push_back(CellText(r, column));
    rows.push_back(std::move(row));
  }
  return TabSeparated(header, rows);
}

void TdxTreeList::CopySelection() const { QApplication::clipboard()->setText(ToQ(CopyText())); }

void TdxTreeList::OpenFilter() {
  filterEdit_->show();
  filterEdit_->setFocus(Qt::ShortcutFocusReason);
  filterEdit_->selectAll();
}

// Esc in the filter field clears it and goes back to the rows; Enter and
// Down go back keeping it. Esc never reaches the window from here.
bool TdxTreeList::FilterKey(QEvent* event) {
  // ShortcutOverride is accepted so the key comes back as a KeyPress instead of firing a window
  // shortcut, and only the KeyPress acts.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Down) return false;
  event->accept();
  if (event->type() == QEvent::ShortcutOverride) return true;
  if (key == Qt::Key_Escape) {
    SetFilter({});
    filterEdit_->hide();
  }
  view_->setFocus(Qt::OtherFocusReason);
  return true;
}

// Ctrl+F and Ctrl+C belong to the grid ahead of the window's own keys.
bool TdxTreeList::ViewKey(QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // Find and Copy are the platform's standard key sequences.
  const bool find = key->matches(QKeySequence::Find), copy = key->matches(QKeySequence::Copy);
  if (!find && !copy) return false;
  event->accept();
  if (event->type() == QEvent::ShortcutOverride) return true;
  if (find) OpenFilter();
  else CopySelection();
  return true;
}

}  // namespace lum
