/*
 * Shows the host's message boxes as modal QMessageBox dialogs. The constructor installs the object
 * as the message service, and the destructor puts back the service it replaced, so instances must
 * be destroyed in reverse order of creation. Show normalizes line breaks and picks a title, icon
 * and button set. It then parents the box to the active modal widget, else the active window, else
 * the main window, and maps the pressed button back to a MsgResult.
 */
#include "host/controls/qt_messages.h"

#include <QApplication>
#include <QMessageBox>

#include "host/controls/host_ui.h"

namespace lum {

TQtMessages::TQtMessages(QWidget* mainWindow) : previous_(SetMessageService(this)), mainWindow_(mainWindow) {}

TQtMessages::~TQtMessages() { SetMessageService(previous_); }

void TQtMessages::SetMainWindow(QWidget* mainWindow) { mainWindow_ = mainWindow; }

MsgResult TQtMessages::Show(MsgKind kind, const std::string& text, MsgButtons buttons, const std::string& caption) {
  QString body = ToQ(text);
  // CRLF is replaced first and a lone CR second, so "a\r\nb" gives one break, not two.
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QString title = ToQ(caption);
  if (title.isEmpty()) title = mainWindow_ ? mainWindow_->windowTitle() : QApplication::applicationDisplayName();

  QMessageBox::Icon icon = QMessageBox::Information;
  switch (kind) {
    case MsgKind::Error: icon = QMessageBox::Critical; break;
    case MsgKind::Information: icon = QMessageBox::Information; break;
    case MsgKind::Warning: icon = QMessageBox::Warning; break;
    case MsgKind::Question: icon = QMessageBox::Question; break;
  }
  QMessageBox::StandardButtons standard = QMessageBox::Ok;
  QMessageBox::StandardButton escape = QMessageBox::Ok;
  if (buttons == MsgButtons::YesNo) {
    standard = QMessageBox::Yes | QMessageBox::No;
    escape = QMessageBox::No;
  } else if (buttons == MsgButtons::OkCancel) {
    standard = QMessageBox::Ok | QMessageBox::Cancel;
    escape = QMessageBox::Cancel;
  } else if (buttons == MsgButtons::Yes) {
    standard = QMessageBox::Yes;
    escape = QMessageBox::Yes;
  }

  // An open modal dialog is preferred as parent so the box stacks above it. The main window is
  // only the last fallback and may be null.
  QWidget* parent = QApplication::activeModalWidget();
  if (!parent) parent = QApplication::activeWindow();
  if (!parent) parent = mainWindow_;
  QMessageBox box(icon, title, body, standard, parent);
  box.setTextFormat(Qt::PlainText);
  box.setEscapeButton(escape);
  box.setDefaultButton(buttons == MsgButtons::YesNo || buttons == MsgButtons::Yes ? QMessageBox::Yes : QMessageBox::Ok);
  switch (box.exec()) {
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    case QMessageBox::Ok: return MsgResult::Ok;
    // Reached when the box closes without a button press. The answer is then the escape choice of
    // the button set.
    default:
      switch (buttons) {
        case MsgButtons::YesNo: return MsgResult::No;
        case MsgButtons::OkCancel: return MsgResult::Cancel;
        case MsgButtons::Yes: return MsgResult::Yes;
        case MsgButtons::Ok: break;
      }
      return MsgResult::Ok;
  }
}

}  // namespace lum
