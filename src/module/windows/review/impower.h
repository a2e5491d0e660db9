// The extra trading-volume authorisation window (menu 285, "交易量附加授权"):
// a supervisor grants an extra volume to one risk-control row (an account
// or a trader, a control type) for a date range through business function
// 6338. The window shows the row's current limit and the journal of the
// earlier grants.
#pragma once
#include <cstdint>
#include <string>

#include "host/controls/controls.h"
#include "host/controls/grid/treelist.h"
#include "sqltexts/review_texts.h"

class QCloseEvent;
class QLabel;

namespace lum {

// Sets the grant journal's own query (table, select list, condition) for
// the same key.
void SetGrantJournalQuery(TdxTreeList& grid, std::int32_t watchId, const std::string& watchType,
                          std::int32_t account);

// The confirmation text of a grant.
std::string GrantQuestion(const std::string& account, const std::string& point, const std::string& type,
                          const std::string& amount, const std::string& begin, const std::string& end);

class TfrmImpower : public TLumForm {
 public:
  // Builds the window and runs FormCreate.
  explicit TfrmImpower(QWidget* parent = nullptr);
  ~TfrmImpower() override;

  TLumComboBox* cboWatchId;
  TLumComboBox* cboWatchType;
  QLabel* lblAccount;  // "资金帐号  ：" or "操作员帐号："
  TLumComboBox* cboAccount;
  TLumEdit* hedValue;
  TLumStaticText* stxtUpperValue;
  TLumEdit* hedBeginDate;
  TLumEdit* hedEndDate;
  QLabel* lblCurrent;  // the caption over the current row, as lblAccount
  TLumStaticText* stxtAccount;
  TLumStaticText* stxtAccountName;
  TLumStaticText* stxtValue;
  TLumStaticText* stxtExtendValue;
  TdxTreeList* dxtlImpower;
  TLumBitBtn* btnOk;
  TLumBitBtn* btnCancel;

  // Opening: control point "交易员每日交易量控制", type "买入量", the
  // operators listed, both dates today, the journal's columns; the row and
  // the journal loaded.
  void FormCreate();
  void FormClose();
  // A change of control point swaps the labels (the account list refilled
  // only when the label changes, first selected); a change of point, type
  // or account reloads row and journal.
  void cboWatchIdChange(QWidget* Sender);
  void cboWatchTypeChange(QWidget* Sender);
  void cboAccountChange(QWidget* Sender);
  // Refuses an empty amount ("授权金额不能为空"); writes it in capitals.
  void hedValueValidate(QWidget* Sender, bool& Accept);
  // Checks in order (control row, dates, amount), asks, sends 6338; on
  // success reloads row and journal.
  void btnOkClick(QWidget* Sender);
  void btnCancelClick(QWidget* Sender);

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  void BindHandlers();
  // Point 1 is the accounts' point.
  bool AccountPoint() const;
  // Lists the operator's accounts (point 1) or the operators, first selected.
  void FillAccounts();
  // Reloads the current control row and the journal of the chosen key.
  void Reload();
  void LoadControlRow();
  void LoadJournal();
  // Sends 6338; true on success (a failure is shown).
  bool SendGrant();
};

}  // namespace lum
