/*
 * Builds the open-fund position correction form. Each input sits beside an echo text that its
 * validate handler fills, and the three current-position texts at the bottom come from
 * QueryPosition. The security code drives the rest: validating or leaving it refills the holder
 * combo. RefreshHolderMode then switches to fund-holder ids loaded into fundHolders_ when the
 * stock type is a fund security. ResolveHolder turns the combo value back into a stock holder for
 * both the position query and the booking. Confirming signs the figures by direction, sends
 * TFunc6355 and, on success, clears the code, the amount and every echo.
 */
#include "module/windows/position/open_fund_modify.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "host/controls/host_ui.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "host/securities.h"
#include "module/refdata/entrust.h"
#include "module/refdata/project.h"
#include "module/refdata/workgroup.h"
#include "module/server/exchange.h"
#include "module/server/func_base.h"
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
TfrmOpenFundModify::TfrmOpenFundModify(QWidget* parent) : TLumForm(parent) {
  // Controls must exist before handlers bind to them. FormCreate then fills the project combo and
  // the security list.
  BuildControls();
  BindHandlers();
  FormCreate();
}

TfrmOpenFundModify::~TfrmOpenFundModify() = default;

void TfrmOpenFundModify::BuildControls() {
  SetCaption("开基持仓明细调整");
  SetHelpTopic("开基持仓明细调整.htm");
  SetBorderStyle(TBorderStyle::ToolWindow);

  // Of the edits made here, only the TA number and the summary allow an empty value.
  auto edit = [this](const char* caption, bool allowEmpty) {
    auto* box = new TLumEdit(this);
    box->SetCaption(caption);
    box->SetAllowEmpty(allowEmpty);
    return box;
  };

  LumcboProject = NewCaptionedCombo(this, "项目编号");
  LumcboProject->SetValueWidth(60);
  LumcboGroup = NewCaptionedCombo(this, "资金帐号");
  LumcboGroup->SetValueWidth(60);
  LumedtStockCode = new TLumStockInput(this);
  LumedtStockCode->SetCaption("证券代码");
  LumedtStockCode->SetAllowEmpty(false);
  LumcboStockHolderId = NewCaptionedCombo(this, "股东帐号");
  LumcboStockHolderId->SetValueWidth(20);
  LumcboEntru = NewCaptionedCombo(this, "增减方向");
  // The values "1" and "2" are what SignByDirection reads, and only "1" increases.
  LumcboEntru->SetItems({"1|增加证券", "2|减少证券"}, true);
  LumedtAmount = edit("发生数量", false);
  LumedtAmount->SetKind(TEditKind::Numeric);
  LumedtAmount->SetNumericPrec(2);
  // The amount is numeric with two decimals and capped at 1,000,000,000.
  LumedtAmount->SetMax(1000000000);
  LumedtStockBala = edit("总 成 本", false);
  LumedtProfit = edit("盈亏", false);
  hedTAno = edit("TA流水号", true);
  hedTAno->SetMaxLength(24);
  lumedtSummary = edit("备    注", true);
  LumBitBtn1 = new TLumBitBtn("确定[&O]", this);
  LumBitBtn1->SetConfirm(true);
  LumBitBtn2 = new TLumBitBtn("取消[&C]", this);
  LumBitBtn2->SetCancel(true);
  ChainTabOrder({LumcboProject, LumcboGroup, LumedtStockCode, LumcboStockHolderId, LumcboEntru, LumedtAmount,
                 LumedtStockBala, LumedtProfit, hedTAno, lumedtSummary, LumBitBtn1, LumBitBtn2});

  // The switch owns the label, tool button, menu and both items. The fields alias them so the
  // handlers and NameObjects can reach them.
  holderMode_ = new THolderModeSwitch(this, "股东帐号");
  Label11 = holderMode_->Label;
  sbtnStockholder = holderMode_->Button;
  pmStockholder = holderMode_->Menu;
  mniStockholder = holderMode_->StockHolderItem;
  mniFundholder = holderMode_->FundHolderItem;

  stStockName = new TLumStaticText({}, this);
  stStockName->setMinimumWidth(110);
  stCostPrice = NewEchoText(this);
  StaticText1 = NewEchoText(this);
  StaticText2 = NewEchoText(this);
  StaticText3 = NewEchoText(this);
  StaticText5 = NewEchoText(this);
  StaticText6 = NewEchoText(this);
  StaticText9 = NewEchoText(this);
  StaticText10 = NewEchoText(this);
  StaticText11 = NewEchoText(this);
  StaticText12 = NewEchoText(this);
  StaticText13 = NewEchoText(this);
  stCurrentAmount = NewEchoText(this);
  stUntransferedInvest = NewEchoText(this);
  stProfit = NewEchoText(this);

  TEchoRows rows(this);
  rows.Add("项目编号", StaticText1, LumcboProject);
  rows.Add("资金帐号", StaticText2, LumcboGroup);
  auto* stockCell = new QHBoxLayout;
  stockCell->addWidget(LumedtStockCode, 1);
  stockCell->addWidget(stStockName, 1);
  // The security row puts the code input and the stock name side by side in one cell.
  rows.Add(rows.Caption("证券代码"), StaticText3, rows.Caption("证券代码"), stockCell);
  rows.Add(rows.Caption("持有人"), StaticText5, holderMode_, LumcboStockHolderId);
  rows.Add("增减方向", StaticText6, LumcboEntru);
  rows.Add("发生数量", StaticText9, LumedtAmount);
  rows.Add("总 成 本", StaticText11, LumedtStockBala);
  rows.Add("成 本 价", StaticText10, stCostPrice);
  rows.Add("盈    亏", StaticText12, LumedtProfit);
  // The TA number row has no echo text.
  rows.Add(nullptr, nullptr, rows.Caption("TA流水号"), hedTAno);
  rows.Add("备    注", StaticText13, lumedtSummary);
  // The last three rows carry only echo texts, filled by QueryPosition, with no input.
  rows.Add(rows.Caption("当前数量"), stCurrentAmount, nullptr, static_cast<QWidget*>(nullptr));
  rows.Add(rows.Caption("当前成本"), stUntransferedInvest, nullptr, static_cast<QWidget*>(nullptr));
  rows.Add(rows.Caption("证券收益"), stProfit, nullptr, static_cast<QWidget*>(nullptr));
  QGridLayout* grid = rows.Finish();

  LayOutWithButtons(this, grid, {LumBitBtn1, LumBitBtn2});

  NameObjects({
      {LumcboProject, "LumcboProject"}, {LumcboGroup, "LumcboGroup"}, {LumedtStockCode, "LumedtStockCode"},
      {LumcboStockHolderId, "LumcboStockHolderId"}, {LumcboEntru, "LumcboEntru"}, {LumedtAmount, "LumedtAmount"},
      {LumedtStockBala, "LumedtStockBala"}, {LumedtProfit, "LumedtProfit"}, {hedTAno, "hedTAno"},
      {lumedtSummary, "lumedtSummary"}, {LumBitBtn1, "LumBitBtn1"}, {LumBitBtn2, "LumBitBtn2"}, {Label11, "Label11"},
      {sbtnStockholder, "sbtnStockholder"}, {pmStockholder, "pmStockholder"}, {stStockName, "stStockName"},
      {stCostPrice, "stCostPrice"}, {StaticText1, "StaticText1"}, {StaticText2, "StaticText2"},
      {StaticText3, "StaticText3"}, {StaticText5, "StaticText5"}, {StaticText6, "StaticText6"},
      {StaticText9, "StaticText9"}, {StaticText10, "StaticText10"}, {StaticText11, "StaticText11"},
      {StaticText12, "StaticText12"}, {StaticText13, "StaticText13"}, {stCurrentAmount, "stCurrentAmount"},
      {stUntransferedInvest, "stUntransferedInvest"}, {stProfit, "stProfit"}});
  resize(565, 420);
}

void TfrmOpenFundModify::BindHandlers() {
  LumcboProject->OnValidate = [this](QWidget* s, bool& a) { LumcboProjectValidate(s, a); };
  LumcboGroup->OnValidate = [this](QWidget* s, bool& a) { LumcboGroupValidate(s, a); };
  LumedtStockCode->OnValidate = [this](QWidget* s, bool& a) { LumedtStockCodeValidate(s, a); };
  LumedtStockCode->OnExit = [this](QWidget* s) { LumedtStockCodeExit(s); };
  LumcboStockHolderId->OnValidate = [this](QWidget* s, bool& a) { LumcboStockHolderIdValidate(s, a); };
  LumcboEntru->OnValidate = [this](QWidget* s, bool& a) { LumcboEntruValidate(s, a); };
  LumedtAmount->OnValidate = [this](QWidget* s, bool& a) { LumedtAmountValidate(s, a); };
  LumedtProfit->OnValidate = [this](QWidget* s, bool& a) { LumedtProfitValidate(s, a); };
  LumedtStockBala->OnValidate = [this](QWidget* s, bool& a) { LumedtStockBalaValidate(s, a); };
  lumedtSummary->OnValidate = [this](QWidget* s, bool& a) { lumedtSummaryValidate(s, a); };
  // The tool button and the menu items are Qt signals rather than kit hooks, so they are wrapped
  // in InvokeSafely. Both menu items lead to the same RefreshHolderMode.
  connect(sbtnStockholder, &QToolButton::clicked, this, [this] { InvokeSafely([this] { sbtnStockholderClick(); }); });
  for (QAction* item : {mniStockholder, mniFundholder})
    connect(item, &QAction::triggered, this, [this, item] { InvokeSafely([&] { mniStockholderClick(item); }); });
  LumBitBtn1->OnClick = [this](QWidget* s) { LumBitBtn1Click(s); };
  LumBitBtn2->OnClick = [this](QWidget* s) { LumBitBtn2Click(s); };
}

void TfrmOpenFundModify::FormCreate() {
  fundHolders_.Clear();
  std::vector<std::string> list;
  // The separator is the project combo's own mask character.
  Context().Operators->FillOpProjects(list, std::string(1, LumcboProject->MaskChar()));
  LumcboProject->SetItems(list, true);
  // The same vector is reused for the securities the stock input offers.
  StockList().FillStockList(list, "46");
  LumedtStockCode->SetStockList(list);
}

void TfrmOpenFundModify::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmOpenFundModify::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

// --------------------------------------------------------------- helpers

std::string TfrmOpenFundModify::StockType() const {
  return StockTypeOf(LumedtStockCode);
}

bool TfrmOpenFundModify::FundHolderMode() const { return holderMode_->Mode() == THolderMode::FundHolder; }

void TfrmOpenFundModify::RefreshHolderMode() {
  // A non-fund security keeps stock-holder mode and leaves the combo as FillHolderIds filled it.
  if (!IsFundSecurity(StockType())) {
    holderMode_->SetMode(THolderMode::StockHolder);
    holderMode_->CheckCurrent();
    return;
  }
  holderMode_->SetMode(THolderMode::FundHolder);
  holderMode_->CheckCurrent();
  // The map is cleared before Load, so a failed load leaves it empty rather than stale, and the
  // combo is still refilled from it.
  fundHolders_.Clear();
  try {
    fundHolders_.Load(LumcboProject->GetAsInteger(), LumcboGroup->GetAsInteger(), StockCodeOf(LumedtStockCode));
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
  LumcboStockHolderId->SetItems(fundHolders_.Values(true), true);
}

void TfrmOpenFundModify::FillHolderIds() {
  // The shared workgroup reference is pointed at this account before the holder ids are read from
  // it for the security's exchange.
  Workgroup().SetWorkgroup(LumcboGroup->GetAsInteger());
  std::vector<std::string> list;
  Workgroup().FillHolderIds(LumedtStockCode->ExchangeType(), "", list);
  LumcboStockHolderId->SetItems(list, true);
}

std::string TfrmOpenFundModify::ResolveHolder() const {
  // In fund-holder mode the combo holds fund holder ids, which are translated back through
  // fundHolders_.
  if (!FundHolderMode()) return LumcboStockHolderId->GetAsString();
  return fundHolders_.HolderOf(LumcboStockHolderId->GetAsString());
}

void TfrmOpenFundModify::QueryPosition() {
  double amount = 0, cost = 0, profit = 0;
  // Without a project and an account there is no position to read.
  if (!LumcboProject->Text().empty() && !LumcboGroup->Text().empty()) {
    try {
      auto reply = DirectQuery(OpenFundPositionSql(LumcboProject->GetAsInteger(), LumcboGroup->GetAsInteger(),
                                                   StockCodeOf(LumedtStockCode), ResolveHolder()));
      TUnpackSection& rows = reply->GetSection(0);
      // Only the last row's values remain, and no row leaves all three at zero.
      for (rows.First(); !rows.Eof(); rows.Next()) {
        amount = rows.FieldByName("l_current_amount").AsFloat();
        cost = rows.FieldByName("en_untransfered_invest").AsFloat();
        profit = rows.FieldByName("en_profit").AsFloat();
      }
    } catch (const std::exception& e) {
      amount = cost = profit = 0;
      ShowErrorBox(std::string("取表信息出错：") + e.what());
    }
  }
  stCurrentAmount->SetCaption(fmt::FormatAmount(amount, false));
  stUntransferedInvest->SetCaption(fmt::FormatAmount(cost, false));
  stProfit->SetCaption(fmt::FormatAmount(profit, false));
}

// -------------------------------------------------------------- handlers

void TfrmOpenFundModify::LumcboProjectValidate(QWidget*, bool&) {
  // A project change refills the accounts and re-runs the holder mode for the new project.
  ListProjectAccounts(LumcboProject, LumcboGroup);
  StaticText1->SetCaption(LumcboProject->GetAsString2());
  RefreshHolderMode();
}

void TfrmOpenFundModify::LumcboGroupValidate(QWidget*, bool&) {
  StaticText2->SetCaption(LumcboGroup->GetAsString2());
  // The workgroup reference follows the account before RefreshHolderMode may load fund holders for
  // it.
  Workgroup().SetWorkgroup(LumcboGroup->GetAsInteger());
  RefreshHolderMode();
}

void TfrmOpenFundModify::LumedtStockCodeValidate(QWidget*, bool& Accept) {
  const std::string code = StockCodeOf(LumedtStockCode);
  // A code is refused when the input did not find it or the stock codes do not know it.
  if (!LumedtStockCode->Found() || !Context().StockCodes->StockExists(code)) {
    // A code of another exchange is known but not offered here; the status
    // bar says so (an unknown code gets the kit's own reason).
    if (!LumedtStockCode->Found() && Context().StockCodes->StockExists(code)) {
      const std::string exchange = Context().Exchanges->ExchangeName(Context().StockCodes->StockExchange(code));
      ShowStatusReason("证券代码" + code + "属于" + (exchange.empty() ? "其他市场" : exchange) +
                       "，不在本窗口可调整的市场");
    }
    Accept = false;
    return;
  }
  // Order: name echoes, holder ids for the exchange, then holder mode, which may replace them with
  // fund ids, then a reset of the holder combo.
  stStockName->SetCaption(LumedtStockCode->StockName());
  StaticText3->SetCaption(LumedtStockCode->StockName());
  FillHolderIds();
  RefreshHolderMode();
  LumcboStockHolderId->Reset();
}

// Leaving the code repeats the holder refill and mode, then shows the position for the current
// holder.
void TfrmOpenFundModify::LumedtStockCodeExit(QWidget*) {
  FillHolderIds();
  RefreshHolderMode();
  QueryPosition();
}

void TfrmOpenFundModify::LumcboStockHolderIdValidate(QWidget*, bool& Accept) {
  // An empty holder value is refused with a message.
  if (LumcboStockHolderId->GetAsString().empty()) {
    ShowInfoBox("股东帐号不存在！");
    Accept = false;
    return;
  }
  StaticText5->SetCaption(LumcboStockHolderId->GetAsString());
  QueryPosition();
}

void TfrmOpenFundModify::LumcboEntruValidate(QWidget*, bool&) { StaticText6->SetCaption(LumcboEntru->GetAsString2()); }

void TfrmOpenFundModify::LumedtAmountValidate(QWidget*, bool&) {
  StaticText9->SetCaption(FloatAsComma(LumedtAmount->GetAsFloat()));
}

void TfrmOpenFundModify::LumedtProfitValidate(QWidget*, bool& Accept) {
  // ParseDouble gives no value for empty or non-numeric text, which rejects the field.
  const auto profit = ParseDouble(Trim(LumedtProfit->Text()));
  if (!profit) {
    ShowErrorBox("盈亏输入非法！");
    Accept = false;
    return;
  }
  StaticText12->SetCaption(FloatAsComma(*profit));
}

void TfrmOpenFundModify::LumedtStockBalaValidate(QWidget*, bool& Accept) {
  const auto cost = ParseDouble(Trim(LumedtStockBala->Text()));
  if (!cost) {
    ShowErrorBox("成本输入非法！");
    // Unlike the profit, a bad cost also resets its edit.
    LumedtStockBala->Reset();
    Accept = false;
    return;
  }
  StaticText11->SetCaption(FloatAsComma(*cost));
  // A missing or bad amount counts as 0, so the price shows "0". Cost 1000 with amount 100 shows
  // "10.000".
  const double amount = ParseDouble(Trim(LumedtAmount->Text())).value_or(0);
  stCostPrice->SetCaption(CostPriceText(*cost, amount));
  // The price echo copies the computed caption.
  StaticText10->SetCaption(stCostPrice->Caption());
}

void TfrmOpenFundModify::lumedtSummaryValidate(QWidget*, bool&) { StaticText13->SetCaption(lumedtSummary->Text()); }

void TfrmOpenFundModify::sbtnStockholderClick() { holderMode_->Popup(); }

void TfrmOpenFundModify::mniStockholderClick(QAction*) { RefreshHolderMode(); }

void TfrmOpenFundModify::LumBitBtn1Click(QWidget*) {
  // The workgroup reference is set before the confirmation question.
  Workgroup().SetWorkgroup(LumcboGroup->GetAsInteger());
  if (Messages().Show(MsgKind::Question, "是否真的确认？", MsgButtons::YesNo, {}) != MsgResult::Yes) return;
  const auto amount = ParseDouble(Trim(LumedtAmount->Text()));
  const auto cost = ParseDouble(Trim(LumedtStockBala->Text()));
  const auto profit = ParseDouble(Trim(LumedtProfit->Text()));
  // All three figures are parsed again here, and a thrown Error ends the click before anything is
  // sent.
  if (!amount) throw Error("发生数量必须是数字！");
  if (!cost) throw Error("成本输入非法！");
  if (!profit) throw Error("盈亏输入非法！");
  // Direction "2" with amount 100, cost 1000 and profit -50 sends -100, -1000 and -50.
  const TSignedFigures figures = SignByDirection(LumcboEntru->GetAsString(), *amount, *cost, *profit);
  const THostContext& host = Context();
  TFunc6355 func;
  func.OpCode = host.OpCode;
  func.OpPassword = HostOpPassword(host);
  func.StationNo = host.StationNo;
  func.MenuId = host.MenuNo;
  func.ActionIn = 0;
  func.ProjectId = LumcboProject->GetAsInteger();
  func.WorkgroupId = LumcboGroup->GetAsInteger();
  // In fund-holder mode this sends the stock holder mapped from the chosen fund holder.
  func.StockholderId = ResolveHolder();
  func.StockCode = LumedtStockCode->Text();
  // Only the first character of the exchange type is sent.
  func.ExchangeType = fmt::FirstChar(LumedtStockCode->ExchangeType());
  func.TaNo = hedTAno->Text();
  func.Amount = figures.amount;
  func.StockBala = figures.cost;
  func.Profit = figures.profit;
  func.Summary = lumedtSummary->Text();
  const std::int32_t status = func.Execute();
  // Returns "" when there is no reply, the field is missing or the section has no rows; otherwise
  // it reads the first row.
  auto field = [&func](const char* name) -> std::string {
    if (!func.Reply) return {};
    TUnpackSection& s = func.Reply->GetSection(0);
    if (!s.HasField(name) || s.RowCount() == 0) return {};
    s.First();
    return s.FieldByName(name).AsString();
  };
  if (status != 0) {
    std::string text = field("error_info");
    // Without error text from the server, the status number is shown instead.
    if (text.empty()) text = "错误号:" + std::to_string(status);
    ShowErrorBox("操作失败！\r\n" + text);
    return;
  }
  // The serial number is "" when the reply lacks it.
  ShowInfoBox("操作成功！     \r\r流水号" + field("l_serial_no"));
  // Only the code and the amount are cleared; project, account, holder and the other inputs stay
  // for the next booking.
  LumedtStockCode->Clear();
  LumedtAmount->Clear();
  LumedtStockCode->Reset();
  LumedtAmount->Reset();
  // Every echo text and the three position texts are blanked.
  for (TLumStaticText* text : {stStockName, stCostPrice, StaticText1, StaticText2, StaticText3, StaticText5,
                               StaticText6, StaticText9, StaticText10, StaticText11, StaticText12, StaticText13,
                               stCurrentAmount, stUntransferedInvest, stProfit})
    text->SetCaption({});
}

void TfrmOpenFundModify::LumBitBtn2Click(QWidget*) { CloseWindow(); }

// Opens the topic that BuildControls set.
void TfrmOpenFundModify::LumBitBtn3Click(QWidget*) { ShowHelpTopic(HelpTopic()); }

}  // namespace lum
