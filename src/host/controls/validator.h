// The validation state of one input control, free of widgets: whether its
// value is pending (changed, or reset, since it was last accepted) and the
// order of a leave: built-in check, then the OnValidate handler, then OnExit.
#pragma once
#include <functional>
#include <string>

namespace lum {

class TValidator {
 public:
  // What a leave calls; every hook may be empty.
  struct Hooks {
    // The built-in check: the refusal message, or "" when the value passes.
    std::function<std::string()> BuiltIn;
    // Shows a built-in refusal message to the operator.
    std::function<void(const std::string&)> Refuse;
    // The window's OnValidate handler: Accept arrives true; clearing it
    // refuses. A raised exception refuses as well (the hook shows it).
    std::function<void(bool& accept)> OnValidate;
    // The window's OnExit handler, run after an accepted leave.
    std::function<void()> OnExit;
  };

  // True while the value has not been accepted since its last change or
  // reset. A new control is pending.
  bool Pending() const { return pending_; }
  // True while a leave or check of this control is running.
  bool Running() const { return running_; }

  // The value changed. Changes made while a leave runs (by the control's own
  // handlers) do not make it pending.
  void Changed();
  // Makes the control pending again, also from inside its own handler.
  void Reset();

  // A leave: a pending control runs the built-in check (a refusal is shown
  // through Refuse) and then OnValidate; an accepted control, or one that is
  // not pending, runs OnExit. Returns true when the focus may move. A leave
  // requested while one runs returns false and runs nothing.
  bool Leave(const Hooks& hooks);
  // Only the built-in check, pending or not (the check before a confirm):
  // shows a refusal through Refuse and returns false; true when it passes.
  bool Check(const Hooks& hooks);

 private:
  bool pending_ = true;
  bool running_ = false;
  bool resetWhileRunning_ = false;
};

}  // namespace lum
