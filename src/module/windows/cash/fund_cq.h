// The account cash deposit and withdrawal window (menu 280, "帐号资金存取"):
// books cash into or out of an account of a project under one of ten
// business flags (6356), after a second operator's review when the system
// asks for one, refuses bank-depository accounts and overdrafts as the
// switches say, prints the cash voucher, and shows the cash journal of the
// day or of a date range for the operator's accounts.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/controls/controls.h"
#include "sqltexts/cash_texts.h"

class QCloseEvent;

namespace lum {

class TdxTreeList;
class TReportPrt;

// The ten business flags of the window, value|caption, in their order.
const std::vector<std::string>& CashBusinessFlags();

// The check of the cash voucher layout before anything is printed: "" when
// the section "XJCQ" has a whole-number "Count" and the keys "L1".."L"+Count;
// otherwise "读取打印功能项数目出错！(" + text + ")" or "配置文件中找不到配置
// 字段：" + key.
std::string CashVoucherLayoutRefusal(const TReportPrt& report);

// What the journal query asks: today's live journal when `from` is `today`,
// else the history between `from` and `to`; `accounts` and `flags` the
// ticked values joined by "," (empty: no account condition, all ten flags);
// `ownOnly` keeps the operator's own lines.
using TCashJournalQuery = CashJournalFilter;  // `allFlags` is set by SetCashJournalQuery

// Sets the grid's own query. Ids and flags go through the number routine;
// raises Error for a value that is not a whole number.
void SetCashJournalQuery(TdxTreeList& grid, const TCashJournalQuery& query);

class TfrmFundCQ : public TLumForm {
 public:
  // Builds the window and runs FormCreate.
  explicit TfrmFundCQ(QWidget* parent = nullptr);
  ~TfrmFundCQ() override;

  // Booking, in tab order.
  TLumComboBox* cboProject;
  TLumComboBox* cboWorkgroup;
  TLumComboBox* cboDirect;
  TLumEdit* edtAmount;
  TLumEdit* edtSummary;
  TLumComboBox* lumcboremark;
  TLumBitBtn* LumBitBtn1;
  TLumBitBtn* LumBitBtn2;
  TLumBitBtn* LumBitBtn3;
  TLumStaticText* StaticText2;  // amount in capital numerals
  // Echo and balances.
  TLumStaticText* StaticText1;
  TLumStaticText* stxtCurrentBala;
  TLumStaticText* stxtEnableBala;
  TLumStaticText* StcTxtFetchBalance;
  TLumStaticText* StaticText3;
  TLumStaticText* StaticText4;
  // Journal.
  TLumCheckCombo* chkGroup;
  TLumCheckCombo* chkBusinFlag;
  TLumEdit* LumEdit1;
  TLumEdit* LumEdit2;
  TLumComboBox* cboOp;
  TLumBitBtn* SpeedButton1;
  TLumBitBtn* SpeedButton2;
  TLumBitBtn* SpeedButton3;
  TLumBitBtn* SpeedButton4;
  TdxTreeList* dxTlZJCQPrint;

  void FormCreate();
  void FormClose();
  void cboProjectValidate(QWidget* Sender, bool& Accept);
  void cboWorkgroupValidate(QWidget* Sender, bool& Accept);
  void cboDirectExit(QWidget* Sender);
  void edtAmountExit(QWidget* Sender);
  void edtAmountValidate(QWidget* Sender, bool& Accept);
  void lumcboremarkChange(QWidget* Sender);
  void LumBitBtn1Click(QWidget* Sender);
  void LumBitBtn2Click(QWidget* Sender);
  void LumBitBtn3Click(QWidget* Sender);
  void SpeedButton1Click(QWidget* Sender);
  void SpeedButton2Click(QWidget* Sender);
  void SpeedButton3Click(QWidget* Sender);
  void SpeedButton4Click(QWidget* Sender);
  void dxTlZJCQPrintCalcFields(QWidget* Sender, int row);
  // The journal's columns and its restored layout.
  void InitList();
  // Runs the journal query.
  void PopList();
  // Whether the account is a bank-depository account.
  bool IsSfcgGroup(std::int32_t account);

  // The reviewer of the last booking (0 without review) and its serial.
  std::int32_t ReviewerCode() const { return reviewer_; }
  std::int32_t SerialNo() const { return serialNo_; }

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  void BindHandlers();
  // Runs the leave of every booking input still pending, in tab order;
  // false at the first refusal (focus there). An amount tested under
  // another account or flag than the chosen ones is pending again.
  bool ValidatePending();
  // The voucher of journal line serialNo_, booked on `account`.
  void PrintVoucher(std::int32_t account, const std::string& remark);

  std::int32_t reviewer_ = 0;
  std::int32_t serialNo_ = 0;
  // The account and flag the amount was last tested under.
  std::int32_t testedAccount_ = 0;
  std::int32_t testedFlag_ = 0;
  bool layoutSaved_ = false;
  std::map<std::string, std::string> opNames_, accountNames_, flagNames_;
};

}  // namespace lum
