// A PostgreSQL primary with a synchronous streaming standby, both private
// clusters of scripts/pg-cluster, and one `middleware serve` given both in a
// multi-host connection string with target_session_attrs=read-write. In the
// middle of a burst of keyed deposits the standby stops receiving for a
// moment, the primary is stopped as in a crash and the standby promoted: the
// middleware finds the new primary by itself,
// each client sends a deposit whose answer it did not get again with the
// same key, and the books on the new primary hold every deposit exactly
// once, with the serial its client was told, and nothing else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "books_fixture.h"
#include "middleware/db/database.h"
#include "protocol/error.h"
#include "serve_process.h"

namespace lum::mw::testing {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct Shell {
  int status = -1;
  std::string output;  // stdout and stderr
};

// Runs scripts/pg-cluster with `args` and waits for it.
Shell PgCluster(const std::string& args) {
  Shell s;
  FILE* p = ::popen((std::string(LUM_PG_CLUSTER) + " " + args + " 2>&1").c_str(), "r");
  if (!p) return s;
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) s.output.append(buffer, n);
  const int status = ::pclose(p);
  s.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return s;
}

class Failover : public ::testing::Test {
 protected:
  void SetUp() override {
    // A run killed before its end left its clusters running: stopped and
    // deleted here.
    for (const auto& entry : std::filesystem::directory_iterator("/tmp")) {
      const std::string name = entry.path().filename().string();
      int pid = 0;
      if (std::sscanf(name.c_str(), "lumfailover-%d-", &pid) == 1 && pid > 0 && ::kill(pid, 0) != 0 &&
          errno == ESRCH)
        RemoveCluster(entry.path().string());
    }
    const std::string base = "/tmp/lumfailover-" + std::to_string(::getpid());
    primary_ = base + "-primary";
    standby_ = base + "-standby";
  }
  void TearDown() override {
    server_.reset();
    for (const auto& dir : {standby_, primary_}) RemoveCluster(dir);
  }
  static void RemoveCluster(const std::string& dir) {
    PgCluster("stop " + dir);
    std::filesystem::remove_all(dir);
  }

  std::string primary_, standby_;
  std::unique_ptr<ServeProcess> server_;
};

// The booking of one client: a deposit on the link whose remark and batch
// key are `key`.
Answer Deposit(TCommClient& client, std::int32_t today, const std::string& key, const std::string& amount) {
  return Call(client, 6356, {{"l_business_date", std::to_string(today)}, {"l_project_id", "11"},
                             {"vc_contract_id", ""}, {"l_workgroup_id", "10001"}, {"l_busin_flag", "20300"},
                             {"en_occur_balance", amount}, {"l_order", "0"}, {"l_insert_flag", "1"},
                             {"vc_remark", key}, {"error_info", ""}, {"vc_batch_key", key}});
}

TEST_F(Failover, AcknowledgedBookingsSurviveThePromotionOfASynchronousStandbyOnce) {
  Shell started = PgCluster("start " + primary_ + " --throwaway");
  if (started.status != 0 && started.output.find("not installed") != std::string::npos)
    GTEST_SKIP() << "no PostgreSQL server on this machine: " << started.output;
  ASSERT_EQ(started.status, 0) << started.output;
  const std::string database = " dbname=lumwin user=lumwin";
  const auto on = [&](const std::string& dir) {
    return mwdb::ConnectionDescription{mwdb::Backend::PostgreSQL, {}, "host=" + dir + database};
  };
  const std::string link = "from viduzezad2__projectgroup where l_project_id = 11 and l_workgroup_id = 10001";
  std::int32_t today = 0;
  double balanceBefore = 0;
  std::int64_t linesBefore = 0;
  {
    auto books = mwdb::Database::Open(on(primary_), true);
    mwdb::CreateSchema(books);
    mwdb::GenerateDemo(books, {});
    today = static_cast<std::int32_t>(
        mwdb::QueryInt(books.Handle(), "select l_init_date from viduzezad2__systeminfo").value_or(0));
    mwdb::Statement balance(books.Handle(), "select en_current_balance " + link);
    ASSERT_TRUE(balance.Step());
    balanceBefore = balance.Real(0);
    linesBefore = mwdb::QueryInt(books.Handle(), "select count(*) from viduzezad2__currents").value_or(0);
  }
  Shell standby = PgCluster("start-standby " + standby_ + " --primary " + primary_ + " --sync --throwaway");
  ASSERT_EQ(standby.status, 0) << standby.output;
  const pid_t receiver = static_cast<pid_t>(
      mwdb::QueryInt(mwdb::Database::Open(on(standby_)).Handle(), "select pid from pg_stat_wal_receiver").value_or(0));
  ASSERT_GT(receiver, 0);

  // The reply of the 10th deposit, committed on both clusters, is lost on
  // its way; its client sends it again only once the standby is promoted.
  ::setenv("LUM_TEST_LOSE_REPLY", "6356:10", 1);
  server_ = std::make_unique<ServeProcess>(mwdb::ParseConnectionDescription(
      "postgresql:host=" + primary_ + "," + standby_ + database + " target_session_attrs=read-write"));
  ::unsetenv("LUM_TEST_LOSE_REPLY");
  auto newClient = [&] {
    auto c = std::make_unique<TCommClient>();
    c->SetServer("127.0.0.1", server_->Port());
    c->SetCredentials(1001, "demo1001", 1);
    return c;
  };

  // Every client books its deposits one after the other, sending each again
  // with its key until it is answered; a refusal of the business is a fault.
  // A client whose connection the middleware closed (the lost reply) waits
  // for the promotion before it sends again.
  constexpr int kClients = 8, kBookings = 12;
  struct Acknowledged {
    std::int64_t serial = 0;
    double amount = 0;
  };
  std::map<std::string, Acknowledged> acknowledged;
  std::set<std::string> whyUnanswered;
  std::mutex mutex;
  std::atomic<int> answered{0}, unanswered{0}, repeats{0};
  std::atomic<bool> promoted{false};
  const auto deadline = SteadyClock::now() + std::chrono::seconds(60);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      auto client = newClient();
      for (int k = 0; k < kBookings; ++k) {
        const std::string key = "failover-" + std::to_string(i) + "-" + std::to_string(k);
        const int cents = 100 + 17 * i + k;
        const std::string amount = std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) +
                                   std::to_string(cents % 10);
        for (;;) {
          Answer a;
          try {
            a = Deposit(*client, today, key, amount);
          } catch (const Error& e) {
            a.status = -1;
            a.text = e.what();
          }
          if (a.status == 0) {
            std::lock_guard lock(mutex);
            acknowledged[key] = {std::stoll(a.Get("l_serial_no")), cents / 100.0};
            if (a.Get("c_repeated") == "1") ++repeats;
            ++answered;
            break;
          }
          if (a.number > 1 || SteadyClock::now() > deadline) {
            ADD_FAILURE() << key << ": " << a.status << " " << a.number << " " << a.text;
            return;
          }
          ++unanswered;
          {
            std::lock_guard lock(mutex);
            whyUnanswered.insert(a.text.substr(0, 120));
          }
          while (a.status < 0 && !promoted && SteadyClock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
    });
  }
  while (answered < kClients * kBookings / 3 && SteadyClock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The standby stops receiving just before the crash: the deposits the
  // primary commits meanwhile wait for it, are answered to nobody and are
  // lost with the primary (asynchronously they would be answered and lost).
  ::kill(receiver, SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Shell crashed = PgCluster("stop " + primary_ + " --immediate");
  // Until the promotion no server takes writes: a sign-on is told that the
  // books cannot be reached, not refused as a wrong password.
  const Answer probe = Call(*newClient(), 6352,
                            {{"l_action_in", "1"}, {"l_floor", "1"}, {"l_date", std::to_string(today)},
                             {"vc_project_id", ""}, {"vc_workgroup_id", ""}, {"l_rowcount", "0"},
                             {"vc_position_str", ""}});
  ::kill(receiver, SIGCONT);
  Shell promotion = PgCluster("promote " + standby_);
  promoted = true;
  for (auto& c : clients) c.join();
  ASSERT_EQ(crashed.status, 0) << crashed.output;
  ASSERT_EQ(promotion.status, 0) << promotion.output;
  EXPECT_NE(probe.text.find("数据库暂时无法连接"), std::string::npos) << probe.status << " " << probe.text;
  for (const auto& why : whyUnanswered) {
    std::cout << "unanswered: " << why << "\n";
    // The database server's own words and the statements stay in the middleware.
    EXPECT_EQ(why.find("SQL"), std::string::npos) << why;
  }
  RecordProperty("unanswered_tries", unanswered.load());
  ASSERT_EQ(acknowledged.size(), static_cast<std::size_t>(kClients * kBookings));
  EXPECT_GE(repeats.load(), 1);

  // The same middleware serves from the new primary: as many requests at
  // once as its pool has connections, each answered at the first try, so
  // no connection to the stopped primary is handed out any more. They are
  // the data checks 6352 and 6353, which find the books clean.
  std::vector<std::thread> checks;
  for (int i = 0; i < mwdb::kDefaultPoolSize; ++i) {
    checks.emplace_back([&, i] {
      auto client = newClient();
      const int fn = i % 2 ? 6353 : 6352;
      const std::string level = i % 4 < 2 ? "1" : "2";
      Answer a = Call(*client, static_cast<std::int16_t>(fn),
                      {{"l_action_in", fn == 6352 ? "1" : "2"}, {"l_floor", level}, {"l_date", std::to_string(today)},
                       {"vc_project_id", ""}, {"vc_workgroup_id", ""}, {"l_rowcount", "0"}, {"vc_position_str", ""}});
      ASSERT_EQ(a.status, 0) << fn << ": " << a.text;
      EXPECT_EQ(a.reply->GetSection(0).RowCount(), 0) << fn << " level " << level;
    });
  }
  for (auto& c : checks) c.join();

  // The books on the new primary: each deposit once, under the serial its
  // client was told, and no line that no client was answered for.
  auto books = mwdb::Database::Open(on(standby_));
  EXPECT_EQ(mwdb::QueryInt(books.Handle(), "select pg_is_in_recovery()::int"), 0);
  double sum = 0;
  for (const auto& [key, booked] : acknowledged) {
    mwdb::Statement line(books.Handle(),
                         "select count(*), min(l_serial_no), min(en_occur_balance) from viduzezad2__currents "
                         "where vc_summary = ?");
    line.Bind(1, key);
    ASSERT_TRUE(line.Step());
    EXPECT_EQ(line.Int(0), 1) << key;
    EXPECT_EQ(line.Int(1), booked.serial) << key;
    EXPECT_DOUBLE_EQ(line.Real(2), booked.amount) << key;
    sum += booked.amount;
  }
  EXPECT_EQ(mwdb::QueryInt(books.Handle(), "select count(*) from viduzezad2__currents"),
            linesBefore + static_cast<std::int64_t>(acknowledged.size()));
  EXPECT_EQ(mwdb::QueryInt(books.Handle(), "select count(distinct l_serial_no) from viduzezad2__currents"),
            mwdb::QueryInt(books.Handle(), "select count(*) from viduzezad2__currents"));
  mwdb::Statement balance(books.Handle(), "select en_current_balance " + link);
  ASSERT_TRUE(balance.Step());
  EXPECT_NEAR(balance.Real(0), balanceBefore + sum, 0.001);
  for (int level : {1, 2}) {
    EXPECT_TRUE(CashCheck(books.Handle(), level, today, true).empty()) << level;
    EXPECT_TRUE(StockCheck(books.Handle(), level, today, true).empty()) << level;
  }
}

}  // namespace
}  // namespace lum::mw::testing
