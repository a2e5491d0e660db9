// The reserve fund freezing window against the middleware on a fresh demo
// database: the texts it sends, the calculation with its grid, the freeze
// walk with a refused freeze, and the cancel walk.
#include "module/windows/cash/bak_fund_frozen.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "host/lumutils.h"
#include "middleware/db/database.h"
#include "middleware/db/sql.h"
#include "middleware_fixture.h"
#include "module/util/grid/class_dx_tree.h"
#include "module/windows/cash/cash_freeze_rules.h"
#include "module/windows/tests/window_test_support.h"
#include "protocol/clock.h"
#include "protocol/number.h"

namespace lum {
namespace {

// Compares the generated SQL texts with the stored corpus entries; the same grid is reused, and
// after the second call its query text must equal the history entry.
TEST(BakFundFrozenSql, TextsMatchTheCorpus) {
  auto corpus = testing::ReadCorpus();
  EXPECT_EQ(TradingDaysSql("202412"), corpus["trading_days_previous_month"]);
  TdxTreeList grid;
  SetReserveFreezeQuery(grid, 1001, false, 20250131);
  EXPECT_EQ(grid.QueryText(), corpus["reserve_freezes_current"]);
  SetReserveFreezeQuery(grid, 1001, true, 20250102, 20250108);
  EXPECT_EQ(grid.QueryText(), corpus["reserve_freezes_history"]);
}

// The range is the whole calendar month before today's. January rolls back into the previous
// year's December, and February ends on the 29th in 2024 but on the 28th in 2023; the day within
// the current month (the 1st, 10th, 15th or 31st) changes nothing.
TEST(BakFundFrozenRules, PreviousMonthWhateverTheDay) {
  const struct {
    std::int32_t today, first, last;
  } cases[] = {{20250110, 20241201, 20241231}, {20250131, 20241201, 20241231}, {20240315, 20240201, 20240229},
               {20230301, 20230201, 20230228}, {20250701, 20250601, 20250630}};
  for (const auto& c : cases) {
    const TMonthRange m = PreviousMonth(c.today);
    EXPECT_EQ(m.first, c.first) << c.today;
    EXPECT_EQ(m.last, c.last) << c.today;
  }
}

// Each test gets its own middleware and demo database through mw, while h records the requests
// sent and the message texts shown, and holds the queued answers.
class BakFundFrozen : public ::testing::Test {
 protected:
  // h is built from mw.Port(), so mw must stay declared before h, since members are initialised in
  // declaration order.
  BakFundFrozen() : h(mw.Port()) {}
  // form is a QPointer, so if the window is already gone this deletes a null pointer and does
  // nothing.
  ~BakFundFrozen() override { delete form; }
  // Kept separate from the constructor so a test can prepare the database before the window
  // exists.
  void Open() {
    form = new TfrmBakFundFrozen;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  // Runs a statement on the middleware's database through its own layer.
  void Exec(const std::string& sql) {
    // The database is opened on the first call and reused by the later statements of the same
    // test.
    if (!db) db = std::make_unique<mwdb::Database>(mwdb::Database::Open(mw.Dir()));
    mwdb::Exec(db->Handle(), sql);
  }
  // Ticks the items of `values` in a check combo.
  static void Tick(TLumCheckCombo* combo, const std::vector<std::string>& values) {
    // An item matches a value when its text starts with the value followed by '|', so "10" ticks
    // "10|…" but not "100|…".
    const auto items = combo->Items();
    for (std::size_t i = 0; i < items.size(); ++i)
      for (const std::string& v : values)
        if (items[i].rfind(v + "|", 0) == 0) combo->SetChecked(static_cast<int>(i), true);
  }
  // Counts the requests of one function number that the harness has recorded so far, over the
  // whole test.
  int Sent(std::int32_t functionNo) const {
    int n = 0;
    for (const auto& r : h.sent) n += r.functionNo == functionNo;
    return n;
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  std::unique_ptr<mwdb::Database> db;
  QPointer<TfrmBakFundFrozen> form;
};

TEST_F(BakFundFrozen, CalculatesFreezesWithARefusalAndCancelsOnlyFreezesInForce) {
  // Two employee links, each given previous-month buys.
  auto links = testing::Rows(
      " select b.l_project_id, b.l_workgroup_id from viduzezad2..projectgroup b, viduzezad2..workgroup c, "
      "viduzezad2..departmentinfo d where c.c_workgroup_status = '1' and b.l_workgroup_id = c.l_workgroup_id and "
      "c.l_department_no = d.l_department_no and d.c_department_kind = '0' and b.en_current_balance - "
      "b.en_frozen_balance + b.en_unfrozen_balance > 1000 order by b.l_workgroup_id, b.l_project_id");
  std::vector<std::string> projects, accounts;
  // Rows come ordered by account, so comparing with the last kept account is enough to take each
  // account once, with its first project, until two are kept.
  for (const auto& l : links)
    if (accounts.size() < 2 && (accounts.empty() || accounts.back() != l.at("l_workgroup_id"))) {
      projects.push_back(l.at("l_project_id"));
      accounts.push_back(l.at("l_workgroup_id"));
    }
  ASSERT_EQ(accounts.size(), 2u) << "two employee accounts with cash";
  // The inserted buys and the expected request bounds both use the month before today, as computed
  // by the code under test.
  const TMonthRange month = PreviousMonth(TodayInt());
  // The demo's own buys of that month out of the way.
  Exec("delete from lumwinhis2__currents where l_busin_flag = 40001 and l_date >= " + std::to_string(month.first) +
       " and l_date <= " + std::to_string(month.last));
  int serial = 800000;
  for (std::size_t i = 0; i < accounts.size(); ++i)
    Exec("insert into lumwinhis2__currents (l_date, l_serial_no, l_time, l_op_code, l_project_id, l_workgroup_id, "
         "vc_contract_id, l_busin_flag, en_occur_balance, en_post_balance, vc_summary) values (" +
         std::to_string(month.first + 1) + ", " + std::to_string(++serial) + ", 0, 1001, " + projects[i] + ", " +
         accounts[i] + ", '', 40001, -1000, 0, '')");
  // Counts the freezes with the reserve summary and flag '1'; the rename below leaves only the
  // ones this test books.
  const std::string reserveFreezes =
      " select l_workgroup_id from viduzezad2..projectcashfrozendetail where vc_summary = '备付金冻结' and "
      "c_cash_back_flag = '1'";
  // The demo's own reserve freezes out of the list.
  Exec("update viduzezad2__projectcashfrozendetail set vc_summary = '演示' where vc_summary = '备付金冻结'");

  Open();
  EXPECT_EQ(form->Caption(), "清算备付金冻结解冻");
  EXPECT_EQ(form->cboDirect->Text(), "20400|资金冻结");
  EXPECT_EQ(form->edtRate->Text(), "0.2");
  EXPECT_EQ(form->edtSummary->Text(), "备付金冻结");
  EXPECT_FALSE(form->hbbOk->isEnabled());
  // The trading-day count is read from the window rather than fixed, and it must be positive
  // because the amount is divided by it below.
  const std::string days = form->edtTradeDays->Text();
  ASSERT_GT(std::stoi(days), 0);

  Tick(form->hcmbProject, projects);
  testing::Leave(form->hcmbProject);
  ASSERT_TRUE(h.messages.Texts().empty()) << h.messages.Texts()[0];
  Tick(form->hcmbWorkgroup, accounts);
  testing::Leave(form->hcmbWorkgroup);
  QTest::mouseClick(form->hbbCal, Qt::LeftButton);
  ASSERT_TRUE(h.messages.Texts().empty()) << h.messages.Texts()[0];
  ASSERT_TRUE(form->hbbOk->isEnabled());
  // The calculation request must carry the ticked combos' values and the first and last days of
  // the previous month.
  const auto request = testing::LastRequest(h, 6357);
  EXPECT_EQ(request.at("vc_validproject"), form->hcmbProject->GetFItems());
  EXPECT_EQ(request.at("vc_validworkgroup"), form->hcmbWorkgroup->GetFItems());
  EXPECT_EQ(request.at("l_begin_date"), std::to_string(month.first));
  EXPECT_EQ(request.at("l_end_date"), std::to_string(month.last));
  TdxTreeList* grid = form->dxtlBkFund;
  ASSERT_EQ(grid->GetCount(), static_cast<int>(accounts.size()));
  // Expected reserve per account: the 1000 bought, divided by the trading days, times the 0.2
  // rate, rounded to cents. With 20 days, 1000 / 20 × 0.2 = 10.00.
  const double reserve = RoundDecimal(1000.0 / std::stoi(days) * 0.2, 2);
  int withReserve = 0;
  for (int r = 0; r < grid->GetCount(); ++r) {
    const double value = std::stod(RemoveCommas(form->ResultGrid().GetCellValueAt(r, "en_bk_fund")));
    // Rows with a zero reserve are skipped, so withReserve counts only the rows that match, and
    // both rows must match.
    if (value == 0) continue;
    EXPECT_DOUBLE_EQ(value, reserve);
    ++withReserve;
  }
  EXPECT_EQ(withReserve, 2);
  // Every column has a footer cell; the amounts are summed.
  EXPECT_EQ(grid->FooterText(grid->ColumnByField("en_bk_fund")), FloatAsComma(reserve * accounts.size()));

  // Entering an input disables OK until the calculation runs again.
  form->edtRate->setFocus();
  // QTRY_VERIFY polls, because OK is disabled in response to the focus change rather than at once.
  QTRY_VERIFY(!form->hbbOk->isEnabled());
  QTest::mouseClick(form->hbbCal, Qt::LeftButton);
  ASSERT_TRUE(form->hbbOk->isEnabled());

  // The first account turns inactive: its freeze is refused, the others book.
  Exec("update viduzezad2__workgroup set c_workgroup_status = '0' where l_workgroup_id = " + accounts[0]);
  // Two Yes answers are queued: one for the start question and one for the continue question after
  // the refused account.
  h.messages.Answer(MsgResult::Yes);
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->hbbOk, Qt::LeftButton);
  const auto texts = h.messages.Texts();
  // The last text reports one failure, and the text before it names the refused account.
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts.front(), "是否开始进行备付金冻结？");
  EXPECT_EQ(texts.back(), "操作失败！\r\n失败1笔");
  EXPECT_EQ(texts[texts.size() - 2], "操作失败！资金帐号" + accounts[0] + "冻结失败\r\n是否继续？");
  EXPECT_FALSE(form->hbbOk->isEnabled());
  // Only the second account's freeze was booked.
  auto frozen = testing::Rows(reserveFreezes);
  ASSERT_EQ(frozen.size(), 1u);
  Exec("update viduzezad2__workgroup set c_workgroup_status = '1' where l_workgroup_id = " + accounts[0]);

  // Again with both active: every freeze books.
  QTest::mouseClick(form->hbbCal, Qt::LeftButton);
  h.messages.Clear();
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->hbbOk, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts(), (std::vector<std::string>{"是否开始进行备付金冻结？", "备付金冻结操作成功！"}));

  // The list shows the three freezes; one is cancelled on its own, then all
  // are selected: only the two still in force are sent.
  TdxTreeList* list = form->dxlDJJDLst;
  // Once this far-ahead date is left, the list must hold the one freeze from the refused run plus
  // the two from the second run.
  form->edtDate->SetText("20991231");
  testing::Leave(form->edtDate);
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetFieldByName(0, "c_cash_back_flag"), "资金正冻结");
  // Selecting row 0 and firing the click handler enables cancel for that single freeze, and the
  // cancel sends one 6307 request.
  list->SetCurrentLine(0);
  list->OnClick(list);
  EXPECT_TRUE(form->btnCancel->isEnabled());
  h.messages.Clear();
  h.messages.Answer(MsgResult::Yes);
  form->btnCancelClick(form->btnCancel);
  EXPECT_EQ(h.messages.Texts().back(), "操作成功！");
  EXPECT_EQ(Sent(6307), 1);
  EXPECT_EQ(testing::Rows(reserveFreezes).size(), 2u);

  // The list is reloaded before all rows are selected. The cancel then sends two more 6307
  // requests, for the freezes still in force, bringing the count to 3 and leaving no reserve
  // freeze.
  form->edtDateExit(form->edtDate);
  list->SelectAll();
  h.messages.Clear();
  h.messages.Answer(MsgResult::Yes);
  form->btnCancelClick(form->btnCancel);
  EXPECT_EQ(h.messages.Texts().back(), "操作成功！");
  EXPECT_EQ(Sent(6307), 3);
  EXPECT_TRUE(testing::Rows(reserveFreezes).empty());
}

}  // namespace
}  // namespace lum
