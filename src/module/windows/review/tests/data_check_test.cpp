// The data check window against the middleware on a fresh demo database:
// the requests of both checks, the level switch, errors and the forced
// summary's question.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPointer>
#include <QRadioButton>
#include <QTest>

#include "host/controls/host_ui.h"
#include "host/message_box.h"
#include "middleware/db/database.h"
#include "middleware/db/sql.h"
#include "middleware_fixture.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/server/exchange.h"
#include "module/windows/review/data_check.h"
#include "module/windows/tests/window_test_support.h"

namespace lum {
namespace {

class DataCheck : public ::testing::Test {
 protected:
  DataCheck() : h(mw.Port()) {
    form = new Tfrmdatacheck;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  ~DataCheck() override { delete form; }
  void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  std::vector<std::string> Captions(const TdxTreeList* grid) {
    std::vector<std::string> out;
    for (int i = 0; i < grid->ColumnCount(); ++i) out.push_back(grid->Column(i)->Caption());
    return out;
  }
  // Makes project 11's summary of its first position on the last archived
  // day disagree with the holder level (the begin of today's check).
  void Unbalance() {
    auto db = mwdb::Database::Open(mw.Dir());
    mwdb::Exec(db.Handle(),
               "update lumwinhis2__projectstock set l_current_amount = l_current_amount + 7 where l_project_id = 11 "
               "and l_date = (select max(l_date) from lumwinhis2__projectstock) and vc_stock_code = (select "
               "min(vc_stock_code) from lumwinhis2__projectstock where l_project_id = 11 and l_date = (select "
               "max(l_date) from lumwinhis2__projectstock))");
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  QPointer<Tfrmdatacheck> form;
};

TEST(DataCheckRules, ActionCodingIsOppositeForTheTwoChecks) {
  const struct {
    bool only;
    int stock, cash;
  } cases[] = {{true, 2, 1}, {false, 1, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(StockCheckAction(c.only), c.stock);
    EXPECT_EQ(CashCheckAction(c.only), c.cash);
  }
}

TEST_F(DataCheck, OpensOnTheStockPageWithTheThirdPageDisabled) {
  EXPECT_EQ(form->Caption(), "frmdatacheck");
  EXPECT_EQ(form->pcCheck->ActivePage(), 0);
  EXPECT_FALSE(form->pcCheck->isTabEnabled(2));
  EXPECT_TRUE(form->rbProject->isChecked());
  EXPECT_TRUE(form->cbstock->isChecked());
  EXPECT_EQ(form->edtdate->Text().size(), 8u);
  EXPECT_EQ(Captions(form->dxStock).front(), "项目编号");
  EXPECT_EQ(Captions(form->dxFund).size(), 6u);
}

TEST_F(DataCheck, TheLevelChangesCaptionsAndRowsAndTheRequestFollowsTheTicks) {
  // Balanced books with only the differences: no rows.
  Click(form->LumBitBtn1);
  ASSERT_TRUE(h.messages.Texts().empty()) << h.messages.Texts()[0];
  auto sent = testing::LastRequest(h, 6353);
  EXPECT_EQ(sent.at("l_action_in"), "2");
  EXPECT_EQ(sent.at("l_floor"), "1");
  EXPECT_EQ(sent.at("l_date"), form->edtdate->Text());
  EXPECT_EQ(form->dxStock->GetCount(), 0);
  EXPECT_EQ(StatusReason(), form->edtdate->Text() + "证券数据核对无差异");

  Unbalance();
  Click(form->LumBitBtn1);
  ASSERT_EQ(form->dxStock->GetCount(), 1);
  EXPECT_EQ(StatusReason(), "");
  EXPECT_EQ(form->dxStock->GetFieldByName(0, "l_project_id"), "11");
  const std::string upper = form->dxStock->GetFieldByName(0, "l_project_begin");
  const std::string lower = form->dxStock->GetFieldByName(0, "l_stockholder_begin");
  EXPECT_NE(upper, lower);
  EXPECT_NE(lower.find(','), std::string::npos) << lower;  // thousands commas

  // The account level: other captions, other rows (every position, unticked).
  form->rbGroup->setChecked(true);
  form->cbstock->setChecked(false);
  Click(form->LumBitBtn1);
  sent = testing::LastRequest(h, 6353);
  EXPECT_EQ(sent.at("l_action_in"), "1");
  EXPECT_EQ(sent.at("l_floor"), "2");
  EXPECT_EQ(Captions(form->dxStock)[0], "帐号编号");
  EXPECT_EQ(Captions(form->dxStock)[4], "帐号层次期初");
  ASSERT_GT(form->dxStock->GetCount(), 1);
  EXPECT_FALSE(form->dxStock->GetFieldByName(0, "l_workgroup_id").empty());
  EXPECT_EQ(form->dxStock->GetCurrentLine(), 0);

  // The cash check on the account level, every row: amounts with two decimals.
  form->pcCheck->SetActivePage(1);
  form->rbGroup2->setChecked(true);
  form->cbfund->setChecked(false);
  Click(form->LumBitBtn3);
  sent = testing::LastRequest(h, 6352);
  EXPECT_EQ(sent.at("l_action_in"), "2");
  EXPECT_EQ(sent.at("l_floor"), "2");
  ASSERT_GT(form->dxFund->GetCount(), 0);
  const std::string amount = form->dxFund->GetFieldByName(0, "en_workgroup_current");
  EXPECT_EQ(amount.substr(amount.size() - 3, 1), ".");
  EXPECT_TRUE(h.messages.Texts().empty()) << h.messages.Texts()[0];
}

TEST_F(DataCheck, DatesErrorsAndTheSummaryQuestion) {
  // An empty date sends nothing.
  form->edtdate->SetText("");
  Click(form->LumBitBtn1);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"请输入需要查询日期!"});
  EXPECT_TRUE(testing::LastRequest(h, 6353).empty());

  // A date without books: the server's refusal, and the grid keeps its lines.
  h.messages.Clear();
  form->cbstock->setChecked(false);
  form->edtdate->SetText(form->edtDate2->Text());
  Click(form->LumBitBtn1);
  const int rows = form->dxStock->GetCount();
  ASSERT_GT(rows, 0);
  form->edtdate->SetText("20000103");
  Click(form->LumBitBtn1);
  ASSERT_EQ(h.messages.Texts().size(), 1u);
  EXPECT_EQ(h.messages.Texts()[0].rfind("查询证券信息错误：", 0), 0u) << h.messages.Texts()[0];

  // Cancel sends nothing; OK sends the summary and leaves the grid as it was.
  h.messages.Clear();
  form->edtdate->SetText(form->edtDate2->Text());
  Click(form->LumBitBtn2);
  EXPECT_EQ(h.messages.Entries().at(0).buttons, MsgButtons::OkCancel);
  EXPECT_TRUE(testing::LastRequest(h, 6350).empty());
  // The business date has no archived summary to rebuild: OK sends the
  // summary, which says it rebuilt nothing.
  h.messages.Clear();
  h.messages.Answer(MsgResult::Ok);
  Click(form->LumBitBtn2);
  ASSERT_EQ(h.messages.Texts().size(), 2u);
  EXPECT_EQ(h.messages.Texts()[1], "日期" + form->edtdate->Text() + "没有可重建的汇总数据，未汇总任何数据！");
  const auto sent = testing::LastRequest(h, 6350);
  EXPECT_EQ(sent.at("l_begin_date"), form->edtdate->Text());
  EXPECT_EQ(sent.at("l_end_date"), form->edtdate->Text());
  EXPECT_EQ(form->dxStock->GetCount(), rows);

  // The last archived day is rebuilt from the holder level: the summary
  // made to disagree agrees again.
  Unbalance();
  const std::string sum = "select sum(l_current_amount) from lumwinhis2__projectstock where l_project_id = 11 and "
                          "l_date = (select max(l_date) from lumwinhis2__projectstock)";
  auto db = mwdb::Database::Open(mw.Dir());
  const auto day = mwdb::QueryInt(db.Handle(), "select max(l_date) from lumwinhis2__projectstock");
  ASSERT_TRUE(day);
  const auto unbalanced = mwdb::QueryInt(db.Handle(), sum);
  form->edtdate->SetText(std::to_string(*day));
  h.messages.Clear();
  h.messages.Answer(MsgResult::Ok);
  Click(form->LumBitBtn2);
  ASSERT_EQ(h.messages.Texts().size(), 2u);
  EXPECT_EQ(h.messages.Texts()[1], "汇总证券数据成功！");
  EXPECT_EQ(mwdb::QueryInt(db.Handle(), sum), *unbalanced - 7);
}

}  // namespace
}  // namespace lum
