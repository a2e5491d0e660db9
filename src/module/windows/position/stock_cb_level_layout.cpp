// The controls of a level tab of the cost-basis modification window, their
// names, layout and handler bindings.
#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "host/controls/host_ui.h"
#include "module/windows/common/echo_layout.h"
#include "module/windows/common/form_parts.h"
#include "module/windows/position/stock_cb_level.h"

namespace lum {
namespace {

// The names a level's controls carry.
struct TLevelNames {
  const char* date;
  const char* project;  // "" when the project is the key or absent
  const char* key;
  const char* stock;
  const char* bs;
  // Indexed by figure flag, like Figures and Stored, not in row order: NameControls gives
  // Figures[f] the name figures[f].
  std::array<const char*, kCBFigureCount> figures;
  const char* price;
  const char* ok;
  const char* cancel;
  const char* leftPrefix;  // left panel: prefix + role (+ suffix)
  const char* suffix;
  const char* keyCaption;
};

// For the project and year levels `project` is empty because their key combo also serves as the
// project combo. On those levels NameControls never uses that empty name.
TLevelNames NamesOf(TCBLevel level) {
  switch (level) {
    case TCBLevel::Project:
      return {"edtDate1", "", "cboProject1", "cboStockCode1", "hcmbBS1",
              {"edtuntransfered1", "edtinterestuntransfered1", "edtprofit1", "edtinterestprofit1", "edtAmount1",
               "edttransfered1", "edtNewAmount1", "edtNewStockCB1", "edtNewStockProfit1"},
              "stextprice1", "LumBitBtn1", "LumBitBtn2", "stext", "1", "项目名称"};
    case TCBLevel::Group:
      return {"edtDate2", "cboproject2", "cbogroup2", "cbostockcode2", "hcmbBS2",
              {"edtuntransfered2", "edtinterestuntransfered2", "edtprofit2", "edtinterestprofit2", "edtAmount2",
               "edttransfered2", "edtNewAmount2", "edtNewStockCB2", "edtNewStockProfit2"},
              "stextprice2", "LumBitBtn3", "LumBitBtn4", "stext", "2", "资金帐号"};
    case TCBLevel::Holder:
      return {"edtDate3", "cboproject3", "cbogroup3", "cbostockcode3", "hcmbBS3",
              {"edtuntransfered3", "edtinterestuntransfered3", "edtprofit3", "edtinterestprofit3", "edtAmount3",
               "edttransfered3", "edtNewAmount3", "edtNewStockCB3", "edtNewStockProfit3"},
              "sTextPrice3", "LumBitBtn5", "LumBitBtn6", "stext", "3", "资金帐号"};
    case TCBLevel::Year:
      return {"edtDate4", "", "cboProject4", "cboStockCode4", "hcmbBS4",
              {"edtUntransfered4", "edtInterestUntransfered4", "edtProfit4", "edtInterestProfit4", "edtAmount4",
               "edttransfered4", "edtNewAmount4", "edtNewStockCB4", "hedNewStockProfit4"},
              "sTextPrice4", "hbbYes", "hbbNo", "stext", "4", "项目名称"};
    case TCBLevel::AssetGroup:
      return {"hedDate", "", "hcmbAssetGroup", "hcmbStockCode", "hcmbBs",
              {"hedUntransfered", "hedInterest", "hedStockProfit", "hedInterestProfit", "hedCurrentAmount",
               "hedTransfered", "edtNewAmount5", "edtNewStockCB5", "edtNewStockProfit5"},
              "stxtPrice", "LumBitBtn8", "LumBitBtn7", "stxt", "", "资产组名"};
  }
  // Reached only for a value outside the five levels; the value-initialised struct leaves every
  // pointer null.
  return {};
}

// Both tables are indexed by figure flag. The roles build the Stored names from prefix + role +
// suffix: the amount figure is "stextamount1" on the project level and "stxtamount" on the
// asset-group level, whose suffix is empty.
constexpr const char* kLeftCaptions[kCBFigureCount] = {"资金占用", "利息占用", "证券收益", "利息收益", "持 仓 量",
                                                       "已转成本", "新股数量", "新股成本", "新股收益"};
constexpr const char* kLeftRoles[kCBFigureCount] = {"untransfered", "interestuntransfered", "profit",
                                                    "interestprofit", "amount", "Transfered",
                                                    "NewAmount", "NewStockCB", "NewStockProfit"};
// The order of the figure rows on the tab.
constexpr TCBFigure kRowOrder[kCBFigureCount] = {kCBAmount, kCBUntransfered, kCBInterestUntransfered,
                                                 kCBProfit, kCBInterestProfit, kCBTransfered,
                                                 kCBNewAmount, kCBNewCost, kCBNewProfit};

}  // namespace

// The order matters: NameControls and BindHandlers dereference the controls that BuildControls
// creates, including HolderMode on the holder level.
TCBLevelPage::TCBLevelPage(TCBLevel level, QWidget* parent) : QWidget(parent), level_(level) {
  BuildControls();
  NameControls();
  BindHandlers();
}

TCBLevelPage::~TCBLevelPage() = default;

void TCBLevelPage::BuildControls() {
  const TLevelNames names = NamesOf(level_);
  const bool holder = level_ == TCBLevel::Holder;
  // Every combo gets the same value width and a minimum width of 200, so the key, security and
  // holder rows line up.
  auto combo = [this](const char* caption) {
    auto* box = new TLumComboBox(this);
    box->SetCaption(caption);
    box->SetValueWidth(60);
    box->setMinimumWidth(200);
    return box;
  };
  auto edit = [this](const char* caption) {
    auto* box = new TLumEdit(this);
    box->SetCaption(caption);
    // No input edit accepts an empty value.
    box->SetAllowEmpty(false);
    return box;
  };

  // Inputs in tab order.
  Date = edit("日    期");
  Date->SetKind(TEditKind::Date);
  Date->SetMaxLength(8);
  // On the project and year levels Project points at the key combo, so `Project != Key` later
  // marks a separate project combo. That happens only on the fund-account and holder levels. The
  // asset-group level has no project at all.
  Project = nullptr;
  if (level_ == TCBLevel::Project || level_ == TCBLevel::Year) {
    Key = combo("项目名称");
    Project = Key;
  } else if (level_ == TCBLevel::AssetGroup) {
    Key = combo("资产组名");
  } else {
    Project = combo("项目名称");
    Key = combo("资金帐号");
  }
  Stock = combo("证券代码");
  Holder = holder ? combo("股东帐号") : nullptr;
  Seat = holder ? combo("席 位 号") : nullptr;
  BS = combo("买卖方向");
  BS->SetItems({"|无", "1|买入", "2|卖出"}, true);
  // The edits are created in row order but stored by flag. The quantity, new-quantity and new-cost
  // edits take the currency kind, and the others keep the edit's default.
  for (TCBFigure f : kRowOrder) {
    Figures[f] = edit(CBCaption(f));
    if (f == kCBAmount || f == kCBNewAmount || f == kCBNewCost) Figures[f]->SetKind(TEditKind::Currency);
  }
  // The interest-profit target allows three decimals and a maximum of 1000000000.
  Figures[kCBInterestProfit]->SetKind(TEditKind::Numeric);
  Figures[kCBInterestProfit]->SetNumericPrec(3);
  Figures[kCBInterestProfit]->SetMax(1000000000);
  Ok = new TLumBitBtn("确定", this);
  Cancel = new TLumBitBtn("取消", this);
  Cancel->SetCancel(true);

  // Project joins the chain only when it is separate from Key. The holder level adds holder and
  // seat between security and direction.
  QList<QWidget*> order = {Date};
  if (Project && Project != Key) order << Project;
  order << Key << Stock;
  if (holder) order << Holder << Seat;
  order << BS;
  for (TCBFigure f : kRowOrder) order << Figures[f];
  order << Ok << Cancel;
  // Each control is chained to the one before it, so the list order is the tab order.
  for (int i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

  KeyText = NewEchoText(this, 120);
  // Echoes are created only for the controls the level has. The others stay null, which
  // NameControls and BindHandlers rely on.
  ProjectText = Project && Project != Key ? NewEchoText(this, 120) : nullptr;
  StockText = NewEchoText(this, 120);
  HolderText = holder ? NewEchoText(this, 120) : nullptr;
  SeatText = holder ? NewEchoText(this, 120) : nullptr;
  BSText = NewEchoText(this, 120);
  for (int f = 0; f < kCBFigureCount; ++f) Stored[f] = NewEchoText(this, 120);
  Price = NewEchoText(this, 120);
  Price->setMinimumHeight(22);
  // The echoes are filled with the window's colour, so that their sunken
  // frames' light right and bottom edges show on the lighter page of a tab.
  for (TLumStaticText* echo : findChildren<TLumStaticText*>())
    if (echo->frameShape() != QFrame::NoFrame) echo->setAutoFillBackground(true);
  BSLabel = new QLabel(QStringLiteral("买卖方向"), this);

  // The date and price rows have no left part (null caption and echo); every other row pairs a
  // left echo with a right input.
  TEchoRows rows(this);
  rows.Add(nullptr, nullptr, rows.Caption("日    期"), Date);
  if (ProjectText) rows.Add("项目名称", ProjectText, Project);
  rows.Add(names.keyCaption, KeyText, Key);
  rows.Add("证券代码", StockText, Stock);
  if (holder) {
    // The holder row's right caption is the mode switch, whose pop-up chooses between stock and
    // fund holders.
    HolderMode = new THolderModeSwitch(this, "股东帐号");
    rows.Add(rows.Caption("股东帐号"), HolderText, HolderMode, Holder);
    rows.Add("席 位 号", SeatText, Seat);
  }
  BSLeftLabel = rows.Caption("买卖方向");
  rows.Add(BSLeftLabel, BSText, BSLabel, BS);
  // The left caption and the right caption come from the same flag, so each row shows a stored
  // figure beside the edit of its target.
  for (TCBFigure f : kRowOrder) rows.Add(rows.Caption(kLeftCaptions[f]), Stored[f], rows.Caption(CBCaption(f)), Figures[f]);
  rows.Add(nullptr, nullptr, rows.Caption("成 本 价"), Price);
  QGridLayout* grid = rows.Finish();
  // The holder level, with its two extra rows, uses a vertical spacing of 1 instead of 5.
  grid->setVerticalSpacing(level_ == TCBLevel::Holder ? 1 : 5);

  Notice = new QLabel(QString::fromUtf8("说明：1.如果T日为当天，请在T日清算前调整成本盈亏数据。调整T-1日的数据，\n"
                                        "系统会把T-1日的期末和T日的期初调整成正确的数据。\n"
                                        "2.数据调整时,请在待调整的数据项中输入目标值。"),
                      this);
  QPalette navy = Notice->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
  Notice->setPalette(navy);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Ok);
  buttons->addWidget(Cancel);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(8, 6, 8, 6);
  page->setSpacing(2);
  page->addLayout(grid);
  page->addStretch(1);
  page->addWidget(Notice);
  page->addLayout(buttons);

  // The four direction controls start hidden; StockChange shows them only for security type "6".
  for (QWidget* hidden : std::initializer_list<QWidget*>{BSLeftLabel, BSLabel, BS, BSText}) hidden->hide();
}

// Names follow NamesOf, and the `name` helper skips null controls, so the controls a level lacks
// need no checks.
void TCBLevelPage::NameControls() {
  const TLevelNames n = NamesOf(level_);
  const std::string prefix = n.leftPrefix;
  const std::string suffix = n.suffix;
  auto name = [](QObject* o, const std::string& text) {
    if (o) o->setObjectName(QString::fromStdString(text));
  };
  name(Date, n.date);
  name(Key, n.key);
  // This check keeps the project and year levels from renaming their key combo with the empty
  // project name.
  if (Project != Key) name(Project, n.project);
  name(Stock, n.stock);
  name(BS, n.bs);
  for (int f = 0; f < kCBFigureCount; ++f) {
    name(Figures[f], n.figures[f]);
    name(Stored[f], prefix + kLeftRoles[f] + suffix);
  }
  name(Price, n.price);
  name(Ok, n.ok);
  name(Cancel, n.cancel);
  const bool asset = level_ == TCBLevel::AssetGroup;
  const bool onAccount = level_ == TCBLevel::Group || level_ == TCBLevel::Holder;
  // On the fund-account level this gives "stextgroup2", and on the asset-group level
  // "stxtAssetGroup".
  name(KeyText, prefix + (asset ? "AssetGroup" : onAccount ? "group" : "project") + suffix);
  name(ProjectText, prefix + "project" + suffix);
  name(StockText, prefix + (asset ? "StockCode" : "stockcode") + suffix);
  name(BSText, prefix + "bs" + suffix);
  // The asset-group level's empty suffix gives plain "lblBS" and "lblNotice".
  name(BSLabel, "lblBS" + suffix);
  name(Notice, "lblNotice" + suffix);
  // The holder level uses fixed names that don't follow the prefix and suffix pattern.
  if (level_ == TCBLevel::Holder) {
    name(Holder, "cbogroupholder3");
    name(Seat, "cboseat3");
    name(HolderText, "stextgroupholder3");
    name(SeatText, "stextseat3");
    name(HolderMode->Label, "Label44");
    name(HolderMode->Button, "sbtnStockholder");
    name(HolderMode->Menu, "pmStockholder");
    name(HolderMode->StockHolderItem, "mniStockholder");
    name(HolderMode->FundHolderItem, "mniFundholder");
  }
}

// The change handlers put the chosen item's display text into the left echoes; the validation
// handlers run the member handlers.
void TCBLevelPage::BindHandlers() {
  Date->OnValidate = [this](QWidget* s, bool& a) { DateValidate(s, a); };
  // On the project and year levels the project is the key, so Key's handlers below cover it.
  if (Project && Project != Key) {
    Project->OnChange = [this](QWidget*) { ProjectText->SetCaption(Project->GetAsString2()); };
    Project->OnValidate = [this](QWidget* s, bool& a) { ProjectValidate(s, a); };
  }
  Key->OnChange = [this](QWidget*) { KeyText->SetCaption(Key->GetAsString2()); };
  Key->OnValidate = [this](QWidget* s, bool& a) { KeyValidate(s, a); };
  Stock->OnChange = [this](QWidget* s) { StockChange(s); };
  Stock->OnValidate = [this](QWidget* s, bool& a) { StockValidate(s, a); };
  BS->OnChange = [this](QWidget* s) { BSChange(s); };
  BS->OnValidate = [this](QWidget* s, bool& a) { BSValidate(s, a); };
  // The quantity and untransfered edits share the price update. Of the nine edits, only these four
  // get validation handlers.
  Figures[kCBAmount]->OnValidate = [this](QWidget* s, bool& a) { AmountOrCostValidate(s, a); };
  Figures[kCBUntransfered]->OnValidate = [this](QWidget* s, bool& a) { AmountOrCostValidate(s, a); };
  Figures[kCBInterestUntransfered]->OnValidate = [this](QWidget* s, bool& a) { InterestValidate(s, a); };
  Figures[kCBProfit]->OnValidate = [this](QWidget* s, bool& a) { ProfitValidate(s, a); };
  Ok->OnClick = [this](QWidget* s) { OkClick(s); };
  if (level_ == TCBLevel::Holder) {
    Holder->OnChange = [this](QWidget*) { HolderText->SetCaption(ResolvedHolder()); };
    Holder->OnValidate = [this](QWidget* s, bool& a) { HolderValidate(s, a); };
    Seat->OnValidate = [this](QWidget* s, bool& a) { SeatValidate(s, a); };
    // The Qt signals are wrapped in InvokeSafely, unlike the control events above.
    connect(HolderMode->Button, &QToolButton::clicked, this,
            [this] { InvokeSafely([this] { sbtnStockholderClick(); }); });
    connect(HolderMode->Menu, &QMenu::aboutToShow, this, [this] { InvokeSafely([this] { pmStockholderPopup(); }); });
    for (QAction* item : {HolderMode->StockHolderItem, HolderMode->FundHolderItem})
      connect(item, &QAction::triggered, this, [this, item] { InvokeSafely([&] { mniStockholderClick(item); }); });
  }
}

}  // namespace lum
