// The project fund transfer window (menu 264, "项目间资金帐号划转"): moves
// one fund account from a source project to a destination project for
// every calendar day of a date range, one business call 6344 per day.
#pragma once
#include <cstdint>

#include "host/controls/controls.h"

class QCloseEvent;
class QLabel;

namespace lum {

class TfrmProjectFundTrans : public TLumForm {
 public:
  // Builds the window and runs FormCreate.
  explicit TfrmProjectFundTrans(QWidget* parent = nullptr);
  ~TfrmProjectFundTrans() override;

  TLumComboBox* cboSourceProject;
  TLumComboBox* cboWrkGrp;
  TLumComboBox* cboDisProject;
  TLumEdit* hedBeginDate;
  TLumEdit* hedEndDate;
  TLumBitBtn* hbbOK;
  TLumBitBtn* hbbCancel;
  QLabel* lblRemark;  // the red remark

  // Opening: the operator's accounts and projects (first selected), the
  // source project's active accounts, today in both dates, the hint to run
  // after the end-of-day settlement.
  void FormCreate();
  // The window frees itself when closed.
  void FormClose();
  // Lists the active accounts of the source project (first selected).
  void cboSourceProjectChange(QWidget* Sender);
  // Makes the selected account the shared workgroup's current one.
  void cboWrkGrpValidate(QWidget* Sender, bool& Accept);
  // Checks the inputs, asks, and runs the day-by-day transfer with hbbOK
  // disabled. After success: "操作成功！", the source project's accounts
  // listed again, edits and static texts cleared, today in both dates.
  void hbbOKClick(QWidget* Sender);
  // Closes the window.
  void hbbCancelClick(QWidget* Sender);
  // Opens the window's help topic.
  void LumBitBtn3Click(QWidget* Sender);
  void cbHisClick(QWidget* Sender);

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  void BindHandlers();
  void SetToday();
  // Sends 6344 for each day of the range under a run guard with the
  // progress box; true when every day went through. A stop in the progress
  // box or a close of the window ends the run as failed.
  bool TransferDays(std::int32_t account, std::int32_t source, std::int32_t dest, std::int32_t begin,
                    std::int32_t end);
};

}  // namespace lum
