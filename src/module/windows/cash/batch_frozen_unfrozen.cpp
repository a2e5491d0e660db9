/*
 * Configures the shared batch-file window for menu 275 with a stock and a cash batch kind, and
 * supplies its two lookups: from holder to account and from account to project.
 */
#include "module/windows/cash/batch_frozen_unfrozen.h"

namespace lum {

TfrmBatchFrozenUnFrozen::TfrmBatchFrozenUnFrozen(QWidget* parent)
    : TBatchFileForm({275, "frmBatchFrozenUnFrozen", "项目股票批量冻结解冻", "资金批量冻结解冻",
                      TBatchKind::FreezeStock, TBatchKind::FreezeCash},
                     parent) {}

std::int32_t TfrmBatchFrozenUnFrozen::GetWorkgroup(const std::string& holder) { return HolderWorkgroup(holder); }

std::int32_t TfrmBatchFrozenUnFrozen::GetProject(std::int32_t account) {
  return AccountProject(account, false, false);
}

}  // namespace lum
