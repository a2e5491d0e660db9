// The project share adjustment window against the middleware on a fresh demo
// database: the texts, reading and overwriting today's run-time record and an
// earlier day's two history records, the refusals, and a batch whose second
// update fails.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include "host/lumutils.h"
#include "host/message_box.h"
#include "middleware_fixture.h"
#include "module/windows/position/project_share_adjust.h"
#include "module/windows/tests/window_test_support.h"

namespace lum {
namespace {

using testing::TRow;

// Each SQL text must match the corpus exactly. The first flag chooses project (true) or account
// (false): a project for today, and account 10001 on 20250108. All four share the figures f, so
// fractions such as 1020000.5 and 1050000.125 must come out as the corpus writes them.
TEST(ProjectShareAdjustSql, TextsMatchTheCorpus) {
  auto corpus = testing::ReadCorpus();
  const TShareFigures f{1000000, 1000000, 1020000.5, 0, 1050000.125, 0};
  EXPECT_EQ(ShareInfoSql({true, 11, GetDate()}), corpus["share_info"]);
  EXPECT_EQ(ShareInfoSql({false, 10001, 20250108}), corpus["share_info_history"]);
  EXPECT_EQ(ShareAdjustSql({true, 11, GetDate()}, f), corpus["share_adjust"]);
  EXPECT_EQ(ShareAdjustSql({false, 10001, 20250108}, f), corpus["share_adjust_history"]);
}

// Today and the real leap day 20240229 come back as their integers. Empty, blank, seven-digit, the
// non-leap 20230229, dashed, non-digit and the future 99991231 all give a false result.
TEST(AssetDate, AcceptsOnlyARealDayUpToToday) {
  const std::int32_t today = GetDate();
  EXPECT_EQ(AssetDate(std::to_string(today)), today);
  EXPECT_EQ(AssetDate("20240229"), 20240229);
  for (const char* bad : {"", "  ", "2024022", "20230229", "2024-2-1", "abcdefgh", "99991231"})
    EXPECT_FALSE(AssetDate(bad)) << bad;
}

// Each test gets a fresh middleware database, a harness on its port that records requests and
// answers message boxes, and a shown, active window.
class ProjectShareAdjust : public ::testing::Test {
 protected:
  // h is built from mw.Port(), which works only because mw is declared before h and members are
  // initialised in declaration order.
  ProjectShareAdjust() : h(mw.Port()) {
    form = new TfrmProjectShareAdjust;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  // form is a QPointer, so a window that already deleted itself reads as null here and the delete
  // does nothing.
  ~ProjectShareAdjust() override { delete form; }

  std::vector<TRow> Rows(const std::string& sql) { return testing::Rows(sql); }
  // Returns the six figures of the first matching row, or an empty row. An empty date drops the
  // l_date filter, which is how the run-time table is read.
  TRow Figures(const std::string& table, const std::string& key, const std::string& id, const std::string& date) {
    auto rows = Rows(" select en_begin_invest, en_begin_share_amount, en_share_amount, en_invest_adjust, "
                     "en_invest_asset, en_product_bonus_asset from " + table + " where " + key + " = " + id +
                     (date.empty() ? std::string() : " and l_date = " + date));
    return rows.empty() ? TRow{} : rows[0];
  }
  // An earlier day with history records of project `id` in both tables.
  std::string EarlierDay(const std::string& id) {
    // Takes max(l_date) over days before today that have the project's record in both history
    // tables. The result is empty text when the max comes back empty.
    auto rows = Rows(" select max(a.l_date) as d from lumwinhis2..projectasset a, lumwinhis2..projectasset2 b "
                     "where a.l_project_id = " + id + " and b.l_project_id = a.l_project_id and b.l_date = "
                     "a.l_date and a.l_date < " + std::to_string(GetDate()));
    return rows.empty() ? std::string() : rows[0]["d"];
  }
  void TypeFigures(const std::vector<std::string>& texts) {
    // The edit order differs from the column order of Figures: the fourth text goes to invest
    // asset and the fifth to invest adjust. Fewer texts fill only the leading edits.
    TLumEdit* edits[] = {form->edtBeginInvest, form->edtBeginShareAmount, form->edtShareAmount,
                         form->edtInvestAsset, form->edtInvestAdjust, form->edtProductBonusAssset};
    for (std::size_t i = 0; i < texts.size(); ++i) testing::Type(edits[i], texts[i]);
  }
  void Confirm(MsgResult answer = MsgResult::Yes) {
    // The answer is queued before the click, because the question box appears while the click is
    // handled.
    h.messages.Answer(answer);
    QTest::mouseClick(form->LumBitBtn1, Qt::LeftButton);
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  QPointer<TfrmProjectShareAdjust> form;
};

TEST_F(ProjectShareAdjust, OpensOnTodaysRecordOfTheFirstProject) {
  // The window opens on the combo's current entry, so the demo needs at least one project.
  ASSERT_GT(form->cboProjectOrGroup->Count(), 0);
  const std::string id = form->cboProjectOrGroup->GetAsString();
  EXPECT_EQ(form->LumedtDate->Text(), std::to_string(GetDate()));
  // The opening read is sent in project mode (true) with the combo's id and today.
  EXPECT_EQ(h.LastSql(), ShareInfoSql({true, std::stoi(id), GetDate()}));
  const TRow stored = Figures("viduzezad2..projectasset", "l_project_id", id, "");
  ASSERT_FALSE(stored.empty());
  EXPECT_DOUBLE_EQ(form->edtShareAmount->GetAsFloat(), std::stod(stored.at("en_share_amount")));
  // On opening, the left column echoes the stored figures: share amount with grouping and two
  // decimals, begin invest as currency.
  EXPECT_EQ(form->StaticText4->Caption(), FloatAsComma(std::stod(stored.at("en_share_amount")), 2));
  EXPECT_EQ(form->StaticText2->Caption(), FloatToCCurrency(std::stod(stored.at("en_begin_invest"))));
  EXPECT_FALSE(form->StaticText1->Caption().empty());

  // The mode switch reads the first account's record.
  QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
  // Only account mode changes the label; the read that follows uses false and the account id now
  // in the combo.
  EXPECT_EQ(form->Label3->text().toStdString(), "资金账号");
  EXPECT_FALSE(form->ProjectMode());
  EXPECT_EQ(h.LastSql(), ShareInfoSql({false, form->cboProjectOrGroup->GetAsInteger(), GetDate()}));
  // A second click on the same button returns to project mode.
  QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
  EXPECT_TRUE(form->ProjectMode());
  EXPECT_EQ(form->Label1->text().toStdString(), "项目名称");
}

TEST_F(ProjectShareAdjust, TodayWritesTheRunTimeRecordAndReadsItBack) {
  const std::string id = form->cboProjectOrGroup->GetAsString();
  const std::string day = EarlierDay(id);
  const TRow historyBefore = Figures("lumwinhis2..projectasset", "l_project_id", id, day);

  // "1,000" with a grouping comma is accepted. At 110, "4000" lands in invest asset and "-50" in
  // invest adjust.
  TypeFigures({"1,000", "2000", "3000.5", "4000", "-50", "60"});
  EXPECT_EQ(form->StaticText2->Caption(), FloatToCCurrency(1000));  // echoed as typed
  EXPECT_EQ(form->StaticText4->Caption(), "3,000.50");
  // Clearing first means only the boxes of this confirm are compared.
  h.messages.Clear();
  // With focus on the button, the click leaves no edit, so no edit's leave check runs before the
  // confirm.
  form->LumBitBtn1->setFocus();
  Confirm();
  EXPECT_EQ(h.messages.Texts(), (std::vector<std::string>{"确实要对项目/账号的投入数份额进行调整吗？", "操作成功！"}));
  // The closing success box offers the Yes button only.
  EXPECT_EQ(h.messages.Entries().back().buttons, MsgButtons::Yes);
  const TRow now = Figures("viduzezad2..projectasset", "l_project_id", id, "");
  // Stored values read back without grouping or trailing zeros, e.g. 3000.5, and each figure sits
  // in the column its edit maps to.
  EXPECT_EQ(now, (TRow{{"en_begin_invest", "1000"}, {"en_begin_share_amount", "2000"}, {"en_share_amount", "3000.5"},
                       {"en_invest_adjust", "-50"}, {"en_invest_asset", "4000"}, {"en_product_bonus_asset", "60"}}));
  // A write for today must not touch the history record of the earlier day, if the demo has one.
  if (!day.empty()) {
    EXPECT_EQ(Figures("lumwinhis2..projectasset", "l_project_id", id, day), historyBefore);
  }
  // Read again: the edits show the stored figures, the left column is empty.
  EXPECT_EQ(form->edtBeginInvest->Text(), "1000");
  EXPECT_EQ(form->edtInvestAdjust->Text(), "-50");
  EXPECT_TRUE(form->StaticText1->Caption().empty());
  EXPECT_TRUE(form->StaticText2->Caption().empty());
  // After the write, focus goes back to the project combo.
  EXPECT_EQ(QApplication::focusWidget(), form->cboProjectOrGroup);
}

TEST_F(ProjectShareAdjust, AnEarlierDayWritesBothHistoryRecords) {
  const std::string id = form->cboProjectOrGroup->GetAsString();
  const std::string day = EarlierDay(id);
  // The test needs a demo day with the project's record in both history tables.
  ASSERT_FALSE(day.empty());
  const TRow todayBefore = Figures("viduzezad2..projectasset", "l_project_id", id, "");
  // Typing a day re-reads the record: the read goes out in project mode with that day.
  testing::Type(form->LumedtDate, day);
  EXPECT_EQ(h.LastSql(), ShareInfoSql({true, std::stoi(id), std::stoi(day)}));
  TypeFigures({"11", "22", "33", "44", "55", "66"});
  Confirm();
  EXPECT_EQ(h.messages.Texts().back(), "操作成功！");
  // Both history tables receive the same typed figures; three columns are checked in each.
  for (const char* table : {"lumwinhis2..projectasset", "lumwinhis2..projectasset2"}) {
    const TRow row = Figures(table, "l_project_id", id, day);
    EXPECT_EQ(row.at("en_begin_invest"), "11") << table;
    EXPECT_EQ(row.at("en_invest_adjust"), "55") << table;
    EXPECT_EQ(row.at("en_invest_asset"), "44") << table;
  }
  // A history-day write leaves the run-time record as it was.
  EXPECT_EQ(Figures("viduzezad2..projectasset", "l_project_id", id, ""), todayBefore);
}

TEST_F(ProjectShareAdjust, RefusalsWriteNothing) {
  const std::string id = form->cboProjectOrGroup->GetAsString();
  const TRow before = Figures("viduzezad2..projectasset", "l_project_id", id, "");

  // No: nothing. An empty figure: its own message, then "操作失败！".
  form->edtInvestAdjust->SetText("");
  form->edtInvestAsset->SetText("");
  form->LumBitBtn1->setFocus();  // no input left on the click
  // Answering No leaves the question as the last box, and nothing follows it.
  Confirm(MsgResult::No);
  EXPECT_EQ(h.messages.Texts().back(), "确实要对项目/账号的投入数份额进行调整吗？");
  h.messages.Clear();
  form->LumBitBtn1->setFocus();
  Confirm();
  EXPECT_EQ(h.messages.Texts(), (std::vector<std::string>{"确实要对项目/账号的投入数份额进行调整吗？",
                                                          "年初调整数不能为空！", "操作失败！"}));
  // An empty or future date: refused before the question, nothing read.
  for (const char* date : {"", "99991231"}) {
    form->LumedtDate->SetText(date);
    const auto sent = h.sent.size();
    h.messages.Clear();
    Confirm();
    EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"查询日期输入不正确！"}) << date;
    EXPECT_EQ(h.sent.size(), sent) << date;
  }
  // Leaving the date edit with a future date is refused too.
  h.messages.Clear();
  // The date edit still holds 99991231 from the loop's last pass. The leave check refuses it and
  // keeps focus in the edit.
  testing::Leave(form->LumedtDate);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"查询日期输入不正确！"});
  EXPECT_EQ(QApplication::focusWidget(), form->LumedtDate);
  // None of the refusals above changed the run-time record.
  EXPECT_EQ(Figures("viduzezad2..projectasset", "l_project_id", id, ""), before);
}

// A day without the record (a day the books were not closed) is named and
// nothing is written: no success for a statement that changes no row.
TEST_F(ProjectShareAdjust, ADayWithoutTheRecordIsNamed) {
  const std::string id = form->cboProjectOrGroup->GetAsString();
  // Steps back one day at a time, up to 40 days, and stops at the first day with no history record
  // of the project.
  QDate d = QDate::fromString(QString::number(GetDate()), QStringLiteral("yyyyMMdd"));
  std::string day;
  for (int i = 0; i < 40 && day.empty(); ++i) {
    d = d.addDays(-1);
    const std::string text = d.toString(QStringLiteral("yyyyMMdd")).toStdString();
    if (Figures("lumwinhis2..projectasset", "l_project_id", id, text).empty()) day = text;
  }
  // The test cannot run if every one of the 40 earlier days has a record.
  ASSERT_FALSE(day.empty());
  testing::Type(form->LumedtDate, day);
  TypeFigures({"1", "2", "3", "4", "5", "6"});
  const auto sent = h.sent.size();
  h.messages.Clear();
  Confirm();
  // The message names the typed day and the project id.
  EXPECT_EQ(h.messages.Texts(), (std::vector<std::string>{"确实要对项目/账号的投入数份额进行调整吗？",
                                                          day + "没有项目" + id + "的资产记录，不能调整！",
                                                          "操作失败！"}));
  // No request numbered 6901 goes out after the confirm.
  for (std::size_t i = sent; i < h.sent.size(); ++i) EXPECT_NE(h.sent[i].functionNo, 6901);
  for (const char* table : {"lumwinhis2..projectasset", "lumwinhis2..projectasset2"})
    EXPECT_TRUE(Figures(table, "l_project_id", id, day).empty()) << table;
  // In account mode the same message uses the account wording, e.g. day 20250104 and account
  // 10001.
  EXPECT_EQ(ShareRecordMissing({false, 10001, 20250104}), "20250104没有资金账号10001的资产记录，不能调整！");
}

// A failing second update of the earlier-day batch leaves the first history
// record as it was.
TEST_F(ProjectShareAdjust, AFailedSecondHistoryUpdateLeavesTheFirstUnchanged) {
  const std::string id = form->cboProjectOrGroup->GetAsString();
  const std::string day = EarlierDay(id);
  ASSERT_FALSE(day.empty());
  const TRow before = Figures("lumwinhis2..projectasset", "l_project_id", id, day);
  sqlite3* db = nullptr;
  // A separate SQLite connection opens the middleware's database file. The five-second busy
  // timeout waits out any lock the middleware holds.
  ASSERT_EQ(sqlite3_open((mw.Dir() + "/lumwin.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  // The trigger aborts every update of the second history table. Here that table is named with
  // "__" where the SQL texts use "..".
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TRIGGER refuse_second BEFORE UPDATE ON lumwinhis2__projectasset2 "
                         "BEGIN SELECT RAISE(ABORT, 'second table refused'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The connection is closed before the click, so it holds no lock while the middleware writes.
  sqlite3_close(db);

  testing::Type(form->LumedtDate, day);
  TypeFigures({"1", "2", "3", "4", "5", "6"});
  h.messages.Clear();
  Confirm();
  // Three boxes are shown, ending with the failure text.
  ASSERT_EQ(h.messages.Texts().size(), 3u);
  EXPECT_EQ(h.messages.Texts().back(), "操作失败！");
  // The first table's record equals its value from before the attempt, so its update does not
  // remain after the second one aborts.
  EXPECT_EQ(Figures("lumwinhis2..projectasset", "l_project_id", id, day), before);
}

}  // namespace
}  // namespace lum
