// The form base of the control kit: protocol scope, help, border, and the
// keys every window shares (Esc, Return on a button, the buttons' letters).
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

#include "host/controls/controls.h"
#include "host/controls/host_ui.h"

namespace lum {
namespace {

bool IsReturn(const QKeyEvent* event) {
  const int key = event->key();
  return (key == Qt::Key_Return || key == Qt::Key_Enter) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// True when `focus` is the editor of a cell of an item view (a widget inside
// the view): the editor takes Esc itself.
bool EditingInView(QWidget* focus, const QWidget* form) {
  for (QWidget* w = focus->parentWidget(); w && w != form; w = w->parentWidget())
    if (qobject_cast<QAbstractItemView*>(w)) return true;
  return false;
}

// The form's shown, enabled button whose caption's letter (确定(&O)) is
// `keys`; nullptr when there is none.
QAbstractButton* ButtonOfLetter(const TLumForm* form, const QKeySequence& keys) {
  for (QAbstractButton* button : form->findChildren<QAbstractButton*>())
    if (button->isVisible() && button->isEnabled() && QKeySequence::mnemonic(button->text()) == keys) return button;
  return nullptr;
}

// Esc pressed in `form`: its Cancel button, else the window closes; a dialog
// without a Cancel button is left to cancel itself. True when taken.
bool PressEscape(TLumForm* form) {
  if (TLumBitBtn* cancel = form->CancelButton()) {
    cancel->click();
    return true;
  }
  if (qobject_cast<QDialog*>(form->window())) return false;
  form->CloseWindow();
  return true;
}

// The keys of the kit's windows, before any control of theirs sees them.
// Inside a form, while nothing pops up:
// - Return or keypad Enter on a focused push or tool button presses it, as
//   Space does;
// - Esc presses the form's Cancel button; a form without one closes its
//   window, unless the window is a dialog, which cancels itself; a cell
//   being edited keeps its Esc;
// - Alt and a letter that one of the form's buttons carries in its caption
//   press that button, so the window's letters win over the same letters of
//   the menu bar while the window has the focus. The press reaches the
//   button as the shortcut it is, so the focus gate runs the leave of the
//   control being left first, and a refused leave presses nothing.
class TFormKeys : public QObject {
 public:
  static void Ensure() {
    static QPointer<TFormKeys> keys;
    if (!keys && qApp) {
      keys = new TFormKeys(qApp);
      qApp->installEventFilter(keys);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    if (!watched->isWidgetType() || QApplication::activePopupWidget()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Only the first delivery, to the focus control, not its parents again.
    if (widget != widget->window()->focusWidget()) return false;
    // A pop-up of a control (a combo's list) is a window of its own, even
    // after it closed on this very key.
    TLumForm* form = TLumForm::FormOf(widget);
    if (!form || form->window() != widget->window()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride) return LetterOverride(form, key);
    if (IsReturn(key)) return PressFocused(widget, key);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      if (EditingInView(widget, form)) return false;
      return PressEscape(form);
    }
    return Letter(form, key);
  }

 private:
  using QObject::QObject;

  static QKeySequence Keys(const QKeyEvent* key) { return QKeySequence(key->keyCombination()); }
  static bool IsLetterChord(const QKeyEvent* key) {
    return key->modifiers() == Qt::AltModifier && key->key() >= Qt::Key_0 && key->key() <= Qt::Key_Z;
  }

  // A letter of the form's buttons is not offered to the shortcuts of the
  // main window (its menu bar); the key press that follows presses it.
  static bool LetterOverride(TLumForm* form, QKeyEvent* key) {
    if (!IsLetterChord(key) || !ButtonOfLetter(form, Keys(key))) return false;
    key->accept();
    return true;
  }

  static bool Letter(TLumForm* form, QKeyEvent* key) {
    if (!IsLetterChord(key)) return false;
    QAbstractButton* button = ButtonOfLetter(form, Keys(key));
    if (!button) return false;
    if (key->isAutoRepeat()) return true;
    // The button ignores a shortcut that is not its own registered one, so
    // a false answer means that no filter (the focus gate) took it.
    QPointer<QAbstractButton> target(button);
    QShortcutEvent shortcut(Keys(key), -1, false);
    if (!QCoreApplication::sendEvent(button, &shortcut) && target) target->animateClick();
    return true;
  }

  static bool PressFocused(QWidget* widget, QKeyEvent* key) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button || !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button))) return false;
    if (!key->isAutoRepeat() && button->isEnabled()) button->click();
    return true;
  }
};

}  // namespace

TLumForm::TLumForm(QWidget* parent) : QWidget(parent) {
  TFormKeys::Ensure();
  auto* help = new QAction(this);
  help->setShortcut(QKeySequence(Qt::Key_F1));
  help->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(help, &QAction::triggered, this, [this] {
    // A window without a topic of its own has the page named after it.
    const std::string topic = helpTopic_.empty() ? Caption() + ".htm" : helpTopic_;
    if (topic == ".htm") return;
    InvokeSafely([&] { ShowHelpTopic(topic); });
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

// As above, a plain push button (284's 设置) is no kit button: only the
// dynamic cast tells them apart.
TLumBitBtn* TLumForm::CancelButton() const {
  for (QPushButton* push : findChildren<QPushButton*>())
    if (auto* button = dynamic_cast<TLumBitBtn*>(push); button && button->Cancel() && button->isEnabled()) return button;
  return nullptr;
}

void TLumForm::CloseWindow() {
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->close();
  else close();
}

// Esc sent to the form itself (no control of it has the focus) does what
// it does from any of its controls.
void TLumForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && PressEscape(this)) return;
  QWidget::keyPressEvent(event);
}

// A window that gave none of its controls the focus gets it on its first
// control once it is shown, so that its keys (Esc, F1, its letters) work
// at once: opened from the menu by the keyboard, the focus would otherwise
// stay with the menu bar. Only while the window is the one worked in.
void TLumForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  QTimer::singleShot(0, this, [this] {
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!isVisible() || window() != QApplication::activeWindow() || isAncestorOf(QApplication::focusWidget())) return;
    if (frame && frame->mdiArea() && frame->mdiArea()->activeSubWindow() != frame) return;
    FocusNextInForm(this, this, true);
  });
  if (!OnShow) return;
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
