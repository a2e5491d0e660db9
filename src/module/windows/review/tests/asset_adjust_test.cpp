// The asset adjustment window against the middleware on a fresh demo
// database: its texts, the modify of each level with its log, the refusals
// before anything is sent and a failed statement that stops the modify.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include "host/lumutils.h"
#include "host/message_box.h"
#include "middleware_fixture.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/refdata/config.h"
#include "module/windows/review/asset_adjust.h"
#include "module/windows/review/tests/books_support.h"
#include "module/windows/tests/window_test_support.h"
#include "protocol/clock.h"
#include "test_server.h"

namespace lum {
namespace {

// Each level is checked with date 0 and with a day, against the corpus entries named for the
// current and the history queries.
TEST(AssetAdjustSql, TextsMatchTheCorpus) {
  auto corpus = testing::ReadCorpus();
  EXPECT_EQ(AssetQuerySql(TAssetLevel::Account, 10001, 0), corpus["account_asset_query"]);
  EXPECT_EQ(AssetQuerySql(TAssetLevel::Account, 10001, 20250108), corpus["account_asset_query_history"]);
  EXPECT_EQ(AssetQuerySql(TAssetLevel::Project, 11, 0), corpus["project_asset_query"]);
  EXPECT_EQ(AssetQuerySql(TAssetLevel::Project, 11, 20250108), corpus["project_asset_query_history"]);
  // Values in the query's column order.
  EXPECT_EQ(AssetModifySql(TAssetLevel::Account, 10001, 0,
                           {3556911.66, 14814.6, 0, 1413792.6, 0, 452479.5, 0, 4912349.64, 4912349.64, 5423183.76,
                            5423183.765, 0, 0, 3556911.66}),
            corpus["account_asset_modify"]);
  // The project level takes 21 figures against the account level's 14, again in the query's column
  // order.
  EXPECT_EQ(AssetModifySql(TAssetLevel::Project, 11, 20250108,
                           {100, 0, 0, 200, 0, 0, 0, 300, 300, 300, 300, 10, 20, 1.005, 0, 0, 0, 0, 0, 0, 100}),
            corpus["project_asset_modify_history"]);
  EXPECT_EQ(DepartmentAssetQuerySql(1), corpus["department_asset_query"]);
  // The two calls are expected to match different corpus entries, one named upsert and one named
  // insert.
  EXPECT_EQ(DepartmentAssetUpsertSql(2, 1000000.5, 0, 0, 2000000), corpus["department_asset_upsert"]);
  EXPECT_EQ(DepartmentAssetUpsertSql(9, 10.125, 1, 2, 3), corpus["department_asset_insert"]);
}

// Only pairs whose old and new texts differ are appended, in the given order, as name[old->new];
// with none changed only the prefix remains.
TEST(AssetAdjustSql, LogDetailNamesOnlyChangedFigures) {
  EXPECT_EQ(AssetLogDetail("资金账号:1", {{"当前现金", "1", "1"}, {"期初投入", "2", "3"}, {"净资产", "4", "5"}}),
            "资金账号:1期初投入[2->3]净资产[4->5]");
  EXPECT_EQ(AssetLogDetail("部门编号:2", {{"当前现金", "1", "1"}}), "部门编号:2");
}

// Adding a configuration value succeeds only on the answer iExist = 0.
TEST(InsertConfig, OnlyAnAnswerOfZeroIsSuccess) {
  std::string answer;
  // Answers every request with one iExist row holding `answer`, or with no rows at all when it is
  // "none".
  testing::TestServer server([&answer](const testing::Seen&) {
    if (answer == "none") return testing::TestReply{0, testing::ReplyRows({"iExist"}, {})};
    return testing::TestReply{0, testing::ReplyRows({"iExist"}, {{answer}})};
  });
  testing::RefdataHarness h(server.Port());
  TConfig config;
  config.ConfigId = 9901;
  config.DataType = "2";
  config.StrConfig = "1";
  const struct {
    const char* answer;
    bool ok;
  } cases[] = {{"0", true}, {"1", false}, {"none", false}, {"2", false}};
  for (const auto& c : cases) {
    answer = c.answer;
    // Cleared for each case so that the message count checked below belongs to that case alone.
    h.messages.Clear();
    EXPECT_EQ(SysConfig().InsertConfig(config), c.ok) << c.answer;
    EXPECT_EQ(h.messages.Texts().size(), c.ok ? 0u : 1u) << c.answer;
  }
}

class AssetAdjust : public ::testing::Test {
 protected:
  // mw is declared before h, so it is built first and its port is ready when h is initialised from
  // it.
  AssetAdjust() : h(mw.Port()) {
    form = new TfrmAssetAdjust;
    form->show();
    form->activateWindow();
    // An active window is needed for the focus checks of the range test below.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  ~AssetAdjust() override { delete form; }

  void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  // Reads the demo database directly, so what was booked is seen apart from any middleware answer.
  std::vector<testing::TRow> Books(const std::string& sql) { return testing::BookRows(mw.Dir(), sql); }
  std::vector<testing::TRow> Logs(int flag) {
    return Books("select tx_detail from viduzezad2__oplog where l_busin_flag = " + std::to_string(flag) +
                 " order by l_serial_no");
  }
  // Queries the account sheet for `account` on `date`.
  void QueryAccount(const std::string& account, const std::string& date) {
    // An ASSERT here ends only this helper on failure; the calling test goes on.
    ASSERT_TRUE(form->cboGroup->SelectValue(account));
    form->edtDate1->SetText(date);
    Click(form->LumBitBtn3);
  }
  // Scans back to the newest 6901 request and returns its SQL; empty when no 6901 was sent.
  std::string LastStatement() const {
    for (auto r = h.sent.rbegin(); r != h.sent.rend(); ++r)
      if (r->functionNo == 6901) return r->Sql();
    return {};
  }
  // Tests use a count of 0 to prove that a refused modify sent no statement.
  std::size_t Statements() const {
    std::size_t n = 0;
    for (const auto& r : h.sent) n += r.functionNo == 6901;
    return n;
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  QPointer<TfrmAssetAdjust> form;
};

TEST_F(AssetAdjust, OpensOnTheAccountSheetWithTheCompanyFigures) {
  EXPECT_EQ(form->pcAsset->ActivePage(), 0);
  EXPECT_EQ(form->edtDate1->Text(), std::to_string(TodayInt()));
  EXPECT_FALSE(form->cboGroup->GetAsString().empty());
  EXPECT_FALSE(form->hcboBranchId->GetAsString().empty());
  // The stored caption carries thousands separators, while the edit shows the same figure plain
  // with two decimals.
  EXPECT_EQ(form->companyFigures[0].stored->Caption(), "500,000,000.00");
  EXPECT_EQ(form->companyFigures[1].stored->Caption(), "800,000,000.00");
  EXPECT_EQ(form->companyFigures[1].edit->Text(), "800000000.00");
  // Modify stays off until a query has filled the sheet.
  EXPECT_FALSE(form->LumBitBtn4->isEnabled());
  EXPECT_TRUE(h.messages.Texts().empty());
}

// Only 冻结资金 changes: the figures go out as numbers, the log names the
// account alone, and the sheet shows the new figure.
TEST_F(AssetAdjust, AccountModifyWritesTheFiguresAndTheLog) {
  QueryAccount("10001", std::to_string(TodayInt()));
  ASSERT_TRUE(form->LumBitBtn4->isEnabled());
  const auto before = Books("select * from viduzezad2__groupasset where l_workgroup_id = 10001")[0];
  // The current balance is read through the window's own query text, so the caption can be
  // compared in its formatted form.
  const std::string current = testing::Rows(AssetQuerySql(TAssetLevel::Account, 10001, 0))[0].at("en_current_balance");
  EXPECT_EQ(form->groupFigures[0].stored->Caption(), FloatAsComma(std::stod(current), 2));

  // A letter is refused before anything is asked or sent.
  form->groupFigures[0].edit->SetText("12a");
  Click(form->LumBitBtn4);
  ASSERT_EQ(h.messages.Entries().size(), 1u);
  EXPECT_EQ(h.messages.Entries()[0].kind, MsgKind::Information);
  EXPECT_EQ(h.messages.Texts()[0], "输入有误，存在无效数字，请检查！");
  // Nothing reached the middleware as a statement: the refusal came before the confirmation
  // question.
  EXPECT_EQ(Statements(), 0u);

  h.messages.Clear();
  form->groupFigures[0].edit->SetText(current);
  // Spaces around a figure are accepted; the statement and the table below carry 1234.5.
  form->groupFigures[1].edit->SetText(" 1234.5 ");
  // The queued Yes answers the confirmation question that comes before the write.
  h.messages.Answer(MsgResult::Yes);
  Click(form->LumBitBtn4);
  EXPECT_EQ(h.messages.Texts(), (std::vector<std::string>{"确实要进行本操作吗？", "修改完成！"}));
  const auto after = Books("select * from viduzezad2__groupasset where l_workgroup_id = 10001")[0];
  EXPECT_EQ(std::stod(after.at("en_frozen_balance")), 1234.5);
  EXPECT_EQ(after.at("en_current_balance"), before.at("en_current_balance"));
  // The figure goes into the SQL unquoted, as a number.
  EXPECT_NE(LastStatement().find(",en_frozen_balance = 1234.5 "), std::string::npos);
  const auto logs = Logs(20135);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].at("tx_detail"), "资金账号:" + form->cboGroup->currentText().toStdString());
  EXPECT_EQ(form->groupFigures[1].stored->Caption(), "1,234.50");
}

// A figure beyond the bound, typed and left or put in without a leave, is
// refused by the edit's range check: nothing asked, sent, logged or booked.
TEST_F(AssetAdjust, AFigureBeyondItsBoundIsNeverWritten) {
  QueryAccount("10001", std::to_string(TodayInt()));
  ASSERT_TRUE(form->LumBitBtn4->isEnabled());
  const auto before = Books("select * from viduzezad2__groupasset where l_workgroup_id = 10001")[0];
  TLumEdit* other = form->groupFigures[6].edit;  // 其它资产
  ASSERT_EQ(form->groupFigures[6].column, "en_other_asset");
  const struct {
    const char* text;
    bool typed;  // typed and left by a click on the modify button
    const char* shown;
  } cases[] = {{"1e20", true, "其它资产不能大于10000000000.01！"},
               {"1e20", false, "其它资产不能大于10000000000.01！"},
               {"-1e20", false, "其它资产不能小于-10000000000.01！"},
               {"10000000000.02", false, "其它资产不能大于10000000000.01！"}};
  for (const auto& c : cases) {
    h.messages.Clear();
    other->SetText("0");
    other->Reset();
    // Typed path: the figure replaces the selected text, and clicking the modify button then
    // leaves the edit.
    if (c.typed) {
      other->setFocus();
      other->selectAll();
      QTest::keyClicks(other, c.text);
    } else {
      // Set path: focus stays on another edit, so the figure never goes through a leave and must
      // be caught by the modify itself.
      form->groupFigures[0].edit->setFocus();
      other->SetText(c.text);
    }
    h.messages.Answer(MsgResult::Yes);
    Click(form->LumBitBtn4);
    EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{c.shown}) << c.text;
    // After each refusal, focus returns to the offending edit.
    EXPECT_TRUE(other->hasFocus()) << c.text;
  }
  // Across all four cases nothing was sent, logged or changed in the row.
  EXPECT_EQ(Statements(), 0u);
  EXPECT_TRUE(Logs(20135).empty());
  EXPECT_EQ(Books("select * from viduzezad2__groupasset where l_workgroup_id = 10001")[0], before);

  // At the bound the figure is written.
  h.messages.Clear();
  // Exactly the lower bound is accepted, so the bounds are inclusive, while 10000000000.02 above
  // was refused.
  other->SetText("-10000000000.01");
  h.messages.Answer(MsgResult::Yes);
  Click(form->LumBitBtn4);
  EXPECT_EQ(h.messages.Texts().back(), "修改完成！");
  const auto after = Books("select * from viduzezad2__groupasset where l_workgroup_id = 10001")[0];
  EXPECT_EQ(std::stod(after.at("en_other_asset")), -10000000000.01);
}

TEST_F(AssetAdjust, ANewSelectionOrDateDisablesTheModify) {
  QueryAccount("10001", std::to_string(TodayInt()));
  ASSERT_TRUE(form->LumBitBtn4->isEnabled());
  form->edtDate1->setFocus();
  // One backspace in the date after a query is enough to switch modify off.
  QTest::keyClick(form->edtDate1, Qt::Key_Backspace);
  EXPECT_FALSE(form->LumBitBtn4->isEnabled());
}

TEST_F(AssetAdjust, AFailedStatementStopsBeforeTheLog) {
  QueryAccount("10001", std::to_string(TodayInt()));
  // The trigger makes every update of the group asset table abort with its own text.
  testing::BookExec(mw.Dir(),
                    "CREATE TRIGGER refuse_asset BEFORE UPDATE ON viduzezad2__groupasset "
                    "BEGIN SELECT RAISE(ABORT, 'asset refused'); END;");
  form->groupFigures[0].edit->SetText("1");
  h.messages.Answer(MsgResult::Yes);
  Click(form->LumBitBtn4);
  // Two messages: the confirmation question, then an error carrying the database's text.
  ASSERT_EQ(h.messages.Entries().size(), 2u);
  EXPECT_EQ(h.messages.Entries()[1].kind, MsgKind::Error);
  EXPECT_NE(h.messages.Texts()[1].find("asset refused"), std::string::npos);
  // The failed statement leaves no log row of flag 20135.
  EXPECT_TRUE(Logs(20135).empty());
}

// A past day reads and writes the history table of that day only.
TEST_F(AssetAdjust, APastDayUsesTheHistoryTables) {
  form->pcAsset->SetActivePage(1);
  const std::string project = form->cboProject->GetAsString();
  // The latest history day of the selected project, so the query runs against an existing history
  // row.
  const auto day = Books("select max(l_date) d from lumwinhis2__projectasset where l_project_id = " + project)[0];
  // Today's row is kept to show at the end that a past-day modify leaves it unchanged.
  const auto today = Books("select * from viduzezad2__projectasset where l_project_id = " + project)[0];
  form->edtDate2->SetText(day.at("d"));
  Click(form->LumBitBtn1);
  ASSERT_TRUE(form->LumBitBtn2->isEnabled());
  // The query sent is the history text for that day, not the current one.
  EXPECT_EQ(h.LastSql(), AssetQuerySql(TAssetLevel::Project, std::stoi(project), std::stoi(day.at("d"))));
  form->projectFigures[0].edit->SetText("777");
  form->projectFigures[14].edit->SetText("55");  // 已转成本
  h.messages.Answer(MsgResult::Yes);
  Click(form->LumBitBtn2);
  ASSERT_EQ(h.messages.Texts().back(), "修改完成！");
  const auto past = Books("select * from lumwinhis2__projectasset where l_project_id = " + project +
                          " and l_date = " + day.at("d"))[0];
  EXPECT_EQ(std::stod(past.at("en_current_balance")), 777);
  EXPECT_EQ(std::stod(past.at("en_begin_transfered")), 55);
  EXPECT_EQ(Books("select * from viduzezad2__projectasset where l_project_id = " + project)[0], today);
  const auto logs = Logs(20135);
  ASSERT_EQ(logs.size(), 1u);
  // The log names the new current cash as its new value.
  EXPECT_NE(logs[0].at("tx_detail").find("->777]"), std::string::npos);
}

TEST_F(AssetAdjust, ADepartmentWithoutARowGetsOne) {
  form->pcAsset->SetActivePage(2);
  const std::string branch = form->hcboBranchId->GetAsString();
  // With the branch row deleted the query shows zeros, and the later modify must insert a row.
  testing::BookExec(mw.Dir(), "DELETE FROM viduzezad2__branchasset WHERE l_branch_id = " + branch);
  Click(form->hbtnQueryBranch);
  EXPECT_EQ(form->branchFigures[0].stored->Caption(), "0.00");

  form->branchFigures[3].edit->SetText("x1");
  // No Yes is queued, yet only the refusal appears: an invalid figure is refused before the
  // question.
  Click(form->hbtnModiBranch);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"输入有误，存在无效数字，请检查！"});

  h.messages.Clear();
  form->branchFigures[0].edit->SetText("100.25");
  form->branchFigures[3].edit->SetText("5000");
  h.messages.Answer(MsgResult::Yes);
  Click(form->hbtnModiBranch);
  EXPECT_EQ(h.messages.Texts().back(), "修改完成！");
  const auto rows = Books("select * from viduzezad2__branchasset where l_branch_id = " + branch);
  // Exactly one row exists afterwards, holding both changed figures.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::stod(rows[0].at("en_current_balance")), 100.25);
  EXPECT_EQ(std::stod(rows[0].at("en_begin_invest")), 5000);
  // The log starts from 0 for each figure and names only the two that changed.
  EXPECT_EQ(Logs(20135).at(0).at("tx_detail"),
            "部门编号:" + form->hcboBranchId->currentText().toStdString() + "当前现金[0->100.25]期初规模[0->5000]");
}

TEST_F(AssetAdjust, TheCompanyFiguresGoToTheConfiguration) {
  form->pcAsset->SetActivePage(3);
  form->companyFigures[0].edit->SetText("600000000.00");
  Click(form->btnModiCompanyAsset);
  // No message at all, not even a question; the streamed first text is evaluated only when the
  // expectation fails, that is when the list is not empty.
  EXPECT_TRUE(h.messages.Texts().empty()) << h.messages.Texts()[0];
  EXPECT_EQ(form->companyFigures[0].stored->Caption(), "600,000,000.00");
  // The company figure is stored as the text of configuration 1002.
  EXPECT_EQ(Books("select str_config from viduzezad2__sysconfig where config_id = 1002")[0].at("str_config"),
            "600000000.00");
  // The change writes two log rows of flag 13616.
  EXPECT_EQ(Logs(13616).size(), 2u);
}

}  // namespace
}  // namespace lum
