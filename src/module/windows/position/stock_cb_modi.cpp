/*
 * Builds the cost-basis window as a page control holding five level tabs and three first-buy-date
 * tabs. FormCreate then opens every tab, shows or hides the first-buy-date tabs according to the
 * operator's sub-rights, and makes the project tab active. Closing the window deletes it.
 */
#include "module/windows/position/stock_cb_modi.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "host/controls/host_ui.h"
#include "host/host_context.h"
#include "host/operators.h"
#include "host/system_info.h"
#include "module/server/host_context.h"
#include "module/windows/position/stock_cb_rules.h"

namespace lum {

TfrmStockCBModi::TfrmStockCBModi(QWidget* parent) : TLumForm(parent) {
  BuildControls();
  FormCreate();
}

TfrmStockCBModi::~TfrmStockCBModi() = default;

void TfrmStockCBModi::BuildControls() {
  SetCaption("证券成本盈亏调整");
  SetBorderStyle(TBorderStyle::Dialog);
  PageControl1 = new TLumPageControl(this);
  PageControl1->setObjectName("PageControl1");
  tsProject = new TCBLevelPage(TCBLevel::Project, PageControl1);
  tsGroup = new TCBLevelPage(TCBLevel::Group, PageControl1);
  tsGroupholder = new TCBLevelPage(TCBLevel::Holder, PageControl1);
  tsProjectYear = new TCBLevelPage(TCBLevel::Year, PageControl1);
  tsAssetGroup = new TCBLevelPage(TCBLevel::AssetGroup, PageControl1);
  tsProjectBuyDay = new TFirstBuyPage(false, PageControl1);
  tsWorkGroupBuyDay = new TFirstBuyPage(true, PageControl1);
  tsInitBuyDay = new TInitBuyDayPage(PageControl1);
  // This array and `names` below are parallel, because `i` walks both. Both must keep the same
  // length and order.
  const std::pair<QWidget*, const char*> pages[] = {
      {tsProject, "项目层次"},
      {tsGroup, "资金帐号层次"},
      {tsGroupholder, "股东帐号层次"},
      {tsProjectYear, "项目年层次"},
      {tsAssetGroup, "资产组层次"},
      {tsProjectBuyDay, "项目证券首次买入日期设置"},
      {tsWorkGroupBuyDay, "资金帐号证券首次买入日期设置"},
      {tsInitBuyDay, "首次买入日期初始化"}};
  const char* names[] = {"tsProject",       "tsGroup",           "tsGroupholder", "tsProjectYear",
                         "tsAssetGroup",    "tsProjectBuyDay",   "tsWorkGroupBuyDay", "tsInitBuyDay"};
  int i = 0;
  for (const auto& [page, caption] : pages) {
    page->setObjectName(QLatin1String(names[i++]));
    PageControl1->addTab(page, QString::fromUtf8(caption));
  }
  // The Cancel buttons of the fund-account and stock-holder tabs have no
  // action; the others close the window.
  for (TLumBitBtn* cancel : {tsProject->Cancel, tsProjectYear->Cancel, tsAssetGroup->Cancel, tsProjectBuyDay->Cancel,
                             tsWorkGroupBuyDay->Cancel, tsInitBuyDay->btn1})
    cancel->OnClick = [this](QWidget*) { CloseWindow(); };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(PageControl1);
  // This sets the starting size, which the dialog border style keeps.
  resize(615, 544);
}

void TfrmStockCBModi::FormCreate() {
  ResetInputMethods(this);
  // Each level tab receives the last initialisation date; per the header, Open puts it into the
  // tab's date edit.
  const std::int32_t lastInit = Context().SystemInfo->GetLastInitDate();
  for (TCBLevelPage* level : {tsProject, tsGroup, tsGroupholder, tsProjectYear, tsAssetGroup}) level->Open(lastInit);
  std::string rights;
  // The rights of sub-right 2871 decide all three first-buy-date tabs together.
  Context().Operators->GetMenuRights(2871, 2871, rights);
  const bool firstBuy = FirstBuyTabsVisible(rights);
  for (QWidget* page : std::initializer_list<QWidget*>{tsInitBuyDay, tsProjectBuyDay, tsWorkGroupBuyDay})
    PageControl1->setTabVisible(PageControl1->indexOf(page), firstBuy);
  // The first-buy pages are opened even when their tabs are hidden.
  tsProjectBuyDay->Open();
  tsWorkGroupBuyDay->Open();
  tsInitBuyDay->Open();
  PageControl1->SetActivePage(PageControl1->indexOf(tsProject));
}

// FormCreate sets the three first-buy-date tabs together, so the project tab's visibility answers
// for all of them.
bool TfrmStockCBModi::FirstBuyTabsShown() const {
  return PageControl1->isTabVisible(PageControl1->indexOf(tsProjectBuyDay));
}

// This runs in closeEvent before the base handler, so the attribute already applies to the close
// in progress.
void TfrmStockCBModi::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmStockCBModi::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

}  // namespace lum
