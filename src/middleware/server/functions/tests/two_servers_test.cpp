// Two middleware servers on the same books, several clients each booking
// on one account at once: no booking is lost or applied twice and no
// journal serial is handed out twice. On PostgreSQL the servers' write
// transactions conflict and are run again; on SQLite they take turns.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "books_fixture.h"
#include "serve_process.h"
#include "protocol/error.h"

namespace lum::mw::testing {
namespace {

class TwoServers : public ::testing::TestWithParam<mwdb::Backend> {};

// One cash booking of 1.25 on account 10001 in project 11.
Answer BookCash(TCommClient& client) {
  return Call(client, 6356, {{"l_business_date", std::to_string(Days().today)}, {"l_project_id", "11"},
                             {"vc_contract_id", ""}, {"l_workgroup_id", "10001"}, {"l_busin_flag", "20300"},
                             {"en_occur_balance", "1.25"}, {"l_order", "0"}, {"l_insert_flag", "1"},
                             {"vc_remark", "并发"}, {"error_info", ""}});
}

TEST_P(TwoServers, ConcurrentBookingsOnOneAccountLoseNothingAndShareNoSerial) {
  BooksServer books(GetParam());
  if (!books.Ready()) GTEST_SKIP() << kNoPostgres;
  ServerOptions o;
  o.where = books.Where();
  o.log = false;
  Server second(o);
  RegisterBuiltinFunctions(second);
  RegisterBusinessFunctions(second);
  second.Start();

  const std::string link = "from viduzezad2__projectgroup where l_project_id = 11 and l_workgroup_id = 10001";
  const double before = books.Real("select en_current_balance " + link);
  const std::int64_t lines = books.Int("select count(*) from viduzezad2__currents");

  constexpr int kClients = 6, kBookings = 8;
  std::atomic<int> booked{0};
  std::vector<std::string> failures;
  std::mutex failuresMutex;
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      auto client = books.Client();
      if (i % 2) client->SetServer("127.0.0.1", second.Port());
      for (int k = 0; k < kBookings; ++k) {
        Answer a = BookCash(*client);
        if (a.status == 0) {
          ++booked;
        } else {
          std::lock_guard lock(failuresMutex);
          failures.push_back(a.text);
        }
      }
    });
  }
  for (auto& c : clients) c.join();
  second.Stop();

  // A booking that lost every retry to the others is refused whole as
  // "database busy"; any other refusal is a fault.
  EXPECT_GT(booked.load(), 0);
  for (const auto& f : failures)
    EXPECT_NE(f.find("数据库繁忙"), std::string::npos) << "refused: " << f;
  RecordProperty("refused_after_retries", static_cast<int>(failures.size()));
  EXPECT_DOUBLE_EQ(books.Real("select en_current_balance " + link), before + 1.25 * booked.load());
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__currents"), lines + booked.load());
  EXPECT_EQ(books.Int("select count(distinct l_serial_no) from viduzezad2__currents"),
            books.Int("select count(*) from viduzezad2__currents"));
}

// Operator-log lines (numbered per day) written through both servers at
// once: each answered line is stored once, with a serial of its own that
// follows the day's highest already stored.
TEST_P(TwoServers, LogLinesFromBothServersFollowTheDaysHighestAndShareNoSerial) {
  BooksServer books(GetParam());
  if (!books.Ready()) GTEST_SKIP() << kNoPostgres;
  ServerOptions o;
  o.where = books.Where();
  o.log = false;
  Server second(o);
  RegisterBuiltinFunctions(second);
  RegisterBusinessFunctions(second);
  second.Start();

  const std::string today = "from viduzezad2__oplog where l_date = " +
                            std::to_string(books.Int("select l_init_date from viduzezad2__systeminfo"));
  const std::int64_t highest = books.Int("select coalesce(max(l_serial_no), 0) " + today);
  const std::int64_t lines = books.Int("select count(*) " + today);
  constexpr int kClients = 4, kLines = 10;
  std::atomic<int> written{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      auto client = books.Client();
      if (i % 2) client->SetServer("127.0.0.1", second.Port());
      for (int k = 0; k < kLines; ++k) {
        Answer a = Call(*client, 6105, {{"l_branch_id", "1"}, {"l_project_id", "0"}, {"l_workgroup_id", "0"},
                                        {"l_busin_flag", "13616"}, {"tx_detail", "并发日志"}, {"vc_summary", "测试"}});
        if (a.status == 0) ++written;
        else ADD_FAILURE() << a.text;
      }
    });
  }
  for (auto& c : clients) c.join();
  second.Stop();

  EXPECT_EQ(written.load(), kClients * kLines);
  EXPECT_EQ(books.Int("select count(*) " + today), lines + written.load());
  EXPECT_EQ(books.Int("select count(distinct l_serial_no) " + today), lines + written.load());
  EXPECT_EQ(books.Int("select min(l_serial_no) " + today + " and l_serial_no > " + std::to_string(highest)),
            highest + 1);
}

// A middleware process killed in the middle of bookings leaves every booking
// whole or absent (each adds one journal line and its amount to the
// balance in one transaction), and the server beside it goes on serving.
TEST_P(TwoServers, AProcessKilledWhileBookingLeavesNothingHalfApplied) {
  BooksServer books(GetParam());
  if (!books.Ready()) GTEST_SKIP() << kNoPostgres;
  ServeProcess victim(books.Where());
  const std::string link = "from viduzezad2__projectgroup where l_project_id = 11 and l_workgroup_id = 10001";
  const double before = books.Real("select en_current_balance " + link);
  const std::int64_t lines = books.Int("select count(*) from viduzezad2__currents");

  std::atomic<bool> stop{false}, killed{false};
  std::atomic<int> afterKill{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 4; ++i) {
    clients.emplace_back([&, i] {
      auto client = books.Client();
      if (i % 2) client->SetServer("127.0.0.1", victim.Port());
      while (!stop) {
        try {
          Answer a = BookCash(*client);
          if (a.status < 0 && i % 2) return;  // the victim is gone
          if (a.status == 0 && killed && i % 2 == 0) ++afterKill;
        } catch (const Error&) {
          if (i % 2) return;
          throw;
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  victim.Kill();
  killed = true;
  for (int i = 0; i < 100 && afterKill < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop = true;
  for (auto& c : clients) c.join();

  EXPECT_GE(afterKill.load(), 3);
  const std::int64_t booked = books.Int("select count(*) from viduzezad2__currents") - lines;
  EXPECT_GT(booked, 0);
  EXPECT_DOUBLE_EQ(books.Real("select en_current_balance " + link), before + 1.25 * static_cast<double>(booked));
  EXPECT_EQ(books.Int("select count(distinct l_serial_no) from viduzezad2__currents"),
            books.Int("select count(*) from viduzezad2__currents"));
  for (int level : {1, 2}) EXPECT_TRUE(CashCheck(books.Db(), level, Days().today, true).empty()) << level;
}

INSTANTIATE_TEST_SUITE_P(Backends, TwoServers, ::testing::Values(mwdb::Backend::SQLite, mwdb::Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<mwdb::Backend>& info) {
                           return std::string(info.param == mwdb::Backend::SQLite ? "SQLite" : "PostgreSQL");
                         });

}  // namespace
}  // namespace lum::mw::testing
