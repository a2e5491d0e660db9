// The dispatch table: each menu function number of the module with its
// window class, caption and the factory of the window (null while the window
// is not built).
#pragma once
#include <cstdint>
#include <span>

class QWidget;

namespace lum {

using TFormFactory = QWidget* (*)();

struct TFormEntry {
  std::int16_t MenuNo;
  const char* ClassName;
  const char* Caption;  // the window caption, or the caption of its title panel
  TFormFactory Create;
};

// The 23 entries in number order.
std::span<const TFormEntry> FormTable();
// The entry of `menuNo`; nullptr for a number the module does not have.
const TFormEntry* FindForm(int menuNo);

}  // namespace lum
