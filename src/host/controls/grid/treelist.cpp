/*
 * A Qt grid widget that shows rows of text fields through a QTreeView, using a flat table model
 * that reads the grid's own rows_ and columns_ live. It also has a band caption bar and a footer,
 * both painted from the header's section geometry. Row changes go through ChangeRows, which resets
 * the model and then reapplies sort, filter and column fitting; nested BeginUpdate/EndUpdate calls
 * defer that work to the outermost EndUpdate. Columns reach their fields through columnField_,
 * which is rebuilt whenever columns or field specs change. Rows carry stable ids, so the unsorted
 * order and the selection order survive sorting. SetActive fills the rows from an SQL reply.
 */
#include "host/controls/grid/treelist.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cxxabi.h>
#include <typeinfo>
#include <unordered_map>

#include "host/comm_client.h"
#include "host/controls/controls.h"
#include "host/controls/grid/list_tools.h"
#include "host/controls/grid/list_view.h"
#include "host/controls/host_ui.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/request.h"
#include "protocol/error.h"
#include "protocol/packet.h"
#include "sqltexts/host_texts.h"

namespace lum {

// The rows of a grid as a Qt table model; the grid owns the data.
class TGridModel : public QAbstractTableModel {
 public:
  // Holds no data of its own: every count, cell and header is read from grid_ when asked, so each
  // change to rows_ or columns_ has to be wrapped in Reset, Permute, InsertColumn or one of the
  // change signals below.
  explicit TGridModel(TdxTreeList* grid) : QAbstractTableModel(grid), grid_(grid) {}
  int rowCount(const QModelIndex& parent) const override {
    // A valid parent has no children, so the model is a flat table and the tree view shows no
    // nesting.
    return parent.isValid() ? 0 : static_cast<int>(grid_->rows_.size());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(grid_->columns_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // Rejects indexes that point past the current rows or columns, so a stale index gives an empty
    // value instead of reading out of range.
    if (!index.isValid() || index.row() >= rowCount({}) || index.column() >= columnCount({})) return {};
    const TdxTreeListColumn* column = grid_->columns_[index.column()].get();
    if (role == Qt::DisplayRole) return ToQ(grid_->CellText(index.row(), column));
    // The column's horizontal alignment is combined with vertical centring; FitCellText uses the
    // same alignment to choose which end of the text to cut.
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(column->Alignment() | Qt::AlignVCenter);
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount({})) return {};
    const TdxTreeListColumn* column = grid_->columns_[section].get();
    if (role == Qt::DisplayRole) return ToQ(column->Caption());
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(column->HeaderAlignment() | Qt::AlignVCenter);
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }
  // The change runs between beginResetModel and endResetModel, so views drop every index,
  // including the selection and current index, before rows_ or columns_ change under them.
  void Reset(const std::function<void()>& change) {
    beginResetModel();
    change();
    endResetModel();
  }
  // Reorders the rows by `order` (new position -> old position), keeping
  // the selection and the focus on the same rows.
  void Permute(const std::vector<int>& order) {
    emit layoutAboutToBeChanged();
    std::vector<int> newOf(order.size());
    // Inverts `order`. For example, order {2,0,1} gives newOf[2]=0, newOf[0]=1 and newOf[1]=2.
    // `order` must name each old row exactly once and match rows_ in size.
    for (std::size_t i = 0; i < order.size(); ++i) newOf[order[i]] = static_cast<int>(i);
    std::vector<TdxTreeList::Row> rows;
    rows.reserve(order.size());
    // The rows are moved, not copied; the moved-from entries are thrown away when rows_ is
    // replaced on the next line.
    for (int old : order) rows.push_back(std::move(grid_->rows_[old]));
    grid_->rows_ = std::move(rows);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    // Each persistent index (selection, current item) follows its row: one on old row 2 with order
    // {2,0,1} moves to row 0.
    for (const QModelIndex& index : before) after << this->index(newOf[index.row()], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged();
  }
  void InsertColumn(int at, const std::function<void()>& change) {
    // The change must append exactly one column at `at`, or the count the view expects after
    // endInsertColumns will be wrong.
    beginInsertColumns({}, at, at);
    change();
    endInsertColumns();
  }
  // std::max keeps the signalled range valid when there are no columns, which then signals 0..0.
  void HeaderChanged() { emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount({}) - 1)); }
  void CellChanged(int row) { emit dataChanged(index(row, 0), index(row, std::max(0, columnCount({}) - 1))); }

 private:
  TdxTreeList* grid_;
};

namespace {

// The room the style leaves around a cell's text, both sides together.
int CellTextMargins(const QWidget* view) {
  // For example, a focus-frame margin of 2 gives 2*(2+1)=6 pixels of room.
  return 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}

}  // namespace

// Cells too narrow for their text show what FitCellText gives: a number
// "###", any other text cut where ElideModeFor says (a right-aligned column
// keeps the end of every text at its right edge).
class TGridCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Right-aligned text is cut on the left, so its end stays against the right edge.
    option->textElideMode = ElideModeFor(option->displayAlignment);
    // The text is fitted beforehand against the width minus the style margins, so a number becomes
    // "###" instead of being cut by Qt's own eliding. The widget is needed to get those margins.
    if (option->rect.width() > 0 && option->widget)
      option->text = FitCellText(option->text, option->fontMetrics,
                                 option->rect.width() - CellTextMargins(option->widget), option->displayAlignment);
  }
};

namespace {

// Left edge of a column's section inside `bar`, a child of `grid` beside
// the view.
int SectionLeft(QTreeView* view, QWidget* grid, QWidget* bar, int logical) {
  // sectionViewportPosition is relative to the viewport and already includes the horizontal
  // scroll. Adding the viewport's offset inside the grid and subtracting the bar's x turns it into
  // a position inside `bar`.
  return view->header()->sectionViewportPosition(logical) + view->viewport()->mapTo(grid, QPoint(0, 0)).x() -
         bar->x();
}

}  // namespace

// The footer row under the grid: one cell per visible column.
class TGridFooter : public QWidget {
 public:
  explicit TGridFooter(TdxTreeList* grid) : QWidget(grid), grid_(grid) {
    // Room for one line of text plus 8 pixels of padding.
    setFixedHeight(fontMetrics().height() + 8);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    QHeaderView* header = grid_->view_->header();
    // Walks the columns in visual order and skips hidden ones, so each footer cell sits under its
    // header section even after the operator moves or hides columns.
    for (TdxTreeListColumn* column : grid_->VisibleColumns()) {
      const int logical = column->Index();
      const QRect cell(SectionLeft(grid_->view_, grid_, this, logical), 0,
                       header->sectionSize(logical), height() - 1);
      // Shrinking by one pixel keeps the 1-pixel pen inside the cell, so neighbouring cells share
      // a single border line.
      painter.drawRect(cell.adjusted(0, 0, -1, 0));
      // Leaves 3 pixels of padding on each side of the text.
      const QRect room = cell.adjusted(3, 0, -3, 0);
      painter.drawText(room, static_cast<int>(column->Alignment() | Qt::AlignVCenter),
                       FitCellText(ToQ(grid_->FooterText(column)), fontMetrics(), room.width(), column->Alignment()));
    }
  }

 private:
  TdxTreeList* grid_;
};

// The band captions above the column headers.
class TGridBands : public QWidget {
 public:
  explicit TGridBands(TdxTreeList* grid) : QWidget(grid), grid_(grid) {
    setFixedHeight(fontMetrics().height() + 8);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    QHeaderView* header = grid_->view_->header();
    // Each band spans from its leftmost visible member column to its rightmost one. If member
    // columns are moved apart, the caption also covers the columns between them.
    for (int band = 0; band < static_cast<int>(grid_->bands_.size()); ++band) {
      int left = -1, right = -1;
      for (TdxTreeListColumn* column : grid_->VisibleColumns()) {
        if (column->Band() != band) continue;
        const int x = SectionLeft(grid_->view_, grid_, this, column->Index());
        if (left < 0 || x < left) left = x;
        right = std::max(right, x + header->sectionSize(column->Index()));
      }
      // A band with no visible column draws nothing.
      if (left < 0) continue;
      const QRect cell(left, 0, right - left, height() - 1);
      painter.drawRect(cell.adjusted(0, 0, -1, 0));
      painter.drawText(cell, Qt::AlignCenter, ToQ(grid_->bands_[band].Caption));
    }
  }

 private:
  TdxTreeList* grid_;
};

// ---- columns

Qt::TextElideMode ElideModeFor(Qt::Alignment alignment) {
  return alignment & Qt::AlignRight ? Qt::ElideLeft : Qt::ElideRight;
}

QString FitCellText(const QString& text, const QFontMetrics& metrics, int width, Qt::Alignment alignment) {
  // Text that fits is returned unchanged.
  if (metrics.horizontalAdvance(text) <= width) return text;
  std::string number = ToStd(text.trimmed());
  // A trailing percent sign is dropped before parsing, so "12.5%" counts as a number too.
  if (!number.empty() && number.back() == '%') number.pop_back();
  double value = 0;
  // A number that does not fit shows "###" instead of cut digits, since a cut number would read as
  // a different value. Any other text is elided.
  if (ParseGridNumber(number, value)) return QStringLiteral("###");
  return metrics.elidedText(text, ElideModeFor(alignment), width);
}

void TdxTreeListColumn::SetCaption(const std::string& caption) {
  // The grid refits because the caption's width is part of what FitColumns measures.
  caption_ = caption;
  if (grid_) {
    grid_->model_->HeaderChanged();
    grid_->FitColumns();
  }
}

int TdxTreeListColumn::Width() const {
  // A visible column on a grid reports the header's live section size. A hidden or detached column
  // reports the stored width_.
  if (grid_ && visible_) return grid_->view_->header()->sectionSize(index_);
  return width_;
}

void TdxTreeListColumn::SetWidth(int width) {
  width_ = width;
  // Any explicit width, even a negative one, marks the column fixed, so FitColumns leaves it alone
  // from then on.
  fixed_ = true;
  if (grid_ && width >= 0) {
    // Raising sizing_ tells the sectionResized handler that this resize is the grid's own and not
    // the operator's.
    ++grid_->sizing_;
    grid_->view_->header()->resizeSection(index_, width);
    --grid_->sizing_;
  }
}

void TdxTreeListColumn::SetAlignment(Qt::Alignment alignment, bool header) {
  cellAlign_ = alignment;
  if (header) headerAlign_ = alignment;
  if (grid_) {
    grid_->model_->HeaderChanged();
    grid_->view_->viewport()->update();
  }
}

void TdxTreeListColumn::SetVisible(bool visible) {
  // Stores the current width before hiding, because a hidden section no longer gives its size.
  // Showing the column again restores that width.
  if (grid_ && !visible && visible_) width_ = Width();
  visible_ = visible;
  if (grid_) {
    ++grid_->sizing_;
    grid_->view_->setColumnHidden(index_, !visible);
    if (visible && width_ > 0) grid_->view_->header()->resizeSection(index_, width_);
    --grid_->sizing_;
    // Only showing a column refits, because hiding one cannot make any other column need more
    // room.
    if (visible) grid_->FitColumns();
    grid_->RefreshDecor();
  }
}

// ---- grid

TdxTreeList::TdxTreeList(QWidget* parent) : QWidget(parent) {
  // From top to bottom: filter edit, band bar, view, footer. The band bar and footer stay hidden
  // until something asks for them.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  view_ = new QTreeView(this);
  model_ = new TGridModel(this);
  bandBar_ = new TGridBands(this);
  footer_ = new TGridFooter(this);
  filterEdit_ = NewGridFilterEdit(this);
  // Each edit to the filter text calls SetFilter at once.
  connect(filterEdit_, &QLineEdit::textChanged, this, [this](const QString& text) { SetFilter(ToStd(text)); });
  layout->addWidget(filterEdit_);
  layout->addWidget(bandBar_);
  layout->addWidget(view_);
  layout->addWidget(footer_);
  bandBar_->hide();
  footer_->hide();
  view_->setModel(model_);
  view_->setItemDelegate(new TGridCellDelegate(view_));
  view_->setRootIsDecorated(false);
  view_->setUniformRowHeights(true);
  view_->setAllColumnsShowFocus(true);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  QHeaderView* header = view_->header();
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setStretchLastSection(false);
  header->setSortIndicatorShown(false);
  // Routes the view's events through eventFilter, where key handling and OnKeyDown run.
  view_->installEventFilter(this);
  connect(header, &QHeaderView::sectionClicked, this, [this](int logical) { HeaderClicked(logical); });
  connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
    // A width the grid did not set itself is the operator's: kept from now on.
    if (sizing_ == 0 && size > 0 && logical >= 0 && logical < ColumnCount() && columns_[logical]->Visible()) {
      columns_[logical]->fixed_ = true;
      columns_[logical]->width_ = size;
    }
    // The footer and band bar follow the header's section positions, so they are repainted on
    // every resize, move and scroll.
    RefreshDecor();
  });
  connect(header, &QHeaderView::sectionMoved, this, [this] { RefreshDecor(); });
  connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { RefreshDecor(); });
  connect(view_, &QTreeView::clicked, this, [this] {
    if (OnClick) InvokeSafely([this] { OnClick(this); });
  });
  connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ShowPopup(pos); });
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& s, const QItemSelection& d) { SelectionChanged(s, d); });
  // After a reset, row positions mean nothing and ids may restart from 0, so the recorded
  // selection order is dropped.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { selectionOrder_.clear(); });
}

TdxTreeList::~TdxTreeList() {
  // The layout is saved while the columns still exist, before the view and model are torn down.
  if (!autoLayout_.empty()) InvokeSafely([this] { SaveToRegistry(autoLayout_); });
  // The view and the model read the columns and rows: they go first.
  disconnect();
  delete view_;
  delete model_;
}

void TdxTreeList::RefreshDecor() {
  footer_->update();
  bandBar_->update();
}

void TdxTreeList::CheckRow(int row) const {
  // Throws an Error that names the row when it is outside 0..GetCount()-1.
  if (row < 0 || row >= GetCount()) throw Error("行号超出范围: " + std::to_string(row));
}

int TdxTreeList::GetCount() const { return static_cast<int>(rows_.size()); }

std::string TdxTreeList::Line(int row) const {
  CheckRow(row);
  std::string line;
  const auto& fields = rows_[row].fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Joins the fields with mask_, the reverse of the split in AddMyItems.
    if (i) line += mask_;
    line += fields[i];
  }
  return line;
}

void TdxTreeList::ChangeRows(const std::function<void()>& change) {
  // Inside BeginUpdate the change is applied without telling the model. dirty_ makes the outermost
  // EndUpdate run the full reset once.
  if (updating_ > 0) {
    change();
    dirty_ = true;
    return;
  }
  // The order matters. The reset makes the view forget the old rows; sorting then permutes by id;
  // the filter works on the sorted positions; fitting measures the final rows.
  model_->Reset(change);
  ApplySort();
  ApplyFilter();
  FitColumns();
}

void TdxTreeList::FitColumns() {
  // Enough rows to find the widest values of any list an operator reads;
  // a number beyond them that does not fit shows "###".
  constexpr int kFitRows = 5000;
  QHeaderView* header = view_->header();
  const QFontMetrics cells(view_->font());
  const QFontMetrics captions(header->font());
  QStyle* style = view_->style();
  // The two pixels beyond the style margins keep measured text from being elided right at its
  // exact width.
  const int cellRoom = CellTextMargins(view_) + 2;
  const int captionRoom = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                          style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + 8;
  // Only the first kFitRows rows are measured, so fitting stays bounded on large lists.
  const int rows = std::min(GetCount(), kFitRows);
  ++sizing_;
  for (const auto& column : columns_) {
    // Fixed columns, whether set in code or resized by the operator, and hidden columns keep their
    // width.
    if (column->fixed_ || !column->visible_) continue;
    int need = captions.horizontalAdvance(ToQ(column->caption_)) + captionRoom;
    for (int r = 0; r < rows; ++r)
      need = std::max(need, cells.horizontalAdvance(ToQ(CellText(r, column.get()))) + cellRoom);
    // The footer's text is measured too when the footer shows. The extra 8 pixels cover its
    // 3-pixel padding on each side plus its borders.
    if (ShowFooter()) need = std::max(need, cells.horizontalAdvance(ToQ(FooterText(column.get()))) + 8);
    const int now = header->sectionSize(column->index_);
    // Columns only grow here. For example, with current width 80, base 100 and need 140, the new
    // width is 140 as long as 140 is below kMaxFitWidth.
    const int width = std::max({now, column->baseWidth_, std::min(need, kMaxFitWidth)});
    if (width != now) header->resizeSection(column->index_, width);
  }
  --sizing_;
  RefreshDecor();
}

void TdxTreeList::AddMyItems(const std::vector<std::string>& lines) {
  ChangeRows([&] {
    rows_.reserve(rows_.size() + lines.size());
    for (const std::string& line : lines) {
      Row row;
      // Ids only increase, so they record insertion order; ApplySort uses them to restore the
      // unsorted order.
      row.id = nextId_++;
      std::size_t start = 0;
      while (true) {
        const std::size_t end = line.find(mask_, start);
        // Splits on mask_ and resumes one past each match, so mask_ is taken as a single
        // character. "a|b|" gives "a", "b" and "", and an empty line gives one empty field.
        row.fields.emplace_back(line, start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) break;
        start = end + 1;
      }
      rows_.push_back(std::move(row));
    }
  });
}

void TdxTreeList::ClearMyItems() {
  ChangeRows([this] {
    rows_.clear();
    // Ids restart at 0 once every row is gone.
    nextId_ = 0;
  });
}

void TdxTreeList::BeginUpdate() {
  // Calls nest. Only the outermost BeginUpdate clears dirty_ and turns off the view's repainting.
  if (updating_++ == 0) {
    dirty_ = false;
    view_->setUpdatesEnabled(false);
  }
}

void TdxTreeList::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored. Only the outermost one turns
  // repainting back on.
  if (updating_ == 0 || --updating_ > 0) return;
  view_->setUpdatesEnabled(true);
  if (dirty_) {
    dirty_ = false;
    // An empty change still runs the model reset, sort, filter and fit once for everything
    // deferred.
    ChangeRows([] {});
  }
}

int TdxTreeList::GetCurrentLine() const {
  const QModelIndex current = view_->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TdxTreeList::SetCurrentLine(int row) {
  CheckRow(row);
  // Moves the current index to column 0 of the row. It does not change the selection.
  view_->setCurrentIndex(model_->index(row, 0));
}

void TdxTreeList::SelectFirst() {
  if (rows_.empty()) return;
  view_->setCurrentIndex(model_->index(0, 0));
  // Clears any other selection and selects the whole first row, whatever the selection behaviour
  // is.
  view_->selectionModel()->select(model_->index(0, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

TdxTreeListNode TdxTreeList::GetNode(int row) const { return {row, Line(row)}; }

void TdxTreeList::SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  // A deselected row that another range still selects keeps its place in the order. The gone ids
  // are sorted so binary_search can test them.
  if (!deselected.isEmpty()) {
    std::vector<int> gone;
    for (const QItemSelectionRange& range : deselected)
      for (int r = range.top(); r <= range.bottom(); ++r)
        if (r < GetCount() && !view_->selectionModel()->isRowSelected(r, {})) gone.push_back(rows_[r].id);
    std::sort(gone.begin(), gone.end());
    std::erase_if(selectionOrder_, [&](int id) { return std::binary_search(gone.begin(), gone.end(), id); });
  }
  // Newly selected ids are appended only if absent, so selectionOrder_ keeps the order in which
  // the operator picked the rows. Rows past the end are skipped.
  for (const QItemSelectionRange& range : selected)
    for (int r = range.top(); r <= range.bottom(); ++r) {
      if (r >= GetCount()) continue;
      const int id = rows_[r].id;
      if (std::find(selectionOrder_.begin(), selectionOrder_.end(), id) == selectionOrder_.end())
        selectionOrder_.push_back(id);
    }
}

std::vector<TdxTreeListNode> TdxTreeList::SelectedNodes() const {
  std::unordered_map<int, int> rowOf;
  // Maps each id to its current row, because sorting moves rows but not ids. Ids whose row no
  // longer exists are skipped below.
  for (int r = 0; r < GetCount(); ++r) rowOf[rows_[r].id] = r;
  std::vector<TdxTreeListNode> nodes;
  for (int id : selectionOrder_) {
    auto it = rowOf.find(id);
    if (it != rowOf.end()) nodes.push_back(GetNode(it->second));
  }
  return nodes;
}

void TdxTreeList::SelectAll() {
  // In single-selection mode, selectAll is replaced by selecting the first row.
  if (view_->selectionMode() == QAbstractItemView::SingleSelection) {
    SelectFirst();
    return;
  }
  view_->selectAll();
}

// Field spec names are checked first, then the columns' field names through columnField_. An empty
// name finds nothing and gives -1.
int TdxTreeList::FieldIndex(const std::string& name) const {
  for (std::size_t i = 0; i < fieldSpecs_.size(); ++i)
    if (!name.empty() && fieldSpecs_[i].Name == name) return static_cast<int>(i);
  for (const auto& column : columns_)
    if (!name.empty() && column->FieldName() == name) return ColumnField(column->Index());
  return -1;
}

int TdxTreeList::ColumnField(int column) const {
  return column >= 0 && column < static_cast<int>(columnField_.size()) ? columnField_[column] : -1;
}

void TdxTreeList::RebuildFieldMap() {
  columnField_.assign(columns_.size(), -1);
  for (const auto& column : columns_) {
    int field = -1;
    if (!column->FieldName().empty())
      for (std::size_t i = 0; i < fieldSpecs_.size(); ++i)
        if (fieldSpecs_[i].Name == column->FieldName()) {
          field = static_cast<int>(i);
          break;
        }
    // With no matching field spec, a positive Tag selects field Tag-1, otherwise the column's own
    // index. For example, column 3 with tag 5 reads field 4, and with tag 0 it reads field 3.
    if (field < 0) field = column->Tag() > 0 ? column->Tag() - 1 : column->Index();
    columnField_[column->Index()] = field;
  }
}

std::string TdxTreeList::GetFieldByName(int row, const std::string& field) const {
  CheckRow(row);
  const int index = FieldIndex(field);
  const auto& fields = rows_[row].fields;
  // An unknown field, or one past the end of this row, reads as an empty string.
  return index >= 0 && index < static_cast<int>(fields.size()) ? fields[index] : std::string();
}

void TdxTreeList::SetFieldByName(int row, const std::string& field, const std::string& value) {
  CheckRow(row);
  const int index = FieldIndex(field);
  if (index < 0) throw Error("表格没有字段: " + field);
  auto& fields = rows_[row].fields;
  // A short row is padded with empty fields so the index can be written.
  if (index >= static_cast<int>(fields.size())) fields.resize(index + 1);
  fields[index] = value;
  // Inside BeginUpdate the per-cell notifications are skipped.
  if (updating_ == 0) {
    model_->CellChanged(row);
    // The filter is reapplied only when one is set, because the new value may change whether the
    // row matches.
    if (!filter_.empty()) ApplyFilter();
    footer_->update();
  }
}

std::string TdxTreeList::CellText(int row, const TdxTreeListColumn* column) const {
  if (row < 0 || row >= GetCount() || !column) return {};
  const int field = ColumnField(column->Index());
  const auto& fields = rows_[row].fields;
  return field >= 0 && field < static_cast<int>(fields.size()) ? fields[field] : std::string();
}

void TdxTreeList::SetRowSelect(bool on) {
  view_->setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void TdxTreeList::SetMultiSelect(bool on) {
  view_->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TdxTreeList::SetAutoScroll(bool on) { view_->setAutoScroll(on); }

void TdxTreeList::SetShowFooter(bool on) {
  showFooter_ = on;
  footer_->setVisible(ShowFooter());
}

bool TdxTreeList::ShowFooter() const {
  // The footer also shows when any column is summable, even if SetShowFooter(false) was called.
  return showFooter_ || std::any_of(columns_.begin(), columns_.end(), [](const auto& c) { return c->Summable(); });
}

TdxTreeListColumn* TdxTreeList::CreateColumn(const std::string& field, const std::string& caption, int width, int tag,
                                             int band, Qt::Alignment headerAlign, Qt::Alignment cellAlign,
                                             bool visible) {
  auto column = std::unique_ptr<TdxTreeListColumn>(new TdxTreeListColumn);
  column->grid_ = this;
  column->fieldName_ = field;
  column->caption_ = caption;
  column->width_ = width;
  // A negative width becomes a base of 0. The base is the smallest width FitColumns will give the
  // column.
  column->baseWidth_ = std::max(0, width);
  column->tag_ = tag;
  column->band_ = band;
  // New columns are appended, so the index is both the position in columns_ and the header's
  // logical section.
  column->index_ = static_cast<int>(columns_.size());
  column->headerAlign_ = headerAlign;
  column->cellAlign_ = cellAlign;
  column->visible_ = visible;
  TdxTreeListColumn* result = column.get();
  const int at = result->index_;
  // The append and the field-map rebuild run inside the model's insert bracket, so the view sees
  // the new column only once it can be read.
  model_->InsertColumn(at, [&] {
    columns_.push_back(std::move(column));
    RebuildFieldMap();
  });
  ++sizing_;
  // The grid sizes the new section itself, with sizing_ raised, so the header signal does not mark
  // the column fixed.
  view_->header()->resizeSection(at, std::max(0, width));
  view_->setColumnHidden(at, !visible);
  --sizing_;
  // The band bar shows once a column names a band that exists.
  if (band >= 0 && band < static_cast<int>(bands_.size())) bandBar_->show();
  FitColumns();
  return result;
}

int TdxTreeList::CreateBand(const std::string& caption, int width) {
  bands_.push_back({caption, width});
  const int band = static_cast<int>(bands_.size()) - 1;
  // Columns created before their band exists make the bar appear now.
  for (const auto& column : columns_)
    if (column->Band() == band) bandBar_->show();
  return band;
}

void TdxTreeList::ClearColumns() {
  // Columns, field specs and the sort all go in one model reset; rows_ is kept.
  model_->Reset([this] {
    columns_.clear();
    fieldTexts_.clear();
    fieldSpecs_.clear();
    columnField_.clear();
    sortColumn_ = -1;
    sortState_ = 0;
  });
  view_->header()->setSortIndicatorShown(false);
  bandBar_->setVisible(false);
  RefreshDecor();
}

TdxTreeListColumn* TdxTreeList::Column(int index) const {
  return index >= 0 && index < ColumnCount() ? columns_[index].get() : nullptr;
}

TdxTreeListColumn* TdxTreeList::ColumnByField(const std::string& field) const {
  for (const auto& column : columns_)
    if (column->FieldName() == field) return column.get();
  return nullptr;
}

std::vector<TdxTreeListColumn*> TdxTreeList::VisibleColumns() const {
  std::vector<TdxTreeListColumn*> out;
  QHeaderView* header = view_->header();
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (logical >= 0 && logical < ColumnCount() && columns_[logical]->Visible()) out.push_back(columns_[logical].get());
  }
  return out;
}

void TdxTreeList::AddFieldType(const std::string& text) {
  fieldTexts_.push_back(text);
  fieldSpecs_.push_back(ParseFieldSpec(text));
  RebuildFieldMap();
}

void TdxTreeList::SetFieldList(const std::vector<std::string>& lines) {
  fieldTexts_.clear();
  fieldSpecs_.clear();
  for (const std::string& line : lines) {
    fieldTexts_.push_back(line);
    fieldSpecs_.push_back(ParseFieldSpec(line));
  }
  RebuildFieldMap();
}

// ---- sorting

int TdxTreeList::SortColumn() const { return sortColumn_ >= 0 && sortState_ != 0 ? columns_[sortColumn_]->Tag() : 0; }

void TdxTreeList::SetSort(int tag, int state) {
  sortColumn_ = -1;
  sortState_ = 0;
  // Only states 1 and 2 sort, and tag 0 never matches. Any other state, or a tag no column has,
  // leaves the grid unsorted.
  if (state == 1 || state == 2)
    for (const auto& column : columns_)
      if (column->Tag() == tag && tag != 0) {
        sortColumn_ = column->Index();
        sortState_ = state;
        break;
      }
  ApplySort();
}

void TdxTreeList::HeaderClicked(int logical) {
  if (logical < 0 || logical >= ColumnCount()) return;
  // A new column starts at state 1. Clicking the same column again goes 1 → 2 → 0, and state 0
  // means unsorted.
  if (logical != sortColumn_ || sortState_ == 0) {
    sortColumn_ = logical;
    sortState_ = 1;
  } else {
    sortState_ = (sortState_ + 1) % 3;
  }
  ApplySort();
}

void TdxTreeList::ApplySort() {
  QHeaderView* header = view_->header();
  if (sortState_ == 0 || sortColumn_ < 0) {
    header->setSortIndicatorShown(false);
    // Unsorted means insertion order, rebuilt by sorting on row ids. When the rows are already in
    // that order, the permutation is skipped.
    std::vector<int> order(rows_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [this](int a, int b) { return rows_[a].id < rows_[b].id; });
    if (!std::is_sorted(order.begin(), order.end())) model_->Permute(order);
    return;
  }
  header->setSortIndicatorShown(true);
  // State 1 shows the descending indicator and sorts descending; state 2 sorts ascending.
  header->setSortIndicator(sortColumn_, sortState_ == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
  if (rows_.empty()) return;
  std::vector<std::string> texts;
  texts.reserve(rows_.size());
  const TdxTreeListColumn* column = columns_[sortColumn_].get();
  for (int r = 0; r < GetCount(); ++r) texts.push_back(CellText(r, column));
  // Permute reads the result as new position → old position.
  const std::vector<int> order = SortedOrder(texts, sortState_ == 1);
  model_->Permute(order);
}

// ---- events

namespace {

// Keys that leave the grid or move in it, which no handler may swallow.
bool IsNavigationKey(int key) {
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool TdxTreeList::eventFilter(QObject* watched, QEvent* event) {
  // Events on the filter edit go to FilterKey first, and to the base filter only if FilterKey does
  // not take them.
  if (watched == filterEdit_) return FilterKey(event) || QWidget::eventFilter(watched, event);
  // Events that ViewKey takes go no further, so OnKeyDown never sees them.
  if (watched == view_ && ViewKey(event)) return true;
  if (watched == view_ && event->type() == QEvent::KeyPress && OnKeyDown) {
    const int pressed = static_cast<QKeyEvent*>(event)->key();
    int key = pressed;
    InvokeSafely([&] { OnKeyDown(this, key); });
    // OnKeyDown can set key to 0 to swallow the key, except for navigation keys. A handler that
    // zeroes Key_Down still lets the cursor move, while one that zeroes Key_A stops it.
    if (key == 0 && !IsNavigationKey(pressed)) return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TdxTreeList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The layout is loaded once, on the first show that finds a key. Afterwards autoLayout_ is set
  // and the loading is skipped.
  if (layoutLoaded_ || !autoLayout_.empty()) return;
  const std::string key = AutoLayoutKeyOf(this);
  if (key.empty()) return;
  InvokeSafely([&] { LoadFromRegistry(key); });
  // Keeping the key also makes the destructor save the layout under it.
  autoLayout_ = key;
}

std::string TdxTreeList::AutoLayoutKeyOf(const QWidget* list) {
  // An unnamed list has no layout key.
  if (list->objectName().isEmpty()) return {};
  const QWidget* owner = list->parentWidget();
  while (owner && !dynamic_cast<const TLumForm*>(owner) && !owner->isWindow()) owner = owner->parentWidget();
  if (!owner) return {};
  int status = 0;
  // The demangled type name is used when demangling succeeds, otherwise the raw typeid name.
  char* name = abi::__cxa_demangle(typeid(*owner).name(), nullptr, nullptr, &status);
  std::string type = status == 0 && name ? name : typeid(*owner).name();
  std::free(name);
  // Strips the namespaces. For example, owner lum::TOrderForm and list "grid1" give
  // "TOrderForm/grid1".
  if (const std::size_t colon = type.rfind("::"); colon != std::string::npos) type.erase(0, colon + 2);
  return type + "/" + ToStd(list->objectName());
}

void TdxTreeList::ShowPopup(const QPoint& pos) {
  // Opens the popup at the click point in screen coordinates. Nothing happens without a popup_.
  if (popup_) popup_->popup(view_->viewport()->mapToGlobal(pos));
}

// ---- own query

namespace {

// A reply value as UTF-8; ASCII values (most of them) need no conversion.
std::string ValueText(const TUnpackSection& section, int row, int column) {
  const TField field = section.Value(row, column);
  const std::string_view raw = field.Raw();
  // Any byte at 0x80 or above sends the value through AsString; pure ASCII is copied as raw bytes.
  for (unsigned char c : raw)
    if (c >= 0x80) return field.AsString();
  return std::string(raw);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  // The lines are joined with no separator and then trimmed, so each line must carry its own
  // spacing.
  for (const std::string& line : lines) text += line;
  return Trim(text);
}

}  // namespace

std::string TdxTreeList::QueryText() const { return GridQuery(Joined(select_), table_, Joined(condition_), order_); }

void TdxTreeList::SetActive(bool active) {
  // Deactivating only clears the flag; the rows stay.
  if (!active) {
    active_ = false;
    return;
  }
  // An active grid is not queried again until it is deactivated.
  if (active_) return;
  std::unique_ptr<TUnpack> reply;
  try {
    if (!client_) throw Error("表格未连接中间件");
    reply = SqlQueryOn(*client_, QueryText());
  } catch (const std::exception& e) {
    ShowErrorBox(std::string("表格查询出错：") + e.what());
    return;
  }
  // Only the first section of the reply is read.
  TUnpackSection& section = reply->GetSection(0);
  std::vector<int> source(fieldSpecs_.size(), -1);
  // Each field spec is matched to a reply column by case-insensitive name. A spec with no match
  // stays -1 and fills its field with an empty string.
  for (std::size_t f = 0; f < fieldSpecs_.size(); ++f)
    for (int c = 0; c < section.ColCount(); ++c)
      if (QString::compare(ToQ(section.FieldName(c)), ToQ(fieldSpecs_[f].Name), Qt::CaseInsensitive) == 0) {
        source[f] = c;
        break;
      }
  // The rows are replaced inside an update bracket and dirty_ is set directly, so the model reset,
  // sort, filter and fit run once at EndUpdate, or later if an outer BeginUpdate is still open.
  BeginUpdate();
  rows_.clear();
  // Ids restart at 0, so the reply's row order becomes the unsorted order.
  nextId_ = 0;
  rows_.reserve(section.RowCount());
  for (int r = 0; r < section.RowCount(); ++r) {
    Row row;
    row.id = nextId_++;
    row.fields.reserve(fieldSpecs_.size());
    for (std::size_t f = 0; f < fieldSpecs_.size(); ++f)
      row.fields.push_back(source[f] < 0 ? std::string() : FormatFieldValue(fieldSpecs_[f], ValueText(section, r, source[f])));
    rows_.push_back(std::move(row));
  }
  dirty_ = true;
  // OnCalcFields runs on each row in reply order, before EndUpdate sorts and filters them.
  if (OnCalcFields)
    for (int r = 0; r < GetCount(); ++r) InvokeSafely([&] { OnCalcFields(this, r); });
  EndUpdate();
  active_ = true;
}

}  // namespace lum
