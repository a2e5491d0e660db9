/*
 * Builds and drives a form that moves one fund account from a source project to a destination
 * project, one day at a time over a date range. The constructor runs BuildControls, BindHandlers
 * and FormCreate in that order: the handlers need the widgets, and FormCreate fills and selects
 * them. hbbOKClick checks the three combos and both dates, then asks for confirmation. It then
 * passes the account, both project ids and the two dates to TransferDays, which gets the day list
 * from lum::TransferDays and calls MoveWorkgroupProject once per day under a TRunGuard with a
 * progress box. Success resets the inputs; a failure or a stop leaves them as typed.
 */
#include "module/windows/cash/project_fund_trans.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>
#include <string>
#include <vector>

#include "host/controls/grid/run_guard.h"
#include "host/controls/host_ui.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "module/business/business_calls.h"
#include "module/refdata/project.h"
#include "module/refdata/workgroup.h"
#include "module/server/host_context.h"
#include "module/util/format/format.h"
#include "module/util/grid/comm_progress.h"
#include "module/windows/cash/cash_rules.h"
#include "module/windows/common/form_parts.h"
#include "module/windows/common/stock_choice.h"

namespace lum {

TfrmProjectFundTrans::TfrmProjectFundTrans(QWidget* parent) : TLumForm(parent) {
  BuildControls();
  BindHandlers();
  FormCreate();
}

TfrmProjectFundTrans::~TfrmProjectFundTrans() = default;

void TfrmProjectFundTrans::BuildControls() {
  SetCaption("项目间资金帐号划转");
  SetHelpTopic("资金账号转移.htm");
  SetBorderStyle(TBorderStyle::Dialog);

  // This is the shared setup for the three combos: sorted lists and a 200-pixel minimum width.
  auto combo = [this](const char* caption) {
    auto* box = new TLumComboBox(this);
    box->SetCaption(caption);
    box->SetSorted(true);
    box->SetValueWidth(50);
    box->setMinimumWidth(200);
    return box;
  };
  // Both date edits refuse empty text. hbbOKClick still checks their text again with date rules
  // before anything is sent.
  auto date = [this](const char* caption) {
    auto* edit = new TLumEdit(this);
    edit->SetCaption(caption);
    edit->SetAllowEmpty(false);
    return edit;
  };
  // Tab order: the account first (focus on opening), then the projects.
  cboWrkGrp = combo("资金帐号");
  cboSourceProject = combo("划出项目");
  cboDisProject = combo("划入项目");
  hedBeginDate = date("开始日期");
  hedEndDate = date("结束日期");
  hbbOK = new TLumBitBtn("确定[&O]", this);
  hbbCancel = new TLumBitBtn("取消[&C]", this);
  hbbCancel->SetCancel(true);
  // Focus moves in list order: account, source, destination, begin, end, OK, Cancel. The grid
  // below lays them out differently, with the source project in the top row.
  ChainTabOrder({cboWrkGrp, cboSourceProject, cboDisProject, hedBeginDate, hedEndDate, hbbOK, hbbCancel});

  lblRemark = new QLabel(QStringLiteral("注意：转移后的资金账号不允许做历史清算。"), this);
  QFont font(QStringLiteral("黑体"));
  font.setPixelSize(15);
  lblRemark->setFont(font);
  QPalette red = lblRemark->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  lblRemark->setPalette(red);
  lblRemark->setWordWrap(true);

  auto* grid = new QGridLayout;
  int row = 0;
  // row is captured by reference and advanced after each pair. The five calls below therefore fill
  // grid rows 0 to 4, with the caption in column 0 and the input in column 1.
  auto add = [&](const char* caption, QWidget* input) {
    grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
    grid->addWidget(input, row++, 1);
  };
  add("划出项目：", cboSourceProject);
  add("资金帐号：", cboWrkGrp);
  add("划入项目：", cboDisProject);
  add("开始日期：", hedBeginDate);
  add("结束日期：", hedEndDate);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(hbbOK);
  buttons->addWidget(hbbCancel);
  auto* page = new QVBoxLayout(this);
  page->addLayout(grid);
  page->addWidget(lblRemark);
  page->addStretch(1);
  page->addLayout(buttons);

  NameObjects({
      {cboSourceProject, "cboSourceProject"}, {cboWrkGrp, "cboWrkGrp"}, {cboDisProject, "cboDisProject"},
      {hedBeginDate, "hedBeginDate"}, {hedEndDate, "hedEndDate"}, {hbbOK, "hbbOK"}, {hbbCancel, "hbbCancel"},
      {lblRemark, "lblRemark"}});
  resize(323, 234);
}

void TfrmProjectFundTrans::BindHandlers() {
  cboSourceProject->OnChange = [this](QWidget* s) { cboSourceProjectChange(s); };
  cboWrkGrp->OnValidate = [this](QWidget* s, bool& a) { cboWrkGrpValidate(s, a); };
  hbbOK->OnClick = [this](QWidget* s) { hbbOKClick(s); };
  hbbCancel->OnClick = [this](QWidget* s) { hbbCancelClick(s); };
}

// One list feeds both project combos, so source and destination offer the same choices.
// cboSourceProjectChange is then called directly, so the account combo starts with the source
// project's accounts instead of the operator's full list set just before.
void TfrmProjectFundTrans::FormCreate() {
  std::vector<std::string> list;
  Context().Operators->FillOpWorkgroups(list, "|");
  cboWrkGrp->SetItems(list, true);
  Context().Operators->FillOpProjects(list, "|");
  cboSourceProject->SetItems(list, true);
  cboDisProject->SetItems(list, true);
  cboSourceProjectChange(cboSourceProject);
  SetToday();
  cboWrkGrp->setFocus(Qt::OtherFocusReason);
  // This information box appears while the form is still being constructed, before the caller
  // shows the form.
  fmt::ShowInfo("请在日终清算后使用此功能，并请做好数据库的备份");
}

// The attribute is set at close time, before the base closeEvent runs, so the form deletes itself
// after this close.
void TfrmProjectFundTrans::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmProjectFundTrans::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

void TfrmProjectFundTrans::SetToday() {
  // Both dates get the same text, so the default range is a single day.
  const std::string today = std::to_string(fmt::TodayInt());
  hedBeginDate->SetText(today);
  hedEndDate->SetText(today);
}

void TfrmProjectFundTrans::cboSourceProjectChange(QWidget*) {
  ListProjectAccounts(cboSourceProject, cboWrkGrp);
}

// Only the shared Workgroup's current account changes. Accept is left untouched, so this
// validation never refuses an account.
void TfrmProjectFundTrans::cboWrkGrpValidate(QWidget*, bool&) { Workgroup().SetWorkgroup(cboWrkGrp->GetAsInteger()); }

void TfrmProjectFundTrans::hbbOKClick(QWidget*) {
  // The checks run in the order account, source, destination, so only the first empty field is
  // reported.
  if (cboWrkGrp->Text().empty()) return fmt::ShowWarning("资金帐号不能为空！");
  if (cboSourceProject->Text().empty()) return fmt::ShowWarning("划出项目不能为空！");
  if (cboDisProject->Text().empty()) return fmt::ShowWarning("划入项目不能为空！");
  const std::int32_t account = cboWrkGrp->GetAsInteger();
  const std::int32_t source = cboSourceProject->GetAsInteger();
  const std::int32_t dest = cboDisProject->GetAsInteger();
  // The ids are compared as integers from GetAsInteger, so two entries with the same id count as
  // the same project.
  if (source == dest) return fmt::ShowWarning("划出项目与划入项目不能相同！");
  // The dates are checked before the question, so that a yes is never
  // answered for a run that cannot start.
  std::int32_t days[2] = {0, 0};
  // at fills days in order, so days[0] is the begin date and days[1] the end date. EditNumber is
  // dereferenced unchecked because CheckEditText has just accepted the same text with the date
  // kind.
  int at = 0;
  for (TLumEdit* edit : {hedBeginDate, hedEndDate}) {
    TEditRules rules;
    rules.Kind = TEditKind::Date;
    rules.AllowEmpty = false;
    rules.Caption = edit->Subject();
    const std::string refusal = CheckEditText(rules, edit->Text());
    if (!refusal.empty()) {
      // Focus goes to the first refusing edit, so a bad begin date is reported before the end date
      // is looked at.
      edit->setFocus(Qt::OtherFocusReason);
      return fmt::ShowWarning(refusal);
    }
    days[at++] = static_cast<std::int32_t>(*EditNumber(TEditKind::Date, edit->Text()));
  }
  char question[160];
  // The fixed text is under 40 UTF-8 bytes and each %d takes at most 11, so the 160-byte buffer
  // holds the whole question.
  std::snprintf(question, sizeof question, "是否要转移帐户%d从项目%d到项目%d", account, source, dest);
  // Any answer other than Ok, including closing the box, ends the click with nothing sent.
  if (Messages().Show(MsgKind::Question, question, MsgButtons::OkCancel, {}) != MsgResult::Ok) return;

  // hbbOK stays disabled for the whole step, whatever way it ends.
  struct TDisable {
    QWidget* button;
    ~TDisable() { button->setEnabled(true); }
  } disable{hbbOK};
  // TransferDays also hands hbbOK to its TRunGuard. TDisable is destroyed when this handler exits,
  // after that guard is gone, so the button is re-enabled last.
  hbbOK->setEnabled(false);
  // A false return skips the success message and the reset, so the typed values stay for another
  // try.
  if (!TransferDays(account, source, dest, days[0], days[1])) return;

  Messages().Show(MsgKind::Information, "操作成功！", MsgButtons::Yes, {});
  // The account list is rebuilt because the moved account may no longer belong to the source
  // project.
  cboSourceProjectChange(cboSourceProject);
  cboWrkGrp->setFocus(Qt::OtherFocusReason);
  // The dates are cleared here and filled again with today by SetToday.
  ClearEdits();
  ClearStaticTexts();
  SetToday();
}

bool TfrmProjectFundTrans::TransferDays(std::int32_t account, std::int32_t source, std::int32_t dest,
                                        std::int32_t begin, std::int32_t end) {
  // The qualification selects the free function with two arguments; unqualified, the name would
  // resolve to this member.
  const std::vector<std::int32_t> days = lum::TransferDays(begin, end);
  // If the guard does not start, nothing is sent and the caller sees a failure.
  TRunGuard guard(this, {hbbOK});
  if (!guard.Started()) return false;
  // If the day list is empty, the loop is skipped, and the result is true unless the guard holds a
  // stop note.
  const auto total = static_cast<std::int64_t>(days.size());
  {
    // THide's destructor hides the progress box on every exit from this block, including the early
    // return after a failed day.
    struct THide {
      ~THide() { HideProgress(); }
    } hide;
    for (std::int64_t done = 0; done < total; ++done) {
      const std::int32_t day = days[static_cast<std::size_t>(done)];
      // Progress is shown before each day is sent, counting the days already done: for example, 0
      // of 3 for the first of three days.
      ShowProgress("正在处理" + std::to_string(day), "通讯状态显示", done, total);
      // A false Pump or a requested stop breaks out before the current day is sent, so that day
      // and all later ones are left untouched.
      if (!guard.Pump() || guard.StopRequested()) break;
      // A failed day returns at once. Days already moved are not undone here.
      if (!MoveWorkgroupProject(source, dest, account, day)) return false;
      // Advance records done + 1, for example 1 of 3 after the first day, with the day as its
      // text.
      guard.Advance(done + 1, total, std::to_string(day));
    }
  }
  // A stop ends the run before its next day: the box names the last one done.
  if (const std::string note = guard.StopNote(); !note.empty()) {
    // The stop note is shown and the run counts as failed, so hbbOKClick skips its success path.
    ShowInfoBox(note);
    return false;
  }
  return true;
}

void TfrmProjectFundTrans::hbbCancelClick(QWidget*) { CloseWindow(); }

// Opens the topic set in BuildControls.
void TfrmProjectFundTrans::LumBitBtn3Click(QWidget*) { ShowHelpTopic(HelpTopic()); }

void TfrmProjectFundTrans::cbHisClick(QWidget*) {}

}  // namespace lum
