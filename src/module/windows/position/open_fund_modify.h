// The open-fund position window (menu 294, "开基持仓明细调整"): books an
// increase or decrease of an open-end fund position (or any security's) of
// an account in a project for one stock holder or fund account through
// business function 6355, and shows the serial number the server returns.
// The right column holds the inputs; the left column echoes them and shows
// the position held on the server.
#pragma once
#include <cstdint>
#include <string>

#include "host/controls/controls.h"
#include "module/windows/common/fund_holders.h"
#include "sqltexts/position_texts.h"

class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class QToolButton;

namespace lum {

class THolderModeSwitch;

class TfrmOpenFundModify : public TLumForm {
 public:
  // Builds the window and runs FormCreate.
  explicit TfrmOpenFundModify(QWidget* parent = nullptr);
  ~TfrmOpenFundModify() override;

  // Right column: the inputs, in tab order.
  TLumComboBox* LumcboProject;
  TLumComboBox* LumcboGroup;
  TLumStockInput* LumedtStockCode;
  TLumComboBox* LumcboStockHolderId;
  TLumComboBox* LumcboEntru;
  TLumEdit* LumedtAmount;
  TLumEdit* LumedtStockBala;
  TLumEdit* LumedtProfit;
  TLumEdit* hedTAno;
  TLumEdit* lumedtSummary;
  TLumBitBtn* LumBitBtn1;
  TLumBitBtn* LumBitBtn2;
  QLabel* Label11;  // the holder mode: "股东帐号" or "基金帐号"
  QToolButton* sbtnStockholder;
  QMenu* pmStockholder;
  QAction* mniStockholder;
  QAction* mniFundholder;
  TLumStaticText* stStockName;
  TLumStaticText* stCostPrice;
  // Left column: the echoes and the position held on the server.
  TLumStaticText* StaticText1;  // project
  TLumStaticText* StaticText2;  // account
  TLumStaticText* StaticText3;  // security
  TLumStaticText* StaticText5;  // holder
  TLumStaticText* StaticText6;  // direction
  TLumStaticText* StaticText9;  // amount
  TLumStaticText* StaticText10;  // cost price
  TLumStaticText* StaticText11;  // total cost
  TLumStaticText* StaticText12;  // profit
  TLumStaticText* StaticText13;  // summary
  TLumStaticText* stCurrentAmount;
  TLumStaticText* stUntransferedInvest;
  TLumStaticText* stProfit;

  // The fund-holder list of the current selection.
  const TFundHolderList& FundHolders() const { return fundHolders_; }

  // Event handlers, as the controls call them. A handler that refuses
  // clears Accept; an error it raises is shown by the kit and refuses.
  //
  // Opening: the operator's projects, the securities of exchange types 4
  // and 6.
  void FormCreate();
  void FormClose();
  // Fills the project's active accounts, echoes the project, refreshes the
  // holder mode.
  void LumcboProjectValidate(QWidget* Sender, bool& Accept);
  // Echoes the account, makes it current, refreshes the holder mode.
  void LumcboGroupValidate(QWidget* Sender, bool& Accept);
  // Refuses a code that names no security; shows its name, lists the
  // account's stock holders without a seat, then refreshes the holder mode.
  void LumedtStockCodeValidate(QWidget* Sender, bool& Accept);
  // The same lists, then the position read.
  void LumedtStockCodeExit(QWidget* Sender);
  // Refuses an empty holder ("股东帐号不存在！"); echoes it and reads the
  // position.
  void LumcboStockHolderIdValidate(QWidget* Sender, bool& Accept);
  void LumcboEntruValidate(QWidget* Sender, bool& Accept);
  // Echo the figures; refuse a profit or cost that is not a number.
  void LumedtAmountValidate(QWidget* Sender, bool& Accept);
  void LumedtProfitValidate(QWidget* Sender, bool& Accept);
  void LumedtStockBalaValidate(QWidget* Sender, bool& Accept);
  void lumedtSummaryValidate(QWidget* Sender, bool& Accept);
  // The holder-mode menu; its items refresh the holder mode.
  void sbtnStockholderClick();
  void mniStockholderClick(QAction* Sender);
  // Asks "是否真的确认？"; on Yes sends 6355 with the signed figures and the
  // resolved holder. Success shows the serial number and clears the
  // security, the amount and the echoes; a refusal shows "操作失败！" with
  // the server's text and keeps every field.
  void LumBitBtn1Click(QWidget* Sender);
  void LumBitBtn2Click(QWidget* Sender);
  void LumBitBtn3Click(QWidget* Sender);

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  void BindHandlers();
  std::string StockType() const;
  bool FundHolderMode() const;
  // Type "4": fund-account mode with the fund-holder list loaded and its
  // fund accounts listed (first selected); otherwise stock-holder mode.
  void RefreshHolderMode();
  // The account's active stock holders on the security's exchange without
  // a seat, first selected.
  void FillHolderIds();
  // The holder of the booking: the combo's value, or in fund-account mode
  // the stock holder of the chosen fund account ("" when none).
  std::string ResolveHolder() const;
  // Shows quantity, cost and profit of the position (0 without a row);
  // any failure is shown after "取表信息出错：".
  void QueryPosition();

  TFundHolderList fundHolders_;
  THolderModeSwitch* holderMode_;
};

}  // namespace lum
