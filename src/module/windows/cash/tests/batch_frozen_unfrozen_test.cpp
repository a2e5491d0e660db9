// The batch freeze window against the middleware on a fresh demo database,
// over real instruction files: the record loop's skip rules, questions,
// requests, marks and summary; keyed repeats after a crash, after a
// refused mark and after a lost reply on a file made the day before; the
// file checks; a close in the middle of a run.
#include <gtest/gtest.h>

#include <QDate>
#include <QPointer>
#include <QProgressBar>
#include <QTest>

#include "host/controls/dialogs.h"
#include "host/message_box.h"
#include "host/request.h"
#include "middleware_fixture.h"
#include "module/batch/batch_records.h"
#include "module/business/stock_freeze_calls.h"
#include "module/refdata/entrust.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/server/host_context.h"
#include "module/windows/cash/batch_frozen_unfrozen.h"
#include "module/windows/common/tests/batch_file_support.h"
#include "module/windows/tests/window_test_support.h"

namespace lum {
namespace {

using testing::TDbfRecord;
using testing::TRow;

// Layout of the stock instruction files the tests write; the run's marks go into the last field,
// RETCODE, which SetMark also writes.
const std::vector<TDbfFieldDef> kStockFields = {
    {"amount", 'N', 12, 0}, {"businFlag", 'C', 2, 0}, {"workgroup", 'C', 10, 0}, {"project", 'C', 10, 0},
    {"holder", 'C', 20, 0}, {"seat", 'C', 10, 0},     {"stockcode", 'C', 10, 0}, {"dqr", 'N', 8, 0},
    {"remark", 'C', 20, 0}, {"RETCODE", 'C', 1, 0}};
// The cash layout has its own two-decimal amount, occurbala, and no holder, seat or stock code.
const std::vector<TDbfFieldDef> kCashFields = {{"occurbala", 'N', 14, 2}, {"businflag", 'C', 2, 0},
                                               {"dqr", 'N', 8, 0},        {"remark", 'C', 20, 0},
                                               {"workgroup", 'C', 10, 0}, {"project", 'C', 10, 0},
                                               {"RETCODE", 'C', 1, 0}};

// The business date moved by `days`, as YYYYMMDD.
QDate BusinessDay(int days) {
  // GetBusinDate gives a YYYYMMDD number. It is parsed as a date so that adding days crosses month
  // and year ends correctly.
  return QDate::fromString(QString::number(GetBusinDate()), "yyyyMMdd").addDays(days);
}
std::string BusinessDayText(int days) { return BusinessDay(days).toString("yyyyMMdd").toStdString(); }

// Writes `date` into the header's last-update bytes, as the program that
// made the file would have.
void SetLastUpdate(const std::string& path, const QDate& date) {
  // The file is opened for read and write without truncation, so only the three date bytes change.
  // In the dBase header, byte 0 is the version and bytes 1 to 3 hold the year minus 1900, the
  // month and the day, so 2001-02-03 is written as 101, 2, 3.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(1);
  file.put(static_cast<char>(date.year() - 1900));
  file.put(static_cast<char>(date.month()));
  file.put(static_cast<char>(date.day()));
}

// Sets record n's deletion flag.
void FlagDeleted(const std::string& path, std::int64_t n) {
  // The table is opened only to learn the field count and widths, and it is closed before the raw
  // write.
  TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  // The header is 32 bytes, plus 32 per field descriptor, plus one terminator byte, and each
  // record starts with a one-byte deletion flag. The stock layout's 10 fields give a 353-byte
  // header and records of 1 + 103 = 104 bytes, so record 2 starts at byte 457.
  const std::int64_t headerLength = 32 + 32 * static_cast<std::int64_t>(t.FieldCount()) + 1;
  std::int64_t recordLength = 1;
  for (int i = 0; i < t.FieldCount(); ++i) recordLength += static_cast<std::int64_t>(t.Field(i).RawBytes().size());
  t.Close();
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(headerLength + (n - 1) * recordLength);
  // In dBase, a '*' in the deletion-flag byte marks the record deleted; its fields stay as they
  // were.
  file.put('*');
}

// Writes `mark` into record n's RETCODE.
void SetMark(const std::string& path, std::int64_t n, const std::string& mark) {
  TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  // Records are numbered from 1, as in FlagDeleted.
  t.Go(n);
  t.Edit();
  t.FieldByName("RETCODE").SetAsString(mark);
  t.Post();
}

// The batch key of every record of a file, as a 275 stock run makes them.
std::vector<std::string> Keys(const std::string& path) {
  TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  std::vector<std::string> keys;
  // Each key is taken with the cursor on its own record, since equal contents at another position
  // must give another key.
  for (t.First(); !t.Eof(); t.Next()) keys.push_back(BatchRecordKey(275, 1, t));
  return keys;
}

// A record's key stays through everything a run, or the program that made
// the file, writes outside the instruction: the mark, the header's date,
// the deletion flag. A copy in another folder is the same instruction;
// another file name, or an equal record at another place, is another.
TEST(BatchRecordKey, NamesTheInstructionNotWhatARunWritesNorTheFolder) {
  const std::string dir = testing::BatchFolder("batchkey");
  std::filesystem::create_directories(dir + "/a");
  std::filesystem::create_directories(dir + "/b");
  const TDbfRecord record = {{"amount", "10"}, {"businFlag", "1"}, {"holder", "A1"}, {"stockcode", "600000"}};
  // The file holds two identical records, yet their keys must differ.
  const std::string file = testing::MakeBatchFile(dir + "/a/x.dbf", kStockFields, {record, record});
  SetLastUpdate(file, QDate(2001, 2, 3));
  const auto keys = Keys(file);
  ASSERT_EQ(keys.size(), 2u);
  // A key is 64 characters long, the same length the requests' vc_batch_key is checked for.
  EXPECT_EQ(keys[0].size(), 64u);
  EXPECT_NE(keys[0], keys[1]);

  // y.dbf is copied before the mark, the date and the deletion flag change x.dbf, so its keys can
  // differ from x's only through the file name.
  std::filesystem::copy_file(file, dir + "/a/y.dbf");
  SetMark(file, 1, "1");
  SetLastUpdate(file, QDate(2002, 3, 4));
  FlagDeleted(file, 2);
  EXPECT_EQ(Keys(file), keys);
  // b/x.dbf carries all three changes and lies in another folder, yet it yields the original keys.
  std::filesystem::copy_file(file, dir + "/b/x.dbf");
  EXPECT_EQ(Keys(dir + "/b/x.dbf"), keys);
  const auto other = Keys(dir + "/a/y.dbf");
  EXPECT_NE(other[0], keys[0]);
  EXPECT_NE(other[1], keys[1]);
  std::filesystem::remove_all(dir);
}

TEST(BatchFrozenSql, TextsMatchTheCorpusAndQuoteTheHolder) {
  auto corpus = testing::ReadCorpus();
  EXPECT_EQ(HolderWorkgroupSql("A100000037"), corpus["batch_holder_workgroup"]);
  EXPECT_EQ(AccountProjectSql(10002, false), corpus["batch_account_project"]);
  EXPECT_EQ(AccountProjectSql(10001, true), corpus["workgroup_project"]);
  // Each quote in the holder must come out doubled inside the literal, so the holder cannot end
  // the string early.
  EXPECT_NE(HolderWorkgroupSql("x' or '1'='1").find("= 'x'' or ''1''=''1'"), std::string::npos);
}

class BatchFrozenUnFrozen : public ::testing::Test {
 protected:
  // Every test starts with the window already open and active; h needs mw.Port(), so mw is
  // declared first.
  BatchFrozenUnFrozen() : h(mw.Port()) {
    form = new TfrmBatchFrozenUnFrozen;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  ~BatchFrozenUnFrozen() override {
    // Deleting through a QPointer that a closed window has already nulled does nothing; the test's
    // instruction folder is removed as well.
    delete form.data();
    std::filesystem::remove_all(dir);
  }

  // A stock position of project/account/holder where the holder's first
  // account and that account's first project (bare id) lead back to it.
  TRow Position() {
    auto rows = testing::Rows(
        " select a.l_project_id, a.l_workgroup_id, a.vc_stock_code, a.vc_bind_seat, a.vc_stockholder_id from "
        "viduzezad2..groupholderstock a, viduzezad2..stockcodes b, viduzezad2..workgroup w where b.vc_stock_code = "
        "a.vc_stock_code and b.c_exchange_type = a.c_exchange_type and b.c_stock_type = '0' and w.l_workgroup_id = "
        "a.l_workgroup_id and w.c_workgroup_status = '1' and a.c_bs = '' and a.l_project_id in (11, 12, 13) and "
        "a.l_current_amount - a.l_frozen_amount >= 1000 order by a.l_project_id, a.l_workgroup_id, a.vc_stock_code");
    // A position qualifies only if looking up its holder yields its own account and looking up
    // that account yields its own project, so a record with a blank account, resolved through the
    // holder, leads back to the same row.
    for (const auto& r : rows) {
      auto holder = testing::Rows(HolderWorkgroupSql(r.at("vc_stockholder_id")));
      if (holder.empty() || holder[0]["l_workgroup_id"] != r.at("l_workgroup_id")) continue;
      auto project = testing::Rows(AccountProjectSql(std::stoi(r.at("l_workgroup_id")), false));
      if (!project.empty() && project[0]["l_project_id"] == r.at("l_project_id")) return r;
    }
    ADD_FAILURE() << "no suitable position";
    return {};
  }
  TDbfRecord Stock(const TRow& p, const std::string& flag, const std::string& amount) {
    // The end date is 30 days after the business date.
    return {{"amount", amount},          {"businFlag", flag},     {"workgroup", p.at("l_workgroup_id")},
            {"project", p.at("l_project_id")}, {"holder", p.at("vc_stockholder_id")},
            {"seat", p.at("vc_bind_seat")}, {"stockcode", p.at("vc_stock_code")}, {"dqr", BusinessDayText(30)},
            {"remark", "批量冻结"}};
  }
  // Reads the frozen share amount of exactly the position's row, so a run's bookings show up as
  // growth in this number.
  std::int64_t Frozen(const TRow& p) {
    return std::stoll(testing::Rows(" select l_frozen_amount from viduzezad2..groupholderstock where l_project_id = " +
                                    p.at("l_project_id") + " and l_workgroup_id = " + p.at("l_workgroup_id") +
                                    " and vc_stock_code = '" + p.at("vc_stock_code") + "' and vc_stockholder_id = '" +
                                    p.at("vc_stockholder_id") + "' and c_bs = ''")[0]["l_frozen_amount"]);
  }
  std::int64_t Count(const std::string& table) {
    return std::stoll(testing::Rows(" select count(*) n from viduzezad2.." + table)[0]["n"]);
  }
  std::size_t Sent(std::int32_t function) {
    std::size_t n = 0;
    for (const auto& r : h.sent) n += r.functionNo == function;
    return n;
  }
  // The scripted answer must be queued before the click, because the button opens the file dialog.
  void Choose(TLumBitBtn* button, const std::string& path) {
    files.Answer(path);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  std::string LastText() { return h.messages.Texts().empty() ? "" : h.messages.Texts().back(); }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  TScriptedFileDialogs files;
  QPointer<TfrmBatchFrozenUnFrozen> form;
  std::string dir = testing::BatchFolder("batch275");
};

TEST_F(BatchFrozenUnFrozen, StockRunSkipsAsksBooksMarksAndSummarises) {
  const TRow p = Position();
  // viaHolder leaves the account blank, so the run has to find it through the holder; the last
  // request later shows it resolved to the position's account.
  TDbfRecord viaHolder = Stock(p, "1", "200");
  viaHolder["workgroup"] = "";
  TDbfRecord unknown = Stock(p, "1", "10");
  unknown["stockcode"] = "999999";
  TDbfRecord deleted = Stock(p, "1", "10");
  deleted["*"] = "";
  TDbfRecord done = Stock(p, "1", "10");
  done["RETCODE"] = "1";
  TDbfRecord control = Stock(p, "1", "10");
  control["remark"] = std::string("a\x01") + "b";
  // Ten records. Record 1 is already marked, 2 has a zero amount and 3 is deleted. Record 4 has
  // flag '3', 5 an unknown code, 6 flag '2' with 999999999 shares, 7 an amount of 3000000000 and 8
  // a control character in the remark. Records 9 and 10 are normal.
  const std::string file = testing::MakeBatchFile(
      dir + "/stock.dbf", kStockFields,
      {done, Stock(p, "1", "0"), deleted, Stock(p, "3", "10"), unknown, Stock(p, "2", "999999999"),
       Stock(p, "1", "3000000000"), control, Stock(p, "1", "100"), viaHolder});
  Choose(form->hbbPjStkFile, file);
  EXPECT_EQ(form->lbCount->text().toStdString(), "10");
  ASSERT_TRUE(form->hbbPjStkOk->isEnabled());
  const std::int64_t frozen = Frozen(p);
  h.messages.Clear();
  // Five Yes answers, one for each continue question that records 4 to 8 raise.
  for (int i = 0; i < 5; ++i) h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->hbbPjStkOk, Qt::LeftButton);

  const auto texts = h.messages.Texts();
  ASSERT_EQ(texts.size(), 10u) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[0], "股票冻结解冻方向不正确，您是否继续冻结解冻？");
  EXPECT_EQ(texts[1], "证券代码[999999]不存在");
  EXPECT_EQ(texts[2], "您是否继续冻结解冻？");
  EXPECT_EQ(texts[3].rfind("项目股票冻结解冻出错！\r\n", 0), 0u) << texts[3];
  EXPECT_NE(texts[3].find("[1006]"), std::string::npos) << texts[3];
  EXPECT_EQ(texts[4], "您是否继续冻结解冻？");
  EXPECT_EQ(texts[5], "数量[3000000000]超出范围");
  EXPECT_EQ(texts[6], "您是否继续冻结解冻？");
  EXPECT_EQ(texts[7], "字段remark含有无效字符");
  EXPECT_EQ(texts[8], "您是否继续冻结解冻？");
  // Processed 7 means records 4 to 10: five questioned plus two booked. Records 1 to 3 are not
  // counted, and only the deleted one gets its own line.
  EXPECT_EQ(texts[9], "共有10笔\r\n处理7笔\r\n成功2笔\r\n跳过已删除1笔");
  // Only the already marked record and the two booked ones carry a mark; the questioned records
  // stay unmarked.
  EXPECT_EQ(testing::Marks(file), (std::vector<std::string>{"1", "", "", "", "", "", "", "", "1", "1"}));
  // The +300 is records 9 and 10, 100 + 200.
  EXPECT_EQ(Frozen(p), frozen + 300);
  EXPECT_EQ(form->pbExecute->value(), 10);
  // Three requests: record 6, answered with error [1006], and records 9 and 10. Records 4, 5, 7
  // and 8 stop before any request.
  EXPECT_EQ(Sent(6339), 3u);
  // The last request is record 10's.
  const TRow last = testing::LastRequest(h, 6339);
  EXPECT_EQ(last.count("c_bs"), 0u);
  EXPECT_EQ(last.at("vc_batch_key").size(), 64u);
  EXPECT_EQ(last.at("l_workgroup_id"), p.at("l_workgroup_id"));
  EXPECT_EQ(last.at("l_project_id"), p.at("l_project_id"));
  EXPECT_EQ(last.at("l_occur_amount"), "200");
  EXPECT_EQ(last.at("c_frozen_type"), "2");
  // The bare account id and the quoted holder of the lookups.
  const auto sql = h.SqlTexts();
  EXPECT_NE(std::find(sql.begin(), sql.end(), HolderWorkgroupSql(p.at("vc_stockholder_id"))), sql.end());
  EXPECT_NE(std::find(sql.begin(), sql.end(), AccountProjectSql(std::stoi(p.at("l_workgroup_id")), false)), sql.end());
}

TEST_F(BatchFrozenUnFrozen, CrashedBookingIsMarkedOnceAndSecondRunBooksNothing) {
  const TRow p = Position();
  const std::string file =
      testing::MakeBatchFile(dir + "/crash.dbf", kStockFields, {Stock(p, "1", "50"), Stock(p, "1", "60")});
  // What a run that crashed after booking record 1 leaves: the booking with
  // the record's key, no mark.
  {
    TLumDBFx t;
    t.SetFileName(file);
    t.Open();
    t.Go(1);
    StockFreezeRequest r;
    r.operate = 1;
    r.project = std::stoi(p.at("l_project_id"));
    r.workgroup = std::stoi(p.at("l_workgroup_id"));
    r.exchange = Context().StockCodes->StockExchange(p.at("vc_stock_code"));
    r.holder = p.at("vc_stockholder_id");
    r.seat = p.at("vc_bind_seat");
    r.code = p.at("vc_stock_code");
    r.amount = 50;
    r.endDate = std::stoi(BusinessDayText(30));
    r.summary = "批量冻结";
    TBatchKey key{BatchRecordKey(275, 1, t)};
    // Booked directly with the key the run computes for record 1, so the run will find this
    // booking; repeated is false because this is its first booking.
    ASSERT_TRUE(FreezeProjectStock(r, "", nullptr, &key));
    EXPECT_FALSE(key.repeated);
  }
  const std::int64_t frozen = Frozen(p), records = Count("projectstockfrozendetail");
  Choose(form->hbbPjStkFile, file);
  QTest::mouseClick(form->hbbPjStkOk, Qt::LeftButton);
  // Record 1 counts as processed and successful, and also as booked before: it is marked without a
  // second booking, so the frozen amount grows by 60 only and one detail row is added.
  EXPECT_EQ(LastText(), "共有2笔\r\n处理2笔\r\n成功2笔\r\n此前已记账1笔");
  EXPECT_EQ(testing::Marks(file), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(Frozen(p), frozen + 60);
  EXPECT_EQ(Count("projectstockfrozendetail"), records + 1);

  const std::size_t sent = Sent(6339);
  // Every record is now marked, so the second run processes none and sends no request.
  QTest::mouseClick(form->hbbPjStkOk, Qt::LeftButton);
  EXPECT_EQ(LastText(), "共有2笔\r\n处理0笔\r\n成功0笔");
  EXPECT_EQ(Sent(6339), sent);
}

// A file made the day before: record 1 is booked, its reply lost (no mark),
// while record 2's mark moves the header's date to today. The run again
// answers record 1 as booked before: each record is booked once.
TEST_F(BatchFrozenUnFrozen, LostReplyOnAFileOfTheDayBeforeIsBookedOnce) {
  const TRow p = Position();
  const std::string file =
      testing::MakeBatchFile(dir + "/lost.dbf", kStockFields, {Stock(p, "1", "100"), Stock(p, "1", "20")});
  // The header dates the file to the day before the business date.
  SetLastUpdate(file, BusinessDay(-1));
  const std::int64_t frozen = Frozen(p), records = Count("projectstockfrozendetail");
  Choose(form->hbbPjStkFile, file);
  QTest::mouseClick(form->hbbPjStkOk, Qt::LeftButton);
  EXPECT_EQ(LastText(), "共有2笔\r\n处理2笔\r\n成功2笔");
  EXPECT_EQ(Frozen(p), frozen + 120);

  // Clearing record 1's mark stands for a reply that never arrived.
  SetMark(file, 1, "");
  QTest::mouseClick(form->hbbPjStkOk, Qt::LeftButton);
  EXPECT_EQ(LastText(), "共有2笔\r\n处理1笔\r\n成功1笔\r\n此前已记账1笔");
  EXPECT_EQ(testing::Marks(file), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(Frozen(p), frozen + 120);
  // Two detail rows in all: the first run's two bookings, none from the second run.
  EXPECT_EQ(Count("projectstockfrozendetail"), records + 2);
}

TEST_F(BatchFrozenUnFrozen, RefusedMarkStopsTheRunAndTheNextRunMarksWithoutBooking) {
  const TRow p = Position();
  const std::string file =
      testing::MakeBatchFile(dir + "/lock.dbf", kStockFields, {Stock(p, "1", "30"), Stock(p, "1", "40")});
  Choose(form->hbbPjStkFile, file);
  // A short lock timeout keeps the refused mark from stalling the test.
  form->Table().SetLockTimeout(300);
  // Another program takes the file while record 1 is being booked.
  auto blocker = std::make_unique<TLumDBFx>();
  // SetRequestObserver hands back the observer it replaces. Passing nullptr fetches the harness's
  // observer, so the wrapper can forward to it and it can be restored after the click.
  RequestObserver harness = SetRequestObserver(nullptr);
  SetRequestObserver([&](std::int32_t function, const TPack& request) {
    harness(function, request);
    // The file is opened exclusively on the first 6339 request, and IsOpen stops later requests
    // from reopening it. Record 1 is then booked, but its mark cannot be written.
    if (function != 6339 || blocker->IsOpen()) return;
    blocker->SetFileName(file);
    blocker->SetExclusive(true);
    blocker->Open();
  });
  const std::int64_t frozen = Frozen(p);
  h.messages.Clear();
  QTest::mouseClick(form->hbbPjStkOk, Qt::LeftButton);
  SetRequestObserver(harness);
  auto texts = h.messages.Texts();
  // The run stops at the refused mark: record 2 is never sent, and only 30 is frozen.
  ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[0].rfind("第1条记录已处理成功，但回写RETCODE失败：", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find("加锁失败"), std::string::npos) << texts[0];
  EXPECT_EQ(texts[1], "共有2笔\r\n处理1笔\r\n成功1笔");
  EXPECT_EQ(Frozen(p), frozen + 30);
  blocker->Close();
  // Neither record has a mark once the blocker has closed.
  EXPECT_EQ(testing::Marks(file), (std::vector<std::string>{"", ""}));

  // The next run finds record 1 by its key and marks it without booking, then books record 2: 30 +
  // 40 = 70.
  QTest::mouseClick(form->hbbPjStkOk, Qt::LeftButton);
  EXPECT_EQ(LastText(), "共有2笔\r\n处理2笔\r\n成功2笔\r\n此前已记账1笔");
  EXPECT_EQ(testing::Marks(file), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(Frozen(p), frozen + 70);
}

TEST_F(BatchFrozenUnFrozen, CashRunAsksForBadFlagsAndBlankAmounts) {
  auto links = testing::Rows(
      " select a.l_project_id, a.l_workgroup_id from viduzezad2..projectgroup a, viduzezad2..workgroup w, "
      "viduzezad2..project p where w.l_workgroup_id = a.l_workgroup_id and w.c_workgroup_status = '1' and "
      "p.l_project_id = a.l_project_id and p.c_project_status = '1' and a.l_project_id in (11, 12, 13) and "
      "a.en_current_balance - a.en_frozen_balance + a.en_unfrozen_balance > 1000 order by a.l_project_id, "
      "a.l_workgroup_id");
  ASSERT_FALSE(links.empty());
  const TRow l = links[0];
  const auto cash = [&](const std::string& flag, const std::string& amount) {
    return TDbfRecord{{"occurbala", amount},       {"businflag", flag},
                      {"dqr", BusinessDayText(30)},  {"remark", "批量资金冻结"},
                      {"workgroup", l.at("l_workgroup_id")}, {"project", l.at("l_project_id")}};
  };
  const std::string file = testing::MakeBatchFile(dir + "/cash.dbf", kCashFields,
                                                  {cash("1", "100.25"), cash("3", "5"), cash("1", ""), cash("2", "0")});
  // Page 1 holds the cash file controls; choosing a cash file there leaves the stock OK disabled.
  form->pgcBatchImport->SetActivePage(1);
  Choose(form->hbbFundFile, file);
  ASSERT_TRUE(form->hbbFundOk->isEnabled());
  EXPECT_FALSE(form->hbbPjStkOk->isEnabled());
  const std::int64_t records = Count("projectcashfrozendetail");
  h.messages.Clear();
  // Two Yes answers: one for the flag '3' question and one for the continue question after the
  // blank amount.
  h.messages.Answer(MsgResult::Yes);
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->hbbFundOk, Qt::LeftButton);
  const auto texts = h.messages.Texts();
  ASSERT_EQ(texts.size(), 4u) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[0], "业务标志不正确，您是否继续帐号资金批量冻结解冻？");
  EXPECT_EQ(texts[1], "字段occurbala的值不是有效的数字");
  EXPECT_EQ(texts[2], "您是否继续帐号资金批量冻结解冻？");
  // The cash summary separates its lines with a bare carriage return. Processed 3 means records 1
  // to 3; the zero amount of record 4 is not counted, and only record 1 books.
  EXPECT_EQ(texts[3], "共有4笔\r处理3笔\r成功1笔");
  EXPECT_EQ(Count("projectcashfrozendetail"), records + 1);
  const TRow sent = testing::LastRequest(h, 6306);
  // Flag '1' is sent as business flag 20400, and the amount keeps its two decimals.
  EXPECT_EQ(sent.at("l_busin_flag"), "20400");
  EXPECT_EQ(sent.at("en_bail_balance"), "100.25");
  EXPECT_EQ(sent.at("vc_batch_key").size(), 64u);
  EXPECT_EQ(testing::Marks(file), (std::vector<std::string>{"1", "", "", ""}));
}

TEST_F(BatchFrozenUnFrozen, FileChecksEnableOnlyTheChosenPage) {
  // The stock layout without its last field, RETCODE.
  std::vector<TDbfFieldDef> noRetcode(kStockFields.begin(), kStockFields.end() - 1);
  const std::string bad = testing::MakeBatchFile(dir + "/bad.dbf", noRetcode, {});
  std::vector<TDbfFieldDef> lower = kStockFields;
  // A lowercase retcode is still accepted, so the field name is matched regardless of case.
  lower.back().name = "retcode";
  const std::string stock = testing::MakeBatchFile(dir + "/stock.dbf", lower, {});
  const std::string cash = testing::MakeBatchFile(dir + "/cash.dbf", kCashFields, {});
  // A file that only has the .dbf extension and is no table.
  std::ofstream(dir + "/text.dbf") << "not a table";

  Choose(form->hbbPjStkFile, bad);
  EXPECT_EQ(LastText(), "批量项目股票冻结解冻数据文件不正确！");
  EXPECT_FALSE(form->hbbPjStkOk->isEnabled());
  Choose(form->hbbPjStkFile, stock);
  EXPECT_TRUE(form->hbbPjStkOk->isEnabled());
  form->pgcBatchImport->SetActivePage(1);
  Choose(form->hbbFundFile, cash);
  EXPECT_FALSE(form->hbbPjStkOk->isEnabled());
  EXPECT_TRUE(form->hbbFundOk->isEnabled());
  Choose(form->hbbFundFile, dir + "/text.dbf");
  EXPECT_EQ(LastText(), "批量资金冻结解冻数据文件不正确！");
  EXPECT_FALSE(form->hbbFundOk->isEnabled());
  // The last file dialog offered .dbf files only.
  EXPECT_EQ(files.Requests().back().filter, ".dbf (*.dbf)");
}

TEST_F(BatchFrozenUnFrozen, CloseDuringARunEndsAfterTheCurrentRecord) {
  const TRow p = Position();
  const std::string file = testing::MakeBatchFile(dir + "/close.dbf", kStockFields,
                                                  {Stock(p, "1", "11"), Stock(p, "1", "12"), Stock(p, "1", "13")});
  Choose(form->hbbPjStkFile, file);
  RequestObserver harness = SetRequestObserver(nullptr);
  SetRequestObserver([&](std::int32_t function, const TPack& request) {
    harness(function, request);
    // Each 6339 request posts a queued close, which runs when the event loop next turns during the
    // run; the form check skips posting once the window is gone.
    if (function == 6339 && form) QMetaObject::invokeMethod(form.data(), "close", Qt::QueuedConnection);
  });
  const std::int64_t frozen = Frozen(p);
  QTest::mouseClick(form->hbbPjStkOk, Qt::LeftButton);
  SetRequestObserver(harness);
  // The run ends after the record in progress: one of three is booked and marked, and a stop line
  // names the last finished record.
  EXPECT_EQ(LastText(), "共有3笔\r\n处理1笔\r\n成功1笔\r\n已停止：已完成1 / 3，最后完成：第1条记录");
  EXPECT_EQ(testing::Marks(file), (std::vector<std::string>{"1", "", ""}));
  EXPECT_EQ(Frozen(p), frozen + 11);
  // Closing schedules the window's deletion. Delivering the deferred deletes destroys it and nulls
  // the QPointer, so the fixture's delete then does nothing.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
}

}  // namespace
}  // namespace lum
