/*
 * A window that books a cash movement into one fund account and lists the cash journal. The
 * constructor builds the controls, binds the handlers, fills the lists and runs the first journal
 * query. Choosing a project refills the account list. Choosing an account shows its balances and
 * checks its status. Leaving the amount tests it against the available cash for decreasing flags.
 * Confirming revalidates pending inputs, may ask for a reviewer, books the movement and may print
 * a voucher from the new serial. It then refreshes the journal. testedAccount_/testedFlag_,
 * reviewer_, serialNo_ and the three name caches are shared state between these steps.
 */
#include "module/windows/cash/fund_cq.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "host/controls/grid/treelist.h"
#include "host/controls/host_ui.h"
#include "host/controls/print/table_print.h"
#include "host/dictionary.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "module/business/business_calls.h"
#include "module/refdata/workgroup.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "module/server/sql.h"
#include "module/util/format/format.h"
#include "module/util/report/report_prt.h"
#include "module/windows/cash/cash_rules.h"
#include "module/windows/cash/fund_cq_check.h"
#include "module/windows/common/form_parts.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {
namespace {

constexpr const char* kFormName = "TfrmFundCQ";
constexpr const char* kGridName = "dxTlZJCQPrint";
constexpr const char* kVoucherSection = "XJCQ";
// The only flag a third-party depository account may still book while switch (4, 21) is off.
constexpr std::int32_t kBranchFee = 20323;

// The key under which the journal grid's layout is saved on close and loaded when the grid is set
// up.
std::string RegistryKey() { return std::string("Kestova\\Veltrane2.0\\") + kFormName + "\\" + kGridName; }

// Joins the ids of CashBusinessFlags, e.g. "20300,20301,…,20323", for the journal filter.
std::string AllFlags() {
  std::string out;
  for (const std::string& item : CashBusinessFlags()) out += (out.empty() ? "" : ",") + GetField(item, 0, '|');
  return out;
}

// A figure without thousands separators.
std::string Plain(const std::string& text) { return RemoveCommas(Trim(text)); }

}  // namespace

const std::vector<std::string>& CashBusinessFlags() {
  // Each item is "id|caption". It is a function-local static, so every caller gets the same
  // vector.
  static const std::vector<std::string> flags = {
      "20300|增加资金", "20301|减少资金", "20304|增加盈亏资金", "20305|减少盈亏资金", "20306|利息收入",
      "20310|内部转帐存", "20311|内部转帐取", "20312|资金蓝补",     "20313|资金红冲",     "20323|营业部收费"};
  return flags;
}

// The voucher section must have a numeric Count and a key L1 to L<Count>. Example: Count 3 needs
// L1, L2 and L3. A Count of 0 or less passes with no keys checked. A missing or non-numeric Count
// returns its raw text in the message.
std::string CashVoucherLayoutRefusal(const TReportPrt& report) {
  const std::string countText = report.ReadKey(kVoucherSection, "Count").value_or("");
  const auto count = ParseInteger(Trim(countText));
  if (!count) return "读取打印功能项数目出错！(" + countText + ")";
  for (std::int64_t i = 1; i <= *count; ++i) {
    const std::string key = "L" + std::to_string(i);
    if (!report.ReadKey(kVoucherSection, key)) return "配置文件中找不到配置字段：" + key;
  }
  return {};
}

void SetCashJournalQuery(TdxTreeList& grid, const TCashJournalQuery& q) {
  // The date field's description differs only when the list starts on today's date.
  const bool today = q.from == q.today;
  CashJournalFilter filter = q;
  // The filter always carries the ids of every offered flag as well as the chosen ones.
  filter.allFlags = AllFlags();
  const CashGridQuery query = CashJournalQuery(filter);
  // The grid is deactivated before its query parts change, and PopList reactivates it.
  grid.SetActive(false);
  grid.SetTableName(query.table);
  grid.SetSelectList(query.select);
  // The order of these fields must match the select list. The last four are raw ids and the
  // serial, read for the name lookups in dxTlZJCQPrintCalcFields.
  grid.SetFieldList({today ? "l_date|ftString|?" : "l_date|ftString|", "l_op_code|ftString",
                     "l_workgroup_id|ftString", "l_busin_flag|ftString", "en_occur_balance|ftString",
                     "en_post_balance|ftString", "vc_summary|ftString", "vc_workgroup_name|ftString",
                     "l_serial_no|ftString", "ml_op_code|ftString", "ml_workgroup_id|ftString",
                     "ml_busin_flag|ftString"});
  grid.SetCondition({query.condition});
  grid.SetOrderFields(query.order);
}

TfrmFundCQ::TfrmFundCQ(QWidget* parent) : TLumForm(parent) {
  // Order matters. Handlers are bound before FormCreate, whose PopList activates the grid and
  // needs OnCalcFields in place for the first rows.
  BuildControls();
  BindHandlers();
  FormCreate();
}

TfrmFundCQ::~TfrmFundCQ() = default;

void TfrmFundCQ::BuildControls() {
  SetCaption("帐号资金存取");
  SetHelpTopic("帐号资金存取.htm");
  SetBorderStyle(TBorderStyle::Single);
  cboProject = NewCaptionedCombo(this, "项目编号：", 200);
  cboWorkgroup = NewCaptionedCombo(this, "资金帐号：", 200);
  cboDirect = NewCaptionedCombo(this, "操作方向：", 200);
  edtAmount = new TLumEdit(this);
  edtAmount->SetCaption("发生金额");
  edtAmount->SetKind(TEditKind::String);
  edtAmount->SetAllowEmpty(false);
  // The amount is edited as a string, so ParseDouble in the handlers does the numeric checks.
  edtAmount->SetMax(10000000000.01);
  edtSummary = new TLumEdit(this);
  edtSummary->SetCaption("备注：");
  edtSummary->SetAllowEmpty(true);
  // Holds the dictionary remarks. Choosing one overwrites the summary text in lumcboremarkChange.
  lumcboremark = NewCaptionedCombo(this, "", 200);
  LumBitBtn1 = new TLumBitBtn("确定", this);
  LumBitBtn1->SetConfirm(true);
  LumBitBtn2 = new TLumBitBtn("取消", this);
  LumBitBtn2->SetCancel(true);
  LumBitBtn3 = new TLumBitBtn("帮助", this);

  chkGroup = new TLumCheckCombo(this);
  chkGroup->SetCaption("资金帐号：");
  chkGroup->setMinimumWidth(160);
  chkBusinFlag = new TLumCheckCombo(this);
  chkBusinFlag->SetCaption("业务标志：");
  chkBusinFlag->setMinimumWidth(160);
  LumEdit1 = NewDateEdit(this, "日期：");
  LumEdit2 = NewDateEdit(this, "日期：");
  for (TLumEdit* date : {LumEdit1, LumEdit2}) date->setFixedWidth(100);
  cboOp = NewCaptionedCombo(this, "操作员：", 200);
  cboOp->setMinimumWidth(160);
  SpeedButton1 = new TLumBitBtn("打   印", this);
  SpeedButton2 = new TLumBitBtn("确   定", this);
  SpeedButton3 = new TLumBitBtn("保   存", this);
  SpeedButton4 = new TLumBitBtn("设   置", this);
  dxTlZJCQPrint = new TdxTreeList(this);

  StaticText1 = NewEchoText(this, 150);
  stxtCurrentBala = NewEchoText(this, 150, true);
  stxtEnableBala = NewEchoText(this, 150, true);
  StcTxtFetchBalance = NewEchoText(this, 150, true);
  StaticText3 = NewEchoText(this, 150);
  StaticText4 = NewEchoText(this, 150, true);
  StaticText2 = NewEchoText(this, 150);
  StaticText2->setMinimumWidth(260);

  // Tab order runs through the booking inputs first and then the journal filters.
  ChainTabOrder({cboProject, cboWorkgroup, cboDirect, edtAmount, edtSummary, lumcboremark, LumBitBtn1, LumBitBtn2,
                 LumBitBtn3, chkGroup, chkBusinFlag, LumEdit1, LumEdit2, cboOp, SpeedButton2, SpeedButton1,
                 SpeedButton3, SpeedButton4, dxTlZJCQPrint});

  auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
  auto* query = new QHBoxLayout;
  query->addWidget(label("资金帐号："));
  query->addWidget(chkGroup, 1);
  query->addWidget(label("业务标志："));
  query->addWidget(chkBusinFlag, 1);
  query->addWidget(label("操作员："));
  query->addWidget(cboOp, 1);
  auto* queryButtons = new QHBoxLayout;
  queryButtons->addWidget(label("日期："));
  queryButtons->addWidget(LumEdit1);
  queryButtons->addWidget(label("-"));
  queryButtons->addWidget(LumEdit2);
  queryButtons->addStretch(1);
  for (QWidget* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4}) queryButtons->addWidget(b);
  auto* journal = new QGroupBox(QStringLiteral("资金存取流水"), this);
  auto* journalPage = new QVBoxLayout(journal);
  journalPage->addLayout(query);
  journalPage->addLayout(queryButtons);
  journalPage->addWidget(dxTlZJCQPrint, 1);

  auto* left = new QGroupBox(this);
  auto* leftGrid = new QGridLayout(left);
  // The left box echoes the chosen account and the booking. These captions are what PrintVoucher
  // reads back before ClearStaticTexts empties them.
  const std::pair<const char*, TLumStaticText*> echoes[] = {
      {"资金帐号：", StaticText1},    {"当前资金：", stxtCurrentBala}, {"可用资金：", stxtEnableBala},
      {"可取资金：", StcTxtFetchBalance}, {"操作方向：", StaticText3},  {"存取金额：", StaticText4}};
  int r = 0;
  for (const auto& [caption, text] : echoes) {
    leftGrid->addWidget(label(caption), r, 0);
    leftGrid->addWidget(text, r++, 1);
  }
  auto* right = new QGroupBox(this);
  auto* rightGrid = new QGridLayout(right);
  const std::pair<const char*, QWidget*> inputs[] = {{"项目编号：", cboProject}, {"资金帐号：", cboWorkgroup},
                                                     {"操作方向：", cboDirect},  {"调整金额：", edtAmount},
                                                     {"金额大写：", StaticText2}, {"备注：", edtSummary},
                                                     {"", lumcboremark}};
  r = 0;
  for (const auto& [caption, control] : inputs) {
    rightGrid->addWidget(label(caption), r, 0);
    rightGrid->addWidget(control, r++, 1);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(LumBitBtn1);
  buttons->addWidget(LumBitBtn2);
  buttons->addWidget(LumBitBtn3);
  // The button row spans both columns below the last input row.
  rightGrid->addLayout(buttons, r, 0, 1, 2);
  auto* booking = new QHBoxLayout;
  booking->addWidget(left);
  booking->addWidget(right, 1);
  auto* page = new QVBoxLayout(this);
  page->addWidget(journal, 1);
  page->addLayout(booking);

  NameObjects({
      {cboProject, "cboProject"}, {cboWorkgroup, "cboWorkgroup"}, {cboDirect, "cboDirect"}, {edtAmount, "edtAmount"},
      {edtSummary, "edtSummary"}, {lumcboremark, "lumcboremark"}, {LumBitBtn1, "LumBitBtn1"},
      {LumBitBtn2, "LumBitBtn2"}, {LumBitBtn3, "LumBitBtn3"}, {StaticText1, "StaticText1"},
      {StaticText2, "StaticText2"}, {StaticText3, "StaticText3"}, {StaticText4, "StaticText4"},
      {stxtCurrentBala, "stxtCurrentBala"}, {stxtEnableBala, "stxtEnableBala"},
      {StcTxtFetchBalance, "StcTxtFetchBalance"}, {chkGroup, "chkGroup"}, {chkBusinFlag, "chkBusinFlag"},
      {LumEdit1, "LumEdit1"}, {LumEdit2, "LumEdit2"}, {cboOp, "cboOp"}, {SpeedButton1, "SpeedButton1"},
      {SpeedButton2, "SpeedButton2"}, {SpeedButton3, "SpeedButton3"}, {SpeedButton4, "SpeedButton4"},
      {dxTlZJCQPrint, "dxTlZJCQPrint"}});
  resize(900, 640);
}

void TfrmFundCQ::BindHandlers() {
  cboProject->OnValidate = [this](QWidget* s, bool& a) { cboProjectValidate(s, a); };
  cboWorkgroup->OnValidate = [this](QWidget* s, bool& a) { cboWorkgroupValidate(s, a); };
  cboDirect->OnExit = [this](QWidget* s) { cboDirectExit(s); };
  edtAmount->OnExit = [this](QWidget* s) { edtAmountExit(s); };
  edtAmount->OnValidate = [this](QWidget* s, bool& a) { edtAmountValidate(s, a); };
  // Leaving the summary re-echoes the amount too.
  edtSummary->OnExit = [this](QWidget* s) { edtAmountExit(s); };
  lumcboremark->OnChange = [this](QWidget* s) { lumcboremarkChange(s); };
  LumBitBtn1->OnClick = [this](QWidget* s) { LumBitBtn1Click(s); };
  LumBitBtn2->OnClick = [this](QWidget* s) { LumBitBtn2Click(s); };
  LumBitBtn3->OnClick = [this](QWidget* s) { LumBitBtn3Click(s); };
  SpeedButton1->OnClick = [this](QWidget* s) { SpeedButton1Click(s); };
  SpeedButton2->OnClick = [this](QWidget* s) { SpeedButton2Click(s); };
  SpeedButton3->OnClick = [this](QWidget* s) { SpeedButton3Click(s); };
  SpeedButton4->OnClick = [this](QWidget* s) { SpeedButton4Click(s); };
  dxTlZJCQPrint->OnCalcFields = [this](QWidget* s, int row) { dxTlZJCQPrintCalcFields(s, row); };
}

void TfrmFundCQ::FormCreate() {
  ResetInputMethods(this);
  std::vector<std::string> list;
  // The same list vector is reused for projects, accounts and remarks.
  Context().Operators->FillOpProjects(list, "|");
  cboProject->SetItems(list, true);
  cboDirect->SetItems(CashBusinessFlags(), true);
  chkBusinFlag->SetItems(CashBusinessFlags());
  edtAmount->SetText("0");
  // Both date bounds start at today, so the first list shows today's journal.
  LumEdit1->SetText(std::to_string(GetDate()));
  LumEdit2->SetText(LumEdit1->Text());
  cboOp->SetItems({"1|只打印自己的操作流水", "2|打印全部有权限帐号"});
  // The default shows all permitted accounts, not only the operator's own movements.
  cboOp->SelectValue("2");
  Context().Operators->FillOpWorkgroups(list, "|");
  chkGroup->SetItems(list);
  // Columns must exist, and the saved layout must be loaded, before PopList activates the grid.
  InitList();
  dxTlZJCQPrint->SetAutoScroll(false);
  PopList();
  // A dictionary failure is shown and leaves the remark list empty. The window still opens.
  try {
    Context().Dictionary->FillItems(100016, list, "|");
  } catch (const Error& e) {
    list.clear();
    ShowErrorBox(e.what());
  }
  lumcboremark->SetItems(list);
}

void TfrmFundCQ::FormClose() {
  // layoutSaved_ keeps a second close event from saving the layout again.
  if (!layoutSaved_) {
    layoutSaved_ = true;
    dxTlZJCQPrint->SaveToRegistry(RegistryKey());
    dxTlZJCQPrint->SaveSetUpToIni(kFormName, HostIniPath().toStdString());
  }
  // Marks the window to be destroyed once the close completes.
  setAttribute(Qt::WA_DeleteOnClose);
}

void TfrmFundCQ::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

void TfrmFundCQ::InitList() {
  const std::pair<const char*, const char*> columns[] = {
      {"l_date", "日期"},         {"l_op_code", "操作员"},          {"l_workgroup_id", "资金帐号"},
      {"l_busin_flag", "业务标志"}, {"en_occur_balance", "发生金额"}, {"en_post_balance", "后资金额"},
      {"vc_summary", "备注"},     {"vc_workgroup_name", "帐号名称"}, {"l_serial_no", "流水号"}};
  int tag = 0;
  for (const auto& [field, caption] : columns) {
    // Only the two amount columns are right-aligned. The summary is 120 wide and the rest 80.
    const bool amount = field == std::string("en_occur_balance") || field == std::string("en_post_balance");
    const Qt::Alignment align = amount ? Qt::AlignRight : Qt::AlignLeft;
    dxTlZJCQPrint->CreateColumn(field, caption, field == std::string("vc_summary") ? 120 : 80, ++tag, -1, align, align);
  }
  dxTlZJCQPrint->ColumnByField("en_occur_balance")->SetSummable(true);
  dxTlZJCQPrint->SetMaskChar('|');
  dxTlZJCQPrint->SetRowSelect(true);
  // The saved layout is loaded after the columns are created, so it can override their defaults.
  dxTlZJCQPrint->LoadFromRegistry(RegistryKey());
  dxTlZJCQPrint->LoadSetUpToIni(kFormName, HostIniPath().toStdString());
}

void TfrmFundCQ::PopList() {
  TCashJournalQuery q;
  q.opCode = Context().OpCode;
  q.today = GetDate();
  q.from = LumEdit1->GetAsInteger();
  q.to = LumEdit2->GetAsInteger();
  q.accounts = chkGroup->GetFItems();
  q.flags = chkBusinFlag->GetFItems();
  q.ownOnly = cboOp->GetAsString() == "1";
  SetCashJournalQuery(*dxTlZJCQPrint, q);
  // The caches are emptied on every requery, so names changed since the last query are looked up
  // again.
  opNames_.clear();
  accountNames_.clear();
  flagNames_.clear();
  dxTlZJCQPrint->SetClientConnection(Context().CommClient);
  dxTlZJCQPrint->SetActive(true);
}

// Runs for each row the grid reads. An id text is looked up once per query and then served from
// its cache. An id that does not parse is looked up as 0.
void TfrmFundCQ::dxTlZJCQPrintCalcFields(QWidget*, int row) {
  TdxTreeList& g = *dxTlZJCQPrint;
  auto lookUp = [&](std::map<std::string, std::string>& cache, const char* idField, const char* shownField,
                    const auto& name) {
    const std::string id = g.GetFieldByName(row, idField);
    auto it = cache.find(id);
    if (it == cache.end()) {
      const auto value = static_cast<std::int32_t>(ParseInteger(id).value_or(0));
      it = cache.emplace(id, name(value)).first;
    }
    g.SetFieldByName(row, shownField, it->second);
  };
  lookUp(opNames_, "ml_op_code", "l_op_code", [](std::int32_t id) { return Context().Operators->GetOperatorName(id); });
  lookUp(accountNames_, "ml_workgroup_id", "vc_workgroup_name",
         [](std::int32_t id) { return Workgroup().QueryWorkgroupName(id); });
  lookUp(flagNames_, "ml_busin_flag", "l_busin_flag",
         [](std::int32_t id) { return Context().BusinFlags->GetBusinCaption(id); });
  // The amounts show with thousands separators and two decimals.
  for (const char* field : {"en_occur_balance", "en_post_balance"}) {
    double value = 0;
    // A figure that does not parse is left as read.
    if (ParseGridNumber(g.GetFieldByName(row, field), value)) g.SetFieldByName(row, field, FloatAsComma(value, 2));
  }
}

void TfrmFundCQ::cboProjectValidate(QWidget*, bool& Accept) {
  if (cboProject->GetAsString().empty()) {
    ShowErrorBox("请选择项目编号!");
    Accept = false;
    return;
  }
  // The chosen account is kept and selected again when the refilled list still holds it.
  const std::string kept = cboWorkgroup->GetAsString();
  std::vector<std::string> list;
  Context().Operators->FillOpProjectWorkgroups(Context().OpCode, cboProject->GetAsInteger(), list,
                                               std::string(1, cboWorkgroup->MaskChar()), "", " ");
  cboWorkgroup->SetItems(list, true);
  if (!kept.empty()) cboWorkgroup->SelectValue(kept);
  // As in ValidatePending, Reset leaves the account to be validated again under the new project.
  cboWorkgroup->Reset();
}

void TfrmFundCQ::cboWorkgroupValidate(QWidget*, bool& Accept) {
  // Balances are cleared first, so an empty account shows none. A refused status still shows the
  // balances it read.
  stxtCurrentBala->SetCaption({});
  stxtEnableBala->SetCaption({});
  StcTxtFetchBalance->SetCaption({});
  if (cboWorkgroup->GetAsString().empty()) {
    ShowErrorBox("请选择资金帐号！");
    Accept = false;
    return;
  }
  TWorkgroup& account = Workgroup();
  account.SetWorkgroup(cboWorkgroup->GetAsInteger());
  StaticText1->SetCaption(account.WorkgroupName());
  stxtEnableBala->SetCaption(FloatAsComma(account.EnableBalance()));
  StcTxtFetchBalance->SetCaption(FloatAsComma(account.FetchBalance()));
  stxtCurrentBala->SetCaption(FloatAsComma(account.CurrentBalance()));
  // The status is checked after the balances are shown, so a frozen or closed account shows its
  // figures but cannot be accepted.
  const std::string refusal = AccountStatusRefusal(account.c_workgroup_status);
  if (refusal.empty()) return;
  ShowErrorBox(refusal);
  Accept = false;
}

void TfrmFundCQ::cboDirectExit(QWidget*) { StaticText3->SetCaption(cboDirect->GetAsString2()); }

void TfrmFundCQ::edtAmountExit(QWidget*) {
  const std::string text = Trim(edtAmount->Text());
  // Empty or unparsable text leaves the previous echoes in place.
  if (text.empty()) return;
  const auto amount = ParseDouble(text);
  if (!amount) return;
  // StaticText2 holds the amount in words ("金额大写"), which the voucher prints.
  StaticText2->SetCaption(FloatToCCurrency(*amount));
  StaticText4->SetCaption(FloatAsComma(*amount));
}

void TfrmFundCQ::edtAmountValidate(QWidget*, bool& Accept) {
  const auto amount = ParseDouble(Trim(edtAmount->Text()));
  if (!amount) {
    ShowErrorBox("金额输入非法！");
    edtAmount->setFocus(Qt::OtherFocusReason);
    Accept = false;
    return;
  }
  // The flag gives the direction; the amount only its size.
  if (!(RoundDecimal(*amount, 2) > 0)) {
    ShowErrorBox("发生金额必须大于0");
    edtAmount->setFocus(Qt::OtherFocusReason);
    Accept = false;
    return;
  }
  TWorkgroup& account = Workgroup();
  account.SetWorkgroup(cboWorkgroup->GetAsInteger());
  // Recorded so ValidatePending can tell when the account or flag changed after this amount was
  // accepted.
  testedAccount_ = cboWorkgroup->GetAsInteger();
  testedFlag_ = cboDirect->GetAsInteger();
  const double available = account.EnableBalance();
  // The difference is read to six places so that binary noise cannot push
  // an amount exactly 0.005 above the balance over the tolerance.
  if (!(RoundDecimal(*amount - available, 6) > 0.005) || !IsDecreasingFlag(cboDirect->GetAsInteger())) return;
  // Switch (1, 15) on lets the operator accept a negative balance. Off, the amount is refused.
  if (Context().Switches->IsSwitchOn(-1, 1, 15)) {
    if (!AskYesNo("资金发生额大于资金余额，将使资金余额变成负数，确认该操作吗？")) Accept = false;
    return;
  }
  ShowErrorBox("资金发生额大于资金余额，系统开关控制资金余额不能变成负数!");
  edtAmount->setFocus(Qt::OtherFocusReason);
  Accept = false;
}

void TfrmFundCQ::lumcboremarkChange(QWidget*) {
  edtSummary->SetText(lumcboremark->GetAsString() + lumcboremark->GetAsString2());
}

bool TfrmFundCQ::ValidatePending() {
  // Inputs are checked in this order. The first pending input that fails its leave check gets the
  // focus and stops the booking.
  for (TLumInput* input : std::initializer_list<TLumInput*>{cboProject, cboWorkgroup, cboDirect, edtAmount}) {
    // An amount accepted under another account or flag is tested again.
    if (input == edtAmount &&
        (cboWorkgroup->GetAsInteger() != testedAccount_ || cboDirect->GetAsInteger() != testedFlag_))
      edtAmount->Reset();
    if (!input->Pending()) continue;
    if (!input->RunLeave()) {
      input->Widget()->setFocus(Qt::OtherFocusReason);
      return false;
    }
  }
  return true;
}

bool TfrmFundCQ::IsSfcgGroup(std::int32_t account) {
  // An account is a third-party depository account when the bank depository query returns any row
  // for it.
  auto reply = DirectQuery(BankDepositorySql(account));
  return reply->GetSection(0).RowCount() > 0;
}

void TfrmFundCQ::LumBitBtn1Click(QWidget*) {
  if (!ValidatePending()) return;
  // Cleared on every confirm, so a voucher never names a reviewer from an earlier booking.
  reviewer_ = 0;
  std::string prefix;
  if (Context().Switches->IsSwitchOn(-1, 1, 9)) {
    std::int32_t reviewer = 0;
    // With switch (1, 9) on, a refused or cancelled review stops the booking. The review's prefix
    // is put in front of the remark.
    if (!RunCashReview(reviewer, prefix)) return;
    reviewer_ = reviewer;
  }
  const std::int32_t project = cboProject->GetAsInteger();
  const std::int32_t account = cboWorkgroup->GetAsInteger();
  const std::int32_t flag = cboDirect->GetAsInteger();
  if (!Context().Switches->IsSwitchOn(-1, 4, 21) && IsSfcgGroup(account) && flag != kBranchFee) {
    ShowErrorBox("三方存管帐户不允许资金类操作,请确认！");
    return;
  }
  const double amount = edtAmount->GetAsFloat();  // the value the confirm checked
  const std::string remark = prefix + edtSummary->Text();
  std::int32_t serial = 0;
  // The amount goes as four-decimal currency (12.34 → 123400) dated today. serial receives the new
  // journal serial.
  if (BookCashMovement(project, account, "", remark, flag, GetDate(), ToCurrency(amount), 1, serial)) {
    serialNo_ = serial;
    ShowInfoBox("操作成功！");
    // The voucher is printed before ClearStaticTexts, because it reads the available balance and
    // the amount in words from those echoes.
    if (Context().Switches->GetSwitch(-1, 1, 13, false)) PrintVoucher(account, edtSummary->Text());
    cboProject->setFocus(Qt::OtherFocusReason);
    edtAmount->SetText("0");
    ClearStaticTexts();
  } else {
    ShowErrorBox("操作失败！");
  }
  // On success and on failure alike, the journal is refreshed and the four inputs are reset, so
  // the next confirm validates them again.
  PopList();
  for (TLumInput* input : std::initializer_list<TLumInput*>{cboProject, cboWorkgroup, cboDirect, edtAmount})
    input->Reset();
}

void TfrmFundCQ::PrintVoucher(std::int32_t account, const std::string& remark) {
  try {
    TReportPrt& report = CreateReportPrt(fmt::AppDir() + "uservouczc.ini");
    // The layout is checked before any query, so a broken voucher configuration prints nothing.
    const std::string refusal = CashVoucherLayoutRefusal(report);
    if (!refusal.empty()) {
      ShowErrorBox(refusal);
      return;
    }
    auto reply = DirectQuery(CashVoucherSql(serialNo_, account));
    TUnpackSection& row = reply->GetSection(0);
    std::string name, time, occur = "0", company, caption;
    // Without a matching row, the occurrence stays "0" and the names stay empty.
    if (row.RowCount() > 0) {
      row.First();
      name = Trim(row.FieldByName("vc_workgroup_name").AsString());
      time = row.FieldByName("l_time").AsString();
      occur = row.FieldByName("en_occur_balance").AsString();
      company = Trim(row.FieldByName("vc_company_name").AsString());
      caption = Trim(row.FieldByName("vc_busin_caption").AsString());
    }
    const std::string pre = Plain(stxtEnableBala->Caption());
    // The post balance is the occurrence plus the available balance shown before booking. Example:
    // "1,000.00" becomes "1000.00", and an occurrence of "200" gives 1200.00.
    const double post = ParseDouble(occur).value_or(0) + ParseDouble(pre).value_or(0);
    report.SetValue("space", " ");
    report.SetValue("project", cboProject->GetAsString());
    report.SetValue("workgroup", cboWorkgroup->GetAsString());
    report.SetValue("workgroup_name", name);
    report.SetValue("serial_no", std::to_string(serialNo_));
    report.SetValue("occur_balance", occur);
    report.SetValue("balance_capital", Plain(StaticText2->Caption()));
    report.SetValue("pre_balance", pre);
    report.SetValue("post_balance", FormatFixed(post, 2));
    report.SetValue("remark", remark);
    report.SetValue("operator_no", std::to_string(Context().OpCode));
    // The reviewer is printed only when a review supplied one.
    if (reviewer_ != 0) report.SetValue("check_operator", std::to_string(reviewer_));
    report.SetValue("time", time);
    report.SetValue("date", std::to_string(GetDate()));
    report.SetValue("company_name", company);
    report.SetValue("busin_caption", caption);
    report.BeginDoc();
    report.PrintHeader(kVoucherSection);
    report.PrintBody(kVoucherSection);
    report.PrintFooter(kVoucherSection);
    report.EndDoc();
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
  }
}

void TfrmFundCQ::LumBitBtn2Click(QWidget*) { CloseWindow(); }

void TfrmFundCQ::LumBitBtn3Click(QWidget*) { ShowHelpTopic(HelpTopic()); }

void TfrmFundCQ::SpeedButton1Click(QWidget*) {
  // Prints the journal grid under the operator code and the window caption with the saved print
  // setup.
  dxTlZJCQPrint->LumPrint(std::to_string(Context().OpCode), Caption(), kFormName, HostIniPath().toStdString());
}

// Requeries with the current filters.
void TfrmFundCQ::SpeedButton2Click(QWidget*) { PopList(); }

// Writes all rows of the journal grid to a file.
void TfrmFundCQ::SpeedButton3Click(QWidget*) { dxTlZJCQPrint->SaveAllToFile(); }

// Edits the print setup kept under this window's name in the host ini.
void TfrmFundCQ::SpeedButton4Click(QWidget*) { dxTlZJCQPrint->LumPrintSetUp(kFormName, HostIniPath().toStdString()); }

}  // namespace lum
