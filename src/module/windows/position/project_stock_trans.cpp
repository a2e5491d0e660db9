/*
 * Drives a dialog that moves a quantity of one security from one project to another within one
 * account. The constructor builds and binds the controls, then loads the operator's accounts and
 * projects. Leaving the account narrows both project lists to that account's projects, validating
 * the source project lists its securities, and leaving the security shows the quantity that can be
 * moved and the holders who hold it. StaticText4 is both the echo of that quantity and the limit
 * that edtAmountValidate checks the entered quantity against. Confirming checks the required
 * selections and that the two projects differ, then sends the transfer through
 * TransferProjectStock and clears the form.
 */
#include "module/windows/position/project_stock_trans.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "host/controls/host_ui.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "host/securities.h"
#include "module/business/business_calls.h"
#include "module/refdata/project.h"
#include "module/refdata/workgroup.h"
#include "module/server/host_context.h"
#include "module/windows/common/echo_layout.h"
#include "module/windows/common/form_parts.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {

// Example: holders {"A1","B2"} with seats {"S1"} give {"|不限股东","A1|S1","B2|"}. The first item has
// an empty value, and a holder with no matching seat gets an empty seat.
std::vector<std::string> TransferHolderItems(const std::vector<std::string>& holders,
                                             const std::vector<std::string>& seats) {
  std::vector<std::string> items{"|不限股东"};
  for (std::size_t i = 0; i < holders.size(); ++i) items.push_back(holders[i] + "|" + (i < seats.size() ? seats[i] : ""));
  return items;
}

TfrmProjectStockTrans::TfrmProjectStockTrans(QWidget* parent) : TLumForm(parent) {
  BuildControls();
  BindHandlers();
  FormCreate();
}

TfrmProjectStockTrans::~TfrmProjectStockTrans() = default;

void TfrmProjectStockTrans::BuildControls() {
  SetCaption("项目间证券划转");
  SetHelpTopic("项目间股票划拨.htm");
  SetBorderStyle(TBorderStyle::Dialog);

  // Every combo here gets the same caption, value width and minimum width; the holder combo widens
  // its value afterwards.
  auto combo = [this](const char* caption) {
    auto* box = new TLumComboBox(this);
    box->SetCaption(caption);
    box->SetValueWidth(60);
    box->setMinimumWidth(190);
    return box;
  };
  auto edit = [this](const char* caption, TEditKind kind) {
    auto* box = new TLumEdit(this);
    box->SetCaption(caption);
    box->SetKind(kind);
    box->SetAllowEmpty(false);
    return box;
  };

  cboWrkGrp = combo("资金帐号");
  cboSourceProject = combo("划出项目");
  cboDisProject = combo("划入项目");
  cboStkCode = combo("证券代码");
  hcmbStockHolderId = combo("划转股东");
  hcmbStockHolderId->SetValueWidth(90);
  // The quantity is an integer capped at 1000000000; price and fund use are plain text and are
  // parsed in their handlers.
  edtAmount = edit("划出数量", TEditKind::Integer);
  edtAmount->SetMax(1000000000);
  edtPrice = edit("成本价", TEditKind::String);
  edtZjzy = edit("资金占用", TEditKind::String);
  // The profit takes three decimals between -1000000000 and 1000000000.
  edtProfit = edit("股票收益", TEditKind::Numeric);
  edtProfit->SetNumericPrec(3);
  edtProfit->SetMin(-1000000000);
  edtProfit->SetMax(1000000000);
  cboLT = combo("是否流通");
  cboLT->SetItems({"1|已上市", "2|未上市"});
  LumBitBtn1 = new TLumBitBtn("确定[&O]", this);
  LumBitBtn1->SetConfirm(true);
  LumBitBtn2 = new TLumBitBtn("取消[&C]", this);
  LumBitBtn2->SetCancel(true);
  // The order in which the user tabs, and so the order in which the exit and validate handlers
  // run: account, then projects, then security, then holder.
  ChainTabOrder({cboWrkGrp, cboSourceProject, cboDisProject, cboStkCode, hcmbStockHolderId, edtAmount, edtPrice,
                 edtZjzy, edtProfit, cboLT, LumBitBtn1, LumBitBtn2});

  StaticText1 = NewEchoText(this);
  StaticText2 = NewEchoText(this);
  StaticText3 = NewEchoText(this);
  StaticText4 = NewEchoText(this);
  StaticText5 = NewEchoText(this);
  StaticText6 = NewEchoText(this);
  StaticText7 = NewEchoText(this);
  StaticText8 = NewEchoText(this);

  // The panel on the left, the inputs on the right.
  TEchoRows rows(this);
  // Each Add takes a left caption, its echo, a right caption and the input; nullptr leaves a cell
  // empty.
  rows.Add(rows.Caption("资金帐号："), StaticText8, rows.Caption("资金帐号："), cboWrkGrp);
  rows.Add(rows.Caption("划出项目："), StaticText1, rows.Caption("划出项目："), cboSourceProject);
  rows.Add(rows.Caption("划入项目："), StaticText2, rows.Caption("划入项目："), cboDisProject);
  rows.Add(rows.Caption("证券名称："), StaticText3, rows.Caption("证券代码："), cboStkCode);
  rows.Add(rows.Caption("可划数量："), StaticText4, rows.Caption("划转股东："), hcmbStockHolderId);
  rows.Add(nullptr, nullptr, rows.Caption("划出数量："), edtAmount);
  rows.Add(rows.Caption("成本价："), StaticText5, rows.Caption("成本价："), edtPrice);
  rows.Add(rows.Caption("资金占用："), StaticText6, rows.Caption("资金占用："), edtZjzy);
  rows.Add(rows.Caption("股票收益："), StaticText7, rows.Caption("股票收益："), edtProfit);
  rows.Add(nullptr, nullptr, rows.Caption("是否流通："), cboLT);
  QGridLayout* grid = rows.Finish();

  LayOutWithButtons(this, grid, {LumBitBtn1, LumBitBtn2});

  NameObjects({
      {cboWrkGrp, "cboWrkGrp"}, {cboSourceProject, "cboSourceProject"}, {cboDisProject, "cboDisProject"},
      {cboStkCode, "cboStkCode"}, {hcmbStockHolderId, "hcmbStockHolderId"}, {edtAmount, "edtAmount"},
      {edtPrice, "edtPrice"}, {edtZjzy, "edtZjzy"}, {edtProfit, "edtProfit"}, {cboLT, "cboLT"},
      {LumBitBtn1, "LumBitBtn1"}, {LumBitBtn2, "LumBitBtn2"}, {StaticText1, "StaticText1"},
      {StaticText2, "StaticText2"}, {StaticText3, "StaticText3"}, {StaticText4, "StaticText4"},
      {StaticText5, "StaticText5"}, {StaticText6, "StaticText6"}, {StaticText7, "StaticText7"},
      {StaticText8, "StaticText8"}});
  resize(569, 350);
}

void TfrmProjectStockTrans::BindHandlers() {
  // The account, the projects and the security refill the lists that follow them when the user
  // leaves the field, not on validation.
  cboWrkGrp->OnExit = [this](QWidget* s) { cboWrkGrpExit(s); };
  cboSourceProject->OnValidate = [this](QWidget* s, bool& a) { cboSourceProjectValidate(s, a); };
  cboSourceProject->OnExit = [this](QWidget* s) { cboSourceProjectExit(s); };
  cboDisProject->OnExit = [this](QWidget* s) { cboDisProjectExit(s); };
  cboStkCode->OnExit = [this](QWidget* s) { cboStkCodeExit(s); };
  hcmbStockHolderId->OnValidate = [this](QWidget* s, bool& a) { hcmbStockHolderIdValidate(s, a); };
  edtAmount->OnValidate = [this](QWidget* s, bool& a) { edtAmountValidate(s, a); };
  edtPrice->OnExit = [this](QWidget* s) { edtPriceExit(s); };
  edtZjzy->OnValidate = [this](QWidget* s, bool& a) { edtZjzyValidate(s, a); };
  edtProfit->OnValidate = [this](QWidget* s, bool& a) { edtProfitValidate(s, a); };
  LumBitBtn1->OnClick = [this](QWidget* s) { LumBitBtn1Click(s); };
  LumBitBtn2->OnClick = [this](QWidget* s) { LumBitBtn2Click(s); };
}

void TfrmProjectStockTrans::Inform(const std::string& text) {
  // A message with a single button; the answer is not used.
  Messages().Show(MsgKind::Information, text, MsgButtons::Yes, {});
}

void TfrmProjectStockTrans::FormCreate() {
  std::vector<std::string> list;
  Context().Operators->FillOpWorkgroups(list, "|");
  cboWrkGrp->SetItems(list, true);
  Context().Operators->FillOpProjects(list, "|");
  cboSourceProject->SetItems(list, true);
  // Both project lists start with every project of the operator until an account narrows them.
  cboDisProject->SetItems(list, true);
  cboLT->SelectValue("1");
  // The figures start at "0" so they parse even if the user never touches them.
  for (TLumEdit* figure : {edtAmount, edtZjzy, edtPrice, edtProfit}) figure->SetText("0");
}

void TfrmProjectStockTrans::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmProjectStockTrans::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

// -------------------------------------------------------------- handlers

void TfrmProjectStockTrans::cboWrkGrpExit(QWidget*) {
  StaticText8->SetCaption(cboWrkGrp->GetAsString2());
  std::vector<std::string> list;
  // Both project lists are replaced by the projects of the chosen account.
  Workgroup().FillWorkgroupProjectsSorted(cboWrkGrp->GetAsInteger(), list, "|");
  cboSourceProject->SetItems(list, true);
  cboDisProject->SetItems(list, true);
}

void TfrmProjectStockTrans::cboSourceProjectValidate(QWidget*, bool&) {
  std::vector<std::string> list;
  // The securities listed are those the source project holds in the chosen account, so the account
  // has to be chosen first.
  ProjectargS().FillProjectGroupStocks(cboSourceProject->GetAsInteger(), cboWrkGrp->GetAsInteger(), "", list, "|");
  cboStkCode->SetItems(list, true);
}

void TfrmProjectStockTrans::cboSourceProjectExit(QWidget*) {
  StaticText1->SetCaption(cboSourceProject->GetAsString2());
}

void TfrmProjectStockTrans::cboDisProjectExit(QWidget*) { StaticText2->SetCaption(cboDisProject->GetAsString2()); }

void TfrmProjectStockTrans::cboStkCodeExit(QWidget*) {
  StaticText3->SetCaption(cboStkCode->GetAsString2());
  const std::int32_t project = cboSourceProject->GetAsInteger();
  const std::int32_t account = cboWrkGrp->GetAsInteger();
  const std::string code = cboStkCode->GetAsString();
  // This shows the total of the project's position; validating a holder replaces it with that
  // holder's quantity.
  StaticText4->SetCaption(std::to_string(ProjectargS().GetProjectStockAmount(project, account, code)));
  std::vector<std::string> holders;
  std::vector<std::string> seats;
  ProjectargS().FillStockHolderSeats(project, account, code, holders, seats);
  hcmbStockHolderId->SetItems(TransferHolderItems(holders, seats), true);
}

void TfrmProjectStockTrans::hcmbStockHolderIdValidate(QWidget*, bool&) {
  const THolderAmounts amounts =
      ProjectargS().GetHolderStockAmounts(cboSourceProject->GetAsInteger(), cboWrkGrp->GetAsInteger(),
                                          cboStkCode->GetAsString(), hcmbStockHolderId->GetAsString(), "");
  // Both the shown quantity and the limit for edtAmountValidate become this holder's current
  // amount.
  StaticText4->SetCaption(std::to_string(amounts.Current));
}

void TfrmProjectStockTrans::edtAmountValidate(QWidget*, bool& Accept) {
  // The commas are stripped so the shown figure parses as the limit.
  const std::string shown = RemoveCommas(StaticText4->Caption());
  // With no quantity entered or no limit shown, nothing is checked and the quantity is accepted.
  if (Trim(edtAmount->Text()).empty() || shown.empty()) return;
  const auto amount = ParseDouble(edtAmount->Text());
  const auto maximum = ParseDouble(shown);
  // Example: limit 500, quantity 600 refuses and names the limit; if either text does not parse,
  // the quantity is accepted.
  if (amount && maximum && *amount > *maximum) {
    Inform("超过最大可划出数量，最大可划出数量为：  " + shown);
    Accept = false;
  }
}

void TfrmProjectStockTrans::edtPriceExit(QWidget*) {
  const auto price = ParseDouble(edtPrice->Text());
  const auto amount = ParseDouble(edtAmount->Text());
  if (!price || !amount) return;
  // Example: quantity 200 at price 12.5 gives fund use 2500, written into the field and echoed; if
  // either text does not parse, nothing changes.
  const double money = *amount * *price;
  edtZjzy->SetText(FormatNumber(money));
  StaticText5->SetCaption(FloatAsComma(*price));
  StaticText6->SetCaption(FloatAsComma(money));
}

void TfrmProjectStockTrans::edtZjzyValidate(QWidget*, bool& Accept) {
  const auto money = ParseDouble(Trim(edtZjzy->Text()));
  if (!money) {
    ShowErrorBox("成本输入非法！");
    Accept = false;
    return;
  }
  StaticText6->SetCaption(FloatAsComma(*money));
}

void TfrmProjectStockTrans::edtProfitValidate(QWidget*, bool& Accept) {
  const auto profit = ParseDouble(Trim(edtProfit->Text()));
  if (!profit) {
    ShowErrorBox("收益输入非法！");
    Accept = false;
    return;
  }
  StaticText7->SetCaption(FloatAsComma(*profit));
}

void TfrmProjectStockTrans::LumBitBtn1Click(QWidget*) {
  const std::pair<const TLumComboBox*, const char*> required[] = {{cboWrkGrp, "资金帐号不能为空！"},
                                                                  {cboSourceProject, "划出项目不能为空！"},
                                                                  {cboDisProject, "划入项目不能为空！"},
                                                                  {cboStkCode, "证券代码不能为空！"}};
  // The first empty field in this order is the one reported, and nothing is sent.
  for (const auto& [combo, message] : required) {
    if (combo->Text().empty()) {
      Inform(message);
      return;
    }
  }
  // The projects are compared by number, not by text.
  if (cboSourceProject->GetAsInteger() == cboDisProject->GetAsInteger()) {
    Inform("划出项目与划入项目不能相同！");
    return;
  }
  const std::string code = cboStkCode->GetAsString();
  const auto money = ParseDouble(Trim(edtZjzy->Text()));
  // These throw only after the required checks, so an empty selection is always reported before a
  // bad figure.
  if (!money) throw Error("成本输入非法！");
  const auto profit = ParseDouble(Trim(edtProfit->Text()));
  if (!profit) throw Error("收益输入非法！");
  // The exchange is looked up from the security code rather than taken from a control.
  if (!TransferProjectStock(cboSourceProject->GetAsInteger(), cboDisProject->GetAsInteger(), cboWrkGrp->GetAsInteger(),
                            code, Context().StockCodes->StockExchange(code), cboLT->GetAsString(),
                            edtAmount->GetAsInteger(), *money, *profit, "", hcmbStockHolderId->GetAsString()))
    return;
  Inform("操作成功！");
  // On success the focus goes back to the account, and the entries and echoes are emptied for the
  // next transfer.
  cboWrkGrp->setFocus(Qt::OtherFocusReason);
  ClearEdits();
  ClearStaticTexts();
}

void TfrmProjectStockTrans::LumBitBtn2Click(QWidget*) { CloseWindow(); }

void TfrmProjectStockTrans::LumBitBtn3Click(QWidget*) { ShowHelpTopic(HelpTopic()); }

}  // namespace lum
