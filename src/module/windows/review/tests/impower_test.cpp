// The volume grant window against the middleware on a fresh demo database:
// the texts it sends, the label swap, the checks before a grant and the
// grant itself with the reload of row and journal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "host/controls/host_ui.h"
#include "host/message_box.h"
#include "middleware_fixture.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/server/exchange.h"
#include "module/windows/review/impower.h"
#include "module/windows/tests/window_test_support.h"
#include "protocol/clock.h"

namespace lum {
namespace {

// Each built text must equal its corpus entry exactly; the last check feeds a type containing
// single quotes and expects every quote doubled, so the value stays inside its string literal.
TEST(ImpowerSql, TextsMatchTheCorpusAndQuoteTheType) {
  auto corpus = testing::ReadCorpus();
  EXPECT_EQ(RiskControlRowSql(1, "1", 10001), corpus["risk_control_row"]);
  EXPECT_EQ(RiskControlRowSql(5, "3", 1001), corpus["risk_control_row_operator"]);
  TdxTreeList grid;
  SetGrantJournalQuery(grid, 1, "1", 10001);
  EXPECT_EQ(grid.QueryText(), corpus["grant_journal"]);
  SetGrantJournalQuery(grid, 5, "3", 1001);
  EXPECT_EQ(grid.QueryText(), corpus["grant_journal_operator"]);
  EXPECT_NE(RiskControlRowSql(4, "1' or '1'='1", 1).find("'1'' or ''1''=''1'"), std::string::npos);
}

class Impower : public ::testing::Test {
 protected:
  // `h` is built from `mw.Port()`, which works only because `mw` is declared before `h`; swapping
  // those two members would hand the harness a port from an unbuilt fixture.
  Impower() : h(mw.Port()) {
    form = new TfrmImpower;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  ~Impower() override { delete form; }

  // Selects the item of `value` as the operator does (the change fires).
  void Pick(TLumComboBox* combo, const std::string& value) {
    // Items read "value|text": the part before the first '|' is matched (the whole item if it has
    // no '|'), and setting the index fires the change handler just as an operator's pick would.
    const auto items = combo->Items();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].substr(0, items[i].find('|')) == value) {
        static_cast<QComboBox*>(combo)->setCurrentIndex(static_cast<int>(i));
        return;
      }
    // A missing value records a failure but lets the test run on with the old selection.
    ADD_FAILURE() << "no item " << value;
  }
  // Counts the journal table in the database itself, not the grid, so a grant is checked by what
  // was stored.
  std::int64_t JournalLines() {
    return std::stoll(testing::Rows(" select n = count(*) from viduzezad2..impowerjour ")[0]["n"]);
  }
  void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  std::string Label() const { return form->lblAccount->text().toStdString(); }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  QPointer<TfrmImpower> form;
};

TEST_F(Impower, OpensOnTheTraderPointAndSwapsTheListOnlyWithTheLabel) {
  EXPECT_EQ(form->cboWatchId->GetAsString(), "4");
  EXPECT_EQ(form->cboWatchType->GetAsString(), "1");
  EXPECT_EQ(Label(), "操作员帐号：");
  EXPECT_EQ(form->hedBeginDate->Text(), std::to_string(TodayInt()));
  EXPECT_EQ(form->dxtlImpower->ColumnCount(), 9);
  const auto operators = form->cboAccount->Items();
  ASSERT_FALSE(operators.empty());

  // Another trader point keeps the list; the account point swaps both.
  Pick(form->cboAccount, "1001");
  // Point 5 is another trader point, so the operator list stays and 1001 remains selected.
  Pick(form->cboWatchId, "5");
  EXPECT_EQ(form->cboAccount->GetAsString(), "1001");
  // Type 3 has a row for 1001 on point 5: the captions fill in and the journal grid shows its one
  // line.
  Pick(form->cboWatchType, "3");
  EXPECT_EQ(form->stxtAccount->Caption(), "1001");
  EXPECT_EQ(form->stxtExtendValue->Caption(), "1,000,000.00");
  EXPECT_EQ(form->dxtlImpower->GetCount(), 1);

  // Point 1 is the account point: label and list swap together and the selection resets to the
  // first item.
  Pick(form->cboWatchId, "1");
  EXPECT_EQ(Label(), "资金帐号  ：");
  EXPECT_NE(form->cboAccount->Items(), operators);
  EXPECT_EQ(form->cboAccount->ItemIndex(), 0);
  Pick(form->cboWatchId, "4");
  EXPECT_EQ(form->cboAccount->Items(), operators);
  EXPECT_TRUE(h.messages.Texts().empty()) << h.messages.Texts()[0];
}

TEST_F(Impower, ChecksComeBeforeAnyRequest) {
  const std::string today = std::to_string(TodayInt());
  Pick(form->cboAccount, "1001");
  Pick(form->cboWatchType, "2");  // point 4 has no row of type 2
  // An empty account caption is how the window shows a missing control row; the grant is then
  // refused with an information box, not an error.
  ASSERT_TRUE(form->stxtAccount->Caption().empty());
  testing::Type(form->hedValue, "100");
  Click(form->btnOk);
  ASSERT_EQ(h.messages.Entries().size(), 1u);
  EXPECT_EQ(h.messages.Entries()[0].kind, MsgKind::Information);
  EXPECT_NE(h.messages.Entries()[0].text.find("没有此控制选项，不能授权"), std::string::npos);

  h.messages.Clear();
  Pick(form->cboWatchType, "4");
  ASSERT_EQ(form->stxtAccount->Caption(), "1001");
  // A begin date one day past today must fail the date-order check before the amount is looked at.
  form->hedBeginDate->SetText(std::to_string(TodayInt() + 1));
  Click(form->btnOk);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"截止日期不能小于起始日期"});

  h.messages.Clear();
  form->hedBeginDate->SetText(today);
  form->hedValue->SetText("");
  Click(form->btnOk);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"请输入要授权的附加金额"});

  // A date before today is refused by the edit itself.
  h.messages.Clear();
  // The refusal comes from the edit while typing, so exactly one box appears and no 6338 request
  // leaves.
  testing::Type(form->hedEndDate, "20000101");
  EXPECT_EQ(h.messages.Texts().size(), 1u);
  EXPECT_TRUE(testing::LastRequest(h, 6338).empty());
}

TEST_F(Impower, AGrantReloadsTheRowAndTheJournal) {
  Pick(form->cboAccount, "1001");
  Pick(form->cboWatchType, "4");
  // Starting from 0.00 makes the later caption equal to the grant alone: 0 + 5000 gives
  // "5,000.00".
  ASSERT_EQ(form->stxtExtendValue->Caption(), "0.00");
  const int journal = form->dxtlImpower->GetCount();
  const std::int64_t lines = JournalLines();
  testing::Type(form->hedValue, "5000");
  EXPECT_FALSE(form->stxtUpperValue->Caption().empty());

  // No: nothing is sent.
  h.messages.Answer(MsgResult::No);
  // Answering No must leave the stored journal untouched; only the YesNo question quoting the
  // amount is shown.
  Click(form->btnOk);
  ASSERT_EQ(h.messages.Entries().size(), 1u);
  EXPECT_EQ(h.messages.Entries()[0].buttons, MsgButtons::YesNo);
  EXPECT_NE(h.messages.Entries()[0].text.find("授权附加量： 5000"), std::string::npos);
  EXPECT_EQ(JournalLines(), lines);
  // Empties the status bar so the prefix check after the grant can only match text the grant
  // wrote.
  ShowStatusReason({});

  h.messages.Clear();
  h.messages.Answer(MsgResult::Yes);
  Click(form->btnOk);
  // The confirmation question is the only box; any second entry would be an error, printed by the
  // streamed text.
  ASSERT_EQ(h.messages.Entries().size(), 1u) << h.messages.Texts().back();
  const auto sent = testing::LastRequest(h, 6338);
  EXPECT_EQ(sent.at("l_impower_op_code"), "1001");
  EXPECT_EQ(sent.at("l_be_impower_account"), "1001");
  EXPECT_EQ(sent.at("c_watch_type"), "4");
  // The typed "5000" goes out with two decimals.
  EXPECT_EQ(sent.at("en_ext_value"), "5000.00");
  EXPECT_EQ(JournalLines(), lines + 1);
  EXPECT_EQ(form->stxtExtendValue->Caption(), "5,000.00");
  EXPECT_EQ(form->dxtlImpower->GetCount(), journal + 1);
  // The grant opens no box: the status bar says it was made.
  EXPECT_EQ(StatusReason().rfind("已授权：1001 ", 0), 0u) << StatusReason();
  EXPECT_NE(StatusReason().find("附加金额5000"), std::string::npos) << StatusReason();
}

}  // namespace
}  // namespace lum
