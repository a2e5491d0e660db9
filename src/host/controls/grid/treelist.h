// TdxTreeList: the result grid of the operation windows. Rows are lines of
// fields joined by the mask character ("|"); a column shows one field of
// each line. The grid either takes lines from its window (AddMyItems) or
// loads them itself with a query of its own (SetTableName ... SetActive).
//
// Fields of a row: in line mode field i of a line belongs to the column with
// tag i + 1, hidden columns included; the field list (AddFieldType, or
// SetFieldList of the own query) names fields by position, so fields without
// a column stay readable by name. A column with a field name shows that
// field; one without shows the field at its own position.
//
// Sorting: a header click cycles the column through the states 0 none,
// 1 descending, 2 ascending; rows are ordered by SortedOrder on the shown
// texts (dates as dates, numbers as numbers, "1,000.50" as 1000.5). State 0
// gives back the order in which the rows were added.
//
// Filter: Ctrl+F opens a field above the rows; only rows where a visible
// column's text contains it (ignoring case) are shown, and only they are
// totalled, printed, exported and copied. Esc in the field clears it. The
// rows a window reads (GetCount, Line, GetFieldByName) stay all the rows.
//
// Totals: a column the window marks summable (SetSummable) shows in the
// footer, shown from then on, the sum of its numbers in the shown rows.
//
// Copy: Ctrl+C puts the selected shown rows on the clipboard as
// tab-separated text headed by the visible columns' captions.
//
// Selection: SelectedNodes lists the selected rows in the order the
// operator selected them.
//
// Widths: each time the rows change, every column whose width neither the
// window (SetWidth) nor the operator (dragging, a saved layout) chose is
// widened to its header and its widest value, up to kMaxFitWidth; it never
// becomes narrower than the width it was created with. A number that still
// does not fit shows "###", never a cut figure.
//
// Keys: Tab and Shift+Tab leave the grid and the arrows, Home, End and the
// page keys move in it even when OnKeyDown swallows every key; Esc goes on
// to the window.
//
// Layouts: a grid shown in a window whose code loads no layout of its own
// (LoadFromRegistry) keeps its layout (order, widths chosen by hand,
// visibility, sort) under the window's class and the grid's object name;
// every layout is kept apart per operator (SetLayoutOwner).
#pragma once
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/controls/grid/field_list.h"

class QFontMetrics;
class QLineEdit;
class QMenu;
class QTreeView;
class QModelIndex;
class QItemSelection;

namespace lum {

class TCommClient;
class TdxTreeList;
class TGridModel;
class TGridFooter;
class TGridBands;

// Where a cell too narrow for its text cuts it: a right-aligned text keeps
// its end, any other its start.
Qt::TextElideMode ElideModeFor(Qt::Alignment alignment);

// The text a cell of `width` pixels of text room shows: the text when it
// fits; else "###" for a number (ParseGridNumber) and the text cut by
// ElideModeFor for anything else.
QString FitCellText(const QString& text, const QFontMetrics& metrics, int width, Qt::Alignment alignment);

class TdxTreeListColumn {
 public:
  const std::string& FieldName() const { return fieldName_; }
  int Tag() const { return tag_; }
  int Band() const { return band_; }
  // The model column of this column (creation order).
  int Index() const { return index_; }
  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // The width in pixels (the operator's width when sized by hand).
  int Width() const;
  // Fixes the width: filling the grid no longer widens the column.
  void SetWidth(int width);
  // Whether the window or the operator chose the width.
  bool FixedWidth() const { return fixed_; }
  Qt::Alignment HeaderAlignment() const { return headerAlign_; }
  Qt::Alignment Alignment() const { return cellAlign_; }
  // Cell alignment (and, with `header`, the header's too).
  void SetAlignment(Qt::Alignment alignment, bool header = false);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // A summable column's footer cell is the sum of its shown numbers; marking
  // one shows the footer.
  bool Summable() const { return summable_; }
  void SetSummable(bool on);

 private:
  friend class TdxTreeList;
  TdxTreeListColumn() = default;
  TdxTreeList* grid_ = nullptr;
  std::string fieldName_;
  std::string caption_;
  int width_ = 0;
  int baseWidth_ = 0;  // the width it was created with, the least a fit gives
  bool fixed_ = false;
  int tag_ = 0;
  int band_ = -1;
  int index_ = 0;
  Qt::Alignment headerAlign_ = Qt::AlignLeft | Qt::AlignVCenter;
  Qt::Alignment cellAlign_ = Qt::AlignLeft | Qt::AlignVCenter;
  bool visible_ = true;
  bool summable_ = false;
};

struct TdxTreeListNode {
  int Index = -1;    // the row as shown
  std::string Line;  // its fields joined by the mask character
};

struct TGridBand {
  std::string Caption;
  int Width = 0;
};

class TdxTreeList : public QWidget {
 public:
  explicit TdxTreeList(QWidget* parent = nullptr);
  ~TdxTreeList() override;

  using TNotify = std::function<void(QWidget* Sender)>;
  using TKeyEvent = std::function<void(QWidget* Sender, int& key)>;
  using TCalcEvent = std::function<void(QWidget* Sender, int row)>;
  using TFooterTest = std::function<bool(TdxTreeListColumn* column)>;

  TNotify OnClick;
  // Setting `key` to 0 swallows the key.
  TKeyEvent OnKeyDown;
  // Once per loaded row of the own query, after the row's fields are set.
  TCalcEvent OnCalcFields;
  // Whether a column has a footer cell; without a handler every column may.
  TFooterTest IsExistFooterCell;

  // ---- lines
  void SetMaskChar(char mask) { mask_ = mask; }
  char MaskChar() const { return mask_; }
  void AddMyItems(const std::vector<std::string>& lines);
  void ClearMyItems();
  void BeginUpdate();
  void EndUpdate();
  int GetCount() const;
  // The row's fields joined by the mask character; raises Error outside
  // 0..GetCount()-1.
  std::string Line(int row) const;
  // The focused row, -1 for none.
  int GetCurrentLine() const;
  void SetCurrentLine(int row);
  void SelectFirst();
  TdxTreeListNode GetNode(int row) const;
  std::vector<TdxTreeListNode> SelectedNodes() const;
  void SelectAll();
  // The named field of a row ("" when the grid has no such field); raises
  // Error for a row out of range.
  std::string GetFieldByName(int row, const std::string& field) const;
  // Raises Error for a row out of range or a field the grid does not have.
  void SetFieldByName(int row, const std::string& field, const std::string& value);
  // The text a column shows in a row.
  std::string CellText(int row, const TdxTreeListColumn* column) const;

  // ---- widths
  static constexpr int kMaxFitWidth = 400;
  // Widens the columns without a fixed width to their header, their widest
  // value (and footer) as ElideModeFor/FitCellText measure them, up to
  // kMaxFitWidth. Runs by itself whenever the rows change.
  void FitColumns();

  // ---- options
  void SetRowSelect(bool on);
  void SetMultiSelect(bool on);
  void SetAutoScroll(bool on);
  void SetShowFooter(bool on);
  // Whether the footer shows: set by SetShowFooter or by a summable column.
  bool ShowFooter() const;

  // ---- columns, bands and fields
  TdxTreeListColumn* CreateColumn(const std::string& field, const std::string& caption, int width, int tag,
                                  int band = -1, Qt::Alignment headerAlign = Qt::AlignLeft,
                                  Qt::Alignment cellAlign = Qt::AlignLeft, bool visible = true);
  int CreateBand(const std::string& caption, int width);
  void ClearColumns();
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  TdxTreeListColumn* Column(int index) const;
  TdxTreeListColumn* ColumnByField(const std::string& field) const;
  // The columns as the operator sees them, left to right (visible only).
  std::vector<TdxTreeListColumn*> VisibleColumns() const;
  const std::vector<TGridBand>& Bands() const { return bands_; }
  void AddFieldType(const std::string& text);
  const std::vector<std::string>& FieldTypes() const { return fieldTexts_; }
  const std::vector<TFieldSpec>& FieldSpecs() const { return fieldSpecs_; }

  // ---- footer (treelist_lists.cpp)
  // The footer text of a column over the shown rows: for a summable column
  // the sum (SumText) in its field's decimals, else the sum in the column's
  // format for a "ftFloat" field whose cell exists, else "".
  std::string FooterText(const TdxTreeListColumn* column) const;

  // ---- filter and copy (treelist_lists.cpp)
  // Shows the rows a visible column of which contains `text` (ignoring
  // case); "" shows all. Selected rows it hides are deselected.
  void SetFilter(const std::string& text);
  const std::string& Filter() const { return filter_; }
  QLineEdit* FilterEdit() const { return filterEdit_; }
  // Whether the filter shows the row (false out of range).
  bool RowShown(int row) const;
  // The shown rows, top to bottom.
  std::vector<int> ShownRows() const;
  // The visible captions and the selected shown rows (the focused row when
  // none is selected), top to bottom, as TabSeparated gives them.
  std::string CopyText() const;
  // Puts CopyText on the clipboard.
  void CopySelection() const;

  // ---- sorting
  int SortColumn() const;  // tag of the sorted column, 0 none
  int SortState() const { return sortState_; }
  void SetSort(int tag, int state);

  // ---- pop-up menu (not owned)
  void SetPopupMenu(QMenu* menu) { popup_ = menu; }

  // ---- own query
  void SetTableName(const std::string& table) { table_ = table; }
  void SetSelectList(const std::vector<std::string>& lines) { select_ = lines; }
  void SetFieldList(const std::vector<std::string>& lines);
  void SetCondition(const std::vector<std::string>& lines) { condition_ = lines; }
  void SetOrderFields(const std::vector<std::string>& fields) { order_ = fields; }
  void SetClientConnection(TCommClient* client) { client_ = client; }
  // The text SetActive(true) sends.
  std::string QueryText() const;
  // Activating sends the query and loads its rows; a failure shows
  // "表格查询出错：" + text, keeps the rows and leaves the grid inactive.
  // Deactivating keeps the rows.
  void SetActive(bool active);
  bool Active() const { return active_; }

  // ---- files and print (treelist_files.cpp)
  // The signed-on operator whose layouts the grids read and write ("" none:
  // one set for all). The module sets it before it opens a window.
  static void SetLayoutOwner(const std::string& owner);
  static const std::string& LayoutOwner();
  // The key of the layout kept for a named list of a window when the window
  // loads none: "<window class>/<list name>"; "" without a name or a window.
  static std::string AutoLayoutKeyOf(const QWidget* list);
  // Layouts are kept per LayoutOwner.
  void SaveToRegistry(const std::string& key) const;
  void LoadFromRegistry(const std::string& key);
  void SaveSetUpToIni(const std::string& name, const std::string& iniPath) const;
  void LoadSetUpToIni(const std::string& name, const std::string& iniPath);
  // Asks for a file (CSV or xlsx) and writes it; failures shown.
  void SaveAllToFile();
  // Writes the visible columns of the shown rows in display order: by
  // suffix ".xlsx" a workbook, else CSV. Raises Error on failure.
  void SaveAllToFile(const std::string& path) const;
  // Print the shown rows with the visible columns; failures shown. Each returns the
  // page count (0 after a cancel or failure).
  int LumPrint(const std::string& opCode, const std::string& title, const std::string& formName,
               const std::string& iniPath);
  int LumPrintPrv(const std::string& opCode, const std::string& title, const std::string& formName,
                  const std::string& iniPath);
  bool LumPrintSetUp(const std::string& formName, const std::string& iniPath);
  // Raises Error on failure.
  int LumPrintToFile(const std::string& pdfPath, const std::string& opCode, const std::string& title,
                     const std::string& formName, const std::string& iniPath);

  // The file chooser of SaveAllToFile (tests script it): gets the parent and
  // the filter, returns the path ("" cancels).
  using TFileChooser = std::function<QString(QWidget* parent, const QString& filter)>;
  static TFileChooser SetFileChooser(TFileChooser chooser);

  QTreeView* View() const { return view_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  friend class TdxTreeListColumn;
  friend class TGridModel;
  friend class TGridFooter;
  friend class TGridBands;
  struct Row {
    std::vector<std::string> fields;
    int id = 0;
  };

  void CheckRow(int row) const;
  int FieldIndex(const std::string& name) const;
  int ColumnField(int column) const;
  void RebuildFieldMap();
  void ApplySort();
  // Runs `change` on the rows: at once with a model reset and the sort
  // applied, or inside BeginUpdate/EndUpdate deferred to EndUpdate.
  void ChangeRows(const std::function<void()>& change);
  void HeaderClicked(int logical);
  void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  void ShowPopup(const QPoint& pos);
  void RefreshDecor();
  // Hides the rows the filter does not match; runs whenever rows change.
  void ApplyFilter();
  void OpenFilter();
  bool FilterKey(QEvent* event);
  bool ViewKey(QEvent* event);
  int Print(int target, const std::string& pdfPath, const std::string& opCode, const std::string& title,
            const std::string& formName, const std::string& iniPath);

  QTreeView* view_;
  TGridModel* model_;
  TGridFooter* footer_;
  TGridBands* bandBar_;
  QLineEdit* filterEdit_;
  QMenu* popup_ = nullptr;
  std::string filter_;

  char mask_ = '|';
  std::vector<Row> rows_;
  int nextId_ = 0;
  int updating_ = 0;
  bool dirty_ = false;
  std::vector<int> selectionOrder_;  // row ids in the order selected

  std::vector<std::unique_ptr<TdxTreeListColumn>> columns_;
  std::vector<TGridBand> bands_;
  std::vector<std::string> fieldTexts_;
  std::vector<TFieldSpec> fieldSpecs_;
  std::vector<int> columnField_;  // field index per column
  bool showFooter_ = false;
  int sortColumn_ = -1;  // model column, -1 none
  int sortState_ = 0;

  std::string table_;
  std::vector<std::string> select_, condition_, order_;
  TCommClient* client_ = nullptr;
  bool active_ = false;

  std::vector<std::pair<std::string, QVariant>> setUp_;

  int sizing_ = 0;             // > 0 while the grid itself sizes columns
  bool layoutLoaded_ = false;  // a layout was loaded (by the window or by itself)
  std::string autoLayout_;     // the key the grid saves its own layout under
};

}  // namespace lum
