#include "host/controls/grid/list_view.h"

#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <algorithm>

#include "host/controls/host_ui.h"

namespace lum {

TLumListView::TLumListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setContextMenuPolicy(Qt::CustomContextMenu);
  header()->setStretchLastSection(false);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (popup_) popup_->popup(viewport()->mapToGlobal(pos));
  });
}

void TLumListView::SetColumns(const std::vector<std::string>& captions) {
  clear();
  QStringList labels;
  for (const std::string& caption : captions) labels << ToQ(caption);
  setColumnCount(static_cast<int>(captions.size()));
  setHeaderLabels(labels);
}

int TLumListView::AddRow(const std::vector<std::string>& texts) {
  auto* item = new QTreeWidgetItem;
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(0, Qt::Unchecked);
  const int columns = std::max(1, columnCount());
  for (int c = 0; c < columns && c < static_cast<int>(texts.size()); ++c) item->setText(c, ToQ(texts[c]));
  addTopLevelItem(item);
  if (!fitPending_) {
    fitPending_ = true;
    QMetaObject::invokeMethod(this, [this] { FitColumns(); }, Qt::QueuedConnection);
  }
  return topLevelItemCount() - 1;
}

void TLumListView::FitColumns() {
  fitPending_ = false;
  const QFontMetrics metrics(font());
  const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
  const int check = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + 8;
  const int rows = std::min(topLevelItemCount(), 5000);
  for (int c = 0; c < columnCount(); ++c) {
    int need = header()->sectionSizeHint(c);
    for (int r = 0; r < rows; ++r)
      need = std::max(need, metrics.horizontalAdvance(topLevelItem(r)->text(c)) + margins + (c == 0 ? check : 0));
    const int width = std::max(columnWidth(c), std::min(need, kMaxFitWidth));
    if (width != columnWidth(c)) setColumnWidth(c, width);
  }
}

bool TLumListView::IsChecked(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item && item->checkState(0) == Qt::Checked;
}

void TLumListView::SetChecked(int row, bool on) {
  if (QTreeWidgetItem* item = topLevelItem(row)) item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

std::string TLumListView::Text(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item && column >= 0 && column < columnCount() ? ToStd(item->text(column)) : std::string();
}

int TLumListView::CurrentRow() const {
  QTreeWidgetItem* item = currentItem();
  return item ? indexOfTopLevelItem(item) : -1;
}

void TLumListView::SetCurrentRow(int row) { setCurrentItem(topLevelItem(row)); }

}  // namespace lum
