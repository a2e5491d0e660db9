/*
 * Edits stored asset figures at four levels (account, project, department, company), each on its
 * own tab where every figure shows the value as read beside an edit for its new value. A query
 * reads one row into both echo and edit and enables that tab's modify button; changing the
 * selector or date disables it again, so a modify only follows a read. A modify checks every edit,
 * asks, writes all figures in one statement in the order AssetColumns gives, logs each figure's
 * read value against its new one under flag 20135, then reads again. The company tab reads and
 * writes two system configuration entries instead of a table.
 */
#include "module/windows/review/asset_adjust.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <optional>

#include "host/controls/host_ui.h"
#include "host/departments.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "module/refdata/config.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "module/server/sql.h"
#include "module/windows/common/form_parts.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {
namespace {

// Operator-log flag used by every logged modify in this window.
constexpr std::int32_t kAssetLogFlag = 20135;
constexpr const char* kBadNumber = "输入有误，存在无效数字，请检查！";
constexpr const char* kAsk = "确实要进行本操作吗？";
constexpr const char* kDone = "修改完成！";
// The bound of every figure, either sign: the statement writes the figures
// straight into the asset tables, past the booking bounds of the server
// (no money figure beyond 9e13), so the edits hold them well inside those.
constexpr double kFigureLimit = 10000000000.01;

// The caption of each figure column.
const std::map<std::string, std::string>& Captions() {
  // Built once on first use; withCaptions looks every shown column up here with at(), so a shown
  // column missing from this map throws while the window is being built.
  static const std::map<std::string, std::string> captions = {
      {"en_current_balance", "当前现金"},     {"en_frozen_balance", "冻结资金"},
      {"en_unfrozen_balance", "解冻资金"},    {"en_stock_asset", "股票资产"},
      {"en_bond_asset", "债券资产"},          {"en_fund_asset", "基金资产"},
      {"en_other_asset", "其它资产"},         {"en_begin_invest", "期初投入"},
      {"en_begin_share_amount", "期初份数"},  {"en_integral", "利息积数"},
      {"en_negative_integral", "利息负积数"}, {"en_begin_balance", "期初现金"},
      {"en_net_asset", "净资产(本)"},         {"en_invest_asset1", "投资规模"},
      {"en_transfered_invest", "已转成本"},   {"en_untransfered_invest", "未转成本"},
      {"en_stock_profit", "股票收益"},        {"en_bond_profit", "债券收益"},
      {"en_fund_profit", "基金收益"},         {"en_hg_profit", "回购收益"},
      {"en_bonus_profit", "红利收益"}};
  return captions;
}

// The figures of the account and project sheets in the order they are shown.
const std::vector<std::string> kShownAccount = {
    "en_current_balance", "en_frozen_balance",   "en_unfrozen_balance",   "en_stock_asset", "en_bond_asset",
    "en_fund_asset",      "en_other_asset",      "en_begin_invest",       "en_begin_share_amount", "en_integral",
    "en_negative_integral", "en_begin_balance",  "en_net_asset",          "en_invest_asset1"};
// Appended after the account figures, giving the project sheet 21 figures against the account
// sheet's 14.
const std::vector<std::string> kShownProjectExtra = {"en_transfered_invest", "en_untransfered_invest",
                                                     "en_stock_profit",      "en_bond_profit",
                                                     "en_fund_profit",       "en_hg_profit",
                                                     "en_bonus_profit"};

// The figures each level's log names, with the caption the log gives them.
const std::vector<std::pair<std::string, std::string>> kLoggedAccount = {
    {"en_current_balance", "当前现金"}, {"en_begin_invest", "期初投入"},      {"en_begin_share_amount", "期初份数"},
    {"en_integral", "利息积数"},        {"en_negative_integral", "利息负积数"}, {"en_begin_balance", "期初现金"},
    {"en_net_asset", "净资产"},         {"en_invest_asset1", "投资规模"}};
// Compared with the account list, this adds the fund asset; several log captions differ from the
// sheet's, such as 净资产 for 净资产(本).
const std::vector<std::pair<std::string, std::string>> kLoggedProject = {
    {"en_current_balance", "当前现金"}, {"en_fund_asset", "基金资产"},         {"en_begin_invest", "期初投入"},
    {"en_begin_share_amount", "期初份数"}, {"en_integral", "利息积数"},        {"en_negative_integral", "利息负积数"},
    {"en_begin_balance", "期初现金"},   {"en_net_asset", "净资产"},            {"en_invest_asset1", "投资规模"}};

// Each logged column must be one of the level's shown figures; otherwise an Error naming the
// column is thrown.
const TAssetFigure& FigureOf(const std::vector<TAssetFigure>& figures, const std::string& column) {
  for (const TAssetFigure& f : figures)
    if (f.column == column) return f;
  throw Error("没有资产项目 " + column);
}

// The echo of a stored figure shows it right-aligned with thousands
// separators; the value as read stays on the echo (StoredValue) for the log.
void ShowStored(const TAssetFigure& f, const std::string& value) {
  // The raw text is kept as a property, so the log records the figure as read rather than the
  // comma-formatted caption.
  f.stored->setProperty("storedValue", QString::fromStdString(value));
  const auto number = ParseDouble(Trim(value));
  // Text that does not parse, including the empty text left by a clear, is shown as it stands.
  f.stored->SetCaption(number ? FloatAsComma(*number, 2) : value);
}

std::string StoredValue(const TAssetFigure& f) { return f.stored->property("storedValue").toString().toStdString(); }

// Rows come out in the log list's order with its captions, each pairing the value as read with the
// edit's current text.
std::vector<TLoggedFigure> Logged(const std::vector<TAssetFigure>& figures,
                                  const std::vector<std::pair<std::string, std::string>>& names) {
  std::vector<TLoggedFigure> logged;
  for (const auto& [column, caption] : names) {
    const TAssetFigure& f = FigureOf(figures, column);
    logged.push_back({caption, StoredValue(f), f.edit->Text()});
  }
  return logged;
}

// Sets echo and edit to the same text: empty before an account or project read, "0" before a
// department read.
void ClearFigures(const std::vector<TAssetFigure>& figures, const std::string& text) {
  for (const TAssetFigure& f : figures) {
    ShowStored(f, text);
    f.edit->SetText(text);
  }
}

}  // namespace

// FormCreate has to come last: it reads the company figures into widgets BuildControls creates and
// fires handlers BindHandlers set.
TfrmAssetAdjust::TfrmAssetAdjust(QWidget* parent) : TLumForm(parent) {
  BuildControls();
  BindHandlers();
  FormCreate();
}

TfrmAssetAdjust::~TfrmAssetAdjust() = default;

void TfrmAssetAdjust::BuildControls() {
  SetCaption("资产状况调整");
  SetBorderStyle(TBorderStyle::Dialog);
  pcAsset = new TLumPageControl(this);

  // One sheet: the selector row on top, then the figures in two columns of
  // caption, stored value, "修改为" and edit.
  auto sheet = [this](const char* caption, QHBoxLayout*& top, QGridLayout*& grid) {
    auto* page = new QWidget;
    pcAsset->addTab(page, QString::fromUtf8(caption));
    auto* all = new QVBoxLayout(page);
    top = new QHBoxLayout;
    grid = new QGridLayout;
    all->addLayout(top);
    all->addLayout(grid);
    all->addStretch(1);
    return page;
  };
  auto figures = [](QWidget* page, QGridLayout* grid, const std::vector<std::pair<std::string, std::string>>& items,
                    const std::string& prefix, std::vector<TAssetFigure>& out) {
    // Figures fill the first column top to bottom, then the second: for 21 figures rows is 11, so
    // figure 11 lands on row 0 of the column block at grid column 4.
    const int rows = static_cast<int>((items.size() + 1) / 2);
    for (std::size_t i = 0; i < items.size(); ++i) {
      TAssetFigure f;
      f.column = items[i].first;
      f.caption = items[i].second;
      f.stored = new TLumStaticText({}, page);
      f.stored->SetBorder(true);
      f.stored->setMinimumWidth(110);
      f.stored->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // Filled with the window's colour, so that the sunken frame's light
      // right and bottom edges show on the lighter page of a tab.
      f.stored->setAutoFillBackground(true);
      f.edit = new TLumEdit(page);
      f.edit->SetCaption(f.caption);
      // Each edit holds its figure within plus or minus kFigureLimit.
      f.edit->SetMin(-kFigureLimit);
      f.edit->SetMax(kFigureLimit);
      f.edit->SetText("0");
      f.edit->setMinimumWidth(110);
      // Object names combine the sheet prefix with the figure's index, such as "edtProject3".
      f.stored->setObjectName(QString::fromStdString("st" + prefix + std::to_string(i)));
      f.edit->setObjectName(QString::fromStdString("edt" + prefix + std::to_string(i)));
      const int row = static_cast<int>(i) % rows, col = static_cast<int>(i) / rows * 4;
      grid->addWidget(new QLabel(QString::fromStdString(f.caption + "："), page), row, col);
      grid->addWidget(f.stored, row, col + 1);
      grid->addWidget(new QLabel(QStringLiteral("修改为"), page), row, col + 2);
      grid->addWidget(f.edit, row, col + 3);
      out.push_back(f);
    }
  };
  auto date = [](QWidget* page) {
    auto* e = NewDateEdit(page, "日期");
    e->setMaximumWidth(90);
    return e;
  };
  auto withCaptions = [](const std::vector<std::string>& columns) {
    std::vector<std::pair<std::string, std::string>> items;
    for (const std::string& c : columns) items.emplace_back(c, Captions().at(c));
    return items;
  };
  auto label = [](const char* text, QWidget* page) { return new QLabel(QString::fromUtf8(text), page); };

  QHBoxLayout* top = nullptr;
  QGridLayout* grid = nullptr;
  QWidget* p = sheet("帐号资产状况", top, grid);
  cboGroup = new TLumComboBox(p);
  cboGroup->SetCaption("资金帐号");
  cboGroup->setMinimumWidth(200);
  edtDate1 = date(p);
  LumBitBtn3 = new TLumBitBtn("查  询", p);
  LumBitBtn4 = new TLumBitBtn("修  改", p);
  top->addWidget(label("资金帐号：", p));
  top->addWidget(cboGroup);
  top->addWidget(label("日期：", p));
  top->addWidget(edtDate1);
  top->addStretch(1);
  top->addWidget(LumBitBtn3);
  top->addWidget(LumBitBtn4);
  figures(p, grid, withCaptions(kShownAccount), "Group", groupFigures);

  p = sheet("项目资产状况", top, grid);
  cboProject = new TLumComboBox(p);
  cboProject->SetCaption("项目编号");
  cboProject->setMinimumWidth(200);
  edtDate2 = date(p);
  LumBitBtn1 = new TLumBitBtn("查  询", p);
  LumBitBtn2 = new TLumBitBtn("修  改", p);
  top->addWidget(label("项目编号：", p));
  top->addWidget(cboProject);
  top->addWidget(label("日期：", p));
  top->addWidget(edtDate2);
  top->addStretch(1);
  top->addWidget(LumBitBtn1);
  top->addWidget(LumBitBtn2);
  std::vector<std::string> projectColumns = kShownAccount;
  projectColumns.insert(projectColumns.end(), kShownProjectExtra.begin(), kShownProjectExtra.end());
  figures(p, grid, withCaptions(projectColumns), "Project", projectFigures);

  p = sheet("部门资产状况", top, grid);
  hcboBranchId = new TLumComboBox(p);
  hcboBranchId->SetCaption("部门编号");
  hcboBranchId->setMinimumWidth(200);
  hbtnQueryBranch = new TLumBitBtn("查  询", p);
  hbtnModiBranch = new TLumBitBtn("修  改", p);
  top->addWidget(label("部门编号：", p));
  top->addWidget(hcboBranchId);
  top->addStretch(1);
  top->addWidget(hbtnQueryBranch);
  top->addWidget(hbtnModiBranch);
  // These four are given in the order hbtnModiBranchClick passes v[0] to v[3].
  figures(p, grid,
          {{"en_current_balance", "当前现金"},
           {"en_frozen_balance", "冻结资金"},
           {"en_unfrozen_balance", "解冻资金"},
           {"en_begin_invest", "期初规模"}},
          "Branch", branchFigures);

  p = sheet("公司资产状况", top, grid);
  btnquery = new TLumBitBtn("查  询", p);
  btnModiCompanyAsset = new TLumBitBtn("修  改", p);
  top->addStretch(1);
  top->addWidget(btnquery);
  top->addWidget(btnModiCompanyAsset);
  // The column of each company figure is its configuration id as text; btnqueryClick turns it into
  // the id with std::stoi.
  figures(p, grid, {{"1002", "公司净资本"}, {"1007", "公司净资产"}}, "Company", companyFigures);

  // 取消 closes the window, as Esc does.
  auto* cancel = new TLumBitBtn("取消", this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  cancel->SetCancel(true);
  cancel->OnClick = [this](QWidget*) { CloseWindow(); };
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  auto* all = new QVBoxLayout(this);
  all->addWidget(pcAsset);
  all->addLayout(buttons);

  NameObjects({
      {pcAsset, "pcAsset"}, {cboGroup, "cboGroup"}, {edtDate1, "edtDate1"}, {LumBitBtn3, "LumBitBtn3"},
      {LumBitBtn4, "LumBitBtn4"}, {cboProject, "cboProject"}, {edtDate2, "edtDate2"}, {LumBitBtn1, "LumBitBtn1"},
      {LumBitBtn2, "LumBitBtn2"}, {hcboBranchId, "hcboBranchId"}, {hbtnQueryBranch, "hbtnQueryBranch"},
      {hbtnModiBranch, "hbtnModiBranch"}, {btnquery, "btnquery"}, {btnModiCompanyAsset, "btnModiCompanyAsset"}});
  resize(900, 480);
}

void TfrmAssetAdjust::BindHandlers() {
  LumBitBtn3->OnClick = [this](QWidget* s) { LumBitBtn3Click(s); };
  LumBitBtn4->OnClick = [this](QWidget* s) { LumBitBtn4Click(s); };
  LumBitBtn1->OnClick = [this](QWidget* s) { LumBitBtn1Click(s); };
  LumBitBtn2->OnClick = [this](QWidget* s) { LumBitBtn2Click(s); };
  cboGroup->OnChange = [this](QWidget* s) { cboGroupChange(s); };
  // The branch selector and the account date share cboGroupChange, which uses the sender to decide
  // which modify button to disable.
  hcboBranchId->OnChange = [this](QWidget* s) { cboGroupChange(s); };
  edtDate1->OnChange = [this](QWidget* s) { cboGroupChange(s); };
  cboProject->OnChange = [this](QWidget* s) { cboProjectChange(s); };
  edtDate2->OnChange = [this](QWidget* s) { cboProjectChange(s); };
  hbtnQueryBranch->OnClick = [this](QWidget* s) { hbtnQueryBranchClick(s); };
  hbtnModiBranch->OnClick = [this](QWidget* s) { hbtnModiBranchClick(s); };
  btnquery->OnClick = [this](QWidget* s) { btnqueryClick(s); };
  btnModiCompanyAsset->OnClick = [this](QWidget* s) { btnModiCompanyAssetClick(s); };
}

void TfrmAssetAdjust::FormCreate() {
  std::vector<std::string> list;
  // The lists carry the combo's mask character, as the combos expect of their items.
  Context().Operators->FillOpProjects(list, std::string(1, cboProject->MaskChar()));
  cboProject->SetItems(list, true);
  Context().Operators->FillOpWorkgroups(list, std::string(1, cboGroup->MaskChar()));
  cboGroup->SetItems(list, true);
  const std::string today = std::to_string(TodayInt());
  edtDate1->SetText(today);
  edtDate2->SetText(today);
  pcAsset->SetActivePage(0);
  Context().Branches->FillBranchList(list, std::string(1, hcboBranchId->MaskChar()));
  // The branch list is applied with a true second argument only when it has items.
  hcboBranchId->SetItems(list, !list.empty());
  // Nothing is overwritten before the stored figures were read.
  for (TLumBitBtn* modify : {LumBitBtn4, LumBitBtn2, hbtnModiBranch}) modify->setEnabled(false);
  // The company figures are read at once; the other tabs wait for a query.
  btnqueryClick(btnquery);
}

// With this attribute set, a closed window is deleted rather than hidden.
void TfrmAssetAdjust::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmAssetAdjust::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

// Today's exact text gives 0; any other day must parse as an integer or an Error with the text is
// thrown, so a bad date stops both a read and a write.
std::int32_t TfrmAssetAdjust::HistoryDate(const TLumEdit* date) const {
  if (date->Text() == std::to_string(TodayInt())) return 0;
  const auto value = ParseInteger(Trim(date->Text()));
  if (!value) throw Error("日期输入有误：" + date->Text());
  return static_cast<std::int32_t>(*value);
}

// An empty selector returns false with the figures left as they were; otherwise the figures are
// cleared and modify disabled before the read, and a read with no row returns true with the edits
// empty and modify still off.
bool TfrmAssetAdjust::QueryLevel(TAssetLevel level) {
  const bool account = level == TAssetLevel::Account;
  TLumComboBox* selector = account ? cboGroup : cboProject;
  std::vector<TAssetFigure>& figures = account ? groupFigures : projectFigures;
  TLumBitBtn* modify = account ? LumBitBtn4 : LumBitBtn2;
  if (selector->GetAsString().empty()) return false;
  const std::int32_t history = HistoryDate(account ? edtDate1 : edtDate2);
  ClearFigures(figures, {});
  modify->setEnabled(false);
  try {
    auto reply = DirectQuery(AssetQuerySql(level, selector->GetAsInteger(), history));
    TUnpackSection& s = reply->GetSection(0);
    if (s.RowCount() == 0) return true;
    s.First();
    for (const TAssetFigure& f : figures) {
      const std::string value = s.FieldByName(f.column).AsString();
      ShowStored(f, value);
      f.edit->SetText(value);
    }
    modify->setEnabled(true);
    return true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

// Two passes: one "bad number" message if any edit fails to parse, then a range check that focuses
// the first edit out of range; values come back in figure order only when both pass.
bool TfrmAssetAdjust::ReadValues(const std::vector<TAssetFigure>& figures, std::vector<double>& values) {
  values.clear();
  for (const TAssetFigure& f : figures) {
    if (!EditNumber(TEditKind::String, f.edit->Text())) {
      ShowInfoBox(kBadNumber);
      return false;
    }
  }
  // Figures filled by a query or never left are held to the range here.
  for (const TAssetFigure& f : figures) {
    if (!f.edit->RunCheck()) {
      f.edit->setFocus(Qt::OtherFocusReason);
      return false;
    }
    values.push_back(f.edit->GetAsFloat());
  }
  return true;
}

void TfrmAssetAdjust::ModifyLevel(TAssetLevel level) {
  const bool account = level == TAssetLevel::Account;
  TLumComboBox* selector = account ? cboGroup : cboProject;
  const std::vector<TAssetFigure>& figures = account ? groupFigures : projectFigures;
  std::vector<double> shown;
  // Values are checked before the selector and before the question, so a bad figure is reported
  // even with nothing selected.
  if (!ReadValues(figures, shown)) return;
  if (selector->GetAsString().empty()) return;
  if (!AskYesNo(kAsk)) return;
  // The statement takes the values in the query's column order.
  std::vector<double> values;
  // Shown figures are reordered to AssetColumns' order; a column no shown figure carries adds
  // nothing, and a figure whose column is not listed is left out.
  for (const std::string& column : AssetColumns(level))
    for (std::size_t i = 0; i < figures.size(); ++i)
      if (figures[i].column == column) values.push_back(shown[i]);
  try {
    DirectStatement(AssetModifySql(level, selector->GetAsInteger(), HistoryDate(account ? edtDate1 : edtDate2),
                                   values));
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return;
  }
  // The log names the selector's visible text and takes old values from the echoes, which still
  // hold the read done before this write.
  const std::string detail =
      account ? AssetLogDetail("资金账号:" + ToStd(selector->currentText()), Logged(figures, kLoggedAccount))
              : AssetLogDetail("项目号:" + ToStd(selector->currentText()), Logged(figures, kLoggedProject));
  Context().Operators->WriteOperatorLog(0, 0, 0, kAssetLogFlag, detail, "");
  // Reading again refreshes the echoes to the written values and enables modify once more.
  QueryLevel(level);
  ShowInfoBox(kDone);
}

void TfrmAssetAdjust::LumBitBtn3Click(QWidget*) { QueryLevel(TAssetLevel::Account); }

void TfrmAssetAdjust::LumBitBtn1Click(QWidget*) { QueryLevel(TAssetLevel::Project); }

void TfrmAssetAdjust::LumBitBtn4Click(QWidget*) { ModifyLevel(TAssetLevel::Account); }

void TfrmAssetAdjust::LumBitBtn2Click(QWidget*) { ModifyLevel(TAssetLevel::Project); }

// Any change of the branch selector, the account selector or the account date disables the
// matching modify until the next query.
void TfrmAssetAdjust::cboGroupChange(QWidget* Sender) {
  (Sender == hcboBranchId ? hbtnModiBranch : LumBitBtn4)->setEnabled(false);
}

// A new project or date likewise needs a fresh query before modifying.
void TfrmAssetAdjust::cboProjectChange(QWidget*) { LumBitBtn2->setEnabled(false); }

// Unlike the account and project reads, this one clears to "0" and enables modify even when no row
// came back, so the zeros shown can be written.
void TfrmAssetAdjust::hbtnQueryBranchClick(QWidget*) {
  if (hcboBranchId->GetAsString().empty()) return;
  ClearFigures(branchFigures, "0");
  hbtnModiBranch->setEnabled(false);
  try {
    auto reply = DirectQuery(DepartmentAssetQuerySql(hcboBranchId->GetAsInteger()));
    TUnpackSection& s = reply->GetSection(0);
    if (s.RowCount() > 0) {
      s.First();
      for (const TAssetFigure& f : branchFigures) {
        const std::string value = s.FieldByName(f.column).AsString();
        ShowStored(f, value);
        f.edit->SetText(value);
      }
    }
    hbtnModiBranch->setEnabled(true);
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
}

void TfrmAssetAdjust::hbtnModiBranchClick(QWidget*) {
  std::vector<double> v;
  if (!ReadValues(branchFigures, v)) return;
  if (hcboBranchId->GetAsString().empty()) return;
  if (!AskYesNo(kAsk)) return;
  try {
    // The four values go in branchFigures' order: current, frozen, unfrozen, begin invest.
    DirectStatement(DepartmentAssetUpsertSql(hcboBranchId->GetAsInteger(), v[0], v[1], v[2], v[3]));
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return;
  }
  std::vector<TLoggedFigure> logged;
  // All four department figures are logged with their sheet captions.
  for (const TAssetFigure& f : branchFigures) logged.push_back({f.caption, StoredValue(f), f.edit->Text()});
  Context().Operators->WriteOperatorLog(0, 0, 0, kAssetLogFlag,
                                        AssetLogDetail("部门编号:" + ToStd(hcboBranchId->currentText()), logged), "");
  hbtnQueryBranchClick(hbtnQueryBranch);
  ShowInfoBox(kDone);
}

void TfrmAssetAdjust::btnqueryClick(QWidget*) {
  // The edits start from the stored values, so that a modify without typing
  // keeps them.
  for (const TAssetFigure& f : companyFigures) {
    // Each value is read by its id with -1 for the other three keys.
    const std::string value = SysConfig().GetStrConfig(std::stoi(f.column), -1, -1, -1);
    ShowStored(f, value);
    f.edit->SetText(value);
  }
}

// Every company edit is range-checked before any is written, so one bad figure stops both; no
// question is asked and nothing is logged here.
void TfrmAssetAdjust::btnModiCompanyAssetClick(QWidget*) {
  const std::pair<const char*, const char*> keys[] = {{"1002", "系统资本金（公司净资本）"}, {"1007", "公司净资产"}};
  for (const TAssetFigure& f : companyFigures) {
    if (!f.edit->RunCheck()) {
      f.edit->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  // keys[i] is paired with companyFigures[i] by position, matching the 1002 then 1007 order the
  // sheet was built in.
  for (std::size_t i = 0; i < companyFigures.size(); ++i) {
    const TAssetFigure& f = companyFigures[i];
    // The echo is set to the new text before its entry is written.
    ShowStored(f, f.edit->Text());
    TConfig config;
    config.ConfigId = std::stoi(keys[i].first);
    config.BranchId = -1;
    config.OpCode = -1;
    config.ProjectId = -1;
    config.ConfigType = "1";
    config.AccessLevel = "1";
    config.KeyName = keys[i].second;
    config.DataType = "2";
    config.StrConfig = f.edit->Text();
    config.Summary = "非负实数";
    config.Operation = "2";
    SysConfig().SetConfig(config);
  }
}

}  // namespace lum
