/*
 * Builds and drives a form that calculates a settlement reserve for each account and freezes it,
 * and also lists reserve freezes so they can be cancelled. The constructor lays out the controls
 * and wires their handlers to the member methods. It then runs FormCreate, which fills the project
 * list, reads the previous month's trading-day count and loads the current freeze list. A
 * calculation (business call 6357) fills the result grid held by bkFund_ and enables hbbOk;
 * entering any calculation input disables hbbOk again. Freezing and cancelling walk grid rows from
 * last to first and then reload the list. currentMode_ records whether the list shows current or
 * historical freezes, and a list click enables cancelling only in current mode.
 */
#include "module/windows/cash/bak_fund_frozen.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "host/controls/host_ui.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "module/business/business_calls.h"
#include "module/refdata/project.h"
#include "module/refdata/workgroup.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "module/server/sql.h"
#include "module/util/grid/class_dx_tree.h"
#include "module/windows/cash/cash_freeze_rules.h"
#include "module/windows/cash/freeze_records.h"
#include "module/windows/common/form_parts.h"
#include "host/request.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {
namespace {

// Grid cells hold formatted numbers, so commas are stripped before parsing and unparsable text
// counts as 0; for example "1,234.50" gives 1234.5 and "" gives 0.
double NumberOf(const std::string& text) { return ParseDouble(RemoveCommas(text)).value_or(0); }

// "操作失败！" CR LF "失败n笔" after failures, else `success`.
void ShowWalkResult(int failures, const char* success) {
  if (failures == 0)
    ShowInfoBox(success);
  else
    ShowErrorBox("操作失败！\r\n失败" + std::to_string(failures) + "笔");
}

}  // namespace

// Reloads of the current list pass no end, so end takes the header default of 0.
void SetReserveFreezeQuery(TdxTreeList& grid, std::int32_t opCode, bool history, std::int32_t date,
                           std::int32_t end) {
  SetFreezeRecordQuery(grid, ReserveFreezeQuery(opCode, history, date, end));
}

// Order matters: the handlers bound in BindHandlers need the controls BuildControls creates, and
// FormCreate fills and queries those same controls.
TfrmBakFundFrozen::TfrmBakFundFrozen(QWidget* parent) : TLumForm(parent) {
  BuildControls();
  BindHandlers();
  FormCreate();
}

// FormDestroy resets bkFund_ and returns early once it is null, so the layout is saved at most
// once.
TfrmBakFundFrozen::~TfrmBakFundFrozen() { FormDestroy(); }

std::string TfrmBakFundFrozen::RegistryKey() const {
  // The same key is read in FormCreate and written in FormDestroy, so the result grid's column
  // layout carries over from one opening to the next.
  return "Kestova\\Veltrane2.0\\TfrmBakFundFrozen\\dxtlRealDealSum";
}

void TfrmBakFundFrozen::BuildControls() {
  SetCaption("清算备付金冻结解冻");
  SetHelpTopic("帐号项目资金冻结解冻.htm");
  SetBorderStyle(TBorderStyle::Single);

  hcmbProject = new TLumCheckCombo(this);
  hcmbProject->SetCaption("项目编号：");
  hcmbProject->SetAllowEmpty(false);
  hcmbWorkgroup = new TLumCheckCombo(this);
  hcmbWorkgroup->SetCaption("自营资金帐号：");
  hcmbWorkgroup->SetAllowEmpty(false);
  cboDirect = new TLumComboBox(this);
  cboDirect->SetCaption("操作方向：");
  edtRate = new TLumEdit(this);
  edtRate->SetCaption("备付金比例：");
  edtRate->SetKind(TEditKind::Numeric);
  edtRate->SetNumericPrec(3);
  edtRate->SetAllowEmpty(false);
  edtTradeDays = new TLumEdit(this);
  edtTradeDays->SetCaption("上月交易天数：");
  edtTradeDays->SetKind(TEditKind::Integer);
  edtTradeDays->setEnabled(false);
  edtDQDate = NewDateEdit(this, "到期日期：");
  edtDQDate->SetAllowEmpty(false);
  edtSummary = new TLumEdit(this);
  edtSummary->SetCaption("备注：");
  edtSummary->SetText(kReserveFreezeRemark);
  edtSummary->setEnabled(false);
  hbbCal = new TLumBitBtn("计算备付金", this);
  hbbCal->SetConfirm(true);
  hbbOk = new TLumBitBtn("确定", this);
  // hbbOk stays disabled until hbbCalClick has loaded results, and InputEnter disables it again.
  hbbOk->setEnabled(false);
  hbbNo = new TLumBitBtn("取消", this);
  hbbNo->SetCancel(true);
  dxtlBkFund = new TdxTreeList(this);
  dxlDJJDLst = new TdxTreeList(this);
  edtDate = NewDateEdit(this, "查询截止到期日");
  btnCancel = new TLumBitBtn("冻结取消", this);
  btnCancel->setEnabled(false);
  // FormCreate hides this group, so the first click on btnQry only reveals the date range.
  grpHistory = new QGroupBox(QStringLiteral("查询历史（已到期冻结记录）"), this);
  hedtDateStart = new TLumEdit(grpHistory);
  hedtDateStart->SetCaption("开始日期");
  hedtDateStart->SetKind(TEditKind::Date);
  hedtDateEnd = new TLumEdit(grpHistory);
  hedtDateEnd->SetCaption("结束日期");
  hedtDateEnd->SetKind(TEditKind::Date);
  btnQry = new TLumBitBtn("查询历史", this);
  ChainTabOrder({hcmbProject, hcmbWorkgroup, cboDirect, edtRate, edtTradeDays, edtDQDate, edtSummary, hbbCal, hbbOk,
                 hbbNo, edtDate, btnCancel, hedtDateStart, hedtDateEnd, btnQry});

  // Seven caption/control pairs fill a two-column grid: pair i goes to row i/2, with its label in
  // column (i%2)*2 and its control one column to the right. For example, i=5 (edtDQDate) lands on
  // row 2 with the label in column 2 and the control in column 3, and i=6 (edtSummary) starts row
  // 3 alone.
  auto* inputs = new QGridLayout;
  const std::pair<const char*, QWidget*> cells[] = {
      {"项目编号：", hcmbProject}, {"自营资金帐号：", hcmbWorkgroup}, {"操作方向：", cboDirect},
      {"备付金比例：", edtRate},   {"上月交易天数：", edtTradeDays},  {"到期日期：", edtDQDate},
      {"备注：", edtSummary}};
  int i = 0;
  for (const auto& [caption, control] : cells) {
    inputs->addWidget(new QLabel(QString::fromUtf8(caption), this), i / 2, (i % 2) * 2);
    inputs->addWidget(control, i / 2, (i % 2) * 2 + 1);
    ++i;
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QWidget* b : {static_cast<QWidget*>(hbbCal), static_cast<QWidget*>(hbbOk), static_cast<QWidget*>(hbbNo)})
    buttons->addWidget(b);
  auto* history = new QHBoxLayout(grpHistory);
  history->addWidget(new QLabel(QStringLiteral("开始日期"), grpHistory));
  history->addWidget(hedtDateStart);
  history->addWidget(new QLabel(QStringLiteral("结束日期"), grpHistory));
  history->addWidget(hedtDateEnd);
  auto* listBar = new QHBoxLayout;
  listBar->addWidget(new QLabel(QStringLiteral("查询截止到期日"), this));
  listBar->addWidget(edtDate);
  listBar->addWidget(btnCancel);
  listBar->addWidget(grpHistory);
  listBar->addWidget(btnQry);
  listBar->addStretch(1);
  // Both grids get stretch factor 1, so they share any extra height equally, while the input grid,
  // the button row and the list bar keep their natural heights.
  auto* page = new QVBoxLayout(this);
  page->addLayout(inputs);
  page->addLayout(buttons);
  page->addWidget(dxtlBkFund, 1);
  page->addLayout(listBar);
  page->addWidget(dxlDJJDLst, 1);

  NameObjects({
      {hcmbProject, "hcmbProject"}, {hcmbWorkgroup, "hcmbWorkgroup"}, {cboDirect, "cboDirect"}, {edtRate, "edtRate"},
      {edtTradeDays, "edtTradeDays"}, {edtDQDate, "edtDQDate"}, {edtSummary, "edtSummary"}, {hbbCal, "hbbCal"},
      {hbbOk, "hbbOk"}, {hbbNo, "hbbNo"}, {dxtlBkFund, "dxtlBkFund"}, {dxlDJJDLst, "dxlDJJDLst"}, {edtDate, "edtDate"},
      {btnCancel, "btnCancel"}, {grpHistory, "grpHistory"}, {hedtDateStart, "hedtDateStart"},
      {hedtDateEnd, "hedtDateEnd"}, {btnQry, "btnQry"}});
  // Cancelling a freeze needs no project: the list and its buttons are
  // reached from an empty project without its checks.
  for (QWidget* area : std::initializer_list<QWidget*>{dxlDJJDLst, edtDate, btnCancel, grpHistory, btnQry})
    MarkIndependentArea(area);
  resize(760, 560);
}

void TfrmBakFundFrozen::BindHandlers() {
  hcmbProject->OnValidate = [this](QWidget* s, bool& a) { hcmbProjectValidate(s, a); };
  hcmbWorkgroup->OnValidate = [this](QWidget* s, bool& a) { hcmbWorkgroupValidate(s, a); };
  cboDirect->OnValidate = [this](QWidget* s, bool& a) { cboDirectValidate(s, a); };
  edtDQDate->OnValidate = [this](QWidget* s, bool& a) { edtDQDateValidate(s, a); };
  // Only these five inputs disable hbbOk on entry. edtTradeDays and edtSummary are disabled
  // controls, and the list-panel inputs take no part in the calculation.
  for (TLumInput* input : std::initializer_list<TLumInput*>{hcmbProject, hcmbWorkgroup, cboDirect, edtRate, edtDQDate})
    input->OnEnter = [this](QWidget* s) { InputEnter(s); };
  hbbCal->OnClick = [this](QWidget* s) { hbbCalClick(s); };
  hbbOk->OnClick = [this](QWidget* s) { hbbOkClick(s); };
  hbbNo->OnClick = [this](QWidget* s) { hbbNoClick(s); };
  // The list grid fills its display names row by row through ShowFreezeRecordNames.
  dxlDJJDLst->OnCalcFields = [this](QWidget* s, int row) { dxlDJJDLstCalcFields(s, row); };
  dxlDJJDLst->OnClick = [this](QWidget* s) { dxlDJJDLstClick(s); };
  dxlDJJDLst->OnKeyDown = [this](QWidget* s, int& key) { dxlDJJDLstKeyDown(s, key); };
  btnCancel->OnClick = [this](QWidget* s) { btnCancelClick(s); };
  edtDate->OnExit = [this](QWidget* s) { edtDateExit(s); };
  btnQry->OnClick = [this](QWidget* s) { btnQryClick(s); };
}

void TfrmBakFundFrozen::FormCreate() {
  ResetInputMethods(this);
  currentMode_ = true;
  std::vector<std::string> projects;
  // Projects are filled as strings joined with "|", the same separator cboDirect uses below.
  Context().Operators->FillOpProjects(projects, "|");
  hcmbProject->SetItems(projects);
  // This single direction is the only option, and hbbOkClick sends its integer value as the freeze
  // flag to BailFreeze.
  cboDirect->SetItems({"20400|资金冻结"}, true);
  edtRate->SetText("0.2");

  // bkFund_ wraps dxtlBkFund; FormDestroy uses it being non-null as the sign that the layout still
  // needs saving.
  bkFund_ = std::make_unique<TClassDxTree>(dxtlBkFund);
  const std::string today = std::to_string(TodayInt());
  edtDQDate->SetText(today);
  edtDate->SetText(today);
  const struct {
    const char* field;
    const char* caption;
    const char* kind;
  } columns[] = {{"l_project_id", "项目编号", "C"},        {"l_workgroup_id", "资金帐号", "C"},
                 {"vc_workgroup_name", "帐号简称", "C"},   {"en_current_balance", "可用资金", "F"},
                 {"en_lastmonth_trade", "上月买入金额", "F"}, {"l_begin_date", "上月交易开始日期", "C"},
                 {"l_end_date", "上月交易结束日期", "C"},  {"en_bk_fund", "备付金额", "F"}};
  // hbbOkClick later reads the fields en_current_balance, en_bk_fund, l_project_id and
  // l_workgroup_id back by these names, so renaming a field here breaks the freeze walk.
  for (const auto& c : columns) bkFund_->AddColumn(c.field, c.caption, true, 0, -1, 100, 2, c.kind);
  bkFund_->AddRawColumns();
  dxtlBkFund->SetShowFooter(true);
  dxtlBkFund->IsExistFooterCell = [](TdxTreeListColumn*) { return true; };
  dxtlBkFund->SetMultiSelect(true);
  // The layout is loaded after the columns are added, so the saved settings apply to existing
  // columns.
  dxtlBkFund->LoadFromRegistry(RegistryKey());

  // The previous month's bounds are kept for every later calculation. Dividing the yyyymm-dd first
  // day by 100 drops the day digits and leaves yyyymm for the trading-day query.
  const TMonthRange month = PreviousMonth(TodayInt());
  monthFirst_ = month.first;
  monthLast_ = month.last;
  // A failed trading-day query is only shown and does not stop window creation; with no result row
  // the count shows "0".
  try {
    auto reply = DirectQuery(TradingDaysSql(std::to_string(month.first / 100)));
    TUnpackSection& s = reply->GetSection(0);
    edtTradeDays->SetText(s.Eof() ? "0" : s.FieldByName("iCount").AsString());
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }

  SetUpFreezeRecordGrid(*dxlDJJDLst, "操作日期");
  // The client connection is set before LoadCurrentList activates the grid's query.
  dxlDJJDLst->SetClientConnection(Context().CommClient);
  LoadCurrentList(edtDQDate->GetAsInteger());
  hedtDateStart->SetText(today);
  hedtDateEnd->SetText(today);
  grpHistory->hide();
}

void TfrmBakFundFrozen::FormShow() { hcmbProject->setFocus(Qt::OtherFocusReason); }

void TfrmBakFundFrozen::showEvent(QShowEvent* event) {
  TLumForm::showEvent(event);
  FormShow();
}

// With WA_DeleteOnClose set, closing the form deletes it, so the destructor and FormDestroy run.
void TfrmBakFundFrozen::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmBakFundFrozen::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

void TfrmBakFundFrozen::FormDestroy() {
  if (!bkFund_) return;
  dxtlBkFund->SaveToRegistry(RegistryKey());
  bkFund_.reset();
}

// btnCancel is disabled after each reload because the old selection is gone, so a cancel needs a
// fresh click on the new list.
void TfrmBakFundFrozen::LoadCurrentList(std::int32_t date) {
  SetReserveFreezeQuery(*dxlDJJDLst, Context().OpCode, false, date);
  dxlDJJDLst->SetActive(true);
  btnCancel->setEnabled(false);
}

// The workgroup list is rebuilt from the ticked projects each time the project is validated; an
// empty result rejects the project and shows the reason on the status line.
void TfrmBakFundFrozen::hcmbProjectValidate(QWidget*, bool& Accept) {
  std::vector<std::string> list;
  ProjectargS().FillEmployeeWorkgroups(hcmbProject->GetFItems(), list, "|");
  hcmbWorkgroup->SetItems(list);
  hcmbWorkgroup->Reset();
  if (!list.empty()) return;
  ShowStatusReason("项目" + hcmbProject->GetFItems() + "没有自营资金帐号");
  Accept = false;
}

// Each validation resets the next input, so changing an earlier value forces the later ones to be
// entered again.
void TfrmBakFundFrozen::hcmbWorkgroupValidate(QWidget*, bool&) { cboDirect->Reset(); }
void TfrmBakFundFrozen::cboDirectValidate(QWidget*, bool&) { edtRate->Reset(); }
void TfrmBakFundFrozen::edtDQDateValidate(QWidget*, bool&) { edtSummary->Reset(); }

void TfrmBakFundFrozen::InputEnter(QWidget*) { hbbOk->setEnabled(false); }

// hbbOk is disabled first, so if CallBusiness throws it stays disabled and no stale grid can be
// frozen.
void TfrmBakFundFrozen::hbbCalClick(QWidget*) {
  hbbOk->setEnabled(false);
  TPack pack(true);
  TPackSection& p = pack.GetSection(0);
  BeginBusinessRequest(p, 7);
  // The seven field names and the seven AddValue calls after AddHeaderValues must stay in the same
  // order, since values are matched to fields by position.
  for (const char* name : {"vc_validproject", "vc_validworkgroup", "en_rate", "l_flag", "l_trade_days",
                           "l_begin_date", "l_end_date"})
    p.AddField(name);
  AddHeaderValues(p);
  p.AddValue(hcmbProject->GetFItems());
  p.AddValue(hcmbWorkgroup->GetFItems());
  p.AddValue(edtRate->Text());
  p.AddValue(cboDirect->GetAsString());
  p.AddValue(edtTradeDays->Text());
  p.AddValue(monthFirst_);
  p.AddValue(monthLast_);
  auto reply = CallBusiness(6357, pack);
  // The reply's first section replaces the result rows.
  bkFund_->LoadRows(reply->GetSection(0));
  hbbOk->setEnabled(true);
}

void TfrmBakFundFrozen::hbbOkClick(QWidget*) {
  if (Messages().Show(MsgKind::Question, "是否开始进行备付金冻结？", MsgButtons::YesNo, {}) != MsgResult::Yes)
    return;
  dxtlBkFund->SelectAll();
  const std::int32_t flag = cboDirect->GetAsInteger();
  const std::int32_t expiry = edtDQDate->GetAsInteger();
  int failures = 0;
  // Rows are walked from last to first, reading each row's cells by index and column name.
  for (int row = dxtlBkFund->GetCount() - 1; row >= 0; --row) {
    const double available = NumberOf(bkFund_->GetCellValueAt(row, "en_current_balance"));
    const double reserve = NumberOf(bkFund_->GetCellValueAt(row, "en_bk_fund"));
    // Rows with a zero reserve, or with available cash below the reserve, are skipped and not
    // counted as failures. Amounts are compared in Cents, so a reserve of 500.00 against 499.99
    // available is skipped.
    if (Cents(reserve) == 0 || Cents(available) < Cents(reserve)) continue;
    const std::string account = bkFund_->GetCellValueAt(row, "l_workgroup_id");
    // An unparsable project or account id is sent as 0; a true result means the freeze succeeded
    // and moves on to the next row.
    if (BailFreeze(static_cast<std::int32_t>(ParseInteger(bkFund_->GetCellValueAt(row, "l_project_id")).value_or(0)),
                   static_cast<std::int32_t>(ParseInteger(account).value_or(0)), flag, expiry, edtSummary->Text(),
                   reserve))
      continue;
    ++failures;
    // Answering No stops the walk at this row, but the failures counted so far are still reported
    // below.
    if (Messages().Show(MsgKind::Question, "操作失败！资金帐号" + account + "冻结失败\r\n是否继续？",
                        MsgButtons::YesNo, {}) != MsgResult::Yes)
      break;
  }
  ShowWalkResult(failures, "备付金冻结操作成功！");
  hcmbProject->Reset();
  // The list is reloaded up to the expiry date just used, so the new freezes appear.
  LoadCurrentList(edtDQDate->GetAsInteger());
  hbbOk->setEnabled(false);
}

void TfrmBakFundFrozen::hbbNoClick(QWidget*) { CloseWindow(); }

void TfrmBakFundFrozen::dxlDJJDLstCalcFields(QWidget*, int row) { ShowFreezeRecordNames(*dxlDJJDLst, row); }

void TfrmBakFundFrozen::dxlDJJDLstClick(QWidget*) {
  // In history mode the click leaves btnCancel disabled, so archived freezes cannot be cancelled.
  if (currentMode_) btnCancel->setEnabled(true);
}

// Setting Key to 0 swallows every key pressed in the list grid.
void TfrmBakFundFrozen::dxlDJJDLstKeyDown(QWidget*, int& Key) { Key = 0; }

void TfrmBakFundFrozen::btnCancelClick(QWidget*) {
  // After a Yes, an empty list returns silently.
  if (Messages().Show(MsgKind::Question, "确实要取消此业务吗？", MsgButtons::YesNo, {}) != MsgResult::Yes ||
      dxlDJJDLst->GetCount() == 0)
    return;
  std::vector<int> rows;
  // Selected node indices are sorted and then walked from highest to lowest.
  for (const TdxTreeListNode& node : dxlDJJDLst->SelectedNodes()) rows.push_back(node.Index);
  if (rows.empty()) {
    ShowInfoBox("请先选择记录！");
    return;
  }
  std::sort(rows.begin(), rows.end());
  int failures = 0;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    // Only rows whose mc_cash_back_flag is "1" are cancelled; other rows are skipped and not
    // counted as failures.
    if (dxlDJJDLst->GetFieldByName(*it, "mc_cash_back_flag") != "1") continue;
    const auto date = ParseInteger(dxlDJJDLst->GetFieldByName(*it, "l_date"));
    const auto serial = ParseInteger(dxlDJJDLst->GetFieldByName(*it, "l_serial_no"));
    // An unparsable date or serial number counts as a failure without any request being sent.
    if (!date || !serial || !CancelBail(static_cast<std::int32_t>(*date), static_cast<std::int32_t>(*serial)))
      ++failures;
  }
  ShowWalkResult(failures, "操作成功！");
  // The reload uses edtDQDate's date, not edtDate's.
  LoadCurrentList(edtDQDate->GetAsInteger());
  hcmbProject->Reset();
}

// Leaving edtDate returns to current mode: the list shows freezes up to that date and the history
// range is hidden.
void TfrmBakFundFrozen::edtDateExit(QWidget*) {
  LoadCurrentList(edtDate->GetAsInteger());
  grpHistory->hide();
  currentMode_ = true;
}

void TfrmBakFundFrozen::btnQryClick(QWidget*) {
  if (grpHistory->isHidden()) {
    grpHistory->show();
    return;
  }
  // After the first click, each click queries the archived freezes between the two history dates
  // and sets history mode, which stops list clicks from enabling btnCancel.
  SetReserveFreezeQuery(*dxlDJJDLst, Context().OpCode, true, hedtDateStart->GetAsInteger(),
                        hedtDateEnd->GetAsInteger());
  dxlDJJDLst->SetActive(true);
  btnCancel->setEnabled(false);
  currentMode_ = false;
}

}  // namespace lum
