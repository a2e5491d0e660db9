/*
 * Runs the open-fund money confirmation window, which has two tabs. The incoming tab lists one
 * day's deliveries from DeliveryListSql and keeps them row for row in deliveries_. One popup
 * action settles every ticked row through Settle, which changes the delivery by SQL, may book a
 * deposit and writes auxiliary currents through function 7804. The outgoing tab lists the day's
 * orders from function 6579 in a tree whose columns SetupOrderColumns builds; its 划款确认 item writes
 * a 7804 current for each selected order and then updates that order's status. Each tab reloads
 * its list after its action.
 */
#include "module/windows/review/of_mdeliver_ajust.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "host/controls/host_ui.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "host/system_info.h"
#include "module/business/business_calls.h"
#include "module/refdata/project.h"
#include "module/server/exchange.h"
#include "module/server/func_base.h"
#include "module/server/host_context.h"
#include "module/server/sql.h"
#include "module/util/grid/list_row.h"
#include "module/windows/common/form_parts.h"
#include "module/windows/review/adjust_balance_set.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {
namespace {

// The first entry of the project and account lists; its value is 0, which cboProjectValidate and
// LoadOrders treat as no particular choice.
constexpr const char* kAll = "0|全部";
// The list's 发生金额 column.
constexpr int kAmountColumn = 7;
// Remark written into vc_reserve of every current that Settle generates; kOutgoingRemark is the
// one N6Click uses.
constexpr const char* kIncomingRemark = "银行余额划转生成流水";
constexpr const char* kOutgoingRemark = "划款确认";
// The flag of the money an order's confirmation takes out of the account.
constexpr std::int32_t kOutgoingFlag = 20301;

// 7804 through the wrapper: version and operator, then the 51 fields of an
// auxiliary current.
class TFunc7804 : public TFuncBase {
 public:
  TFunc7804() { FuncNo = 7804; }
  // Name and value pairs in request order; every value is sent as text.
  std::vector<std::pair<const char*, std::string>> Fields;

 protected:
  void BuildRequest() override {
    Request = std::make_unique<TPack>();
    TPackSection& s = Request->GetSection(0);
    // One row with one column per field: the two header fields plus Fields, so 53 columns for the
    // 51 that GenerateCurrent sets.
    s.SetRange(static_cast<int>(Fields.size()) + 2, 1);
    s.AddField("version");
    s.AddField("l_op_code");
    for (const auto& f : Fields) s.AddField(f.first);
    // Version 1, then the current operator code, to match the first two field names.
    s.AddValue(1);
    s.AddValue(static_cast<std::int64_t>(Context().OpCode));
    for (const auto& f : Fields) s.AddValue(f.second);
  }
};

// 6579 through the wrapper: the business header, then the order query of
// one day and account ("" for every account).
class TFunc6579 : public TFuncBase {
 public:
  // An empty account asks for every account; LoadOrders turns the list's 0 into one.
  TFunc6579(std::int32_t date, const std::string& account) : date_(date), account_(account) { FuncNo = 6579; }

 protected:
  void BuildRequest() override {
    Request = std::make_unique<TPack>();
    TPackSection& s = Request->GetSection(0);
    const char* names[] = {"l_start_date",     "l_end_date",      "c_exchange_type", "vc_stock_type",
                           "vc_direction_id",  "vc_stock_code",   "vc_branch_id",    "vc_project_id",
                           "vc_entruster_id",  "vc_group_str",    "vc_workgroup_id", "l_report_serial_no",
                           "vc_stockholder_id", "vc_entrust_type", "vc_entrust_status", "c_bs",
                           "vc_abroad_id"};
    // Reserves the business header followed by the 17 query fields; AddHeaderValues must come
    // before the query values so each value lines up with its name.
    BeginBusinessRequest(s, static_cast<int>(std::size(names)));
    for (const char* n : names) s.AddField(n);
    AddHeaderValues(s);
    // Start and end are the same date, so the query covers one day.
    s.AddValue(date_);
    s.AddValue(date_);
    // Values follow the names one to one: exchange type 4, direction list "3,5", the account as
    // vc_workgroup_id, report serial 0 and status "7". N6Click checks the same status and
    // directions on each row.
    s.AddValue("4");
    s.AddValue("");
    s.AddValue("3,5");
    for (int i = 0; i < 5; ++i) s.AddValue("");
    s.AddValue(account_);
    s.AddValue(0);
    s.AddValue("");
    s.AddValue("");
    s.AddValue("7");
    s.AddValue("");
    // vc_abroad_id is sent as a single space, not as an empty value.
    s.AddValue(" ");
  }

 private:
  std::int32_t date_;
  std::string account_;
};

// The amount of a text as the number routine reads it (thousands
// separators allowed); nullopt when it is not a number.
std::optional<double> AmountOf(const std::string& text) { return ParseDouble(CommaTrim(text)); }

bool Ask(const std::string& text) { return AskYesNo(text); }

}  // namespace

// The controls must exist and be bound before FormCreate fills and loads them.
TfrmOfMdeliverAjust::TfrmOfMdeliverAjust(QWidget* parent) : TLumForm(parent) {
  BuildControls();
  BindHandlers();
  FormCreate();
}

TfrmOfMdeliverAjust::~TfrmOfMdeliverAjust() = default;

void TfrmOfMdeliverAjust::BuildControls() {
  SetCaption("开基款项确认");
  SetBorderStyle(TBorderStyle::Dialog);
  auto label = [](const char* text, QWidget* page) { return new QLabel(QString::fromUtf8(text), page); };
  auto date = [](QWidget* page) {
    auto* e = NewDateEdit(page, "发生日期");
    e->setMaximumWidth(90);
    return e;
  };
  auto combo = [](const char* caption, QWidget* page) {
    auto* c = new TLumComboBox(page);
    c->SetCaption(caption);
    c->setMinimumWidth(180);
    return c;
  };
  // Two tabs, incoming deliveries and outgoing orders; each has a date, a project, an account and
  // a query button above its list.
  pcMain = new TLumPageControl(this);

  tsin = new QWidget;
  pcMain->addTab(tsin, QStringLiteral("开基划入款确认"));
  edtOccurDate = date(tsin);
  cboProject = combo("项目编号", tsin);
  cboGroup = combo("资金帐号", tsin);
  LumBitBtn3 = new TLumBitBtn("查询", tsin);
  lvMdeliverCurrent = new TLumListView(tsin);
  lvMdeliverCurrent->SetColumns({"发生日期", "项目编号", "资金帐号", "股东帐号", "证券代码", "业务标志",
                                 "业务标志名称", "发生金额", "委托号", "营业部号"});
  // The header's amount column is right-aligned to match the cells that LoadDeliveries formats.
  lvMdeliverCurrent->headerItem()->setTextAlignment(kAmountColumn, Qt::AlignRight | Qt::AlignVCenter);
  l_reserve = new QMenu(this);
  // The six menu items take the first six DeliveryActions entries in this order. Each item's
  // object name is that entry's item key, which BindHandlers later passes to ActionClick.
  QAction** items[] = {&N4, &N7, &N1, &N3, &N5, &N2};
  for (std::size_t i = 0; i < std::size(items); ++i) {
    const TDeliveryAction& a = DeliveryActions()[i];
    *items[i] = l_reserve->addAction(QString::fromUtf8(a.caption));
    (*items[i])->setObjectName(QString::fromLatin1(a.item));
  }
  lvMdeliverCurrent->SetPopupMenu(l_reserve);
  auto* inTop = new QHBoxLayout;
  inTop->addWidget(label("发生日期：", tsin));
  inTop->addWidget(edtOccurDate);
  inTop->addWidget(label("项目编号：", tsin));
  inTop->addWidget(cboProject);
  inTop->addWidget(label("资金帐号：", tsin));
  inTop->addWidget(cboGroup);
  inTop->addStretch(1);
  inTop->addWidget(LumBitBtn3);
  auto* inAll = new QVBoxLayout(tsin);
  inAll->addLayout(inTop);
  inAll->addWidget(lvMdeliverCurrent, 1);

  tsout = new QWidget;
  pcMain->addTab(tsout, QStringLiteral("开基划出款确认"));
  lumedtOutDate = date(tsout);
  hcmbOutProject = combo("项目编号", tsout);
  hcmbOutWorkgroup = combo("资金帐号", tsout);
  lumbtnQuery = new TLumBitBtn("查询", tsout);
  dxTLEntrusts = new TdxTreeList(tsout);
  // Row selection and multi-selection let N6Click act on several orders at once.
  dxTLEntrusts->SetRowSelect(true);
  dxTLEntrusts->SetMultiSelect(true);
  PopupMenu1 = new QMenu(this);
  N6 = PopupMenu1->addAction(QStringLiteral("划款确认"));
  N6->setObjectName(QStringLiteral("N6"));
  dxTLEntrusts->SetPopupMenu(PopupMenu1);
  auto* outTop = new QHBoxLayout;
  outTop->addWidget(label("发生日期：", tsout));
  outTop->addWidget(lumedtOutDate);
  outTop->addWidget(label("项目编号：", tsout));
  outTop->addWidget(hcmbOutProject);
  outTop->addWidget(label("资金帐号：", tsout));
  outTop->addWidget(hcmbOutWorkgroup);
  outTop->addStretch(1);
  outTop->addWidget(lumbtnQuery);
  auto* outAll = new QVBoxLayout(tsout);
  outAll->addLayout(outTop);
  outAll->addWidget(dxTLEntrusts, 1);

  auto* all = new QVBoxLayout(this);
  all->addWidget(pcMain);
  NameObjects({
      {pcMain, "pcMain"}, {tsin, "tsin"}, {edtOccurDate, "edtOccurDate"}, {cboProject, "cboProject"},
      {cboGroup, "cboGroup"}, {LumBitBtn3, "LumBitBtn3"}, {lvMdeliverCurrent, "lvMdeliverCurrent"},
      {l_reserve, "l_reserve"}, {tsout, "tsout"}, {lumedtOutDate, "lumedtOutDate"}, {hcmbOutProject, "hcmbOutProject"},
      {hcmbOutWorkgroup, "hcmbOutWorkgroup"}, {lumbtnQuery, "lumbtnQuery"}, {dxTLEntrusts, "dxTLEntrusts"},
      {PopupMenu1, "PopupMenu1"}});
  resize(900, 460);
}

void TfrmOfMdeliverAjust::BindHandlers() {
  // A validated project refills the account list through cboProjectValidate.
  cboProject->OnValidate = [this](QWidget* s, bool& a) { cboProjectValidate(s, a); };
  hcmbOutProject->OnValidate = [this](QWidget* s, bool& a) { cboProjectValidate(s, a); };
  LumBitBtn3->OnClick = [this](QWidget* s) { LumBitBtn3Click(s); };
  lumbtnQuery->OnClick = [this](QWidget* s) { lumbtnQueryClick(s); };
  // Each item captures its own object name, so one ActionClick serves all six items and looks the
  // action up by that name.
  for (QAction* item : {N4, N7, N1, N3, N5, N2}) {
    const std::string name = item->objectName().toStdString();
    connect(item, &QAction::triggered, this, [this, name] { InvokeSafely([&] { ActionClick(name); }); });
  }
  connect(N6, &QAction::triggered, this, [this] { InvokeSafely([this] { N6Click(); }); });
}

void TfrmOfMdeliverAjust::FormCreate() {
  ResetInputMethods(this);
  std::vector<std::string> projects, accounts;
  Context().Operators->FillOpProjects(projects, std::string(1, cboProject->MaskChar()));
  // kAll goes first in both lists; the same lists also fill the outgoing tab's boxes.
  projects.insert(projects.begin(), kAll);
  Context().Operators->FillOpWorkgroups(accounts, std::string(1, cboGroup->MaskChar()));
  accounts.insert(accounts.begin(), kAll);
  cboProject->SetItems(projects, true);
  cboGroup->SetItems(accounts, true);
  const std::string today = std::to_string(TodayInt());
  edtOccurDate->SetText(today);
  LoadDeliveries();
  hcmbOutProject->SetItems(projects, true);
  hcmbOutWorkgroup->SetItems(accounts, true);
  lumedtOutDate->SetText(today);
  // The columns must be built before LoadOrders, which loads rows through orderColumns_.
  SetupOrderColumns();
  LoadOrders();
}

// Marks the window to be deleted once it is closed.
void TfrmOfMdeliverAjust::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

// FormClose runs during the close event, before the base handling, so the delete-on-close
// attribute is already set when Qt acts on it.
void TfrmOfMdeliverAjust::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

void TfrmOfMdeliverAjust::SetupOrderColumns() {
  // Rebuilding replaces the earlier column helper; amount and price columns take that helper's
  // decimals.
  dxTLEntrusts->ClearColumns();
  orderColumns_ = std::make_unique<TClassDxTree>(dxTLEntrusts);
  TClassDxTree& t = *orderColumns_;
  const int amount = t.AmountDecimals, price = t.PriceDecimals;
  // The two width-0 hidden columns carry c_entrust_direction and c_exchange_type; N6Click reads
  // the direction from each node.
  const struct {
    const char *field, *caption;
    int width, decimals;
    const char* kind;
    bool visible;
  } columns[] = {
      {"l_branch_id", "部门编号", 60, 0, "C", true},
      {"vc_branch_name", "部门名称", 80, 0, "C", true},
      {"l_project_id", "项目编号", 60, 0, "C", true},
      {"vc_project_name", "项目简称", 80, 0, "C", true},
      {"l_workgroup_id", "资金帐号", 60, 0, "C", true},
      {"vc_workgroup_name", "帐号简称", 80, 0, "C", true},
      {"vc_stock_code", "证券代码", 60, 0, "C", true},
      {"vc_stock_name", "证券名称", 80, 0, "C", true},
      {"vc_exchange_name", "交易类别", 60, 0, "C", true},
      {"vc_direction_name", "委托方向", 60, 0, "C", true},
      {"l_entrust_amount", "委托数量", 80, amount, "A", true},
      {"en_entrust_price", "委托单价", 70, price, "P", true},
      {"en_prefrozen_balance", "委托金额", 90, 2, "F", true},
      {"l_date", "委托日期", 70, 0, "C", true},
      {"l_entrust_time", "委托时间", 60, 0, "C", true},
      {"l_entrust_operator", "交易员号", 60, 0, "C", true},
      {"l_business_amount", "成交数量", 80, amount, "A", true},
      {"en_business_balance", "成交金额", 90, 2, "F", true},
      {"l_buy_cancel_amount", "买撤数量", 70, amount, "A", true},
      {"l_sale_cancel_amount", "卖撤数量", 70, amount, "A", true},
      {"vc_stockholder_id", "股东帐号", 90, 0, "C", true},
      {"l_report_serial_no", "申报号", 60, 0, "C", true},
      {"l_entrust_serial_no", "委托号", 60, 0, "C", true},
      {"l_batch_serial_no", "委托批号", 60, 0, "C", true},
      {"l_counter_serial_no", "营业部申报号", 80, 0, "C", true},
      {"vc_revoke_cause", "废单原因", 80, 0, "C", true},
      {"c_entrust_status", "委托状态", 60, 0, "C", true},
      {"c_entrust_type", "委托类别", 60, 0, "C", true},
      {"c_bs", "买卖方向", 60, 0, "S", true},
      {"l_comb_serial_no", "组合委托流水号", 90, 0, "C", true},
      {"c_entrust_direction", "c_entrust_direction", 0, 0, "C", false},
      {"c_exchange_type", "c_exchange_type", 0, 0, "C", false},
      {"vc_station_name", "海外网点名称", 90, 0, "C", true},
  };
  for (const auto& c : columns) t.AddColumn(c.field, c.caption, c.visible, 0, -1, c.width, c.decimals, c.kind);
  t.AddRawColumns();
}

void TfrmOfMdeliverAjust::LoadDeliveries() {
  // The list and deliveries_ are cleared together and filled row for row, so a list row index is
  // also a deliveries_ index, as ActionClick relies on.
  lvMdeliverCurrent->Clear();
  deliveries_.clear();
  try {
    // The date, project, account and operator filter the query; choosing the all entry passes 0.
    auto reply = DirectQuery(DeliveryListSql(edtOccurDate->GetAsInteger(), cboProject->GetAsInteger(),
                                             cboGroup->GetAsInteger(), Context().OpCode));
    TUnpackSection& s = reply->GetSection(0);
    for (s.First(); !s.Eof(); s.Next()) {
      TDelivery d;
      d.date = static_cast<std::int32_t>(s.FieldByName("l_ls_date").AsInteger());
      d.project = static_cast<std::int32_t>(s.FieldByName("l_project_id").AsInteger());
      d.account = static_cast<std::int32_t>(s.FieldByName("l_workgroup_id").AsInteger());
      d.holder = s.FieldByName("vc_stockholder_id").AsString();
      d.code = s.FieldByName("vc_stock_code").AsString();
      d.flag = static_cast<std::int32_t>(s.FieldByName("l_busin_flag").AsInteger());
      d.amount = s.FieldByName("en_occur_balance").AsFloat();
      d.reportNo = s.FieldByName("l_report_no").AsInteger();
      d.department = static_cast<std::int32_t>(s.FieldByName("l_department_no").AsInteger());
      // The ten fields, joined by '|', fill the ten columns in order; the amount cell is replaced
      // afterwards.
      std::string line;
      for (const char* f : {"l_ls_date", "l_project_id", "l_workgroup_id", "vc_stockholder_id", "vc_stock_code",
                            "l_busin_flag", "vc_busin_caption", "en_occur_balance", "l_report_no",
                            "l_department_no"})
        line += s.FieldByName(f).AsString() + "|";
      const int row = AddListRow(lvMdeliverCurrent, line, '|');
      // The amount shows right-aligned, with thousands separators.
      if (QTreeWidgetItem* item = lvMdeliverCurrent->topLevelItem(row)) {
        item->setText(kAmountColumn, ToQ(FloatAsComma(d.amount, 2)));
        item->setTextAlignment(kAmountColumn, Qt::AlignRight | Qt::AlignVCenter);
      }
      // The delivery is pushed only after its row is added, so if a failure stops the loop, both
      // still hold the same rows.
      deliveries_.push_back(d);
    }
  } catch (const Error& e) {
    // A failed query leaves in place the rows read so far.
    ShowErrorBox(e.what());
  }
}

void TfrmOfMdeliverAjust::LoadOrders() {
  dxTLEntrusts->ClearMyItems();
  const std::string account = hcmbOutWorkgroup->GetAsString();
  // The kAll account "0" becomes an empty account, which asks 6579 for every account.
  TFunc6579 call(lumedtOutDate->GetAsInteger(), account == "0" ? std::string() : account);
  // A failed call leaves the tree empty and shows the error text.
  if (!call.Execute()) {
    ShowErrorBox("委托明细查询出错：" + call.ErrorText);
    return;
  }
  orderColumns_->LoadRows(call.Reply->GetSection(0));
}

void TfrmOfMdeliverAjust::cboProjectValidate(QWidget*, bool&) {
  std::vector<std::string> list;
  // Project 0 leaves only the all entry; any other project lists its own accounts.
  if (cboProject->GetAsString() == "0") {
    list.emplace_back(kAll);
  } else {
    ProjectargS().FillProjectWorkgroups(cboProject->GetAsInteger(), list, std::string(1, cboGroup->MaskChar()));
  }
  cboGroup->SetItems(list, true);
}

void TfrmOfMdeliverAjust::LumBitBtn3Click(QWidget*) { LoadDeliveries(); }

void TfrmOfMdeliverAjust::lumbtnQueryClick(QWidget*) { LoadOrders(); }

bool TfrmOfMdeliverAjust::GenerateCurrent(std::int32_t date, std::int32_t project, std::int32_t account,
                                          const std::string& holder, const std::string& code, double amount,
                                          std::int64_t entrustNo, std::int32_t flag, const std::string& remark,
                                          std::string& error) {
  // Builds a 7804 current for one auxiliary movement: counts, prices and fees are 0, the amount
  // goes to en_occur_balance, the flag to l_reserve and the remark to vc_reserve.
  TFunc7804 call;
  const std::string zero = "0";
  call.Fields = {{"l_business_date", std::to_string(date)},
                 {"l_workgroup_id", std::to_string(account)},
                 {"c_exchange_type", "4"},
                 {"vc_stockholder_id", holder},
                 {"vc_stock_code", code},
                 {"c_entrust_direction", ""},
                 {"c_business_type", ""},
                 {"l_business_amount", zero},
                 {"en_business_price", zero},
                 {"en_business_balance", zero},
                 {"en_occur_balance", FormatNumber(amount)},
                 {"en_post_balance", ""},
                 {"l_post_amount", ""},
                 {"l_entrust_no", std::to_string(entrustNo)}};
  for (const char* f : {"l_business_no", "en_fare1", "en_fare2", "en_fare3", "en_fare4", "en_farex", "en_fare5",
                        "en_fare6", "en_fare7"})
    call.Fields.emplace_back(f, zero);
  call.Fields.emplace_back("l_project_id", std::to_string(project));
  call.Fields.emplace_back("l_reserve", std::to_string(flag));
  call.Fields.emplace_back("vc_reserve", remark);
  call.Fields.emplace_back("l_action_in", "1");
  for (const char* f : {"vc_source", "c_bs", "l_entrust_date", "vc_allotno", "vc_original_allotno",
                        "vc_original_ta_no", "vc_ta_no", "vc_returncode", "vc_fundholder_id", "vc_trans_account",
                        "vc_originater", "c_bonus_type"})
    call.Fields.emplace_back(f, "");
  call.Fields.emplace_back("en_interest", zero);
  call.Fields.emplace_back("en_interest_tax", zero);
  for (const char* f : {"c_redeem_status", "c_firstliquidate_type", "c_lastliquidate_type"})
    call.Fields.emplace_back(f, "");
  call.Fields.emplace_back("l_hold_date", zero);
  call.Fields.emplace_back("l_liquidate_speed", zero);
  call.Fields.emplace_back("vc_rival", "");
  for (const char* f : {"en_longbond_amount", "l_flag", "l_check_flag", "en_reserve"}) call.Fields.emplace_back(f, zero);
  // On failure the call's error text is handed back for the caller's question.
  if (call.Execute()) return true;
  error = call.ErrorText;
  return false;
}

// Adds to d the record fields that DeliveryReplacementSql needs. A missing record throws Error,
// which Settle catches in the same way as a failed statement.
void TfrmOfMdeliverAjust::ReadRecord(TDelivery& d) {
  auto reply = DirectQuery(DeliveryRecordSql(d));
  TUnpackSection& s = reply->GetSection(0);
  if (s.RowCount() == 0) throw Error("开基交收记录已不存在");
  s.First();
  d.recordDate = static_cast<std::int32_t>(s.FieldByName("l_date").AsInteger());
  d.entrustNo = s.FieldByName("l_entrust_no").AsInteger();
  d.direction = s.FieldByName("c_entrust_direction").AsString();
  d.businAmount = s.FieldByName("l_busin_amount").AsInteger();
  d.businBalance = s.FieldByName("en_busin_balance").AsFloat();
  d.occurAmount = s.FieldByName("l_occur_amount").AsInteger();
  d.count = s.FieldByName("l_count").AsInteger();
  d.backDate = static_cast<std::int32_t>(s.FieldByName("l_back_date").AsInteger());
}

// Returns the amount the user accepts, rounded to two decimals, and whether chkUnfrozen was
// ticked; returns nullopt on cancel.
std::optional<TfrmOfMdeliverAjust::TSettlement> TfrmOfMdeliverAjust::AskAmount(const TDelivery& d) {
  TfrmAdjustBalanceSet dialog(this);
  dialog.chkUnfrozen->setVisible(true);
  // The dialog opens on the delivery's amount with two decimals.
  dialog.edtBanace->SetText(FormatFixed(d.amount, 2));
  // The amount is checked before the dialog closes; a refused one keeps it
  // open on the amount.
  dialog.btnOk->SetModalResult(TModalResult::None);
  dialog.btnOk->OnClick = [&dialog, &d](QWidget*) {
    const auto typed = AmountOf(dialog.edtBanace->Text());
    // Text that does not parse, or parses to infinity or NaN, is refused here; a parsed amount is
    // judged by SettlementAmountRefusal against the listed amount.
    const std::string refusal = !typed || !std::isfinite(*typed) ? "调整金额无效：" + dialog.edtBanace->Text()
                                                                 : SettlementAmountRefusal(*typed, d.amount);
    if (!refusal.empty()) {
      ShowErrorBox(refusal);
      dialog.edtBanace->setFocus(Qt::OtherFocusReason);
      return;
    }
    dialog.CloseWith(TModalResult::Ok);
  };
  if (!dialog.ShowModalOk()) return std::nullopt;
  // The text already parsed when OK closed the dialog. Rounding to two decimals turns a typed
  // 1,234.567 into 1234.57.
  return TSettlement{RoundDecimal(*AmountOf(dialog.edtBanace->Text()), 2), dialog.chkUnfrozen->isChecked()};
}

// Books the amount as a 20300 cash movement; every retry sends the same key.
bool TfrmOfMdeliverAjust::Deposit(const TDelivery& d, double amount) {
  TBatchKey key{DepositKey(d, amount)};
  // llround takes the nearest whole unit, so a product such as 99.99999 from floating error
  // becomes 100, not 99.
  const auto cents = static_cast<TCurrency>(std::llround(amount * kCurrencyScale));
  const std::string where = "项目编号【" + std::to_string(d.project) + "】" + "资金帐号【" +
                            std::to_string(d.account) + "】" + "业务标志【 20300 】" + "金额【" +
                            FormatFixed(amount, 2) + "】";
  // Retries until the booking succeeds or the user declines; declining returns false.
  while (!BookCashMovement(d.project, d.account, "", "认购部分退款", 20300, d.date, cents, 1, &key))
    if (!Ask("该比业务已调整，但资金存取失败," + where + "\r\n" + "是否重新存入？")) return false;
  return true;
}

// Settles one delivery and returns whether ActionClick goes on to the next row.
bool TfrmOfMdeliverAjust::Settle(const TDeliveryAction& action, TDelivery& d) {
  const std::string project = std::to_string(d.project), account = std::to_string(d.account);
  // Without a dialog the listed amount is used and no money is booked.
  TSettlement settlement{d.amount, false};
  if (action.dialog) {
    const auto asked = AskAmount(d);
    // A cancelled dialog skips this row but lets the following rows run.
    if (!asked) return true;
    settlement = *asked;
  }
  const double amount = settlement.amount;
  try {
    // A replacing action first reads the full record and then runs the replacement; any other
    // action runs DeliveryReductionSql with the amount.
    if (action.replace) {
      ReadRecord(d);
      DirectStatement(DeliveryReplacementSql(d, amount));
    } else {
      DirectStatement(DeliveryReductionSql(d, amount));
    }
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    // A failed change books nothing; the user's answer to whether to go on becomes the result.
    const std::string question =
        action.dialog ? "该比业务调整失败,项目编号【" + project + "】" + "资金帐号【" + account + "】" + "业务标志【" +
                            std::to_string(d.flag) + "】" + "证券代码【" + d.code + "】" + "\r\n" + "您是否继续调整？"
                      : std::string("该比业务调整失败，您是否继续调整？");
    return Ask(question);
  }
  // The deposit follows the delivery change, so that a refused change books
  // no money; a deposit that then fails leaves the delivery settled and is
  // named, to be booked by hand.
  const bool deposited = !settlement.addMoney || Deposit(d, amount);
  bool goOn = true;
  // GeneratedCurrents chooses, by action and flag, which currents to write. Each one carries the
  // delivery's code only when withCode is set, and uses the report number as its entrust number.
  for (const TGeneratedCurrent& current : GeneratedCurrents(action, d.flag)) {
    std::string error;
    if (GenerateCurrent(d.date, d.project, d.account, d.holder, current.withCode ? d.code : std::string(), amount,
                        d.reportNo, current.flag, kIncomingRemark, error))
      continue;
    // Declining stops the remaining currents and every later row.
    if (!Ask(error + "\r\n" + "您是否继续调整？")) {
      goOn = false;
      break;
    }
  }
  if (!deposited) {
    const std::string missing = "项目编号【" + project + "】" + "资金帐号【" + account + "】" + "的资金" +
                                FormatFixed(amount, 2) +
                                "未存入，该比业务已调整，请另行存入资金，不要再次调整该比业务。";
    // If the user went on, the missing deposit is shown inside the same question; otherwise it is
    // only shown.
    if (goOn) return Ask(missing + "\r\n" + "您是否继续调整？");
    ShowErrorBox(missing);
  }
  return goOn;
}

// Runs one incoming action on every ticked row.
void TfrmOfMdeliverAjust::ActionClick(const std::string& item) {
  const TDeliveryAction& action = DeliveryAction(item);
  std::vector<int> ticked;
  for (int row = 0; row < lvMdeliverCurrent->Count(); ++row)
    if (lvMdeliverCurrent->IsChecked(row)) ticked.push_back(row);
  if (ticked.empty()) {
    ShowInfoBox("您没有选中任何记录，请确认！");
    return;
  }
  // Every ticked row is checked against the action before any row is changed, so one mismatch
  // leaves all of them untouched.
  for (int row : ticked)
    if (!Accepts(action, deliveries_[static_cast<std::size_t>(row)].flag)) {
      ShowErrorBox("您选择的业务类型和你的操作类型不符！请确认！");
      return;
    }
  bool finished = true;
  for (int row : ticked) {
    // This is a copy, so the fields ReadRecord adds stay out of deliveries_, which the reload
    // replaces anyway.
    TDelivery d = deliveries_[static_cast<std::size_t>(row)];
    if (!Settle(action, d)) {
      finished = false;
      break;
    }
  }
  // The completion note shows only when every row returned true; the list reloads in any case.
  if (finished) ShowInfoBox("开基辅助流水调整完成");
  LoadDeliveries();
}

void TfrmOfMdeliverAjust::N6Click() {
  // With nothing selected, both loops pass over and the completion message still shows.
  const std::vector<TdxTreeListNode> selected = dxTLEntrusts->SelectedNodes();
  const TClassDxTree& t = *orderColumns_;
  // Every selected order must have status 7 before any current is written.
  for (const TdxTreeListNode& node : selected)
    if (t.GetCellValue(node, "c_entrust_status") != "7") {
      ShowErrorBox("请确认委托状态正确");
      return;
    }
  // The system's init date goes into each order's status statement.
  const std::int32_t initDate = Context().SystemInfo->GetInitDate();
  for (const TdxTreeListNode& node : selected) {
    const std::string direction = t.GetCellValue(node, "c_entrust_direction");
    // Orders with other directions are passed over without a message.
    if (direction != "3" && direction != "5") continue;
    const std::string order = t.GetCellValue(node, "l_entrust_serial_no");
    const auto orderNo = ParseInteger(order), date = ParseInteger(t.GetCellValue(node, "l_date"));
    const auto project = ParseInteger(t.GetCellValue(node, "l_project_id"));
    const auto account = ParseInteger(t.GetCellValue(node, "l_workgroup_id"));
    const auto amount = AmountOf(t.GetCellValue(node, "en_prefrozen_balance"));
    // A cell that does not parse skips only this order.
    if (!orderNo || !date || !project || !account || !amount) {
      ShowErrorBox("委托号" + order + "的委托信息无效");
      continue;
    }
    std::string error;
    if (!GenerateCurrent(static_cast<std::int32_t>(*date), static_cast<std::int32_t>(*project),
                         static_cast<std::int32_t>(*account), t.GetCellValue(node, "vc_stockholder_id"),
                         t.GetCellValue(node, "vc_stock_code"), *amount, *orderNo, kOutgoingFlag, kOutgoingRemark,
                         error)) {
      // Declining ends the loop; the completion message and the reload still follow.
      if (!Ask("委托号" + order + "划款确认失败：" + error + "\r\n" + "您是否继续调整？")) break;
      continue;
    }
    std::string statusError;
    // The status update runs only after the current was written. If it fails, the error is shown
    // and the loop goes on, leaving that order's current in place.
    if (!ExecStatement(OrderStatusSql(*orderNo, static_cast<std::int32_t>(*date), initDate,
                                      static_cast<std::int32_t>(*project), static_cast<std::int32_t>(*account)),
                       statusError))
      ShowErrorBox("委托号" + order + "已生成流水，但委托状态更新失败：" + statusError);
  }
  // Shown however the loop ended.
  Messages().Show(MsgKind::Question, "操做完成！", MsgButtons::Ok, {});
  LoadOrders();
}

}  // namespace lum
