/*
 * Runs modal dialogs and file-open requests through replaceable, process-wide services. TLumDialog
 * puts a TLumForm body in a margin-free layout and closes with a recorded modal result. Execute
 * hands the dialog to an installed TDialogRunner, or else runs Qt's own modal loop. Each runner
 * and file service takes its slot in its constructor and puts the previous one back in its
 * destructor, so installers nest when destroyed in reverse order. With no file service installed,
 * every file request answers "".
 */
#include "host/controls/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QVBoxLayout>

#include "host/controls/host_ui.h"

namespace lum {
namespace {

// A function-local static is set up on first use, so an installer constructed during static
// initialisation still finds its slot.
TDialogRunner*& InstalledRunner() {
  static TDialogRunner* runner = nullptr;
  return runner;
}

TFileDialogService*& InstalledFiles() {
  static TFileDialogService* service = nullptr;
  return service;
}

// Answers every file request with "" (nothing chosen).
class TNoFileDialogs : public TFileDialogService {
 public:
  std::string OpenFile(const std::string&, const std::string&, const std::string&) override { return {}; }
};

}  // namespace

// --------------------------------------------------------------- TLumDialog

TLumDialog::TLumDialog(QWidget* parent) : QDialog(parent), body_(new TLumForm(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(body_);
}

std::string TLumDialog::Caption() const { return ToStd(windowTitle()); }

void TLumDialog::SetCaption(const std::string& caption) { setWindowTitle(ToQ(caption)); }

// The result is cleared first, so a close that skips CloseWith leaves None, which is returned as
// Cancel.
TModalResult TLumDialog::Execute() {
  result_ = TModalResult::None;
  if (TDialogRunner* runner = InstalledRunner()) return runner->Run(*this);
  exec();
  return result_ == TModalResult::Ok ? TModalResult::Ok : TModalResult::Cancel;
}

// Only Ok accepts; Cancel and None both reject.
void TLumDialog::CloseWith(TModalResult result) {
  result_ = result;
  if (result == TModalResult::Ok) QDialog::accept();
  else QDialog::reject();
}

// Esc and the window's close button reach QDialog::reject, so overriding it records Cancel for
// both.
void TLumDialog::reject() { CloseWith(TModalResult::Cancel); }

// The walk stops at the first window, so a widget in a separate top-level window is not counted as
// part of a dialog further up its parent chain.
TLumDialog* TLumDialog::DialogOf(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* dialog = dynamic_cast<TLumDialog*>(w)) return dialog;
    if (w->isWindow()) break;
  }
  return nullptr;
}

TDialogRunner* SetDialogRunner(TDialogRunner* runner) {
  TDialogRunner* previous = InstalledRunner();
  InstalledRunner() = runner;
  return previous;
}

// --------------------------------------------------------- TScriptedDialogs

TScriptedDialogs::TScriptedDialogs() : previous_(SetDialogRunner(this)) {}

TScriptedDialogs::~TScriptedDialogs() { SetDialogRunner(previous_); }

// No modal loop runs: the result is read as soon as the next queued script, if any, returns. A
// dialog the script did not close therefore gives Cancel. InvokeSafely shows a script's exception
// instead of passing it on.
TModalResult TScriptedDialogs::Run(TLumDialog& dialog) {
  captions_.push_back(dialog.Caption());
  dialog.show();
  dialog.activateWindow();
  if (!scripts_.empty()) {
    const TScript script = std::move(scripts_.front());
    scripts_.pop_front();
    InvokeSafely([&] { script(dialog); });
  }
  const TModalResult result = dialog.Result() == TModalResult::Ok ? TModalResult::Ok : TModalResult::Cancel;
  dialog.hide();
  return result;
}

// ------------------------------------------------------------- file dialogs

TFileDialogService& FileDialogs() {
  static TNoFileDialogs none;
  TFileDialogService* service = InstalledFiles();
  return service ? *service : none;
}

TFileDialogService* SetFileDialogService(TFileDialogService* service) {
  TFileDialogService* previous = InstalledFiles();
  InstalledFiles() = service;
  return previous;
}

TQtFileDialogs::TQtFileDialogs() : previous_(SetFileDialogService(this)) {}

TQtFileDialogs::~TQtFileDialogs() { SetFileDialogService(previous_); }

std::string TQtFileDialogs::OpenFile(const std::string& caption, const std::string& filter, const std::string& folder) {
  // Qt returns an empty name when the operator cancels, so a cancel reads as "".
  return ToStd(QFileDialog::getOpenFileName(QApplication::activeWindow(), ToQ(caption), ToQ(folder), ToQ(filter)));
}

TScriptedFileDialogs::TScriptedFileDialogs() : previous_(SetFileDialogService(this)) {}

TScriptedFileDialogs::~TScriptedFileDialogs() { SetFileDialogService(previous_); }

// Every request is recorded, even with no answer queued; the answers are used in the order they
// were queued.
std::string TScriptedFileDialogs::OpenFile(const std::string& caption, const std::string& filter,
                                           const std::string& folder) {
  requests_.push_back({caption, filter, folder});
  if (answers_.empty()) return {};
  std::string path = std::move(answers_.front());
  answers_.pop_front();
  return path;
}

}  // namespace lum
