// TLumListView: a read-only list in report style with a check box per row,
// selected by whole rows. Once rows are added, each column widens to its
// header and its widest text (up to kMaxFitWidth); none becomes narrower.
#pragma once
#include <QTreeWidget>
#include <string>
#include <vector>

class QMenu;

namespace lum {

class TLumListView : public QTreeWidget {
 public:
  explicit TLumListView(QWidget* parent = nullptr);

  // Replaces the columns (and removes the rows).
  void SetColumns(const std::vector<std::string>& captions);
  int ColumnCount() const { return columnCount(); }
  void Clear() { clear(); }
  int Count() const { return topLevelItemCount(); }
  // Appends a row: the first text is the caption, the rest the sub-items
  // (one per further column; extra texts are dropped). Returns its row.
  int AddRow(const std::vector<std::string>& texts);
  // False / "" for a row or column out of range.
  bool IsChecked(int row) const;
  void SetChecked(int row, bool on);
  std::string Text(int row, int column) const;
  // The focused row, -1 for none.
  int CurrentRow() const;
  void SetCurrentRow(int row);
  // The pop-up menu (not owned).
  void SetPopupMenu(QMenu* menu) { popup_ = menu; }

  static constexpr int kMaxFitWidth = 400;
  // Widens the columns to their headers and widest texts (the first 5,000
  // rows), up to kMaxFitWidth; runs by itself after rows are added.
  void FitColumns();

 private:
  QMenu* popup_ = nullptr;
  bool fitPending_ = false;
};

}  // namespace lum
