// The message-box service shown as Qt dialogs: modal to the active window,
// titled with the main window's caption unless a caption is given.
#pragma once
#include <QPointer>
#include <QWidget>

#include "host/message_box.h"

namespace lum {

class TQtMessages : public TMessageService {
 public:
  // Installs itself for its lifetime (restoring the previous service
  // afterwards); `mainWindow` gives the default title and the parent when no
  // window is active. It is not owned and may be null.
  explicit TQtMessages(QWidget* mainWindow = nullptr);
  ~TQtMessages() override;
  TQtMessages(const TQtMessages&) = delete;
  TQtMessages& operator=(const TQtMessages&) = delete;

  void SetMainWindow(QWidget* mainWindow);
  // Shows a modal box; carriage returns in `text` break lines. Closing the
  // box without a button answers No for Yes/No, Cancel for OK/Cancel, Yes
  // for the one-button Yes box.
  MsgResult Show(MsgKind kind, const std::string& text, MsgButtons buttons, const std::string& caption) override;

 private:
  TMessageService* previous_;
  QPointer<QWidget> mainWindow_;
};

}  // namespace lum
