// The operators' window layouts, kept in the workstation's settings: the
// place and size of each window and its last project and account choices,
// per operator and per menu number. The grids (tree lists and list views)
// keep their column layouts per operator themselves (the kit's layouts);
// ResetLayouts clears both.
#pragma once
#include <cstdint>

class QRect;
class QWidget;

namespace lum {

// Gives the MDI window of `form` (opened for `menuNo`) the place and size
// `opCode` last left it at, kept inside the MDI area, and saves them each
// time the window is closed. A window tracked already, or not in an MDI
// area, is left as it is.
//
// So too the choices of a project and an account: the kit's combos whose
// object name names a project, an account or a workgroup (not a holder).
// When the window is closed the item each shows is kept (none: forgotten).
// When it opens, each such combo shown and enabled, in tab order, selects
// again the item kept for it when that item is still listed, and is left as
// the operator's Tab leaves it: the window's OnChange, the built-in check
// and OnValidate run, so a project's choice lists its accounts before the
// account's is selected. A refused choice stops there, its box shown and
// the focus on its combo; an item no longer listed leaves the window's own
// choice.
void TrackWindowLayout(QWidget* form, std::int32_t opCode, std::int16_t menuNo);
// The place and size saved for `opCode`'s window `menuNo`; an empty rect
// when none is saved.
QRect SavedWindowLayout(std::int32_t opCode, std::int16_t menuNo);
// Forgets every operator's layouts: the windows' places, sizes and choices
// and the grids' columns.
void ResetLayouts();

}  // namespace lum
