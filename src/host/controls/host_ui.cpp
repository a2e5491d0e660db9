/*
 * Keeps the host's process-wide UI state: a guarded pointer to the MDI area, plus the last status
 * reason and a count of how often a reason was shown. Forms are framed as MDI children according
 * to their border style. Handlers run under a catch-all that reports errors in a box. Help topics
 * are checked against the help folder before the viewer opens.
 */
#include "host/controls/host_ui.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QLocale>
#include <QTranslator>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStatusBar>
#include <exception>

#include "host/controls/controls.h"
#include "host/controls/help_viewer.h"
#include "host/message_box.h"

namespace lum {
namespace {

QPointer<QMdiArea>& Area() {
  // QPointer turns null when the area is destroyed, so MdiArea never returns a dangling pointer.
  static QPointer<QMdiArea> area;
  return area;
}

std::string& LastReason() {
  static std::string reason;
  return reason;
}

unsigned long& ReasonCount() {
  static unsigned long count = 0;
  return count;
}

// The reason field of the status bar of the main window holding the MDI
// area, made on first use; nullptr without such a window.
QLabel* ReasonField() {
  QMdiArea* area = MdiArea();
  auto* main = area ? qobject_cast<QMainWindow*>(area->window()) : nullptr;
  if (!main) return nullptr;
  QStatusBar* bar = main->statusBar();
  // Looks for an existing label of this name first. Only when none is found is a new one added,
  // with stretch 1 so it takes the bar's free width.
  auto* field = bar->findChild<QLabel*>(QStringLiteral("statusReason"), Qt::FindDirectChildrenOnly);
  if (!field) {
    field = new QLabel(bar);
    field->setObjectName(QStringLiteral("statusReason"));
    field->setContentsMargins(6, 0, 6, 0);
    bar->addWidget(field, 1);
  }
  return field;
}

}  // namespace

void ShowStatusReason(const std::string& text) {
  LastReason() = text;
  // Counted even when the text is unchanged or no field exists, so callers can compare the count
  // before and after a handler.
  ++ReasonCount();
  if (QLabel* field = ReasonField()) field->setText(ToQ(text));
}

std::string StatusReason() { return LastReason(); }

unsigned long StatusReasonCount() { return ReasonCount(); }

void SetMdiArea(QMdiArea* area) { Area() = area; }

bool InstallQtTranslations() {
  // The translator is parented to the application object, which owns it once loaded; on failure it
  // is deleted here. The load looks for the qtbase file for zh_CN in Qt's translation folder.
  auto* translator = new QTranslator(qApp);
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

QMdiArea* MdiArea() { return Area().data(); }

// The frame flags of a border style; fixed borders also fix the form's
// size.
static Qt::WindowFlags FrameOf(QWidget* form) {
  // Any widget that is not a TLumForm is framed as Sizeable.
  const auto* lum = dynamic_cast<const TLumForm*>(form);
  const TBorderStyle style = lum ? lum->BorderStyle() : TBorderStyle::Sizeable;
  Qt::WindowFlags flags = Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  switch (style) {
    case TBorderStyle::Dialog: flags |= Qt::WindowMinimizeButtonHint; break;
    case TBorderStyle::Single:
    case TBorderStyle::Sizeable: flags |= Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint; break;
    case TBorderStyle::ToolWindow: break;
  }
  // Dialog, Single and ToolWindow freeze the form at its current size, so the form must be sized
  // before it is shown.
  if (style != TBorderStyle::Sizeable) form->setFixedSize(form->size());
  return flags;
}

QWidget* ShowAsMdiChild(QWidget* form) {
  form->setAttribute(Qt::WA_DeleteOnClose);
  if (QMdiArea* area = MdiArea()) {
    const Qt::WindowFlags frame = FrameOf(form);
    QMdiSubWindow* sub = area->addSubWindow(form, frame);
    // Both the form and its sub-window delete themselves on close, so closing the frame frees
    // both.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    area->setActiveSubWindow(sub);
    return sub;
  }
  form->show();
  return form;
}

bool InvokeSafely(const std::function<void()>& handler) {
  std::string message;
  try {
    handler();
    return true;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "未知错误";
  }
  // The box is shown outside the catch blocks, and anything it throws is swallowed, so
  // InvokeSafely does not throw even after the handler has.
  try {
    ShowErrorBox(message);
  } catch (...) {
  }
  return false;
}

void ShowHelpTopic(const std::string& topicFile) {
  const QString path = QDir(HelpFolder()).filePath(ToQ(topicFile));
  // An empty name would resolve to the folder itself. isFile also rejects folders and missing
  // pages.
  if (!topicFile.empty() && QFileInfo(path).isFile()) {
    ShowHelpPage(path);
    return;
  }
  ShowInfoBox("找不到帮助主题：help/html/Ordane/" + topicFile);
}

void ResetInputMethods(QWidget* component) {
  for (QWidget* w : component->findChildren<QWidget*>()) {
    // findChildren returns descendants at every depth, but not component itself. The hint replaces
    // any hints set earlier.
    if (w->testAttribute(Qt::WA_InputMethodEnabled)) w->setInputMethodHints(Qt::ImhPreferLatin);
  }
}

}  // namespace lum
