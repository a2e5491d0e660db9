// The amount dialog ("调整金额") of the open-fund money confirmation: one
// amount, which has the focus on opening, and whether money is added. The
// caller reads both after an OK.
#pragma once
#include "host/controls/dialogs.h"

class QCheckBox;

namespace lum {

class TfrmAdjustBalanceSet : public TLumDialog {
 public:
  explicit TfrmAdjustBalanceSet(QWidget* parent = nullptr);

  TLumEdit* edtBanace;     // 调整金额
  QCheckBox* chkUnfrozen;  // 是否增加资金
  TLumBitBtn* btnOk;
  TLumBitBtn* btnCancel;

  // Runs the dialog modally with the focus on the amount: true after "确定".
  bool ShowModalOk();
};

}  // namespace lum
