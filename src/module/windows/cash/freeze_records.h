// The list of a project's cash freeze records as the fund freezing window
// (271) and the reserve freezing window (276) show it: its query columns,
// its grid columns and the names shown for the ids of a record.
#pragma once
#include <string>
#include <vector>

#include "sqltexts/cash_texts.h"

namespace lum {

class TdxTreeList;

// Makes `grid` read the freeze records of `query` (FreezeRecordQuery and the
// queries made from it); the grid is left inactive.
void SetFreezeRecordQuery(TdxTreeList& grid, const CashGridQuery& query);

// The record columns, each 60 wide (the flag 80), right-aligned in header
// and cells, the first captioned `dateCaption`; '|' between the fields of
// a line, whole rows selected, several at once.
void SetUpFreezeRecordGrid(TdxTreeList& grid, const char* dateCaption);

// Shows the operator, account and project of record `row` by name and its
// flag as text (the ids stay in the "ml_" fields).
void ShowFreezeRecordNames(TdxTreeList& grid, int row);

}  // namespace lum
