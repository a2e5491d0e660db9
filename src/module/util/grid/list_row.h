// Filling the report-style list view from "|"-separated lines.
#pragma once
#include <string>

#include "host/controls/grid/list_view.h"

namespace lum {

// A new row whose caption is field 1 of `line` and whose sub-items are
// fields 2, 3, ... (one per further column of the list view). Returns the
// row.
int AddListRow(TLumListView* listView, const std::string& line, char separator);

}  // namespace lum
