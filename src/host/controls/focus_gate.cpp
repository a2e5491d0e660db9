// The focus gate of the control kit: one application-wide event filter that
// turns the operator's attempts to leave a kit input into the protocol's
// leave (see controls.h).
#include "host/controls/focus_gate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>

#include "host/controls/controls.h"
#include "host/controls/host_ui.h"
#include "host/message_box.h"

namespace lum {

bool IsLeaveKey(const QKeyEvent* event) {
  const int key = event->key();
  const auto modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  return modifiers == Qt::NoModifier &&
         (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter);
}

namespace {

bool Inside(const QWidget* outer, const QWidget* inner) {
  return outer && inner && (outer == inner || outer->isAncestorOf(inner));
}

// The kit's input control that `widget` is or belongs to, within its window.
TLumInput* InputOf(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* input = dynamic_cast<TLumInput*>(w)) return input;
    if (w->isWindow()) break;
  }
  return nullptr;
}

// The scope of the protocol for `widget`: its form, else its window.
QWidget* ScopeOf(QWidget* widget) {
  if (TLumForm* form = TLumForm::FormOf(widget)) return form;
  return widget->window();
}

// The widget that a click (ClickFocus) or a wheel turn (WheelFocus) on
// `widget` gives the focus to; nullptr when the focus stays.
QWidget* FocusTargetFor(QWidget* widget, Qt::FocusPolicy policy) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (w->isEnabled() && (w->focusPolicy() & policy) == policy) {
      while (w->focusProxy()) w = w->focusProxy();
      return w;
    }
    if (w->isWindow()) break;
  }
  return nullptr;
}

// Counts the boxes shown while it lives; each goes on to the service it
// stands in for.
class TBoxCounter : public TMessageService {
 public:
  TBoxCounter() : previous_(SetMessageService(this)) {}
  ~TBoxCounter() override { SetMessageService(previous_); }
  TBoxCounter(const TBoxCounter&) = delete;
  TBoxCounter& operator=(const TBoxCounter&) = delete;

  MsgResult Show(MsgKind kind, const std::string& text, MsgButtons buttons, const std::string& caption) override {
    ++shown_;
    if (previous_) return previous_->Show(kind, text, buttons, caption);
    SetMessageService(nullptr);  // the console service answers
    const MsgResult result = Messages().Show(kind, text, buttons, caption);
    SetMessageService(this);
    return result;
  }
  int Shown() const { return shown_; }

 private:
  TMessageService* previous_;
  int shown_ = 0;
};

// The reason the status bar gives for a leave refused without a box and
// without a reason of the window's own: a security code that names none
// ("证券代码999999不存在"), else the input's subject ("项目无效").
std::string SilentReason(TLumInput* input) {
  if (auto* stock = dynamic_cast<TLumStockInput*>(input->Widget())) {
    const std::string code = ToStd(stock->text().trimmed());
    return input->Subject() + code + "不存在";
  }
  return input->Subject() + "无效";
}

// The property that marks an area of a form as independent of its inputs.
constexpr const char* kIndependentArea = "lumIndependentArea";

// True when `target` lies in an area marked independent of the form's
// inputs and `input` is empty: such a leave checks nothing, and the input
// stays pending.
bool LeavesEmptyForIndependentArea(TLumInput* input, const QWidget* target) {
  if (!target || !input->ValueText().empty()) return false;
  for (const QWidget* w = target; w && !w->isWindow(); w = w->parentWidget())
    if (w->property(kIndependentArea).toBool()) return true;
  return false;
}

QWidget* TopLevelOf(QWindow* window) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowHandle() == window) return w;
  return nullptr;
}

// Intercepts, before the focus moves, the operator's attempts to leave a
// kit input control inside its form: clicks and wheel turns on the window
// (before Qt gives the focus away), Tab, Shift+Tab, Enter and Return, and
// shortcuts. A refused leave swallows the event (for a click, up to its
// release).
class TFocusGate : public QObject {
 public:
  static TFocusGate* Ensure() {
    static QPointer<TFocusGate> gate;
    if (!gate && qApp) {
      gate = new TFocusGate(qApp);
      qApp->installEventFilter(gate);
    }
    return gate;
  }

  // A key that reached `receiver` past the application's filter (a pop-up
  // such as a completion list hands its keys straight to the control it
  // serves): a leave key runs the protocol as if it came the normal way.
  static bool LeaveKey(QWidget* receiver, QKeyEvent* event) {
    TFocusGate* gate = Ensure();
    return gate && event->type() == QEvent::KeyPress && gate->Key(receiver, event);
  }

  // A leave of `input` asked for by another part of the kit (a page
  // change), with the status bar's reason for a silent refusal.
  static bool LeaveInput(TLumInput* input) {
    TFocusGate* gate = Ensure();
    return gate ? gate->RunLeave(input) : input->RunLeave();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease:
      case QEvent::Wheel:
        if (watched->isWindowType()) return Pointer(static_cast<QWindow*>(watched), event);
        return false;
      case QEvent::KeyPress:
        if (watched->isWidgetType()) return Key(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
        return false;
      case QEvent::Shortcut:
        if (watched->isWidgetType()) return Shortcut(static_cast<QWidget*>(watched));
        return false;
      default:
        return false;
    }
  }

 private:
  using QObject::QObject;

  // The focused kit input control of `top`'s window, unless a leave runs or
  // a pop-up is open. The window's own focus control counts even while the
  // window is not the active one: after a modal box closes, the window
  // system need not activate it again, and keys still reach that control.
  TLumInput* FocusedInput(QWidget* top) const {
    if (busy_ || QApplication::activePopupWidget() || !top) return nullptr;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != top->window()) focus = top->window()->focusWidget();
    return focus ? InputOf(focus) : nullptr;
  }

  // True when moving the focus from `input` to `target` is a leave that
  // validates: another control of the same form, not a Cancel button.
  static bool Validates(TLumInput* input, QWidget* target) {
    QWidget* self = input->Widget();
    if (!target || Inside(self, target) || !Inside(ScopeOf(self), target)) return false;
    auto* button = dynamic_cast<TLumBitBtn*>(target);
    return !(button && button->Cancel());
  }

  // A leave of `input`. A refusal that showed no box gets its reason in
  // the status bar (the window's own, else SilentReason); an accepted leave
  // takes away the reason of an earlier refusal.
  bool RunLeave(TLumInput* input) {
    busy_ = true;
    const unsigned long reasons = StatusReasonCount();
    bool accepted = false;
    int boxes = 0;
    {
      TBoxCounter counter;
      accepted = input->RunLeave();
      boxes = counter.Shown();
    }
    busy_ = false;
    if (accepted) {
      if (!refusalReason_.empty() && StatusReason() == refusalReason_) ShowStatusReason({});
      refusalReason_.clear();
    } else if (boxes == 0) {
      if (StatusReasonCount() == reasons || StatusReason().empty()) ShowStatusReason(SilentReason(input));
      refusalReason_ = StatusReason();
    }
    return accepted;
  }

  // A Confirm held back because the leave changed `changed`: the status bar
  // says why the click did nothing.
  static void HeldBack(TLumInput* input, TLumInput* changed) {
    ShowStatusReason(changed->Subject() + "已随" + input->Subject() + "改变，请核对后再确认");
  }

  // A click or wheel turn on `window`. Handlers of an accepted leave may run
  // a nested event loop (a modal box), which can rewrite the pending event's
  // point; so an accepted click is swallowed and delivered again as a fresh
  // event after the focus is given to its target, and an accepted wheel turn
  // only moves the focus.
  bool Pointer(QWindow* window, QEvent* event) {
    if (replaying_) return false;
    if (OutsideCompletionList(window, event)) return true;
    if (swallowing_ == window && event->type() != QEvent::Wheel) {
      if (event->type() == QEvent::MouseButtonRelease) swallowing_ = nullptr;
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) return false;
    QWidget* top = TopLevelOf(window);
    TLumInput* input = FocusedInput(top);
    if (!input) return false;
    const bool wheel = event->type() == QEvent::Wheel;
    const auto* pointer = static_cast<QSinglePointEvent*>(event);
    const QPointF local = pointer->position(), scene = pointer->scenePosition(), global = pointer->globalPosition();
    QWidget* under = top->childAt(local.toPoint());
    QPointer<QWidget> target = FocusTargetFor(under ? under : top, wheel ? Qt::WheelFocus : Qt::ClickFocus);
    if (!Validates(input, target) || LeavesEmptyForIndependentArea(input, target)) return false;
    const bool confirm = IsConfirm(target);
    const TInputValues before = confirm ? TakeValues(input) : TInputValues{};
    if (!RunLeave(input)) {
      // The box that showed the refusal may have taken the release; only a
      // button still held has a release left to swallow.
      if (!wheel && (QGuiApplication::mouseButtons() & pointer->button())) swallowing_ = window;
      return true;
    }
    if (confirm && FocusFirstChanged(input, before)) {
      if (QGuiApplication::mouseButtons() & pointer->button()) swallowing_ = window;
      return true;
    }
    if (target) target->setFocus(Qt::MouseFocusReason);
    if (!wheel) {
      QMouseEvent replay(event->type(), local, scene, global, pointer->button(), pointer->buttons(),
                         pointer->modifiers(), pointer->pointingDevice());
      replaying_ = true;
      QCoreApplication::sendEvent(window, &replay);
      replaying_ = false;
    }
    return true;
  }

  // A press outside the open completion list of the focused stock input
  // (the list's window has the pointer while it is open): the list closes
  // and the press goes to the window below as a fresh click, which leaves
  // the input through the protocol like any other click.
  bool OutsideCompletionList(QWindow* window, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
    QWidget* list = QApplication::activePopupWidget();
    auto* stock = dynamic_cast<TLumStockInput*>(QApplication::focusWidget());
    if (!list || !stock || !stock->completer() || stock->completer()->popup() != list) return false;
    if (TopLevelOf(window) != list) return false;
    const auto* pointer = static_cast<QSinglePointEvent*>(event);
    const QPointF global = pointer->globalPosition();
    if (list->geometry().contains(global.toPoint())) return false;
    list->hide();
    QWidget* top = stock->window();
    const QPointF local = top->mapFromGlobal(global);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, pointer->button(), pointer->buttons(),
                      pointer->modifiers(), pointer->pointingDevice());
    if (top->windowHandle()) QCoreApplication::sendEvent(top->windowHandle(), &press);
    return true;
  }

  bool Key(QWidget* receiver, QKeyEvent* event) {
    const int key = event->key();
    const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    if (!IsLeaveKey(event)) return false;
    TLumInput* input = FocusedInput(receiver);
    if (!input || InputOf(receiver) != input) return false;
    QWidget* self = input->Widget();
    QPointer<QWidget> scope = ScopeOf(self);
    if (RunLeave(input) && scope) {
      const bool back = key == Qt::Key_Backtab || (tab && (event->modifiers() & Qt::ShiftModifier));
      // Moves on unless a handler moved the focus (the window may be
      // inactive, so its own focus control is asked).
      if (self->window()->focusWidget() == self) FocusNextInForm(scope, self, !back);
    }
    return true;
  }

  bool Shortcut(QWidget* receiver) {
    TLumInput* input = FocusedInput(receiver);
    if (!input) return false;
    QWidget* target = receiver;
    if (auto* label = qobject_cast<QLabel*>(receiver)) target = label->buddy();
    if (!target || !(target->focusPolicy() & Qt::TabFocus)) return false;
    if (!Validates(input, target) || LeavesEmptyForIndependentArea(input, target)) return false;
    const bool confirm = IsConfirm(target);
    const TInputValues before = confirm ? TakeValues(input) : TInputValues{};
    if (!RunLeave(input)) return true;
    return confirm && FocusFirstChanged(input, before);
  }

  // The values of the inputs of `input`'s form that the operator can reach,
  // other than `input`, in tab order.
  using TInputValues = std::vector<std::pair<TLumInput*, std::string>>;
  static TInputValues TakeValues(TLumInput* input) {
    TInputValues values;
    TLumForm* form = TLumForm::FormOf(input->Widget());
    if (!form) return values;
    for (TLumInput* other : form->InputsInTabOrder()) {
      const QWidget* w = other->Widget();
      if (other != input && w->isEnabled() && w->isVisible()) values.emplace_back(other, other->ValueText());
    }
    return values;
  }

  // After an accepted leave towards a Confirm button: when the leave's
  // handlers changed another input, the operator has not seen what would be
  // confirmed; the focus goes to the first changed input and true says the
  // confirm is not delivered.
  static bool FocusFirstChanged(TLumInput* input, const TInputValues& before) {
    for (const auto& [other, value] : TakeValues(input)) {
      const auto was = std::find_if(before.begin(), before.end(), [&](const auto& b) { return b.first == other; });
      if (was != before.end() && was->second == value) continue;
      other->Widget()->setFocus(Qt::OtherFocusReason);
      HeldBack(input, other);
      return true;
    }
    return false;
  }

  static bool IsConfirm(QWidget* target) {
    auto* button = dynamic_cast<TLumBitBtn*>(target);
    return button && button->Confirm();
  }

  bool busy_ = false;
  bool replaying_ = false;
  // The reason the status bar shows for the last refused leave.
  std::string refusalReason_;
  QPointer<QWindow> swallowing_;
};

}  // namespace

void EnsureFocusGate() { TFocusGate::Ensure(); }

void MarkIndependentArea(QWidget* area) { area->setProperty(kIndependentArea, true); }

bool LeaveByKey(QWidget* receiver, QKeyEvent* event) { return TFocusGate::LeaveKey(receiver, event); }

bool LeaveInput(TLumInput* input) { return TFocusGate::LeaveInput(input); }

}  // namespace lum
