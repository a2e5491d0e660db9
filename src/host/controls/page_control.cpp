/*
 * Holds two controls. TLumPageControl intercepts the operator's page changes (mouse presses on the
 * tab bar through an event filter, Ctrl page keys through keyPressEvent) and lets them through
 * only when LeavePage allows it; every change is then reported through OnChange. TLumCheckListBox
 * keeps each raw item string in a data role beside its shown caption. It derives ticked values
 * from those raw strings using the current mask character.
 */
#include "host/controls/page_control.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>

#include "host/controls/focus_gate.h"
#include "host/controls/host_ui.h"

namespace lum {
namespace {

constexpr int kRawRole = Qt::UserRole + 1;  // the item as it was added

bool ChangesPage(const QKeyEvent* event) {
  // Shift is ignored, so Ctrl+Shift+Tab counts. Any modifier other than Ctrl makes the key no page
  // key.
  const auto modifiers = event->modifiers() & ~Qt::ShiftModifier;
  if (modifiers != Qt::ControlModifier) return false;
  const int key = event->key();
  return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

}  // namespace

TLumPageControl::TLumPageControl(QWidget* parent) : QTabWidget(parent) {
  // The filter sees presses before the tab bar acts on them.
  tabBar()->installEventFilter(this);
  connect(this, &QTabWidget::currentChanged, this, [this] {
    if (!OnChange) return;
    // The handler is copied so it survives if it reassigns OnChange while running; InvokeSafely
    // shows any exception it raises.
    const TNotifyEvent handler = OnChange;
    InvokeSafely([&] { handler(this); });
  });
}

bool TLumPageControl::LeavePage() {
  QWidget* page = currentWidget();
  QWidget* focus = QApplication::focusWidget();
  // When the application reports no focus widget, the focus the window remembers is used.
  if (!focus) focus = window()->focusWidget();
  if (!page || !focus || !page->isAncestorOf(focus)) return true;
  // The nearest TLumInput from the focus up to the page decides. Focus outside the page, or on no
  // such input, allows the change.
  for (QWidget* w = focus; w && w != page; w = w->parentWidget())
    if (auto* input = dynamic_cast<TLumInput*>(w)) return LeaveInput(input);
  return true;
}

bool TLumPageControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tabBar() && event->type() == QEvent::MouseButtonPress) {
    const int tab = tabBar()->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    // Returning true swallows the press, so the tab bar never switches. Presses on the current tab
    // or off the tabs pass through.
    if (tab >= 0 && tab != currentIndex() && !LeavePage()) return true;
  }
  return QTabWidget::eventFilter(watched, event);
}

void TLumPageControl::keyPressEvent(QKeyEvent* event) {
  if (ChangesPage(event) && !LeavePage()) {
    event->accept();
    return;
  }
  QTabWidget::keyPressEvent(event);
}

// --------------------------------------------------------- TLumCheckListBox

TLumCheckListBox::TLumCheckListBox(QWidget* parent) : QListWidget(parent) {}

void TLumCheckListBox::SetItems(const std::vector<std::string>& items) {
  clear();
  for (const std::string& text : items) {
    auto* item = new QListWidgetItem(ToQ(ItemCaption(text, mask_)), this);
    // The raw string is kept beside the caption, so Items and CheckedValues never depend on the
    // shown text.
    item->setData(kRawRole, ToQ(text));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
}

std::vector<std::string> TLumCheckListBox::Items() const {
  std::vector<std::string> items;
  for (int i = 0; i < count(); ++i) items.push_back(ToStd(item(i)->data(kRawRole).toString()));
  return items;
}

void TLumCheckListBox::SetChecked(int index, bool checked) {
  if (index >= 0 && index < count()) item(index)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool TLumCheckListBox::IsChecked(int index) const {
  return index >= 0 && index < count() && item(index)->checkState() == Qt::Checked;
}

std::vector<std::string> TLumCheckListBox::CheckedValues() const {
  std::vector<std::string> values;
  for (int i = 0; i < count(); ++i)
    if (IsChecked(i)) values.push_back(ItemValue(ToStd(item(i)->data(kRawRole).toString()), mask_));
  return values;
}

std::string TLumCheckListBox::GetFItems() const {
  std::string joined;
  // With the values "1" and "3" ticked, the result is "1,3".
  for (const auto& value : CheckedValues()) joined += (joined.empty() ? "" : ",") + value;
  return joined;
}

}  // namespace lum
