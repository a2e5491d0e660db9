/*
 * Configures a tree-list grid for cash freeze records. It sets the query and the hidden id fields,
 * builds the visible columns, and fills each row's names from its "ml_" ids. SetFreezeRecordQuery
 * leaves the grid inactive, so the caller activates it after SetUpFreezeRecordGrid.
 * ShowFreezeRecordNames is then run per row.
 */
#include "module/windows/cash/freeze_records.h"

#include <cstdint>

#include "host/controls/grid/treelist.h"
#include "host/operators.h"
#include "module/refdata/project.h"
#include "module/refdata/workgroup.h"
#include "module/server/host_context.h"
#include "module/windows/cash/cash_freeze_rules.h"
#include "protocol/number.h"

namespace lum {

void SetFreezeRecordQuery(TdxTreeList& grid, const CashGridQuery& query) {
  // The grid is deactivated before its query parts change, so nothing is read until the caller
  // activates it.
  grid.SetActive(false);
  grid.SetTableName(query.table);
  grid.SetSelectList(query.select);
  // The order of these fields must match the select list of the query. The "ml_" fields and
  // l_serial_no are read but get no column, so the raw ids stay in the row while the shown fields
  // are overwritten with names.
  grid.SetFieldList({"l_date|ftString|?", "l_op_code|ftString", "l_workgroup_id|ftString", "l_project_id|ftString",
                     "en_bail_balance|ftString", "l_cash_expire_date|ftString", "c_cash_back_flag|ftString",
                     "vc_summary|ftString", "ml_op_code|ftString", "ml_project_id|ftString",
                     "ml_workgroup_id|ftString", "mc_cash_back_flag|ftString", "l_serial_no|ftString"});
  grid.SetCondition({query.condition});
  grid.SetOrderFields(query.order);
}

void SetUpFreezeRecordGrid(TdxTreeList& grid, const char* dateCaption) {
  const char* const columns[][2] = {{"l_date", dateCaption},           {"l_op_code", "操作员"},
                                    {"l_workgroup_id", "资金帐号"},   {"l_project_id", "项目名称"},
                                    {"en_bail_balance", "发生金额"},  {"l_cash_expire_date", "到期日"},
                                    {"c_cash_back_flag", "处理标志"}, {"vc_summary", "备注"}};
  int tag = 0;
  // Tags run 1 to 8 in array order. Only the flag column is 80 wide.
  for (const auto& c : columns)
    grid.CreateColumn(c[0], c[1], c[0] == std::string("c_cash_back_flag") ? 80 : 60, ++tag, -1,
                      Qt::AlignRight | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter);
  // Only the amount column gets a summary total.
  grid.ColumnByField("en_bail_balance")->SetSummable(true);
  grid.SetMaskChar('|');
  grid.SetRowSelect(true);
  grid.SetMultiSelect(true);
}

void ShowFreezeRecordNames(TdxTreeList& grid, int row) {
  const auto id = [&](const char* field) {
    // An id text that does not parse becomes 0 before the name lookup.
    return static_cast<std::int32_t>(ParseInteger(grid.GetFieldByName(row, field)).value_or(0));
  };
  grid.SetFieldByName(row, "l_op_code", Context().Operators->GetOperatorName(id("ml_op_code")));
  grid.SetFieldByName(row, "l_workgroup_id", Workgroup().QueryWorkgroupName(id("ml_workgroup_id")));
  grid.SetFieldByName(row, "l_project_id", ProjectargS().GetProjectName(id("ml_project_id")));
  // The flag text comes from the raw "mc_" copy, so running this twice on a row still shows the
  // caption and not a caption of a caption.
  grid.SetFieldByName(row, "c_cash_back_flag", CashBackFlagText(grid.GetFieldByName(row, "mc_cash_back_flag")));
}

}  // namespace lum
