/*
 * Freezes (20400) and unfreezes (20402) project cash on an account, and cancels a freeze or
 * unfreeze line from the operator's records. For accounts that IsBranchHeld reports, it compares
 * this system's available balance with the branch counter's. Entry runs project, account,
 * direction, amount, due date, remark; chkgrp2prj swaps the first two. The swap decides which
 * combo fills the other, and whose leave shows the balances and runs the comparison. An accepted
 * difference becomes a proposal tied to its project/account pair, which DropForeignProposal clears
 * once either changes. Booking and cancelling both end by reloading the grid through LoadRecords.
 */
#include "module/windows/cash/fund_frozen.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "host/controls/grid/run_guard.h"
#include "host/controls/host_ui.h"
#include "host/departments.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "sqltexts/sql_text.h"
#include "module/business/business_calls.h"
#include "module/refdata/config.h"
#include "module/refdata/entrust.h"
#include "module/refdata/project.h"
#include "module/refdata/workgroup.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "module/util/format/format.h"
#include "module/windows/cash/cash_freeze_rules.h"
#include "module/windows/cash/freeze_records.h"
#include "module/windows/cash/group_enable_show.h"
#include "module/windows/common/form_parts.h"
#include "module/windows/common/stock_choice.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {
namespace {

// Remark filled in by an accepted sync proposal.
const char* const kSyncRemark = "同步营业部可用资金";

double Round2(double v) { return RoundDecimal(v, 2); }

}  // namespace

// The grid shows the freeze records of the given operator through FundFreezeQuery.
void SetFundFreezeQuery(TdxTreeList& grid, std::int32_t opCode) { SetFreezeRecordQuery(grid, FundFreezeQuery(opCode)); }

// True only when the query returns a row whose l_count is above 0. A query error is shown and
// counts as not held, so no balance comparison follows.
bool IsBranchHeld(std::int32_t account) {
  try {
    auto reply = DirectQuery(BranchHeldSql(account));
    TUnpackSection& s = reply->GetSection(0);
    return !s.Eof() && s.FieldByName("l_count").AsInteger() > 0;
  } catch (const Error& e) {
    ShowErrorBox(std::string("读资金帐号分仓属性出错：") + e.what());
    return false;
  }
}

// The lines are joined with "\n\r" in the order project, account, flag text, amount.
std::string CancelQuestion(const std::string& project, const std::string& account, const std::string& flagText,
                           const std::string& amount) {
  return "确实要取消该笔业务吗？\n\r项目编号：" + project + "\n\r资金帐号：" + account + "\n\r业务标志：" + flagText +
         "\n\r发生金额：" + amount;
}

// Only unfreezing is capped, and a limit of zero cents means no cap. The amount plus the branch's
// already-unfrozen sum may reach the limit exactly. With limit 1000 and 600 unfrozen, 400 passes
// (1000 <= 1000). 400.01 is refused and shows Round2(1000 - 600), that is 400, as still
// unfreezable.
std::string FundAmountRefusal(const std::string& direction, double amount, double limit, double unfrozen) {
  if (direction != "20402" || Cents(limit) == 0 || Cents(amount) + Cents(unfrozen) <= Cents(limit)) return {};
  return "超额，部门可解冻金额：" + FormatNumber(limit) + ",已解冻：" + FormatNumber(unfrozen) +
         ",还可解冻：" + FormatNumber(Round2(limit - unfrozen)) + "！";
}

// The controls must exist before handlers are bound to them and before FormCreate fills them.
TfrmFundFrozen::TfrmFundFrozen(QWidget* parent) : TLumForm(parent) {
  BuildControls();
  BindHandlers();
  FormCreate();
}

// Saves the grid layout under the same key that FormCreate loads it from.
TfrmFundFrozen::~TfrmFundFrozen() { dxlDJJDLst->SaveToRegistry(RegistryKey()); }

std::string TfrmFundFrozen::RegistryKey() const { return "Kestova\\Veltrane2.0\\TfrmFundFrozen\\dxlDJJDLst"; }

void TfrmFundFrozen::BuildControls() {
  SetCaption("项目资金冻结解冻");
  SetBorderStyle(TBorderStyle::Dialog);

  // Shared combo style: '|' splits an item into value and caption, as in "20400|资金冻结", and items
  // are sorted.
  auto combo = [this](const char* caption) {
    auto* c = new TLumComboBox(this);
    c->SetCaption(caption);
    c->SetMaskChar('|');
    c->SetSorted(true);
    c->SetValueWidth(50);
    c->setMinimumWidth(200);
    return c;
  };
  cboProject = combo("项目编号：");
  cboGroup = combo("资金帐号：");
  cboDirect = combo("操作方向：");
  edtAmount = new TLumEdit(this);
  edtAmount->SetCaption("调整金额：");
  // The amount is edited as text and parsed in edtAmountValidate; an empty text is allowed there
  // and skipped.
  edtAmount->SetKind(TEditKind::String);
  edtAmount->SetAllowEmpty(true);
  edtAmount->SetMax(10000000000.01);
  StaticText2 = NewEchoText(this, 130, true);
  edtDQDate = NewDateEdit(this, "到期日期：");
  edtDQDate->SetAllowEmpty(false);
  edtSummary = new TLumEdit(this);
  edtSummary->SetCaption(" 备注：");
  edtSummary->SetKind(TEditKind::String);
  edtSummary->SetAllowEmpty(true);
  chkgrp2prj = new QCheckBox(QStringLiteral("先选帐号再选项目"), this);
  chkgrp2prj->setToolTip(QStringLiteral("先选账号再选项目"));
  hbtnUnfrozenBatch = new TLumBitBtn("批量解冻", this);
  LumBitBtn1 = new TLumBitBtn("确定", this);
  LumBitBtn1->SetConfirm(true);
  LumBitBtn2 = new TLumBitBtn("取消", this);
  LumBitBtn2->SetCancel(true);
  dxlDJJDLst = new TdxTreeList(this);
  btnCancel = new TLumBitBtn("取消", this);
  // Enabled only by dxlDJJDLstClick, for a line that can be cancelled.
  btnCancel->setEnabled(false);

  StaticText1 = NewEchoText(this, 130, true);
  StaticText7 = NewEchoText(this, 130, true);
  StaticText6 = NewEchoText(this, 130, true);
  StaticText5 = NewEchoText(this, 130, true);
  StaticText8 = NewEchoText(this, 130, true);
  StaticText3 = NewEchoText(this, 130, true);
  StaticText4 = NewEchoText(this, 130, true);

  grid_ = new QGridLayout;
  auto caption = [this](const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
  };
  // The left column echoes the entry, rows 0 to 6.
  const std::pair<const char*, TLumStaticText*> left[] = {
      {"项目编号：", StaticText1}, {"资金帐号：", StaticText7}, {"当前资金：", StaticText6}, {"冻结资金：", StaticText5},
      {"解冻资金：", StaticText8}, {"操作方向：", StaticText3}, {"调整金额：", StaticText4}};
  int row = 0;
  for (const auto& [text, echoText] : left) {
    grid_->addWidget(caption(text), row, 0);
    grid_->addWidget(echoText, row, 1);
    ++row;
  }
  // The two combo captions are kept as members, so that PlaceCombos can move them together with
  // their combos.
  projectCaption_ = caption("项目编号：");
  groupCaption_ = caption("资金帐号：");
  const std::pair<QWidget*, QWidget*> right[] = {{caption("操作方向："), cboDirect}, {caption("调整金额："), edtAmount},
                                                 {caption("金额大写："), StaticText2}, {caption("到期日期："), edtDQDate},
                                                 {caption(" 备注："), edtSummary}};
  // The right column starts at row 2, because rows 0 and 1 belong to the project and account
  // combos placed by PlaceCombos.
  row = 2;
  for (const auto& [label, control] : right) {
    grid_->addWidget(label, row, 2);
    grid_->addWidget(control, row, 3);
    ++row;
  }
  PlaceCombos(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(chkgrp2prj);
  buttons->addStretch(1);
  buttons->addWidget(hbtnUnfrozenBatch);
  buttons->addWidget(LumBitBtn1);
  buttons->addWidget(LumBitBtn2);
  auto* listBar = new QHBoxLayout;
  listBar->addStretch(1);
  listBar->addWidget(btnCancel);
  auto* page = new QVBoxLayout(this);
  page->addLayout(grid_);
  page->addLayout(buttons);
  page->addWidget(dxlDJJDLst, 1);
  page->addLayout(listBar);

  NameObjects({
      {cboProject, "cboProject"}, {cboGroup, "cboGroup"}, {cboDirect, "cboDirect"}, {edtAmount, "edtAmount"},
      {edtDQDate, "edtDQDate"}, {edtSummary, "edtSummary"}, {chkgrp2prj, "chkgrp2prj"},
      {hbtnUnfrozenBatch, "hbtnUnfrozenBatch"}, {LumBitBtn1, "LumBitBtn1"}, {LumBitBtn2, "LumBitBtn2"},
      {dxlDJJDLst, "dxlDJJDLst"}, {btnCancel, "btnCancel"}, {StaticText1, "StaticText1"}, {StaticText2, "StaticText2"},
      {StaticText3, "StaticText3"}, {StaticText4, "StaticText4"}, {StaticText5, "StaticText5"},
      {StaticText6, "StaticText6"}, {StaticText7, "StaticText7"}, {StaticText8, "StaticText8"}});
  resize(620, 560);
}

// Removes and re-adds both combos with their captions. The project goes on row 0 and the account
// on row 1, or the other way round when accountFirst is set. The tab order follows, so the combo
// that fills the other is reached first.
void TfrmFundFrozen::PlaceCombos(bool accountFirst) {
  for (QWidget* w : {static_cast<QWidget*>(projectCaption_), static_cast<QWidget*>(cboProject),
                     static_cast<QWidget*>(groupCaption_), static_cast<QWidget*>(cboGroup)})
    grid_->removeWidget(w);
  const int projectRow = accountFirst ? 1 : 0;
  grid_->addWidget(projectCaption_, projectRow, 2);
  grid_->addWidget(cboProject, projectRow, 3);
  grid_->addWidget(groupCaption_, 1 - projectRow, 2);
  grid_->addWidget(cboGroup, 1 - projectRow, 3);
  QWidget* first = accountFirst ? static_cast<QWidget*>(cboGroup) : cboProject;
  QWidget* second = accountFirst ? static_cast<QWidget*>(cboProject) : cboGroup;
  ChainTabOrder({first, second, cboDirect, edtAmount, edtDQDate, edtSummary, chkgrp2prj, hbtnUnfrozenBatch, LumBitBtn1,
                 LumBitBtn2, dxlDJJDLst, btnCancel});
}

void TfrmFundFrozen::BindHandlers() {
  cboProject->OnValidate = [this](QWidget* s, bool& a) { cboProjectValidate(s, a); };
  cboGroup->OnValidate = [this](QWidget* s, bool& a) { cboGroupValidate(s, a); };
  cboDirect->OnValidate = [this](QWidget* s, bool& a) { cboDirectValidate(s, a); };
  edtAmount->OnValidate = [this](QWidget* s, bool& a) { edtAmountValidate(s, a); };
  edtDQDate->OnValidate = [this](QWidget* s, bool& a) { edtDQDateValidate(s, a); };
  LumBitBtn1->OnClick = [this](QWidget* s) { LumBitBtn1Click(s); };
  LumBitBtn2->OnClick = [this](QWidget* s) { LumBitBtn2Click(s); };
  btnCancel->OnClick = [this](QWidget* s) { btnCancelClick(s); };
  hbtnUnfrozenBatch->OnClick = [this](QWidget* s) { hbtnUnfrozenBatchClick(s); };
  // QCheckBox::clicked is not emitted by setChecked, so only a user click re-fills and swaps the
  // combos.
  QObject::connect(chkgrp2prj, &QCheckBox::clicked, this, [this] { chkgrp2prjClick(chkgrp2prj); });
  dxlDJJDLst->OnCalcFields = [this](QWidget* s, int row) { dxlDJJDLstCalcFields(s, row); };
  dxlDJJDLst->OnClick = [this](QWidget* s) { dxlDJJDLstClick(s); };
  dxlDJJDLst->OnKeyDown = [this](QWidget* s, int& key) { dxlDJJDLstKeyDown(s, key); };
}

// Project-first is the starting order, so only the project combo is filled here. The due date
// starts at today and the amount at 0.
void TfrmFundFrozen::FormCreate() {
  ResetInputMethods(this);
  std::vector<std::string> projects;
  Context().Operators->FillOpProjects(projects, "|");
  cboProject->SetItems(projects, true);
  cboDirect->SetItems({"20400|资金冻结", "20402|资金解冻"}, true);
  edtDQDate->SetText(std::to_string(TodayInt()));
  edtAmount->SetText("0");

  // The columns are set up before the saved layout is loaded over them.
  SetUpFreezeRecordGrid(*dxlDJJDLst, "借/贷日期");
  dxlDJJDLst->LoadFromRegistry(RegistryKey());
  dxlDJJDLst->SetClientConnection(Context().CommClient);
  // The record query runs after the client connection has been set just above.
  LoadRecords();
  FreeGroupEnableShow();
}

void TfrmFundFrozen::LoadRecords() {
  SetFundFreezeQuery(*dxlDJJDLst, Context().OpCode);
  dxlDJJDLst->SetActive(true);
}

// The window is deleted once closed; closeEvent calls this before the base close handling.
void TfrmFundFrozen::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmFundFrozen::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

void TfrmFundFrozen::LumBitBtn2Click(QWidget*) { CloseWindow(); }

// Reads both combos, so it is called from the leave of whichever combo comes second.
void TfrmFundFrozen::ShowBalances() {
  const TBalances b = ProjectargS().GetProjectGroupBalances(cboProject->GetAsInteger(), cboGroup->GetAsInteger());
  StaticText6->SetCaption(FloatAsComma(b.Current));
  StaticText5->SetCaption(FloatAsComma(b.Frozen));
  StaticText8->SetCaption(FloatAsComma(b.Unfrozen));
}

void TfrmFundFrozen::cboProjectValidate(QWidget*, bool& Accept) {
  // Runs first, so that a proposal made for an earlier pair is cleared before anything new is
  // shown.
  DropForeignProposal();
  if (!chkgrp2prj->isChecked()) {
    // Project-first: this combo lists the project's accounts into the account combo, and a failed
    // listing refuses the leave.
    if (!ListProjectAccounts(cboProject, cboGroup)) Accept = false;
    cboGroup->Reset();
  } else {
    ShowBalances();
    cboDirect->Reset();
    const std::int32_t account = cboGroup->GetAsInteger();
    if (account != 0 && IsBranchHeld(account)) {
      std::vector<std::string> lines;
      // Runs only when today's journal query succeeds, and shows the dialog only while
      // Counter.BranchDiff is nonzero.
      if (QueryJournal(account, lines)) {
        // This path compares the figures as shown, unrounded.
        const TBalances b = ProjectargS().GetProjectGroupBalances(cboProject->GetAsInteger(), account);
        // For example, current 1000, frozen 200 and unfrozen 50 give 850, which is compared with
        // Counter.BranchBalance.
        const double available = b.Current - b.Frozen + b.Unfrozen;
        if (available != Counter.BranchBalance && Counter.BranchDiff != 0) RunSyncDialog(available, &lines);
      }
    }
  }
  StaticText1->SetCaption(cboProject->GetAsString2());
}

void TfrmFundFrozen::cboGroupValidate(QWidget*, bool& Accept) {
  DropForeignProposal();
  const std::int32_t account = cboGroup->GetAsInteger();
  if (chkgrp2prj->isChecked()) {
    // Account-first: selects the workgroup and fills the project combo with its projects. An
    // account without projects refuses the leave.
    Workgroup().SetWorkgroup(account);
    std::vector<std::string> list;
    Workgroup().FillWorkgroupProjects(account, list, std::string(1, cboProject->MaskChar()));
    cboProject->SetItems(list, true);
    if (list.empty()) Accept = false;
  } else {
    ShowBalances();
    cboDirect->Reset();
    if (account != 0 && IsBranchHeld(account)) {
      double available = 0, current = 0, profit = 0;
      // Without this system's figure there is nothing to compare.
      if (ReadEnableBalance(cboProject->GetAsInteger(), account, "", available, current, profit)) {
        // Rounded to two decimals, then compared in cents with the counter's branch balance.
        available = Round2(available);
        // The lambda re-reads Counter.BranchBalance on each call, so a check made after QueryFund
        // uses whatever that call left there.
        const auto differs = [&] { return Cents(available) != Cents(Counter.BranchBalance); };
        std::vector<std::string> lines;
        // With the journal, the dialog is shown with its lines when the figures differ and a
        // branch difference is open. When no difference is open, the fund is queried afresh and
        // the dialog may show without lines. Without the journal, only the fresh fund query can
        // lead to the dialog.
        if (QueryJournal(account, lines)) {
          if (differs() && Cents(Counter.BranchDiff) != 0) RunSyncDialog(available, &lines);
          if (Cents(Counter.BranchDiff) == 0 && QueryFund(account) && differs())
            RunSyncDialog(available, nullptr);
        } else if (QueryFund(account) && differs()) {
          RunSyncDialog(available, nullptr);
        }
      }
    }
  }
  StaticText7->SetCaption(cboGroup->GetAsString2());
}

// Today's journal: the business date is both the first and the last day. The wait step is the
// counter's pump only for the length of the call and is cleared afterwards.
bool TfrmFundFrozen::QueryJournal(std::int32_t account, std::vector<std::string>& lines) {
  Counter.Pump = TRunGuard::WaitStep(this);
  const bool ok = Counter.QueryJournal(account, GetBusinDate(), GetBusinDate(), lines);
  Counter.Pump = nullptr;
  return ok;
}

// Same pump handling as QueryJournal, for the counter's fund query.
bool TfrmFundFrozen::QueryFund(std::int32_t account) {
  Counter.Pump = TRunGuard::WaitStep(this);
  const bool ok = Counter.QueryFund(account);
  Counter.Pump = nullptr;
  return ok;
}

void TfrmFundFrozen::RunSyncDialog(double available, const std::vector<std::string>* lines) {
  TfrmGroupEnableShow& dialog = GroupEnableShow();
  if (lines != nullptr) {
    dialog.SetLines(*lines);
    dialog.dxTlGroupStockEnable->SelectFirst();
  } else {
    // Lines of an earlier account would read as this one's.
    dialog.SetLines({});
  }
  // The difference is the branch figure minus this system's figure, rounded. Available 850 against
  // branch 1000 gives 150, proposed as an unfreeze of 150.00. Against branch 700 it gives -150,
  // proposed as a freeze of 150.00.
  const double difference = Round2(Counter.BranchBalance - available);
  dialog.Label1->setText(QString::fromStdString("您当前的可用资金余额为：" + FloatAsComma(available)));
  dialog.Label2->setText(QString::fromStdString("营业部可用资金余额为：  " + FloatAsComma(Counter.BranchBalance)));
  dialog.Label3->setText(QString::fromStdString("差额为：" + FloatAsComma(difference)));
  dialog.Label4->clear();
  // Only a result of 1 fills the entry; any other result leaves the inputs as they were.
  if (dialog.ShowModalResult() != 1) return;
  // The accepted difference is kept in Counter.BranchDiff, which the comparisons in both combo
  // leaves test.
  Counter.BranchDiff = difference;
  cboDirect->SelectValue(difference > 0 ? "20402" : "20400");
  edtAmount->SetText(FormatFixed(std::fabs(difference), 2));
  edtSummary->SetText(kSyncRemark);
  // Records the project/account pair the proposal belongs to, so that DropForeignProposal can tell
  // when it no longer applies.
  proposal_.emplace(cboProject->GetAsInteger(), cboGroup->GetAsInteger());
  edtSummary->setFocus(Qt::OtherFocusReason);
}

// Does nothing when there is no proposal, or while project and account still match it. Otherwise
// it clears the proposed amount and remark and their echoes.
void TfrmFundFrozen::DropForeignProposal() {
  if (!proposal_ || *proposal_ == std::pair(cboProject->GetAsInteger(), cboGroup->GetAsInteger())) return;
  proposal_.reset();
  edtAmount->Clear();
  edtSummary->Clear();
  StaticText2->SetCaption({});
  StaticText4->SetCaption({});
}

// The unfreeze cap in edtAmountValidate depends on the direction, so the amount is reset whenever
// the direction is left.
void TfrmFundFrozen::cboDirectValidate(QWidget*, bool&) {
  StaticText3->SetCaption(cboDirect->GetAsString2());
  edtAmount->Reset();
}

void TfrmFundFrozen::edtAmountValidate(QWidget*, bool& Accept) {
  const std::string text = Trim(edtAmount->Text());
  // An empty amount is accepted with no echo and no cap check.
  if (text.empty()) return;
  const auto amount = ParseDouble(text);
  // Refuses text that does not parse, and a parsed value that is infinite or NaN.
  if (!amount || !std::isfinite(*amount)) {
    ShowErrorBox("金额输入非法！");
    Accept = false;
    return;
  }
  StaticText2->SetCaption(fmt::AmountInWords(*amount));
  StaticText4->SetCaption(FloatAsComma(*amount));
  // Only an unfreeze is checked against the branch cap.
  if (cboDirect->GetAsString() != "20402") return;
  const std::int32_t branch = ProjectargS().GetProjectBranch(cboProject->GetAsInteger());
  // The limit is config 9002 for the project's branch, falling back to the entry without a branch
  // when the branch's text is blank. A limit that does not parse means no cap.
  std::string limitText = SysConfig().GetStrConfig(9002, branch, -1, -1);
  if (Trim(limitText).empty()) limitText = SysConfig().GetStrConfig(9002, -1, -1, -1);
  const auto limit = ParseDouble(Trim(limitText));
  if (!limit) return;
  // The already-unfrozen figure is the branch's total, not this account's.
  const double unfrozen = Context().Branches->GetBranchBalances(branch).Unfrozen;
  const std::string refusal = FundAmountRefusal("20402", *amount, *limit, unfrozen);
  if (refusal.empty()) return;
  ShowErrorBox(refusal);
  Accept = false;
}

void TfrmFundFrozen::edtDQDateValidate(QWidget*, bool&) { edtSummary->Reset(); }

void TfrmFundFrozen::LumBitBtn1Click(QWidget*) {
  // An amount that does not parse is booked as 0.
  const double amount = ParseDouble(Trim(edtAmount->Text())).value_or(0);
  if (BailFreeze(cboProject->GetAsInteger(), cboGroup->GetAsInteger(), cboDirect->GetAsInteger(),
                 edtDQDate->GetAsInteger(), edtSummary->Text(), amount)) {
    ShowInfoBox("操作成功！");
    cboProject->setFocus(Qt::OtherFocusReason);
    edtAmount->Clear();
    ClearStaticTexts();
  } else {
    ShowErrorBox("操作失败！");
  }
  // The project combo is reset and the records reloaded after success and failure alike; only
  // success clears the amount and the echoes.
  cboProject->Reset();
  LoadRecords();
}

void TfrmFundFrozen::dxlDJJDLstCalcFields(QWidget*, int row) { ShowFreezeRecordNames(*dxlDJJDLst, row); }

// Only lines whose mc_cash_back_flag is 1 or 3 can be cancelled, and the caption names which kind
// of cancel it is. With no current line (row below 0) the button is disabled with the plain
// caption.
void TfrmFundFrozen::dxlDJJDLstClick(QWidget*) {
  const int row = dxlDJJDLst->GetCurrentLine();
  const std::string flag = row >= 0 ? dxlDJJDLst->GetFieldByName(row, "mc_cash_back_flag") : std::string();
  btnCancel->setEnabled(flag == "1" || flag == "3");
  btnCancel->setText(QString::fromUtf8(flag == "1" ? "冻结取消" : flag == "3" ? "解冻取消" : "取消"));
}

// Every key is zeroed, so no key press reaches the grid.
void TfrmFundFrozen::dxlDJJDLstKeyDown(QWidget*, int& Key) { Key = 0; }

void TfrmFundFrozen::btnCancelClick(QWidget*) {
  const int row = dxlDJJDLst->GetCurrentLine();
  if (row < 0) return;
  const auto field = [&](const char* name) { return dxlDJJDLst->GetFieldByName(row, name); };
  // The question shows the line's project, account, flag text and amount; any answer other than
  // Yes leaves everything unchanged.
  if (Messages().Show(MsgKind::Question,
                      CancelQuestion(field("ml_project_id"), field("ml_workgroup_id"), field("c_cash_back_flag"),
                                     field("en_bail_balance")),
                      MsgButtons::YesNo, {}) != MsgResult::Yes)
    return;
  const auto date = ParseInteger(field("l_date"));
  const auto serial = ParseInteger(field("l_serial_no"));
  // CancelBail is called only when both date and serial parse as integers; otherwise the cancel is
  // reported as a failure.
  if (date && serial && CancelBail(static_cast<std::int32_t>(*date), static_cast<std::int32_t>(*serial))) {
    ShowInfoBox("操作成功！");
    // The cancel moved the balances the echoes show.
    for (TLumStaticText* figure : {StaticText6, StaticText5, StaticText8}) figure->SetCaption({});
  } else {
    ShowErrorBox("操作失败！");
  }
  // After the reload, the click handler runs again so the cancel button matches the line that is
  // now current.
  LoadRecords();
  dxlDJJDLstClick(dxlDJJDLst);
  cboProject->Reset();
}

// Refills only the combo that now comes first: the operator's accounts when account-first, the
// projects otherwise. The second combo is filled by the first one's leave.
void TfrmFundFrozen::chkgrp2prjClick(QWidget*) {
  const bool accountFirst = chkgrp2prj->isChecked();
  std::vector<std::string> list;
  if (accountFirst) {
    Context().Operators->FillOpWorkgroups(Context().OpCode, list, std::string(1, cboGroup->MaskChar()), 0);
    cboGroup->SetItems(list, true);
  } else {
    Context().Operators->FillOpProjects(list, std::string(1, cboProject->MaskChar()));
    cboProject->SetItems(list, true);
  }
  PlaceCombos(accountFirst);
}

}  // namespace lum
