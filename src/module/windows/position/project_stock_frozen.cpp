/*
 * Two tabs of project positions. The first freezes or unfreezes a security held for a project
 * account and lists freeze records. A single record in force can have its expiry changed or be
 * cancelled. The second books bonds into or out of the warehouse and lists warehouse holdings.
 * Inputs on each tab cascade: the project fills its accounts, the code fills seats, and the
 * account or seat refills the holders. Choosing a holder reads the position into the left column.
 * `FillHolders` and `FillSeats` both set the current workgroup held by `Workgroup()` before they
 * read it. The holder-mode switch and `fundHolders_` serve the first tab only, where the booked
 * holder comes from `ResolveHolder`.
 */
#include "module/windows/position/project_stock_frozen.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "host/controls/host_ui.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "host/securities.h"
#include "module/business/stock_freeze_calls.h"
#include "module/refdata/entrust.h"
#include "module/refdata/workgroup.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "module/server/sql.h"
#include "module/util/format/format.h"
#include "module/windows/common/position_rules.h"
#include "module/windows/common/stock_choice.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {
namespace {

// The freeze grid fetches `l_serial_no` and `c_stock_back_flag` besides its eleven visible
// columns. `SelectedRecord` and `dxtlFrozenDetailClick` read those two by field name.
const char* kFreezeFields[] = {"l_date",     "op_name",  "project_name",       "group_name", "vc_stockholder_id",
                               "vc_stock_code", "vc_seat_no", "l_bail_amount", "l_stock_expire_date", "flag_name",
                               "vc_summary", "l_serial_no", "c_stock_back_flag"};

}  // namespace

// Copies the table, select list and condition built for the operator into the grid. Rows arrive
// when the grid is activated by `LoadRecords`.
void SetStockFreezeRecordQuery(TdxTreeList& grid, std::int32_t opCode) {
  const TGridQueryParts query = StockFreezeRecordQuery(opCode);
  grid.SetTableName(query.table);
  grid.SetSelectList(query.select);
  grid.SetCondition(query.condition);
  grid.SetFieldList(std::vector<std::string>(std::begin(kFreezeFields), std::end(kFreezeFields)));
}

void SetBondWarehouseQuery(TdxTreeList& grid, std::int32_t opCode) {
  const TGridQueryParts query = BondWarehouseQuery(opCode);
  grid.SetTableName(query.table);
  grid.SetSelectList(query.select);
  grid.SetCondition(query.condition);
  // `vc_reserve` is fetched, but `FormCreate` creates no column for it.
  grid.SetFieldList({"l_project_id", "l_workgroup_id", "vc_stockholder_id", "vc_stock_code", "vc_seat_no",
                     "l_current_frozen_amount", "vc_reserve"});
}

std::string FreezeQuestion(const std::string& project, const std::string& account, const std::string& code,
                           const std::string& seat, const std::string* bs, const std::string& holder,
                           const std::string& direction, const std::string& amount, const std::string& expiry,
                           const std::string& remark) {
  // The question lists one input per line, joined by "\r\n", and ends with "确认此操作吗？".
  std::string q = "项目名称：" + project + "\r\n" + "资金账号：" + account + "\r\n" + "股票代码：" + code + "\r\n" +
                  "席位编号：" + seat + "\r\n";
  // With `bs` null the buy/sell line is left out entirely, which is how a security that needs no
  // direction is shown.
  if (bs) q += "买卖方向：" + *bs + "\r\n";
  return q + "股东代码：" + holder + "\r\n" + "操作方向：" + direction + "\r\n" + "调整数量：" + amount + "\r\n" +
         "到期日期：" + expiry + "\r\n" + "备        注：" + remark + "\r\n" + "确认此操作吗？";
}

// ------------------------------------------------------------------ window

TfrmProjectStockFrozen::TfrmProjectStockFrozen(QWidget* parent) : TLumForm(parent) {
  SetCaption("项目股票冻结解冻");
  SetHelpTopic("项目股票冻结解冻.htm");
  SetBorderStyle(TBorderStyle::Dialog);
  PageControl = new TLumPageControl(this);
  tsStockFrozen = new QWidget;
  tsBondWarehouse = new QWidget;
  PageControl->addTab(tsStockFrozen, QStringLiteral("股票冻结解冻"));
  PageControl->addTab(tsBondWarehouse, QStringLiteral("债券入库调整"));
  // Both pages are built before `BindHandlers`, which reaches into their widgets. `FormCreate`
  // runs last, once the handlers are in place.
  BuildFreezePage();
  BuildBondPage();
  auto* page = new QVBoxLayout(this);
  page->addWidget(PageControl);
  resize(900, 640);
  BindHandlers();
  FormCreate();
}

TfrmProjectStockFrozen::~TfrmProjectStockFrozen() = default;

namespace {

// The echo texts of both tabs are built here: bordered and at least 120 by 22 pixels.
TLumStaticText* Echo(QWidget* owner, const char* name) {
  auto* text = new TLumStaticText({}, owner);
  text->SetBorder(true);
  // Filled with the window's colour, so that the sunken frame's light right
  // and bottom edges show on the lighter page of a tab.
  text->setAutoFillBackground(true);
  text->setMinimumWidth(120);
  text->setMinimumHeight(22);
  text->setObjectName(QLatin1String(name));
  return text;
}

TLumComboBox* Combo(QWidget* owner, const char* caption, const char* name) {
  auto* box = new TLumComboBox(owner);
  box->SetCaption(caption);
  box->setMinimumWidth(170);
  box->setObjectName(QLatin1String(name));
  return box;
}

TLumEdit* Edit(QWidget* owner, const char* caption, const char* name) {
  auto* box = new TLumEdit(owner);
  box->SetCaption(caption);
  box->setObjectName(QLatin1String(name));
  return box;
}

TLumBitBtn* Button(QWidget* owner, const char* caption, const char* name) {
  auto* b = new TLumBitBtn(caption, owner);
  b->setObjectName(QLatin1String(name));
  return b;
}

// Sets the tab order pairwise along the list; a list shorter than two changes nothing.
void Order(const QList<QWidget*>& widgets) {
  for (int i = 1; i < widgets.size(); ++i) QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

}  // namespace

void TfrmProjectStockFrozen::BuildFreezePage() {
  QWidget* p = tsStockFrozen;
  cboProject = Combo(p, "项目编号", "cboProject");
  cboProject->SetValueWidth(60);
  cboGroup = Combo(p, "资金帐号", "cboGroup");
  cboGroup->SetValueWidth(60);
  edtStockCode = new TLumStockInput(p);
  edtStockCode->SetCaption("证券代码");
  edtStockCode->SetAllowEmpty(false);
  edtStockCode->setObjectName(QStringLiteral("edtStockCode"));
  cboSeatNo = Combo(p, "席位编号", "cboSeatNo");
  hcmbBS = Combo(p, "买卖方向", "hcmbBS");
  // Each item is "value|text". "无" carries an empty value, which is what is sent when no direction
  // applies.
  hcmbBS->SetItems({"|无", "1|买入", "2|卖出"});
  cboStockHolder = Combo(p, "股东帐号", "cboStockHolder");
  cboDirect = Combo(p, "操作方向", "cboDirect");
  cboDirect->SetItems({"1|股票冻结", "2|股票解冻"});
  edtAmount = Edit(p, "调整数量", "edtAmount");
  edtAmount->SetKind(TEditKind::Integer);
  edtAmount->SetMax(1000000000);
  edtAmount->SetAllowEmpty(false);
  // The edit's own empty message matches the one `edtAmountValidate` shows.
  edtAmount->SetEmptyMessage("调整数量不能为空", MsgKind::Information);
  edtDQDate = Edit(p, "到期日期", "edtDQDate");
  edtDQDate->SetKind(TEditKind::Date);
  // The expiry date is limited to eight characters, the length of the integer date `FormCreate`
  // writes into it.
  edtDQDate->SetMaxLength(8);
  edtDQDate->SetAllowEmpty(false);
  edtSummary = Edit(p, "备    注", "edtSummary");
  hbtnOK = Button(p, "确定[&O]", "hbtnOK");
  hbtnOK->SetConfirm(true);
  hbtnCancel = Button(p, "取消[&C]", "hbtnCancel");
  hbtnCancel->SetCancel(true);
  Order({cboProject, cboGroup, edtStockCode, cboSeatNo, hcmbBS, cboStockHolder, cboDirect, edtAmount, edtDQDate,
         edtSummary, hbtnOK, hbtnCancel});

  // The switch supplies the holder row's caption label, its button and its menu. They are stored
  // in the window's members and given object names.
  holderMode_ = new THolderModeSwitch(p, "股东帐号");
  Label11 = holderMode_->Label;
  Label11->setObjectName(QStringLiteral("Label11"));
  sbtnStockholder = holderMode_->Button;
  sbtnStockholder->setObjectName(QStringLiteral("sbtnStockholder"));
  pmStockholder = holderMode_->Menu;
  pmStockholder->setObjectName(QStringLiteral("pmStockholder"));
  stStockName = Echo(p, "stStockName");
  stStockName->SetBorder(false);
  stxtProjectNo = Echo(p, "stxtProjectNo");
  stxtWorkGroup = Echo(p, "stxtWorkGroup");
  stxtStockCode = Echo(p, "stxtStockCode");
  stxtSeatNo = Echo(p, "stxtSeatNo");
  stxtStockHolder = Echo(p, "stxtStockHolder");
  stxtCurAmount = Echo(p, "stxtCurAmount");
  stxtFrozenAmount = Echo(p, "stxtFrozenAmount");
  stxtUnFrozenAmount = Echo(p, "stxtUnFrozenAmount");
  stxtOpDirection = Echo(p, "stxtOpDirection");
  stxtOccurAmount = Echo(p, "stxtOccurAmount");
  // The buy/sell label and combo stay hidden until `edtStockCodeValidate` finds a security type
  // that needs a direction.
  lblBS = new QLabel(QStringLiteral("买卖方向"), p);

  // Each row pairs a left echo with its right input; the holder row uses the mode switch as its
  // right caption.
  TEchoRows rows(p);
  rows.Add(rows.Caption("项目名称"), stxtProjectNo, rows.Caption("项目编号"), cboProject);
  rows.Add("资金帐号", stxtWorkGroup, cboGroup);
  auto* stockCell = new QHBoxLayout;
  stockCell->addWidget(edtStockCode, 1);
  stockCell->addWidget(stStockName, 1);
  rows.Add(rows.Caption("证券代码"), stxtStockCode, rows.Caption("证券代码"), stockCell);
  rows.Add("席位编号", stxtSeatNo, cboSeatNo);
  rows.Add(nullptr, nullptr, lblBS, hcmbBS);
  rows.Add(rows.Caption("股东代码"), stxtStockHolder, holderMode_, cboStockHolder);
  rows.Add(rows.Caption("当前数量"), stxtCurAmount, rows.Caption("操作方向"), cboDirect);
  rows.Add(rows.Caption("冻结数量"), stxtFrozenAmount, rows.Caption("调整数量"), edtAmount);
  rows.Add(rows.Caption("解冻数量"), stxtUnFrozenAmount, rows.Caption("到期日期"), edtDQDate);
  rows.Add(rows.Caption("操作方向"), stxtOpDirection, rows.Caption("备    注"), edtSummary);
  auto* okCell = new QHBoxLayout;
  okCell->addStretch(1);
  okCell->addWidget(hbtnOK);
  okCell->addWidget(hbtnCancel);
  rows.Add(rows.Caption("调整数量"), stxtOccurAmount, nullptr, okCell);
  QGridLayout* grid = rows.Finish();

  dxtlFrozenDetail = new TdxTreeList(p);
  dxtlFrozenDetail->setObjectName(QStringLiteral("dxtlFrozenDetail"));
  dxtlFrozenDetail->SetRowSelect(true);
  hedtDQDate = Edit(p, "到期日期", "hedtDQDate");
  hedtDQDate->SetKind(TEditKind::Date);
  hedtDQDate->SetMaxLength(8);
  // The record bar's expiry may be left empty, but `hbtnConfirmClick` refuses a value that does
  // not parse as a number.
  hedtDQDate->SetAllowEmpty(true);
  hbtnConfirm = Button(p, "修改", "hbtnConfirm");
  lumbtnCancelFrozen = Button(p, "取消冻结", "lumbtnCancelFrozen");
  auto* recordBar = new QHBoxLayout;
  recordBar->addWidget(new QLabel(QStringLiteral("到期日期："), p));
  recordBar->addWidget(hedtDQDate);
  recordBar->addWidget(hbtnConfirm);
  recordBar->addWidget(lumbtnCancelFrozen);
  recordBar->addStretch(1);

  auto* layout = new QVBoxLayout(p);
  layout->addLayout(grid);
  layout->addLayout(recordBar);
  layout->addWidget(dxtlFrozenDetail, 1);
  // Both start hidden; `edtStockCodeValidate` sets their visibility together each time a code is
  // accepted.
  for (QWidget* w : {static_cast<QWidget*>(lblBS), static_cast<QWidget*>(hcmbBS)}) w->hide();
}

void TfrmProjectStockFrozen::BuildBondPage() {
  QWidget* p = tsBondWarehouse;
  cboProject2 = Combo(p, "项目编号", "cboProject2");
  cboProject2->SetValueWidth(60);
  cboGroup2 = Combo(p, "资金帐号", "cboGroup2");
  cboGroup2->SetValueWidth(60);
  edtStockCode2 = new TLumStockInput(p);
  edtStockCode2->SetCaption("证券代码");
  edtStockCode2->SetAllowEmpty(false);
  edtStockCode2->setObjectName(QStringLiteral("edtStockCode2"));
  cboSeatNo2 = Combo(p, "席位编号", "cboSeatNo2");
  cboStockHolder2 = Combo(p, "股东帐号", "cboStockHolder2");
  cboDirect2 = Combo(p, "操作方向", "cboDirect2");
  cboDirect2->SetItems({"1|债券入库", "2|债券出库"});
  edtAmount2 = Edit(p, "调整数量", "edtAmount2");
  edtAmount2->SetKind(TEditKind::Integer);
  edtAmount2->SetAllowEmpty(false);
  edtAmount2->SetMax(1000000000);
  edtSummary2 = Edit(p, "备    注", "edtSummary2");
  hbtnOK2 = Button(p, "确定[&O]", "hbtnOK2");
  hbtnOK2->SetConfirm(true);
  hbtnCancel2 = Button(p, "取消[&C]", "hbtnCancel2");
  hbtnCancel2->SetCancel(true);
  Order({cboProject2, cboGroup2, edtStockCode2, cboSeatNo2, cboStockHolder2, cboDirect2, edtAmount2, edtSummary2,
         hbtnOK2, hbtnCancel2});
  txtStockName2 = Echo(p, "txtStockName2");
  txtStockName2->SetBorder(false);
  txtProject = Echo(p, "txtProject");
  txtWorkgroup = Echo(p, "txtWorkgroup");
  txtStkCode = Echo(p, "txtStkCode");
  txtSeat = Echo(p, "txtSeat");
  txtStkHolder = Echo(p, "txtStkHolder");
  txtCurAmount = Echo(p, "txtCurAmount");
  txtEnableAmount = Echo(p, "txtEnableAmount");
  txtKN = Echo(p, "txtKN");
  txtFrnAmount = Echo(p, "txtFrnAmount");
  txtUnfrnAmount = Echo(p, "txtUnfrnAmount");
  txtDir = Echo(p, "txtDir");
  txtAmount = Echo(p, "txtAmount");

  TEchoRows rows(p);
  rows.Add(rows.Caption("项目名称"), txtProject, rows.Caption("项目编号"), cboProject2);
  rows.Add("资金帐号", txtWorkgroup, cboGroup2);
  auto* stockCell = new QHBoxLayout;
  stockCell->addWidget(edtStockCode2, 1);
  stockCell->addWidget(txtStockName2, 1);
  rows.Add(rows.Caption("证券代码"), txtStkCode, rows.Caption("证券代码"), stockCell);
  rows.Add("席位编号", txtSeat, cboSeatNo2);
  rows.Add(rows.Caption("股东代码"), txtStkHolder, rows.Caption("股东帐号"), cboStockHolder2);
  rows.Add(rows.Caption("当前数量"), txtCurAmount, rows.Caption("操作方向"), cboDirect2);
  rows.Add(rows.Caption("可用数量"), txtEnableAmount, rows.Caption("调整数量"), edtAmount2);
  rows.Add(rows.Caption("库内数量"), txtKN, rows.Caption("备    注"), edtSummary2);
  // The last four left echoes have no input beside them, so their right cells stay empty.
  rows.Add(rows.Caption("冻结数量"), txtFrnAmount, nullptr, static_cast<QWidget*>(nullptr));
  rows.Add(rows.Caption("解冻数量"), txtUnfrnAmount, nullptr, static_cast<QWidget*>(nullptr));
  rows.Add(rows.Caption("操作方向"), txtDir, nullptr, static_cast<QWidget*>(nullptr));
  auto* okCell = new QHBoxLayout;
  okCell->addStretch(1);
  okCell->addWidget(hbtnOK2);
  okCell->addWidget(hbtnCancel2);
  rows.Add(rows.Caption("调整数量"), txtAmount, nullptr, okCell);
  QGridLayout* grid = rows.Finish();

  dxtlBondSummary = new TdxTreeList(p);
  dxtlBondSummary->setObjectName(QStringLiteral("dxtlBondSummary"));
  dxtlBondSummary->SetRowSelect(true);
  auto* layout = new QVBoxLayout(p);
  layout->addLayout(grid);
  layout->addWidget(dxtlBondSummary, 1);
}

void TfrmProjectStockFrozen::BindHandlers() {
  cboProject->OnValidate = [this](QWidget* s, bool& a) { cboProjectValidate(s, a); };
  cboGroup->OnValidate = [this](QWidget* s, bool& a) { cboGroupValidate(s, a); };
  edtStockCode->OnValidate = [this](QWidget* s, bool& a) { edtStockCodeValidate(s, a); };
  edtStockCode->OnExit = [this](QWidget* s) { edtStockCodeExit(s); };
  cboSeatNo->OnValidate = [this](QWidget* s, bool& a) { cboSeatNoValidate(s, a); };
  hcmbBS->OnValidate = [this](QWidget* s, bool& a) { hcmbBSValidate(s, a); };
  cboStockHolder->OnValidate = [this](QWidget* s, bool& a) { cboStockHolderValidate(s, a); };
  cboDirect->OnExit = [this](QWidget* s) { cboDirectExit(s); };
  edtAmount->OnExit = [this](QWidget* s) { edtAmountExit(s); };
  edtAmount->OnValidate = [this](QWidget* s, bool& a) { edtAmountValidate(s, a); };
  hbtnOK->OnClick = [this](QWidget* s) { hbtnOKClick(s); };
  hbtnCancel->OnClick = [this](QWidget* s) { hbtnCancelClick(s); };
  // The grid click is routed through `InvokeSafely`. `dxtlFrozenDetailClick` reads grid fields by
  // row and may throw.
  dxtlFrozenDetail->OnClick = [this](QWidget* s) { InvokeSafely([&] { dxtlFrozenDetailClick(s); }); };
  hbtnConfirm->OnClick = [this](QWidget* s) { hbtnConfirmClick(s); };
  lumbtnCancelFrozen->OnClick = [this](QWidget* s) { lumbtnCancelFrozenClick(s); };
  connect(sbtnStockholder, &QToolButton::clicked, this, [this] { InvokeSafely([this] { sbtnStockholderClick(); }); });
  // Just before the menu opens, the switch marks the item of the current mode.
  connect(pmStockholder, &QMenu::aboutToShow, this, [this] { holderMode_->CheckCurrent(); });
  // Both menu items go to the same handler, which learns from `Sender` which item was chosen.
  for (QAction* item : {holderMode_->StockHolderItem, holderMode_->FundHolderItem})
    connect(item, &QAction::triggered, this, [this, item] { InvokeSafely([&] { mniStockholderClick(item); }); });

  cboProject2->OnValidate = [this](QWidget* s, bool& a) { cboProject2Validate(s, a); };
  cboGroup2->OnValidate = [this](QWidget* s, bool& a) { cboGroup2Validate(s, a); };
  edtStockCode2->OnValidate = [this](QWidget* s, bool& a) { edtStockCode2Validate(s, a); };
  edtStockCode2->OnExit = [this](QWidget* s) { edtStockCode2Exit(s); };
  cboSeatNo2->OnValidate = [this](QWidget* s, bool& a) { cboSeatNo2Validate(s, a); };
  cboStockHolder2->OnValidate = [this](QWidget* s, bool& a) { cboStockHolder2Validate(s, a); };
  cboDirect2->OnExit = [this](QWidget* s) { cboDirect2Exit(s); };
  edtAmount2->OnExit = [this](QWidget* s) { edtAmount2Exit(s); };
  hbtnOK2->OnClick = [this](QWidget* s) { hbtnOK2Click(s); };
  hbtnCancel2->OnClick = [this](QWidget* s) { hbtnCancel2Click(s); };
}

void TfrmProjectStockFrozen::FormCreate() {
  ResetInputMethods(this);
  std::vector<std::string> codes;
  // One list of codes serves both stock inputs.
  StockList().FillStockList(codes, "");
  edtStockCode->SetStockList(codes);
  edtStockCode2->SetStockList(codes);
  PageControl->SetActivePage(0);
  std::vector<std::string> projects;
  // Both project combos get the same list of the operator's projects; the first item of each
  // direction combo is preselected.
  Context().Operators->FillOpProjects(projects, std::string(1, cboProject->MaskChar()));
  cboProject->SetItems(projects, true);
  cboDirect->SetItemIndex(0);
  cboProject2->SetItems(projects, true);
  cboDirect2->SetItemIndex(0);
  // Expiry starts at today and may not be set earlier.
  const std::int32_t today = TodayInt();
  edtDQDate->SetText(std::to_string(today));
  edtDQDate->SetMin(today);
  hbtnConfirm->setEnabled(false);
  lumbtnCancelFrozen->setEnabled(false);

  const struct {
    const char* field;
    const char* caption;
    int width;
  } columns[] = {{"l_date", "日期", 55},          {"op_name", "操作员", 60},          {"project_name", "项目名称", 70},
                 {"group_name", "资金账号", 60},  {"vc_stockholder_id", "股东代码", 70}, {"vc_stock_code", "证券代码", 60},
                 {"vc_seat_no", "托管席位", 55},  {"l_bail_amount", "发生数量", 55},  {"l_stock_expire_date", "到期日", 55},
                 {"flag_name", "处理标志", 65},   {"vc_summary", "备注", 60}};
  // Columns get tags 1 to 11 in the order listed, and the bond grid's columns get tags 1 to 6 in
  // the same way.
  int tag = 0;
  for (const auto& c : columns)
    dxtlFrozenDetail->CreateColumn(c.field, c.caption, c.width, ++tag, -1, Qt::AlignCenter, Qt::AlignCenter);
  // The amount column can be summed.
  dxtlFrozenDetail->ColumnByField("l_bail_amount")->SetSummable(true);
  // The query and the client connection must both be set before `LoadRecords` activates the grid.
  SetStockFreezeRecordQuery(*dxtlFrozenDetail, Context().OpCode);
  dxtlFrozenDetail->SetClientConnection(Context().CommClient);
  const char* bondColumns[][2] = {{"l_project_id", "项目编号"},     {"l_workgroup_id", "资金帐号"},
                                  {"vc_stockholder_id", "股东代码"}, {"vc_stock_code", "证券代码"},
                                  {"vc_seat_no", "托管席位"},        {"l_current_frozen_amount", "库内数量"}};
  tag = 0;
  for (const auto& c : bondColumns) dxtlBondSummary->CreateColumn(c[0], c[1], 100, ++tag);
  SetBondWarehouseQuery(*dxtlBondSummary, Context().OpCode);
  dxtlBondSummary->SetClientConnection(Context().CommClient);
  LoadRecords();
  LoadBonds();
  // No fund-holder list is held until the holder mode first loads one.
  fundHolders_.Clear();
}

void TfrmProjectStockFrozen::LoadRecords() {
  // Each call deactivates and then activates the grid. This is how both opening and every later
  // booking refresh the records.
  dxtlFrozenDetail->SetActive(false);
  dxtlFrozenDetail->SetActive(true);
}

void TfrmProjectStockFrozen::LoadBonds() {
  dxtlBondSummary->SetActive(false);
  dxtlBondSummary->SetActive(true);
}

void TfrmProjectStockFrozen::FormShow() {
  (PageControl->ActivePage() == 0 ? cboProject : cboProject2)->setFocus(Qt::OtherFocusReason);
}

void TfrmProjectStockFrozen::showEvent(QShowEvent* event) {
  TLumForm::showEvent(event);
  FormShow();
}

// The window deletes itself once closed, as Qt does under `WA_DeleteOnClose`.
void TfrmProjectStockFrozen::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmProjectStockFrozen::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

void TfrmProjectStockFrozen::hbtnCancelClick(QWidget*) { CloseWindow(); }

// Opens the help topic set in the constructor.
void TfrmProjectStockFrozen::hbtnHelpClick(QWidget*) { ShowHelpTopic(HelpTopic()); }

// --------------------------------------------------------------- helpers

std::string TfrmProjectStockFrozen::StockType() const {
  // The type always comes from the first tab's code input.
  return StockTypeOf(edtStockCode);
}

void TfrmProjectStockFrozen::FillHolders(TLumComboBox* holders, TLumStockInput* code, TLumComboBox* seat,
                                         TLumComboBox* group) {
  // Makes the account the current workgroup first. The holder list is then narrowed to the code's
  // exchange and the chosen seat, and its selection is reset.
  Workgroup().SetWorkgroup(group->GetAsInteger());
  std::vector<std::string> list;
  Workgroup().FillHolderIds(code->ExchangeType(), seat->GetAsString(), list);
  holders->SetItems(list, true);
  holders->Reset();
}

void TfrmProjectStockFrozen::FillSeats(TLumComboBox* seat, TLumStockInput* code, TLumComboBox* group) {
  Workgroup().SetWorkgroup(group->GetAsInteger());
  std::vector<std::string> list;
  // Seats come from the code's exchange and the department of the account just made current.
  Context().Seats->FillSeats(code->ExchangeType(), Workgroup().DepartmentNo(), list,
                             std::string(1, seat->MaskChar()));
  seat->SetItems(list, true);
}

void TfrmProjectStockFrozen::HolderKindStep() {
  // For a fund security the combo is refilled with fund accounts. Otherwise only the mode changes,
  // and the combo keeps the stock holders `FillHolders` put there.
  if (IsFundSecurity(StockType())) {
    holderMode_->SetMode(THolderMode::FundHolder);
    FillFundHolderCombo();
  } else {
    holderMode_->SetMode(THolderMode::StockHolder);
  }
}

void TfrmProjectStockFrozen::FillFundHolderCombo() {
  try {
    fundHolders_.Load(cboProject->GetAsInteger(), cboGroup->GetAsInteger(), StockCodeOf(edtStockCode));
  } catch (const Error& e) {
    // A failed load is shown, but the combo is still refilled from whatever `fundHolders_` now
    // holds.
    ShowErrorBox(e.what());
  }
  // The list passed in depends on whether fund-holder mode is on.
  cboStockHolder->SetItems(fundHolders_.Values(holderMode_->Mode() == THolderMode::FundHolder), true);
}

std::string TfrmProjectStockFrozen::ResolveHolder() const {
  if (holderMode_->Mode() != THolderMode::FundHolder) return cboStockHolder->GetAsString();
  // In fund-holder mode the combo holds a fund account, and `HolderOf` maps it to that account's
  // stock holder.
  return fundHolders_.HolderOf(cboStockHolder->GetAsString());
}

void TfrmProjectStockFrozen::ReadFigures() {
  // All three figures start at "0", so a missing row or a missing choice shows zeros rather than
  // stale numbers.
  for (TLumStaticText* t : {stxtCurAmount, stxtFrozenAmount, stxtUnFrozenAmount}) t->SetCaption("0");
  // Without a project and an account there is no position to read.
  if (cboProject->Text().empty() || cboGroup->Text().empty()) return;
  // The buy/sell value narrows the query only when the security's type needs it.
  const bool withBs = NeedsBuySell(StockType());
  // The holder is resolved first, so in fund-holder mode the position is read for the stock holder
  // behind the chosen fund account.
  auto reply = DirectQuery(StockFreezePositionSql(cboProject->GetAsInteger(), cboGroup->GetAsInteger(),
                                                  StockCodeOf(edtStockCode), cboSeatNo->GetAsString(), ResolveHolder(),
                                                  withBs, hcmbBS->GetAsString()));
  TUnpackSection& rows = reply->GetSection(0);
  rows.First();
  // Only the first row is shown; with none, the zeros stay.
  if (rows.Eof()) return;
  stxtCurAmount->SetCaption(rows.FieldByName("l_current_amount").AsString());
  stxtFrozenAmount->SetCaption(rows.FieldByName("l_frozen_amount").AsString());
  stxtUnFrozenAmount->SetCaption(rows.FieldByName("l_unfrozen_amount").AsString());
}

// -------------------------------------------------------- first page

void TfrmProjectStockFrozen::cboProjectValidate(QWidget*, bool& Accept) {
  std::vector<std::string> list;
  // Only the operator's accounts in the chosen project are listed, and the account choice is reset
  // because it belonged to the old project.
  Context().Operators->FillOpWorkgroupsOfProjects(Context().OpCode, cboProject->GetAsString(), list,
                                                  std::string(1, cboGroup->MaskChar()), 0);
  cboGroup->SetItems(list, true);
  stxtProjectNo->SetCaption(cboProject->GetAsString2());
  cboGroup->Reset();
  // A project with no accounts is refused, and the holder mode is left unchanged.
  if (list.empty()) {
    Accept = false;
    return;
  }
  HolderKindStep();
}

void TfrmProjectStockFrozen::cboGroupValidate(QWidget*, bool&) {
  stxtWorkGroup->SetCaption(cboGroup->GetAsString2());
  // Refills the holders for the new account with the current code and seat, then applies the
  // holder mode for the code.
  FillHolders(cboStockHolder, edtStockCode, cboSeatNo, cboGroup);
  HolderKindStep();
}

void TfrmProjectStockFrozen::edtStockCodeExit(QWidget*) {
  // Echoes the name and code; the validation below also calls it after accepting a code.
  stStockName->SetCaption(edtStockCode->StockName());
  stxtStockCode->SetCaption(StockCodeOf(edtStockCode));
}

void TfrmProjectStockFrozen::edtStockCodeValidate(QWidget* Sender, bool& Accept) {
  const std::string code = StockCodeOf(edtStockCode);
  // The code must be one the input recognised and one the code table contains; otherwise the code
  // is refused and nothing is refilled.
  if (!edtStockCode->Found() || !Context().StockCodes->StockExists(code)) {
    Accept = false;
    return;
  }
  edtStockCodeExit(Sender);
  const bool withBs = NeedsBuySell(StockType());
  // Direction-bound types start at "1"; others get the empty "无" value, and the pair is shown or
  // hidden to match.
  hcmbBS->SelectValue(withBs ? "1" : "");
  lblBS->setVisible(withBs);
  hcmbBS->setVisible(withBs);
  // Seats depend on the code's exchange, so they are refilled and reset before the holder mode is
  // decided.
  FillSeats(cboSeatNo, edtStockCode, cboGroup);
  cboSeatNo->Reset();
  HolderKindStep();
}

// Has an empty body.
void TfrmProjectStockFrozen::cboStockCodeExit(QWidget*) {}

void TfrmProjectStockFrozen::cboSeatNoValidate(QWidget* Sender, bool& Accept) {
  // Reruns the account steps so that the holders are refilled for the new seat, which
  // `FillHolders` passes on. It then echoes the seat.
  cboGroupValidate(Sender, Accept);
  stxtSeatNo->SetCaption(cboSeatNo->GetAsString());
}

// A new direction resets the holder choice, so the position is read again only after a holder is
// chosen.
void TfrmProjectStockFrozen::hcmbBSValidate(QWidget*, bool&) { cboStockHolder->Reset(); }

void TfrmProjectStockFrozen::cboStockHolderValidate(QWidget*, bool&) {
  stxtStockHolder->SetCaption(cboStockHolder->GetAsString());
  ReadFigures();
}

// The echo shows the direction's text, not its value.
void TfrmProjectStockFrozen::cboDirectExit(QWidget*) { stxtOpDirection->SetCaption(cboDirect->GetAsString2()); }

void TfrmProjectStockFrozen::edtAmountExit(QWidget*) { stxtOccurAmount->SetCaption(edtAmount->Text()); }

void TfrmProjectStockFrozen::edtAmountValidate(QWidget*, bool& Accept) {
  // Text that is only whitespace is refused as empty.
  if (!Trim(edtAmount->Text()).empty()) return;
  ShowInfoBox("调整数量不能为空");
  Accept = false;
}

void TfrmProjectStockFrozen::hbtnOKClick(QWidget*) {
  // The holder is resolved once and used for both the question and the request, so the holder
  // confirmed is the holder sent.
  const std::string holder = ResolveHolder();
  const bool withBs = NeedsBuySell(StockType());
  const std::string bs = hcmbBS->GetAsString();
  const std::string question =
      FreezeQuestion(cboProject->GetAsString2(), cboGroup->GetAsString2(), StockCodeOf(edtStockCode),
                     cboSeatNo->GetAsString(), withBs ? &bs : nullptr, holder, cboDirect->GetAsString2(),
                     edtAmount->Text(), edtDQDate->Text(), edtSummary->Text());
  if (Messages().Show(MsgKind::Question, question, MsgButtons::YesNo, {}) != MsgResult::Yes) return;
  StockFreezeRequest r;
  r.operate = cboDirect->GetAsInteger();
  r.project = cboProject->GetAsInteger();
  r.workgroup = cboGroup->GetAsInteger();
  r.exchange = edtStockCode->ExchangeType();
  r.holder = holder;
  r.seat = cboSeatNo->GetAsString();
  r.code = StockCodeOf(edtStockCode);
  r.amount = edtAmount->GetAsInteger();
  r.endDate = edtDQDate->GetAsInteger();
  r.summary = edtSummary->Text();
  // The combo's value is sent whether or not the question showed a direction line.
  r.bs = bs;
  // If the booking fails, every input and echo is kept.
  if (!FreezeProjectStock(r)) return;
  ShowInfoBox("操作成功");
  edtAmount->Clear();
  // After a booking the figures are blanked rather than zeroed, until a holder is chosen again.
  ClearFigures();
  LoadRecords();
}

void TfrmProjectStockFrozen::ClearFigures() {
  for (TLumStaticText* t : {stxtCurAmount, stxtFrozenAmount, stxtUnFrozenAmount}) t->SetCaption({});
}

bool TfrmProjectStockFrozen::SelectedRecord(std::int32_t& date, std::int32_t& serial) const {
  const auto nodes = dxtlFrozenDetail->SelectedNodes();
  // Only a single selected record counts. `std::stol` throws if the date or serial field is not a
  // number.
  if (nodes.size() != 1) return false;
  date = static_cast<std::int32_t>(std::stol(dxtlFrozenDetail->GetFieldByName(nodes[0].Index, "l_date")));
  serial = static_cast<std::int32_t>(std::stol(dxtlFrozenDetail->GetFieldByName(nodes[0].Index, "l_serial_no")));
  return true;
}

void TfrmProjectStockFrozen::dxtlFrozenDetailClick(QWidget*) {
  const auto nodes = dxtlFrozenDetail->SelectedNodes();
  if (nodes.size() != 1) return;
  const int row = nodes[0].Index;
  const std::string flag = dxtlFrozenDetail->GetFieldByName(row, "c_stock_back_flag");
  // Only flags "1" and "3" enable the edit and cancel buttons; any other flag leaves both
  // disabled.
  const bool inForce = flag == "1" || flag == "3";
  hbtnConfirm->setEnabled(inForce);
  lumbtnCancelFrozen->setEnabled(inForce);
  if (!inForce) return;
  // The record's expiry is copied into the bar, so 修改 starts from the current value.
  hedtDQDate->SetText(dxtlFrozenDetail->GetFieldByName(row, "l_stock_expire_date"));
  hbtnConfirm->setFocus(Qt::OtherFocusReason);
}

void TfrmProjectStockFrozen::AfterChange(bool ok) {
  // Whatever the result, the record list is reloaded and the project choice is reset; figures are
  // blanked only on success.
  ShowInfoBox(ok ? "操作成功！" : "操作失败！");
  if (ok) ClearFigures();
  LoadRecords();
  cboProject->Reset();
}

void TfrmProjectStockFrozen::hbtnConfirmClick(QWidget*) {
  std::int32_t date = 0, serial = 0;
  if (!SelectedRecord(date, serial)) return;
  const auto newDate = ParseInteger(Trim(hedtDQDate->Text()));
  // The new expiry must be a number later than today: with today T, T is refused and T+1 passes.
  // Earlier expiries are left to the cancel button.
  if (!newDate || *newDate <= TodayInt()) {
    ShowInfoBox("到期日期早于或等于今天，请使用冻结取消功能");
    return;
  }
  if (Messages().Show(MsgKind::Question, "确实要修改到期日期吗？", MsgButtons::YesNo, {}) != MsgResult::Yes)
    return;
  AfterChange(ChangeProjectStockFreeze(date, serial, static_cast<std::int32_t>(*newDate)));
}

void TfrmProjectStockFrozen::lumbtnCancelFrozenClick(QWidget*) {
  std::int32_t date = 0, serial = 0;
  if (!SelectedRecord(date, serial)) return;
  if (Messages().Show(MsgKind::Question, "确实要撤消冻结解冻吗？", MsgButtons::YesNo, {}) != MsgResult::Yes)
    return;
  // Cancelling is the same change call, with today's date as the new expiry.
  AfterChange(ChangeProjectStockFreeze(date, serial, TodayInt()));
}

void TfrmProjectStockFrozen::sbtnStockholderClick() { holderMode_->Popup(); }

void TfrmProjectStockFrozen::mniStockholderClick(QAction* Sender) {
  // The label takes the chosen item's text, and the combo is refilled from the fund-holder list.
  Label11->setText(Sender->text());
  Sender->setChecked(true);
  FillFundHolderCombo();
}

// -------------------------------------------------------- second page

void TfrmProjectStockFrozen::ReadBondFigures() {
  // The same pattern as `ReadFigures` with five figures. The holder is taken from the combo as it
  // stands, since this tab has no holder mode.
  for (TLumStaticText* t : {txtCurAmount, txtFrnAmount, txtUnfrnAmount, txtEnableAmount, txtKN}) t->SetCaption("0");
  if (cboProject2->Text().empty() || cboGroup2->Text().empty()) return;
  auto reply = DirectQuery(BondFiguresSql(cboProject2->GetAsInteger(), cboGroup2->GetAsInteger(),
                                          StockCodeOf(edtStockCode2), cboSeatNo2->GetAsString(),
                                          cboStockHolder2->GetAsString()));
  TUnpackSection& rows = reply->GetSection(0);
  rows.First();
  if (rows.Eof()) return;
  txtCurAmount->SetCaption(rows.FieldByName("l_current_amount").AsString());
  txtFrnAmount->SetCaption(rows.FieldByName("l_frozen_amount").AsString());
  txtUnfrnAmount->SetCaption(rows.FieldByName("l_unfrozen_amount").AsString());
  txtEnableAmount->SetCaption(rows.FieldByName("l_enable_amount").AsString());
  txtKN->SetCaption(rows.FieldByName("l_kn").AsString());
}

void TfrmProjectStockFrozen::cboProject2Validate(QWidget*, bool& Accept) {
  std::vector<std::string> list;
  Context().Operators->FillOpWorkgroupsOfProjects(Context().OpCode, cboProject2->GetAsString(), list,
                                                  std::string(1, cboGroup2->MaskChar()), 0);
  // As on the first tab, an empty account list refuses the project. This tab has no holder-mode
  // step.
  cboGroup2->SetItems(list, true);
  txtProject->SetCaption(cboProject2->GetAsString2());
  cboGroup2->Reset();
  if (list.empty()) Accept = false;
}

void TfrmProjectStockFrozen::cboGroup2Validate(QWidget*, bool&) {
  txtWorkgroup->SetCaption(cboGroup2->GetAsString2());
  // This tab has no holder-mode step, so the combo keeps the stock holders just listed.
  FillHolders(cboStockHolder2, edtStockCode2, cboSeatNo2, cboGroup2);
}

void TfrmProjectStockFrozen::edtStockCode2Exit(QWidget*) {
  txtStockName2->SetCaption(edtStockCode2->StockName());
  txtStkCode->SetCaption(StockCodeOf(edtStockCode2));
}

void TfrmProjectStockFrozen::edtStockCode2Validate(QWidget* Sender, bool& Accept) {
  if (!edtStockCode2->Found() || !Context().StockCodes->StockExists(StockCodeOf(edtStockCode2))) {
    Accept = false;
    return;
  }
  edtStockCode2Exit(Sender);
  // Seats are refilled and figures read with the holder still selected, and only then is the
  // holder choice reset.
  FillSeats(cboSeatNo2, edtStockCode2, cboGroup2);
  ReadBondFigures();
  cboStockHolder2->Reset();
}

void TfrmProjectStockFrozen::cboSeatNo2Validate(QWidget* Sender, bool& Accept) {
  // Reruns the account steps so the holders follow the new seat, then echoes the seat.
  cboGroup2Validate(Sender, Accept);
  txtSeat->SetCaption(cboSeatNo2->GetAsString());
}

void TfrmProjectStockFrozen::cboStockHolder2Validate(QWidget*, bool&) {
  txtStkHolder->SetCaption(cboStockHolder2->GetAsString());
  ReadBondFigures();
}

void TfrmProjectStockFrozen::cboDirect2Exit(QWidget*) { txtDir->SetCaption(cboDirect2->GetAsString2()); }

void TfrmProjectStockFrozen::edtAmount2Exit(QWidget*) { txtAmount->SetCaption(edtAmount2->Text()); }

void TfrmProjectStockFrozen::hbtnOK2Click(QWidget*) {
  // The question has no direction or expiry line, since this tab has neither input.
  const std::string question = "项目编号：" + cboProject2->GetAsString2() + "\r\n" + "资金账号：" +
                               cboGroup2->GetAsString2() + "\r\n" + "股东代码：" + cboStockHolder2->GetAsString() +
                               "\r\n" + "股票代码：" + StockCodeOf(edtStockCode2) + "\r\n" + "席位编号：" +
                               cboSeatNo2->GetAsString() + "\r\n" + "操作方向：" + cboDirect2->GetAsString2() +
                               "\r\n" + "调整数量：" + edtAmount2->Text() + "\r\n" + "备        注：" +
                               edtSummary2->Text() + "\r\n" + "确认此操作吗？";
  if (Messages().Show(MsgKind::Question, question, MsgButtons::YesNo, {}) != MsgResult::Yes) return;
  // If the booking fails, every input is kept; after a success the amount is cleared, the summary
  // grid reloaded and the figures read again.
  if (!AdjustBondWarehouse(cboDirect2->GetAsInteger(), cboProject2->GetAsInteger(), cboGroup2->GetAsInteger(),
                           edtStockCode2->ExchangeType(), cboStockHolder2->GetAsString(), cboSeatNo2->GetAsString(),
                           StockCodeOf(edtStockCode2), edtAmount2->GetAsInteger(), edtSummary2->Text()))
    return;
  ShowInfoBox("操作成功");
  edtAmount2->Clear();
  LoadBonds();
  ReadBondFigures();
}

void TfrmProjectStockFrozen::hbtnCancel2Click(QWidget*) { CloseWindow(); }

}  // namespace lum
