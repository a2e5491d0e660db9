// The kit's focus gate, seen from the controls (internal to the kit).
#pragma once

class QKeyEvent;
class QWidget;

namespace lum {

class TLumInput;

// Installs the gate on the application once.
void EnsureFocusGate();

// Tab, Shift+Tab, Enter or Return, without other modifiers.
bool IsLeaveKey(const QKeyEvent* event);

// A leave key that reached `receiver` past the application's filter (a
// pop-up such as a completion list hands its keys straight to the control it
// serves): runs the protocol as if the key came the normal way. True when
// the gate took the key.
bool LeaveByKey(QWidget* receiver, QKeyEvent* event);

// A leave of `input` run by another part of the kit (a page change): as the
// gate runs it, a refusal without a box showing its reason in the status
// bar. True when the focus may move.
bool LeaveInput(TLumInput* input);

}  // namespace lum
