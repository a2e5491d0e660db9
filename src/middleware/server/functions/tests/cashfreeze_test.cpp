// The settlement reserve calculation 6357 on the small demo.
#include <gtest/gtest.h>

#include "books_fixture.h"
#include "middleware/db/schema.h"
#include "middleware/db/sql.h"

namespace lum::mw::testing {
namespace {

class Reserve : public ::testing::Test {
 protected:
  Reserve() {
    // A link of an active account of operator 1001, and its available cash.
    const OperableLink link = FirstOperableLink(books.Db());
    project = link.project;
    account = link.account;
    available = books.Real("select en_current_balance - en_frozen_balance + en_unfrozen_balance from " +
                           mwdb::Cur("projectgroup") + " where l_project_id = " + project +
                           " and l_workgroup_id = " + account);
    // Buys of the month (counted by magnitude), a line of another flag and
    // one outside the month (both left out).
    int serial = 900000;
    for (auto [date, flag, amount] : std::vector<std::tuple<int, int, const char*>>{
             {20241203, 40001, "-1000"}, {20241231, 40001, "500"}, {20241210, 40002, "-7000"},
             {20250102, 40001, "-9000"}}) {
      mwdb::Statement ins(books.Db(), "insert into " + mwdb::His("currents") +
                                          " (l_date, l_serial_no, l_time, l_op_code, l_project_id, l_workgroup_id, "
                                          "vc_contract_id, l_busin_flag, en_occur_balance, en_post_balance, "
                                          "vc_summary) values (?, ?, 0, 1001, ?, ?, '', ?, ?, 0, '')");
      ins.Bind(1, date).Bind(2, ++serial).Bind(3, project).Bind(4, account).Bind(5, flag).Bind(6, amount).Run();
    }
  }

  Answer Send(const std::string& projects, const std::string& accounts, const std::string& rate,
              const std::string& days, const std::string& begin = "20241201", const std::string& end = "20241231",
              std::int32_t op = 1001, const std::string& pw = "demo1001") {
    auto client = books.Client(op, pw);
    return Call(*client, 6357,
                {{"vc_validproject", projects}, {"vc_validworkgroup", accounts}, {"en_rate", rate}, {"l_flag", "20400"},
                 {"l_trade_days", days}, {"l_begin_date", begin}, {"l_end_date", end}},
                op, pw);
  }

  BooksServer books;
  std::string project, account;
  double available = 0;
};

TEST_F(Reserve, OneRowPerTickedLinkWithTheMonthsBuysAndTheReserve) {
  Answer a = Send(project, account + ",1", "0.2", "20");
  ASSERT_EQ(a.status, 0) << a.text;
  auto& rows = a.reply->GetSection(0);
  ASSERT_EQ(rows.RowCount(), 1);  // the other id names no link
  EXPECT_EQ(a.Get("l_project_id"), project);
  EXPECT_EQ(a.Get("l_workgroup_id"), account);
  EXPECT_FALSE(a.Get("vc_workgroup_name").empty());
  EXPECT_DOUBLE_EQ(std::stod(a.Get("en_current_balance")), mwdb::RoundMoney(available));
  EXPECT_DOUBLE_EQ(std::stod(a.Get("en_lastmonth_trade")), 1500);
  EXPECT_DOUBLE_EQ(std::stod(a.Get("en_bk_fund")), 15);  // 1500 / 20 * 0.2
  EXPECT_EQ(a.Get("l_begin_date"), "20241201");
  EXPECT_EQ(a.Get("l_end_date"), "20241231");

  // Rounded to the cent.
  a = Send(project, account, "0.2", "7");
  ASSERT_EQ(a.status, 0) << a.text;
  EXPECT_DOUBLE_EQ(std::stod(a.Get("en_bk_fund")), 42.86);
}

TEST_F(Reserve, RefusedRequestsAndLeftOutAccounts) {
  struct Case {
    const char* what;
    std::string projects, accounts, rate, days, begin;
    std::int32_t status;  // 0: accepted with no rows
  } cases[] = {
      {"a list item that is not a number", project + ",x", account, "0.2", "20", "20241201", 1010},
      {"an empty list", "", account, "0.2", "20", "20241201", 1010},
      {"a quote in the list", project + "'", account, "0.2", "20", "20241201", 1010},
      {"a negative rate", project, account, "-0.1", "20", "20241201", 1010},
      {"no trading days", project, account, "0.2", "0", "20241201", 1010},
      {"not a date", project, account, "0.2", "20", "20241232", 1010},
      {"no such account", project, "999999", "0.2", "20", "20241201", 0},
      {"no such project", project + ",999999", account, "0.2", "20", "20241201", 1001},
  };
  for (const Case& c : cases) {
    Answer a = Send(c.projects, c.accounts, c.rate, c.days, c.begin);
    if (c.status == 0) {
      ASSERT_EQ(a.status, 0) << c.what << ": " << a.text;
      EXPECT_EQ(a.reply->GetSection(0).RowCount(), 0) << c.what;
    } else {
      EXPECT_EQ(a.number, c.status) << c.what << ": " << a.text;
    }
  }
  // An account the operator may not operate is left out.
  mwdb::Statement del(books.Db(), "delete from " + mwdb::Cur("opworkgroups") + " where l_op_code = 1001 and "
                                  "l_workgroup_id = ?");
  del.Bind(1, account).Run();
  Answer a = Send(project, account, "0.2", "20");
  ASSERT_EQ(a.status, 0) << a.text;
  EXPECT_EQ(a.reply->GetSection(0).RowCount(), 0);
}

// A project outside the operator's rights refuses the whole request, even
// when the operator may operate the ticked account; the others' figures are
// not answered.
TEST_F(Reserve, AProjectWithoutTheOperatorsRightIsRefused) {
  mwdb::Statement del(books.Db(), "delete from " + mwdb::Cur("opprojects") + " where l_op_code = 1001 and "
                                  "l_project_id = ?");
  del.Bind(1, project).Run();
  Answer a = Send(project, account, "0.2", "20");
  EXPECT_EQ(a.number, 1004) << a.text;
  EXPECT_NE(a.text.find("项目[" + project + "]"), std::string::npos) << a.text;
  EXPECT_EQ(a.Get("en_current_balance"), "");
}

// Long id lists (here 200,000 accounts and the project 50,000 times) are
// matched as the rows come, never written into the statement: the answer is
// the ticked link's alone, as with short lists.
TEST_F(Reserve, LongIdListsAnswerTheTickedLinksOnly) {
  std::string projects = project;
  for (int i = 1; i < 50000; ++i) projects += "," + project;
  std::string accounts;
  for (int i = 0; i < 200000; ++i) accounts += std::to_string(5000000 + i) + ",";
  Answer a = Send(projects, accounts + account, "0.2", "20");
  ASSERT_EQ(a.status, 0) << a.text;
  ASSERT_EQ(a.reply->GetSection(0).RowCount(), 1);
  EXPECT_EQ(a.Get("l_workgroup_id"), account);
  EXPECT_DOUBLE_EQ(std::stod(a.Get("en_lastmonth_trade")), 1500);
  EXPECT_DOUBLE_EQ(std::stod(a.Get("en_bk_fund")), 15);
  a = Send(projects, accounts + "1", "0.2", "20");
  ASSERT_EQ(a.status, 0) << a.text;
  EXPECT_EQ(a.reply->GetSection(0).RowCount(), 0);
}

}  // namespace
}  // namespace lum::mw::testing
