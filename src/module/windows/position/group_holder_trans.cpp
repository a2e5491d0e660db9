/*
 * Builds the holder transfer window as two mirrored sides, source and destination, each with a
 * project combo, an account combo and a holder grid. A project change refills that side's accounts
 * and then reloads its grid through the account change, so the project → account → grid cascade
 * runs on each change and once per side at creation. The transfer button collects the selected
 * source holders and calls TransferGroupHolder for each until one fails. It then reports the count
 * and reloads both grids. The column objects treeS_ and treeD_ are created in FormCreate and
 * dereferenced by every grid reload.
 */
#include "module/windows/position/group_holder_trans.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "host/controls/host_ui.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "module/business/holder_calls.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "module/server/sql.h"
#include "module/windows/common/form_parts.h"
#include "protocol/error.h"

namespace lum {

TfrmGroupHolderTrans::TfrmGroupHolderTrans(QWidget* parent) : TLumForm(parent) {
  // The order matters: handlers bind to controls BuildControls made, and FormCreate fires the
  // change handlers that use those bindings' targets.
  BuildControls();
  BindHandlers();
  FormCreate();
}

TfrmGroupHolderTrans::~TfrmGroupHolderTrans() = default;

void TfrmGroupHolderTrans::BuildControls() {
  SetCaption("股东帐号转移");
  SetHelpTopic("股东帐号转移.htm");
  SetBorderStyle(TBorderStyle::Dialog);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setPlainText(QString::fromUtf8(
      "说明：该功能变更股东和资金帐号(项目)的关联关系，\n"
      "变更转入转出资金帐号(或项目)的持仓数，\n"
      "并按股东持仓数在转出资金帐号(或项目)中的权重，将成本转移到新的资金帐号(或项目)。\n"
      "但不会转移已实现收益。"));
  Memo1->setEnabled(false);
  Memo1->setFixedHeight(72);

  // Every combo gets the same value width and minimum width, so both sides line up.
  auto combo = [this](const char* caption) {
    auto* box = new TLumComboBox(this);
    box->SetCaption(caption);
    box->SetValueWidth(60);
    box->setMinimumWidth(180);
    return box;
  };
  // Multi-select lets several holders be moved in one click.
  auto grid = [this] {
    auto* g = new TdxTreeList(this);
    g->SetRowSelect(true);
    g->SetMultiSelect(true);
    g->setMinimumSize(260, 220);
    return g;
  };
  // One side: project and account above the holder grid.
  auto side = [this](const char* title, const char* projectCaption, TLumComboBox* project,
                     const char* accountCaption, TLumComboBox* account, const char* gridTitle, TdxTreeList* holders,
                     QGroupBox*& gridBox) {
    auto* box = new QGroupBox(QString::fromUtf8(title), this);
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QString::fromUtf8(projectCaption), box), 0, 0);
    form->addWidget(project, 0, 1);
    form->addWidget(new QLabel(QString::fromUtf8(accountCaption), box), 1, 0);
    form->addWidget(account, 1, 1);
    // gridBox is a reference, so the caller's GroupBoxHolderS or GroupBoxHolderD receives the
    // inner box.
    gridBox = new QGroupBox(QString::fromUtf8(gridTitle), box);
    auto* inner = new QVBoxLayout(gridBox);
    inner->addWidget(holders);
    auto* layout = new QVBoxLayout(box);
    layout->addLayout(form);
    layout->addWidget(gridBox, 1);
    return box;
  };

  cboProjectS = combo("转出项目编号");
  cboWorkgroupS = combo("转出资金账号");
  dxtlStockHolderS = grid();
  btnDoTran = new TLumBitBtn("转移", this);
  cboProjectD = combo("转入项目编号");
  cboWorkgroupD = combo("划入资金账号");
  dxtlStockHolderD = grid();
  LumBitBtn2 = new TLumBitBtn("退出[&C]", this);
  LumBitBtn2->SetCancel(true);
  // Tab runs through the source side, then the transfer button, then the destination side, then
  // the exit button.
  ChainTabOrder({cboProjectS, cboWorkgroupS, dxtlStockHolderS, btnDoTran, cboProjectD, cboWorkgroupD, dxtlStockHolderD,
                 LumBitBtn2});

  GroupBoxS = side("转出", "转出项目编号", cboProjectS, "转出资金账号", cboWorkgroupS, "待转出股东帐号",
                   dxtlStockHolderS, GroupBoxHolderS);
  GroupBoxD = side("转入", "转入项目编号", cboProjectD, "划入资金账号", cboWorkgroupD, "股东帐号",
                   dxtlStockHolderD, GroupBoxHolderD);
  Label5 = new QLabel(QString::fromUtf8("注意：股东帐号转移应该在清算后，初始化前进行。"), this);
  QPalette red = Label5->palette();
  red.setColor(QPalette::WindowText, QColor(255, 0, 0));
  Label5->setPalette(red);

  auto* middle = new QVBoxLayout;
  middle->addStretch(1);
  middle->addWidget(btnDoTran);
  middle->addStretch(1);
  auto* sides = new QHBoxLayout;
  sides->addWidget(GroupBoxS, 1);
  sides->addLayout(middle);
  sides->addWidget(GroupBoxD, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Label5, 1);
  bottom->addWidget(LumBitBtn2);
  auto* page = new QVBoxLayout(this);
  page->addWidget(Memo1);
  page->addLayout(sides, 1);
  page->addLayout(bottom);

  NameObjects({
      {Memo1, "Memo1"}, {GroupBoxS, "GroupBoxS"}, {cboProjectS, "cboProjectS"}, {cboWorkgroupS, "cboWorkgroupS"},
      {dxtlStockHolderS, "dxtlStockHolderS"}, {btnDoTran, "btnDoTran"}, {GroupBoxD, "GroupBoxD"},
      {cboProjectD, "cboProjectD"}, {cboWorkgroupD, "cboWorkgroupD"}, {dxtlStockHolderD, "dxtlStockHolderD"},
      {Label5, "Label5"}, {LumBitBtn2, "LumBitBtn2"}});
  // At least as large as its contents want, so that the fixed frame never
  // squeezes the combos past their group boxes.
  resize(sizeHint().expandedTo(QSize(640, 440)));
}

void TfrmGroupHolderTrans::BindHandlers() {
  cboProjectS->OnChange = [this](QWidget* s) { cboProjectSChange(s); };
  cboProjectD->OnChange = [this](QWidget* s) { cboProjectDChange(s); };
  cboWorkgroupS->OnChange = [this](QWidget* s) { cboWorkgroupSChange(s); };
  cboWorkgroupD->OnChange = [this](QWidget* s) { cboWorkgroupDChange(s); };
  btnDoTran->OnClick = [this](QWidget* s) { btnDoTranClick(s); };
  LumBitBtn2->OnClick = [this](QWidget* s) { LumBitBtn2Click(s); };
}

void TfrmGroupHolderTrans::FormCreate() {
  // The column objects are made here rather than in BuildControls, so no account change may reload
  // a grid before this point.
  treeS_ = std::make_unique<TClassDxTree>(dxtlStockHolderS);
  treeD_ = std::make_unique<TClassDxTree>(dxtlStockHolderD);
  for (TClassDxTree* tree : {treeS_.get(), treeD_.get()}) {
    tree->AddColumn("vc_stockholder_id", "股东帐号", true, 0, 0, 60, 0, "C");
    tree->AddColumn("vc_stockholder_name", "股东名称", true, 0, 0, 60, 0, "C");
    // The counts show as numbers: right-aligned with thousands separators.
    tree->AddColumn("num", "持仓只数", true, 0, 0, 60, 0, "N");
    tree->AddColumn("ccl", "持仓总数", true, 0, 0, 60, 0, "N");
    // Columns 2 and 3 are the two counts, num and ccl.
    for (int c : {2, 3}) tree->Grid()->Column(c)->SetAlignment(Qt::AlignRight, true);
  }
  std::vector<std::string> list;
  // Both sides are offered the same project list, with "|" as separator and the first project
  // selected.
  Context().Operators->FillOpProjects(list, "|");
  cboProjectS->SetItems(list, true);
  cboProjectD->SetItems(list, true);
  // Running both project changes fills both account combos and both grids for the initially
  // selected projects.
  cboProjectSChange(cboProjectS);
  cboProjectDChange(cboProjectD);
}

// With WA_DeleteOnClose set just before the base close, Qt deletes the form once it closes.
void TfrmGroupHolderTrans::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmGroupHolderTrans::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

void TfrmGroupHolderTrans::FillAccounts(const TLumComboBox* project, TLumComboBox* accounts) {
  std::vector<std::string> list;
  // Only the accounts of the logged-in operator (OpCode) within the chosen project are listed.
  Context().Operators->FillOpWorkgroupsOfProjects(Context().OpCode, project->GetAsString(), list, "|", 0);
  accounts->SetItems(list, true);
}

void TfrmGroupHolderTrans::LoadHolders(const TLumComboBox* accounts, TClassDxTree& tree) {
  // An empty account clears the grid without any query.
  if (accounts->GetAsString().empty()) {
    tree.Grid()->ClearMyItems();
    return;
  }
  try {
    // If the query raises, LoadRows is skipped, so the grid keeps its previous rows while the
    // error box shows.
    auto reply = DirectQuery(HolderGridSql(accounts->GetAsInteger()));
    tree.LoadRows(reply->GetSection(0));
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
}

// -------------------------------------------------------------- handlers

void TfrmGroupHolderTrans::cboProjectSChange(QWidget*) {
  FillAccounts(cboProjectS, cboWorkgroupS);
  // The side's account change is called directly after the refill, so the grid follows the new
  // first account.
  cboWorkgroupSChange(cboWorkgroupS);
}

void TfrmGroupHolderTrans::cboProjectDChange(QWidget*) {
  FillAccounts(cboProjectD, cboWorkgroupD);
  cboWorkgroupDChange(cboWorkgroupD);
}

void TfrmGroupHolderTrans::cboWorkgroupSChange(QWidget*) { LoadHolders(cboWorkgroupS, *treeS_); }

void TfrmGroupHolderTrans::cboWorkgroupDChange(QWidget*) { LoadHolders(cboWorkgroupD, *treeD_); }

void TfrmGroupHolderTrans::btnDoTranClick(QWidget*) {
  auto inform = [](const char* text) { Messages().Show(MsgKind::Information, text, MsgButtons::Yes, {}); };
  // The empty checks use the texts, while the sameness check compares the integer ids.
  if (cboWorkgroupS->Text().empty()) return inform("划出资金账号不能为空！");
  if (cboWorkgroupD->Text().empty()) return inform("划入资金账号不能为空！");
  if (cboWorkgroupS->GetAsInteger() == cboWorkgroupD->GetAsInteger())
    return inform("划出资金账号与划入资金账号不能相同！");
  // An empty source grid returns silently, with no message.
  if (dxtlStockHolderS->GetCount() == 0) return;
  const std::vector<TdxTreeListNode> selected = dxtlStockHolderS->SelectedNodes();
  if (selected.empty()) {
    ShowInfoBox("请先选择一条记录！");
    return;
  }
  std::vector<std::string> holders;
  // The holder ids are read up front, so the loop works from strings rather than grid nodes.
  for (const TdxTreeListNode& node : selected) holders.push_back(treeS_->GetCellValue(node, "vc_stockholder_id"));
  int moved = 0;
  bool ok = true;
  for (const std::string& holder : holders) {
    // Each call carries both account ids and both project ids. A false result stops the loop, so
    // later holders are never tried: with three selected and the second failing, the report reads
    // "操作失败！已转移股东数：1".
    ok = TransferGroupHolder(cboWorkgroupS->GetAsInteger(), cboWorkgroupD->GetAsInteger(), holder,
                             cboProjectS->GetAsInteger(), cboProjectD->GetAsInteger());
    if (!ok) break;
    ++moved;
  }
  ShowInfoBox(std::string(ok ? "操作成功！已转移股东数：" : "操作失败！已转移股东数：") + std::to_string(moved));
  // Both grids are reloaded whether or not every transfer succeeded, so moved holders show on the
  // destination side.
  cboWorkgroupSChange(cboWorkgroupS);
  cboWorkgroupDChange(cboWorkgroupD);
}

void TfrmGroupHolderTrans::LumBitBtn2Click(QWidget*) { CloseWindow(); }

// Opens the topic that BuildControls set.
void TfrmGroupHolderTrans::LumBitBtn3Click(QWidget*) { ShowHelpTopic(HelpTopic()); }

}  // namespace lum
