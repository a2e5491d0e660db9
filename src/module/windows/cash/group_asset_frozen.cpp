/*
 * Runs the account cash freeze and unfreeze window: it builds the controls, lists the operator's
 * accounts, and as inputs are left shows the chosen account's figures and echoes the direction and
 * amount. cboWrkGrpExit writes the figures into static texts, and AmountRefusal reads them back
 * from those captions with commas removed, so the limit check uses what is on screen.
 * LumBitBtn1Click repeats the check, sends FreezeWorkgroupCash and, on success, clears the amount
 * and the static texts for the next entry.
 */
#include "module/windows/cash/group_asset_frozen.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

#include "host/controls/host_ui.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "module/business/business_calls.h"
#include "module/refdata/workgroup.h"
#include "module/server/host_context.h"
#include "module/util/format/format.h"
#include "module/windows/cash/cash_freeze_rules.h"
#include "module/windows/common/echo_layout.h"
#include "module/windows/common/form_parts.h"
#include "protocol/clock.h"
#include "protocol/number.h"

namespace lum {
namespace {

// The number of a figure shown with thousands separators; 0 when empty.
double ShownNumber(const TLumStaticText* text) { return ParseDouble(RemoveCommas(text->Caption())).value_or(0); }

}  // namespace

TfrmGroupAssetFrozen::TfrmGroupAssetFrozen(QWidget* parent) : TLumForm(parent) {
  // The controls must exist before handlers are bound to them and before FormCreate fills them.
  BuildControls();
  BindHandlers();
  FormCreate();
}

TfrmGroupAssetFrozen::~TfrmGroupAssetFrozen() = default;

void TfrmGroupAssetFrozen::BuildControls() {
  SetCaption("资金帐号资金冻结解冻");
  SetBorderStyle(TBorderStyle::Dialog);

  cboWrkGrp = new TLumComboBox(this);
  cboWrkGrp->SetCaption("资金帐号：");
  cboWrkGrp->SetValueWidth(60);
  cboWrkGrp->setMinimumWidth(190);
  cboDirect = new TLumComboBox(this);
  cboDirect->SetCaption("操作方向：");
  cboDirect->SetItems({"1|资金冻结", "2|资金解冻"});
  edtAmount = new TLumEdit(this);
  edtAmount->SetCaption("调整金额：");
  edtAmount->SetKind(TEditKind::Currency);
  edtAmount->SetMax(1000000000);
  edtAmount->SetAllowEmpty(false);
  edtDQDate = NewDateEdit(this, "到期日期：");
  edtDQDate->SetAllowEmpty(false);
  edtSummary = new TLumEdit(this);
  edtSummary->SetCaption(" 备注：");
  edtSummary->SetAllowEmpty(true);
  LumBitBtn1 = new TLumBitBtn("确定(&O)", this);
  LumBitBtn1->SetConfirm(true);
  LumBitBtn2 = new TLumBitBtn("取消(&C)", this);
  LumBitBtn2->SetCancel(true);
  // Tab moves through the inputs in the listed order and ends on the buttons.
  ChainTabOrder({cboWrkGrp, cboDirect, edtAmount, edtDQDate, edtSummary, LumBitBtn1, LumBitBtn2});

  StaticText1 = NewEchoText(this);
  StaticText6 = NewEchoText(this);
  StaticText5 = NewEchoText(this);
  txtEnableBalance = NewEchoText(this);
  StaticText3 = NewEchoText(this);
  StaticText4 = NewEchoText(this);
  StaticText2 = NewEchoText(this);

  // Each row pairs a figure or echo on the left with an input on the right; the first row uses one
  // caption for both the account name and its combo.
  TEchoRows rows(this);
  rows.Add("资金帐号：", StaticText1, cboWrkGrp);
  rows.Add(rows.Caption("当前资金："), StaticText6, rows.Caption("操作方向："), cboDirect);
  rows.Add(rows.Caption("已冻结资金："), StaticText5, rows.Caption("调整金额："), edtAmount);
  rows.Add(rows.Caption("可用资金："), txtEnableBalance, rows.Caption("金额大写："), StaticText2);
  rows.Add(rows.Caption("操作方向："), StaticText3, rows.Caption("到期日期："), edtDQDate);
  rows.Add(rows.Caption("调整金额："), StaticText4, rows.Caption(" 备注："), edtSummary);
  QGridLayout* grid = rows.Finish();

  LayOutWithButtons(this, grid, {LumBitBtn1, LumBitBtn2});

  NameObjects({
      {cboWrkGrp, "cboWrkGrp"}, {cboDirect, "cboDirect"}, {edtAmount, "edtAmount"}, {edtDQDate, "edtDQDate"},
      {edtSummary, "edtSummary"}, {LumBitBtn1, "LumBitBtn1"}, {LumBitBtn2, "LumBitBtn2"}, {StaticText1, "StaticText1"},
      {StaticText2, "StaticText2"}, {StaticText3, "StaticText3"}, {StaticText4, "StaticText4"},
      {StaticText5, "StaticText5"}, {StaticText6, "StaticText6"}, {txtEnableBalance, "txtEnableBalance"}});
  resize(520, 260);
}

void TfrmGroupAssetFrozen::BindHandlers() {
  cboWrkGrp->OnExit = [this](QWidget* s) { cboWrkGrpExit(s); };
  cboDirect->OnExit = [this](QWidget* s) { cboDirectExit(s); };
  // Leaving the amount, the expiry date or the remark runs edtAmountExit in each case, so the
  // amount is rechecked whichever of them the focus leaves.
  for (TLumEdit* edit : {edtAmount, edtDQDate, edtSummary}) edit->OnExit = [this](QWidget* s) { edtAmountExit(s); };
  LumBitBtn1->OnClick = [this](QWidget* s) { LumBitBtn1Click(s); };
  LumBitBtn2->OnClick = [this](QWidget* s) { LumBitBtn2Click(s); };
}

void TfrmGroupAssetFrozen::FormCreate() {
  std::vector<std::string> list;
  Context().Operators->FillOpWorkgroups(Context().OpCode, list, "|", 0);
  cboWrkGrp->SetItems(list, true);
  cboDirect->SetItemIndex(0);
  // With no account to choose, confirming stays disabled, because the list is filled only here.
  if (list.empty()) LumBitBtn1->setEnabled(false);
  // The amount starts empty: a "0" would only be refused once typed over.
  edtDQDate->SetText(std::to_string(TodayInt()));
}

// WA_DeleteOnClose makes Qt delete the window once the close completes.
void TfrmGroupAssetFrozen::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmGroupAssetFrozen::closeEvent(QCloseEvent* event) {
  // The attribute is set before the base close runs, so this same close already frees the window.
  FormClose();
  TLumForm::closeEvent(event);
}

void TfrmGroupAssetFrozen::cboWrkGrpExit(QWidget*) {
  // The account's figures come from the shared Workgroup() object after it is pointed at the
  // selected account code.
  TWorkgroup& account = Workgroup();
  account.SetWorkgroup(cboWrkGrp->GetAsInteger());
  StaticText6->SetCaption(FloatAsComma(account.CurrentBalance()));
  StaticText5->SetCaption(FloatAsComma(account.FrozenBalance()));
  txtEnableBalance->SetCaption(FloatAsComma(account.EnableBalance()));
  StaticText1->SetCaption(cboWrkGrp->GetAsString2());
}

void TfrmGroupAssetFrozen::cboDirectExit(QWidget*) { StaticText3->SetCaption(cboDirect->GetAsString2()); }

std::string TfrmGroupAssetFrozen::AmountRefusal() const {
  // An amount that does not parse is refused outright. Otherwise AccountFreezeRefusal judges it by
  // the direction code and the current and frozen cash as shown, which both read 0 before any
  // account has been shown.
  const auto amount = ParseDouble(edtAmount->Text());
  if (!amount) return "金额输入非法！";
  return AccountFreezeRefusal(cboDirect->GetAsString(), *amount, ShownNumber(StaticText6), ShownNumber(StaticText5));
}

void TfrmGroupAssetFrozen::edtAmountExit(QWidget*) {
  // An empty amount is not checked here, so passing through the expiry or the remark before typing
  // an amount shows no error.
  if (Trim(edtAmount->Text()).empty()) return;
  const auto amount = ParseDouble(edtAmount->Text());
  if (amount) {
    StaticText2->SetCaption(fmt::AmountInWords(*amount));
    StaticText4->SetCaption(FloatAsComma(*amount));
  }
  const std::string refusal = AmountRefusal();
  if (refusal.empty()) return;
  ShowErrorBox(refusal);
  // The leave that ran this handler moves the focus afterwards; the amount
  // takes it back once that move is done.
  QPointer<TLumEdit> target = edtAmount;
  // The QPointer keeps the deferred call from touching the edit if it is gone before the timer
  // fires.
  QTimer::singleShot(0, target, [target] {
    if (target) target->setFocus(Qt::OtherFocusReason);
  });
}

void TfrmGroupAssetFrozen::LumBitBtn1Click(QWidget*) {
  const std::string direction = cboDirect->GetAsString();
  const auto amount = ParseDouble(edtAmount->Text());
  // Only a freeze ("1") with a parsable amount reloads the figures; an unfreeze is checked against
  // the figures already shown.
  if (amount && direction == "1") {
    // The figures may have moved since they were shown: read them again.
    cboWrkGrpExit(cboWrkGrp);
  }
  const std::string refusal = amount ? AmountRefusal() : std::string("金额输入非法！");
  if (!Trim(edtAmount->Text()).empty() && !refusal.empty()) {
    ShowErrorBox(refusal);
    edtAmount->setFocus(Qt::OtherFocusReason);
    return;
  }
  // The amount is sent to the statement as text from GeneralFloatText, while the account and the
  // direction are sent as their codes.
  const std::string amountText = amount ? GeneralFloatText(*amount) : std::string();
  if (!FreezeWorkgroupCash(cboWrkGrp->GetAsString(), amountText, direction, edtDQDate->Text(), edtSummary->Text())) {
    ShowErrorBox("操作失败！");
    return;
  }
  ShowInfoBox("操作成功！");
  // The account stays selected for the next entry, while the amount and every echo are cleared.
  cboWrkGrp->setFocus(Qt::OtherFocusReason);
  edtAmount->Clear();
  ClearStaticTexts();
}

void TfrmGroupAssetFrozen::LumBitBtn2Click(QWidget*) { CloseWindow(); }

}  // namespace lum
