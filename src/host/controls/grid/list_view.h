// TLumListView: a read-only list in report style with a check box per row,
// selected by whole rows. Once rows are added, each column widens to its
// header and its widest text (up to kMaxFitWidth); none becomes narrower.
//
// The operator's tools, which never change the rows a window reads: a
// header click sorts (descending, ascending, back to the order added; dates
// as dates, numbers as numbers); Ctrl+F opens a filter field over the rows
// showing only rows where a column contains its text (Esc clears it);
// Ctrl+C copies the selected shown rows as tab-separated text with the
// captions. Rows are numbered in the order they were added, whatever the
// sort: Text, IsChecked, SetChecked, CurrentRow and SetCurrentRow use those
// numbers. Clear removes the sort.
//
// Layout: a list view with an object name, in a window, keeps its column
// order (by caption) and the widths the operator set by hand, per operator
// as the tree lists do (TdxTreeList::SetLayoutOwner), under the window's
// class and its object name: loaded when it is first shown, saved when it
// is destroyed. A column the operator has widened or narrowed keeps that
// width; FitColumns widens only the others.
#pragma once
#include <QTreeWidget>
#include <string>
#include <vector>

class QLineEdit;
class QMenu;

namespace lum {

// The filter field a grid opens with Ctrl+F: hidden, named "gridFilter",
// with the hint and a clear button, its events filtered by `owner` (which
// closes it on Esc). The caller connects its text to the grid's filter.
QLineEdit* NewGridFilterEdit(QWidget* owner);

class TLumListView : public QTreeWidget {
 public:
  explicit TLumListView(QWidget* parent = nullptr);
  ~TLumListView() override;

  // Replaces the columns (and removes the rows).
  void SetColumns(const std::vector<std::string>& captions);
  int ColumnCount() const { return columnCount(); }
  // Removes the rows and the sort (the filter stays).
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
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
  // rows), up to kMaxFitWidth, but for those whose width the operator set;
  // runs by itself after rows are added.
  void FitColumns();

  // Saves the columns' order and hand-set widths under `key` ("<window
  // class>/<object name>"), behind the layout owner; LoadLayout gives the
  // saved columns that still exist, by caption, their order and widths.
  void SaveLayout(const std::string& key) const;
  void LoadLayout(const std::string& key);

  // Sorts by a column: state 0 the order added, 1 descending, 2 ascending.
  void SetSort(int column, int state);
  int SortColumn() const { return sortState_ == 0 ? -1 : sortColumn_; }
  int SortState() const { return sortState_; }
  // Shows only the rows a column of which contains `text` (ignoring case).
  void SetFilter(const std::string& text);
  QLineEdit* FilterEdit() const { return filterEdit_; }
  bool RowShown(int row) const;
  // The captions and the selected shown rows top to bottom (the focused row
  // when none is selected), as TabSeparated gives them.
  std::string CopyText() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ApplyFilter(QTreeWidgetItem* item) const;
  void PlaceFilter();

  QMenu* popup_ = nullptr;
  bool fitPending_ = false;
  std::vector<QTreeWidgetItem*> items_;  // in the order added
  int sortColumn_ = -1;
  int sortState_ = 0;
  QLineEdit* filterEdit_;
  std::string filter_;
  std::vector<bool> handSized_;  // per column: a width the operator set
  int sizing_ = 0;               // > 0 while the list sets widths itself
  bool layoutLoaded_ = false;
  std::string layoutKey_;        // the key the list saves its layout under
};

}  // namespace lum
