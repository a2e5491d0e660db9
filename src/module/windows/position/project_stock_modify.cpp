/*
 * Drives a dialog that books a manual increase or decrease of one project position. The
 * constructor builds the controls, binds each control's validate, exit or click callback to a
 * member handler, then loads the project and security lists. After that, every step is driven by
 * those handlers as the user tabs through the inputs. Validating the project, account, security or
 * seat refills the lists that depend on it and decides again between stock-holder and fund-holder
 * mode; validating the holder or leaving the security reads the current position from the server.
 * The holder map is the state behind fund-holder mode: LoadHolderMap fills it, FillHolderCombo
 * lists it, and ResolveHolderSeat turns the chosen fund holder back into a stock holder and seat
 * when the booking is sent.
 */
#include "module/windows/position/project_stock_modify.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "host/controls/host_ui.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "host/securities.h"
#include "module/business/business_calls.h"
#include "module/refdata/entrust.h"
#include "module/refdata/project.h"
#include "module/refdata/workgroup.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "module/server/sql.h"
#include "module/util/format/format.h"
#include "module/windows/common/echo_layout.h"
#include "module/windows/common/form_parts.h"
#include "module/windows/common/position_rules.h"
#include "module/windows/common/stock_choice.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {
namespace {

// The number the text stands for (blanks around it ignored); nullopt when
// the text is not a decimal number.
std::optional<double> ReadNumber(const std::string& text) { return ParseDouble(text); }

// The number of `edit`'s text; raises Error `message` when it is not one.
double NumberOf(const TLumEdit* edit, const char* message) {
  // Used only when the booking is sent, so a bad text throws before ModifyGroupStock is reached
  // and nothing is booked.
  const auto value = ReadNumber(edit->Text());
  if (!value) throw Error(message);
  return *value;
}

// A number in the three-decimal amount format.
std::string Amount3(double value) { return fmt::FormatAmount(value, true); }

}  // namespace

// ------------------------------------------------------------------ window

TfrmProjectStockModify::TfrmProjectStockModify(QWidget* parent) : TLumForm(parent) {
  // FormCreate fills lists on controls that BuildControls creates, so it has to come last.
  BuildControls();
  BindHandlers();
  FormCreate();
}

TfrmProjectStockModify::~TfrmProjectStockModify() = default;

void TfrmProjectStockModify::BuildControls() {
  SetCaption("项目股票调整");
  SetHelpTopic("增加项目股票.htm");
  SetBorderStyle(TBorderStyle::Dialog);

  auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
  // Every text field made here is mandatory; the summary alone is relaxed again below.
  auto edit = [this](const char* caption) {
    auto* box = new TLumEdit(this);
    box->SetCaption(caption);
    box->SetAllowEmpty(false);
    return box;
  };

  // The inputs, created in tab order.
  LumcboProject = NewCaptionedCombo(this, "项目编号");
  LumcboProject->SetValueWidth(60);
  LumcboGroup = NewCaptionedCombo(this, "资金帐号");
  LumcboGroup->SetValueWidth(60);
  LumedtStockCode = new TLumStockInput(this);
  LumedtStockCode->SetCaption("证券代码");
  LumedtStockCode->SetAllowEmpty(false);
  LumcboSeat = NewCaptionedCombo(this, "席位编号");
  hcmbBS = NewCaptionedCombo(this, "买卖方向");
  // The first item has an empty value, meaning no direction; LumedtStockCodeValidate selects "1"
  // or that empty value according to the security type.
  hcmbBS->SetItems({"|无", "1|买入", "2|卖出"});
  LumcboStockHolderId = NewCaptionedCombo(this, "股东帐号");
  LumcboStockHolderId->SetValueWidth(20);
  LumcboStockHolderId->SetAllowEmpty(false);
  // The field refuses an empty holder, and this message is what the user sees when it does.
  LumcboStockHolderId->SetEmptyMessage("股东帐号不存在！！", MsgKind::Information);
  LumcboEntru = NewCaptionedCombo(this, "增减方向");
  LumcboEntru->SetItems({"1|增加证券", "2|减少证券"});
  LumcboTrade = NewCaptionedCombo(this, "是否流通");
  LumcboTrade->SetItems({"1|上市", "0|未上市"}, true);
  LumcboTrade->setToolTip(QStringLiteral("此证券是否已流通"));
  LumedtAmount = edit("发生数量");
  LumedtStockBala = edit("总 成 本");
  edtInvest = edit("国债利息");
  // Interest takes up to eight decimals and is capped at 1000000000; the other figure fields are
  // plain text and are parsed by hand in their handlers.
  edtInvest->SetKind(TEditKind::Numeric);
  edtInvest->SetNumericPrec(8);
  edtInvest->SetMax(1000000000);
  LumedtProfit = edit("盈亏");
  edtProfitInv = edit("利息盈亏：");
  lumedtSummary = edit("备    注");
  lumedtSummary->SetAllowEmpty(true);
  LumBitBtn1 = new TLumBitBtn("确定", this);
  LumBitBtn1->SetConfirm(true);
  LumBitBtn2 = new TLumBitBtn("取消", this);
  LumBitBtn2->SetCancel(true);
  // This is the order in which the validations fire as the user tabs, so each list below is filled
  // from selections made in the fields above it.
  ChainTabOrder({LumcboProject, LumcboGroup, LumedtStockCode, LumcboSeat, hcmbBS, LumcboStockHolderId, LumcboEntru,
                 LumcboTrade, LumedtAmount, LumedtStockBala, edtInvest, LumedtProfit, edtProfitInv, lumedtSummary,
                 LumBitBtn1, LumBitBtn2});

  // The holder-mode switch.
  holderMode_ = new THolderModeSwitch(this);
  // The switch owns the label, button, menu and both items; these fields are only aliases, kept so
  // the controls can be found by name.
  Label11 = holderMode_->Label;
  sbtnStockholder = holderMode_->Button;
  pmStockholder = holderMode_->Menu;
  mniStockholder = holderMode_->StockHolderItem;
  mniFundholder = holderMode_->FundHolderItem;

  stStockName = new TLumStaticText({}, this);
  // The security name is shown larger and in navy beside the code field.
  QPalette navy = stStockName->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
  stStockName->setPalette(navy);
  QFont big = stStockName->font();
  big.setPixelSize(16);
  stStockName->setFont(big);
  stStockName->setMinimumWidth(110);
  stCostPrice = NewEchoText(this);
  StaticText1 = NewEchoText(this);
  StaticText2 = NewEchoText(this);
  StaticText3 = NewEchoText(this);
  StaticText4 = NewEchoText(this);
  StaticText5 = NewEchoText(this);
  StaticText6 = NewEchoText(this);
  StaticText7 = NewEchoText(this);
  StaticText8 = NewEchoText(this);
  StaticText9 = NewEchoText(this);
  StaticText10 = NewEchoText(this);
  StaticText11 = NewEchoText(this);
  StaticText12 = NewEchoText(this);
  StaticText13 = NewEchoText(this);
  stCurrentAmount = NewEchoText(this);
  stUntransferedInvest = NewEchoText(this);
  // Both labels carry the same caption and are hidden or shown together with the buy/sell
  // direction row.
  Label29 = label("买卖方向");
  Label30 = label("买卖方向");

  // Two columns: the echoes on the left, the inputs on the right.
  TEchoRows rows(this);
  rows.Add("项目编号", StaticText1, LumcboProject);
  rows.Add("资金帐号", StaticText2, LumcboGroup);
  // The code field and the security name share one cell, half the width each.
  auto* stockCell = new QHBoxLayout;
  stockCell->addWidget(LumedtStockCode, 1);
  stockCell->addWidget(stStockName, 1);
  rows.Add(rows.Caption("证券代码"), StaticText3, rows.Caption("证券代码"), stockCell);
  rows.Add("席位编号", StaticText4, LumcboSeat);
  rows.Add(Label29, StaticText8, Label30, hcmbBS);
  rows.Add(rows.Caption("股东代码"), StaticText5, holderMode_, LumcboStockHolderId);
  rows.Add("增减方向", StaticText6, LumcboEntru);
  rows.Add("是否流通", StaticText7, LumcboTrade);
  rows.Add("发生数量", StaticText9, LumedtAmount);
  rows.Add(rows.Caption("资金占用"), StaticText11, rows.Caption("资金占用"), rows.Captioned("总 成 本", LumedtStockBala));
  rows.Add("成 本 价", StaticText10, stCostPrice);
  rows.Add(nullptr, nullptr, rows.Caption("利息占用"), rows.Captioned("国债利息", edtInvest));
  rows.Add(rows.Caption("证券收益"), StaticText12, rows.Caption("证券收益"), rows.Captioned("盈亏", LumedtProfit));
  rows.Add(nullptr, nullptr, rows.Caption("利息收益"), rows.Captioned("利息盈亏：", edtProfitInv));
  rows.Add("备    注", StaticText13, lumedtSummary);
  // The cast makes Add take its widget form; a bare nullptr would not decide between the widget
  // and the layout forms that Add accepts.
  rows.Add(rows.Caption("当前数量"), stCurrentAmount, nullptr, static_cast<QWidget*>(nullptr));
  rows.Add(rows.Caption("当前成本"), stUntransferedInvest, nullptr, static_cast<QWidget*>(nullptr));
  QGridLayout* grid = rows.Finish();

  LayOutWithButtons(this, grid, {LumBitBtn1, LumBitBtn2});

  NameControls();
  // The direction row starts hidden; LumedtStockCodeValidate shows it only for securities that
  // need a buy/sell direction.
  for (QWidget* hidden : std::initializer_list<QWidget*>{Label29, StaticText8, Label30, hcmbBS}) hidden->hide();
  resize(565, 429);
}

void TfrmProjectStockModify::NameControls() {
  NameObjects({
      {LumcboProject, "LumcboProject"}, {LumcboGroup, "LumcboGroup"}, {LumedtStockCode, "LumedtStockCode"},
      {LumcboSeat, "LumcboSeat"}, {hcmbBS, "hcmbBS"}, {LumcboStockHolderId, "LumcboStockHolderId"},
      {LumcboEntru, "LumcboEntru"}, {LumcboTrade, "LumcboTrade"}, {LumedtAmount, "LumedtAmount"},
      {LumedtStockBala, "LumedtStockBala"}, {edtInvest, "edtInvest"}, {LumedtProfit, "LumedtProfit"},
      {edtProfitInv, "edtProfitInv"}, {lumedtSummary, "lumedtSummary"}, {LumBitBtn1, "LumBitBtn1"},
      {LumBitBtn2, "LumBitBtn2"}, {Label11, "Label11"}, {Label29, "Label29"}, {Label30, "Label30"},
      {sbtnStockholder, "sbtnStockholder"}, {pmStockholder, "pmStockholder"}, {stStockName, "stStockName"},
      {stCostPrice, "stCostPrice"}, {StaticText1, "StaticText1"}, {StaticText2, "StaticText2"},
      {StaticText3, "StaticText3"}, {StaticText4, "StaticText4"}, {StaticText5, "StaticText5"},
      {StaticText6, "StaticText6"}, {StaticText7, "StaticText7"}, {StaticText8, "StaticText8"},
      {StaticText9, "StaticText9"}, {StaticText10, "StaticText10"}, {StaticText11, "StaticText11"},
      {StaticText12, "StaticText12"}, {StaticText13, "StaticText13"}, {stCurrentAmount, "stCurrentAmount"},
      {stUntransferedInvest, "stUntransferedInvest"}});
}

void TfrmProjectStockModify::BindHandlers() {
  // Each validate handler may clear Accept to keep focus on a field whose value is refused.
  LumcboProject->OnValidate = [this](QWidget* s, bool& a) { LumcboProjectValidate(s, a); };
  LumcboGroup->OnValidate = [this](QWidget* s, bool& a) { LumcboGroupValidate(s, a); };
  LumedtStockCode->OnValidate = [this](QWidget* s, bool& a) { LumedtStockCodeValidate(s, a); };
  LumedtStockCode->OnExit = [this](QWidget* s) { LumedtStockCodeExit(s); };
  LumcboSeat->OnExit = [this](QWidget* s) { LumcboSeatExit(s); };
  hcmbBS->OnChange = [this](QWidget* s) { hcmbBSChange(s); };
  hcmbBS->OnValidate = [this](QWidget* s, bool& a) { hcmbBSValidate(s, a); };
  LumcboStockHolderId->OnValidate = [this](QWidget* s, bool& a) { LumcboStockHolderIdValidate(s, a); };
  LumcboEntru->OnValidate = [this](QWidget* s, bool& a) { LumcboEntruValidate(s, a); };
  LumcboTrade->OnValidate = [this](QWidget* s, bool& a) { LumcboTradeValidate(s, a); };
  LumedtAmount->OnValidate = [this](QWidget* s, bool& a) { LumedtAmountValidate(s, a); };
  LumedtStockBala->OnValidate = [this](QWidget* s, bool& a) { LumedtStockBalaValidate(s, a); };
  LumedtProfit->OnValidate = [this](QWidget* s, bool& a) { LumedtProfitValidate(s, a); };
  // The interest profit shares the profit handler, which tells the two fields apart by Sender.
  edtProfitInv->OnValidate = [this](QWidget* s, bool& a) { LumedtProfitValidate(s, a); };
  lumedtSummary->OnValidate = [this](QWidget* s, bool& a) { lumedtSummaryValidate(s, a); };
  edtInvest->OnExit = [this](QWidget* s) { edtInvestExit(s); };
  // Handlers reached through Qt signals are wrapped in InvokeSafely, unlike the kit callbacks
  // bound above.
  connect(sbtnStockholder, &QToolButton::clicked, this, [this] { InvokeSafely([this] { sbtnStockholderClick(); }); });
  connect(pmStockholder, &QMenu::aboutToShow, this, [this] { InvokeSafely([this] { pmStockholderPopup(); }); });
  for (QAction* item : {mniStockholder, mniFundholder})
    connect(item, &QAction::triggered, this, [this, item] { InvokeSafely([&] { mniStockholderClick(item); }); });
  LumBitBtn1->OnClick = [this](QWidget* s) { LumBitBtn1Click(s); };
  LumBitBtn2->OnClick = [this](QWidget* s) { LumBitBtn2Click(s); };
}

void TfrmProjectStockModify::FormCreate() {
  // Index 0 is the increase direction.
  LumcboEntru->SetItemIndex(0);
  std::vector<std::string> list;
  // The combo's mask character is passed on as a one-character string.
  Context().Operators->FillOpProjects(list, std::string(1, LumcboProject->MaskChar()));
  LumcboProject->SetItems(list, true);
  StockList().FillStockList(list, "");
  LumedtStockCode->SetStockList(list);
  // The map stays empty until a fund security first switches the window into fund-holder mode.
  holderMap_.Clear();
}

// The attribute is set before the base closeEvent runs, so this close also frees the window.
void TfrmProjectStockModify::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmProjectStockModify::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

// --------------------------------------------------------------- helpers

std::string TfrmProjectStockModify::StockType() const {
  return StockTypeOf(LumedtStockCode);
}

THolderMode TfrmProjectStockModify::Mode() const {
  return FundHolderMode() ? THolderMode::FundHolder : THolderMode::StockHolder;
}

// Several handlers call this first because the workgroup is shared: FillHolderIds, FillSeats and
// the booking all read the current account from it.
void TfrmProjectStockModify::MakeAccountCurrent() { Workgroup().SetWorkgroup(LumcboGroup->GetAsInteger()); }

void TfrmProjectStockModify::FillHolderIds() {
  std::vector<std::string> list;
  // The holder list depends on the security's exchange and on the seat, so it is refilled whenever
  // either changes.
  Workgroup().FillHolderIds(LumedtStockCode->ExchangeType(), LumcboSeat->GetAsString(), list);
  LumcboStockHolderId->SetItems(list, true);
  // Reset makes the holder pending, so it has to be validated again against the new list.
  LumcboStockHolderId->Reset();
}

void TfrmProjectStockModify::FillSeats() {
  MakeAccountCurrent();
  std::vector<std::string> list;
  Context().Seats->FillSeats(LumedtStockCode->ExchangeType(), Workgroup().DepartmentNo(), list,
                             std::string(1, LumcboSeat->MaskChar()));
  // An empty seat is appended after the real ones, so the seat can be left blank while the first
  // real seat stays selected.
  list.emplace_back();
  LumcboSeat->SetItems(list, true);
}

bool TfrmProjectStockModify::FundHolderMode() const { return holderMode_->Mode() == THolderMode::FundHolder; }

void TfrmProjectStockModify::RefreshHolderMode() {
  // For any other type the holder list is left as it is, and only the mode goes back to stock
  // holder.
  if (IsFundSecurity(StockType())) {
    holderMode_->SetMode(THolderMode::FundHolder);
    // The map has to be loaded before it is listed; both are keyed by project, account, exchange
    // and code, so any of these changing calls for a reload.
    LoadHolderMap();
    FillHolderCombo();
  } else {
    holderMode_->SetMode(THolderMode::StockHolder);
  }
}

void TfrmProjectStockModify::LoadHolderMap() {
  // Clearing first means a failed query leaves the map empty instead of keeping the previous
  // security's entries.
  holderMap_.Clear();
  try {
    auto reply = DirectQuery(HolderMapSql(LumcboProject->GetAsInteger(), LumcboGroup->GetAsInteger(),
                                          LumedtStockCode->ExchangeType(), StockCodeOf(LumedtStockCode)));
    TUnpackSection& rows = reply->GetSection(0);
    for (rows.First(); !rows.Eof(); rows.Next())
      holderMap_.Add(rows.FieldByName("vc_stockholder_id").AsString(), rows.FieldByName("vc_fundholder_id").AsString(),
                     rows.FieldByName("vc_bind_seat").AsString());
  } catch (const Error& e) {
    // The error is shown and not rethrown, so the validation that triggered the reload still goes
    // on.
    ShowErrorBox(e.what());
  }
}

void TfrmProjectStockModify::FillHolderCombo() {
  LumcboStockHolderId->SetItems(holderMap_.Values(Mode()), true);
}

THolderSeat TfrmProjectStockModify::ResolveHolderSeat() const {
  if (!FundHolderMode()) return {LumcboStockHolderId->GetAsString(), LumcboSeat->GetAsString()};
  // In fund-holder mode the combo holds a fund holder, which the map turns back into the stock
  // holder and seat that are booked.
  return holderMap_.Resolve(LumcboStockHolderId->GetAsString());
}

void TfrmProjectStockModify::QueryPosition() {
  double amount = 0;
  double invest = 0;
  // Without a project and an account there is no position to read.
  if (LumcboProject->Text().empty() || LumcboGroup->Text().empty()) {
    stCurrentAmount->SetCaption(fmt::FormatAmount(amount, false));
    stUntransferedInvest->SetCaption(fmt::FormatAmount(invest, false));
    return;
  }
  try {
    const THolderSeat key = ResolveHolderSeat();
    auto reply = DirectQuery(PositionSql(LumcboProject->GetAsString(), LumcboGroup->GetAsString(),
                                         StockCodeOf(LumedtStockCode), key.seat, key.holder, NeedsBuySell(StockType()),
                                         hcmbBS->GetAsString()));
    TUnpackSection& rows = reply->GetSection(0);
    // When several rows come back, the last one's figures are kept; with no rows both stay 0.
    for (rows.First(); !rows.Eof(); rows.Next()) {
      amount = rows.FieldByName("l_current_amount").AsFloat();
      invest = rows.FieldByName("en_untransfered_invest").AsFloat();
    }
  } catch (const std::exception& e) {
    amount = 0;
    invest = 0;
    ShowErrorBox(std::string("取表信息出错：") + e.what());
  } catch (...) {
    amount = 0;
    invest = 0;
    ShowErrorBox("取表信息出错：未知错误");
  }
  stCurrentAmount->SetCaption(fmt::FormatAmount(amount, false));
  stUntransferedInvest->SetCaption(fmt::FormatAmount(invest, false));
}

// -------------------------------------------------------------- handlers

void TfrmProjectStockModify::LumcboProjectValidate(QWidget*, bool& Accept) {
  // ListProjectAccounts fills the accounts of the chosen project; a false result refuses the
  // project.
  if (!ListProjectAccounts(LumcboProject, LumcboGroup)) {
    Accept = false;
    return;
  }
  StaticText1->SetCaption(LumcboProject->GetAsString2());
  // The holder mode depends on the project as well, since the holder map is queried by project.
  RefreshHolderMode();
}

void TfrmProjectStockModify::LumcboGroupValidate(QWidget*, bool&) {
  StaticText2->SetCaption(LumcboGroup->GetAsString2());
  // The account is made current before the holders are filled, because FillHolderIds reads the
  // shared workgroup.
  MakeAccountCurrent();
  FillHolderIds();
  RefreshHolderMode();
}

void TfrmProjectStockModify::LumedtStockCodeValidate(QWidget*, bool& Accept) {
  const std::string code = StockCodeOf(LumedtStockCode);
  // The code has to be both found by the lookup control and present in the security table.
  if (!LumedtStockCode->Found() || !Context().StockCodes->StockExists(code)) {
    Accept = false;
    return;
  }
  stStockName->SetCaption(LumedtStockCode->StockName());
  const std::string type = StockType();
  const bool interest = HasInterestFields(type);
  // Both interest fields are set to "0" even when disabled, so their texts still parse when the
  // booking is sent.
  for (TLumEdit* field : {edtInvest, edtProfitInv}) {
    field->SetText("0");
    field->setEnabled(interest);
  }
  StaticText3->SetCaption(LumedtStockCode->StockName());
  const bool withBs = NeedsBuySell(type);
  // A security that needs a direction starts with "1" selected; any other gets the empty value and
  // the row is hidden.
  hcmbBS->SelectValue(withBs ? "1" : "");
  for (QWidget* w : std::initializer_list<QWidget*>{Label29, StaticText8, Label30, hcmbBS}) w->setVisible(withBs);
  // The holder mode is refreshed before the seats are filled; then seat, direction and holder are
  // reset so they are validated again for the new security.
  RefreshHolderMode();
  FillSeats();
  LumcboSeat->Reset();
  hcmbBS->Reset();
  LumcboStockHolderId->Reset();
}

void TfrmProjectStockModify::LumedtStockCodeExit(QWidget*) {
  stStockName->SetCaption(LumedtStockCode->StockName());
  StaticText3->SetCaption(LumedtStockCode->StockName());
  FillSeats();
  // The position is read here with whatever seat and holder are selected at that moment, and read
  // again once the holder is validated.
  QueryPosition();
}

void TfrmProjectStockModify::LumcboSeatExit(QWidget*) {
  MakeAccountCurrent();
  FillHolderIds();
  StaticText4->SetCaption(LumcboSeat->GetAsString2());
  RefreshHolderMode();
}

void TfrmProjectStockModify::hcmbBSChange(QWidget*) { StaticText8->SetCaption(hcmbBS->GetAsString2()); }

void TfrmProjectStockModify::hcmbBSValidate(QWidget* Sender, bool&) {
  hcmbBSChange(Sender);
  // The holder becomes pending because the position it reads depends on the direction.
  LumcboStockHolderId->Reset();
}

void TfrmProjectStockModify::LumcboStockHolderIdValidate(QWidget*, bool& Accept) {
  if (LumcboStockHolderId->GetAsString().empty()) {
    ShowInfoBox("股东帐号不存在！！");
    Accept = false;
    return;
  }
  StaticText5->SetCaption(LumcboStockHolderId->GetAsString());
  QueryPosition();
}

void TfrmProjectStockModify::LumcboEntruValidate(QWidget*, bool&) {
  StaticText6->SetCaption(LumcboEntru->GetAsString2());
  // Changing the direction always sets the listing back to the first item.
  LumcboTrade->SetItemIndex(0);
}

void TfrmProjectStockModify::LumcboTradeValidate(QWidget*, bool&) {
  StaticText7->SetCaption(LumcboTrade->GetAsString2());
}

void TfrmProjectStockModify::LumedtAmountValidate(QWidget*, bool& Accept) {
  const auto amount = ReadNumber(LumedtAmount->Text());
  if (!amount) {
    ShowErrorBox("数量输入非法！");
    Accept = false;
    return;
  }
  StaticText9->SetCaption(Amount3(*amount));
  // The cost price is recomputed only when the cost already parses; with an empty cost the old
  // cost price stays.
  if (ReadNumber(LumedtStockBala->Text())) UpdateCostPrice();
}

void TfrmProjectStockModify::UpdateCostPrice() {
  // A text that does not parse counts as 0 here; CostPriceText shows "0" when the quantity is 0.
  const double cost = ReadNumber(LumedtStockBala->Text()).value_or(0);
  const double amount = ReadNumber(LumedtAmount->Text()).value_or(0);
  stCostPrice->SetCaption(CostPriceText(cost, amount));
  // The echo copies the computed text, so the two always match.
  StaticText10->SetCaption(stCostPrice->Caption());
}

void TfrmProjectStockModify::LumedtStockBalaValidate(QWidget*, bool& Accept) {
  const auto cost = ReadNumber(LumedtStockBala->Text());
  if (!cost) {
    ShowErrorBox("成本输入非法！");
    Accept = false;
    return;
  }
  StaticText11->SetCaption(Amount3(*cost));
  UpdateCostPrice();
  // A new cost makes interest and profit pending, so they are checked again before the booking.
  edtInvest->Reset();
  LumedtProfit->Reset();
}

void TfrmProjectStockModify::LumedtProfitValidate(QWidget* Sender, bool& Accept) {
  TLumEdit* field = Sender == edtProfitInv ? edtProfitInv : LumedtProfit;
  const auto profit = ReadNumber(field->Text());
  if (!profit) {
    ShowErrorBox("盈亏输入非法！");
    Accept = false;
    return;
  }
  // Only the profit has an echo; the interest profit is checked but not shown.
  if (field == LumedtProfit) StaticText12->SetCaption(Amount3(*profit));
}

void TfrmProjectStockModify::lumedtSummaryValidate(QWidget*, bool&) {
  StaticText13->SetCaption(lumedtSummary->Text());
}

void TfrmProjectStockModify::edtInvestExit(QWidget*) {}

void TfrmProjectStockModify::LumedtPriceExit(QWidget*) {}

void TfrmProjectStockModify::sbtnStockholderClick() { holderMode_->Popup(); }

void TfrmProjectStockModify::pmStockholderPopup() { holderMode_->CheckCurrent(); }

void TfrmProjectStockModify::mniStockholderClick(QAction* Sender) {
  Label11->setText(Sender->text());
  Sender->setChecked(true);
  // The combo is refilled from the map for the new mode without querying again.
  FillHolderCombo();
}

void TfrmProjectStockModify::LumBitBtn1Click(QWidget*) {
  // The account is made current again, because other windows may have changed the shared workgroup
  // since.
  MakeAccountCurrent();
  // Any answer other than Yes leaves every input as it is.
  if (Messages().Show(MsgKind::Information, "是否真的确认？", MsgButtons::YesNo, {}) != MsgResult::Yes) return;
  // The three NumberOf calls are arguments of one call, so C++ leaves their order open; with
  // several bad fields, which message appears is not fixed.
  const TSignedFigures figures =
      SignByDirection(LumcboEntru->GetAsString(), NumberOf(LumedtAmount, "数量输入非法！"),
                      NumberOf(LumedtStockBala, "成本输入非法！"), NumberOf(LumedtProfit, "盈亏输入非法！"));
  // Interest is read through its numeric control instead of NumberOf.
  const double invest = edtInvest->GetAsFloat();
  const double investProfit = NumberOf(edtProfitInv, "盈亏输入非法！");
  const THolderSeat key = ResolveHolderSeat();
  std::string serialNo;
  // On a false result the window returns with every input kept.
  if (!ModifyGroupStock(LumcboProject->GetAsInteger(), LumcboGroup->GetAsInteger(), key.holder,
                        StockCodeOf(LumedtStockCode), LumedtStockCode->ExchangeType(), key.seat, LumcboTrade->GetAsString(),
                        figures.amount, figures.cost, figures.profit, lumedtSummary->Text(), invest, investProfit,
                        fmt::FirstChar(hcmbBS->GetAsString()), serialNo))
    return;
  ShowInfoBox("操作成功！     \r\r流水号" + serialNo);
  ClearAfterBooking();
}

void TfrmProjectStockModify::ClearAfterBooking() {
  // The cast makes the initializer list deduce TLumEdit*, since the code field has a different
  // static type.
  for (TLumEdit* field : {static_cast<TLumEdit*>(LumedtStockCode), LumedtAmount, lumedtSummary, LumedtStockBala,
                          LumedtProfit, edtInvest, edtProfitInv})
    field->Clear();
  // The position figures went with the security: the books have moved on.
  for (TLumStaticText* text : {stCostPrice, stStockName, StaticText9, StaticText11, StaticText10, StaticText12,
                               StaticText13, stCurrentAmount, stUntransferedInvest})
    text->SetCaption({});
  // The project, account, seat and holder selections stay, so the next booking starts again from
  // the project.
  LumcboProject->setFocus(Qt::OtherFocusReason);
}

void TfrmProjectStockModify::LumBitBtn2Click(QWidget*) { CloseWindow(); }

void TfrmProjectStockModify::LumBitBtn3Click(QWidget*) { ShowHelpTopic(HelpTopic()); }

}  // namespace lum
