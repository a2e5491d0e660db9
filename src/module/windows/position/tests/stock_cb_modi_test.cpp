// The cost-basis modification window against the middleware on a fresh demo
// database: the texts, the corrections a confirmation sends on each level,
// the refusals that keep a confirmation from sending stale or unreadable
// figures, the holder tab's fund-holder mode, the sub-right 2871 and the
// first-buy-date tabs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "host/lumutils.h"
#include "host/message_box.h"
#include "middleware_fixture.h"
#include "module/business/correction_calls.h"
#include "module/server/exchange.h"
#include "module/server/sql.h"
#include "protocol/number.h"
#include "module/windows/position/stock_cb_modi.h"
#include "module/windows/tests/window_test_support.h"

namespace lum {
namespace {

using testing::TRow;

// Each SQL builder's text for the four levels, the buy-sell variant and the holder-level reads is
// compared verbatim with the corpus entry of the same name, so any change to a statement's text
// fails here until the corpus is updated with it; all calls share the day 20250108 and the
// trailing argument 1001.
TEST(StockCBSql, TextsMatchTheCorpus) {
  auto corpus = testing::ReadCorpus();
  const std::int32_t day = 20250108;
  EXPECT_EQ(CBSecurityListSql(TCBLevel::Project, 11, day, 1001), corpus["security_list_project"]);
  EXPECT_EQ(CBSecurityListSql(TCBLevel::Group, 10001, day, 1001), corpus["security_list_group"]);
  EXPECT_EQ(CBSecurityListSql(TCBLevel::Year, 11, day, 1001), corpus["security_list_year"]);
  EXPECT_EQ(CBSecurityListSql(TCBLevel::AssetGroup, 1, day, 1001), corpus["security_list_assetgroup"]);
  EXPECT_EQ(CBStoredValuesSql(TCBLevel::Project, 11, "600231", day, false, "", 1001), corpus["stored_values_project"]);
  EXPECT_EQ(CBStoredValuesSql(TCBLevel::Group, 10001, "600231", day, false, "", 1001), corpus["stored_values_group"]);
  EXPECT_EQ(CBStoredValuesSql(TCBLevel::Year, 11, "600231", day, false, "", 1001), corpus["stored_values_year"]);
  EXPECT_EQ(CBStoredValuesSql(TCBLevel::AssetGroup, 1, "010123", day, false, "", 1001), corpus["stored_values_assetgroup"]);
  // The buy-sell variant: passing true with direction "2" must give its own text, which is the
  // read the window issues once a direction is chosen for security 204003 of project 13.
  EXPECT_EQ(CBStoredValuesSql(TCBLevel::Project, 13, "204003", day, true, "2", 1001), corpus["stored_values_project_bs"]);
  EXPECT_EQ(CBHolderSecurityListSql(10001, day, 11), corpus["holder_level_security_list"]);
  EXPECT_EQ(CBHolderListSql(10001, day, 11, "600231"), corpus["holder_level_holders"]);
  EXPECT_EQ(CBHolderSeatListSql(10001, day, 11, "600231", "A100000037"), corpus["holder_level_seats"]);
  EXPECT_EQ(CBHolderStoredValuesSql(10001, "600231", 11, day, "31007", "A100000037", false, ""),
            corpus["holder_level_stored_values"]);
  // A code with a quote stays one literal.
  EXPECT_NE(CBStoredValuesSql(TCBLevel::Project, 11, "6'0", day, false, "", 1001).find("'6''0'"), std::string::npos);
}

// Figure index f maps to flag 20600 + f, and the correction is target minus stored: profit (index
// 2) from 100 to 80 gives {20602, -20, 0}; quantities (amount at index 4, new amount at 6) go in
// the third field, money figures in the second.
TEST(StockCBRules, CorrectionsAreTheDifferencesInFlagOrder) {
  TCBFigures stored{100, 5, 100, 7, 1000, 9, 300, 11, 12};
  struct Case {
    TCBFigure figure;
    double target;
    TCBCorrection expected;
  } cases[] = {{kCBProfit, 80, {20602, -20, 0}},
               {kCBAmount, 1200, {20604, 0, 200}},
               {kCBNewAmount, 250, {20606, 0, -50}},
               {kCBUntransfered, 100.5, {20600, 0.5, 0}},
               {kCBNewProfit, 12, {20608, 0, 0}}};
  // Only one figure moves per case, so every other slot must come back as a zero correction with
  // its own flag; the new-profit case (target 12 equal to stored 12) proves that an unchanged
  // target also yields zeros.
  for (const Case& c : cases) {
    TCBFigures target = stored;
    target[c.figure] = c.target;
    const auto calls = CBCorrections(stored, target);
    // The full nine are always returned, changed or not; leaving out the zero corrections is the
    // window's job, not CBCorrections'.
    ASSERT_EQ(calls.size(), 9u);
    for (int f = 0; f < kCBFigureCount; ++f) {
      EXPECT_EQ(calls[f].flag, 20600 + f);
      if (f == c.figure)
        EXPECT_EQ(calls[f], c.expected) << f;
      else
        EXPECT_EQ(calls[f], (TCBCorrection{20600 + f, 0, 0})) << f;
    }
  }
  // Spaces are trimmed and thousands commas dropped before parsing, so " 1,200 " reads as 1200.
  EXPECT_EQ(CBFigureValue(kCBAmount, " 1,200 "), 1200);
  // Empty text, trailing letters, a second decimal point and plain letters all give no value.
  for (const char* bad : {"", "12a", "1.2.3", "abc"}) EXPECT_FALSE(CBFigureValue(kCBProfit, bad)) << bad;
  // A quantity figure takes no fraction, so "1.5" is unreadable for the new-issue amount even
  // though it would parse for a money figure.
  EXPECT_FALSE(CBFigureValue(kCBNewAmount, "1.5"));
}

// The adjustment bound is 1e12 either way: amount 1000 to 1000 + 1e12 is a step of exactly 1e12
// and passes, 1001 + 1e12 steps one past it and is refused; profit 100 to 99 - 1e12 fails the same
// way downward.
TEST(StockCBRules, TargetsTheCorrectionsWouldRefuse) {
  const TCBFigures stored{100, 5, 100, 7, 1000, 9, 300, 11, 12};
  struct Case {
    TCBFigure figure;
    double target;
    const char* message;  // "" accepted
  } cases[] = {{kCBAmount, 0, ""},
               {kCBAmount, 1000.5, "持仓量必须为整数！"},
               {kCBAmount, -1, "持仓量不能小于0！"},
               {kCBNewAmount, -1, "新股数量不能小于0！"},
               {kCBAmount, 1000 + 1e12, ""},
               {kCBAmount, 1001 + 1e12, "持仓量调整数额超出范围！"},
               {kCBProfit, 100 - 1e12, ""},
               {kCBProfit, 99 - 1e12, "证券收益调整数额超出范围！"},
               {kCBInterestProfit, -2e12, "利息收益调整数额超出范围！"},
               {kCBNewCost, 11 + 1e12, ""}};
  for (const Case& c : cases) {
    TCBFigures target = stored;
    target[c.figure] = c.target;
    const auto refusal = CBTargetRefusal(stored, target);
    // An empty expected message stands for acceptance; whenever there is a refusal it must also
    // name the figure that caused it.
    EXPECT_EQ(refusal ? refusal->message : "", c.message) << c.figure << " " << c.target;
    if (refusal) {
      EXPECT_EQ(refusal->figure, c.figure);
    }
  }
  // A stored figure near the bound of the books: a step past it is refused.
  TCBFigures high = stored;
  // A second bound applies to the resulting value: from 9e13 - 1 to 9e13 + 1 is a step of only 2,
  // far inside 1e12, yet the result passes 9e13 and is refused with its own message.
  high[kCBTransfered] = 9e13 - 1;
  TCBFigures target = high;
  target[kCBTransfered] = 9e13 + 1;
  EXPECT_EQ(CBTargetRefusal(high, target)->message, "已转成本超出范围！");
  // The first in flag order is named: money before the quantity.
  target = stored;
  target[kCBAmount] = -1;
  target[kCBTransfered] = 2e12;
  EXPECT_EQ(CBTargetRefusal(stored, target)->figure, kCBAmount);
  // Adding a refused profit moves the name to profit, whose flag 20602 precedes the amount's
  // 20604.
  target[kCBProfit] = 2e12;
  EXPECT_EQ(CBTargetRefusal(stored, target)->figure, kCBProfit);
}

// A date equal to the bound passes, one day later returns the caller's message unchanged, and any
// text that is not a real eight-digit day (seven or nine digits, dashes, 30 February, letters)
// gets the fixed date message.
TEST(StockCBRules, FirstBuyDatesAndTheSubRight) {
  const std::string late = "late";
  EXPECT_EQ(FirstBuyDateRefusal("20250110", 20250110, late), "");
  EXPECT_EQ(FirstBuyDateRefusal("20250111", 20250110, late), late);
  for (const char* bad : {"", "2025011", "2025-1-1", "20250230", "abcdefgh", "202501100"})
    EXPECT_EQ(FirstBuyDateRefusal(bad, 20250110, late), "首次买入日期应为日期！") << bad;
  // The rights list is matched item by item: "2,1," contains item 1 and shows the tabs, while
  // "2871," hides them although its text ends in "1,".
  EXPECT_TRUE(FirstBuyTabsVisible("1,"));
  EXPECT_TRUE(FirstBuyTabsVisible("2,1,"));
  for (const char* no : {"", "2,", "2871,"}) EXPECT_FALSE(FirstBuyTabsVisible(no)) << no;
}

// Every test runs against a fresh middleware with menu 287 set, reads the last archived day and
// the business date from the system table and the asset group's latest day, then opens the window.
class StockCBModi : public ::testing::Test {
 protected:
  StockCBModi() : h(mw.Port()) {
    h.context.MenuNo = 287;
    const auto days = testing::Rows(" select l_lastinit_date, l_init_date from viduzezad2..systeminfo");
    last = days.at(0).at("l_lastinit_date");
    init = days.at(0).at("l_init_date");
    groupDay = testing::Rows(" select max(l_date) as d from lumwinhis2..assetgroupstock where l_assetgroup_id = 1")
                   .at(0)
                   .at("d");
    Open();
  }
  // The QPointer turns null if the window deleted itself, so the delete then does nothing.
  ~StockCBModi() override { delete form; }

  void Open() {
    // Deleting the previous window first lets a test reopen it under a changed context, as the
    // sub-right test does.
    delete form;
    form = new TfrmStockCBModi;
    form->show();
    form->activateWindow();
    // Tests check QApplication::focusWidget, which only reports widgets of an active window.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  void Show(QWidget* page) { form->PageControl1->SetActivePage(form->PageControl1->indexOf(page)); }
  // Chooses day, project (where the level has one apart from its key), key
  // and security, as the operator does; the tab reads the stored figures.
  void Select(TCBLevelPage* p, const std::string& date, const std::string& project, const std::string& key,
              const std::string& code) {
    Show(p);
    testing::Type(p->Date, date);
    // Levels whose project selector is absent, or is the key selector itself, skip the project
    // choice.
    if (p->Project && p->Project != p->Key) testing::Choose(p->Project, project);
    testing::Choose(p->Key, key);
    ChooseStock(p, code);
  }
  // Chooses a security as the operator does: the change, then the leave.
  void ChooseStock(TCBLevelPage* p, const std::string& code) {
    // SelectValue alone does not read; the change handler and then leaving the box trigger the
    // read, as in the stale-selection check where a bare SelectValue leaves the figures unknown.
    ASSERT_TRUE(p->Stock->SelectValue(code)) << code;
    p->StockChange(p->Stock);
    testing::Leave(p->Stock);
  }
  // Counts the recorded requests carrying function number fn.
  int Sent(std::int32_t fn) const {
    int n = 0;
    for (const auto& r : h.sent) n += r.functionNo == fn;
    return n;
  }
  // Rebuilds each matching request as a name-to-value row, keeping the order in which they were
  // sent.
  std::vector<TRow> SentOf(std::int32_t fn) const {
    std::vector<TRow> out;
    for (const auto& r : h.sent) {
      if (r.functionNo != fn) continue;
      TRow row;
      for (std::size_t i = 0; i < r.names.size(); ++i) row[r.names[i]] = r.values[i];
      out.push_back(row);
    }
    return out;
  }
  // The answer is queued before the click, because the confirmation question is asked during the
  // click handler.
  void Confirm(TCBLevelPage* p, MsgResult answer = MsgResult::Ok) {
    h.messages.Clear();
    h.messages.Answer(answer);
    QTest::mouseClick(p->Ok, Qt::LeftButton);
  }
  // Sums the seven profit columns of the one matching row; anything other than exactly one row
  // gives -1e99, which no expected profit can equal.
  double StoredProfit(const std::string& table, const std::string& where) {
    auto rows = testing::Rows(" select en_stock_profit + en_bond_profit + en_fund_profit + en_hg_profit + "
                              "en_totoal_stock_profit + en_totoal_bond_profit + en_totoal_fund_profit as p, "
                              "l_current_amount as q from " + table + " where " + where);
    return rows.size() == 1 ? std::stod(rows[0]["p"]) : -1e99;
  }

  // The harness records every request sent and every message shown; tests read both after each
  // action.
  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  QPointer<TfrmStockCBModi> form;
  // The last archived day, the business date and the asset group's last
  // generated day of the demo books.
  std::string last, init, groupDay;
};

// Four date tabs start on the last archived day; the asset group tab is not among them and is
// driven with its own day later.
TEST_F(StockCBModi, OpensOnTheProjectTabWithTheLastInitialisationDate) {
  EXPECT_EQ(form->PageControl1->currentWidget(), form->tsProject);
  EXPECT_EQ(form->Caption(), "证券成本盈亏调整");
  for (TCBLevelPage* p : {form->tsProject, form->tsGroup, form->tsGroupholder, form->tsProjectYear})
    EXPECT_EQ(p->Date->Text(), last);
  EXPECT_GT(form->tsAssetGroup->Key->Count(), 0);
  EXPECT_TRUE(form->FirstBuyTabsShown());
  EXPECT_EQ(form->tsInitBuyDay->cboInitProject->Item(0), "0|全部");
  EXPECT_TRUE(form->tsProject->Notice->text().contains(QString::fromUtf8("请在待调整的数据项中输入目标值")));

  // Today is not a day of history.
  Show(form->tsProject);
  h.messages.Clear();
  // The business date itself is refused at once, with the focus kept on the date so the operator
  // retypes it.
  testing::Type(form->tsProject->Date, init);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"只允许调整初始化日之前的数据！"});
  EXPECT_EQ(QApplication::focusWidget(), form->tsProject->Date);
}

TEST_F(StockCBModi, ProjectLevelSendsOnlyTheChangedFigureAndReadsAgain) {
  TCBLevelPage* p = form->tsProject;
  Select(p, last, "", "11", "600231");
  // The read issued on choosing the security is exactly the project-level stored-values text.
  EXPECT_EQ(h.LastSql(), CBStoredValuesSql(TCBLevel::Project, 11, "600231", std::stoi(last), false, "", 1001));
  const std::string where = "l_project_id = 11 and vc_stock_code = '600231' and l_date = " + last;
  const double profit = StoredProfit("lumwinhis2..projectstock", where);
  EXPECT_DOUBLE_EQ(std::stod(p->Figures[kCBProfit]->Text()), profit);
  EXPECT_EQ(p->Stored[kCBAmount]->Caption(), "12,800.00");
  // The price caption is the position's cost over its 12,800 held, shown with three decimals.
  EXPECT_EQ(p->Price->Caption(), FloatAsComma(498123.72 / 12800, 3));

  // Profit lowered by 20 and the quantity raised by 200: two calls.
  p->Figures[kCBProfit]->SetText(FormatNumber(profit - 20));
  // Profit down 20 and amount up 200: of the nine corrections only these two are non-zero, so
  // exactly two requests go out, in flag order.
  p->Figures[kCBAmount]->SetText("13000");
  Confirm(p);
  // One OK/Cancel question and one success message, nothing more.
  ASSERT_EQ(h.messages.Entries().size(), 2u);
  EXPECT_EQ(h.messages.Entries()[0].buttons, MsgButtons::OkCancel);
  // The question and the security list show the text parts, not raw items.
  EXPECT_EQ(h.messages.Texts()[0].rfind("是否要进行该调整：\r\n项目名称：" + p->Key->GetAsString2() + "\r\n", 0), 0u);
  EXPECT_FALSE(p->Stock->currentText().contains(QLatin1Char('|'))) << p->Stock->currentText().toStdString();
  EXPECT_EQ(h.messages.Texts()[1], "调整成功！");
  const auto sent = SentOf(6347);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].at("l_busin_flag"), "20602");
  EXPECT_EQ(sent[0].at("en_balance"), "-20.00");
  EXPECT_EQ(sent[1].at("l_busin_flag"), "20604");
  EXPECT_EQ(sent[1].at("l_amount"), "200.00");
  EXPECT_EQ(sent[1].at("en_balance"), "0.00");
  EXPECT_EQ(sent[1].at("c_exchange_type"), "1");
  // The stored row moved by exactly the sent correction.
  EXPECT_NEAR(StoredProfit("lumwinhis2..projectstock", where), profit - 20, 1e-6);
  // Read again at once: the panel shows the new figures.
  EXPECT_EQ(p->Stored[kCBAmount]->Caption(), "13,000.00");

  // A second confirmation, nothing changed since: nothing sent, success.
  Confirm(p);
  // The edits now equal the re-read stored figures, so every correction is zero and nothing is
  // sent, yet success is still reported.
  EXPECT_EQ(Sent(6347), 2);
  EXPECT_EQ(h.messages.Texts().back(), "调整成功！");
  // Cancel sends nothing either.
  p->Figures[kCBProfit]->SetText("0");
  // Cancelling the question sends nothing even with a changed figure.
  Confirm(p, MsgResult::Cancel);
  EXPECT_EQ(Sent(6347), 2);
}

TEST_F(StockCBModi, ConfirmationRefusesStaleFiguresAndBadNumbers) {
  TCBLevelPage* p = form->tsProject;
  Select(p, last, "", "11", "600231");
  const int sentBefore = static_cast<int>(h.sent.size());

  // A letter in a figure.
  p->Figures[kCBTransfered]->SetText("12x");
  // A letter anywhere in the nine figures stops the confirmation before any question is asked.
  Confirm(p);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"输入有误，存在无效数字，请检查！"});
  p->Figures[kCBTransfered]->SetText("0");

  // Another security chosen but not read: its figures are not known.
  ASSERT_TRUE(p->Stock->SelectValue("600251"));
  // The list shows 600251 but the stored figures belong to 600231, so confirmation is refused
  // instead of correcting the wrong row.
  Confirm(p);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"取项目证券信息错误！"});
  EXPECT_EQ(static_cast<int>(h.sent.size()), sentBefore);

  // A failed read clears the kept figures: a security without a row that
  // day (chosen from the list of an earlier day).
  ChooseStock(p, "600251");
  EXPECT_TRUE(p->StoredForSelection());
  ASSERT_TRUE(p->Stock->SelectValue("600231"));
  mw.Prepare(" delete from lumwinhis2..projectstock where l_project_id = 11 and vc_stock_code = '600231' "
                    "and l_date = " + last);
  h.messages.Clear();
  // Leaving the box re-reads 600231 after its row was deleted; the failed read reports and drops
  // the figures kept for 600251.
  testing::Leave(p->Stock);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"取项目证券信息错误！"});
  EXPECT_FALSE(p->StoredFigures());
  // With nothing stored, confirming only repeats the read error and nothing is ever sent.
  Confirm(p);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"取项目证券信息错误！"});
  EXPECT_EQ(Sent(6347), 0);
}

// A target a correction call would refuse sends none of the nine calls:
// the money figures before it are not corrected either.
TEST_F(StockCBModi, ATargetTheServerWouldRefuseSendsNothing) {
  // The tab's own default day and first listed security are used, so the case does not rely on a
  // particular code being held.
  TCBLevelPage* p = form->tsProject;
  const std::string day = p->Date->Text();  // the last archived day
  Show(p);
  testing::Choose(p->Key, "11");
  ASSERT_GT(p->Stock->Count(), 0);
  const std::string code = p->Stock->GetAsString();
  ChooseStock(p, code);
  const std::string row = " select * from lumwinhis2..projectstock where l_project_id = 11 and vc_stock_code = " +
                          QuoteStr(code) + " and l_date = " + day;
  const auto before = testing::Rows(row);
  ASSERT_EQ(before.size(), 1u);
  // The amount plus a half gives a fractional quantity for the first case.
  const std::string fraction = FormatNumber(std::stod(p->Figures[kCBAmount]->Text()) + 0.5);
  const double profit = std::stod(p->Figures[kCBProfit]->Text());
  // The texts as read are kept so every case starts from the same edits.
  std::array<std::string, kCBFigureCount> read;
  for (int f = 0; f < kCBFigureCount; ++f) read[f] = p->Figures[f]->Text();
  struct Case {
    TCBFigure figure;
    const char* text;
    const char* message;
  } cases[] = {{kCBAmount, fraction.c_str(), "持仓量必须为整数！"},
               {kCBAmount, "-1", "持仓量不能小于0！"},
               {kCBNewAmount, "-300", "新股数量不能小于0！"},
               {kCBTransfered, "2000000000000", "已转成本调整数额超出范围！"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(p->StoredForSelection());
    // Two valid money changes are made alongside the refused one; if calls were sent up to the
    // refusal, these earlier flags would show up as requests and as a changed row.
    p->Figures[kCBUntransfered]->SetText("1");
    p->Figures[kCBProfit]->SetText(FormatNumber(profit - 20));
    p->Figures[c.figure]->SetText(c.text);
    Confirm(p);
    EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{c.message}) << c.text;
    // The refused figure's edit gets the focus.
    EXPECT_EQ(QApplication::focusWidget(), p->Figures[c.figure]) << c.text;
    EXPECT_EQ(Sent(6347), 0) << c.text;
    EXPECT_EQ(testing::Rows(row), before) << c.text;
    // Restoring the read texts keeps one case's edits from leaking into the next.
    for (int f = 0; f < kCBFigureCount; ++f) p->Figures[f]->SetText(read[f]);
  }
}

// The row is given new-issue figures first, so the edit starting at the stored 300 proves those
// figures are read rather than defaulted to zero.
TEST_F(StockCBModi, NewIssueFiguresAreReadSoAnUntouchedEditSendsNothing) {
  TCBLevelPage* p = form->tsProject;
  mw.Prepare(" update lumwinhis2..projectstock set l_newstock_amount = 300, en_newstock_untransfered = 45.5 "
                    "where l_project_id = 11 and vc_stock_code = '600231' and l_date = " + last);
  Select(p, last, "", "11", "600231");
  EXPECT_EQ(p->Figures[kCBNewAmount]->Text(), "300");
  // The stored caption shows the value as read, "45.5".
  EXPECT_EQ(p->Stored[kCBNewCost]->Caption(), "45.5");
  // The next security's new-issue figures replace these.
  ChooseStock(p, "600251");
  EXPECT_EQ(p->Figures[kCBNewAmount]->Text(), "0");
  // Every edit equals its stored figure, so confirmation reports success with no request.
  Confirm(p);
  EXPECT_EQ(h.messages.Texts().back(), "调整成功！");
  EXPECT_EQ(Sent(6347), 0);
}

TEST_F(StockCBModi, ABuySellSecurityReadsAndSendsItsDirection) {
  TCBLevelPage* p = form->tsProject;
  // Security 204003 of project 13 shows the direction box, which starts on "1".
  Select(p, last, "", "13", "204003");
  EXPECT_TRUE(p->BS->isVisible());
  EXPECT_EQ(p->BS->GetAsString(), "1");
  // Its row is a sale: the read with 买入 finds none.
  EXPECT_FALSE(p->StoredFigures());
  h.messages.Clear();
  // Choosing direction 2 re-reads at once with the buy-sell text carrying "2".
  testing::Choose(p->BS, "2");
  EXPECT_EQ(h.LastSql(), CBStoredValuesSql(TCBLevel::Project, 13, "204003", std::stoi(last), true, "2", 1001));
  ASSERT_TRUE(p->StoredForSelection());
  // Untransfered up by one gives the single non-zero correction, which carries the chosen
  // direction in c_bs.
  p->Figures[kCBUntransfered]->SetText(FormatNumber(std::stod(p->Figures[kCBUntransfered]->Text()) + 1));
  Confirm(p);
  ASSERT_EQ(Sent(6347), 1);
  EXPECT_EQ(testing::LastRequest(h, 6347).at("c_bs"), "2");
  EXPECT_EQ(testing::LastRequest(h, 6347).at("en_balance"), "1.00");
}

// Each level has its own function number and table; the asset group runs on its own latest day,
// since its default day may have no rows.
TEST_F(StockCBModi, AccountYearAndAssetGroupLevelsCorrectOnlyTheirRow) {
  struct Case {
    TCBLevelPage* page;
    std::string date, key, table, where;
    std::int32_t fn;
  } cases[] = {{form->tsGroup, last, "10001", "lumwinhis2..groupstock", "l_workgroup_id = 10001", 6348},
               {form->tsProjectYear, last, "11", "lumwinhis2..projectstockyear", "l_project_id = 11", 6358},
               {form->tsAssetGroup, groupDay, "1", "lumwinhis2..assetgroupstock", "l_assetgroup_id = 1", 6360}};
  for (const Case& c : cases) {
    Show(c.page);
    testing::Type(c.page->Date, c.date);
    if (c.page->Project && c.page->Project != c.page->Key) testing::Choose(c.page->Project, "11");
    testing::Choose(c.page->Key, c.key);
    // More than one security is required so that the rows left untouched exist and can be
    // compared.
    ASSERT_GT(c.page->Stock->Count(), 1) << c.fn;
    const std::string code = c.page->Stock->GetAsString();
    ChooseStock(c.page, code);
    ASSERT_TRUE(c.page->StoredForSelection()) << c.fn;
    const std::string row = c.where + " and l_date = " + c.date + " and vc_stock_code = '" + code + "'";
    const double before = StoredProfit(c.table, row);
    // The stock-profit sum of every other row is taken before the change and must match after it.
    auto others = testing::Rows(" select sum(en_stock_profit) as s from " + c.table + " where not (" + row + ")");
    c.page->Figures[kCBProfit]->SetText(FormatNumber(before + 7.25));
    Confirm(c.page);
    EXPECT_EQ(h.messages.Texts().back(), "调整成功！") << c.fn;
    EXPECT_EQ(Sent(c.fn), 1);
    // Profit up 7.25 gives one request and moves only the chosen row by 7.25.
    EXPECT_NEAR(StoredProfit(c.table, row), before + 7.25, 1e-6) << c.fn;
    EXPECT_EQ(testing::Rows(" select sum(en_stock_profit) as s from " + c.table + " where not (" + row + ")"), others);
  }
}

TEST_F(StockCBModi, HolderLevelSendsTheMapsStockHolderForAFundHolder) {
  TCBLevelPage* p = form->tsGroupholder;
  Show(p);
  testing::Type(p->Date, last);
  testing::Choose(p->Project, "11");
  testing::Choose(p->Key, "10001");
  // A fund security switches the holder caption to the fund-account label.
  ChooseStock(p, "160177");
  EXPECT_EQ(form->findChild<QLabel*>("Label44")->text().toStdString(), "基金帐号");
  // The holder chosen is J2000000001, but the caption beside it shows F100000043, and that is the
  // id the request carries, with an empty seat.
  ASSERT_TRUE(p->Holder->SelectValue("J2000000001"));
  testing::Leave(p->Holder);
  EXPECT_EQ(p->HolderText->Caption(), "F100000043");
  testing::Leave(p->Seat);
  ASSERT_TRUE(p->StoredForSelection());
  const double amount = std::stod(p->Figures[kCBAmount]->Text());
  p->Figures[kCBAmount]->SetText(FormatNumber(amount - 100));
  Confirm(p);
  EXPECT_EQ(h.messages.Texts().back(), "调整成功！");
  const TRow sent = testing::LastRequest(h, 6349);
  EXPECT_EQ(sent.at("vc_stockholder_id"), "F100000043");
  EXPECT_EQ(sent.at("vc_seat_no"), "");
  EXPECT_EQ(sent.at("l_amount"), "-100.00");
  auto rows = testing::Rows(" select l_current_amount as q from lumwinhis2..groupholderstock where l_date = " + last +
                            " and l_workgroup_id = 10001 and vc_stockholder_id = 'F100000043' and vc_stock_code = "
                            "'160177'");
  ASSERT_EQ(rows.size(), 1u);
  // The stored quantity of the F100000043 row moved down by the sent 100.
  EXPECT_EQ(std::stod(rows[0]["q"]), amount - 100);
}

TEST_F(StockCBModi, FirstBuyDatesAreSetOnlyUpToTodayForAProjectAndAnAccount) {
  // Tomorrow is computed as today plus one on the integer date, which gives an invalid day at a
  // month end; the case only needs a value later than today.
  const std::string today = std::to_string(GetDate());
  const std::string tomorrow = std::to_string(GetDate() + 1);
  struct Tab {
    TFirstBuyPage* page;
    std::int32_t query, update;
    std::string owner, done, table, column;
  } tabs[] = {{form->tsProjectBuyDay, 6364, 6365, "11", "项目编号：11，证券代码：600231，首次买入日期修改成功！",
               "projectfirstbuy", "l_project_id"},
              {form->tsWorkGroupBuyDay, 6366, 6367, "10001",
               "资金帐号：10001，证券代码：600231，首次买入日期修改成功！", "groupfirstbuy", "l_workgroup_id"}};
  for (const Tab& t : tabs) {
    TFirstBuyPage* p = t.page;
    Show(p);
    // The account tab needs a project chosen before its account list has the owner.
    if (p->IsAccount()) {
      testing::Choose(p->Project, "11");
      ASSERT_TRUE(p->Group->SelectValue(t.owner));
    } else {
      ASSERT_TRUE(p->Project->SelectValue(t.owner));
    }
    // Choosing the owner queries with an empty exchange, listing every security; picking exchange
    // 1 narrows the list.
    p->OwnerChange(nullptr);
    const int all = p->Stock->Count();
    EXPECT_EQ(testing::LastRequest(h, t.query).at("c_exchange_type"), "");
    ASSERT_TRUE(p->Exchange->SelectValue("1"));
    p->ExchangeChange(p->Exchange);
    EXPECT_LT(p->Stock->Count(), all) << t.query;
    ASSERT_TRUE(p->Stock->SelectValue("600231"));
    p->StockChange(p->Stock);

    struct Case {
      std::string date, message;
    } cases[] = {{tomorrow, "首次买入日期不能大于当前日期！"}, {"2025011", "首次买入日期应为日期！"}, {today, t.done}};
    for (const Case& c : cases) {
      p->BuyDay->SetText(c.date);
      h.messages.Clear();
      QTest::mouseClick(p->Ok, Qt::LeftButton);
      EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{c.message}) << c.date;
    }
    // The two refused dates send nothing: one update, with menu 287 and action 2.
    EXPECT_EQ(Sent(t.update), 1);
    const TRow sent = testing::LastRequest(h, t.update);
    EXPECT_EQ(sent.at("l_menu_id"), "287");
    EXPECT_EQ(sent.at("l_action_in"), "2");
    auto rows = testing::Rows(" select l_first_buy_date as d from viduzezad2.." + t.table + " where " + t.column +
                              " = " + t.owner + " and vc_stock_code = '600231'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["d"], today);
    // Read back on the next choice of the security.
    p->BuyDay->Clear();
    p->StockChange(p->Stock);
    EXPECT_EQ(p->BuyDayText->Caption(), today);
    EXPECT_EQ(p->BuyDay->Text(), today);
  }
}

TEST_F(StockCBModi, InitialisationResetsThenRebuildsAndSendsZeroForAll) {
  TInitBuyDayPage* p = form->tsInitBuyDay;
  Show(p);
  // Choosing project 0 (all) leaves only the all-accounts item in the account list.
  testing::Choose(p->cboInitProject, "0");
  EXPECT_EQ(p->cboInitWorkGroup->Items(), std::vector<std::string>{"0|全部"});

  // A bad start date sends nothing.
  p->edtInitDay->SetText("2025013");
  h.messages.Clear();
  QTest::mouseClick(p->btn2, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"首次买入日期应为日期！"});
  EXPECT_EQ(Sent(6365) + Sent(6367), 0);

  p->edtInitDay->SetText("20250106");
  h.messages.Clear();
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(p->btn2, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts(),
            (std::vector<std::string>{"首次买入日期将被重置，是否继续？", "初始化证券首次买入日期成功！"}));
  // Every update carries owner 0 and menu 287; the order is both resets (action 3, account then
  // project) before both rebuilds (action 1, in the same order).
  std::vector<std::pair<std::int32_t, std::string>> calls;
  for (const auto& r : h.sent)
    if (r.functionNo == 6365 || r.functionNo == 6367) {
      TRow row;
      for (std::size_t i = 0; i < r.names.size(); ++i) row[r.names[i]] = r.values[i];
      EXPECT_EQ(row[r.functionNo == 6365 ? "l_project_id" : "l_workgroup_id"], "0");
      EXPECT_EQ(row["l_menu_id"], "287");
      calls.emplace_back(r.functionNo, row["l_action_in"]);
    }
  EXPECT_EQ(calls, (std::vector<std::pair<std::int32_t, std::string>>{
                       {6367, "3"}, {6365, "3"}, {6367, "1"}, {6365, "1"}}));
  // The rebuild: each security held since the start gets its first day held.
  auto wrong = testing::Rows(
      " select f.l_project_id from viduzezad2..projectfirstbuy f where f.l_first_buy_date <> (select min(h.l_date) "
      "from lumwinhis2..groupholderstock h where h.l_project_id = f.l_project_id and h.c_exchange_type = "
      "f.c_exchange_type and h.vc_stock_code = f.vc_stock_code and h.l_current_amount > 0 and h.l_date >= 20250106)");
  EXPECT_TRUE(wrong.empty());
  // The rebuild actually produced rows for project 11, so the check above is not passing on an
  // empty table.
  EXPECT_FALSE(testing::Rows(" select l_project_id from viduzezad2..projectfirstbuy where l_project_id = 11").empty());
}

TEST_F(StockCBModi, WithoutSubRight2871TheFirstBuyTabsAreHiddenAndRefused) {
  // The reviewer may open the window (menu 287) but holds no sub-right 2871.
  mw.Prepare("insert into viduzezad2..oprights (l_op_code, l_menu_id) values (1002, 287)");
  delete form;
  // Client, context, password and references all switch to operator 1002, and module singletons
  // are freed before the window is reopened under that operator.
  h.client.Disconnect();
  h.client.SetCredentials(1002, "135790", 7);
  h.context.OpCode = 1002;
  SetHostOpPassword(h.context, "135790");
  h.refs = std::make_unique<THostReferences>(h.context);
  h.refs->Attach(h.context);
  FreeModuleSingletons();
  Open();
  EXPECT_FALSE(form->FirstBuyTabsShown());
  h.messages.Clear();
  std::vector<TFirstBuyRow> rows;
  // Each of the four first-buy calls returns false and shows a message of its own, so exactly four
  // messages, each naming the missing right.
  EXPECT_FALSE(QueryProjectFirstBuy(0, 11, "", "", rows));
  EXPECT_FALSE(UpdateProjectFirstBuy(3, 11, "", "", ""));
  EXPECT_FALSE(QueryGroupFirstBuy(0, 10001, "", "", rows));
  EXPECT_FALSE(UpdateGroupFirstBuy(3, 10001, "", "", ""));
  ASSERT_EQ(h.messages.Texts().size(), 4u);
  for (const std::string& text : h.messages.Texts())
    EXPECT_NE(text.find("没有首次买入日期设置权限"), std::string::npos) << text;
}

}  // namespace
}  // namespace lum
