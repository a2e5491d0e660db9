// Two middleware servers on the same books, several clients each booking
// on one account at once: no booking is lost or applied twice and no
// journal serial is handed out twice. On PostgreSQL the servers' write
// transactions conflict and are run again; on SQLite they take turns.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "books_fixture.h"

namespace lum::mw::testing {
namespace {

class TwoServers : public ::testing::TestWithParam<mwdb::Backend> {};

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
  const std::string day = std::to_string(Days().today);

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
        Answer a = Call(*client, 6356, {{"l_business_date", day}, {"l_project_id", "11"}, {"vc_contract_id", ""},
                                        {"l_workgroup_id", "10001"}, {"l_busin_flag", "20300"},
                                        {"en_occur_balance", "1.25"}, {"l_order", "0"}, {"l_insert_flag", "1"},
                                        {"vc_remark", "并发"}, {"error_info", ""}});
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

  // A booking that lost every retry to the others is refused whole; any
  // other refusal is a fault.
  EXPECT_GT(booked.load(), 0);
  for (const auto& f : failures)
    EXPECT_NE(f.find("serialize"), std::string::npos) << "refused: " << f;
  RecordProperty("refused_after_retries", static_cast<int>(failures.size()));
  EXPECT_DOUBLE_EQ(books.Real("select en_current_balance " + link), before + 1.25 * booked.load());
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__currents"), lines + booked.load());
  EXPECT_EQ(books.Int("select count(distinct l_serial_no) from viduzezad2__currents"),
            books.Int("select count(*) from viduzezad2__currents"));
}

INSTANTIATE_TEST_SUITE_P(Backends, TwoServers, ::testing::Values(mwdb::Backend::SQLite, mwdb::Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<mwdb::Backend>& info) {
                           return std::string(info.param == mwdb::Backend::SQLite ? "SQLite" : "PostgreSQL");
                         });

}  // namespace
}  // namespace lum::mw::testing
