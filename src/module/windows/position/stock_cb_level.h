// One level tab of the cost-basis modification window (menu 287): the
// project, fund-account, stock-holder, project-year or asset-group figures
// of one security on one day. The operator chooses the day, the key and the
// security (on the holder level also account, holder and seat), the tab
// reads the nine stored figures, and the operator types target values; the
// confirmation sends the differences, one correction call per figure.
//
// The stored figures belong to the selection of the read that produced
// them; a confirmation for any other selection, or after a failed read, is
// refused with the tab's read message. After a confirmation (whole or
// stopped part-way) the figures are read again at once.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <QWidget>

#include "host/controls/controls.h"
#include "module/windows/common/position_rules.h"
#include "module/windows/position/stock_cb_rules.h"

class QLabel;
class QAction;
class QMenu;
class QToolButton;

namespace lum {

class THolderModeSwitch;

class TCBLevelPage : public QWidget {
 public:
  // `suffix` names the controls as the window's layout does ("1" gives
  // cboProject1, edtAmount1, ...; the asset-group level has its own names).
  TCBLevelPage(TCBLevel level, QWidget* parent);
  ~TCBLevelPage() override;

  TCBLevel Level() const { return level_; }

  // Inputs, in tab order (those a level lacks are null):
  TLumEdit* Date;            // edtDate1..4, hedDate
  TLumComboBox* Project;     // cboProject1, cboproject2, cboproject3, cboProject4; none on the asset-group level
  TLumComboBox* Key;         // the key: cboProject1, cbogroup2, cbogroup3, cboProject4, hcmbAssetGroup
  TLumComboBox* Stock;       // cboStockCode1, cbostockcode2, cbostockcode3, cboStockCode4, hcmbStockCode
  TLumComboBox* Holder;      // cbogroupholder3 (holder level)
  TLumComboBox* Seat;        // cboseat3 (holder level)
  TLumComboBox* BS;          // hcmbBS1..4, hcmbBs: "|无", "1|买入", "2|卖出"
  // The nine target figures, in the order of their flags.
  std::array<TLumEdit*, kCBFigureCount> Figures;
  TLumBitBtn* Ok;
  TLumBitBtn* Cancel;

  // Left panel: the echoes and the stored figures.
  TLumStaticText* KeyText;       // stextproject1, stextgroup2, stextproject3, ...
  TLumStaticText* ProjectText;   // fund-account and holder levels
  TLumStaticText* StockText;
  TLumStaticText* HolderText;    // stextgroupholder3
  TLumStaticText* SeatText;
  TLumStaticText* BSText;
  std::array<TLumStaticText*, kCBFigureCount> Stored;
  TLumStaticText* Price;         // the cost price: stextprice1, ...
  QLabel* BSLabel;
  QLabel* BSLeftLabel;
  QLabel* Notice;
  // Holder level: the mode caption Label44 with its pop-up pmStockholder.
  THolderModeSwitch* HolderMode = nullptr;

  // The kept stored figures and whether they belong to the current
  // selection.
  const std::optional<TCBFigures>& StoredFigures() const { return stored_; }
  bool StoredForSelection() const;
  // The holder map of the holder level.
  const std::vector<std::string>& HolderMap() const { return holderMap_.Entries(); }

  // Handlers (as the window's layout names them on the project level:
  // edtDate1Validate, cboProject1Validate, cboStockCode1Change, ...).
  //
  // A day not before the business date is refused ("只允许调整初始化日之前
  // 的数据！"); otherwise the project combo is filled again (first selected)
  // and the project and key combos are made pending.
  void DateValidate(QWidget* Sender, bool& Accept);
  // Holder level: echoes the project and lists its active accounts.
  void ProjectValidate(QWidget* Sender, bool& Accept);
  // Refuses no key; echoes it, lists the securities of the key on the day
  // (first selected) and runs the security change.
  void KeyValidate(QWidget* Sender, bool& Accept);
  // Echoes the security; shows the buy/sell direction ("1|买入") for type
  // "6", otherwise "|无" hidden.
  void StockChange(QWidget* Sender);
  // Refuses no security; echoes it, zeroes the left figures, opens the
  // interest figures for types "A" and "C", reads the stored figures (on
  // the holder level: lists the holders instead).
  void StockValidate(QWidget* Sender, bool& Accept);
  // Echo the direction; the validation reads again and refuses when the
  // read fails.
  void BSChange(QWidget* Sender);
  void BSValidate(QWidget* Sender, bool& Accept);
  // Holder level: resolves and echoes the holder, lists its seats; refuses
  // no holder and a fund holder without a stock holder.
  void HolderValidate(QWidget* Sender, bool& Accept);
  // Holder level: refuses no seat, echoes it and reads.
  void SeatValidate(QWidget* Sender, bool& Accept);
  // The quantity and cost edits: the cost price of the typed figures.
  void AmountOrCostValidate(QWidget* Sender, bool& Accept);
  // The interest-tied-up and profit edits make the next figure pending.
  void InterestValidate(QWidget* Sender, bool& Accept);
  void ProfitValidate(QWidget* Sender, bool& Accept);
  // Holder level: the pop-up switch between stock and fund holders.
  void sbtnStockholderClick();
  void pmStockholderPopup();
  void mniStockholderClick(QAction* Sender);
  // Reads the stored figures of the selection; true when one row came.
  bool ReadStoredValues();
  // Refuses an unreadable figure and any target the correction calls would
  // refuse (CBTargetRefusal) before anything is sent, then asks, then sends
  // the nine corrections; see the class comment.
  void OkClick(QWidget* Sender);

  // Fills the key combos on opening (`lastInitDate` into the date edit).
  void Open(std::int32_t lastInitDate);

 private:
  void BuildControls();
  void NameControls();
  void BindHandlers();
  std::string StockCode() const { return Stock->GetAsString(); }
  std::string StockName() const;
  std::string ExchangeType() const;
  std::string StockType() const;
  bool FundHolderMode() const;
  // The stock holder the holder combo stands for.
  std::string ResolvedHolder() const;
  void FillProjects();
  void LoadHolderMap();
  void FillHolderFromMap();
  // The refusal of a read or a key without a key chosen.
  std::string NoKeyMessage() const;
  // The selection the stored figures belong to.
  std::string SelectionKey() const;
  void ShowStored(const TCBFigures& figures, const std::array<std::string, kCBFigureCount>& texts);
  void UpdatePrice();
  // One correction call of the level; false when it failed (shown).
  bool SendCorrection(const TCBCorrection& c, std::int32_t date, const std::string& exchange,
                      const std::string& code, const std::string& bs, const THolderSeat& holderSeat);

  TCBLevel level_;
  std::optional<TCBFigures> stored_;
  std::string storedFor_;
  THolderMap holderMap_;
  std::vector<std::string> stockExchanges_;  // the exchange of each item of Stock
};

}  // namespace lum
