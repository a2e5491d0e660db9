// The project stock modification window (menu 260, "项目股票调整"): books a
// manual increase or decrease of one position of a project (project,
// account, security, seat, stock or fund holder) through business function
// 6309. The right column holds the inputs; the left column echoes every
// validated input and shows the position held on the server.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/controls/controls.h"
#include "module/windows/common/echo_layout.h"
#include "module/windows/common/holder_map_sql.h"
#include "module/windows/common/position_rules.h"
#include "sqltexts/position_texts.h"

class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class QToolButton;

namespace lum {

class TfrmProjectStockModify : public TLumForm {
 public:
  // Builds the window and runs FormCreate.
  explicit TfrmProjectStockModify(QWidget* parent = nullptr);
  ~TfrmProjectStockModify() override;

  // Right column: the inputs, in tab order.
  TLumComboBox* LumcboProject;
  TLumComboBox* LumcboGroup;
  TLumStockInput* LumedtStockCode;
  TLumComboBox* LumcboSeat;
  TLumComboBox* hcmbBS;
  TLumComboBox* LumcboStockHolderId;
  TLumComboBox* LumcboEntru;
  TLumComboBox* LumcboTrade;
  TLumEdit* LumedtAmount;
  TLumEdit* LumedtStockBala;
  TLumEdit* edtInvest;
  TLumEdit* LumedtProfit;
  TLumEdit* edtProfitInv;
  TLumEdit* lumedtSummary;
  TLumBitBtn* LumBitBtn1;
  TLumBitBtn* LumBitBtn2;
  // Right column: labels and computed values.
  QLabel* Label11;  // the holder mode: "股东帐号" or "基金帐号"
  QLabel* Label30;
  QToolButton* sbtnStockholder;
  QMenu* pmStockholder;
  QAction* mniStockholder;
  QAction* mniFundholder;
  TLumStaticText* stStockName;
  TLumStaticText* stCostPrice;
  // Left column: the echoes and the position held on the server.
  TLumStaticText* StaticText1;
  TLumStaticText* StaticText2;
  TLumStaticText* StaticText3;
  TLumStaticText* StaticText4;
  TLumStaticText* StaticText5;
  TLumStaticText* StaticText6;
  TLumStaticText* StaticText7;
  TLumStaticText* StaticText8;
  TLumStaticText* StaticText9;
  TLumStaticText* StaticText10;
  TLumStaticText* StaticText11;
  TLumStaticText* StaticText12;
  TLumStaticText* StaticText13;
  QLabel* Label29;
  TLumStaticText* stCurrentAmount;
  TLumStaticText* stUntransferedInvest;

  // The holder map: "stock holder|fund holder|bound seat" per entry.
  const std::vector<std::string>& HolderMap() const { return holderMap_.Entries(); }

  // Event handlers, as the controls call them. A handler that refuses
  // clears Accept; an error it raises is shown by the kit and refuses.
  //
  // Opening: direction "增加证券", the operator's projects (first selected),
  // every security in the code lookup, an empty holder map.
  void FormCreate();
  // The window frees itself when closed.
  void FormClose();
  // Fills the accounts of the project (active ones, first selected);
  // refuses when there is none; echoes the project; refreshes the holder
  // mode.
  void LumcboProjectValidate(QWidget* Sender, bool& Accept);
  // Echoes the account, makes it current, lists its holders on the
  // security's exchange and seat; refreshes the holder mode.
  void LumcboGroupValidate(QWidget* Sender, bool& Accept);
  // Refuses a code that names no security; otherwise shows its name, opens
  // or closes the interest fields (types "A", "C"), shows the buy/sell
  // direction for type "6", refreshes the holder mode, lists the seats of
  // the account's department (and the empty seat) and makes seat, direction
  // and holder pending.
  void LumedtStockCodeValidate(QWidget* Sender, bool& Accept);
  // Shows the name, lists the seats again and reads the position.
  void LumedtStockCodeExit(QWidget* Sender);
  // Lists the holders of the chosen seat, echoes the seat, refreshes the
  // holder mode.
  void LumcboSeatExit(QWidget* Sender);
  // Echoes the buy/sell direction (the validation also makes the holder
  // pending).
  void hcmbBSChange(QWidget* Sender);
  void hcmbBSValidate(QWidget* Sender, bool& Accept);
  // Refuses an empty holder ("股东帐号不存在！！"); echoes it and reads the
  // position.
  void LumcboStockHolderIdValidate(QWidget* Sender, bool& Accept);
  // Echo the direction (and set the listing back to "上市") and the listing.
  void LumcboEntruValidate(QWidget* Sender, bool& Accept);
  void LumcboTradeValidate(QWidget* Sender, bool& Accept);
  // Refuse a text that is not a number ("数量输入非法！", "成本输入非法！");
  // echo the value with three decimals and keep the cost price current;
  // the cost also makes the interest and profit fields pending.
  void LumedtAmountValidate(QWidget* Sender, bool& Accept);
  void LumedtStockBalaValidate(QWidget* Sender, bool& Accept);
  // Serves the profit and the interest profit: each is checked on its own
  // text ("盈亏输入非法！"); the profit is echoed.
  void LumedtProfitValidate(QWidget* Sender, bool& Accept);
  // Echoes the summary.
  void lumedtSummaryValidate(QWidget* Sender, bool& Accept);
  // Do nothing.
  void edtInvestExit(QWidget* Sender);
  void LumedtPriceExit(QWidget* Sender);
  // Pops the holder-mode menu up below the holder label, its current mode
  // checked.
  void sbtnStockholderClick();
  void pmStockholderPopup();
  // Switches the holder mode to the item's caption and refills the holder
  // list from the holder map.
  void mniStockholderClick(QAction* Sender);
  // Asks "是否真的确认？"; on Yes sends 6309 with the signed figures of the
  // direction and the resolved holder and seat. On success shows the serial
  // number and clears the figures and the security (the selections stay),
  // focus on the project; on failure (already shown) keeps every input.
  void LumBitBtn1Click(QWidget* Sender);
  // Closes the window.
  void LumBitBtn2Click(QWidget* Sender);
  // Opens the window's help topic.
  void LumBitBtn3Click(QWidget* Sender);

 private:
  void closeEvent(QCloseEvent* event) override;
  // Creates the controls in tab order and lays them out in two columns.
  void BuildControls();
  void BindHandlers();
  // Gives every control its name as an object name (for tools that find
  // controls by name).
  void NameControls();
  // c_stock_type of the security in the code field; "" when the field
  // names no security.
  std::string StockType() const;
  // Makes the selected account the shared workgroup's current one.
  void MakeAccountCurrent();
  // Lists the active holders of the account on the security's exchange
  // bound to the chosen seat (first selected, pending).
  void FillHolderIds();
  // Lists the seats of the selected account's department on the security's
  // exchange, then the empty seat; the first selected.
  void FillSeats();
  // Type "4": fund-holder mode, the holder map reloaded and listed;
  // otherwise stock-holder mode, the holder list kept.
  void RefreshHolderMode();
  // Replaces the holder map by the query's rows; a failure is shown and
  // leaves the map empty.
  void LoadHolderMap();
  // Lists the map's stock holders or fund holders (by mode), first selected.
  void FillHolderCombo();
  bool FundHolderMode() const;
  THolderMode Mode() const;
  // The holder and seat of the booking: as chosen in stock-holder mode; in
  // fund-holder mode those of the last map entry of the chosen fund holder
  // (both empty when there is none).
  THolderSeat ResolveHolderSeat() const;
  // Shows the quantity and cost of the selected position (0 without a row);
  // any failure is shown after "取表信息出错：" and shows 0.
  void QueryPosition();
  // The cost price of the cost and quantity entered ("0" for quantity 0),
  // shown with its echo.
  void UpdateCostPrice();
  // Empties the figures, the security and their echoes.
  void ClearAfterBooking();

  THolderMap holderMap_;
  THolderModeSwitch* holderMode_;
};

}  // namespace lum
