// `middleware backup` while clients book, `restore` elsewhere and the daily
// close that checks and backs up first, on each backend: every booking
// acknowledged before the backup began is in the restored books, each once
// and with the balance it made; a backup that fails leaves the file under
// the destination's name as it was and records its failure; init-day
// refuses to close broken books unless forced, and backs up before closing.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "books_fixture.h"
#include "middleware_command.h"
#include "middleware/db/backup.h"
#include "sqltexts/host_texts.h"

namespace lum::mw::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Somewhere else to restore to: an empty directory or an empty database.
class RestoreTarget {
 public:
  explicit RestoreTarget(mwdb::Backend backend) {
    if (backend == mwdb::Backend::PostgreSQL) {
      pg_ = std::make_unique<mwdb::testing::PgTestDatabase>();
      where_ = pg_->Description();
    } else {
      dir_ = fs::temp_directory_path() / ("restored-" + std::to_string(::getpid()));
      fs::remove_all(dir_);
      where_.directory = dir_.string();
    }
  }
  ~RestoreTarget() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  const mwdb::ConnectionDescription& Where() const { return where_; }

 private:
  fs::path dir_;
  std::unique_ptr<mwdb::testing::PgTestDatabase> pg_;
  mwdb::ConnectionDescription where_;
};

class Backup : public ::testing::TestWithParam<mwdb::Backend> {
 protected:
  void SetUp() override {
    books = std::make_unique<BooksServer>(GetParam());
    if (!books->Ready()) GTEST_SKIP() << kNoPostgres;
    work = fs::temp_directory_path() / ("backups-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    file = work / (GetParam() == mwdb::Backend::SQLite ? "books.db" : "books.dump");
  }
  void TearDown() override { fs::remove_all(work); }

  std::string BackupState(const std::string& type, const std::string& columns = "c_backup_flag") const {
    mwdb::Statement q(books->Db(), "select " + columns + " from lumwinsql2__lumbackup where c_backup_type = " +
                                       mwdb::Quote(type));
    return q.Step() ? q.Text(0) : "";
  }

  std::unique_ptr<BooksServer> books;
  fs::path work, file;
};

TEST_P(Backup, TakenDuringBookingsRestoresEveryAcknowledgedBooking) {
  const OperableLink link = FirstOperableLink(books->Db());
  const std::string linkWhere = " where l_project_id = " + link.project + " and l_workgroup_id = " + link.account;
  const double before = books->Real("select en_current_balance from viduzezad2__projectgroup" + linkWhere);
  mwdb::Exec(books->Db(), "update lumwinsql2__lumbackup set c_backup_flag = '0' where c_backup_type = '1'");

  // A bounded burst: each client books its deposits of 1.00, each with its
  // own remark, and notes when each was acknowledged.
  constexpr int kClients = 4, kEach = 10;
  struct Ack {
    std::string remark;
    Clock::time_point at;
  };
  std::vector<std::vector<Ack>> acks(kClients);
  std::atomic<int> acknowledged{0}, answered{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      auto client = books->Client();
      for (int i = 0; i < kEach; ++i) {
        const std::string remark = "burst " + std::to_string(c) + "-" + std::to_string(i);
        const Answer a = Call(*client, 6356,
                              {{"l_business_date", std::to_string(Days().today)}, {"l_project_id", link.project},
                               {"vc_contract_id", ""}, {"l_workgroup_id", link.account}, {"l_busin_flag", "20300"},
                               {"en_occur_balance", "1.00"}, {"l_order", "0"}, {"l_insert_flag", "1"},
                               {"vc_remark", remark}, {"error_info", ""}});
        ++answered;
        if (a.status != 0) {
          ADD_FAILURE() << remark << ": " << a.status << " " << a.text;
          continue;
        }
        acks[c].push_back({remark, Clock::now()});
        ++acknowledged;
      }
    });
  while (acknowledged < kClients * kEach / 4 && answered < kClients * kEach) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const Clock::time_point began = Clock::now();
  const CommandRun backup = RunMiddleware(Join({"backup"}, Join(BooksArgs(books->Where()), {file.string()})));
  for (auto& t : clients) t.join();
  ASSERT_EQ(backup.status, 0) << backup.err;
  EXPECT_EQ(acknowledged, kClients * kEach);

  // The state the workstation loads at sign-on, by its own query: the job
  // of type 1 done today.
  auto reader = books->Client();
  const Answer state = lum::testing::Send(*reader, 0, 6900, {{"SqlStr", BackupStateQuery()}});
  ASSERT_EQ(state.status, 0) << state.text;
  std::map<std::string, std::string> flags;
  auto& rows = state.reply->GetSection(0);
  for (rows.First(); !rows.Eof(); rows.Next())
    flags[rows.FieldByName("c_backup_type").AsString()] = rows.FieldByName("c_backup_flag").AsString();
  EXPECT_EQ(flags["1"], "1");
  EXPECT_EQ(BackupState("1", "l_date"), std::to_string(TodayInt()));
  EXPECT_EQ(BackupState("1", "l_end_date"), std::to_string(TodayInt()));

  RestoreTarget target(GetParam());
  const auto restoreArgs = Join({"restore", file.string()}, BooksArgs(target.Where()));
  const CommandRun restored = RunMiddleware(restoreArgs);
  ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
  EXPECT_NE(restored.out.find("books of " + std::to_string(Days().today) + ": no breach"), std::string::npos)
      << restored.out;

  auto copy = mwdb::Database::Open(target.Where());
  auto count = [&](const std::string& remark) {
    return mwdb::QueryInt(copy.Handle(), "select count(*) from viduzezad2__currents where vc_summary = " +
                                             mwdb::Quote(remark))
        .value_or(-1);
  };
  int early = 0;
  for (const auto& client : acks)
    for (const Ack& a : client)
      if (a.at < began) {
        ++early;
        EXPECT_EQ(count(a.remark), 1) << a.remark;
      }
  EXPECT_GE(early, kClients * kEach / 4);
  // Each booking in the copy whole: its line and its cash, never one alone.
  const std::int64_t lines =
      mwdb::QueryInt(copy.Handle(), "select count(*) from viduzezad2__currents where vc_summary like 'burst %'")
          .value_or(-1);
  EXPECT_LE(lines, kClients * kEach);
  mwdb::Statement balance(copy.Handle(), "select en_current_balance from viduzezad2__projectgroup" + linkWhere);
  ASSERT_TRUE(balance.Step());
  EXPECT_NEAR(balance.Real(0), before + static_cast<double>(lines), 0.001);

  // Books that exist are replaced only when asked.
  const CommandRun again = RunMiddleware(restoreArgs);
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("--replace"), std::string::npos) << again.err;
  const CommandRun replaced = RunMiddleware(Join(restoreArgs, {"--replace"}));
  EXPECT_EQ(replaced.status, 0) << replaced.err;
}

TEST_P(Backup, AFailedBackupLeavesTheOldFileAndRecordsTheFailure) {
  {
    std::ofstream old(file, std::ios::binary);
    old << "the copy of yesterday";
  }
  // The disk fills up after 64 KiB of the copy.
  const CommandRun r = RunMiddleware(Join({"backup"}, Join(BooksArgs(books->Where()), {file.string()})), 64 * 1024);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("备份失败"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(file), "the copy of yesterday");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(work)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{file.filename().string()});
  EXPECT_EQ(BackupState("1"), "0");
}

// The daily close on books with a breach: refused with the breach printed
// and nothing closed or copied; forced, it backs up the day as it was (the
// copy restores with the breach) and closes.
TEST_P(Backup, TheDailyCloseRefusesBrokenBooksUnlessForced) {
  const OperableLink link = FirstOperableLink(books->Db());
  mwdb::Exec(books->Db(), "update viduzezad2__projectgroup set en_frozen_balance = en_current_balance + 100 where "
                          "l_project_id = " + link.project + " and l_workgroup_id = " + link.account);
  const std::int32_t today = Days().today, next = AddDays(today, 1);
  const std::string breach = "books of " + std::to_string(today) + ": link " + link.project + "/" + link.account +
                             ": available cash -";
  const auto close = Join(Join({"init-day"}, BooksArgs(books->Where())),
                          {"--date", std::to_string(next), "--backup-dir", work.string()});
  const std::string flagBefore = BackupState("2");

  const CommandRun refused = RunMiddleware(close);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(breach), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(books->Int("select l_init_date from viduzezad2__systeminfo"), today);
  EXPECT_TRUE(fs::is_empty(work));
  EXPECT_EQ(BackupState("2"), flagBefore);

  const CommandRun forced = RunMiddleware(Join(close, {"--force"}));
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.err.find(breach), std::string::npos) << forced.err;
  EXPECT_EQ(books->Int("select l_init_date from viduzezad2__systeminfo"), next);
  EXPECT_EQ(BackupState("2"), "1");
  const fs::path copy = work / ("lumwin-" + std::to_string(today) + "-close" +
                                (GetParam() == mwdb::Backend::SQLite ? ".db" : ".dump"));
  ASSERT_TRUE(fs::exists(copy)) << forced.out;
  RestoreTarget target(GetParam());
  const CommandRun restored = RunMiddleware(Join({"restore", copy.string()}, BooksArgs(target.Where())));
  EXPECT_EQ(restored.status, 1) << restored.err;
  EXPECT_NE(restored.out.find("link " + link.project + "/" + link.account + ": available cash -"), std::string::npos)
      << restored.out;
}

INSTANTIATE_TEST_SUITE_P(Backends, Backup, ::testing::Values(mwdb::Backend::SQLite, mwdb::Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<mwdb::Backend>& info) {
                           return std::string(info.param == mwdb::Backend::SQLite ? "SQLite" : "PostgreSQL");
                         });

}  // namespace
}  // namespace lum::mw::testing
