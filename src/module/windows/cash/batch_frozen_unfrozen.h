// The batch freeze and unfreeze window (menu 275, "frmBatchFrozenUnFrozen"):
// stock freezes and unfreezes (6339) from one instruction file, cash freezes
// and unfreezes of a project account (6306) from another, each record
// marked "1" in its RETCODE once booked.
#pragma once
#include <cstdint>
#include <string>

#include "module/windows/common/batch_window.h"

namespace lum {

class TfrmBatchFrozenUnFrozen : public TBatchFileForm {
 public:
  explicit TfrmBatchFrozenUnFrozen(QWidget* parent = nullptr);

  // The stock holder's account (first row, the holder quoted); 0 without.
  std::int32_t GetWorkgroup(const std::string& holder);
  // The account's project (first row, the id spliced bare); 0 without.
  std::int32_t GetProject(std::int32_t account);
};

}  // namespace lum
