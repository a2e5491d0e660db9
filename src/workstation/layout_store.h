// The operators' window layouts, kept in the workstation's settings: the
// place and size of each window, per operator and per menu number. The
// grids keep their column layouts per operator themselves (the kit's
// layouts); ResetLayouts clears both.
#pragma once
#include <cstdint>

class QRect;
class QWidget;

namespace lum {

// Gives the MDI window of `form` (opened for `menuNo`) the place and size
// `opCode` last left it at, kept inside the MDI area, and saves them each
// time the window is closed. A window tracked already, or not in an MDI
// area, is left as it is.
void TrackWindowLayout(QWidget* form, std::int32_t opCode, std::int16_t menuNo);
// The place and size saved for `opCode`'s window `menuNo`; an empty rect
// when none is saved.
QRect SavedWindowLayout(std::int32_t opCode, std::int16_t menuNo);
// Forgets every operator's layouts: the windows' places and sizes and the
// grids' columns.
void ResetLayouts();

}  // namespace lum
