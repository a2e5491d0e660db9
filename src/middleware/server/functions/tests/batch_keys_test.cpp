// The key table of keyed batch bookings in the schema, on both backends:
// the daily initialisation keeps a key for 30 days after its business date,
// and a database made before the table existed serves bookings without a
// key and fails keyed ones with a text that says why.
#include <gtest/gtest.h>

#include <chrono>

#include "books_fixture.h"
#include "middleware/db/database.h"
#include "protocol/clock.h"

namespace lum::mw::testing {
namespace {

std::string S(std::int64_t v) { return std::to_string(v); }

// `date` (YYYYMMDD) moved by `days` calendar days.
class BatchKeys : public ::testing::TestWithParam<mwdb::Backend> {
 protected:
  void SetUp() override {
    if (!books.Ready()) GTEST_SKIP() << kNoPostgres;
    client = books.Client();
    account = S(books.Int("select g.l_workgroup_id from viduzezad2__projectgroup g join viduzezad2__workgroup w on "
                          "w.l_workgroup_id = g.l_workgroup_id where g.l_project_id = 11 and w.c_workgroup_status = "
                          "'1' order by 1 limit 1"));
  }
  Answer Deposit(const std::string& key) {
    Fields f = {{"l_business_date", S(today)}, {"l_project_id", "11"},   {"vc_contract_id", ""},
                {"l_workgroup_id", account},   {"l_busin_flag", "20300"}, {"en_occur_balance", "2.50"},
                {"l_order", "0"},              {"l_insert_flag", "1"},    {"vc_remark", "批量"},
                {"error_info", ""}};
    if (!key.empty()) f.emplace_back("vc_batch_key", key);
    return Call(*client, 6356, f);
  }
  std::int64_t Lines() { return books.Int("select count(*) from viduzezad2__currents"); }
  std::int64_t Keys(const std::string& key) {
    return books.Int("select count(*) from lumwinsql2__batchkeys where vc_batch_key = '" + key + "'");
  }

  BooksServer books{GetParam()};
  std::unique_ptr<TCommClient> client;
  std::string account;
  const std::int32_t today = Days().today;
};

TEST_P(BatchKeys, TheDailyInitialisationDropsKeysOlderThanThirtyDays) {
  ASSERT_EQ(Deposit("today").status, 0);
  const std::int32_t next = AddDays(today, 1);
  for (const auto& [key, date] : {std::pair{"kept", AddDays(next, -30)}, std::pair{"dropped", AddDays(next, -31)}})
    mwdb::Exec(books.Db(), "insert into lumwinsql2__batchkeys (vc_batch_key, l_date, l_function, l_op_code, "
                           "l_serial_no) values ('" + std::string(key) + "', " + S(date) + ", 6356, 1001, 1)");
  auto db = mwdb::Database::Open(books.Where());
  mwdb::InitDay(db, next);
  EXPECT_EQ(Keys("today"), 1);
  EXPECT_EQ(Keys("kept"), 1);
  EXPECT_EQ(Keys("dropped"), 0);
  // A kept key still answers its repeat after the new day began.
  const std::int64_t lines = Lines();
  const Answer again = Deposit("today");
  ASSERT_EQ(again.status, 0) << again.text;
  EXPECT_EQ(again.Get("c_repeated"), "1");
  EXPECT_EQ(Lines(), lines);
}

TEST_P(BatchKeys, ADatabaseWithoutTheKeyTableFailsKeyedBookingsOnly) {
  mwdb::Exec(books.Db(), "drop table lumwinsql2__batchkeys");
  const std::int64_t lines = Lines();
  const Answer keyed = Deposit("k1");
  EXPECT_EQ(keyed.status, 1);
  EXPECT_NE(keyed.text.find("批次键表"), std::string::npos) << keyed.text;
  EXPECT_EQ(Lines(), lines);
  const Answer plain = Deposit("");
  ASSERT_EQ(plain.status, 0) << plain.text;
  EXPECT_EQ(Lines(), lines + 1);
  auto db = mwdb::Database::Open(books.Where());
  EXPECT_NO_THROW(mwdb::InitDay(db, AddDays(today, 1)));
}

INSTANTIATE_TEST_SUITE_P(Backends, BatchKeys, ::testing::Values(mwdb::Backend::SQLite, mwdb::Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<mwdb::Backend>& info) {
                           return std::string(info.param == mwdb::Backend::SQLite ? "SQLite" : "PostgreSQL");
                         });

}  // namespace
}  // namespace lum::mw::testing
