/*
 * Splits a separated line into as many fields as the list view has columns and appends them as one
 * row.
 */
#include "module/util/grid/list_row.h"

#include "host/lumutils.h"

namespace lum {

int AddListRow(TLumListView* listView, const std::string& line, char separator) {
  std::vector<std::string> texts;
  // At least one field is read even with no columns, so a row always has its caption. Fields
  // beyond the column count are dropped, and missing ones come back empty.
  const int columns = std::max(1, listView->ColumnCount());
  for (int i = 0; i < columns; ++i) texts.push_back(GetField(line, i, separator));
  return listView->AddRow(texts);
}

}  // namespace lum
