/*
 * Drives the main window through a picture tour. A scoped message service sends every box to the
 * report stream while RunTour shows the start page, then opens, photographs and closes each built
 * menu entry in turn. Settle runs queued events and deferred deletes between steps, so each grab
 * sees laid-out widgets and closed windows are gone before the next opens. Failed pictures and
 * failed openings are counted and returned.
 */
#include "workstation/tour.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QTabWidget>
#include <ostream>

#include "host/controls/host_ui.h"
#include "host/message_box.h"
#include "workstation/main_window.h"
#include "workstation/module_library.h"
#include "workstation/start_page.h"

namespace lum {
namespace {

// Writes every box to the tour's report and counts the error boxes.
class TTourMessages : public TMessageService {
 public:
  // Installs itself as the message service and keeps the one it replaced, which the destructor
  // restores, so the diversion lasts exactly as long as the object. Copies are deleted because two
  // copies would restore the same previous service twice.
  explicit TTourMessages(std::ostream& out) : out_(out), previous_(SetMessageService(this)) {}
  ~TTourMessages() override { SetMessageService(previous_); }
  TTourMessages(const TTourMessages&) = delete;
  TTourMessages& operator=(const TTourMessages&) = delete;

  // The kind's integer value indexes the names, so the array order must follow MsgKind's
  // enumerators. Questions never get a confirming answer: YesNo gets No, OkCancel gets Cancel, Yes
  // gets Yes, and Ok gets Ok.
  MsgResult Show(MsgKind kind, const std::string& text, MsgButtons buttons, const std::string&) override {
    static const char* const kNames[] = {"错误", "信息", "警告", "询问"};
    out_ << "  [" << kNames[static_cast<int>(kind)] << "] " << text << "\n";
    if (kind == MsgKind::Error) ++errors;
    switch (buttons) {
      case MsgButtons::YesNo: return MsgResult::No;
      case MsgButtons::OkCancel: return MsgResult::Cancel;
      case MsgButtons::Yes: return MsgResult::Yes;
      case MsgButtons::Ok: break;
    }
    return MsgResult::Ok;
  }
  // Public so RunTour can compare it before and after each window opens.
  int errors = 0;

 private:
  std::ostream& out_;
  TMessageService* previous_;
};

// Three rounds, because work queued in one round (a layout, a deleteLater from a closed window)
// may only be posted and so is handled in the next.
void Settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace

int RunTour(TMainWindow& window, const TModuleLibrary& module, const std::string& dir, std::ostream& out) {
  TTourMessages messages(out);
  QDir().mkpath(ToQ(dir));
  const QDir target(ToQ(dir));
  int failures = 0;
  Settle();
  // The start page first, as the operator meets it, once its panels are
  // read (they read in a worker of their own).
  window.ShowStartPage();
  // Waits, bounded by 15000, so the picture shows the panels filled rather than empty.
  window.StartPage()->WaitForReads(15000);
  Settle();
  const QString start = target.filePath(QStringLiteral("start.png"));
  if (window.centralWidget()->grab().save(start)) {
    out << "开始页: " << ToStd(start) << "\n";
  } else {
    ++failures;
    out << "开始页: 保存失败\n";
  }
  for (const TModuleMenuItem& item : module.Menu()) {
    if (!item.Built) continue;
    const int errorsBefore = messages.errors;
    // A nonzero handle is taken as the form's widget pointer; zero means nothing opened.
    const std::intptr_t opened = window.OpenOperation(item.MenuNo);
    Settle();
    const std::string name = std::to_string(item.MenuNo) + ".png";
    auto* form = reinterpret_cast<QWidget*>(opened);
    // Prefers the MDI sub-window so the picture includes its frame and title; a form outside the
    // MDI area is pictured bare.
    QMdiSubWindow* sub = form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr;
    QWidget* framed = sub ? static_cast<QWidget*>(sub) : form;
    bool saved = framed && framed->grab().save(target.filePath(ToQ(name)));
    // Every further page of a page control as <menu>-<page>.png (the first
    // page is the window's own picture).
    const QList<QTabWidget*> pageControls = form ? form->findChildren<QTabWidget*>() : QList<QTabWidget*>{};
    // Only a form with exactly one page control gets extra pictures. For example, menu 120 with
    // three pages gives 120.png, 120-2.png and 120-3.png. The save comes before && saved so every
    // page is still tried after one fails.
    if (saved && pageControls.size() == 1) {
      QTabWidget* pages = pageControls.front();
      for (int page = 1; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        Settle();
        const std::string pageName = std::to_string(item.MenuNo) + "-" + std::to_string(page + 1) + ".png";
        saved = framed->grab().save(target.filePath(ToQ(pageName))) && saved;
      }
    }
    // A window that opened and saved still fails if an error box appeared while it opened.
    if (!opened || messages.errors != errorsBefore || !saved) {
      ++failures;
      out << item.MenuNo << " " << item.Caption << ": 打开失败\n";
    } else {
      out << item.MenuNo << " " << item.Caption << ": " << ToStd(target.filePath(ToQ(name))) << "\n";
    }
    // Closing the frame and settling removes the window before the next menu item opens.
    if (framed) framed->close();
    Settle();
  }
  // This last picture is not counted among the failures.
  window.grab().save(target.filePath(QStringLiteral("workstation.png")));
  return failures;
}

}  // namespace lum
