// The internal fund transfer window (menu 293, "资金内部划转"): moves cash
// from an account of a project to an account of a project as an internal
// withdrawal (20311) and an internal deposit (20310) booked in one
// transaction (6368), after a second operator's review when the system asks
// for one, and books the transfer rows of a spreadsheet in two batch forms,
// each row's lines in one transaction, each run followed by the asset group
// figures of the day (5175).
#pragma once
#include <cstdint>
#include <string>

#include "host/controls/controls.h"
#include "module/windows/cash/fund_nz_batch.h"

class QCloseEvent;

namespace lum {

class TNZAccounts;
class TRunGuard;
class TSheetReader;

// Regenerates the day's asset group figures (5175 through the request
// wrapper); a failure is shown after "资产组资产信息生成错误：".
bool RegenerateAssetGroupFigures();

class TfrmFundNZ : public TLumForm {
 public:
  // Builds the window and runs FormCreate.
  explicit TfrmFundNZ(QWidget* parent = nullptr);
  ~TfrmFundNZ() override;

  // Inputs, in tab order.
  TLumComboBox* cboProjectout;
  TLumComboBox* cboWorkgroupout;
  TLumComboBox* cboprojectin;
  TLumComboBox* cboworkgroupin;
  TLumEdit* edtBalance;
  TLumEdit* edtsummary;
  TLumBitBtn* LumBitBtn1;
  TLumBitBtn* LumBitBtn2;
  TLumBitBtn* hbtnFundInBatch;
  TLumBitBtn* hbtnFundOutBatch;
  TLumStaticText* StaticText2;  // amount in capital numerals
  // Echoes.
  TLumStaticText* stworkgroupout;
  TLumStaticText* stbalanceout;
  TLumStaticText* stxtEnableBalaOut;
  TLumStaticText* stworkgroupin;
  TLumStaticText* stbalancein;
  TLumStaticText* stxtEnableBalaIn;
  TLumStaticText* stbalance;

  void FormCreate();
  void FormClose();
  void cboProjectoutValidate(QWidget* Sender, bool& Accept);
  void cboprojectinValidate(QWidget* Sender, bool& Accept);
  void cboWorkgroupoutValidate(QWidget* Sender, bool& Accept);
  void cboworkgroupinValidate(QWidget* Sender, bool& Accept);
  void edtBalanceValidate(QWidget* Sender, bool& Accept);
  void edtBalanceExit(QWidget* Sender);
  void LumBitBtn1Click(QWidget* Sender);
  void LumBitBtn2Click(QWidget* Sender);
  void hbtnFundInBatchClick(QWidget* Sender);
  void hbtnFundOutBatchClick(QWidget* Sender);

  // The amount the source account may give, set when it is validated.
  double SourceLimit() const { return sourceLimit_; }

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  void BindHandlers();
  // Refills an account combo with the project's active accounts, keeping
  // the selected account when it is still listed.
  void FillAccounts(TLumComboBox* project, TLumComboBox* accounts);
  bool ValidatePending();
  bool Review();
  void RunBatch(TNZBatch batch);
  // One row of a batch; false when the batch is to stop.
  bool BookRow(TNZBatch batch, const TSheetReader& sheet, const TNZHeader& header, int row, TNZAccounts& lookUp);

  double sourceLimit_ = 0;
  std::int32_t reviewer_ = 0;
  std::string prefix_;
};

}  // namespace lum
