/*
 * Implements TValidator with three flags. running_ blocks any Check or Leave started from inside
 * another. pending_ decides whether a leave runs the built-in check and OnValidate.
 * resetWhileRunning_ carries a Reset made by a handler past that leave's acceptance.
 */
#include "host/controls/validator.h"

namespace lum {
namespace {

// Sets a flag for the lifetime of the guard.
class TRunning {
 public:
  // The destructor clears the flag also when a hook throws, so a refused leave does not block
  // later leaves.
  explicit TRunning(bool& flag) : flag_(flag) { flag_ = true; }
  ~TRunning() { flag_ = false; }
  TRunning(const TRunning&) = delete;
  TRunning& operator=(const TRunning&) = delete;

 private:
  bool& flag_;
};

}  // namespace

void TValidator::Changed() {
  if (!running_) pending_ = true;
}

void TValidator::Reset() {
  pending_ = true;
  if (running_) resetWhileRunning_ = true;
}

bool TValidator::Check(const Hooks& hooks) {
  if (running_) return false;
  TRunning running(running_);
  const std::string message = hooks.BuiltIn ? hooks.BuiltIn() : std::string{};
  if (message.empty()) return true;
  if (hooks.Refuse) hooks.Refuse(message);
  return false;
}

bool TValidator::Leave(const Hooks& hooks) {
  if (running_) return false;
  TRunning running(running_);
  // Cleared first, so only a Reset during this leave counts.
  resetWhileRunning_ = false;
  if (pending_) {
    const std::string message = hooks.BuiltIn ? hooks.BuiltIn() : std::string{};
    if (!message.empty()) {
      if (hooks.Refuse) hooks.Refuse(message);
      return false;
    }
    bool accept = true;
    if (hooks.OnValidate) hooks.OnValidate(accept);
    if (!accept) return false;
    // This is normally false. A Reset made during the handler keeps the value pending.
    pending_ = resetWhileRunning_;
  }
  if (hooks.OnExit) hooks.OnExit();
  return true;
}

}  // namespace lum
