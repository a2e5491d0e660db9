/*
 * Configures the batch correction window by passing TBatchFileForm its menu id, form name, two
 * captions and two batch kinds. The two lookups go to shared helpers.
 */
#include "module/windows/position/batch_adjust_stock.h"

namespace lum {

TfrmBatchAdjustStock::TfrmBatchAdjustStock(QWidget* parent)
    : TBatchFileForm({274, "frmBatchAdjustStock", "项目股票批量红冲蓝补", "资金批量红冲蓝补", TBatchKind::AdjustStock,
                      TBatchKind::AdjustCash},
                     parent) {}

std::int32_t TfrmBatchAdjustStock::GetWorkgroup(const std::string& holder) { return HolderWorkgroup(holder); }

std::int32_t TfrmBatchAdjustStock::GetProject(std::int32_t account) { return AccountProject(account, true, true); }

}  // namespace lum
