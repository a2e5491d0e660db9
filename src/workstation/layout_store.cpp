#include "workstation/layout_store.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>
#include <vector>

#include "host/controls/controls.h"
#include "host/controls/host_ui.h"

namespace lum {
namespace {

// The workstation's own settings, whatever the application is named.
const QString kOrganisation = QStringLiteral("lumwin");
const QString kApplication = QStringLiteral("workstation");
const char* const kTracked = "lumLayoutTracked";

QString WindowKey(std::int32_t opCode, std::int16_t menuNo) {
  return QStringLiteral("layouts/operator%1/window%2").arg(opCode).arg(menuNo);
}

QString ChoicesGroup(std::int32_t opCode, std::int16_t menuNo) {
  return QStringLiteral("layouts/operator%1/choices%2").arg(opCode).arg(menuNo);
}

// The combos of `form` that choose a project or an account, in tab order.
std::vector<TLumComboBox*> ChoiceCombos(QWidget* form) {
  static const QRegularExpression chooses(QStringLiteral("project|group|wrkgrp|account"),
                                          QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression holder(QStringLiteral("holder"), QRegularExpression::CaseInsensitiveOption);
  std::vector<TLumComboBox*> combos;
  // The focus chain runs through every widget of the top-level window once.
  for (QWidget* w = form->nextInFocusChain(); w && w != form; w = w->nextInFocusChain()) {
    auto* combo = dynamic_cast<TLumComboBox*>(w);
    if (!combo || !form->isAncestorOf(combo)) continue;
    const QString name = combo->objectName();
    if (name.contains(chooses) && !name.contains(holder) &&
        std::find(combos.begin(), combos.end(), combo) == combos.end())
      combos.push_back(combo);
  }
  return combos;
}

void SaveChoices(QWidget* form, std::int32_t opCode, std::int16_t menuNo) {
  QSettings settings(kOrganisation, kApplication);
  settings.beginGroup(ChoicesGroup(opCode, menuNo));
  for (const TLumComboBox* combo : ChoiceCombos(form)) {
    const std::string item = combo->Text();
    if (item.empty())
      settings.remove(combo->objectName());
    else
      settings.setValue(combo->objectName(), ToQ(item));
  }
}

void RestoreChoices(QWidget* form, std::int32_t opCode, std::int16_t menuNo) {
  QSettings settings(kOrganisation, kApplication);
  settings.beginGroup(ChoicesGroup(opCode, menuNo));
  if (settings.childKeys().isEmpty()) return;
  // Each leave may refill the combos after it (a project's accounts): the
  // list is read once, the items as each combo's turn comes.
  for (TLumComboBox* combo : ChoiceCombos(form)) {
    const QPointer<TLumComboBox> alive(combo);
    if (!combo->isVisibleTo(form) || !combo->isEnabled()) continue;
    const std::string saved = ToStd(settings.value(combo->objectName()).toString());
    if (saved.empty()) continue;
    const std::vector<std::string> items = combo->Items();
    const auto at = std::find(items.begin(), items.end(), saved);
    if (at == items.end()) continue;
    // Selected as the operator selects (OnChange runs), then left.
    static_cast<QComboBox*>(combo)->setCurrentIndex(static_cast<int>(at - items.begin()));
    combo->Reset();
    const bool accepted = combo->RunLeave();
    if (!alive) return;
    if (!accepted) {
      combo->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

// Saves its window's place and size, and the form's choices, when the
// window is closed; a window maximised or minimised keeps the place and
// size saved before.
class TWindowLayoutSaver : public QObject {
 public:
  TWindowLayoutSaver(QMdiSubWindow* window, QWidget* form, std::int32_t opCode, std::int16_t menuNo)
      : QObject(window), window_(window), form_(form), opCode_(opCode), menuNo_(menuNo) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || event->type() != QEvent::Close) return false;
    if (!window_->isMaximized() && !window_->isMinimized())
      QSettings(kOrganisation, kApplication).setValue(WindowKey(opCode_, menuNo_), window_->geometry());
    if (form_) SaveChoices(form_, opCode_, menuNo_);
    return false;
  }

 private:
  QMdiSubWindow* window_;
  QPointer<QWidget> form_;
  std::int32_t opCode_;
  std::int16_t menuNo_;
};

}  // namespace

QRect SavedWindowLayout(std::int32_t opCode, std::int16_t menuNo) {
  return QSettings(kOrganisation, kApplication).value(WindowKey(opCode, menuNo)).toRect();
}

void TrackWindowLayout(QWidget* form, std::int32_t opCode, std::int16_t menuNo) {
  auto* window = form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr;
  if (!window || window->property(kTracked).toBool()) return;
  window->setProperty(kTracked, true);
  const QRect saved = SavedWindowLayout(opCode, menuNo);
  if (saved.isValid()) {
    // A place saved on a larger area is moved back so that the title bar
    // stays within reach; the size keeps to the window's own limits.
    QRect place = saved;
    if (const QMdiArea* area = window->mdiArea()) {
      const QSize room = area->viewport()->size();
      place.moveLeft(std::clamp(place.left(), 0, std::max(0, room.width() - 60)));
      place.moveTop(std::clamp(place.top(), 0, std::max(0, room.height() - 30)));
    }
    window->setGeometry(place);
  }
  new TWindowLayoutSaver(window, form, opCode, menuNo);
  RestoreChoices(form, opCode, menuNo);
}

void ResetLayouts() {
  QSettings(kOrganisation, kApplication).remove(QStringLiteral("layouts"));
  QSettings grids(QStringLiteral("Kestova"), QStringLiteral("Veltrane2.0"));
  grids.clear();
}

}  // namespace lum
