// The second-operator review of cash bookings: the dialog "操作员复核"
// (TfrmFundCQCheck) and the checks that follow it, shared by the deposit and
// withdrawal window and the internal transfer window.
#pragma once
#include <cstdint>
#include <string>

#include "host/controls/dialogs.h"
#include "sqltexts/cash_texts.h"

namespace lum {

// Runs the password test through the request wrapper. True only when the
// answer has a row with l_ok exactly 0; no row, no field or a failed call is
// false.
bool ReviewPasswordRight(std::int32_t opCode, const std::string& password);

// The operator check of the dialog's code: "" when `opCode` names an
// existing operator other than 8888 in status "1"; otherwise the refusal
// ("柜员[c]不存在!", "柜员[c]不允许复核!", "柜员[c]状态[caption]不正常!").
std::string ReviewerRefusal(std::int32_t opCode);

class TfrmFundCQCheck : public TLumDialog {
 public:
  explicit TfrmFundCQCheck(QWidget* parent = nullptr);

  TLumEdit* LumedtOpCode;
  TLumEdit* LumedtPass;
  TLumStaticText* stOpName;
  TLumStaticText* stOpStatus;
  TLumBitBtn* btnOK;
  TLumBitBtn* btnCancel;

  // Empties the four fields, focus on the code.
  void FormShow();
  // Shows name and status of the operator; refuses (with a warning) an
  // unknown code, 8888 and a status other than "1".
  void LumedtOpCodeValidate(QWidget* Sender, bool& Accept);
};

// The review before a cash booking: runs the dialog (one instance, created
// on first use); after its OK repeats the operator check, then refuses the
// signed-on operator ("资金复核功能不能复核自己"), a reviewer without the
// right 2801 ("该柜员没有复核权限") and a wrong password ("复核柜员" + code
// + "密码不正确"), each shown. The password field is emptied whatever the
// outcome. True with `reviewer` and `prefix` ("复核柜员" + code + ":") when
// the review passed.
bool RunCashReview(std::int32_t& reviewer, std::string& prefix);

}  // namespace lum
