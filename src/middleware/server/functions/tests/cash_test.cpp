// The cash windows' functions on the small demo: the negative-balance
// switch of 6356 and the asset group figures of the day (5175).
#include <gtest/gtest.h>

#include "books_fixture.h"
#include "middleware/db/schema.h"
#include "middleware/db/sql.h"

namespace lum::mw::testing {
namespace {

using mwdb::Cur;
using mwdb::His;

class CashWindows : public ::testing::Test {
 protected:
  CashWindows() {
    const OperableLink link = FirstOperableLink(books.Db());
    project = link.project;
    account = link.account;
  }
  double Available() const {
    return books.Real("select en_current_balance - en_frozen_balance + en_unfrozen_balance from " +
                      Cur("projectgroup") + " where l_project_id = " + project + " and l_workgroup_id = " + account);
  }
  Answer Withdraw(const std::string& amount) {
    return Call(*client, 6356, {{"l_business_date", "0"}, {"l_project_id", project}, {"vc_contract_id", ""},
                                {"l_workgroup_id", account}, {"l_busin_flag", "20301"}, {"en_occur_balance", amount},
                                {"l_order", "0"}, {"l_insert_flag", "1"}, {"vc_remark", "测试"}});
  }
  void Switch(const char* status) {
    mwdb::Exec(books.Db(), "update " + Cur("switchset") + " set c_status = '" + status +
                               "' where l_key = 1 and l_value = 15");
  }

  BooksServer books;
  std::unique_ptr<TCommClient> client = books.Client();
  std::string project, account;
};

// Off: taking out a cent more than is available is refused (1007). On: the
// movement books and the balance goes below zero.
TEST_F(CashWindows, TheNegativeBalanceSwitchDecidesAnOverdraft) {
  const double available = Available();
  const std::string over = std::to_string(mwdb::RoundMoney(available + 0.01));
  Switch("0");
  Answer a = Withdraw(over);
  EXPECT_EQ(a.number, 1007) << a.text;
  EXPECT_DOUBLE_EQ(Available(), available);

  Switch("1");
  a = Withdraw(over);
  ASSERT_EQ(a.status, 0) << a.text;
  EXPECT_GT(std::stoll(a.Get("l_serial_no")), 0);
  EXPECT_NEAR(Available(), -0.01, 1e-9);
}

// 5175 fills the day's table with each group's sums of its members'
// figures, replaces stale rows, and leaves the history table and the books
// alone.
TEST_F(CashWindows, AssetGroupFiguresAreTheMembersSums) {
  ASSERT_GT(books.Int("select count(*) from " + Cur("assetgroupmember")), 0);
  mwdb::Exec(books.Db(), "insert into " + Cur("assetgroupasset") +
                             " (l_assetgroup_id, en_current_balance) values (999999, 5)");
  const std::int64_t history = books.Int("select count(*) from " + His("assetgroupasset"));
  const double cash = books.Real("select total(en_current_balance) from " + Cur("groupasset"));
  const std::int64_t lines = books.Int("select count(*) from " + Cur("currents"));

  Answer a = lum::testing::Send(*client, 1, 5175, {{"version", "1"}});
  ASSERT_EQ(a.status, 0) << a.text;

  EXPECT_EQ(books.Int("select count(*) from " + Cur("assetgroupasset")),
            books.Int("select count(*) from " + Cur("assetgroupinfo")));
  EXPECT_EQ(books.Int("select count(*) from " + Cur("assetgroupasset") + " where l_assetgroup_id = 999999"), 0);
  for (const char* figure : {"en_current_balance", "en_frozen_balance", "en_stock_asset", "en_net_asset"}) {
    const std::string f = figure;
    EXPECT_EQ(books.Int("select count(*) from " + Cur("assetgroupasset") + " a where abs(a." + f +
                        " - (select total(g." + f + ") from " + Cur("assetgroupmember") + " m join " +
                        Cur("groupasset") + " g on g.l_workgroup_id = m.l_workgroup_id where m.l_assetgroup_id = "
                        "a.l_assetgroup_id)) > 0.000001"),
              0)
        << f;
  }
  EXPECT_GT(books.Real("select total(en_current_balance) from " + Cur("assetgroupasset")), 0);
  EXPECT_EQ(books.Int("select count(*) from " + His("assetgroupasset")), history);
  EXPECT_DOUBLE_EQ(books.Real("select total(en_current_balance) from " + Cur("groupasset")), cash);
  EXPECT_EQ(books.Int("select count(*) from " + Cur("currents")), lines);
}

// An archived day's move between projects of different branches carries the
// link's cash between the branches' rows, so each branch still sums its
// projects, and the account's share of the project-year positions.
TEST_F(CashWindows, AnArchivedMoveAcrossBranchesMovesTheBranchCash) {
  ASSERT_FALSE(Days().history.empty());
  const std::string day = std::to_string(Days().history.back());
  mwdb::Statement q(books.Db(),
                    "select g.l_project_id, g.l_workgroup_id, p.l_branch_id, (select min(o.l_project_id) from " +
                        Cur("project") + " o where o.l_branch_id <> p.l_branch_id and not exists (select 1 from " +
                        His("projectgroup") + " x where x.l_date = g.l_date and x.l_project_id = o.l_project_id and "
                        "x.l_workgroup_id = g.l_workgroup_id)) from " + His("projectgroup") + " g join " +
                        Cur("project") + " p on p.l_project_id = g.l_project_id join " + Cur("workgroup") +
                        " w on w.l_workgroup_id = g.l_workgroup_id where g.l_date = " + day +
                        " and w.c_workgroup_status = '1' and p.c_project_status = '1' and g.en_current_balance > 0 "
                        "order by g.l_project_id, g.l_workgroup_id");
  std::string from, acct, to;
  while (to.empty() && q.Step())
    if (q.Int(3) != 0) from = std::to_string(q.Int(0)), acct = std::to_string(q.Int(1)), to = std::to_string(q.Int(3));
  q.Reset();  // ends the read, so that later reads see the server's writes
  ASSERT_FALSE(to.empty()) << "no link to move to another branch";
  // Branch cash less the sum of its projects' cash, per branch of the day.
  auto gaps = [&] {
    mwdb::Statement g(books.Db(), "select b.l_branch_id, round(b.en_current_balance - (select total(a.en_current_balance) "
                                  "from " + His("projectasset") + " a join " + Cur("project") + " p on p.l_project_id = "
                                  "a.l_project_id where a.l_date = b.l_date and p.l_branch_id = b.l_branch_id), 2) from " +
                                  His("branchasset") + " b where b.l_date = " + day + " order by 1");
    std::vector<std::pair<std::int64_t, double>> out;
    while (g.Step()) out.emplace_back(g.Int(0), g.Real(1));
    return out;
  };
  const auto before = gaps();
  // The project-year figures of both projects, and the account's quantity.
  auto year = [&](const std::string& project, const char* column) {
    return books.Real("select total(" + std::string(column) + ") from " + His("projectstockyear") +
                      " where l_date = " + day + " and l_project_id = " + project);
  };
  const double held = books.Real("select total(l_current_amount) from " + His("groupholderstock") +
                                 " where l_date = " + day + " and l_project_id = " + from + " and l_workgroup_id = " +
                                 acct);
  const double sourceAmount = year(from, "l_current_amount"), destAmount = year(to, "l_current_amount");
  const double profits = year(from, "en_stock_profit") + year(to, "en_stock_profit");
  // The data checks of the day find nothing new after the move.
  auto differences = [&] {
    std::size_t n = 0;
    for (int level : {1, 2})
      n += CashCheck(books.Db(), level, std::stoi(day), true).size() +
           StockCheck(books.Db(), level, std::stoi(day), true).size();
    return n;
  };
  const std::size_t differing = differences();
  Answer a = Call(*client, 6344, {{"l_source_project_id", from}, {"l_dest_project_id", to},
                                  {"l_workgroup_id", acct}, {"l_date", day}});
  ASSERT_EQ(a.status, 0) << a.text;
  EXPECT_EQ(gaps(), before);
  EXPECT_DOUBLE_EQ(year(from, "l_current_amount"), sourceAmount - held);
  EXPECT_DOUBLE_EQ(year(to, "l_current_amount"), destAmount + held);
  EXPECT_NEAR(year(from, "en_stock_profit") + year(to, "en_stock_profit"), profits, 0.001);
  EXPECT_EQ(differences(), differing);
  EXPECT_EQ(books.Int("select count(*) from " + His("projectgroup") + " where l_date = " + day +
                      " and l_project_id = " + to + " and l_workgroup_id = " + acct),
            1);
}

}  // namespace
}  // namespace lum::mw::testing
