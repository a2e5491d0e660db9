/*
 * Keeps a list of the live guards shared by all windows, and at most one exclusive guard. The
 * constructor registers a guard, disables its controls and puts a close filter on the window and
 * its MDI frame. The filter only sets flags, which Pump and StopRequested report, so a loop sees a
 * refused close as a stop after its current record. The destructor undoes the registration and the
 * disabling, then finishes any close the filter refused. When guards of one window nest, the close
 * passes outward to the next guard of that window still running.
 */
#include "host/controls/grid/run_guard.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMdiSubWindow>
#include <algorithm>
#include <memory>

#include "host/lumutils.h"
#include "host/message_box.h"

namespace lum {

namespace {
// These are function-local statics, so the list and the exclusive slot exist before the first
// guard is built, and every window shares them.
std::vector<TRunGuard*>& Running() {
  static std::vector<TRunGuard*> running;
  return running;
}
TRunGuard*& ExclusiveGuard() {
  static TRunGuard* guard = nullptr;
  return guard;
}
}  // namespace

// Refuses closes of the window (and of its MDI frame) during the run and
// records them.
class TRunGuard::CloseFilter : public QObject {
 public:
  explicit CloseFilter(TRunGuard* guard) : guard_(guard) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Close) return false;
    // Ignoring the event and returning true keeps the widget open. The request survives as
    // closeAsked_, and stop_ makes the next Pump return false.
    event->ignore();
    guard_->closeAsked_ = true;
    guard_->stop_ = true;
    return true;
  }

 private:
  TRunGuard* guard_;
};

TRunGuard::TRunGuard(QWidget* form, const std::vector<QWidget*>& controlsToDisable, bool exclusive)
    : form_(form), exclusive_(exclusive) {
  // A refused guard leaves started_ false, so its destructor returns at once and touches no
  // control or filter.
  if (exclusive && ExclusiveGuard()) {
    ShowWarningBox("已有批量操作正在进行，请稍后再试！");
    return;
  }
  started_ = true;
  if (exclusive) ExclusiveGuard() = this;
  Running().push_back(this);
  // Only controls that are enabled now are disabled and remembered, so a control that was already
  // disabled stays disabled afterwards. QPointer lets the destructor skip a control that was
  // deleted during the run.
  for (QWidget* control : controlsToDisable)
    if (control && control->isEnabled()) {
      control->setEnabled(false);
      disabled_.emplace_back(control);
    }
  if (form) {
    filter_ = new CloseFilter(this);
    form->installEventFilter(filter_);
    // The frame gets the same filter because closing an MDI sub-window goes through its frame.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget())) frame->installEventFilter(filter_);
  }
}

TRunGuard::~TRunGuard() {
  if (!started_) return;
  // The guard removes itself first, so the any_of below finds only other guards of the same
  // window.
  std::erase(Running(), this);
  if (ExclusiveGuard() == this) ExclusiveGuard() = nullptr;
  for (const QPointer<QWidget>& control : disabled_)
    if (control) control->setEnabled(true);
  delete filter_;  // also removes it from the widgets it filters
  if (closeAsked_ && form_) {
    // Outer guards of the same window complete the close themselves.
    const bool outerRun = std::any_of(Running().begin(), Running().end(),
                                      [this](TRunGuard* g) { return g->form_ == form_; });
    if (outerRun) {
      // Every other guard of this window takes over the close and the stop: its loop ends, and its
      // destructor performs the close later.
      for (TRunGuard* g : Running())
        if (g->form_ == form_) g->closeAsked_ = g->stop_ = true;
    } else if (auto* frame = qobject_cast<QMdiSubWindow*>(form_->parentWidget())) {
      frame->close();
    } else {
      form_->close();
    }
  }
}

bool TRunGuard::Pump() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return !stop_;
}

void TRunGuard::Advance(std::int64_t done, std::int64_t total, const std::string& lastDone) {
  done_ = done;
  total_ = total;
  lastDone_ = lastDone;
}

std::string TRunGuard::StopNote() const {
  // Worked cases: done 5 of 5 gives an empty note even after a stop. Done 0 gives the none-done
  // note. Done 8600 with total 0 gives the count without " / total".
  if (!stop_ || (total_ > 0 && done_ >= total_)) return {};
  if (done_ == 0) return "已停止：未完成任何一笔";
  std::string note = "已停止：已完成" + IntAsComma(done_);
  if (total_ > 0) note += " / " + IntAsComma(total_);
  return note + "，最后完成：" + lastDone_;
}

void TRunGuard::RequestStopOfAll() {
  for (TRunGuard* guard : Running()) guard->stop_ = true;
}

bool TRunGuard::ExclusiveRunning() { return ExclusiveGuard() != nullptr; }

std::function<void()> TRunGuard::WaitStep(QWidget* form, const std::vector<QWidget*>& controlsToDisable) {
  struct State {
    QPointer<QWidget> form;
    std::vector<QWidget*> controls;
    std::unique_ptr<TRunGuard> guard;
  };
  auto state = std::make_shared<State>();
  state->form = form;
  state->controls = controlsToDisable;
  // The guard is made on the first call, not when WaitStep returns. It lives in the shared State,
  // so it is destroyed when the last copy of the lambda goes away; that re-enables the controls
  // and finishes any refused close.
  return [state] {
    if (!state->guard) state->guard = std::make_unique<TRunGuard>(state->form, state->controls, false);
    state->guard->Pump();
  };
}

}  // namespace lum
