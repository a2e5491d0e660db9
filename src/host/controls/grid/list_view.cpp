/*
 * Implements TLumListView, a single-selection list with a check box on each row, built on
 * QTreeWidget. It keeps its rows in items_ in the order they were added, so a row number stays the
 * same while header clicks reorder the view and the filter hides items. The sizing_ counter and
 * the handSized_ flags tell widths the list set itself apart from widths the operator set, and
 * they decide what FitColumns skips and what SaveLayout stores. The first show finds the layout
 * key and loads it, and the destructor saves it. Ctrl+F opens a filter field on the bottom edge,
 * and Ctrl+C copies the chosen shown rows.
 */
#include "host/controls/grid/list_view.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QStyle>
#include <algorithm>

#include "host/controls/controls.h"
#include "host/controls/grid/list_tools.h"
#include "host/controls/grid/treelist.h"
#include "host/controls/host_ui.h"

namespace lum {
namespace {

// The grids' layouts, as the tree lists keep them.
QSettings GridSettings() { return QSettings(QStringLiteral("Kestova"), QStringLiteral("Veltrane2.0")); }

// `key` behind "Operator<owner>/" when an operator owns the layouts.
QString LayoutGroup(const std::string& key) {
  const std::string& owner = TdxTreeList::LayoutOwner();
  // With owner "7" and key "k" the group is "Operator7/k"; with no owner it is just "k".
  return (owner.empty() ? QString() : QStringLiteral("Operator") + ToQ(owner) + QLatin1Char('/')) + ToQ(key);
}

}  // namespace

QLineEdit* NewGridFilterEdit(QWidget* owner) {
  auto* edit = new QLineEdit(owner);
  edit->setObjectName(QStringLiteral("gridFilter"));
  edit->setPlaceholderText(QStringLiteral("筛选：任一列含此文字（Esc 清除）"));
  edit->setClearButtonEnabled(true);
  // The owner filters the field's keys (see eventFilter); the field stays hidden until a filter is
  // set or Ctrl+F opens it.
  edit->installEventFilter(owner);
  edit->hide();
  return edit;
}

TLumListView::TLumListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setContextMenuPolicy(Qt::CustomContextMenu);
  header()->setStretchLastSection(false);
  header()->setSectionsClickable(true);
  header()->setSectionsMovable(true);
  connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
    // A width the list did not set itself is the operator's: kept from now on.
    if (sizing_ == 0 && size > 0 && column >= 0 && column < static_cast<int>(handSized_.size()))
      handSized_[column] = true;
  });
  connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
    // A new column, or no sort yet, starts at state 1; clicks on the same column then go 1, 2, 0
    // and repeat. SetSort sorts state 1 descending and state 2 ascending.
    SetSort(column, column != sortColumn_ || sortState_ == 0 ? 1 : (sortState_ + 1) % 3);
  });
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (popup_) popup_->popup(viewport()->mapToGlobal(pos));
  });
  filterEdit_ = NewGridFilterEdit(this);
  // SetFilter blocks this signal when it writes the text back, so typing does not loop.
  connect(filterEdit_, &QLineEdit::textChanged, this, [this](const QString& text) { SetFilter(ToStd(text)); });
}

TLumListView::~TLumListView() {
  // layoutKey_ is set only when the first show found a key, so only those lists save.
  if (!layoutKey_.empty()) InvokeSafely([this] { SaveLayout(layoutKey_); });
}

void TLumListView::SetColumns(const std::vector<std::string>& captions) {
  Clear();
  QStringList labels;
  for (const std::string& caption : captions) labels << ToQ(caption);
  // Header changes made under sizing_ are not taken as hand resizes; the flags are then reset to
  // one false per column.
  ++sizing_;
  setColumnCount(static_cast<int>(captions.size()));
  setHeaderLabels(labels);
  --sizing_;
  handSized_.assign(captions.size(), false);
}

void TLumListView::Clear() {
  clear();
  // Clearing drops the rows and the sort but keeps the column flags and the filter text.
  items_.clear();
  sortColumn_ = -1;
  sortState_ = 0;
  header()->setSortIndicatorShown(false);
}

int TLumListView::AddRow(const std::vector<std::string>& texts) {
  auto* item = new QTreeWidgetItem;
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(0, Qt::Unchecked);
  // Texts past the column count are dropped; with no columns the first text is still set.
  const int columns = std::max(1, columnCount());
  for (int c = 0; c < columns && c < static_cast<int>(texts.size()); ++c) item->setText(c, ToQ(texts[c]));
  addTopLevelItem(item);
  items_.push_back(item);
  // A new row is hidden at once when the filter does not match it. While sorted, it stays at the
  // end until the next SetSort.
  ApplyFilter(item);
  // Many AddRow calls in a row share one queued FitColumns, which runs once control returns to the
  // event loop.
  if (!fitPending_) {
    fitPending_ = true;
    QMetaObject::invokeMethod(this, [this] { FitColumns(); }, Qt::QueuedConnection);
  }
  return Count() - 1;
}

void TLumListView::FitColumns() {
  fitPending_ = false;
  const QFontMetrics metrics(font());
  const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
  const int check = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + 8;
  // Only the first 5000 rows are measured, which bounds the cost on long lists.
  const int rows = std::min(topLevelItemCount(), 5000);
  ++sizing_;
  for (int c = 0; c < columnCount(); ++c) {
    if (c < static_cast<int>(handSized_.size()) && handSized_[c]) continue;
    int need = header()->sectionSizeHint(c);
    for (int r = 0; r < rows; ++r)
      need = std::max(need, metrics.horizontalAdvance(topLevelItem(r)->text(c)) + margins + (c == 0 ? check : 0));
    // Fitting only widens a column, and only up to kMaxFitWidth; a column already wider keeps its
    // width.
    const int width = std::max(columnWidth(c), std::min(need, kMaxFitWidth));
    if (width != columnWidth(c)) setColumnWidth(c, width);
  }
  --sizing_;
}

void TLumListView::SaveLayout(const std::string& key) const {
  QSettings settings = GridSettings();
  const QString group = LayoutGroup(key);
  // The old group is removed first, so widths of columns no longer hand-sized do not linger.
  settings.remove(group);
  settings.beginGroup(group);
  QStringList order;
  for (int visual = 0; visual < header()->count(); ++visual) {
    const int column = header()->logicalIndex(visual);
    const QString caption = headerItem()->text(column);
    order << caption;
    // Columns are stored by caption in shown order; widths only for hand-sized ones.
    if (column < static_cast<int>(handSized_.size()) && handSized_[column])
      settings.setValue(caption + QStringLiteral("/Width"), columnWidth(column));
  }
  settings.setValue(QStringLiteral("Order"), order);
  settings.endGroup();
  settings.sync();
}

void TLumListView::LoadLayout(const std::string& key) {
  // The flag is set before reading, so a later show does not load again even when nothing is
  // stored.
  layoutLoaded_ = true;
  QSettings settings = GridSettings();
  settings.beginGroup(LayoutGroup(key));
  if (!settings.contains(QStringLiteral("Order"))) return;
  auto byCaption = [this](const QString& caption) {
    for (int c = 0; c < columnCount(); ++c)
      if (headerItem()->text(c) == caption) return c;
    return -1;
  };
  // The saved columns that still exist take the places those columns hold
  // now, in the saved order; new columns keep their places.
  std::vector<int> saved;
  for (const QString& caption : settings.value(QStringLiteral("Order")).toStringList())
    if (const int column = byCaption(caption); column >= 0) saved.push_back(column);
  std::vector<int> places;
  for (const int column : saved) places.push_back(header()->visualIndex(column));
  std::sort(places.begin(), places.end());
  ++sizing_;
  for (std::size_t i = 0; i < saved.size(); ++i) header()->moveSection(header()->visualIndex(saved[i]), places[i]);
  for (const int column : saved) {
    const int width = settings.value(headerItem()->text(column) + QStringLiteral("/Width"), 0).toInt();
    if (width <= 0 || column >= static_cast<int>(handSized_.size())) continue;
    setColumnWidth(column, width);
    // A restored width is marked hand-sized, so FitColumns leaves it and the next save keeps it.
    handSized_[column] = true;
  }
  --sizing_;
}

bool TLumListView::IsChecked(int row) const {
  // Rows are positions in items_, the order of adding, not the shown position.
  return row >= 0 && row < Count() && items_[row]->checkState(0) == Qt::Checked;
}

void TLumListView::SetChecked(int row, bool on) {
  if (row >= 0 && row < Count()) items_[row]->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

std::string TLumListView::Text(int row, int column) const {
  return row >= 0 && row < Count() && column >= 0 && column < columnCount() ? ToStd(items_[row]->text(column))
                                                                            : std::string();
}

int TLumListView::CurrentRow() const {
  // The current item is looked up in items_, so the number is the same whether or not the list is
  // sorted.
  const auto at = std::find(items_.begin(), items_.end(), currentItem());
  return at == items_.end() ? -1 : static_cast<int>(at - items_.begin());
}

void TLumListView::SetCurrentRow(int row) { setCurrentItem(row >= 0 && row < Count() ? items_[row] : nullptr); }

void TLumListView::SetSort(int column, int state) {
  // A column out of range, or any state but 1 or 2, turns sorting off and puts back the order of
  // adding.
  sortColumn_ = column >= 0 && column < columnCount() && (state == 1 || state == 2) ? column : -1;
  sortState_ = sortColumn_ >= 0 ? state : 0;
  std::vector<int> order(items_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  if (sortState_ != 0) {
    std::vector<std::string> texts;
    for (const QTreeWidgetItem* item : items_) texts.push_back(ToStd(item->text(sortColumn_)));
    order = SortedOrder(texts, sortState_ == 1);
  }
  QTreeWidgetItem* current = currentItem();
  const QList<QTreeWidgetItem*> selected = selectedItems();
  while (topLevelItemCount() > 0) takeTopLevelItem(0);
  for (int i : order) addTopLevelItem(items_[i]);
  for (QTreeWidgetItem* item : items_) ApplyFilter(item);
  if (current) setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
  for (QTreeWidgetItem* item : selected) item->setSelected(true);
  header()->setSortIndicatorShown(sortState_ != 0);
  // State 1 shows the descending indicator, matching the descending sort above.
  if (sortState_ != 0) header()->setSortIndicator(sortColumn_, sortState_ == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TLumListView::ApplyFilter(QTreeWidgetItem* item) const {
  std::vector<std::string> cells;
  // Cells are read only while a filter is set; a row that gets hidden is also deselected, so
  // neither selection nor Ctrl+C carries rows out of sight.
  if (!filter_.empty())
    for (int c = 0; c < columnCount(); ++c) cells.push_back(ToStd(item->text(c)));
  const bool hide = !filter_.empty() && !CellsMatch(cells, filter_);
  item->setHidden(hide);
  if (hide) item->setSelected(false);
}

void TLumListView::SetFilter(const std::string& text) {
  filter_ = text;
  if (ToStd(filterEdit_->text()) != text) {
    // The signal is blocked so writing the text back does not call SetFilter again through
    // textChanged.
    const QSignalBlocker quiet(filterEdit_);
    filterEdit_->setText(ToQ(text));
  }
  // An empty filter leaves the field as it is; only Esc in eventFilter hides it.
  if (!text.empty()) {
    PlaceFilter();
    filterEdit_->show();
  }
  for (QTreeWidgetItem* item : items_) ApplyFilter(item);
}

bool TLumListView::RowShown(int row) const { return row >= 0 && row < Count() && !items_[row]->isHidden(); }

std::string TLumListView::CopyText() const {
  std::vector<std::string> header;
  for (int c = 0; c < columnCount(); ++c) header.push_back(ToStd(headerItem()->text(c)));
  std::vector<std::vector<std::string>> rows;
  QList<QTreeWidgetItem*> picked = selectedItems();
  // With nothing selected the current row is copied. Rows follow the shown order, hidden rows are
  // left out, and the header line is always there.
  if (picked.isEmpty() && currentItem()) picked << currentItem();
  for (int shown = 0; shown < topLevelItemCount(); ++shown) {
    QTreeWidgetItem* item = topLevelItem(shown);
    if (item->isHidden() || !picked.contains(item)) continue;
    std::vector<std::string> row;
    for (int c = 0; c < columnCount(); ++c) row.push_back(ToStd(item->text(c)));
    rows.push_back(std::move(row));
  }
  return TabSeparated(header, rows);
}

void TLumListView::PlaceFilter() {
  const QRect room = viewport()->geometry();
  const int height = filterEdit_->sizeHint().height();
  // The field sits on the viewport's bottom edge, at most 280 pixels wide, raised above the rows.
  filterEdit_->setGeometry(room.left(), room.bottom() + 1 - height, std::min(room.width(), 280), height);
  filterEdit_->raise();
}

void TLumListView::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  PlaceFilter();
}

void TLumListView::showEvent(QShowEvent* event) {
  QTreeWidget::showEvent(event);
  // Only the first show looks for a layout; later shows return here.
  if (layoutLoaded_) return;
  layoutLoaded_ = true;
  const std::string key = TdxTreeList::AutoLayoutKeyOf(this);
  if (key.empty()) return;
  InvokeSafely([&] { LoadLayout(key); });
  layoutKey_ = key;
}

// Ctrl+F and Ctrl+C belong to the list ahead of the window's own keys.
bool TLumListView::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Accepting the override makes the key arrive as a key press to the list, where keyPressEvent
    // handles it, instead of firing a window shortcut with the same keys.
    if (key->matches(QKeySequence::Find) || key->matches(QKeySequence::Copy)) {
      event->accept();
      return true;
    }
  }
  return QTreeWidget::event(event);
}

void TLumListView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Find)) {
    PlaceFilter();
    filterEdit_->show();
    // The field takes the focus with its text selected, so typing replaces the old filter.
    filterEdit_->setFocus(Qt::ShortcutFocusReason);
    filterEdit_->selectAll();
    return;
  }
  if (event->matches(QKeySequence::Copy)) {
    QApplication::clipboard()->setText(ToQ(CopyText()));
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

// Esc in the filter field clears it and goes back to the rows; Enter and
// Down go back keeping it.
bool TLumListView::eventFilter(QObject* watched, QEvent* event) {
  // Only Esc, Return, Enter and Down in the filter field are taken; other keys and other watched
  // objects go on unchanged.
  if (watched != filterEdit_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
    return QTreeWidget::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Down)
    return QTreeWidget::eventFilter(watched, event);
  event->accept();
  // The override is accepted so these keys reach the field as key presses, and that press does the
  // work below.
  if (event->type() == QEvent::ShortcutOverride) return true;
  if (key == Qt::Key_Escape) {
    SetFilter({});
    filterEdit_->hide();
  }
  // All four keys hand the focus back to the rows.
  setFocus(Qt::OtherFocusReason);
  return true;
}

}  // namespace lum
