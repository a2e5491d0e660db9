// The project interest adjustment window against the middleware on a fresh
// demo database: the texts, today's run-time record, an earlier day's two
// history records, a negative interest, the refusals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include "host/lumutils.h"
#include "host/message_box.h"
#include "middleware_fixture.h"
#include "module/windows/cash/project_interest_adjust.h"
#include "module/windows/tests/window_test_support.h"

namespace lum {
namespace {

// Each generated statement must equal the text stored under its key in the corpus. 888.888 checks
// how a value with more than two decimals is written.
TEST(ProjectInterestAdjustSql, TextsMatchTheCorpus) {
  auto corpus = testing::ReadCorpus();
  EXPECT_EQ(InterestInfoSql({false, 10001, GetDate()}), corpus["interest_info"]);
  EXPECT_EQ(InterestInfoSql({true, 11, 20250108}), corpus["interest_info_history"]);
  EXPECT_EQ(InterestAdjustSql({false, 10001, GetDate()}, 1234.5), corpus["interest_adjust"]);
  EXPECT_EQ(InterestAdjustSql({true, 11, 20250108}, 888.888), corpus["interest_adjust_history"]);
}

class ProjectInterestAdjust : public ::testing::Test {
 protected:
  ProjectInterestAdjust() : h(mw.Port()) {
    form = new TfrmProjectlxAdjust;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  ~ProjectInterestAdjust() override { delete form; }

  // Reads en_interest_asset for the id, limited to one l_date when date is not empty. "none"
  // stands for a missing row, so that case still compares as a string.
  std::string Interest(const std::string& table, const std::string& key, const std::string& id,
                       const std::string& date) {
    auto rows = testing::Rows(" select en_interest_asset from " + table + " where " + key + " = " + id +
                              (date.empty() ? std::string() : " and l_date = " + date));
    return rows.empty() ? "none" : rows[0]["en_interest_asset"];
  }
  // Finds the latest day before today that has a record in the given table, or returns an empty
  // string when the query returns no row.
  std::string EarlierDay(const std::string& table, const std::string& key, const std::string& id) {
    auto rows = testing::Rows(" select max(l_date) as d from " + table + " where " + key + " = " + id +
                              " and l_date < " + std::to_string(GetDate()));
    return rows.empty() ? std::string() : rows[0]["d"];
  }
  // Queues the answer to the confirmation question and then clicks the button; the answer is Yes
  // unless one is given.
  void Confirm(MsgResult answer = MsgResult::Yes) {
    h.messages.Answer(answer);
    QTest::mouseClick(form->LumBitBtn1, Qt::LeftButton);
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  QPointer<TfrmProjectlxAdjust> form;
};

TEST_F(ProjectInterestAdjust, TodayWritesTheRunTimeRecordOnly) {
  // The window opens on projects, so the selected id is a project and its figure is read from
  // projectasset.
  const std::string id = form->cboProjectOrGroup->GetAsString();
  EXPECT_EQ(form->edtInterest->Text(), Interest("viduzezad2..projectasset", "l_project_id", id, ""));
  EXPECT_EQ(form->StaticText2->Caption(), form->edtInterest->Text());
  const std::string day = EarlierDay("lumwinhis2..projectasset", "l_project_id", id);
  // Kept to show that adjusting today leaves that earlier day's history record unchanged.
  const std::string historyBefore = Interest("lumwinhis2..projectasset", "l_project_id", id, day);

  testing::Type(form->edtInterest, "-12.34");  // negative within the limits
  EXPECT_EQ(form->StaticText2->Caption(), FloatToCCurrency(-12.34));
  h.messages.Clear();
  Confirm();
  // The question comes first, then the success, with nothing in between.
  EXPECT_EQ(h.messages.Texts(), (std::vector<std::string>{"确实要对项目/账号的利息进行调整吗？", "操作成功！"}));
  EXPECT_EQ(Interest("viduzezad2..projectasset", "l_project_id", id, ""), "-12.34");
  EXPECT_EQ(Interest("lumwinhis2..projectasset", "l_project_id", id, day), historyBefore);
  EXPECT_EQ(form->edtInterest->Text(), "-12.34");  // read again
  EXPECT_TRUE(form->StaticText1->Caption().empty());
  EXPECT_TRUE(form->StaticText2->Caption().empty());
}

TEST_F(ProjectInterestAdjust, AnAccountsEarlierDayWritesBothHistoryRecords) {
  // The speed button switches the window to accounts. The last SQL must be the info query for the
  // selected account on today's date.
  QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
  ASSERT_EQ(form->Label3->text().toStdString(), "资金账号");
  const std::string id = form->cboProjectOrGroup->GetAsString();
  EXPECT_EQ(h.LastSql(), InterestInfoSql({false, std::stoi(id), GetDate()}));
  const std::string day = EarlierDay("lumwinhis2..groupasset2", "l_workgroup_id", id);
  ASSERT_FALSE(day.empty());
  const std::string todayBefore = Interest("viduzezad2..groupasset", "l_workgroup_id", id, "");
  // An earlier date sends the adjustment to history. Both the groupasset and the groupasset2
  // history rows for that day take the value, while today's groupasset stays as it was.
  testing::Type(form->LumedtDate, day);
  testing::Type(form->edtInterest, "888.88");
  Confirm();
  EXPECT_EQ(h.messages.Texts().back(), "操作成功！");
  EXPECT_EQ(Interest("lumwinhis2..groupasset", "l_workgroup_id", id, day), "888.88");
  EXPECT_EQ(Interest("lumwinhis2..groupasset2", "l_workgroup_id", id, day), "888.88");
  EXPECT_EQ(Interest("viduzezad2..groupasset", "l_workgroup_id", id, ""), todayBefore);
  // The success clears the echoes only: the captions still name the mode,
  // and the switch reads it from them and goes back to the projects.
  for (const QLabel* caption : {form->Label1, form->Label3}) EXPECT_EQ(caption->text().toStdString(), "资金账号");
  EXPECT_EQ(form->Label2->text().toStdString(), "利    息");
  QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
  for (const QLabel* caption : {form->Label1, form->Label3}) EXPECT_EQ(caption->text().toStdString(), "项目名称");
}

TEST_F(ProjectInterestAdjust, RefusalsWriteNothing) {
  const std::string id = form->cboProjectOrGroup->GetAsString();
  const std::string before = Interest("viduzezad2..projectasset", "l_project_id", id, "");
  form->edtInterest->SetText("");
  form->LumBitBtn1->setFocus();  // no input left on the click
  h.messages.Clear();
  Confirm();
  // An empty interest still gets the question first; after Yes, it is refused and then reported as
  // a failure.
  EXPECT_EQ(h.messages.Texts(),
            (std::vector<std::string>{"确实要对项目/账号的利息进行调整吗？", "利息不能为空！", "操作失败！"}));
  form->edtInterest->SetText("5");
  // Both an empty date and 99991231 are refused before the question, and no request is sent for
  // either.
  for (const char* date : {"", "99991231"}) {
    form->LumedtDate->SetText(date);
    const auto sent = h.sent.size();
    h.messages.Clear();
    Confirm();
    EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"查询日期输入不正确！"}) << date;
    EXPECT_EQ(h.sent.size(), sent) << date;
  }
  // None of the refusals changed the project's interest.
  EXPECT_EQ(Interest("viduzezad2..projectasset", "l_project_id", id, ""), before);
}

}  // namespace
}  // namespace lum
