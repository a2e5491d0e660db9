/*
 * Form that grants an extra trading volume allowance to an account or operator under a chosen
 * control point and control type, for a date range. Any change of control point, type or account
 * calls Reload. Reload shows the matching risk-control row in the echo texts and queries the grant
 * journal into the grid. The OK button needs a shown control row, a valid date range and an
 * amount. It then asks for confirmation, sends business call 6338, reloads, and reports the grant
 * on the status bar. Control point "1" works on accounts, and the other points work on operators;
 * the label captions and the account list switch accordingly.
 */
#include "module/windows/review/impower.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "host/controls/host_ui.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "module/server/sql.h"
#include "module/windows/common/form_parts.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {
namespace {

// Caption used when control point "1" is selected. Any other point uses the operator caption
// below.
constexpr const char* kAccountLabel = "资金帐号  ：";
constexpr const char* kOperatorLabel = "操作员帐号：";

}  // namespace

// Copies the table, select list and condition of the journal query for this point, type and
// account into the grid. LoadJournal activates the grid only after this.
void SetGrantJournalQuery(TdxTreeList& grid, std::int32_t watchId, const std::string& watchType,
                          std::int32_t account) {
  const TReviewGridQuery query = GrantJournalQuery(watchId, watchType, account);
  grid.SetTableName(query.table);
  grid.SetSelectList(query.select);
  grid.SetCondition(query.condition);
}

std::string GrantQuestion(const std::string& account, const std::string& point, const std::string& type,
                          const std::string& amount, const std::string& begin, const std::string& end) {
  // Builds one line per item, separated by CR LF, ending with the confirmation question for
  // AskYesNo.
  return "操作员        ： " + account + "\r\n" + "控制点        ： " + point + "\r\n" + "控制类型    ： " + type +
         "\r\n" + "授权附加量： " + amount + "\r\n" + "生效日期    ： " + begin + " - " + end + "\r\n" +
         "确认授权？";
}

// ------------------------------------------------------------------ window

TfrmImpower::TfrmImpower(QWidget* parent) : TLumForm(parent) {
  BuildControls();
  BindHandlers();
  FormCreate();
}

TfrmImpower::~TfrmImpower() = default;

void TfrmImpower::BuildControls() {
  SetCaption("交易量附加授权");
  SetHelpTopic("附加量授权.htm");
  SetBorderStyle(TBorderStyle::Dialog);

  auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
  auto date = [this](const char* caption) {
    auto* e = NewDateEdit(this, caption);
    e->SetAllowEmpty(false);
    // Dates before today are refused by the edit itself.
    e->SetMin(TodayInt());
    return e;
  };

  cboWatchId = new TLumComboBox(this);
  cboWatchId->SetCaption("控制点");
  cboWatchId->SetItems({"1|帐号交易量控制", "4|交易员每日交易量控制", "5|交易员每月交易量控制"});
  cboWatchId->SetValueWidth(20);
  cboWatchType = new TLumComboBox(this);
  cboWatchType->SetCaption("控制类型");
  cboWatchType->SetItems({"1|买入量", "2|卖出量", "3|买卖轧差", "4|买卖总量"});
  cboWatchType->SetValueWidth(20);
  cboAccount = new TLumComboBox(this);
  cboAccount->SetCaption("帐号");
  cboAccount->SetValueWidth(60);
  cboAccount->setMinimumWidth(200);
  hedValue = new TLumEdit(this);
  hedValue->SetCaption("授权金额");
  hedValue->SetKind(TEditKind::Currency);
  hedValue->SetNumericPrec(0);
  // Amounts are whole currency units up to 1,000,000,000. Empty input is allowed here because
  // hedValueValidate and btnOkClick refuse it with their own messages.
  hedValue->SetMax(1000000000);
  hedValue->SetAllowEmpty(true);
  stxtUpperValue = NewEchoText(this, 150);
  hedBeginDate = date("起始日期");
  hedEndDate = date("截止日期");
  stxtAccount = NewEchoText(this, 150);
  stxtAccountName = NewEchoText(this, 150);
  stxtValue = NewEchoText(this, 150);
  stxtExtendValue = NewEchoText(this, 150);
  dxtlImpower = new TdxTreeList(this);
  dxtlImpower->setMinimumSize(620, 200);
  btnOk = new TLumBitBtn("确定[&O]", this);
  btnCancel = new TLumBitBtn("取消[&C]", this);
  btnCancel->SetCancel(true);
  ChainTabOrder({cboWatchId, cboWatchType, cboAccount, hedValue, hedBeginDate, hedEndDate, btnOk, btnCancel});

  // Both labels start with the operator caption because FormCreate selects point "4", which is not
  // the account point.
  lblAccount = label(kOperatorLabel);
  lblCurrent = label(kOperatorLabel);
  auto* inputs = new QGridLayout;
  int row = 0;
  // Places a caption and a control on row `r` of `grid` and advances the caller's row counter, so
  // each grid keeps its own count.
  auto add = [&](QGridLayout* grid, int& r, QWidget* caption, QWidget* control) {
    grid->addWidget(caption, r, 0);
    grid->addWidget(control, r, 1);
    ++r;
  };
  add(inputs, row, label("控制点    ："), cboWatchId);
  add(inputs, row, label("控制类型  ："), cboWatchType);
  add(inputs, row, lblAccount, cboAccount);
  add(inputs, row, label("授权金额  ："), hedValue);
  add(inputs, row, label("金额大写  ："), stxtUpperValue);
  add(inputs, row, label("起始日期  ："), hedBeginDate);
  add(inputs, row, label("截止日期  ："), hedEndDate);
  auto* current = new QGridLayout;
  int crow = 0;
  add(current, crow, lblCurrent, stxtAccount);
  add(current, crow, label("帐号名称  ："), stxtAccountName);
  add(current, crow, label("交易限量  ："), stxtValue);
  add(current, crow, label("附 加 量  ："), stxtExtendValue);
  // The stretch row below the last echo pushes the four echoes to the top.
  current->setRowStretch(crow, 1);
  auto* top = new QHBoxLayout;
  top->addLayout(inputs);
  top->addSpacing(20);
  top->addLayout(current);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(dxtlImpower, 1);
  all->addLayout(buttons);

  NameObjects({
      {cboWatchId, "cboWatchId"}, {cboWatchType, "cboWatchType"}, {cboAccount, "cboAccount"}, {hedValue, "hedValue"},
      {stxtUpperValue, "stxtUpperValue"}, {hedBeginDate, "hedBeginDate"}, {hedEndDate, "hedEndDate"},
      {stxtAccount, "stxtAccount"}, {stxtAccountName, "stxtAccountName"}, {stxtValue, "stxtValue"},
      {stxtExtendValue, "stxtExtendValue"}, {dxtlImpower, "dxtlImpower"}, {btnOk, "btnOk"}, {btnCancel, "btnCancel"},
      {lblAccount, "lblAccount"}});
}

void TfrmImpower::BindHandlers() {
  cboWatchId->OnChange = [this](QWidget* s) { cboWatchIdChange(s); };
  cboWatchType->OnChange = [this](QWidget* s) { cboWatchTypeChange(s); };
  cboAccount->OnChange = [this](QWidget* s) { cboAccountChange(s); };
  hedValue->OnValidate = [this](QWidget* s, bool& a) { hedValueValidate(s, a); };
  btnOk->OnClick = [this](QWidget* s) { btnOkClick(s); };
  btnCancel->OnClick = [this](QWidget* s) { btnCancelClick(s); };
}

void TfrmImpower::FormCreate() {
  // Index 1 is "4|交易员每日交易量控制" and index 0 is "1|买入量". The account list is filled explicitly just
  // after.
  cboWatchId->SetItemIndex(1);
  cboWatchType->SetItemIndex(0);
  FillAccounts();
  const std::string today = std::to_string(TodayInt());
  hedBeginDate->SetText(today);
  hedEndDate->SetText(today);
  dxtlImpower->SetRowSelect(true);
  dxtlImpower->CreateColumn("l_date", "日期", 60, 1);
  dxtlImpower->CreateColumn("l_time", "时间", 60, 2);
  dxtlImpower->CreateColumn("l_be_impower_operator", "帐号", 60, 3);
  dxtlImpower->CreateColumn("vc_account_name", "帐号名称", 60, 4);
  dxtlImpower->CreateColumn("en_ext_value", "附加量", 80, 5, -1, Qt::AlignRight, Qt::AlignRight);
  dxtlImpower->CreateColumn("l_begin_date", "起始日期", 60, 6);
  dxtlImpower->CreateColumn("l_end_date", "截止日期", 60, 7);
  dxtlImpower->CreateColumn("l_impower_operator", "操作员", 60, 8);
  dxtlImpower->CreateColumn("vc_operator_name", "操作员名称", 70, 9);
  dxtlImpower->SetFieldList({"l_date", "l_time", "l_be_impower_operator", "vc_account_name", "en_ext_value",
                             "l_begin_date", "l_end_date", "l_impower_operator", "vc_operator_name"});
  // The connection is set once. LoadJournal only swaps the query and toggles activity.
  dxtlImpower->SetClientConnection(Context().CommClient);
  Reload();
}

void TfrmImpower::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmImpower::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

bool TfrmImpower::AccountPoint() const { return cboWatchId->GetAsString() == "1"; }

void TfrmImpower::FillAccounts() {
  std::vector<std::string> list;
  const std::string mask(1, cboAccount->MaskChar());
  if (AccountPoint()) {
    // Account point: the list holds the operator's workgroups. Other points: the operator list,
    // where a failure is shown and the combo is left with an empty list.
    Context().Operators->FillOpWorkgroups(list, mask);
  } else {
    try {
      Context().Operators->FillOperatorList(list, mask);
    } catch (const Error& e) {
      ShowErrorBox(e.what());
    }
  }
  cboAccount->SetItems(list, true);
}

void TfrmImpower::cboWatchIdChange(QWidget*) {
  const char* wanted = AccountPoint() ? kAccountLabel : kOperatorLabel;
  // Switching between points 4 and 5 leaves the caption unchanged, so the operator list is kept.
  // Only a switch to or from point 1 refills the list.
  if (lblAccount->text() != QString::fromUtf8(wanted)) {
    lblAccount->setText(QString::fromUtf8(wanted));
    lblCurrent->setText(QString::fromUtf8(wanted));
    FillAccounts();
  }
  Reload();
}

void TfrmImpower::cboWatchTypeChange(QWidget*) { Reload(); }

void TfrmImpower::cboAccountChange(QWidget*) { Reload(); }

void TfrmImpower::hedValueValidate(QWidget*, bool& Accept) {
  const std::string text = CommaTrim(hedValue->Text());
  if (text.empty()) {
    ShowErrorBox("授权金额不能为空");
    Accept = false;
    return;
  }
  const auto value = ParseDouble(text);
  // Unparseable text is refused without a message.
  if (!value) {
    Accept = false;
    return;
  }
  // The amount in words is echoed only after the value has been accepted.
  stxtUpperValue->SetCaption(FloatToCCurrency(*value));
}

void TfrmImpower::Reload() {
  LoadControlRow();
  LoadJournal();
}

void TfrmImpower::LoadControlRow() {
  // The echoes are cleared first so that an empty account, a missing row or a failed query never
  // leaves the previous row's values showing. btnOkClick relies on an empty stxtAccount to mean
  // "no control row".
  for (TLumStaticText* t : {stxtAccount, stxtAccountName, stxtValue, stxtExtendValue}) t->SetCaption({});
  if (cboAccount->GetAsString().empty()) return;
  try {
    auto reply = DirectQuery(RiskControlRowSql(cboWatchId->GetAsInteger(), cboWatchType->GetAsString(),
                                               cboAccount->GetAsInteger()));
    TUnpackSection& s = reply->GetSection(0);
    if (s.RowCount() == 0) return;
    stxtAccount->SetCaption(s.FieldByName(std::string("l_account_no")).AsString());
    stxtAccountName->SetCaption(s.FieldByName(std::string("vc_account_name")).AsString());
    stxtValue->SetCaption(s.FieldByName(std::string("en_value")).AsString());
    stxtExtendValue->SetCaption(FloatAsComma(s.FieldByName(std::string("en_ext_value")).AsFloat()));
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
}

void TfrmImpower::LoadJournal() {
  dxtlImpower->SetActive(false);
  // Cleared before the empty-account check, so with no account the grid stays empty and inactive.
  dxtlImpower->ClearMyItems();
  if (cboAccount->GetAsString().empty()) return;
  SetGrantJournalQuery(*dxtlImpower, cboWatchId->GetAsInteger(), cboWatchType->GetAsString(),
                       cboAccount->GetAsInteger());
  dxtlImpower->SetActive(true);
}

bool TfrmImpower::SendGrant() {
  try {
    TPack pack;
    TPackSection& s = pack.GetSection(0);
    const char* names[] = {"l_impower_op_code", "l_be_impower_account", "l_watch_id", "c_watch_type",
                           "en_ext_value", "l_begin_date", "l_end_date"};
    BeginBusinessRequest(s, static_cast<int>(std::size(names)));
    for (const char* n : names) s.AddField(n);
    AddHeaderValues(s);
    s.AddValue(Context().OpCode);
    s.AddValue(cboAccount->GetAsInteger());
    s.AddValue(cboWatchId->GetAsInteger());
    s.AddValue(cboWatchType->GetAsString());
    // btnOkClick has checked that the amount parses before this call. For example, "1500" is sent
    // as "1500.00".
    s.AddValue(FormatFixed(*ParseDouble(CommaTrim(hedValue->Text())), 2));
    s.AddValue(hedBeginDate->GetAsInteger());
    s.AddValue(hedEndDate->GetAsInteger());
    // The reply is not read. Success only means the call did not throw.
    CallBusiness(6338, pack, 20);
    return true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

void TfrmImpower::btnOkClick(QWidget*) {
  // GetAsString2 gives the caption part of each combo item, used in the messages.
  const std::string point = cboWatchId->GetAsString2(), type = cboWatchType->GetAsString2();
  const std::string account = cboAccount->GetAsString() + " " + cboAccount->GetAsString2();
  // With no control row for this combination there is nothing to add to, so the grant stops before
  // any input check.
  if (stxtAccount->Caption().empty()) {
    ShowInfoBox("操作员        ： " + account + "\r\n" + "控制点        ： " + point + "\r\n" + "控制类型    ： " +
                type + "\r\n" + "没有此控制选项，不能授权,请在风控参数交易员风控参数中设置");
    return;
  }
  // The date edits' own checks run first. Their end is then compared with their start as integers,
  // and an end below the start is refused.
  if (!hedBeginDate->RunCheck() || !hedEndDate->RunCheck()) return;
  if (hedEndDate->GetAsInteger() < hedBeginDate->GetAsInteger()) {
    ShowInfoBox("截止日期不能小于起始日期");
    hedEndDate->setFocus();
    return;
  }
  const std::string amount = CommaTrim(hedValue->Text());
  if (amount.empty() || !ParseDouble(amount)) {
    ShowInfoBox("请输入要授权的附加金额");
    hedValue->setFocus();
    return;
  }
  if (!AskYesNo(GrantQuestion(account, point, type, amount, hedBeginDate->Text(), hedEndDate->Text()))) return;
  if (!SendGrant()) return;
  // Reloading shows the new journal entry and the updated extra amount before the status line is
  // written.
  Reload();
  ShowStatusReason("已授权：" + account + "，" + point + "，" + type + "，附加金额" + amount + "，" +
                   hedBeginDate->Text() + " - " + hedEndDate->Text());
}

void TfrmImpower::btnCancelClick(QWidget*) { CloseWindow(); }

}  // namespace lum
