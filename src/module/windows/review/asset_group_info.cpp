/*
 * Lists the asset groups the operator may see, shows the figures and initial securities of a group
 * marked "已生成", and generates a group's initial data. The group list comes from an SQL text run
 * through TFunc6900; the other three calls go through TGroupRequest, which sends each field as
 * text or as an integer by its name. Each call holds a THourglass for its duration. The three
 * grids load their column layouts from the registry and the ini file when the window opens and
 * save them when it closes.
 */
#include "module/windows/review/asset_group_info.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "host/controls/print/table_print.h"
#include "host/message_box.h"
#include "host/request.h"
#include "module/server/exchange.h"
#include "module/server/func_base.h"
#include "module/server/host_context.h"
#include "module/server/sql.h"
#include "module/windows/common/form_parts.h"

namespace lum {
namespace {

// The form's object name, the form segment of each grid's registry key and the section passed to
// the ini load and save.
constexpr const char* kFormName = "frmAssetGroupInfo";

// The hourglass for the lifetime of the object, restored on every path.
class THourglass {
 public:
  // Pushes a wait cursor; the destructor pops it, so a scope ending by return or exception
  // restores the cursor too.
  THourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~THourglass() { QApplication::restoreOverrideCursor(); }
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;
};

// A business request through the wrapper: the header, then `fields` with
// their values (texts for "vc_", "c_" and "l_zj_zero", else integers).
class TGroupRequest : public TFuncBase {
 public:
  // The fields keep their given order: their names are declared, then the header values, then
  // their values in that same order.
  TGroupRequest(std::int32_t funcNo, std::vector<std::pair<const char*, std::string>> fields)
      : fields_(std::move(fields)) {
    FuncNo = funcNo;
  }

 protected:
  void BuildRequest() override {
    Request = std::make_unique<TPack>();
    TPackSection& s = Request->GetSection(0);
    BeginBusinessRequest(s, static_cast<int>(fields_.size()));
    for (const auto& f : fields_) s.AddField(f.first);
    AddHeaderValues(s);
    for (const auto& f : fields_) {
      const std::string name = f.first;
      // Text when the name starts with "vc_" or "c_" or is exactly "l_zj_zero": {"l_zj_zero","1"}
      // goes as the text "1", {"l_bonus_flag","1"} as the integer 1; std::stol throws for a value
      // that is not a number.
      const bool text = name.rfind("vc_", 0) == 0 || name.rfind("c_", 0) == 0 || name == "l_zj_zero";
      if (text) s.AddValue(f.second);
      else s.AddValue(static_cast<std::int32_t>(std::stol(f.second)));
    }
  }

 private:
  std::vector<std::pair<const char*, std::string>> fields_;
};

}  // namespace

// The controls must exist before FormCreate declares their columns and loads the groups.
TfrmAssetGroupInfo::TfrmAssetGroupInfo(QWidget* parent) : TLumForm(parent) {
  BuildControls();
  FormCreate();
}

TfrmAssetGroupInfo::~TfrmAssetGroupInfo() = default;

void TfrmAssetGroupInfo::BuildControls() {
  SetCaption("资产组数据初始化");
  SetBorderStyle(TBorderStyle::Sizeable);
  setObjectName(QString::fromLatin1(kFormName));
  // Wraps one grid in a titled group box with a vertical layout.
  auto box = [this](const char* title, QWidget* content) {
    auto* b = new QGroupBox(QString::fromUtf8(title), this);
    auto* l = new QVBoxLayout(b);
    l->addWidget(content);
    return b;
  };
  dxtlAssetGroup = new TdxTreeList(this);
  dxtlAssetGroup->setMinimumSize(230, 360);
  dxtlAsset = new TdxTreeList(this);
  dxtlAsset->setMinimumSize(560, 120);
  dxtlStock = new TdxTreeList(this);
  dxtlStock->setMinimumSize(560, 200);
  for (TdxTreeList* g : {dxtlAssetGroup, dxtlAsset, dxtlStock}) g->SetRowSelect(true);
  hbtnCreateInfo = new TLumBitBtn("生成初始数据", this);
  auto* right = new QVBoxLayout;
  right->addWidget(box("资产组资产信息", dxtlAsset));
  // Stretch factor 1: the securities grid takes the extra height of the right column.
  right->addWidget(box("资产组证券信息", dxtlStock), 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(hbtnCreateInfo);
  right->addLayout(buttons);
  auto* all = new QHBoxLayout(this);
  all->addWidget(box("资产组", dxtlAssetGroup));
  // The right column takes the extra width; the group list keeps its minimum.
  all->addLayout(right, 1);
  NameObjects({
      {dxtlAssetGroup, "dxtlAssetGroup"}, {dxtlAsset, "dxtlAsset"}, {dxtlStock, "dxtlStock"},
      {hbtnCreateInfo, "hbtnCreateInfo"}});
  dxtlAssetGroup->OnClick = [this](QWidget* s) { dxtlAssetGroupClick(s); };
  hbtnCreateInfo->OnClick = [this](QWidget* s) { hbtnCreateInfoClick(s); };
}

// A fixed prefix, the form name and the grid name, joined by backslashes.
std::string TfrmAssetGroupInfo::RegistryKey(const char* grid) const {
  return std::string("Kestova\\Veltrane2.0\\") + kFormName + "\\" + grid;
}

// In the asset and stock grids the fifth argument is the index of a band created before it (0 the
// unnamed band, 1 "证券资产", up to 4 "持股比例"); the group grid, created without bands, passes -1.
void TfrmAssetGroupInfo::DeclareColumns() {
  groups_ = std::make_unique<TClassDxTree>(dxtlAssetGroup);
  groups_->AddColumn("l_assetgroup_id", "资产组帐号", true, 0, -1, 70, 0, "C");
  groups_->AddColumn("vc_assetgroup_name", "资产组简称", true, 0, -1, 80, 0, "C");
  groups_->AddColumn("vc_info", "初始数据", true, 0, -1, 60, 0, "C");

  assets_ = std::make_unique<TClassDxTree>(dxtlAsset);
  TClassDxTree& a = *assets_;
  for (const char* band : {"", "证券资产", "回购资产", "其他资产", "持股比例"}) dxtlAsset->CreateBand(band, 0);
  a.AddColumn("l_assetgroup_id", "资产组帐号", true, 0, 0, 60, 0, "C");
  a.AddColumn("vc_assetgroup_name", "资产组简称", true, 0, 0, 60, 0, "C");
  const std::pair<const char*, const char*> cash[] = {{"en_total_asset", "资产总额"},
                                                      {"en_begin_balance", "期初资金"},
                                                      {"en_current_balance", "资金余额"},
                                                      {"en_enable_balance", "可用资金"},
                                                      {"en_zjzy", "资金占用"}};
  for (const auto& [f, c] : cash) a.AddColumn(f, c, true, 0, 0, 60, 2, "F");
  const std::pair<const char*, const char*> securities[] = {
      {"en_stock_asset", "股票资产"}, {"en_fund_asset", "基金资产"}, {"en_bond_asset", "债券资产"},
      {"en_gzlx_asset", "债券利息"},  {"en_total_sz_asset", "合计"}, {"en_newstock_asset", "新股资产"}};
  for (const auto& [f, c] : securities) a.AddColumn(f, c, true, 0, 1, 72, 2, "F");
  for (const auto& [f, c] : {std::pair{"en_rz_asset", "融资"}, std::pair{"en_rq_asset", "融券"},
                              std::pair{"en_total_hg_asset", "合计"}})
    a.AddColumn(f, c, true, 0, 2, 72, 2, "F");
  for (const auto& [f, c] : {std::pair{"en_sg_asset", "申购冻结"}, std::pair{"en_pg_asset", "配股冻结"},
                              std::pair{"en_total_other_asset", "合计"}})
    a.AddColumn(f, c, true, 0, 3, 72, 2, "F");
  a.AddColumn("en_cgbl", "证券持股比例%", true, 0, 4, 72, 2, "%");
  a.AddColumn("en_stock_cgbl", "股票持股比例%", true, 0, 4, 72, 2, "%");
  a.AddRawColumns();

  stocks_ = std::make_unique<TClassDxTree>(dxtlStock);
  TClassDxTree& s = *stocks_;
  dxtlStock->CreateBand("", 0);
  dxtlStock->CreateBand("持仓", 0);
  s.AddColumn("l_assetgroup_id", "资产组号", true, 0, 0, 60, 0, "C");
  s.AddColumn("vc_assetgroup_name", "资产组简称", true, 0, 0, 60, 0, "C");
  s.AddColumn("vc_stock_code", "证券代码", true, 0, 0, 60, 0, "C");
  s.AddColumn("vc_stock_name", "证券名称", true, 0, 0, 60, 0, "C");
  s.AddColumn("vc_stocktype_caption", "证券类别", true, 0, 1, 60, 0, "C");
  s.AddColumn("l_current_amount", "持仓量", true, 0, 1, 72, 0, "A");
  s.AddColumn("en_price", "成本价", true, 0, 1, 60, 3, "P");
  s.AddColumn("en_last_price", "收盘价", true, 0, 1, 60, 3, "P");
  s.AddColumn("en_untransfered_invest", "资金占用", true, 0, 1, 60, 2, "F");
  s.AddColumn("en_sz", "市值", true, 0, 1, 72, 2, "F");
}

// Columns are declared before the layouts are loaded, so the saved settings meet grids that
// already have their columns.
void TfrmAssetGroupInfo::FormCreate() {
  DeclareColumns();
  const std::string ini = HostIniPath().toStdString();
  for (auto [grid, name] : {std::pair{dxtlAssetGroup, "dxtlAssetGroup"}, std::pair{dxtlAsset, "dxtlAsset"},
                            std::pair{dxtlStock, "dxtlStock"}}) {
    // The registry layout is loaded first, then the ini settings.
    grid->LoadFromRegistry(RegistryKey(name));
    grid->LoadSetUpToIni(kFormName, ini);
  }
  LoadGroups();
}

void TfrmAssetGroupInfo::FormClose() {
  const std::string ini = HostIniPath().toStdString();
  for (auto [grid, name] : {std::pair{dxtlAssetGroup, "dxtlAssetGroup"}, std::pair{dxtlAsset, "dxtlAsset"},
                            std::pair{dxtlStock, "dxtlStock"}}) {
    grid->SaveToRegistry(RegistryKey(name));
    grid->SaveSetUpToIni(kFormName, ini);
  }
  // Set before the base close handling runs, so Qt deletes the window once it has closed.
  setAttribute(Qt::WA_DeleteOnClose);
}

void TfrmAssetGroupInfo::closeEvent(QCloseEvent* event) {
  // FormClose first, so the layouts are saved and deletion requested before the base class handles
  // the close.
  FormClose();
  TLumForm::closeEvent(event);
}

void TfrmAssetGroupInfo::LoadGroups() {
  THourglass wait;
  TFunc6900 f;
  // The list is filtered by the operator's code.
  f.SqlText = AssetGroupListSql(Context().OpCode);
  if (!f.Execute()) {
    // On failure the grid keeps the rows it already had.
    ShowErrorBox("获取资产组信息失败！" + f.ErrorText);
    return;
  }
  groups_->LoadRows(f.Reply->GetSection(0));
}

// False for an empty grid, no current line (row below 0) or an empty group number; info may still
// be empty when true.
bool TfrmAssetGroupInfo::CurrentGroup(std::string& group, std::string& info) const {
  const int row = dxtlAssetGroup->GetCurrentLine();
  if (dxtlAssetGroup->GetCount() == 0 || row < 0) return false;
  group = groups_->GetCellValueAt(row, "l_assetgroup_id");
  info = groups_->GetCellValueAt(row, "vc_info");
  return !group.empty();
}

void TfrmAssetGroupInfo::dxtlAssetGroupClick(QWidget*) {
  std::string group, info;
  // Groups whose initial data is not "已生成" are ignored silently, and the two detail grids keep
  // their previous rows.
  if (!CurrentGroup(group, info) || info != "已生成") return;
  {
    THourglass wait;
    // Both dates 0; the group goes as text under "vc_assetgroup_id", "l_zj_zero" also as text.
    TGroupRequest assets(6528, {{"l_query_date", "0"},
                                {"l_query_date_end", "0"},
                                {"vc_assetgroup_id", group},
                                {"l_bonus_flag", "1"},
                                {"l_zj_zero", "1"}});
    // A failed asset query is reported but does not stop the securities query.
    if (assets.Execute()) assets_->LoadRows(assets.Reply->GetSection(0));
    else {
      ShowErrorBox("资产组资产查询失败！" + assets.ErrorText);
    }
  }
  THourglass wait;
  // Here the group number goes as an integer, converted with std::stol.
  TGroupRequest stocks(6361, {{"l_assetgroup_id", group}});
  if (stocks.Execute()) stocks_->LoadRows(stocks.Reply->GetSection(0));
  else {
    ShowErrorBox("资产组初始证券查询出错：" + stocks.ErrorText);
  }
}

void TfrmAssetGroupInfo::hbtnCreateInfoClick(QWidget*) {
  std::string group, info;
  if (!CurrentGroup(group, info)) {
    ShowErrorBox("请选择资产组");
    return;
  }
  // A group already initialised needs a confirmation; cancel leaves it unchanged.
  if (info == "已生成" && !AskOkCancel("该资产组已经初始化，是否重新初始化")) return;
  bool done = false;
  std::string error;
  {
    THourglass wait;
    TGroupRequest init(6362, {{"l_action_in", "1"}, {"l_assetgroup_id", group}});
    done = init.Execute();
    error = init.ErrorText;
  }
  if (!done) {
    ShowErrorBox("资产组初始化出错：" + error);
    return;
  }
  ShowInfoBox("资产组初始化完成");
  // Reloading shows the group's new "vc_info" state.
  LoadGroups();
}

}  // namespace lum
