/*
 * Answers an outside driver through a folder. A 25 ms timer polls for request files, and for each
 * request State builds a text snapshot of what the operator sees, which is written aside and
 * renamed into place. Helpers pick the working window, turn widget rectangles into global centre
 * points and flatten texts, so every record stays one line of tab-separated fields. The snapshot
 * covers the active window and focus, any modal dialog and its buttons, named widgets, grid header
 * sections, captions, the main window's own widgets and the rows of an open popup.
 */
#include "workstation/ui_probe.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTextStream>
#include <QTimer>

#include "host/controls/controls.h"
#include "host/controls/host_ui.h"

namespace lum {
namespace {

// The centre is taken in the widget's own coordinates and mapped to the screen. For example, a
// 100×20 rect has centre (49, 9), because QRect's right edge is 99; a widget whose top left is at
// global (300, 400) gives "349\t409".
QString Centre(const QWidget* w, const QRect& local) {
  const QPoint c = w->mapToGlobal(local.center());
  return QString::number(c.x()) + QLatin1Char('\t') + QString::number(c.y());
}

// Tabs separate fields and newlines separate records, so both become spaces in any text put into a
// record.
QString OneLine(QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' ')); }

// The kit's check combo is tried before the plain QComboBox case, so it reports ShownText. Any
// widget of a type not listed gives an empty text.
QString TextOf(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
  if (auto* ticks = dynamic_cast<const TLumCheckCombo*>(w)) return ToQ(ticks->ShownText());
  if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->currentText();
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
  return {};
}

// The window the operator works in: the active MDI child's form, else the
// active window.
QWidget* WorkingWindow() {
  // A modal widget wins over the active window. A hidden window or a popup (an open menu or
  // drop-down list) is not a working window and is dropped. The fallback takes the last visible
  // QMainWindow among the top-level widgets.
  QWidget* active = QApplication::activeModalWidget();
  if (!active) active = QApplication::activeWindow();
  if (active && (!active->isVisible() || active->windowType() == Qt::Popup)) active = nullptr;
  if (!active) {  // nothing active: the main window
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->inherits("QMainWindow")) active = w;
  }
  if (!active) return nullptr;
  // The active MDI child's content counts only when the area belongs to the chosen window.
  if (QMdiArea* area = MdiArea(); area && area->window() == active && area->activeSubWindow())
    return area->activeSubWindow()->widget();
  return active;
}

}  // namespace

// The timer has this object as its parent, so it stops and is deleted with the probe. mkpath makes
// the folder and any missing parents.
TUiProbe::TUiProbe(const QString& folder, QObject* parent) : QObject(parent), folder_(folder), timer_(new QTimer(this)) {
  QDir().mkpath(folder_);
  connect(timer_, &QTimer::timeout, this, [this] { Poll(); });
  timer_->start(25);
}

QString TUiProbe::State() {
  QString out;
  QTextStream s(&out);
  if (QWidget* active = QApplication::activeWindow()) s << "active\t" << OneLine(active->windowTitle()) << '\n';
  QWidget* focus = QApplication::focusWidget();
  // Falls back to the focus widget that the working window's top-level window remembers.
  if (!focus) {  // no active window: where the keys go, the main window's focus control
    QWidget* window = WorkingWindow();
    focus = window ? window->window()->focusWidget() : nullptr;
  }
  if (focus) s << "focus\t" << focus->objectName() << '\t' << focus->metaObject()->className() << '\n';
  // The text field is filled only for a QMessageBox and is empty for other dialogs. Only visible
  // buttons are listed, each with its click point.
  if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
    const auto* box = qobject_cast<QMessageBox*>(modal);
    s << "modal\t" << modal->metaObject()->className() << '\t' << OneLine(modal->windowTitle()) << '\t'
      << (box ? OneLine(box->text()) : QString()) << '\n';
    for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
      if (b->isVisible()) s << "button\t" << OneLine(b->text()) << '\t' << Centre(b, b->rect()) << '\n';
  }
  // Skips unnamed widgets and Qt's internal "qt_" names. With outsideSubWindows it walks up the
  // ancestors and skips anything inside a QMdiSubWindow, so the main window's listing does not
  // repeat the MDI child's widgets. enabled and visible are written as 0 or 1.
  const auto widgets = [&s](QWidget* window, bool outsideSubWindows) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
      if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
      if (outsideSubWindows) {
        bool inside = false;
        for (QWidget* p = w->parentWidget(); p && !inside; p = p->parentWidget()) inside = p->inherits("QMdiSubWindow");
        if (inside) continue;
      }
      s << "widget\t" << w->objectName() << '\t' << w->metaObject()->className() << '\t' << Centre(w, w->rect())
        << '\t' << int(w->isEnabled()) << '\t' << int(w->isVisible()) << '\t' << OneLine(TextOf(w)) << '\n';
    }
  };
  QWidget* window = WorkingWindow();
  if (window) widgets(window, false);
  // The column headers of the window's grids, by the grid's name, so that a
  // check clicks a header to sort.
  if (window)
    for (QHeaderView* header : window->findChildren<QHeaderView*>()) {
      // The grid is the nearest named ancestor of the header, and a header with none is skipped.
      // The section's rectangle comes from its position in the viewport, so a section scrolled out
      // of view gets a point outside the header.
      if (!header->isVisible() || header->orientation() != Qt::Horizontal || !header->model()) continue;
      QWidget* grid = header->parentWidget();
      while (grid && grid->objectName().isEmpty()) grid = grid->parentWidget();
      if (!grid) continue;
      for (int logical = 0; logical < header->count(); ++logical)
        if (!header->isSectionHidden(logical))
          s << "section\t" << grid->objectName() << '\t'
            << OneLine(header->model()->headerData(logical, Qt::Horizontal).toString()) << '\t'
            << Centre(header->viewport(), QRect(header->sectionViewportPosition(logical), 0,
                                                header->sectionSize(logical), header->height()))
            << '\n';
    }
  // The window's captions: its shown labels other than the kit's echo boxes,
  // named or not, so that a check sees whether they keep their texts.
  if (window)
    for (QLabel* label : window->findChildren<QLabel*>())
      if (label->isVisible() && !dynamic_cast<TLumStaticText*>(label))
        s << "caption\t" << OneLine(label->text()) << '\t' << Centre(label, label->rect()) << '\n';
  // The main window's own named widgets (status fields) are always listed.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top != window && top->isVisible() && top->inherits("QMainWindow")) widgets(top, true);
  // In a menu, the row number counts only visible, non-separator actions. For another popup, the
  // item view is the popup itself or a child of it (such as a combo's drop-down). Only rows of
  // column 0 that overlap the viewport are listed, but they keep their model row numbers, so a
  // scrolled list starts above 0.
  if (QWidget* popup = QApplication::activePopupWidget()) {
    if (auto* menu = qobject_cast<QMenu*>(popup)) {
      int row = 0;
      for (QAction* a : menu->actions())
        if (a->isVisible() && !a->isSeparator())
          s << "item\t" << row++ << '\t' << OneLine(a->text()) << '\t' << Centre(menu, menu->actionGeometry(a)) << '\n';
    } else {
      auto* view = qobject_cast<QAbstractItemView*>(popup);
      if (!view) view = popup->findChild<QAbstractItemView*>();
      if (view && view->model()) {
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
          const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
          const QRect rect = view->visualRect(index);
          if (!rect.isValid() || !view->viewport()->rect().intersects(rect)) continue;
          s << "item\t" << row << '\t' << OneLine(index.data().toString()) << '\t' << Centre(view->viewport(), rect)
            << '\n';
        }
      }
    }
  }
  return out;
}

void TUiProbe::Poll() {
  const QDir dir(folder_);
  // The name is the file name without ".req".
  for (const QString& request : dir.entryList({QStringLiteral("*.req")}, QDir::Files)) {
    const QString name = request.chopped(4);
    QFile in(dir.filePath(request));
    bool picture = false;
    // After trimming, the request must say exactly "picture"; empty, other or unreadable content
    // gives only the state.
    if (in.open(QIODevice::ReadOnly)) picture = in.readAll().trimmed() == "picture";
    in.close();
    if (picture) {
      // grabWindow(0) takes the whole primary screen. It is saved before the state file appears,
      // so a driver that sees NAME.state finds the picture already there.
      if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(dir.filePath(name + QStringLiteral(".png")));
    }
    QFile out(dir.filePath(name + QStringLiteral(".tmp")));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      out.write(State().toUtf8());
      out.close();
      // QFile::rename does not replace an existing file, so an old state of the same name is
      // removed first.
      QFile::remove(dir.filePath(name + QStringLiteral(".state")));
      QFile::rename(out.fileName(), dir.filePath(name + QStringLiteral(".state")));
    }
    // The request is removed even when the state could not be written, so a failed request is not
    // retried.
    QFile::remove(dir.filePath(request));
  }
}

}  // namespace lum
