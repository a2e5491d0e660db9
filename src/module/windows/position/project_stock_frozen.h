// The project stock freezing window (menu 273, "项目股票冻结解冻"). Its
// first page freezes or unfreezes a quantity of one position until an
// expiry date (6339), lists the freeze records the operator may see, and
// changes the expiry of a record in force or cancels it (6340). Its second
// page moves a held bond into or out of the warehouse (6363) and lists the
// warehoused quantities. On both pages the right column holds the inputs
// and the left column echoes them beside the position figures.
#pragma once
#include <cstdint>
#include <string>

#include "host/controls/controls.h"
#include "host/controls/grid/treelist.h"
#include "host/controls/page_control.h"
#include "module/windows/common/echo_layout.h"
#include "module/windows/common/fund_holders.h"
#include "sqltexts/position_texts.h"

class QCloseEvent;
class QLabel;
class QMenu;
class QAction;
class QToolButton;

namespace lum {

// Gives the record grid its own query: every stock freeze record of a
// project or an account the operator `opCode` has a right to.
void SetStockFreezeRecordQuery(TdxTreeList& grid, std::int32_t opCode);
// Gives the bond grid its own query: the warehouse rows of flag 40057 of
// a project or an account the operator `opCode` has a right to.
void SetBondWarehouseQuery(TdxTreeList& grid, std::int32_t opCode);
// The confirmation question of a freeze; `bs` is shown only when not null.
std::string FreezeQuestion(const std::string& project, const std::string& account, const std::string& code,
                           const std::string& seat, const std::string* bs, const std::string& holder,
                           const std::string& direction, const std::string& amount, const std::string& expiry,
                           const std::string& remark);

class TfrmProjectStockFrozen : public TLumForm {
 public:
  explicit TfrmProjectStockFrozen(QWidget* parent = nullptr);
  ~TfrmProjectStockFrozen() override;

  TLumPageControl* PageControl;
  QWidget* tsStockFrozen;
  QWidget* tsBondWarehouse;

  // ---- first page: inputs in tab order
  TLumComboBox* cboProject;
  TLumComboBox* cboGroup;
  TLumStockInput* edtStockCode;
  TLumComboBox* cboSeatNo;
  TLumComboBox* hcmbBS;
  TLumComboBox* cboStockHolder;
  TLumComboBox* cboDirect;
  TLumEdit* edtAmount;
  TLumEdit* edtDQDate;
  TLumEdit* edtSummary;
  TLumBitBtn* hbtnOK;
  TLumBitBtn* hbtnCancel;
  QLabel* Label11;
  QLabel* lblBS;
  QToolButton* sbtnStockholder;
  QMenu* pmStockholder;
  TLumStaticText* stStockName;
  // echoes and figures
  TLumStaticText* stxtProjectNo;
  TLumStaticText* stxtWorkGroup;
  TLumStaticText* stxtStockCode;
  TLumStaticText* stxtSeatNo;
  TLumStaticText* stxtStockHolder;
  TLumStaticText* stxtCurAmount;
  TLumStaticText* stxtFrozenAmount;
  TLumStaticText* stxtUnFrozenAmount;
  TLumStaticText* stxtOpDirection;
  TLumStaticText* stxtOccurAmount;
  // records
  TdxTreeList* dxtlFrozenDetail;
  TLumEdit* hedtDQDate;
  TLumBitBtn* hbtnConfirm;
  TLumBitBtn* lumbtnCancelFrozen;

  // ---- second page
  TLumComboBox* cboProject2;
  TLumComboBox* cboGroup2;
  TLumStockInput* edtStockCode2;
  TLumComboBox* cboSeatNo2;
  TLumComboBox* cboStockHolder2;
  TLumComboBox* cboDirect2;
  TLumEdit* edtAmount2;
  TLumEdit* edtSummary2;
  TLumBitBtn* hbtnOK2;
  TLumBitBtn* hbtnCancel2;
  TLumStaticText* txtStockName2;
  TLumStaticText* txtProject;
  TLumStaticText* txtWorkgroup;
  TLumStaticText* txtStkCode;
  TLumStaticText* txtSeat;
  TLumStaticText* txtStkHolder;
  TLumStaticText* txtCurAmount;
  TLumStaticText* txtEnableAmount;
  TLumStaticText* txtKN;
  TLumStaticText* txtFrnAmount;
  TLumStaticText* txtUnfrnAmount;
  TLumStaticText* txtDir;
  TLumStaticText* txtAmount;
  TdxTreeList* dxtlBondSummary;

  const TFundHolderList& FundHolders() const { return fundHolders_; }

  // ---- frame
  // Opening: the operator's projects and the first direction on both
  // pages, the expiry today (and not before it), both grids loaded.
  void FormCreate();
  void FormShow();
  void FormClose();
  void hbtnCancelClick(QWidget* Sender);
  void hbtnHelpClick(QWidget* Sender);

  // ---- first page
  // Lists the operator's accounts of the project (refused without one),
  // echoes it, then the holder-kind step.
  void cboProjectValidate(QWidget* Sender, bool& Accept);
  // Echoes the account, makes it current and lists its holders for the
  // seat and the exchange; then the holder-kind step.
  void cboGroupValidate(QWidget* Sender, bool& Accept);
  // Refuses an unknown code; shows its name, the buy/sell box for type
  // '6', the seats of the account's department; the holder-kind step.
  void edtStockCodeValidate(QWidget* Sender, bool& Accept);
  void edtStockCodeExit(QWidget* Sender);
  void cboStockCodeExit(QWidget* Sender);
  void cboSeatNoValidate(QWidget* Sender, bool& Accept);
  // Makes the holder (and with it the figures) pending again.
  void hcmbBSValidate(QWidget* Sender, bool& Accept);
  // Echoes the holder and reads the position figures.
  void cboStockHolderValidate(QWidget* Sender, bool& Accept);
  void cboDirectExit(QWidget* Sender);
  void edtAmountExit(QWidget* Sender);
  // Refuses an empty amount ("调整数量不能为空").
  void edtAmountValidate(QWidget* Sender, bool& Accept);
  // Asks, then sends 6339; on success clears the amount and the position
  // figures and reloads the records.
  void hbtnOKClick(QWidget* Sender);
  // Exactly one selected record: flags '1' and '3' enable the change and
  // the cancel and show the record's expiry; others disable both.
  void dxtlFrozenDetailClick(QWidget* Sender);
  // A new expiry after today, asked, sent by 6340.
  void hbtnConfirmClick(QWidget* Sender);
  // Asked, a cancel sent by 6340 with today's date.
  void lumbtnCancelFrozenClick(QWidget* Sender);
  void sbtnStockholderClick();
  void mniStockholderClick(QAction* Sender);

  // ---- second page
  void cboProject2Validate(QWidget* Sender, bool& Accept);
  void cboGroup2Validate(QWidget* Sender, bool& Accept);
  void edtStockCode2Validate(QWidget* Sender, bool& Accept);
  void edtStockCode2Exit(QWidget* Sender);
  void cboSeatNo2Validate(QWidget* Sender, bool& Accept);
  void cboStockHolder2Validate(QWidget* Sender, bool& Accept);
  void cboDirect2Exit(QWidget* Sender);
  void edtAmount2Exit(QWidget* Sender);
  // Asks, then sends 6363; on success clears the amount, reloads the bond
  // grid and the figures.
  void hbtnOK2Click(QWidget* Sender);
  void hbtnCancel2Click(QWidget* Sender);

  // Reloads the grids from the middleware.
  void LoadRecords();
  void LoadBonds();

 private:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void BuildFreezePage();
  void BuildBondPage();
  void BindHandlers();
  std::string StockType() const;
  // The holder-kind step: type '4' switches to fund accounts and loads the
  // fund-holder list; other types show stock holders.
  void HolderKindStep();
  void FillFundHolderCombo();
  void FillHolders(TLumComboBox* holders, TLumStockInput* code, TLumComboBox* seat, TLumComboBox* group);
  void FillSeats(TLumComboBox* seat, TLumStockInput* code, TLumComboBox* group);
  // The stock holder the freeze is booked on.
  std::string ResolveHolder() const;
  void ReadFigures();
  void ReadBondFigures();
  // The selected record's (date, serial); false without exactly one.
  bool SelectedRecord(std::int32_t& date, std::int32_t& serial) const;
  // Shows the outcome of a 6340, reloads the records and resets the project;
  // a success clears the position figures.
  void AfterChange(bool ok);
  // Empties the position figures: a booking has moved the books on, and the
  // next choice of a holder reads them again.
  void ClearFigures();

  THolderModeSwitch* holderMode_;
  TFundHolderList fundHolders_;
};

}  // namespace lum
