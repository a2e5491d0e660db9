// `middleware check` on a copy of the demo books: each breach, written
// into the books directly as the functions of before could leave it, is
// reported with its line and a status of 1; the demo and the demo after
// daily closes are clean; `init-day --force` logs the breaches of the day it
// closes and closes it. And the server's lost-reply seam: the booking is
// committed, the client sees the connection close.
#include <unistd.h>

#include <cstdlib>

#include "books_fixture.h"
#include "middleware_command.h"
#include "reconciliation_generator.h"
#include "serve_process.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/books_check_levels.h"

namespace lum::mw::testing {
namespace {

// Runs `middleware COMMAND BOOKS ARGS...` on the books of `where`.
CommandRun Middleware(const std::string& command, const mwdb::ConnectionDescription& where,
                      const std::vector<std::string>& more = {}) {
  return RunMiddleware(Join(Join({command}, BooksArgs(where)), more));
}

class BooksCheck : public ::testing::TestWithParam<mwdb::Backend> {
 protected:
  void SetUp() override {
    books = std::make_unique<BooksServer>(GetParam());
    if (!books->Ready()) GTEST_SKIP() << kNoPostgres;
    AddOracleFunctions(books->Db());
    today = Days().today;
    archived = Days().history.back();
    mwdb::Statement l(books->Db(), "select l_project_id, l_workgroup_id from viduzezad2__projectgroup where "
                                   "en_current_balance > 1000 order by 1, 2 limit 1");
    ASSERT_TRUE(l.Step());
    project = S(l.Int(0));
    account = S(l.Int(1));
    mwdb::Statement p(books->Db(), "select l_project_id, l_workgroup_id, vc_stockholder_id, vc_bind_seat, "
                                   "c_exchange_type, vc_stock_code, c_bs from viduzezad2__groupholderstock where "
                                   "l_current_amount > 1000 order by 1, 2, 3, 4, 5, 6, 7 limit 1");
    ASSERT_TRUE(p.Step());
    position = S(p.Int(0)) + "/" + S(p.Int(1)) + "/" + p.Text(2) + "/" + p.Text(3) + "/" + p.Text(4) + "/" +
               p.Text(5) + "/" + p.Text(6);
    positionAccount = S(p.Int(1));
    positionWhere = " where l_project_id = " + S(p.Int(0)) + " and l_workgroup_id = " + S(p.Int(1)) +
                    " and vc_stockholder_id = " + mwdb::Quote(p.Text(2)) + " and c_exchange_type = " +
                    mwdb::Quote(p.Text(4)) + " and vc_stock_code = " + mwdb::Quote(p.Text(5)) + " and c_bs = " +
                    mwdb::Quote(p.Text(6));
    positionKeys = S(p.Int(0)) + ", " + S(p.Int(1)) + ", " + mwdb::Quote(p.Text(2)) + ", " + mwdb::Quote(p.Text(3)) +
                   ", " + mwdb::Quote(p.Text(4)) + ", " + mwdb::Quote(p.Text(5)) + ", " + mwdb::Quote(p.Text(6));
    seatWhere = positionWhere + " and vc_bind_seat = " + mwdb::Quote(p.Text(3));
  }
  void Write(const std::string& sql) { mwdb::Exec(books->Db(), sql); }
  std::string Link() const { return " where l_project_id = " + project + " and l_workgroup_id = " + account; }

  std::unique_ptr<BooksServer> books;
  std::int32_t today = 0, archived = 0;
  std::string project, account, positionAccount, position, positionWhere, positionKeys, seatWhere;
};

TEST_P(BooksCheck, TheDemoIsCleanBeforeAndAfterDailyCloses) {
  const CommandRun first = Middleware("check", books->Where());
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("no breach"), std::string::npos) << first.out;
  for (const std::int32_t next : {AddDays(today, 1), AddDays(today, 4)}) {
    const CommandRun closing = Middleware("init-day", books->Where(), {"--date", S(next), "--no-backup"});
    EXPECT_EQ(closing.status, 0) << closing.err;
    EXPECT_EQ(closing.err.find("init-day: books of"), std::string::npos) << closing.err;
  }
  for (const std::int32_t day : {today, AddDays(today, 1), archived}) {
    const CommandRun r = Middleware("check", books->Where(), {"--date", S(day)});
    EXPECT_EQ(r.status, 0) << day << ": " << r.out << r.err;
  }
  EXPECT_EQ(Middleware("check", books->Where()).status, 0);
}

// Each breach, made by direct writes, and the line that names it.
TEST_P(BooksCheck, EachBreachIsReportedWithItsLine) {
  const std::string tomorrow = S(AddDays(today, 1));
  const std::string link = "link " + project + "/" + account + ": ";
  struct Case {
    const char* what;
    std::vector<std::string> writes;
    std::int32_t date;
    std::vector<std::string> lines;  // each must be in the output
  };
  const std::vector<Case> cases = {
      {"link overdrawn",
       {"update viduzezad2__projectgroup set en_frozen_balance = en_frozen_balance + en_current_balance + 100" + Link()},
       today, {link + "available cash -"}},
      {"account overdrawn",
       {"update viduzezad2__groupasset set en_current_balance = en_frozen_balance - en_unfrozen_balance - 100 where "
        "l_workgroup_id = " + account},
       today, {"account " + account + ": available cash -"}},
      {"unfrozen above frozen",
       {"update viduzezad2__projectgroup set en_unfrozen_balance = en_frozen_balance + 50" + Link()},
       today, {link + "unfrozen", "on " + S(today)}},
      // An unfreeze that outlives the freeze covering it: clean today, a
      // breach from the close that ends the freeze.
      {"unfreeze outlives its freeze",
       {"insert into viduzezad2__projectcashfrozendetail (l_date, l_serial_no, l_op_code, l_workgroup_id, "
        "l_project_id, en_bail_balance, l_cash_expire_date, c_cash_back_flag, vc_summary) values (" + S(today) +
            ", 90001, 1001, " + account + ", " + project + ", 1000000000, " + S(today) + ", '1', ''), (" + S(today) +
            ", 90002, 1001, " + account + ", " + project + ", 1000000000, " + S(AddDays(today, 3650)) + ", '3', '')",
        "update viduzezad2__projectgroup set en_frozen_balance = en_frozen_balance + 1000000000, en_unfrozen_balance = "
        "en_unfrozen_balance + 1000000000" + Link(),
        "update viduzezad2__groupasset set en_frozen_balance = en_frozen_balance + 1000000000, en_unfrozen_balance = "
        "en_unfrozen_balance + 1000000000 where l_workgroup_id = " + account},
       today, {link + "unfrozen", "from " + tomorrow, "account " + account + ": unfrozen"}},
      {"stock unfreeze outlives its freeze",
       {"insert into viduzezad2__projectstockfrozendetail (l_date, l_serial_no, l_op_code, l_project_id, "
        "l_workgroup_id, vc_stockholder_id, vc_seat_no, c_exchange_type, vc_stock_code, c_bs, l_bail_amount, "
        "l_stock_expire_date, c_stock_back_flag, vc_summary) values (" + S(today) + ", 90001, 1001, " + positionKeys +
            ", 100000000, " + S(today) + ", '1', ''), (" + S(today) + ", 90002, 1001, " + positionKeys +
            ", 100000000, 0, '3', '')",
        "update viduzezad2__groupholderstock set l_frozen_amount = l_frozen_amount + 100000000, l_unfrozen_amount = "
        "l_unfrozen_amount + 100000000" + seatWhere},
       today, {"position " + position + ": unfrozen", "from " + tomorrow}},
      {"enabled above the holding",
       {"update viduzezad2__groupholderstock set l_unfrozen_amount = l_frozen_amount + 100, l_presale_amount = 0, "
        "l_sale_amount = 0" + seatWhere},
       today, {"position " + position + ": enabled quantity"}},
      {"quantity below zero",
       {"update viduzezad2__groupholderstock set l_current_amount = -100, l_begin_amount = -100, l_frozen_amount = "
        "0, l_unfrozen_amount = 0" + seatWhere},
       today, {"position " + position + ": quantity -100 below 0"}},
      {"project cash against its links",
       {"update viduzezad2__projectasset set en_current_balance = en_current_balance + 1 where l_project_id = " +
        project},
       today, {"cash check, project " + project + ": "}},
      {"archived link unfrozen above frozen",
       {"update lumwinhis2__projectgroup set en_unfrozen_balance = en_frozen_balance + 10" + Link() +
        " and l_date = " + S(archived)},
       archived, {link + "unfrozen", "on " + S(archived)}},
      {"archived account positions against the holders",
       {"update lumwinhis2__groupstock set l_current_amount = l_current_amount + 100 where l_date = " + S(archived) +
        " and l_workgroup_id = " + positionAccount},
       archived, {"position check, account " + positionAccount}},
  };
  const std::string pristine = Fingerprint(books->Db());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case on the demo as it came: its writes run in a transaction
    // that is rolled back after the check.
    mwdb::Transaction tx(books->Db());
    for (const auto& sql : c.writes) Write(sql);
    // The check reads committed books: run it in this process on the
    // writing connection, and once as the command on a committed copy below.
    const auto lines = CheckAllBooks(books->Db(), c.date);
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    for (const auto& want : c.lines) EXPECT_NE(all.find(want), std::string::npos) << want << " in:\n" << all;
  }
  EXPECT_EQ(Fingerprint(books->Db()), pristine);
  // The command: the first case committed, then the switch (1, 15) that
  // allows overdrawing, which the check then lets pass.
  for (const auto& sql : cases[0].writes) Write(sql);
  const CommandRun r = Middleware("check", books->Where());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(link + "available cash -"), std::string::npos) << r.out;
  Write("delete from viduzezad2__switchset where l_key = 1 and l_value = 15");
  Write("insert into viduzezad2__switchset (l_key, l_value, vc_caption, c_status) values (1, 15, '', '1')");
  const CommandRun allowed = Middleware("check", books->Where());
  EXPECT_EQ(allowed.status, 0) << allowed.out;
  Write("update viduzezad2__switchset set c_status = '0' where l_key = 1 and l_value = 15");
  // The daily close, forced, logs the breach of the day it closes, and closes it.
  const CommandRun closing =
      Middleware("init-day", books->Where(), {"--date", S(AddDays(today, 1)), "--force", "--no-backup"});
  EXPECT_EQ(closing.status, 0) << closing.err;
  EXPECT_NE(closing.err.find("init-day: books of " + S(today) + ": " + link + "available cash -"), std::string::npos)
      << closing.err;
  EXPECT_EQ(books->Int("select l_init_date from viduzezad2__systeminfo"), AddDays(today, 1));
  // A date without books is refused.
  const CommandRun none = Middleware("check", books->Where(), {"--date", "19000101"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("没有帐务数据"), std::string::npos) << none.err;
}

// The lost reply: the booking is committed, the client reads a closed
// connection, and the next request goes through as before. Set in the
// process, and through LUM_TEST_LOSE_REPLY for `middleware serve`.
TEST_P(BooksCheck, ALostReplyComesAfterTheCommit) {
  auto deposit = [&](TCommClient& c) {
    return Call(c, 6356, {{"l_business_date", S(today)}, {"l_project_id", project}, {"vc_contract_id", ""},
                          {"l_workgroup_id", account}, {"l_busin_flag", "20300"}, {"en_occur_balance", "10.00"},
                          {"l_order", "0"}, {"l_insert_flag", "1"}, {"vc_remark", ""}, {"error_info", ""}});
  };
  const std::string lines = "select count(*) from viduzezad2__currents";
  auto client = books->Client();
  const std::int64_t before = books->Int(lines);
  LoseReplyAfterCommit(6356, 1);
  EXPECT_EQ(deposit(*client).status, -1);
  EXPECT_EQ(books->Int(lines), before + 1);
  EXPECT_EQ(deposit(*client).status, 0);
  EXPECT_EQ(books->Int(lines), before + 2);

  ::setenv("LUM_TEST_LOSE_REPLY", "6356:2", 1);
  ServeProcess serve(books->Where());
  ::unsetenv("LUM_TEST_LOSE_REPLY");
  auto other = books->Client();
  other->SetServer("127.0.0.1", serve.Port());
  EXPECT_EQ(deposit(*other).status, 0);
  EXPECT_EQ(deposit(*other).status, -1);
  EXPECT_EQ(deposit(*other).status, 0);
  EXPECT_EQ(books->Int(lines), before + 5);
}

INSTANTIATE_TEST_SUITE_P(Backends, BooksCheck, ::testing::Values(mwdb::Backend::SQLite, mwdb::Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<mwdb::Backend>& info) {
                           return std::string(info.param == mwdb::Backend::SQLite ? "SQLite" : "PostgreSQL");
                         });

}  // namespace
}  // namespace lum::mw::testing
