// The cost-basis modification window (menu 287, "证券成本盈亏调整"):
// corrects a security's stored end-of-day figures on five levels (project,
// fund account, stock holder, project year, asset group) and keeps the
// first-buy dates of securities in projects and accounts (three tabs for
// operators holding sub-right 2871).
#pragma once
#include "host/controls/controls.h"
#include "host/controls/page_control.h"
#include "module/windows/position/stock_cb_first_buy.h"
#include "module/windows/position/stock_cb_level.h"

class QCloseEvent;

namespace lum {

class TfrmStockCBModi : public TLumForm {
 public:
  // Builds the window and runs FormCreate.
  explicit TfrmStockCBModi(QWidget* parent = nullptr);
  ~TfrmStockCBModi() override;

  TLumPageControl* PageControl1;
  TCBLevelPage* tsProject;
  TCBLevelPage* tsGroup;
  TCBLevelPage* tsGroupholder;
  TCBLevelPage* tsProjectYear;
  TCBLevelPage* tsAssetGroup;
  TFirstBuyPage* tsProjectBuyDay;
  TFirstBuyPage* tsWorkGroupBuyDay;
  TInitBuyDayPage* tsInitBuyDay;

  // Whether the first-buy-date tabs can be reached.
  bool FirstBuyTabsShown() const;

  // Opening: input methods reset, the lists of every tab, the last
  // initialisation date in the level dates, the sub-rights of 2871 deciding
  // the first-buy-date tabs, the project tab active.
  void FormCreate();
  // The window frees itself when closed.
  void FormClose();

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
};

}  // namespace lum
