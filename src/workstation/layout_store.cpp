#include "workstation/layout_store.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRect>
#include <QSettings>
#include <algorithm>

namespace lum {
namespace {

// The workstation's own settings, whatever the application is named.
const QString kOrganisation = QStringLiteral("lumwin");
const QString kApplication = QStringLiteral("workstation");
const char* const kTracked = "lumLayoutTracked";

QString WindowKey(std::int32_t opCode, std::int16_t menuNo) {
  return QStringLiteral("layouts/operator%1/window%2").arg(opCode).arg(menuNo);
}

// Saves its window's place and size when the window is closed; a window
// maximised or minimised keeps what was saved before.
class TWindowLayoutSaver : public QObject {
 public:
  TWindowLayoutSaver(QMdiSubWindow* window, QString key) : QObject(window), window_(window), key_(std::move(key)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Close && !window_->isMaximized() && !window_->isMinimized())
      QSettings(kOrganisation, kApplication).setValue(key_, window_->geometry());
    return false;
  }

 private:
  QMdiSubWindow* window_;
  QString key_;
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
  new TWindowLayoutSaver(window, WindowKey(opCode, menuNo));
}

void ResetLayouts() {
  QSettings(kOrganisation, kApplication).remove(QStringLiteral("layouts"));
  QSettings grids(QStringLiteral("Kestova"), QStringLiteral("Veltrane2.0"));
  grids.clear();
}

}  // namespace lum
