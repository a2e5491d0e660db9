/*
 * Moves cash between two project accounts, either once from the inputs or row by row from a
 * spreadsheet. A single transfer books a withdrawal (20311) from the source and a deposit (20310)
 * to the target in one BookCashLines call. A batch row books, between its branch and bank
 * accounts, the legs that NZRowLegs gives for the batch direction and the row's kind. With switch
 * (-1, 1, 9) on, every booking follows a cash review whose prefix goes into the remarks. The
 * source account's validation stores the limit the amount is checked against, and a batch ends by
 * regenerating the asset group figures (5175).
 */
#include "module/windows/cash/fund_nz.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <map>

#include "host/controls/dialogs.h"
#include "host/controls/grid/run_guard.h"
#include "host/controls/host_ui.h"
#include "host/dictionary.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "module/business/business_calls.h"
#include "module/refdata/project.h"
#include "module/refdata/workgroup.h"
#include "module/server/func_base.h"
#include "module/server/host_context.h"
#include "module/util/grid/comm_progress.h"
#include "module/util/sheet/sheetreader.h"
#include "module/windows/cash/cash_rules.h"
#include "module/windows/cash/fund_cq_check.h"
#include "module/windows/common/form_parts.h"
#include "module/windows/common/stock_choice.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {
namespace {

constexpr std::int32_t kDeposit = 20310;
constexpr std::int32_t kWithdrawal = 20311;

// True for any byte below 0x20. Bytes of 0x80 and above, as in UTF-8 text, pass because each char
// is read as unsigned.
bool HasControlCharacter(const std::string& text) {
  for (const char ch : text)
    if (static_cast<unsigned char>(ch) < 0x20) return true;
  return false;
}

}  // namespace

// The accounts of a batch's customer numbers and their first projects, each
// read once per run: the rows of a sheet name the same customers again and
// again, and a run books cash only, which moves no account between projects.
class TNZAccounts {
 public:
  // The first account of the customer number; 0 for none.
  std::int32_t Account(const std::string& guestNo) {
    // A failed lookup caches 0 as well, so an unknown customer number is looked up only once per
    // run.
    auto [it, added] = accounts_.try_emplace(guestNo, 0);
    if (added) it->second = Workgroup().GetGuestWorkgroupId(guestNo);
    return it->second;
  }
  // The first project of the account (by project id); 0 when it has none.
  std::int32_t FirstProject(std::int32_t account) {
    // Keyed by account, 0 included. An account without projects, or with an unreadable first id,
    // stays 0 and is not read again.
    auto [it, added] = projects_.try_emplace(account, 0);
    if (!added) return it->second;
    std::vector<std::string> list;
    Workgroup().FillWorkgroupProjectsSorted(account, list, "|");
    // The first entry of the sorted list is taken, and its field before '|' is read as the project
    // id.
    if (!list.empty())
      it->second = static_cast<std::int32_t>(ParseInteger(GetField(list.front(), 0, '|')).value_or(0));
    return it->second;
  }

 private:
  std::map<std::string, std::int32_t> accounts_;
  std::map<std::int32_t, std::int32_t> projects_;
};

// Asks the server to rebuild the asset group figures. A failure is shown with the server's text
// and returns false, a result RunBatch does not use.
bool RegenerateAssetGroupFigures() {
  TFuncBase call;
  call.FuncNo = 5175;
  TPackSection& s = call.Request->GetSection(0);
  s.SetRange(1, 1);
  s.AddField("version");
  s.AddValue(1);
  if (call.Execute()) return true;
  ShowErrorBox("资产组资产信息生成错误：" + call.ErrorText);
  return false;
}

TfrmFundNZ::TfrmFundNZ(QWidget* parent) : TLumForm(parent) {
  BuildControls();
  BindHandlers();
  FormCreate();
}

TfrmFundNZ::~TfrmFundNZ() = default;

void TfrmFundNZ::BuildControls() {
  SetCaption("资金内部划转");
  SetBorderStyle(TBorderStyle::Single);
  cboProjectout = NewCaptionedCombo(this, "转出项目：", 200);
  cboWorkgroupout = NewCaptionedCombo(this, "转出帐号：", 200);
  cboprojectin = NewCaptionedCombo(this, "转入项目：", 200);
  cboworkgroupin = NewCaptionedCombo(this, "转入帐号：", 200);
  edtBalance = new TLumEdit(this);
  edtBalance->SetCaption("划转金额：");
  edtBalance->SetKind(TEditKind::Currency);
  edtBalance->SetMax(10000000000.01);
  edtBalance->SetAllowEmpty(true);
  edtsummary = new TLumEdit(this);
  edtsummary->SetCaption("备注：");
  LumBitBtn1 = new TLumBitBtn("确认", this);
  LumBitBtn1->SetConfirm(true);
  LumBitBtn2 = new TLumBitBtn("取消", this);
  LumBitBtn2->SetCancel(true);
  hbtnFundInBatch = new TLumBitBtn("批量划入", this);
  hbtnFundOutBatch = new TLumBitBtn("批量划出", this);
  StaticText2 = NewEchoText(this, 150);
  StaticText2->setMinimumWidth(240);
  stworkgroupout = NewEchoText(this, 150);
  stbalanceout = NewEchoText(this, 150, true);
  stxtEnableBalaOut = NewEchoText(this, 150, true);
  stworkgroupin = NewEchoText(this, 150);
  stbalancein = NewEchoText(this, 150, true);
  stxtEnableBalaIn = NewEchoText(this, 150, true);
  stbalance = NewEchoText(this, 150, true);

  ChainTabOrder({cboProjectout, cboWorkgroupout, cboprojectin, cboworkgroupin, edtBalance, edtsummary, LumBitBtn1,
                 LumBitBtn2, hbtnFundInBatch, hbtnFundOutBatch});

  auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
  auto* left = new QGroupBox(this);
  auto* leftGrid = new QGridLayout(left);
  // The captions repeat for both sides. The source's 当前资金 row shows the transfer limit from
  // cboWorkgroupoutValidate, not the account's current cash.
  const std::pair<const char*, TLumStaticText*> echoes[] = {
      {"转出帐号：", stworkgroupout}, {"当前资金：", stbalanceout}, {"可用资金：", stxtEnableBalaOut},
      {"转入帐号：", stworkgroupin},  {"当前资金：", stbalancein},  {"可用资金：", stxtEnableBalaIn},
      {"内转金额：", stbalance}};
  int r = 0;
  for (const auto& [caption, text] : echoes) {
    leftGrid->addWidget(label(caption), r, 0);
    leftGrid->addWidget(text, r++, 1);
  }
  auto* right = new QGroupBox(this);
  auto* rightGrid = new QGridLayout(right);
  const std::pair<const char*, QWidget*> inputs[] = {
      {"转出项目：", cboProjectout}, {"转出帐号：", cboWorkgroupout}, {"转入项目：", cboprojectin},
      {"转入帐号：", cboworkgroupin}, {"划转金额：", edtBalance},     {"大写金额：", StaticText2},
      {"备    注：", edtsummary}};
  r = 0;
  for (const auto& [caption, control] : inputs) {
    rightGrid->addWidget(label(caption), r, 0);
    rightGrid->addWidget(control, r++, 1);
  }
  auto* columns = new QHBoxLayout;
  columns->addWidget(left);
  // Only the input column stretches when the window widens.
  columns->addWidget(right, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(hbtnFundInBatch);
  buttons->addWidget(hbtnFundOutBatch);
  buttons->addStretch(1);
  buttons->addWidget(LumBitBtn1);
  buttons->addWidget(LumBitBtn2);
  auto* page = new QVBoxLayout(this);
  page->addLayout(columns);
  page->addLayout(buttons);

  NameObjects({
      {cboProjectout, "cboProjectout"}, {cboWorkgroupout, "cboWorkgroupout"}, {cboprojectin, "cboprojectin"},
      {cboworkgroupin, "cboworkgroupin"}, {edtBalance, "edtBalance"}, {edtsummary, "edtsummary"},
      {LumBitBtn1, "LumBitBtn1"}, {LumBitBtn2, "LumBitBtn2"}, {hbtnFundInBatch, "hbtnFundInBatch"},
      {hbtnFundOutBatch, "hbtnFundOutBatch"}, {StaticText2, "StaticText2"}, {stworkgroupout, "stworkgroupout"},
      {stbalanceout, "stbalanceout"}, {stxtEnableBalaOut, "stxtEnableBalaOut"}, {stworkgroupin, "stworkgroupin"},
      {stbalancein, "stbalancein"}, {stxtEnableBalaIn, "stxtEnableBalaIn"}, {stbalance, "stbalance"}});
  resize(640, 330);
}

void TfrmFundNZ::BindHandlers() {
  cboProjectout->OnValidate = [this](QWidget* s, bool& a) { cboProjectoutValidate(s, a); };
  cboprojectin->OnValidate = [this](QWidget* s, bool& a) { cboprojectinValidate(s, a); };
  cboWorkgroupout->OnValidate = [this](QWidget* s, bool& a) { cboWorkgroupoutValidate(s, a); };
  cboworkgroupin->OnValidate = [this](QWidget* s, bool& a) { cboworkgroupinValidate(s, a); };
  edtBalance->OnValidate = [this](QWidget* s, bool& a) { edtBalanceValidate(s, a); };
  edtBalance->OnExit = [this](QWidget* s) { edtBalanceExit(s); };
  LumBitBtn1->OnClick = [this](QWidget* s) { LumBitBtn1Click(s); };
  LumBitBtn2->OnClick = [this](QWidget* s) { LumBitBtn2Click(s); };
  hbtnFundInBatch->OnClick = [this](QWidget* s) { hbtnFundInBatchClick(s); };
  hbtnFundOutBatch->OnClick = [this](QWidget* s) { hbtnFundOutBatchClick(s); };
}

void TfrmFundNZ::FormCreate() {
  ResetInputMethods(this);
  std::vector<std::string> list;
  Context().Operators->FillOpProjects(list, "|");
  // Both sides offer the same operator projects, so a transfer may stay inside one project.
  cboProjectout->SetItems(list, true);
  cboprojectin->SetItems(list, true);
}

void TfrmFundNZ::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmFundNZ::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

// Keeps the chosen account across a project change: its value is read before the list is refilled
// and offered to SelectValue afterwards, so account 1001 stays chosen if the new project lists it
// too.
void TfrmFundNZ::FillAccounts(TLumComboBox* project, TLumComboBox* accounts) {
  const std::string kept = accounts->GetAsString();
  ListProjectAccounts(project, accounts);
  if (!kept.empty()) accounts->SelectValue(kept);
  accounts->Reset();
}

void TfrmFundNZ::cboProjectoutValidate(QWidget*, bool& Accept) {
  if (cboProjectout->GetAsString().empty()) {
    ShowErrorBox("请选择转出项目的编号!");
    Accept = false;
    return;
  }
  FillAccounts(cboProjectout, cboWorkgroupout);
}

void TfrmFundNZ::cboprojectinValidate(QWidget*, bool& Accept) {
  if (cboprojectin->GetAsString().empty()) {
    ShowErrorBox("请选择转入项目的编号!");
    Accept = false;
    return;
  }
  FillAccounts(cboprojectin, cboworkgroupin);
}

void TfrmFundNZ::cboWorkgroupoutValidate(QWidget*, bool& Accept) {
  stworkgroupout->SetCaption({});
  if (cboWorkgroupout->GetAsString().empty()) {
    ShowErrorBox("请选择转出资金帐号！");
    Accept = false;
    return;
  }
  TWorkgroup& account = Workgroup();
  // The limit is kept in sourceLimit_ here, so confirming needs no further read of the source
  // account.
  account.SetWorkgroup(cboWorkgroupout->GetAsInteger());
  stworkgroupout->SetCaption(account.WorkgroupName());
  try {
    account.Asset.Refresh();
    const double available = account.Asset.enable_balance;
    // With switch (-1, 1, 15) on, the limit is the account's available cash; otherwise it is the
    // account's balance within the source project.
    sourceLimit_ = Context().Switches->IsSwitchOn(-1, 1, 15)
                       ? available
                       : TWorkgroup::ReadProjectGroupBalance(cboProjectout->GetAsInteger(), account.l_workgroup_id);
    stbalanceout->SetCaption(FloatAsComma(sourceLimit_));
    stxtEnableBalaOut->SetCaption(FloatAsComma(available));
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    Accept = false;
    return;
  }
  // The status is tested last; AccountStatusRefusal gives an empty text for a status that may
  // transfer.
  const std::string refusal = AccountStatusRefusal(account.c_workgroup_status);
  if (refusal.empty()) return;
  ShowErrorBox(refusal);
  Accept = false;
}

void TfrmFundNZ::cboworkgroupinValidate(QWidget*, bool& Accept) {
  stworkgroupin->SetCaption({});
  if (cboworkgroupin->GetAsString().empty()) {
    ShowErrorBox("请选择转入资金帐号！");
    Accept = false;
    return;
  }
  TWorkgroup& account = Workgroup();
  account.SetWorkgroup(cboworkgroupin->GetAsInteger());
  stworkgroupin->SetCaption(account.WorkgroupName());
  stbalancein->SetCaption(FloatAsComma(account.CurrentBalance()));
  stxtEnableBalaIn->SetCaption(FloatAsComma(account.EnableBalance()));
  const std::string refusal = AccountStatusRefusal(account.c_workgroup_status);
  if (refusal.empty()) return;
  ShowErrorBox(refusal);
  Accept = false;
}

void TfrmFundNZ::edtBalanceValidate(QWidget*, bool&) {
  // Never refuses; the amount is only echoed and the remark reset.
  stbalance->SetCaption(FloatAsComma(edtBalance->GetAsFloat()));
  edtsummary->Reset();
}

void TfrmFundNZ::edtBalanceExit(QWidget*) { StaticText2->SetCaption(FloatToCCurrency(edtBalance->GetAsFloat())); }

// Runs the leave validation of each input that is still pending, in screen order, so a project is
// settled before its account. The first refusal takes the focus and stops the confirm.
bool TfrmFundNZ::ValidatePending() {
  for (TLumInput* input : std::initializer_list<TLumInput*>{cboProjectout, cboWorkgroupout, cboprojectin,
                                                            cboworkgroupin, edtBalance}) {
    if (!input->Pending()) continue;
    if (!input->RunLeave()) {
      input->Widget()->setFocus(Qt::OtherFocusReason);
      return false;
    }
  }
  return true;
}

bool TfrmFundNZ::Review() {
  // Cleared on each call, so a former review's reviewer and prefix never reach a booking made
  // without review.
  reviewer_ = 0;
  prefix_.clear();
  if (!Context().Switches->IsSwitchOn(-1, 1, 9)) return true;
  return RunCashReview(reviewer_, prefix_);
}

void TfrmFundNZ::LumBitBtn1Click(QWidget*) {
  if (!ValidatePending()) return;
  const double amount = edtBalance->GetAsFloat();
  // The amount as sent (two decimals) must move something from the source.
  if (!(RoundDecimal(amount, 2) > 0)) {
    ShowErrorBox("划转金额必须大于0");
    edtBalance->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Every check of the amount comes before the reviewer is asked.
  if (amount - 0.00000001 > sourceLimit_) {
    // Reached only when the amount exceeds the limit by more than 1e-8, so an amount equal to the
    // limit, such as 100.00 against 100.00, passes despite float noise.
    ShowErrorBox("转出帐户资金余额不足，操作失败！");
    return;
  }
  if (!Review()) return;
  // Both legs in one transaction: a refused deposit leaves the withdrawal
  // unbooked too, so the inputs may be confirmed again as they stand.
  const TCurrency cents = ToCurrency(amount);
  // Both legs carry the same cents. Only the deposit's remark carries the review prefix; the
  // withdrawal keeps the bare remark.
  const std::vector<TCashLine> legs = {
      {cboProjectout->GetAsInteger(), cboWorkgroupout->GetAsInteger(), kWithdrawal, cents, edtsummary->Text()},
      {cboprojectin->GetAsInteger(), cboworkgroupin->GetAsInteger(), kDeposit, cents, prefix_ + edtsummary->Text()}};
  if (!BookCashLines(legs)) {
    ShowErrorBox("操作失败！");
    return;
  }
  ShowInfoBox("操作成功！");
  // The seven echoes and the amount are cleared, and the source project combo is reset and focused
  // so the next transfer starts there.
  for (TLumStaticText* text :
       {stworkgroupout, stbalanceout, stxtEnableBalaOut, stworkgroupin, stbalancein, stxtEnableBalaIn, stbalance})
    text->SetCaption({});
  edtBalance->Clear();
  cboProjectout->Reset();
  cboProjectout->setFocus(Qt::OtherFocusReason);
}

void TfrmFundNZ::LumBitBtn2Click(QWidget*) { CloseWindow(); }

void TfrmFundNZ::hbtnFundInBatchClick(QWidget*) { RunBatch(TNZBatch::In); }

void TfrmFundNZ::hbtnFundOutBatchClick(QWidget*) { RunBatch(TNZBatch::Out); }

void TfrmFundNZ::RunBatch(TNZBatch batch) {
  // The review comes before any file is chosen, and its prefix serves every row of the run.
  if (!Review()) return;
  const std::string path = FileDialogs().OpenFile("打开", "电子表格 (*.xls *.xlsx)", {});
  if (path.empty()) return;
  TSheetReader sheet;
  try {
    sheet.Open(path);
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return;
  }
  // FindNZHeader reads cells through the lambda; Complete and NZHeaderMissing judge the header for
  // the batch direction.
  const TNZHeader header = FindNZHeader([&](int r, int c) { return sheet.Cell(r, c); });
  if (!header.Complete(batch)) {
    ShowErrorBox(NZHeaderMissing(batch));
    return;
  }
  const bool in = batch == TNZBatch::In;
  // Data start on the row after the header row.
  const int first = header.row + 1;
  const std::string firstNo = sheet.Cell(first, header.zjzh);
  TNZAccounts accounts;
  std::string stopNote;
  // A sheet without rows has nothing to confirm and ends as a run does.
  if (!Trim(firstNo).empty()) {
    // Both accounts of the first row are looked up; only the branch account
    // is shown. A cell with a control character is left to the row loop.
    auto lookUp = [&accounts](const std::string& guestNo) {
      return HasControlCharacter(guestNo) ? 0 : accounts.Account(Trim(guestNo));
    };
    const std::int32_t firstAccount = lookUp(firstNo);
    // The bank account is looked up only to fill the cache; its result is dropped.
    lookUp(sheet.Cell(first, header.yhzh));
    // Inward batches use full-width punctuation in their questions, outward ones ASCII.
    const char* colon = in ? "：" : ":";
    if (!AskYesNo(std::string("系统为你找到的第一条记录中,客户号是") + colon + Trim(firstNo) +
                  "\r\n对应的资金帐号是" + colon + std::to_string(firstAccount) + ",确认要批量划转吗？"))
      return;
    // The guard is taken after the question, so declining returns before the buttons are touched
    // and nothing is regenerated.
    TRunGuard guard(this, {LumBitBtn1, hbtnFundInBatch, hbtnFundOutBatch});
    if (!guard.Started()) return;
    std::int64_t total = 0;
    // Rows are counted up to the first empty account cell, the same stop the booking loop uses, so
    // the progress total matches the rows walked.
    for (int row = first; !Trim(sheet.Cell(row, header.zjzh)).empty(); ++row) ++total;
    for (int row = first; !Trim(sheet.Cell(row, header.zjzh)).empty(); ++row) {
      ShowProgress("正在处理第" + std::to_string(row) + "行", {}, row - first, total);
      // A false from BookRow means the operator chose to stop, and that row is then not counted by
      // Advance.
      if (!BookRow(batch, sheet, header, row, accounts)) break;
      guard.Advance(row - first + 1, total, "第" + std::to_string(row) + "行");
      // The pump comes after each row, so a stop request ends the run between rows.
      if (!guard.Pump()) break;
    }
    HideProgress();
    stopNote = guard.StopNote();
  }
  // Every run that gets here reaches the regeneration, including an empty sheet or a stopped run.
  ShowInfoBox(stopNote.empty() ? "批量内部资金划转完毕！" : "批量内部资金划转完毕！\r\n" + stopNote);
  RegenerateAssetGroupFigures();
}

bool TfrmFundNZ::BookRow(TNZBatch batch, const TSheetReader& sheet, const TNZHeader& header, int row,
                         TNZAccounts& lookUp) {
  const bool in = batch == TNZBatch::In;
  // Inward batches name the row in their messages and use full-width punctuation.
  const std::string rowText = in ? "第" + std::to_string(row) + "行:" : "";
  const char* colon = in ? "：" : ":";
  const char* comma = in ? "，" : ",";
  const std::string branchNo = Trim(sheet.Cell(row, header.zjzh));
  const std::string bankNo = Trim(sheet.Cell(row, header.yhzh));
  const std::string kind = Trim(sheet.Cell(row, header.hkfs));
  // Asks whether to go on, and the answer becomes BookRow's result: Yes skips the row, No ends the
  // run.
  auto continueAfterError = [&] {
    return AskYesNo("批量内部资金划转出错！" + rowText + "营业部帐号的客户号" + colon + branchNo + "，要继续吗？");
  };
  // NZAmountColumn picks the amount cell for the direction and kind. A result of 0 books nothing,
  // but that is checked only after both accounts have projects.
  const int amountColumn = NZAmountColumn(batch, kind, header);
  const std::string amountText = amountColumn > 0 ? sheet.Cell(row, amountColumn) : std::string();
  // A control character in any cell sends the row to the question before any lookup.
  if (HasControlCharacter(branchNo) || HasControlCharacter(bankNo) || HasControlCharacter(kind) ||
      HasControlCharacter(amountText))
    return continueAfterError();

  // Index 0 is the branch side (ZJZH) and 1 the bank side (YHZH); the projects array follows the
  // same order.
  const std::int32_t accounts[2] = {lookUp.Account(branchNo), lookUp.Account(bankNo)};
  std::int32_t projects[2] = {0, 0};
  for (int side = 0; side < 2; ++side) {
    projects[side] = lookUp.FirstProject(accounts[side]);
    // The first side without a project ends the row with a question whose answer decides whether
    // the run goes on; the row itself is never booked.
    if (projects[side] != 0) continue;
    const std::string text = rowText + (side == 0 ? "营业部帐号的客户号" : "银行帐号的客户号") + colon +
                             (side == 0 ? branchNo : bankNo) + comma + "资金账户" + colon +
                             std::to_string(accounts[side]) + comma + "没有找到所属项目！要继续吗？";
    return AskYesNo(text);
  }
  // With no amount column, the row is skipped without a question.
  if (amountColumn == 0) return true;
  const auto amount = NZAmount(amountText);
  // An unreadable amount asks the same question as any other error.
  if (!amount) return continueAfterError();
  // The legs of a row are booked together or not at all; a reviewed run
  // names its reviewer in every line's remark.
  std::vector<TCashLine> lines;
  for (const TNZLeg& leg : NZRowLegs(batch, kind, *amount)) {
    // Each leg books on the account and first project of its side. Every remark carries the review
    // prefix, which is empty when no review ran.
    const int side = leg.branch ? 0 : 1;
    lines.push_back({projects[side], accounts[side], leg.flag, ToCurrency(leg.amount), prefix_ + leg.remark});
  }
  // A refused booking books none of the row's legs and asks whether to go on.
  return BookCashLines(lines) || continueAfterError();
}

}  // namespace lum
