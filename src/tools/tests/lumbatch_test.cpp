// lumbatch against a real middleware on a fresh demo database: the sample
// instruction files of the batch windows run twice (the second run books
// nothing), and a run beside the freeze window on the same file (each
// record booked once). The first runs read the password from a file, the
// others from MW_PASSWORD.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "host/controls/dialogs.h"
#include "host/message_box.h"
#include "host/request.h"
#include "middleware_fixture.h"
#include "protocol/error.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/windows/cash/batch_frozen_unfrozen.h"
#include "module/windows/common/tests/batch_file_support.h"

namespace lum {
namespace {

struct TResult {
  int code = -1;
  std::string out, err;
};

// Runs lumbatch with `args` against the fixture's middleware, `env` put
// before the command (the password), its standard error read from a file.
TResult Lumbatch(const testing::MiddlewareFixture& mw, const std::string& dir, const std::string& env,
                 const std::string& args) {
  const std::string err = dir + "/stderr.txt";
  const std::string cmd = env + " " + LUMBATCH_PATH + " --server 127.0.0.1:" + std::to_string(mw.Port()) + " " +
                          args + " 2>" + err + " </dev/null";
  TResult r;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) r.out += buf;
  r.code = WEXITSTATUS(pclose(p));
  std::ifstream in(err);
  r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return r;
}

// A stock position of an active account and holder, as the demo's sample
// files are made on.
std::map<std::string, std::string> Position(const testing::MiddlewareFixture& mw) {
  auto rows = mw.Query(
      " select a.l_project_id, a.l_workgroup_id, a.vc_stockholder_id, a.vc_bind_seat, a.vc_stock_code from "
      "viduzezad2..groupholderstock a, viduzezad2..stockcodes b, viduzezad2..workgroup w, viduzezad2..stockholder c "
      "where b.vc_stock_code = a.vc_stock_code and b.c_exchange_type = a.c_exchange_type and b.c_stock_type = '0' "
      "and w.l_workgroup_id = a.l_workgroup_id and w.c_workgroup_status = '1' and c.vc_stockholder_id = "
      "a.vc_stockholder_id and c.c_exchange_type = a.c_exchange_type and c.l_workgroup_id = a.l_workgroup_id and "
      "c.c_stockholder_status = '1' and c.vc_bind_seat = a.vc_bind_seat and a.c_bs = '' and a.l_current_amount - "
      "a.l_frozen_amount >= 1000 order by a.l_project_id, a.l_workgroup_id, a.vc_stock_code");
  if (rows.empty()) throw Error("no stock position");
  return rows[0];
}

// The position's figures and the books' record counts a run of the
// sample files moves.
struct TBooks {
  std::string current, frozen, cash;
  std::string stockFreezes, cashFreezes, keys;
  bool operator==(const TBooks&) const = default;
};

TBooks Read(const testing::MiddlewareFixture& mw, const std::map<std::string, std::string>& p) {
  const std::string where = " where l_project_id = " + p.at("l_project_id") +
                            " and l_workgroup_id = " + p.at("l_workgroup_id");
  const auto stock = mw.Query(" select l_current_amount, l_frozen_amount from viduzezad2..groupholderstock" + where +
                              " and vc_stock_code = '" + p.at("vc_stock_code") + "' and vc_stockholder_id = '" +
                              p.at("vc_stockholder_id") + "' and c_bs = ''")[0];
  const auto count = [&](const std::string& table) {
    return mw.Query(" select count(*) n from " + table)[0].at("n");
  };
  return {stock.at("l_current_amount"),
          stock.at("l_frozen_amount"),
          mw.Query(" select en_current_balance from viduzezad2..projectgroup" + where)[0].at("en_current_balance"),
          count("viduzezad2..projectstockfrozendetail"),
          count("viduzezad2..projectcashfrozendetail"),
          count("lumwinsql2..batchkeys")};
}

// Each sample file holds a record to book, the same record deleted, one
// with a bad direction or flag, and one booked before. The first run books
// the first record of each file (the freezes stop at the bad direction, as
// --on-error stop answers the windows' question), the second books nothing
// and goes past the bad records (--on-error skip); neither exits 0, as the
// bad records stay unbooked.
TEST(Lumbatch, SampleFilesTwiceBookOnce) {
  testing::MiddlewareFixture mw;
  const std::string dir = testing::BatchFolder("lumbatch-samples");
  const auto p = Position(mw);
  const std::string samples = std::string(LUMSAMPLES_PATH) + " " + dir + " " + p.at("l_project_id") + " " +
                              p.at("l_workgroup_id") + " " + p.at("vc_stockholder_id") + " " +
                              p.at("vc_bind_seat") + " " + p.at("vc_stock_code");
  ASSERT_EQ(std::system(samples.c_str()), 0);
  std::ofstream(dir + "/password") << "demo1001\n";
  const std::string password = "--password-file " + dir + "/password";
  const struct {
    const char *page, *file;
    const char* first;
    const char* second;
    const char* question;  // asked by the first run (stop) and the second (skip)
  } files[] = {
      {"275 stock", "freeze_stock.dbf", "共有4笔\n处理2笔\n成功1笔\n跳过已删除1笔\n", "共有4笔\n处理1笔\n成功0笔\n跳过已删除1笔\n",
       "股票冻结解冻方向不正确，您是否继续冻结解冻？"},
      {"275 cash", "freeze_cash.dbf", "共有4笔\n处理2笔\n成功1笔\n跳过已删除1笔\n", "共有4笔\n处理1笔\n成功0笔\n跳过已删除1笔\n",
       "业务标志不正确，您是否继续帐号资金批量冻结解冻？"},
      {"274 stock", "adjust_stock.dbf", "共有4笔\n处理2笔\n成功1笔\n跳过已删除1笔\n", "共有4笔\n处理1笔\n成功0笔\n跳过已删除1笔\n",
       nullptr},
      {"274 cash", "adjust_cash.dbf", "共有4笔\n处理2笔\n成功1笔\n跳过已删除1笔\n", "共有4笔\n处理1笔\n成功0笔\n跳过已删除1笔\n",
       nullptr},
  };
  const TBooks before = Read(mw, p);
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    const std::string path = dir + "/" + f.file;
    const TResult r = Lumbatch(mw, dir, "env -u MW_PASSWORD", password + " " + f.page + " " + path);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, f.first);
    if (f.question) {
      EXPECT_NE(r.err.find(std::string(f.question) + " 否 (--on-error stop)"), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find("尚有1笔未记账"), std::string::npos) << r.err;
    // Not a terminal: no progress line.
    EXPECT_EQ(r.err.find("条记录 / 共"), std::string::npos) << r.err;
    EXPECT_EQ(testing::Marks(path), (std::vector<std::string>{"1", "", "", "1"}));
  }
  const TBooks once = Read(mw, p);
  EXPECT_EQ(std::stoll(once.current), std::stoll(before.current) + 100);
  EXPECT_EQ(std::stoll(once.frozen), std::stoll(before.frozen) + 100);
  EXPECT_NE(once.cash, before.cash);
  EXPECT_EQ(std::stoll(once.stockFreezes), std::stoll(before.stockFreezes) + 1);
  EXPECT_EQ(std::stoll(once.cashFreezes), std::stoll(before.cashFreezes) + 1);
  EXPECT_EQ(std::stoll(once.keys), std::stoll(before.keys) + 4);

  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    const TResult r =
        Lumbatch(mw, dir, "MW_PASSWORD=demo1001", std::string("--on-error skip ") + f.page + " " + dir + "/" + f.file);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, f.second);
    if (f.question) {
      EXPECT_NE(r.err.find(std::string(f.question) + " 是 (--on-error skip)"), std::string::npos) << r.err;
    }
  }
  EXPECT_EQ(Read(mw, p), once);
  std::filesystem::remove_all(dir);
}

// lumbatch runs the whole file while the window is sending its first
// record: each record is booked once, the window's first answered as
// booked before and the rest found marked.
TEST(Lumbatch, BesideAWindowRunEachRecordIsBookedOnce) {
  testing::MiddlewareFixture mw;
  testing::RefdataHarness h(mw.Port());
  TScriptedFileDialogs files;
  const std::string dir = testing::BatchFolder("lumbatch-window");
  const auto p = Position(mw);
  const auto record = [&](const std::string& amount) {
    return testing::TDbfRecord{{"amount", amount},          {"businFlag", "1"},
                               {"workgroup", p.at("l_workgroup_id")}, {"project", p.at("l_project_id")},
                               {"holder", p.at("vc_stockholder_id")}, {"seat", p.at("vc_bind_seat")},
                               {"stockcode", p.at("vc_stock_code")},  {"dqr", "20991231"},
                               {"remark", "并行"}};
  };
  const std::string file = testing::MakeBatchFile(
      dir + "/beside.dbf",
      {{"amount", 'N', 12, 0}, {"businFlag", 'C', 2, 0}, {"workgroup", 'C', 10, 0}, {"project", 'C', 10, 0},
       {"holder", 'C', 20, 0}, {"seat", 'C', 10, 0}, {"stockcode", 'C', 10, 0}, {"dqr", 'N', 8, 0},
       {"remark", 'C', 20, 0}, {"RETCODE", 'C', 1, 0}},
      {record("11"), record("12"), record("13")});
  const TBooks before = Read(mw, p);

  QPointer<TfrmBatchFrozenUnFrozen> form = new TfrmBatchFrozenUnFrozen;
  form->show();
  files.Answer(file);
  QTest::mouseClick(form->hbbPjStkFile, Qt::LeftButton);
  ASSERT_TRUE(form->hbbPjStkOk->isEnabled());
  TResult tool;
  RequestObserver harness = SetRequestObserver(nullptr);
  SetRequestObserver([&](std::int32_t function, const TPack& request) {
    harness(function, request);
    if (function == 6339 && tool.code < 0) tool = Lumbatch(mw, dir, "MW_PASSWORD=demo1001", "275 stock " + file);
  });
  h.messages.Clear();
  QTest::mouseClick(form->hbbPjStkOk, Qt::LeftButton);
  SetRequestObserver(harness);
  delete form.data();

  EXPECT_EQ(tool.code, 0) << tool.err;
  EXPECT_EQ(tool.out, "共有3笔\n处理3笔\n成功3笔\n");
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"共有3笔\r\n处理1笔\r\n成功1笔\r\n此前已记账1笔"});
  EXPECT_EQ(testing::Marks(file), (std::vector<std::string>{"1", "1", "1"}));
  const TBooks after = Read(mw, p);
  EXPECT_EQ(std::stoll(after.frozen), std::stoll(before.frozen) + 36);
  EXPECT_EQ(std::stoll(after.stockFreezes), std::stoll(before.stockFreezes) + 3);
  EXPECT_EQ(std::stoll(after.keys), std::stoll(before.keys) + 3);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lum
