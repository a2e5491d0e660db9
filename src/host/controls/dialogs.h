// Modal dialogs of the control kit and the services that run them: a dialog
// base with the form's protocol, a runner that tests replace to answer
// dialogs headless (as TRecordingMessages answers boxes), and the file-open
// dialog service.
#pragma once
#include <QDialog>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/controls/controls.h"

namespace lum {

// A modal dialog. Its controls go on Body(), a TLumForm, so that the form's
// protocol holds inside: leaves validate, a Confirm button runs the built-in
// checks, F1 opens the help topic, Esc presses the button marked Cancel. A
// TLumBitBtn closes the dialog after its OnClick returned normally: with its
// ModalResult, or by default Ok for a Confirm button and Cancel for a Cancel
// button. Closing the frame answers Cancel.
class TLumDialog : public QDialog {
 public:
  explicit TLumDialog(QWidget* parent = nullptr);

  TLumForm* Body() const { return body_; }
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  void SetHelpTopic(const std::string& topicFile) { body_->SetHelpTopic(topicFile); }

  // Runs the dialog modally through the installed runner; Ok or Cancel.
  TModalResult Execute();
  // Ends the dialog with `result` (Ok accepts, anything else cancels).
  void CloseWith(TModalResult result);
  // How the dialog was last closed (None while it runs or before).
  TModalResult Result() const { return result_; }

  // The dialog `widget` belongs to; nullptr when none.
  static TLumDialog* DialogOf(QWidget* widget);

 protected:
  void reject() override;

 private:
  TLumForm* body_;
  TModalResult result_ = TModalResult::None;
};

// Runs dialogs; the default runs them modally on screen.
class TDialogRunner {
 public:
  virtual ~TDialogRunner() = default;
  virtual TModalResult Run(TLumDialog& dialog) = 0;
};

// Installs `runner` (not owned; nullptr restores the modal runner) and
// returns the previous one (nullptr for the modal runner).
TDialogRunner* SetDialogRunner(TDialogRunner* runner);

// Answers dialogs from a script: each run shows the dialog (not modal), hands
// it to the next queued script, which fills it and presses its buttons as an
// operator would, and returns how the script closed it (Cancel when it left
// it open, or when no script is queued).
class TScriptedDialogs : public TDialogRunner {
 public:
  using TScript = std::function<void(TLumDialog&)>;
  // Installs itself for its lifetime and restores the previous runner.
  TScriptedDialogs();
  ~TScriptedDialogs() override;
  TScriptedDialogs(const TScriptedDialogs&) = delete;
  TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

  void Answer(TScript script) { scripts_.push_back(std::move(script)); }
  TModalResult Run(TLumDialog& dialog) override;
  // The captions of the dialogs run so far, in order.
  const std::vector<std::string>& Captions() const { return captions_; }

 private:
  TDialogRunner* previous_;
  std::deque<TScript> scripts_;
  std::vector<std::string> captions_;
};

// The file-open dialog: the chosen file's path, "" when the operator
// cancelled. `filter` as Qt writes it ("DBF 文件 (*.dbf)").
class TFileDialogService {
 public:
  virtual ~TFileDialogService() = default;
  virtual std::string OpenFile(const std::string& caption, const std::string& filter, const std::string& folder) = 0;
};

// The installed service; without one, every request answers "" (nothing
// chosen).
TFileDialogService& FileDialogs();
// Installs `service` (not owned; nullptr: none) and returns the previous one.
TFileDialogService* SetFileDialogService(TFileDialogService* service);

// Qt's own file dialog, modal to the active window. Installs itself for its
// lifetime.
class TQtFileDialogs : public TFileDialogService {
 public:
  TQtFileDialogs();
  ~TQtFileDialogs() override;
  TQtFileDialogs(const TQtFileDialogs&) = delete;
  TQtFileDialogs& operator=(const TQtFileDialogs&) = delete;
  std::string OpenFile(const std::string& caption, const std::string& filter, const std::string& folder) override;

 private:
  TFileDialogService* previous_;
};

// Answers file requests from a queue ("" once it is empty) and records them.
// Installs itself for its lifetime.
class TScriptedFileDialogs : public TFileDialogService {
 public:
  struct Request {
    std::string caption, filter, folder;
  };
  TScriptedFileDialogs();
  ~TScriptedFileDialogs() override;
  TScriptedFileDialogs(const TScriptedFileDialogs&) = delete;
  TScriptedFileDialogs& operator=(const TScriptedFileDialogs&) = delete;

  void Answer(const std::string& path) { answers_.push_back(path); }
  std::string OpenFile(const std::string& caption, const std::string& filter, const std::string& folder) override;
  const std::vector<Request>& Requests() const { return requests_; }

 private:
  TFileDialogService* previous_;
  std::deque<std::string> answers_;
  std::vector<Request> requests_;
};

}  // namespace lum
