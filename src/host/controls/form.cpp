// The form base of the control kit: protocol scope, help, border, Esc.
#include <QAction>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QShowEvent>

#include "host/controls/controls.h"
#include "host/controls/host_ui.h"

namespace lum {

TLumForm::TLumForm(QWidget* parent) : QWidget(parent) {
  auto* help = new QAction(this);
  help->setShortcut(QKeySequence(Qt::Key_F1));
  help->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(help, &QAction::triggered, this, [this] {
    if (!helpTopic_.empty()) InvokeSafely([this] { ShowHelpTopic(helpTopic_); });
  });
  addAction(help);
}

std::string TLumForm::Caption() const { return ToStd(windowTitle()); }

void TLumForm::SetCaption(const std::string& caption) { setWindowTitle(ToQ(caption)); }

TLumForm* TLumForm::FormOf(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* form = dynamic_cast<TLumForm*>(w)) return form;
  return nullptr;
}

std::vector<TLumInput*> TLumForm::InputsInTabOrder() const {
  std::vector<TLumInput*> inputs;
  QWidget* w = nextInFocusChain();
  for (int guard = 0; w && w != this && guard < 100000; ++guard, w = w->nextInFocusChain()) {
    if (!isAncestorOf(w)) continue;
    if (auto* input = dynamic_cast<TLumInput*>(w)) inputs.push_back(input);
  }
  return inputs;
}

bool TLumForm::CheckInputs() {
  for (TLumInput* input : InputsInTabOrder()) {
    QWidget* w = input->Widget();
    if (!w->isEnabled() || !w->isVisible()) continue;
    if (!input->RunCheck()) {
      w->setFocus(Qt::OtherFocusReason);
      return false;
    }
  }
  return true;
}

// The kit's controls carry no meta-object of their own, so findChildren
// would take every line edit for a kit edit and every label for a static
// text; the dynamic casts keep the captions and the inner edits untouched.
void TLumForm::ClearEdits() {
  for (QLineEdit* line : findChildren<QLineEdit*>())
    if (auto* edit = dynamic_cast<TLumEdit*>(line)) edit->Clear();
}

void TLumForm::ClearStaticTexts() {
  for (QLabel* label : findChildren<QLabel*>())
    if (auto* text = dynamic_cast<TLumStaticText*>(label)) text->SetCaption({});
}

TLumBitBtn* TLumForm::CancelButton() const {
  for (TLumBitBtn* button : findChildren<TLumBitBtn*>())
    if (button->Cancel() && button->isEnabled()) return button;
  return nullptr;
}

void TLumForm::CloseWindow() {
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->close();
  else close();
}

// Esc that no control of the form took (an open list takes it to close
// itself) presses the Cancel button.
void TLumForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (TLumBitBtn* cancel = CancelButton()) {
      cancel->click();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void TLumForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous() || !OnShow) return;
  const TNotifyEvent handler = OnShow;
  InvokeSafely([&] { handler(this); });
}

void FocusNextInForm(QWidget* form, QWidget* from, bool forward) {
  QWidget* w = from;
  for (int guard = 0; guard < 100000; ++guard) {
    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == from) return;
    if (w->focusProxy() || !(w == form || form->isAncestorOf(w))) continue;
    if (w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
}

}  // namespace lum
