// Every business function a window sends runs only for an operator who
// holds the menu right of one of those windows; the others keep their rule.
#include <gtest/gtest.h>

#include <string>

#include "books_fixture.h"
#include "middleware/db/schema.h"
#include "middleware/server/functions/function_rights.h"

namespace lum::mw::testing {
namespace {

// Operator 1001 keeps the rights to every project and account of the demo
// but holds no menu right until a test grants one.
class FunctionRights : public ::testing::TestWithParam<mwdb::Backend> {
 protected:
  void SetUp() override {
    if (!books.Ready()) GTEST_SKIP() << kNoPostgres;
    mwdb::Exec(books.Db(), "delete from " + mwdb::Cur("oprights") + " where l_op_code = 1001");
    client = books.Client();
  }
  void Grant(std::int32_t menu) {
    mwdb::Statement q(books.Db(), "insert into " + mwdb::Cur("oprights") + " (l_op_code, l_menu_id) values (1001, ?)");
    q.Bind(1, static_cast<std::int64_t>(menu)).Run();
  }
  void Revoke() { mwdb::Exec(books.Db(), "delete from " + mwdb::Cur("oprights") + " where l_op_code = 1001"); }

  BooksServer books{GetParam()};
  std::unique_ptr<TCommClient> client;
};

// Each function is refused without any of its menus, naming the operator
// and the function, and passes the right check with each one of them (the
// bare header then fails on the function's own fields, never on the right).
TEST_P(FunctionRights, EachFunctionNeedsTheMenuOfAWindowThatSendsIt) {
  for (const FunctionMenus& entry : kFunctionMenus) {
    const std::string fn = std::to_string(entry.function);
    Answer refused = Call(*client, static_cast<std::int16_t>(entry.function), {});
    EXPECT_EQ(refused.number, 1017) << fn << ": " << refused.text;
    EXPECT_NE(refused.text.find("操作员[1001]"), std::string::npos) << refused.text;
    EXPECT_NE(refused.text.find("功能[" + fn + "]"), std::string::npos) << refused.text;
    for (std::int32_t menu : entry.menus) {
      if (menu == 0) break;
      Grant(menu);
      Grant(menu * 10 + 1);  // sub-rights alone stand for no window
      Answer passed = Call(*client, static_cast<std::int16_t>(entry.function), {});
      EXPECT_NE(passed.number, 1017) << fn << " with menu " << menu << ": " << passed.text;
      Revoke();
    }
  }
  // A sub-right or the menu of another window does not stand for a function.
  Grant(2851);
  Grant(284);
  EXPECT_EQ(Call(*client, 6338, {}).number, 1017);
}

// A cash booking refused for want of the menu right leaves the books as they
// were; with the deposit window's right the same request books.
TEST_P(FunctionRights, ARefusedBookingChangesNothing) {
  const std::string link = " from " + mwdb::Cur("projectgroup") + " where l_project_id = 11 and l_workgroup_id = 10001";
  const double before = books.Real("select en_current_balance" + link);
  const std::int64_t lines = books.Int("select count(*) from " + mwdb::Cur("currents"));
  const Fields deposit = {{"l_business_date", std::to_string(Days().today)}, {"l_project_id", "11"},
                          {"vc_contract_id", ""}, {"l_workgroup_id", "10001"}, {"l_busin_flag", "20300"},
                          {"en_occur_balance", "100.00"}, {"l_order", "0"}, {"l_insert_flag", "1"},
                          {"vc_remark", "测试"}, {"error_info", ""}};
  Grant(285);
  Answer refused = Call(*client, 6356, deposit);
  EXPECT_EQ(refused.number, 1017) << refused.text;
  EXPECT_DOUBLE_EQ(books.Real("select en_current_balance" + link), before);
  EXPECT_EQ(books.Int("select count(*) from " + mwdb::Cur("currents")), lines);
  Grant(280);
  Answer booked = Call(*client, 6356, deposit);
  ASSERT_EQ(booked.status, 0) << booked.text;
  EXPECT_DOUBLE_EQ(books.Real("select en_current_balance" + link), before + 100);
}

// The operator log, sent by no window, stays open to an operator without
// any menu right.
TEST_P(FunctionRights, TheOperatorLogNeedsNoMenu) {
  Answer log = Call(*client, 6105, {{"l_branch_id", "0"}, {"l_project_id", "0"}, {"l_workgroup_id", "0"},
                                    {"l_busin_flag", "13616"}, {"tx_detail", "测试"}, {"vc_summary", ""}});
  EXPECT_EQ(log.status, 0) << log.text;
  EXPECT_EQ(FindFunctionMenus(6105), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, FunctionRights,
                         ::testing::Values(mwdb::Backend::SQLite, mwdb::Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<mwdb::Backend>& info) {
                           return std::string(info.param == mwdb::Backend::SQLite ? "SQLite" : "PostgreSQL");
                         });

}  // namespace
}  // namespace lum::mw::testing
