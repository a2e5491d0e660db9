// The project fund transfer window against the middleware on a fresh demo
// database: the input checks, one day, a range, a stop through the progress
// box and a close during the run.
#include <gtest/gtest.h>

#include <QDate>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "middleware_fixture.h"
#include "module/util/grid/comm_progress.h"
#include "module/windows/cash/project_fund_trans.h"
#include "module/windows/tests/window_test_support.h"
#include "protocol/clock.h"

namespace lum {
namespace {

// The day `n` days after the business date (the demo's books end on today),
// as the date edits show it.
std::string Day(int n) {
  // Parses the business date (a yyyyMMdd integer) into a QDate so that adding days crosses month
  // and year ends correctly; for example, 20250131 plus 1 gives 20250201, where adding to the
  // integer would give 20250132.
  const QDate today = QDate::fromString(QString::number(TodayInt()), "yyyyMMdd");
  return today.addDays(n).toString("yyyyMMdd").toStdString();
}

class ProjectFundTrans : public ::testing::Test {
 protected:
  using TRow = testing::TRow;

  // mw is declared before h, so the middleware exists before the harness takes its port. The
  // window is then opened and must become active before any test clicks it or checks its focus.
  ProjectFundTrans() : h(mw.Port()) {
    form = new TfrmProjectFundTrans;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  // form is a QPointer, so if the window has already deleted itself (as in the close test), it is
  // null here and the delete does nothing.
  ~ProjectFundTrans() override { delete form; }

  // An active account linked to a project, and another project it is not
  // linked to.
  void PickAccount() {
    // The ordering by project and then account makes every run on the fresh demo database pick the
    // same source and account.
    auto links = testing::Rows(
        " select p.l_project_id, p.l_workgroup_id from viduzezad2..projectgroup p, viduzezad2..workgroup w where "
        "w.l_workgroup_id = p.l_workgroup_id and w.c_workgroup_status = '1' order by p.l_project_id, "
        "p.l_workgroup_id");
    ASSERT_FALSE(links.empty());
    source = links[0].at("l_project_id");
    account = links[0].at("l_workgroup_id");
    // The destination must be a project that the account is not yet linked to, so that
    // Linked(dest) afterwards shows the transfer wrote the link.
    auto others = testing::Rows(" select l_project_id from viduzezad2..project where l_project_id not in (select "
                                "l_project_id from viduzezad2..projectgroup where l_workgroup_id = " +
                                account + ") order by l_project_id");
    ASSERT_FALSE(others.empty());
    dest = others[0].at("l_project_id");
  }
  // Source, account and destination chosen, the dates typed.
  void Fill(const std::string& begin, const std::string& end) {
    // The change handler is called directly after the source is selected, so the account list is
    // refilled for that source before the account is looked up in it.
    ASSERT_TRUE(form->cboSourceProject->SelectValue(source));
    form->cboSourceProjectChange(form->cboSourceProject);
    ASSERT_TRUE(form->cboWrkGrp->SelectValue(account));
    ASSERT_TRUE(form->cboDisProject->SelectValue(dest));
    // The dates go in as raw text, so invalid values such as those in the refusal test reach the
    // checks the window makes on OK.
    form->hedBeginDate->SetText(begin);
    form->hedEndDate->SetText(end);
  }
  // Takes names and values as parallel arrays and collects the l_date of every 6344 request, in
  // send order; the transfer tests compare this list with the days they expect.
  std::vector<std::string> SentDays() const {
    std::vector<std::string> days;
    for (const auto& r : h.sent)
      if (r.functionNo == 6344)
        for (std::size_t i = 0; i < r.names.size(); ++i)
          if (r.names[i] == "l_date") days.push_back(r.values[i]);
    return days;
  }
  // True when projectgroup has a row linking the picked account to the given project.
  bool Linked(const std::string& project) {
    return !testing::Rows(" select 1 from viduzezad2..projectgroup where l_project_id = " + project +
                          " and l_workgroup_id = " + account)
                .empty();
  }
  // Earlier messages are cleared, so the captured texts start with what this click produces. The
  // single queued Ok answers the transfer question if the checks let it appear.
  void Confirm() {
    h.messages.Clear();
    h.messages.Answer(MsgResult::Ok);
    QTest::mouseClick(form->hbbOK, Qt::LeftButton);
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  QPointer<TfrmProjectFundTrans> form;
  std::string source, account, dest;
};

TEST_F(ProjectFundTrans, OpensWithTheHintTodayAndTheSourceProjectsAccounts) {
  EXPECT_EQ(form->Caption(), "项目间资金帐号划转");
  // Opening the window shows the advice to use the function only after the day-end settlement, and
  // the harness captures it as the only message.
  ASSERT_EQ(h.messages.Texts(), std::vector<std::string>{"请在日终清算后使用此功能，并请做好数据库的备份"});
  EXPECT_EQ(form->hedBeginDate->Text(), Day(0));
  EXPECT_EQ(form->hedEndDate->Text(), Day(0));
  EXPECT_EQ(form->cboSourceProject->ItemIndex(), 0);
  EXPECT_EQ(form->cboDisProject->ItemIndex(), 0);
  const auto active = testing::Rows(
      " select count(*) n from viduzezad2..projectgroup p, viduzezad2..workgroup w where p.l_project_id = " +
      std::to_string(form->cboSourceProject->GetAsInteger()) +
      " and w.l_workgroup_id = p.l_workgroup_id and w.c_workgroup_status = '1'");
  // The account list holds only the active accounts of the first source project, so its size must
  // equal the count of active links.
  EXPECT_EQ(std::to_string(form->cboWrkGrp->Count()), active[0].at("n"));
}

TEST_F(ProjectFundTrans, ChecksAndCancelSendNothing) {
  PickAccount();
  Fill(Day(0), Day(0));
  // A destination equal to the source must be refused before any question is asked.
  form->cboDisProject->SelectValue(source);
  h.messages.Clear();
  QTest::mouseClick(form->hbbOK, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"划出项目与划入项目不能相同！"});
  form->cboDisProject->SelectValue(dest);
  h.messages.Clear();  // no answer queued: the question gets Cancel
  QTest::mouseClick(form->hbbOK, Qt::LeftButton);
  ASSERT_EQ(h.messages.Entries().size(), 1u);
  EXPECT_EQ(h.messages.Entries()[0].text, "是否要转移帐户" + account + "从项目" + source + "到项目" + dest);
  EXPECT_EQ(h.messages.Entries()[0].buttons, MsgButtons::OkCancel);
  // With the account list emptied, OK is refused for the missing account. None of the three clicks
  // in this test sends a 6344 request, and the button stays usable.
  form->cboWrkGrp->SetItems({}, true);
  h.messages.Clear();
  QTest::mouseClick(form->hbbOK, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"资金帐号不能为空！"});
  EXPECT_TRUE(SentDays().empty());
  EXPECT_TRUE(form->hbbOK->isEnabled());
}

TEST_F(ProjectFundTrans, OneDayMovesTheAccountAndResetsTheInputs) {
  PickAccount();
  Fill(Day(0), Day(0));
  Confirm();
  // If the count is wrong, streaming the last text shows which message came instead of the
  // success.
  ASSERT_EQ(h.messages.Texts().size(), 2u) << h.messages.Texts().back();
  EXPECT_EQ(h.messages.Entries()[1].text, "操作成功！");
  EXPECT_EQ(h.messages.Entries()[1].buttons, MsgButtons::Yes);
  EXPECT_EQ(SentDays(), std::vector<std::string>{Day(0)});
  // LastRequest gives the names and values of the last 6344 request as a row, so each field can be
  // checked by name.
  const TRow sent = testing::LastRequest(h, 6344);
  EXPECT_EQ(sent.at("l_source_project_id"), source);
  EXPECT_EQ(sent.at("l_dest_project_id"), dest);
  EXPECT_EQ(sent.at("l_workgroup_id"), account);
  EXPECT_TRUE(Linked(dest));
  EXPECT_EQ(form->cboWrkGrp->ItemIndex(), 0);  // listed again
  EXPECT_EQ(form->hedBeginDate->Text(), Day(0));
  EXPECT_EQ(form->hedEndDate->Text(), Day(0));
  EXPECT_TRUE(form->hbbOK->isEnabled());
  // A finished run leaves no progress box behind.
  EXPECT_EQ(ProgressBox(), nullptr);
}

// A reversed range runs forward from the begin date; archived days and days
// without books go through, in ascending order.
TEST_F(ProjectFundTrans, AReversedRangeRunsForwardFromTheBeginDate) {
  PickAccount();
  // The begin date is after the end date. The expected requests are Day(-2), Day(-1) and Day(0),
  // in that order, and no others.
  Fill(Day(-2), Day(-4));
  Confirm();
  ASSERT_EQ(h.messages.Texts().size(), 2u) << h.messages.Texts().back();
  EXPECT_EQ(h.messages.Texts()[1], "操作成功！");
  EXPECT_EQ(SentDays(), (std::vector<std::string>{Day(-2), Day(-1), Day(0)}));
}

// A day after the business date fails: the days before it stay moved, no
// success, inputs kept for a retry.
TEST_F(ProjectFundTrans, AFailedDayStopsTheRunAndKeepsTheInputs) {
  PickAccount();
  Fill(Day(0), Day(2));
  Confirm();
  // Day(1) is sent and fails, and Day(2) is never sent, so the run ends at its first failing day
  // while the Day(0) move stays done.
  EXPECT_EQ(SentDays(), (std::vector<std::string>{Day(0), Day(1)}));
  ASSERT_EQ(h.messages.Entries().size(), 2u);
  EXPECT_EQ(h.messages.Entries()[1].kind, MsgKind::Error);
  EXPECT_TRUE(Linked(dest));
  // The end date keeps Day(2) instead of being reset to today as it is after a success.
  EXPECT_EQ(form->hedEndDate->Text(), Day(2));
  EXPECT_TRUE(form->hbbOK->isEnabled());
}

TEST_F(ProjectFundTrans, ADateThatIsNoDayIsRefusedBeforeTheQuestion) {
  PickAccount();
  // The first case is 31 February of the current year, which has eight digits but is no date; the
  // second is an empty end date. Each is refused before the question, so the texts hold only the
  // refusal.
  const struct {
    std::string begin, end, refusal;
  } cases[] = {{std::to_string(TodayInt() / 10000) + "0231", Day(0), "开始日期必须是有效日期（八位数字，年月日）！"},
               {Day(0), "", "结束日期不能为空！"}};
  for (const auto& c : cases) {
    Fill(c.begin, c.end);
    Confirm();
    EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{c.refusal});
  }
  // After the last case, the focus rests on the end date, the field that was refused.
  EXPECT_EQ(form->focusWidget(), form->hedEndDate);
  EXPECT_TRUE(SentDays().empty());
  EXPECT_TRUE(form->hbbOK->isEnabled());
}

TEST_F(ProjectFundTrans, StopInTheProgressBoxEndsTheRunWithoutSuccess) {
  PickAccount();
  Fill(Day(-5), Day(0));
  // The zero-delay timer fires only when events are processed, which happens during the run. It
  // presses Stop if a progress box is up, and the second queued Ok answers the stop question.
  QTimer::singleShot(0, [] {
    if (ProgressBox()) ProgressBox()->StopButton()->click();
  });
  h.messages.Clear();
  h.messages.Answer(MsgResult::Ok);  // the transfer question
  h.messages.Answer(MsgResult::Ok);  // "确定要停止吗"
  QTest::mouseClick(form->hbbOK, Qt::LeftButton);
  // Fewer than all six days from Day(-5) to Day(0) are sent, no success appears, the button is
  // usable again and the box is gone.
  EXPECT_LT(SentDays().size(), 6u);
  for (const auto& text : h.messages.Texts()) EXPECT_NE(text, "操作成功！");
  EXPECT_TRUE(form->hbbOK->isEnabled());
  EXPECT_EQ(ProgressBox(), nullptr);
}

TEST_F(ProjectFundTrans, ACloseDuringTheRunEndsItAndThenClosesTheWindow) {
  PickAccount();
  Fill(Day(-5), Day(0));
  // The close is queued with form as the timer's context, so the call is dropped if the window is
  // already destroyed.
  QTimer::singleShot(0, form.data(), [this] { form->close(); });
  Confirm();
  EXPECT_LT(SentDays().size(), 6u);
  for (const auto& text : h.messages.Texts()) EXPECT_NE(text, "操作成功！");
  // Processes the pending deferred deletions; the QPointer then reads null, which shows the window
  // deleted itself once the run ended.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
}

}  // namespace
}  // namespace lum
