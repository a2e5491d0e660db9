/*
 * Tests InitDay, the daily close that moves the business date. It archives the day's positions,
 * journals and summaries into the lumwinhis2 tables under the old date, empties the day tables and
 * sets begin figures to current. It also refuses bad dates and releases expired freezes. Each test
 * copies the shared demo's database file into its own TempDir in SetUp, so InitDay's writes never
 * reach the shared copy and the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "demo_fixture.h"
#include "middleware/db/database.h"
#include "middleware/db/sql.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "temp_dir.h"

namespace lum::mwdb {
namespace {

using testing::TempDir;

// Each test works on its own copy of the shared demo database.
class InitDayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the database file is copied, before the copy is opened, so the new Database sees
    // exactly the demo's content.
    std::filesystem::copy_file(std::filesystem::path(testing::SharedDemoDir()) / kDatabaseFile,
                               std::filesystem::path(dir_.path()) / kDatabaseFile);
    db_ = std::make_unique<Database>(Database::Open(dir_.path()));
    // Every archive expectation below is keyed by this starting business date.
    oldDate_ = static_cast<std::int32_t>(*Q("SELECT l_init_date FROM viduzezad2__systeminfo"));
  }
  std::optional<std::int64_t> Q(const std::string& sql) { return QueryInt(db_->Handle(), sql); }
  // The starting date as text, for splicing into the SQL.
  std::string Old() const { return std::to_string(oldDate_); }

  // dir_ is declared before db_, so db_ is destroyed first and the database closes before its
  // directory goes.
  TempDir dir_;
  std::unique_ptr<Database> db_;
  std::int32_t oldDate_ = 0;
};

TEST_F(InitDayTest, ArchivesTheDayAndMovesTheDates) {
  // Taken before the close, to compare with what is archived under the old date.
  const auto positions = Q("SELECT count(*) FROM viduzezad2__groupholderstock");
  const auto journal = Q("SELECT count(*) FROM viduzezad2__currents");
  ASSERT_GT(*journal, 0);
  const std::int32_t today = TodayInt();
  InitDay(*db_, today);
  // The new date becomes the init date, and the old one moves to l_lastinit_date.
  EXPECT_EQ(Q("SELECT l_init_date FROM viduzezad2__systeminfo"), today);
  EXPECT_EQ(Q("SELECT l_lastinit_date FROM viduzezad2__systeminfo"), oldDate_);
  // The reference counts in this array are computed after InitDay has run, so they also check that
  // the close leaves stockcodes, workgroup, project and the current share amounts unchanged.
  struct Case {
    std::string sql;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"SELECT count(*) FROM lumwinhis2__groupholderstock WHERE l_date = " + Old(), positions},
      {"SELECT count(*) FROM lumwinhis2__currents WHERE l_date = " + Old(), journal},
      {"SELECT count(*) FROM viduzezad2__currents", 0},
      {"SELECT count(*) FROM viduzezad2__stockcurrents", 0},
      {"SELECT count(*) FROM viduzezad2__entrusts", 0},
      {"SELECT count(*) FROM lumwinhis2__stockcodes WHERE l_date = " + Old(),
       Q("SELECT count(*) FROM viduzezad2__stockcodes")},
      {"SELECT count(*) FROM lumwinhis2__groupasset WHERE l_date = " + Old(),
       Q("SELECT count(*) FROM viduzezad2__workgroup")},
      {"SELECT count(*) FROM lumwinhis2__projectasset2 WHERE l_date = " + Old(),
       Q("SELECT count(*) FROM viduzezad2__project")},
      {"SELECT sum(l_current_amount) FROM lumwinhis2__projectstock WHERE l_date = " + Old(),
       Q("SELECT sum(l_current_amount) FROM viduzezad2__groupholderstock")},
      {"SELECT sum(l_current_amount) FROM lumwinhis2__groupstock WHERE l_date = " + Old(),
       Q("SELECT sum(l_current_amount) FROM viduzezad2__groupholderstock")},
      {"SELECT count(*) FROM lumwinhis2__projectstockyear WHERE l_date = " + Old(),
       Q("SELECT count(*) FROM lumwinhis2__projectstock WHERE l_date = " + Old())},
      // begin figures := current
      {"SELECT count(*) FROM viduzezad2__groupasset WHERE en_begin_balance <> en_current_balance", 0},
      {"SELECT count(*) FROM viduzezad2__projectgroup WHERE en_begin_balance <> en_current_balance", 0},
      {"SELECT count(*) FROM viduzezad2__groupholderstock WHERE l_begin_amount <> l_current_amount OR "
       "l_presale_amount <> 0",
       0},
  };
  for (const auto& c : cases) EXPECT_EQ(Q(c.sql), c.expected) << c.sql;
}

TEST_F(InitDayTest, SameDateDoesNothingAndEarlierDatesAreRefused) {
  const auto history = Q("SELECT count(*) FROM lumwinhis2__groupholderstock");
  // Closing onto the date already in force must archive nothing and move nothing.
  InitDay(*db_, oldDate_);
  EXPECT_EQ(Q("SELECT count(*) FROM lumwinhis2__groupholderstock"), history);
  EXPECT_EQ(Q("SELECT l_init_date FROM viduzezad2__systeminfo"), oldDate_);
  const auto last = Q("SELECT l_lastinit_date FROM viduzezad2__systeminfo");
  // An earlier day, a date that does not exist (February 31) and zero must all throw, and none of
  // them may change the dates or the history.
  for (std::int32_t bad : {oldDate_ - 1, 20240231, 0}) {
    EXPECT_THROW(InitDay(*db_, bad), Error) << bad;
  }
  EXPECT_EQ(Q("SELECT l_init_date FROM viduzezad2__systeminfo"), oldDate_);
  EXPECT_EQ(Q("SELECT l_lastinit_date FROM viduzezad2__systeminfo"), last);
  EXPECT_EQ(Q("SELECT count(*) FROM lumwinhis2__groupholderstock"), history);
}

// A freeze that ends before the new day is released on every level and
// moves to history; the freezes still in force stay.
TEST_F(InitDayTest, ReleasesFreezesThatExpire) {
  Conn* h = db_->Handle();
  // Takes the earliest freeze still in force (flag '1') in date and serial order, so the choice is
  // the same on every run.
  Statement st(h, "SELECT l_date, l_serial_no, l_project_id, l_workgroup_id, en_bail_balance FROM "
                  "viduzezad2__projectcashfrozendetail WHERE c_cash_back_flag = '1' ORDER BY l_date, l_serial_no");
  ASSERT_TRUE(st.Step());
  const std::string key = "l_date = " + st.Text(0) + " AND l_serial_no = " + st.Text(1);
  const std::string link = "l_project_id = " + st.Text(2) + " AND l_workgroup_id = " + st.Text(3);
  const std::string group = "l_workgroup_id = " + st.Text(3);
  const double amount = st.Real(4);
  // Resets the reading statement before the UPDATE and InitDay write to the same table.
  st.Reset();
  // Backdating this freeze's expiry to the old date makes it end before the new day, so the close
  // must release it.
  Exec(h, "UPDATE viduzezad2__projectcashfrozendetail SET l_cash_expire_date = " + Old() + " WHERE " + key);
  auto frozen = [&](const std::string& sql) {
    Statement f(h, sql);
    f.Step();
    return f.Real(0);
  };
  const double linkBefore = frozen("SELECT en_frozen_balance FROM viduzezad2__projectgroup WHERE " + link);
  const double groupBefore = frozen("SELECT en_frozen_balance FROM viduzezad2__groupasset WHERE " + group);
  // Records flagged '1' or '3' are counted before the close; afterwards exactly one fewer must
  // remain.
  const auto inForce = Q("SELECT count(*) FROM viduzezad2__projectcashfrozendetail WHERE c_cash_back_flag IN ('1','3')");
  InitDay(*db_, TodayInt());
  // Both levels drop by exactly the bail amount. Example: 500 frozen with a bail of 200 leaves
  // 300.
  EXPECT_DOUBLE_EQ(frozen("SELECT en_frozen_balance FROM viduzezad2__projectgroup WHERE " + link), linkBefore - amount);
  EXPECT_DOUBLE_EQ(frozen("SELECT en_frozen_balance FROM viduzezad2__groupasset WHERE " + group), groupBefore - amount);
  EXPECT_EQ(Q("SELECT count(*) FROM lumwinhis2__projectcashfrozendetail WHERE " + key), 1);
  EXPECT_EQ(Q("SELECT count(*) FROM viduzezad2__projectcashfrozendetail WHERE " + key), 0);
  // No record flagged '2' or '4' may stay in the live table after the close.
  EXPECT_EQ(Q("SELECT count(*) FROM viduzezad2__projectcashfrozendetail WHERE c_cash_back_flag IN ('2','4')"), 0);
  EXPECT_EQ(Q("SELECT count(*) FROM viduzezad2__projectcashfrozendetail"), *inForce - 1);
}

}  // namespace
}  // namespace lum::mwdb
