// The batch correction window (menu 274, "frmBatchAdjustStock"): position
// corrections (6309) from one instruction file, cash corrections (6356)
// from another, each record marked "1" in its RETCODE once booked.
#pragma once
#include <cstdint>
#include <string>

#include "module/windows/common/batch_window.h"

namespace lum {

class TfrmBatchAdjustStock : public TBatchFileForm {
 public:
  explicit TfrmBatchAdjustStock(QWidget* parent = nullptr);

  // The stock holder's account (first row, the holder quoted); 0 without.
  std::int32_t GetWorkgroup(const std::string& holder);
  // The account's project (last row, the id quoted); 0 without.
  std::int32_t GetProject(std::int32_t account);
};

}  // namespace lum
