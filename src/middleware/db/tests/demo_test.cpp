/*
 * Checks the demo generator end to end. The same seed gives identical tables and another seed does
 * not. The generated books keep the ledger identities between account, project and branch levels,
 * and the rows the windows and scripts look for are present. The seeded operators sign on with
 * their passwords, and a refused password leaves no operators and no schema change behind.
 * Read-only tests open the database built once by SharedDemoDir; tests that generate or refuse
 * their own data each use a fresh TempDir, so they never touch the shared copy.
 */
#include <gtest/gtest.h>

#include "demo_fixture.h"
#include "middleware/db/database.h"
#include "middleware/db/password.h"
#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "temp_dir.h"

namespace lum::mwdb {
namespace {

using testing::SharedDemoDir;
using testing::TempDir;

// A digest of every row of every table, in key order.
std::string ContentHash(Database& db) {
  // Cells are joined as text with a 0x1f separator after each cell and a newline after each row,
  // so "ab","c" and "a","bc" give different strings and so different digests.
  std::string all;
  for (const auto& t : SchemaTables()) {
    // A table whose key text is empty (first character is '\0') is read in rowid order, so every
    // table reads in a fixed order and the digest does not depend on scan order.
    Statement st(db.Handle(), "SELECT * FROM " + PhysicalName(t.db, t.name) + " ORDER BY " +
                                  (*t.key ? std::string(t.key) : std::string("rowid")));
    const int n = st.ColumnCount();
    while (st.Step()) {
      for (int i = 0; i < n; ++i) all += st.Text(i) + '\x1f';
      all += '\n';
    }
  }
  // The 32-byte digest is hex-encoded so two runs can be compared as plain strings.
  auto d = Sha256(all);
  return ToHex(std::string(d.begin(), d.end()));
}

TEST(Demo, SameSeedGivesTheSameContent) {
  TempDir a, b, c;
  // Each call builds a complete demo in its own directory: open with the create flag, create the
  // schema, generate with the given seed, then hash every table.
  auto build = [](const std::string& dir, std::uint64_t seed) {
    auto db = Database::Open(dir, true);
    CreateSchema(db);
    GenerateDemo(db, DemoOptions{seed, 0, "demo1001"});
    return ContentHash(db);
  };
  const std::string first = build(a.path(), 7);
  // The same seed 7 in a second directory must give the same digest, and seed 8 must give a
  // different one.
  EXPECT_EQ(first, build(b.path(), 7));
  EXPECT_NE(first, build(c.path(), 8));
  // Directory a already holds a demo, so this open without the create flag sees a filled schema,
  // and GenerateDemo must throw.
  auto db = Database::Open(a.path());
  EXPECT_THROW(GenerateDemo(db, DemoOptions{}), Error);  // only into an empty schema
}

// Each query counts the rows that break one rule of the books; all must be 0.
TEST(Demo, LedgerInvariantsHold) {
  // Opened on the shared build; these checks only read, so the one copy serves every test.
  auto db = Database::Open(SharedDemoDir());
  // Money identities allow a difference below half a cent (0.005), while share amounts must match
  // exactly. Example: an account showing 100.00 whose project-accounts sum to 99.99 differs by
  // 0.01 >= 0.005 and counts as one broken row.
  const char* checks[] = {
      // account cash = sum of its project-account cash (+ account-level freezes)
      "SELECT count(*) FROM viduzezad2__groupasset g WHERE abs(g.en_current_balance - (SELECT "
      "ifnull(sum(en_current_balance),0) FROM viduzezad2__projectgroup p WHERE p.l_workgroup_id = g.l_workgroup_id)) "
      ">= 0.005 OR abs(g.en_begin_balance - (SELECT ifnull(sum(en_begin_balance),0) FROM viduzezad2__projectgroup p "
      "WHERE p.l_workgroup_id = g.l_workgroup_id)) >= 0.005",
      "SELECT count(*) FROM viduzezad2__groupasset g WHERE abs(g.en_frozen_balance - (SELECT "
      "ifnull(sum(en_frozen_balance),0) FROM viduzezad2__projectgroup p WHERE p.l_workgroup_id = g.l_workgroup_id) - "
      "(SELECT ifnull(sum(en_bail_balance),0) FROM viduzezad2__groupcashfrozendetail f WHERE f.l_workgroup_id = "
      "g.l_workgroup_id AND f.c_cash_back_flag = '1')) >= 0.005",
      // project cash = sum over its accounts; branch = sum over its projects
      "SELECT count(*) FROM viduzezad2__projectasset a WHERE abs(a.en_current_balance - (SELECT "
      "ifnull(sum(en_current_balance),0) FROM viduzezad2__projectgroup p WHERE p.l_project_id = a.l_project_id)) >= "
      "0.005 OR abs(a.en_frozen_balance - (SELECT ifnull(sum(en_frozen_balance),0) FROM viduzezad2__projectgroup p "
      "WHERE p.l_project_id = a.l_project_id)) >= 0.005",
      "SELECT count(*) FROM viduzezad2__branchasset b WHERE abs(b.en_current_balance - (SELECT "
      "ifnull(sum(a.en_current_balance),0) FROM viduzezad2__projectasset a JOIN viduzezad2__project p USING "
      "(l_project_id) WHERE p.l_branch_id = b.l_branch_id)) >= 0.005",
      // project-account freezes = the freeze records in force
      "SELECT count(*) FROM viduzezad2__projectgroup g WHERE abs(g.en_frozen_balance - (SELECT "
      "ifnull(sum(en_bail_balance),0) FROM viduzezad2__projectcashfrozendetail f WHERE f.l_project_id = "
      "g.l_project_id AND f.l_workgroup_id = g.l_workgroup_id AND f.c_cash_back_flag = '1')) >= 0.005",
      "SELECT count(*) FROM viduzezad2__groupholderstock h WHERE h.l_frozen_amount - (SELECT "
      "ifnull(sum(l_bail_amount),0) FROM viduzezad2__projectstockfrozendetail f WHERE f.l_project_id = "
      "h.l_project_id AND f.l_workgroup_id = h.l_workgroup_id AND f.vc_stockholder_id = h.vc_stockholder_id AND "
      "f.vc_stock_code = h.vc_stock_code AND f.c_bs = h.c_bs AND f.c_stock_back_flag = '1') - (SELECT "
      "ifnull(sum(l_current_frozen_amount - l_current_unfrozen_amount),0) FROM viduzezad2__stockfrozensummary s "
      "WHERE s.l_project_id = h.l_project_id AND s.l_workgroup_id = h.l_workgroup_id AND s.vc_stockholder_id = "
      "h.vc_stockholder_id AND s.vc_seat_no = h.vc_bind_seat AND s.c_exchange_type = h.c_exchange_type AND "
      "s.vc_stock_code = h.vc_stock_code AND s.l_busin_flag IN (40056, 40057)) <> 0 OR h.l_frozen_amount > "
      "h.l_current_amount OR h.l_unfrozen_amount > h.l_frozen_amount",
      // begin + today's journal = current, for cash and positions
      "SELECT count(*) FROM viduzezad2__projectgroup g WHERE abs(g.en_begin_balance + (SELECT "
      "ifnull(sum(en_occur_balance),0) FROM viduzezad2__currents c WHERE c.l_project_id = g.l_project_id AND "
      "c.l_workgroup_id = g.l_workgroup_id) - g.en_current_balance) >= 0.005",
      "SELECT count(*) FROM viduzezad2__groupholderstock h WHERE h.l_begin_amount + (SELECT "
      "ifnull(sum(l_occur_amount),0) FROM viduzezad2__stockcurrents c WHERE c.l_project_id = h.l_project_id AND "
      "c.l_workgroup_id = h.l_workgroup_id AND c.vc_stockholder_id = h.vc_stockholder_id AND c.vc_stock_code = "
      "h.vc_stock_code AND c.c_bs = h.c_bs) <> h.l_current_amount",
      // the last journal line of a project-account carries its balance
      "SELECT count(*) FROM viduzezad2__currents c JOIN viduzezad2__projectgroup g USING (l_project_id, "
      "l_workgroup_id) WHERE c.l_serial_no = (SELECT max(l_serial_no) FROM viduzezad2__currents d WHERE "
      "d.l_project_id = c.l_project_id AND d.l_workgroup_id = c.l_workgroup_id) AND c.en_post_balance <> "
      "g.en_current_balance",
      // history: project and account summaries = sums of the holder level of the same day
      "SELECT count(*) FROM lumwinhis2__projectstock s WHERE s.l_current_amount <> (SELECT sum(l_current_amount) "
      "FROM lumwinhis2__groupholderstock h WHERE h.l_date = s.l_date AND h.l_project_id = s.l_project_id AND "
      "h.vc_stock_code = s.vc_stock_code AND h.c_bs = s.c_bs)",
      "SELECT count(*) FROM lumwinhis2__groupstock s WHERE abs(s.en_untransfered_invest - (SELECT "
      "sum(en_untransfered_invest) FROM lumwinhis2__groupholderstock h WHERE h.l_date = s.l_date AND "
      "h.l_workgroup_id = s.l_workgroup_id AND h.vc_stock_code = s.vc_stock_code AND h.c_bs = s.c_bs)) >= 0.005",
      // every money figure is a whole cent
      "SELECT count(*) FROM viduzezad2__groupasset WHERE en_net_asset <> lum_round_money(en_net_asset)",
      "SELECT count(*) FROM lumwinhis2__projectasset WHERE en_current_balance <> lum_round_money(en_current_balance)",
  };
  // The SQL text is streamed on failure, so a nonzero count names the rule that broke.
  for (const char* sql : checks) EXPECT_EQ(QueryInt(db.Handle(), sql), 0) << sql;
}

// What the windows and scripts rely on finding in the demo.
TEST(Demo, HoldsTheShapeTheWindowsNeed) {
  auto db = Database::Open(SharedDemoDir());
  // The dates in systeminfo, futurescodes and jyr are compared with this integer as text, and its
  // first six digits select the rows of the current month.
  const std::string today = std::to_string(TodayInt());
  // atLeast is a lower bound, not an exact count, so the generator may add more rows without
  // breaking these cases.
  struct Case {
    std::string sql;
    std::int64_t atLeast;
  } cases[] = {
      {"SELECT count(*) FROM viduzezad2__systeminfo WHERE l_init_date < " + today +
           " AND l_lastinit_date < l_init_date",
       1},
      {"SELECT count(*) FROM viduzezad2__stockcodes", 200},
      {"SELECT count(DISTINCT c_stock_type) FROM viduzezad2__stockcodes WHERE c_stock_type IN ('4','6','A','C','5')", 5},
      {"SELECT count(*) FROM viduzezad2__futurescodes WHERE l_end_date < " + today, 1},
      {"SELECT count(*) FROM viduzezad2__futurescodes WHERE l_end_date >= " + today, 1},
      {"SELECT count(*) FROM viduzezad2__groupholderstock WHERE vc_stock_code like 'std%'", 1},
      {"SELECT count(DISTINCT l_branch_id) FROM viduzezad2__project", 3},
      {"SELECT count(DISTINCT c_exchange_type) FROM viduzezad2__seats", 2},
      {"SELECT count(*) FROM viduzezad2__departmentinfo WHERE c_department_kind = '0'", 1},
      {"SELECT count(*) FROM viduzezad2__stockholder WHERE vc_bind_seat = '' AND c_exchange_type <> '4'", 1},
      {"SELECT count(*) FROM viduzezad2__stockholderx", 1},
      {"SELECT count(*) FROM viduzezad2__projectgroup g JOIN viduzezad2__workgroup w USING (l_workgroup_id) "
       "WHERE w.c_workgroup_status <> '1'",
       1},
      {"SELECT count(*) FROM viduzezad2__oprights WHERE l_menu_id IN (2801, 2871) AND l_op_code = 1001", 2},
      {"SELECT count(*) FROM viduzezad2__oprights WHERE l_menu_id = 2801 AND l_op_code NOT IN (1001, 8888)", 2},
      {"SELECT count(*) FROM viduzezad2__switchset WHERE (l_key, l_value) IN (VALUES (1,9),(1,13),(1,15),(3,13),(4,21))",
       5},
      {"SELECT count(DISTINCT config_id) FROM viduzezad2__sysconfig WHERE config_id IN (1002,1007,9002,9005,9006)", 5},
      {"SELECT count(*) FROM viduzezad2__sysconfig WHERE config_id = 9002 AND l_branch_id = -1", 1},
      {"SELECT count(DISTINCT l_date) FROM lumwinhis2__groupholderstock", 5},
      {"SELECT count(*) FROM lumwinhis2__currents", 10},
      {"SELECT count(*) FROM viduzezad2__projectcashfrozendetail WHERE vc_summary = '备付金冻结'", 1},
      {"SELECT count(*) FROM viduzezad2__dictionary WHERE l_key = 1023 AND c_value = '!'", 1},
      {"SELECT count(*) FROM viduzezad2__businflags WHERE l_busin_flag IN (20400, 20402, 13616, 20135)", 4},
      {"SELECT count(*) FROM viduzezad2__jyr WHERE l_date like '" + today.substr(0, 6) + "%'", 15},
  };
  // value_or(-1) turns an empty result into -1, which fails every bound here because each bound is
  // at least 1.
  for (const auto& c : cases) EXPECT_GE(QueryInt(db.Handle(), c.sql).value_or(-1), c.atLeast) << c.sql;
}

TEST(Demo, OperatorsSignOnWithTheDocumentedPasswords) {
  auto db = Database::Open(SharedDemoDir());
  // The shared demo is built with DemoOptions{}, which gives operator 1001 the password
  // "demo1001". The other operators' passwords do not depend on that field.
  EXPECT_TRUE(CheckOperator(db, 1001, "demo1001").ok);
  EXPECT_TRUE(CheckOperator(db, 1002, "135790").ok);
  EXPECT_TRUE(CheckOperator(db, 1003, "24680").ok);
  EXPECT_TRUE(CheckOperator(db, 2001, "demo2001").ok);
  EXPECT_TRUE(CheckOperator(db, 8888, "admin8888").ok);
  EXPECT_FALSE(CheckOperator(db, 1009, "demo1009").ok);  // cancelled
  // A valid operator with another operator's password must be refused.
  EXPECT_FALSE(CheckOperator(db, 1001, "demo1002").ok);
}

TEST(Demo, DemoPasswordOverrideAndScale) {
  TempDir dir;
  auto db = Database::Open(dir.path(), true);
  CreateSchema(db);
  // The third option field replaces operator 1001's password; afterwards the default one no longer
  // signs on.
  GenerateDemo(db, DemoOptions{3, 0, "其它口令9"});
  EXPECT_TRUE(CheckOperator(db, 1001, "其它口令9").ok);
  EXPECT_FALSE(CheckOperator(db, 1001, "demo1001").ok);
  TempDir tooLong;
  auto db2 = Database::Open(tooLong.path(), true);
  CreateSchema(db2);
  // A 12-byte password is refused, and the count that follows shows the refused run leaves no
  // operator row.
  EXPECT_THROW(GenerateDemo(db2, DemoOptions{3, 0, "123456789012"}), Error);
  EXPECT_EQ(QueryInt(db2.Handle(), "SELECT count(*) FROM viduzezad2__operators"), 0);
}

// The generator writes with the indexes and rules set aside; afterwards, and
// after a refused run, every schema object is back at its place with its text.
TEST(Demo, LeavesEverySchemaObjectInPlace) {
  // Lists every sqlite_schema row with its rowid, type, name and SQL text, so an object that is
  // missing, changed, or back at another rowid alters the listing.
  auto objects = [](Database& db) {
    std::string all;
    Statement st(db.Handle(), "SELECT rowid, type, name, sql FROM sqlite_schema ORDER BY rowid");
    while (st.Step()) all += st.Text(0) + ' ' + st.Text(1) + ' ' + st.Text(2) + ' ' + st.Text(3) + '\n';
    return all;
  };
  // One run with an accepted password and one with a 12-byte password that GenerateDemo refuses;
  // both must leave the schema as CreateSchema made it.
  for (const char* password : {"demo1001", "123456789012"}) {
    SCOPED_TRACE(password);
    TempDir dir;
    auto db = Database::Open(dir.path(), true);
    CreateSchema(db);
    const std::string before = objects(db);
    // Makes sure there is at least one index before the comparison, so the test cannot pass on a
    // schema with nothing set aside.
    ASSERT_NE(before.find(" index "), std::string::npos);
    // The refusal is swallowed so that both runs reach the same comparison.
    try {
      GenerateDemo(db, DemoOptions{5, 0, password});
    } catch (const Error&) {
      // The refused password: the run is rolled back.
    }
    EXPECT_EQ(objects(db), before);
  }
}

}  // namespace
}  // namespace lum::mwdb
