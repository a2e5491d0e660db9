// TRunGuard: the one way a loop lets the user interface process pending
// messages between its records (days, gateway pages, lock waits).
//
// While a guard lives, its window's listed controls (start buttons, file
// choosers) are disabled, and a close of the window is refused and recorded
// as a stop request: the loop sees StopRequested(), ends after the current
// record and shows its closing message; the guard's destructor re-enables
// the controls and then completes the close (the window is deleted later by
// the event loop, never inside the loop's own handler).
//
// A run reports its progress with Advance (records done, of how many, and
// the last one done as the operator knows it: a day, a row); after a stop,
// StopNote is the line its closing box carries, naming the last record done.
//
// An exclusive guard is the module's one batch run: while it lives, another
// exclusive guard does not start ("已有批量操作正在进行，请稍后再试！").
// Non-exclusive guards (gateway pages, lock waits) only protect their window.
#pragma once
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lum {

class TRunGuard {
 public:
  TRunGuard(QWidget* form, const std::vector<QWidget*>& controlsToDisable, bool exclusive = true);
  ~TRunGuard();
  TRunGuard(const TRunGuard&) = delete;
  TRunGuard& operator=(const TRunGuard&) = delete;

  // False when the run was refused (its message shown): the caller starts
  // nothing.
  bool Started() const { return started_; }
  // Lets pending messages run once; false when a stop was requested.
  bool Pump();
  // A close of the window, or a confirmed stop, was asked for.
  bool StopRequested() const { return stop_; }
  // Records that `done` of `total` records are through, `lastDone` naming
  // the last of them; a total of 0 is unknown.
  void Advance(std::int64_t done, std::int64_t total, const std::string& lastDone);
  std::int64_t Done() const { return done_; }
  std::int64_t Total() const { return total_; }
  // "" unless a stop was requested before the run's records were all
  // through; then "已停止：已完成8,600 / 46,368，最后完成：19230716"
  // ("已停止：未完成任何一笔" when none was done; without " / total" when the
  // total is unknown).
  std::string StopNote() const;
  // Asks every running guard to stop (the progress box's "停止").
  static void RequestStopOfAll();
  // True while an exclusive run is going on.
  static bool ExclusiveRunning();
  // A wait step for lock waits and gateway pages (TLumDBFx::SetLockWait):
  // each call lets pending messages run once. The first call starts a
  // non-exclusive guard of `form` that lives as long as the step (and its
  // copies): a close asked for while waiting completes when the step is
  // released, after the operation that waited.
  static std::function<void()> WaitStep(QWidget* form, const std::vector<QWidget*>& controlsToDisable = {});

 private:
  class CloseFilter;
  friend class CloseFilter;

  QPointer<QWidget> form_;
  std::vector<QPointer<QWidget>> disabled_;
  CloseFilter* filter_ = nullptr;
  bool exclusive_;
  bool started_ = false;
  bool stop_ = false;
  bool closeAsked_ = false;
  std::int64_t done_ = 0;
  std::int64_t total_ = 0;
  std::string lastDone_;
};

}  // namespace lum
