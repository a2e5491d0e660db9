// The fund interest window against the middleware on a fresh demo
// database: previews, one account by direction, and a batch whose second
// account fails.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPointer>
#include <QTest>

#include "middleware_fixture.h"
#include "module/server/exchange.h"
#include "module/windows/cash/fund_interest.h"
#include "module/windows/tests/window_test_support.h"
#include "protocol/number.h"

namespace lum {
namespace {

// Each test builds its own middleware and window; the harness records every request sent and every
// message shown, and tests clear these before the step they check.
class FundInterest : public ::testing::Test {
 protected:
  using TRow = testing::TRow;

  // h is built from mw.Port(), which works only because mw is declared before h and members are
  // initialised in declaration order.
  FundInterest() : h(mw.Port()) {
    form = new TfrmFundInterest;
    form->show();
    form->activateWindow();
    // The clicks and focus changes below need the window active; a failure here is recorded but
    // the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  // form is a QPointer, so it reads null if the window was already deleted, and deleting null does
  // nothing.
  ~FundInterest() override { delete form; }

  // The link's interest figures.
  TRow Link(const std::string& project, const std::string& account) {
    // project and account are pasted into the SQL as given, so they must be bare numeric ids such
    // as GetAsString returns.
    auto rows = testing::Rows(" select en_integral, en_interest, en_current_balance from viduzezad2..projectgroup "
                              "where l_project_id = " + project + " and l_workgroup_id = " + account);
    // An empty row means the pair has no link; callers assert on that or call at(), which throws
    // on a missing field.
    return rows.empty() ? TRow{} : rows[0];
  }
  // The mode (l_insert_show) of every request of `functionNo`, in order,
  // prefixed by the function number.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (const auto& r : h.sent) {
      // Only 6345 and 6346 requests count; each l_insert_show field found is listed as
      // "function:mode", so a preview reads "6345:1", "6346:1".
      if (r.functionNo != 6345 && r.functionNo != 6346) continue;
      for (std::size_t i = 0; i < r.names.size(); ++i)
        if (r.names[i] == "l_insert_show") calls.push_back(std::to_string(r.functionNo) + ":" + r.values[i]);
    }
    return calls;
  }
  std::string Project() const { return form->cboProject->GetAsString(); }
  std::string Account() const { return form->cboWorkgroup->GetAsString(); }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  QPointer<TfrmFundInterest> form;
};

TEST_F(FundInterest, AccountShowsPreviewsThatChangeNothing) {
  EXPECT_EQ(form->Caption(), "帐号利息入帐");
  EXPECT_EQ(form->cboDirect->Items(),
            (std::vector<std::string>{"1|利息结算", "2|利息入帐", "3|结息入帐", "4|清利息积数"}));
  testing::Leave(form->cboProject);
  // Leaving the project combo is what fills the account list, so the test stops here if it stays
  // empty.
  ASSERT_GT(form->cboWorkgroup->Count(), 0);
  EXPECT_EQ(form->StaticText1->Caption(), form->cboProject->GetAsString2());
  const TRow before = Link(Project(), Account());
  ASSERT_FALSE(before.empty());
  testing::Leave(form->cboWorkgroup);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"6345:1", "6346:1"}));
  EXPECT_EQ(form->StaticText2->Caption(), form->cboWorkgroup->GetAsString2());
  EXPECT_EQ(form->StaticText6->Caption(), FormatNumber(std::stod(before.at("en_integral"))));
  EXPECT_EQ(form->StaticText5->Caption(), FormatNumber(std::stod(before.at("en_interest"))));
  EXPECT_FALSE(form->StaticText4->Caption().empty());
  // Unchanged link figures and no messages show that the mode-1 pair sent on leaving the account
  // only reads.
  EXPECT_EQ(Link(Project(), Account()), before);
  EXPECT_TRUE(h.messages.Texts().empty());
}

// Direction 3 settles, then posts, each with its message; direction 4 posts
// in clearing mode.
TEST_F(FundInterest, SettleThenPostByDirection) {
  testing::Leave(form->cboProject);
  testing::Leave(form->cboWorkgroup);
  const std::string project = Project(), account = Account();
  const TRow before = Link(project, account);
  testing::Choose(form->cboDirect, "3");
  EXPECT_EQ(form->StaticText3->Caption(), "结息入帐");
  // Cleared so that Calls() covers only the OK click.
  h.sent.clear();
  // Queued answer for the confirmation; the two messages after it are the results.
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->btnOK, Qt::LeftButton);
  // On a wrong count the last message is printed to show where the run stopped.
  ASSERT_EQ(h.messages.Texts().size(), 3u) << h.messages.Texts().back();
  EXPECT_EQ(h.messages.Texts()[0], "确定对帐号" + form->cboWorkgroup->GetAsString2() + "进行结息入帐操作");
  const std::string settled = form->StaticText4->Caption();
  EXPECT_EQ(h.messages.Texts()[1].rfind("利息结算成功！结算利息：", 0), 0u);
  EXPECT_EQ(h.messages.Texts()[2].rfind("利息入帐成功！利息入帐：", 0), 0u);
  // The mode-0 calls come first, then a mode-1 pair like the preview's.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"6345:0", "6346:0", "6345:1", "6346:1"}));
  const TRow after = Link(project, account);
  EXPECT_DOUBLE_EQ(std::stod(after.at("en_interest")), 0);
  EXPECT_DOUBLE_EQ(std::stod(after.at("en_integral")), 0);
  EXPECT_GT(std::stod(after.at("en_current_balance")), std::stod(before.at("en_current_balance")));
  EXPECT_TRUE(form->cboProject->Pending());

  h.sent.clear();
  h.messages.Clear();
  testing::Choose(form->cboDirect, "4");
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->btnOK, Qt::LeftButton);
  // Direction 4 differs from 3 only in the 6346 mode, 2 instead of 0.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"6345:0", "6346:2", "6345:1", "6346:1"}));
  // LastRequest takes the final 6346, the mode-1 one sent after the work.
  EXPECT_EQ(testing::LastRequest(h, 6346).at("l_insert_show"), "1");

  // No to the question sends nothing.
  h.sent.clear();
  h.messages.Clear();
  QTest::mouseClick(form->btnOK, Qt::LeftButton);
  EXPECT_TRUE(Calls().empty());
}

// Batch: every account in list order; the second account fails the
// settlement (cancelled meanwhile): the first stays settled, no summary.
// A batch that passes lists each id followed by ";", the posting summary
// only the posting pass.
TEST_F(FundInterest, BatchStopsAtTheFirstFailureAndSummarisesEachPass) {
  std::string project;
  // The failure case needs ids[0] to ids[2], so projects are tried in order until one has at least
  // three accounts; setting project ends the loop.
  for (int i = 0; i < form->cboProject->Count() && project.empty(); ++i) {
    form->cboProject->SetItemIndex(i);
    testing::Leave(form->cboProject);
    if (form->cboWorkgroup->Count() >= 3) project = Project();
  }
  ASSERT_FALSE(project.empty());
  form->chkBatch->click();
  EXPECT_FALSE(form->cboWorkgroup->isEnabled());
  EXPECT_EQ(form->cboWorkgroup->ItemIndex(), -1);
  std::vector<std::string> ids;
  // Items read "id|name"; the id is everything before '|', or the whole item if it has none.
  for (const auto& item : form->cboWorkgroup->Items()) ids.push_back(item.substr(0, item.find('|')));

  testing::Choose(form->cboDirect, "3");
  h.messages.Answer(MsgResult::Yes);
  h.sent.clear();
  QTest::mouseClick(form->btnOK, Qt::LeftButton);
  ASSERT_EQ(h.messages.Texts().size(), 3u) << h.messages.Texts().back();
  EXPECT_EQ(h.messages.Texts()[0], "确定对项目" + form->cboProject->GetAsString2() + "下全部帐号进行结息入帐操作");
  std::string list;
  for (const auto& id : ids) list += id + ";";
  // Every id is followed by ";", the last included: ids 10001 and 10002 give "10001;10002;".
  EXPECT_EQ(h.messages.Texts()[1], "利息结算成功！结息" + std::to_string(ids.size()) + "个帐号，分别是：\r\n" + list);
  EXPECT_EQ(h.messages.Texts()[2], "利息入帐成功！利息入帐" + std::to_string(ids.size()) + "个帐号，分别是：\r\n" + list);
  EXPECT_EQ(Calls().size(), 2 * ids.size());

  // Status '3' makes the second account's settlement fail, and 1000000 planted on every link of
  // the project gives each account something to settle.
  mw.Prepare("update viduzezad2..workgroup set c_workgroup_status = '3' where l_workgroup_id = " + ids[1]);
  mw.Prepare("update viduzezad2..projectgroup set en_integral = 1000000 where l_project_id = " + project);
  h.messages.Clear();
  h.sent.clear();
  testing::Choose(form->cboDirect, "1");
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->btnOK, Qt::LeftButton);
  const auto texts = h.messages.Texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts.back(), "利息结算操作失败！");
  // Two mode-0 calls mean the first account settled, the second failed and the third was never
  // sent.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"6345:0", "6345:0"}));
  EXPECT_DOUBLE_EQ(std::stod(Link(project, ids[0]).at("en_integral")), 0);
  // The third account still holds the planted 1000000, so the run stopped at the failure.
  EXPECT_DOUBLE_EQ(std::stod(Link(project, ids[2]).at("en_integral")), 1000000);
}

}  // namespace
}  // namespace lum
