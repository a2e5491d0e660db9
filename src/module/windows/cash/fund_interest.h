// The fund interest window (menu 282, "帐号利息入帐"): settles an account's
// accrued interest in a project (6345) and posts settled interest to its
// cash (6346), for one account or every account of the project, with
// previews of both figures and of the interest accumulation.
#pragma once
#include <cstdint>
#include <string>

#include "host/controls/controls.h"

class QCheckBox;
class QCloseEvent;

namespace lum {

class TfrmFundInterest : public TLumForm {
 public:
  // Builds the window and runs FormCreate.
  explicit TfrmFundInterest(QWidget* parent = nullptr);
  ~TfrmFundInterest() override;

  TLumComboBox* cboProject;
  TLumComboBox* cboWorkgroup;
  TLumComboBox* cboDirect;
  TLumEdit* edtsummary;
  QCheckBox* chkBatch;
  TLumBitBtn* btnOK;
  TLumBitBtn* btnCancel;
  TLumStaticText* StaticText1;  // project
  TLumStaticText* StaticText2;  // account
  TLumStaticText* StaticText3;  // direction
  TLumStaticText* StaticText4;  // amount to settle
  TLumStaticText* StaticText5;  // amount to post
  TLumStaticText* StaticText6;  // interest accumulation

  // Opening: the operator's projects and the four directions (first of
  // each selected), an empty remark.
  void FormCreate();
  void FormClose();
  // Lists the project's active accounts (refuses a project without one;
  // none selected when the batch box is ticked) and echoes the project.
  void cboProjectValidate(QWidget* Sender, bool& Accept);
  // Echoes the account and shows its previews.
  void cboWorkgroupValidate(QWidget* Sender, bool& Accept);
  void cboDirectExit(QWidget* Sender);
  // Ticked: no account, the account combo disabled; cleared: the first
  // account selected and the combo enabled.
  void chkBatchClick();
  // Settles and/or posts by direction for the account or, in batch, for
  // every listed account in list order, stopping at the first failure.
  void btnOKClick(QWidget* Sender);
  void btnCancelClick(QWidget* Sender);

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  void BindHandlers();
  // The 6345 and 6346 previews of the selected account.
  void ShowPreviews();
  void RunOne(const std::string& direction, std::int32_t postingMode);
  void RunBatch(const std::string& direction, std::int32_t postingMode);
};

}  // namespace lum
