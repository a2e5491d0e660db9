/*
 * Builds the interest window and carries out its directions. Directions 1, 3 and 4 settle
 * interest, and 2, 3 and 4 post it, in that order, so 3 and 4 do both and a failed settle skips
 * the posting. The project combo fills the account combo. Choosing an account shows previews,
 * which make the same two business calls with mode 1 where booking passes 0. OK either books the
 * selected account or walks every account listed in the account combo, one pass per step, ending a
 * pass at its first failure.
 */
#include "module/windows/cash/fund_interest.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <vector>

#include "host/controls/host_ui.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "module/business/business_calls.h"
#include "module/refdata/project.h"
#include "module/server/host_context.h"
#include "module/windows/common/form_parts.h"
#include "protocol/number.h"

namespace lum {
namespace {

// Directions that settle: 1, 3 and 4, so direction 2 only posts.
bool Settles(const std::string& direction) { return direction == "1" || direction == "3" || direction == "4"; }
// Directions that post: 2, 3 and 4, so direction 1 only settles, and both tests hold for 3 and 4.
bool Posts(const std::string& direction) { return direction == "2" || direction == "3" || direction == "4"; }

}  // namespace

TfrmFundInterest::TfrmFundInterest(QWidget* parent) : TLumForm(parent) {
  BuildControls();
  BindHandlers();
  FormCreate();
}

TfrmFundInterest::~TfrmFundInterest() = default;

void TfrmFundInterest::BuildControls() {
  SetCaption("帐号利息入帐");
  SetBorderStyle(TBorderStyle::Dialog);
  cboProject = NewCaptionedCombo(this, "项目编号", 200);
  cboWorkgroup = NewCaptionedCombo(this, "资金帐号", 200);
  cboDirect = NewCaptionedCombo(this, "操作方向", 200);
  edtsummary = new TLumEdit(this);
  edtsummary->SetCaption("备注");
  chkBatch = new QCheckBox(QStringLiteral("帐号批量处理"), this);
  btnOK = new TLumBitBtn("确定", this);
  btnCancel = new TLumBitBtn("取消", this);
  btnCancel->SetCancel(true);
  ChainTabOrder({cboProject, cboWorkgroup, cboDirect, edtsummary, chkBatch, btnOK, btnCancel});
  StaticText1 = NewEchoText(this, 140);
  StaticText2 = NewEchoText(this, 140);
  StaticText3 = NewEchoText(this, 140);
  StaticText4 = NewEchoText(this, 140, true);
  StaticText5 = NewEchoText(this, 140, true);
  StaticText6 = NewEchoText(this, 140, true);

  // Each row puts an echo caption and its echo in columns 0 and 1 and, where given, an input
  // caption and input in columns 2 and 3. The batch box sits in column 3 without a caption, and
  // the last row holds the accumulation echo alone.
  auto* grid = new QGridLayout;
  auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
  const struct {
    const char* echoCaption;
    TLumStaticText* echo;
    const char* inputCaption;
    QWidget* input;
  } rows[] = {{"项目编号：", StaticText1, "项目编号：", cboProject},
              {"资金帐号：", StaticText2, "资金帐号：", cboWorkgroup},
              {"操作方向：", StaticText3, "操作方向：", cboDirect},
              {"待结算金额：", StaticText4, "备注：", edtsummary},
              {"待入帐金额：", StaticText5, nullptr, chkBatch},
              {"利息积数：", StaticText6, nullptr, nullptr}};
  int r = 0;
  for (const auto& row : rows) {
    grid->addWidget(label(row.echoCaption), r, 0);
    grid->addWidget(row.echo, r, 1);
    if (row.inputCaption) grid->addWidget(label(row.inputCaption), r, 2);
    if (row.input) grid->addWidget(row.input, r, 3);
    ++r;
  }
  LayOutWithButtons(this, grid, {btnOK, btnCancel});

  NameObjects({
      {cboProject, "cboProject"}, {cboWorkgroup, "cboWorkgroup"}, {cboDirect, "cboDirect"}, {edtsummary, "edtsummary"},
      {chkBatch, "chkBatch"}, {btnOK, "btnOK"}, {btnCancel, "btnCancel"}, {StaticText1, "StaticText1"},
      {StaticText2, "StaticText2"}, {StaticText3, "StaticText3"}, {StaticText4, "StaticText4"},
      {StaticText5, "StaticText5"}, {StaticText6, "StaticText6"}});
  resize(560, 260);
}

void TfrmFundInterest::BindHandlers() {
  cboProject->OnValidate = [this](QWidget* s, bool& a) { cboProjectValidate(s, a); };
  cboWorkgroup->OnValidate = [this](QWidget* s, bool& a) { cboWorkgroupValidate(s, a); };
  cboDirect->OnExit = [this](QWidget* s) { cboDirectExit(s); };
  // The batch box is the only control bound through a Qt signal; the others use the controls' own
  // callbacks.
  connect(chkBatch, &QCheckBox::clicked, this, [this] { InvokeSafely([this] { chkBatchClick(); }); });
  btnOK->OnClick = [this](QWidget* s) { btnOKClick(s); };
  btnCancel->OnClick = [this](QWidget* s) { btnCancelClick(s); };
}

void TfrmFundInterest::FormCreate() {
  ResetInputMethods(this);
  std::vector<std::string> list;
  Context().Operators->FillOpProjects(list, "|");
  cboProject->SetItems(list, true);
  cboDirect->SetItems({"1|利息结算", "2|利息入帐", "3|结息入帐", "4|清利息积数"}, true);
  edtsummary->Clear();
}

// With WA_DeleteOnClose set, Qt deletes the window once it has closed, so none of its state
// outlives a close.
void TfrmFundInterest::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmFundInterest::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

void TfrmFundInterest::cboProjectValidate(QWidget*, bool& Accept) {
  std::vector<std::string> list;
  // The account items are split on the account combo's mask character, the same character RunBatch
  // cuts each item at to read its id. With the batch box ticked, the second argument keeps any
  // account from being preselected.
  ProjectargS().FillProjectWorkgroups(cboProject->GetAsInteger(), list, std::string(1, cboWorkgroup->MaskChar()));
  cboWorkgroup->SetItems(list, !chkBatch->isChecked());
  // A project without accounts is refused before anything is echoed, so the former project's echo
  // and amounts stay on screen.
  if (list.empty()) {
    Accept = false;
    return;
  }
  StaticText1->SetCaption(cboProject->GetAsString2());
  // The former account's amounts are cleared; the accumulation echo keeps its figure until the
  // next preview.
  StaticText4->SetCaption({});
  StaticText5->SetCaption({});
  cboWorkgroup->Reset();
}

// Never refuses: Accept is left as the caller passed it.
void TfrmFundInterest::cboWorkgroupValidate(QWidget*, bool&) {
  StaticText2->SetCaption(cboWorkgroup->GetAsString2());
  ShowPreviews();
}

void TfrmFundInterest::ShowPreviews() {
  const std::int32_t project = cboProject->GetAsInteger();
  const std::int32_t account = cboWorkgroup->GetAsInteger();
  double interest = 0;
  double accumulation = 0;
  // Each echo changes only when its call succeeds, so a failed preview leaves the former figure in
  // place.
  if (InterestWithAccumulation(project, account, 1, edtsummary->Text(), interest, accumulation)) {
    StaticText6->SetCaption(FormatNumber(accumulation));
    StaticText4->SetCaption(FormatNumber(interest));
  }
  double posting = 0;
  if (WorkgroupInterest(project, account, 1, edtsummary->Text(), posting)) StaticText5->SetCaption(FormatNumber(posting));
}

void TfrmFundInterest::cboDirectExit(QWidget*) { StaticText3->SetCaption(cboDirect->GetAsString2()); }

void TfrmFundInterest::chkBatchClick() {
  if (chkBatch->isChecked()) {
    cboWorkgroup->SetItemIndex(-1);
    cboWorkgroup->setEnabled(false);
  } else {
    if (cboWorkgroup->Count() > 0) cboWorkgroup->SetItemIndex(0);
    cboWorkgroup->setEnabled(true);
  }
}

void TfrmFundInterest::btnOKClick(QWidget*) {
  const std::string direction = cboDirect->GetAsString();
  // Only direction 4 posts with mode 2; every other posting passes 0.
  const std::int32_t postingMode = direction == "4" ? 2 : 0;
  if (chkBatch->isChecked())
    RunBatch(direction, postingMode);
  else
    RunOne(direction, postingMode);
}

void TfrmFundInterest::RunOne(const std::string& direction, std::int32_t postingMode) {
  if (!AskYesNo("确定对帐号" + cboWorkgroup->GetAsString2() + "进行" + cboDirect->GetAsString2() + "操作")) return;
  const std::int32_t project = cboProject->GetAsInteger();
  const std::int32_t account = cboWorkgroup->GetAsInteger();
  // Settling comes first, and a failure returns before posting, so direction 3 or 4 posts nothing
  // after a failed settle.
  if (Settles(direction)) {
    double interest = 0;
    double accumulation = 0;
    if (!InterestWithAccumulation(project, account, 0, edtsummary->Text(), interest, accumulation))
      return ShowErrorBox("利息结算操作失败！");
    ShowInfoBox("利息结算成功！结算利息：" + FormatNumber(interest));
    StaticText4->SetCaption(FormatNumber(interest));
  }
  if (Posts(direction)) {
    double posted = 0;
    if (!WorkgroupInterest(project, account, postingMode, edtsummary->Text(), posted))
      return ShowErrorBox("利息入帐操作失败！");
    ShowInfoBox("利息入帐成功！利息入帐：" + FormatNumber(posted));
    StaticText5->SetCaption(FormatNumber(posted));
  }
  // Reached only when every step succeeded; an early return leaves the echoes of the steps already
  // booked and skips the reset.
  ShowPreviews();
  cboProject->Reset();
}

void TfrmFundInterest::RunBatch(const std::string& direction, std::int32_t postingMode) {
  if (!AskYesNo("确定对项目" + cboProject->GetAsString2() + "下全部帐号进行" + cboDirect->GetAsString2() + "操作"))
    return;
  const std::int32_t project = cboProject->GetAsInteger();
  std::vector<std::int32_t> accounts;
  // Every account listed in the combo is processed, whatever is selected. The id is the item's
  // text before the mask character, so an item that begins 1001 followed by the mask gives 1001.
  for (int i = 0; i < cboWorkgroup->Count(); ++i) {
    const std::string item = cboWorkgroup->Item(i);
    accounts.push_back(std::stoi(item.substr(0, item.find(cboWorkgroup->MaskChar()))));
  }
  // One pass over all accounts. On a failure the accounts before it stay booked, no summary is
  // shown and false comes back. The summary counts the accounts and lists their ids, each followed
  // by ';'.
  auto pass = [&](bool settle, const char* failure, const char* done) {
    std::string ids;
    for (const std::int32_t account : accounts) {
      double amount = 0;
      double accumulation = 0;
      const bool ok = settle ? InterestWithAccumulation(project, account, 0, edtsummary->Text(), amount, accumulation)
                             : WorkgroupInterest(project, account, postingMode, edtsummary->Text(), amount);
      if (!ok) {
        ShowErrorBox(failure);
        return false;
      }
      ids += std::to_string(account) + ";";
    }
    ShowInfoBox(std::string(done) + std::to_string(accounts.size()) + "个帐号，分别是：\r\n" + ids);
    return true;
  };
  // A failed settle pass skips the posting pass. Unlike RunOne, the batch refreshes no preview and
  // resets no input.
  if (Settles(direction) && !pass(true, "利息结算操作失败！", "利息结算成功！结息")) return;
  if (Posts(direction)) pass(false, "利息入帐操作失败！", "利息入帐成功！利息入帐");
}

void TfrmFundInterest::btnCancelClick(QWidget*) { CloseWindow(); }

}  // namespace lum
