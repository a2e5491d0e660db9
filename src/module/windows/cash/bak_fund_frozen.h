// The reserve fund freezing window (menu 276, "清算备付金冻结解冻"): the
// server computes a settlement reserve per account of the chosen projects
// from its previous month's buying (6357); the window freezes each reserve
// the account's cash covers (6306), lists the reserve freezes in force or
// expired, and cancels chosen ones (6307).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/controls/controls.h"
#include "host/controls/grid/treelist.h"
#include "sqltexts/cash_texts.h"

class QCloseEvent;
class QGroupBox;
class QShowEvent;

namespace lum {

class TClassDxTree;

// Points `grid`'s own query at the reserve freezes operator `opCode` may see:
// with `history` false those in force or cancelled expiring on or before
// `date`, with `history` true the archived ones expiring or booked in
// [`date`, `end`].
void SetReserveFreezeQuery(TdxTreeList& grid, std::int32_t opCode, bool history, std::int32_t date,
                           std::int32_t end = 0);

class TfrmBakFundFrozen : public TLumForm {
 public:
  explicit TfrmBakFundFrozen(QWidget* parent = nullptr);
  ~TfrmBakFundFrozen() override;

  // Input panel, in tab order.
  TLumCheckCombo* hcmbProject;
  TLumCheckCombo* hcmbWorkgroup;
  TLumComboBox* cboDirect;
  TLumEdit* edtRate;
  TLumEdit* edtTradeDays;
  TLumEdit* edtDQDate;
  TLumEdit* edtSummary;
  TLumBitBtn* hbbCal;
  TLumBitBtn* hbbOk;
  TLumBitBtn* hbbNo;
  TdxTreeList* dxtlBkFund;
  // List panel.
  TdxTreeList* dxlDJJDLst;
  TLumEdit* edtDate;
  TLumBitBtn* btnCancel;
  QGroupBox* grpHistory;
  TLumEdit* hedtDateStart;
  TLumEdit* hedtDateEnd;
  TLumBitBtn* btnQry;

  // True while the list shows the freezes in force.
  bool CurrentMode() const { return currentMode_; }
  TClassDxTree& ResultGrid() const { return *bkFund_; }

  // Opening: the operator's projects, direction 20400, rate 0.2, expiry and
  // list date today, the previous month's trading days, the current list.
  void FormCreate();
  void FormShow();
  void FormClose();
  // Saves the result grid's layout.
  void FormDestroy();
  // Lists the active employee accounts of the ticked projects; refuses when
  // there is none.
  void hcmbProjectValidate(QWidget* Sender, bool& Accept);
  // The reset chain: each makes the next box pending.
  void hcmbWorkgroupValidate(QWidget* Sender, bool& Accept);
  void cboDirectValidate(QWidget* Sender, bool& Accept);
  void edtDQDateValidate(QWidget* Sender, bool& Accept);
  // Entering any input disables hbbOk until the reserve is calculated again.
  void InputEnter(QWidget* Sender);
  // Sends 6357; its rows replace the result grid; hbbOk enabled. A failure
  // is shown and leaves hbbOk disabled.
  void hbbCalClick(QWidget* Sender);
  // After "是否开始进行备付金冻结？" freezes, from the last row to the first,
  // every reserve above 0 the row's available cash covers. A failure asks
  // whether to go on. Ends with "备付金冻结操作成功！" only when every freeze
  // sent succeeded, otherwise "操作失败！" CR LF "失败n笔".
  void hbbOkClick(QWidget* Sender);
  void hbbNoClick(QWidget* Sender);
  void dxlDJJDLstCalcFields(QWidget* Sender, int row);
  void dxlDJJDLstClick(QWidget* Sender);
  void dxlDJJDLstKeyDown(QWidget* Sender, int& Key);
  // After "确实要取消此业务吗？" cancels, from the last to the first, every
  // selected freeze in force (flag '1'); "操作成功！" only when every cancel
  // sent succeeded, otherwise "操作失败！" CR LF "失败n笔".
  void btnCancelClick(QWidget* Sender);
  // Lists the freezes in force up to the date in edtDate.
  void edtDateExit(QWidget* Sender);
  // First click shows the history range; later ones list the history.
  void btnQryClick(QWidget* Sender);

 private:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void BuildControls();
  void BindHandlers();
  void LoadCurrentList(std::int32_t date);
  void Reload();
  std::string RegistryKey() const;

  std::unique_ptr<TClassDxTree> bkFund_;
  bool currentMode_ = true;
  std::int32_t monthFirst_ = 0;
  std::int32_t monthLast_ = 0;
};

}  // namespace lum
