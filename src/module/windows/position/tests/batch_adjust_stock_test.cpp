// The batch correction window against the middleware on a fresh demo
// database, over real instruction files: the sign rules and flag table of
// the record loop, the holder's account and last project, the requests,
// marks and summaries.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "host/controls/dialogs.h"
#include "host/message_box.h"
#include "middleware_fixture.h"
#include "module/batch/batch_records.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/windows/common/tests/batch_file_support.h"
#include "module/windows/position/batch_adjust_stock.h"
#include "module/windows/tests/window_test_support.h"

namespace lum {
namespace {

using testing::TDbfRecord;
using testing::TRow;

// AdjustFigures gets amount 100, money 500 and profit -20. Flag "2" negates amount and money and
// keeps the profit; flag "1" keeps them and negates the profit. A leading blank is ignored, and
// "3" or an empty flag is refused.
TEST(BatchAdjustRules, SignsFlagsAndSummary) {
  struct Sign {
    const char* flag;
    bool valid;
    std::int64_t amount;
    double money, profit;
  } signs[] = {{"2", true, -100, -500, -20}, {"1", true, 100, 500, 20}, {" 2", true, -100, -500, -20},
               {"3", false, 0, 0, 0},        {"", false, 0, 0, 0}};
  for (const auto& s : signs) {
    SCOPED_TRACE(s.flag);
    TAdjustFigures f;
    ASSERT_EQ(AdjustFigures(s.flag, 100, 500, -20, f), s.valid);
    // For a refused flag only the return value matters; f is not checked.
    if (!s.valid) continue;
    EXPECT_EQ(f.amount, s.amount);
    EXPECT_EQ(f.money, s.money);
    EXPECT_EQ(f.profit, s.profit);
  }
  // CashAdjustFlag maps the digits 0 to 8, blanks trimmed, onto flags that are not consecutive (2
  // gives 20304). Anything else, including "9", negatives, fractions and empty text, gives
  // kNoCashFlag.
  const std::pair<const char*, std::int32_t> flags[] = {
      {"0", 20300}, {"1", 20301}, {"2", 20304}, {"3", 20305}, {"4", 20306},          {"5", 20310},
      {"6", 20311}, {"7", 20312}, {" 8 ", 20313}, {"9", kNoCashFlag}, {"-1", kNoCashFlag}, {"", kNoCashFlag},
      {"1.5", kNoCashFlag}, {"x", kNoCashFlag}};
  for (const auto& [text, flag] : flags) EXPECT_EQ(CashAdjustFlag(text), flag) << text;
  // With zero counts of skipped and previously booked records, their lines are left out; with 1
  // and 2, both appear after the first three.
  EXPECT_EQ(BatchSummary({5, 3, 2, 0, 0}, "\r"), "共有5笔\r处理3笔\r成功2笔");
  EXPECT_EQ(BatchSummary({5, 3, 2, 1, 2}, "\r"), "共有5笔\r处理3笔\r成功2笔\r跳过已删除1笔\r此前已记账2笔");
}

// The column layouts the scripted instruction files are written with; the record builders below
// fill these names.
const std::vector<TDbfFieldDef> kPositionFields = {
    {"amount", 'N', 12, 0},    {"businflag", 'C', 2, 0}, {"profit", 'N', 14, 2}, {"cost", 'N', 14, 2},
    {"workgroup", 'C', 10, 0}, {"project", 'C', 10, 0},  {"holder", 'C', 20, 0}, {"istrade", 'C', 2, 0},
    {"stockcode", 'C', 10, 0}, {"seat", 'C', 10, 0},     {"remark", 'C', 20, 0}, {"lxcost", 'N', 14, 2},
    {"lxprofit", 'N', 14, 2},  {"RETCODE", 'C', 1, 0}};
const std::vector<TDbfFieldDef> kCashFields = {{"occurbala", 'N', 14, 2}, {"businflag", 'C', 4, 0},
                                               {"remark", 'C', 20, 0},    {"workgroup", 'C', 10, 0},
                                               {"project", 'C', 10, 0},   {"RETCODE", 'C', 1, 0}};

class BatchAdjustStock : public ::testing::Test {
 protected:
  // mw is declared before h, so the middleware is up when h takes its port; the form is created
  // after both.
  BatchAdjustStock() : h(mw.Port()) {
    form = new TfrmBatchAdjustStock;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  ~BatchAdjustStock() override {
    // A QPointer is null if the form has already been deleted, and deleting null does nothing.
    delete form.data();
    std::filesystem::remove_all(dir);
  }

  // A stock position whose holder's account and that account's last
  // project row (quoted id) lead back to it.
  TRow Position() {
    // Candidates are stock-type positions of projects 11 to 13 in active accounts with at least
    // 1000 not frozen. The ordering makes each run pick the same row.
    auto rows = testing::Rows(
        " select a.l_project_id, a.l_workgroup_id, a.vc_stock_code, a.vc_bind_seat, a.vc_stockholder_id, "
        "a.l_current_amount from viduzezad2..groupholderstock a, viduzezad2..stockcodes b, viduzezad2..workgroup w "
        "where b.vc_stock_code = a.vc_stock_code and b.c_exchange_type = a.c_exchange_type and b.c_stock_type = '0' "
        "and w.l_workgroup_id = a.l_workgroup_id and w.c_workgroup_status = '1' and a.c_bs = '' and "
        "a.l_project_id in (11, 12, 13) and a.l_current_amount - a.l_frozen_amount >= 1000 order by "
        "a.l_project_id, a.l_workgroup_id, a.vc_stock_code");
    for (const auto& r : rows) {
      auto holder = testing::Rows(HolderWorkgroupSql(r.at("vc_stockholder_id")));
      // A record with an empty project can lead back to this same position only if the holder's
      // account is this position's account and that account's last project row is this project.
      if (holder.empty() || holder[0]["l_workgroup_id"] != r.at("l_workgroup_id")) continue;
      auto project = testing::Rows(AccountProjectSql(std::stoi(r.at("l_workgroup_id")), true));
      if (!project.empty() && project.back()["l_project_id"] == r.at("l_project_id")) return r;
    }
    ADD_FAILURE() << "no suitable position";
    return {};
  }
  TDbfRecord Record(const TRow& p, const std::string& flag) {
    // Amount 100, cost 500 and profit -20 are the inputs of the sign table above. The remark's
    // leading blanks are trimmed in vc_summary, and lxcost 1.5 is sent as en_invest.
    return {{"amount", "100"},  {"businflag", flag}, {"profit", "-20"}, {"cost", "500"},
            {"workgroup", p.at("l_workgroup_id")}, {"project", p.at("l_project_id")},
            {"holder", p.at("vc_stockholder_id")}, {"istrade", "1"}, {"stockcode", p.at("vc_stock_code")},
            {"seat", p.at("vc_bind_seat")}, {"remark", "  批量冲正"}, {"lxcost", "1.5"}, {"lxprofit", "0"}};
  }
  std::int64_t Current(const TRow& p) {
    return std::stoll(testing::Rows(" select l_current_amount from viduzezad2..groupholderstock where l_project_id = " +
                                    p.at("l_project_id") + " and l_workgroup_id = " + p.at("l_workgroup_id") +
                                    " and vc_stock_code = '" + p.at("vc_stock_code") + "' and vc_stockholder_id = '" +
                                    p.at("vc_stockholder_id") + "' and c_bs = ''")[0]["l_current_amount"]);
  }
  // Rows come back in send order, so their indexes follow the order of the file's records.
  std::vector<TRow> Requests(std::int32_t function) {
    std::vector<TRow> out;
    for (const auto& r : h.sent) {
      if (r.functionNo != function) continue;
      TRow fields;
      for (std::size_t i = 0; i < r.names.size(); ++i) fields[r.names[i]] = r.values[i];
      out.push_back(fields);
    }
    return out;
  }
  void Run(TLumBitBtn* file, TLumBitBtn* ok, const std::string& path) {
    files.Answer(path);
    QTest::mouseClick(file, Qt::LeftButton);
    ASSERT_TRUE(ok->isEnabled());
    // Clearing after the file button leaves only the run's own messages to compare.
    h.messages.Clear();
    QTest::mouseClick(ok, Qt::LeftButton);
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  TScriptedFileDialogs files;
  QPointer<TfrmBatchAdjustStock> form;
  std::string dir = testing::BatchFolder("batch274");
};

TEST_F(BatchAdjustStock, PositionRunSendsSignedFiguresAndMarks) {
  const TRow p = Position();
  // viaHolder drops project and istrade, so its project comes from the holder's account.
  // noHolder's unknown holder raises the error and the continue question, which is answered Yes.
  TDbfRecord viaHolder = Record(p, "1");
  viaHolder["project"] = "";
  viaHolder["istrade"] = "";
  TDbfRecord noHolder = Record(p, "1");
  noHolder["workgroup"] = "";
  noHolder["holder"] = "NOSUCH";
  const std::string file = testing::MakeBatchFile(dir + "/stock.dbf", kPositionFields,
                                                  {Record(p, "2"), viaHolder, Record(p, "3"), noHolder});
  const std::int64_t current = Current(p);
  h.messages.Answer(MsgResult::Yes);
  Run(form->hbbPjStkFile, form->hbbPjStkOk, file);
  const std::vector<std::string> unknownHolder = {"取账号信息出错：股东帐号[NOSUCH]找不到资金帐号或项目",
                                                  "您是否继续冲正？"};
  EXPECT_EQ(h.messages.Texts(), (std::vector<std::string>{unknownHolder[0], unknownHolder[1],
                                                          "共有4笔\r处理4笔\r成功2笔"}));
  // Only the flag "2" and flag "1" records are booked. The flag "3" record and noHolder stay
  // unmarked yet still count as processed.
  EXPECT_EQ(testing::Marks(file), (std::vector<std::string>{"1", "1", "", ""}));
  // -100 and then +100 on the same position leave the holding unchanged.
  EXPECT_EQ(Current(p), current);
  const auto sent = Requests(6309);
  ASSERT_EQ(sent.size(), 2u);
  const struct {
    const char *amount, *money, *profit, *shareout;
  } expected[] = {{"-100", "-500", "-20", "0"}, {"100", "500", "20", "1"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].at("l_amount"), expected[i].amount);
    EXPECT_EQ(sent[i].at("en_stock_bala"), expected[i].money);
    EXPECT_EQ(sent[i].at("en_profit"), expected[i].profit);
    EXPECT_EQ(sent[i].at("c_shareout"), expected[i].shareout);
    EXPECT_EQ(sent[i].at("en_invest"), "1.5");
    EXPECT_EQ(sent[i].at("vc_summary"), "批量冲正");
    EXPECT_EQ(sent[i].at("c_bs"), "");
    EXPECT_EQ(sent[i].at("l_project_id"), p.at("l_project_id"));
    EXPECT_EQ(sent[i].at("vc_batch_key").size(), 64u);
  }
  EXPECT_NE(sent[0].at("vc_batch_key"), sent[1].at("vc_batch_key"));
  const auto sql = h.SqlTexts();
  // The viaHolder record is the one that needs this lookup of the account's last project.
  EXPECT_NE(std::find(sql.begin(), sql.end(), AccountProjectSql(std::stoi(p.at("l_workgroup_id")), true)), sql.end());

  // The second run books nothing; the two records not booked are processed
  // again, and No ends the run.
  h.messages.Clear();
  QTest::mouseClick(form->hbbPjStkOk, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts(), (std::vector<std::string>{unknownHolder[0], unknownHolder[1],
                                                          "共有4笔\r处理2笔\r成功0笔"}));
  // These are still the two requests of the first run; nothing new was sent.
  EXPECT_EQ(Requests(6309).size(), 2u);
}

TEST_F(BatchAdjustStock, CashRunSkipsUnknownFlagsAndStopsOnNo) {
  const TRow p = Position();
  const auto cash = [&](const std::string& flag, const std::string& amount) {
    return TDbfRecord{{"occurbala", amount},
                      {"businflag", flag},
                      {"remark", " 资金冲正"},
                      {"workgroup", p.at("l_workgroup_id")},
                      {"project", p.at("l_project_id")}};
  };
  const std::string file = testing::MakeBatchFile(
      dir + "/cash.dbf", kCashFields, {cash("0", "12.34"), cash("9", "5"), cash("1", "900000000"), cash("0", "1")});
  form->pgcBatchImport->SetActivePage(1);
  h.messages.Answer(MsgResult::No);
  // Record 1 is booked as 20300. Record 2 is skipped without a request but still counted. Record 3
  // fails with [1007], and No to the question stops the run before record 4, giving 3 processed
  // and 1 success.
  Run(form->hbbFundFile, form->hbbFundOk, file);
  const auto texts = h.messages.Texts();
  ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
  EXPECT_NE(texts[0].find("[1007]"), std::string::npos) << texts[0];
  EXPECT_EQ(texts[1], "您是否继续资金冲正？");
  EXPECT_EQ(texts[2], "共有4笔\r处理3笔\r成功1笔");
  EXPECT_EQ(testing::Marks(file), (std::vector<std::string>{"1", "", "", ""}));
  // The refused record 3 still sent its request, so there are two requests for one success.
  const auto sent = Requests(6356);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].at("l_busin_flag"), "20300");
  EXPECT_EQ(sent[0].at("en_occur_balance"), "12.34");
  EXPECT_EQ(sent[0].at("l_insert_flag"), "1");
  EXPECT_EQ(sent[0].at("vc_remark"), "资金冲正");
  // The business date comes from the system's initial date, not from the file.
  EXPECT_EQ(sent[0].at("l_business_date"), testing::Rows(" select l_init_date from viduzezad2..systeminfo")[0]["l_init_date"]);
  EXPECT_EQ(sent[1].at("l_busin_flag"), "20301");
}

}  // namespace
}  // namespace lum
