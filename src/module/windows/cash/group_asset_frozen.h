// The account cash freezing window (menu 270, "资金帐号资金冻结解冻"):
// freezes or unfreezes an amount of an account's cash at account level, with
// an expiry date and a remark, through the account cash freeze statement.
// The left column shows the account's figures and echoes the inputs.
#pragma once
#include <string>

#include "host/controls/controls.h"

class QCloseEvent;

namespace lum {

class TfrmGroupAssetFrozen : public TLumForm {
 public:
  // Builds the window and runs FormCreate.
  explicit TfrmGroupAssetFrozen(QWidget* parent = nullptr);
  ~TfrmGroupAssetFrozen() override;

  // The inputs, in tab order.
  TLumComboBox* cboWrkGrp;
  TLumComboBox* cboDirect;
  TLumEdit* edtAmount;
  TLumEdit* edtDQDate;
  TLumEdit* edtSummary;
  TLumBitBtn* LumBitBtn1;
  TLumBitBtn* LumBitBtn2;
  // The amount in capital numerals.
  TLumStaticText* StaticText2;
  // Figures and echoes: account name, current, frozen, available cash,
  // direction, amount.
  TLumStaticText* StaticText1;
  TLumStaticText* StaticText6;
  TLumStaticText* StaticText5;
  TLumStaticText* txtEnableBalance;
  TLumStaticText* StaticText3;
  TLumStaticText* StaticText4;

  // Event handlers, as the controls call them.
  //
  // Opening: the operator's accounts (first selected; none disables
  // LumBitBtn1), the first direction, expiry today, amount "0".
  void FormCreate();
  // The window frees itself when closed.
  void FormClose();
  // Shows the account's name and its current, frozen and available cash
  // (6304); a failure of the figures is shown and they read 0.
  void cboWrkGrpExit(QWidget* Sender);
  // Echoes the direction.
  void cboDirectExit(QWidget* Sender);
  // Shared by amount, expiry and remark: with an amount, shows it in words
  // and with commas; an amount not above 0, or a freeze above current less
  // frozen cash, shows its error and puts the focus back on the amount
  // (after the move the leave started).
  void edtAmountExit(QWidget* Sender);
  // Sends the freeze or unfreeze. A freeze first reads the account's
  // figures again and repeats the limit check; an amount not above 0 is
  // refused either way. Success: "操作成功！", focus on the account, amount
  // and every static text cleared. Failure: "操作失败！".
  void LumBitBtn1Click(QWidget* Sender);
  // Closes the window.
  void LumBitBtn2Click(QWidget* Sender);

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  void BindHandlers();
  // The window's refusal of the amount typed for the chosen account and
  // direction with the figures now shown; "" when it passes.
  std::string AmountRefusal() const;
};

}  // namespace lum
