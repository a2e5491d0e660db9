/*
 * Tests the T-SQL session end to end. Each test builds a Session over a fixture connection, sends
 * batch text to Execute and checks the answer. It checks the returned ResultSet (column names, and
 * rows turned into strings by Text), or the Error thrown and the start of its message. Where
 * writes matter, it reads the stored tables back through the fixture's Query, which names them by
 * their stored names such as viduzezad2__jyr. SessionOn tests run once per backend and expect the
 * same answers on both. Cache tests clear the translation cache first and put its limits back
 * afterwards, so test order does not shift their counts.
 */
#include "middleware/tsql/session.h"

#include <thread>

#include <gtest/gtest.h>

#include "middleware/tsql/lexer.h"
#include "middleware/tsql/pg_backend.h"
#include "middleware/tsql/sqlite_backend.h"
#include "middleware/db/sqlite_storage.h"
#include "middleware/tsql/tests/tsql_fixture.h"
#include "protocol/error.h"

namespace lum::tsql {
namespace {

using testing::Rows;
using testing::Text;

// Plain fixture for tests that run once rather than per backend. They use its helpers Adopt,
// OpenAnother, Query and the translation cache functions.
class SessionTest : public testing::TsqlFixture {};

// The tests that run on both backends: every answer the same.
class SessionOn : public testing::BackendFixture {};
// Runs every SessionOn test twice, once on SQLite and once on PostgreSQL. BackendName supplies the
// readable suffix of each instance's name.
INSTANTIATE_TEST_SUITE_P(Backends, SessionOn, ::testing::Values(mwdb::Backend::SQLite, mwdb::Backend::PostgreSQL),
                         testing::BackendName);

// One batch and its expected answer. name tags failures through SCOPED_TRACE, and rows holds each
// value as text, with "NULL" for a null.
struct QueryCase {
  const char* name;
  const char* text;
  std::vector<std::string> columns;  // empty: not checked
  Rows rows;
};

// All cases only read data, so they share one session and their order does not matter. The
// assignment case shows the rules at work. @a takes the last ordered row, 20240201. @b keeps 5
// because its select finds no row. @c, under rowcount 1, stops at the first row, 20240102.
TEST_P(SessionOn, QueryConstructs) {
  // Pins the session's clock for the whole test. getdate() therefore answers 2024-01-01 00:00:00,
  // which is what the date arithmetic case expects in its d column.
  const testing::ScopedToday today("20240101");
  // Several expected values follow from T-SQL rules rather than plain SQL. 287/10 is integer
  // division, giving 28. convert to numeric(5,2) rounds 2.675 up to 2.68, while convert to int
  // truncates 2.9 to 2. str(123456, 3) overflows its width of 3 and gives "***". In the union, the
  // null vc_fundholder_id rows sort before F001.
  const QueryCase cases[] = {
      {"framing and order by desc",
       " set transaction isolation level read uncommitted  select l_workgroup_id from "
       "viduzezad2..groupasset Order by l_workgroup_id desc set transaction isolation level read "
       "committed ",
       {"l_workgroup_id"},
       {{"102"}, {"101"}}},
      {"rowcount applies after order by",
       " set transaction isolation level read uncommitted  set rowcount 1  select vc_stock_code, "
       "c_exchange_type,  hgdays = isnull( ( select l_days from viduzezad2..returnproperty where  "
       "vc_stock_code = '600000' ), 0 ) from viduzezad2..stockcodes   where vc_stock_code = "
       "'600000' order by c_stock_type, c_exchange_type desc, vc_stock_code desc  set rowcount 0 "
       " set transaction isolation level read committed ",
       {"vc_stock_code", "c_exchange_type", "hgdays"},
       {{"600000", "2", "7"}}},
      {"number glued to select, like on an integer date",
       "set rowcount 0select count(*) as iCount from viduzezad2..jyr where l_date like '202401%'",
       {"iCount"},
       {{"2"}}},
      {"every alias form",
       "select a = l_workgroup_id, b=1, c = '', d = isnull(en_frozen_balance, 0), e = case when "
       "l_workgroup_id = 101 then '一' else '二' end, l_workgroup_id =  l_workgroup_id, 'g' = 2, "
       "en_current_balance as h, en_current_balance i, 3 as 'j', cnt = (select n = count(*) from "
       "viduzezad2..jyr), [k] = 4, l = Ltrim(RTrim('  x  ')) from viduzezad2..groupasset "
       "with(nolock) where l_workgroup_id = 101",
       {"a", "b", "c", "d", "e", "l_workgroup_id", "g", "h", "i", "j", "cnt", "k", "l"},
       {{"101", "1", "", "0", "一", "101", "2", "1000", "1000", "3", "3", "4", "x"}}},
      {"assignment takes the last row, keeps its value without rows, obeys rowcount",
       "declare @a int, @b int, @c int select @b = 5 select @a = l_date from viduzezad2..jyr "
       "order by l_date select @b = l_date from viduzezad2..jyr where l_date = 0 set rowcount 1 "
       "select @c = l_date from viduzezad2..jyr order by l_date set rowcount 0 select a = @a, b = "
       "@b, c = @c",
       {"a", "b", "c"},
       {{"20240201", "5", "20240102"}}},
      {"assignment converts to the declared type",
       "declare @i int, @s varchar(8), @n numeric(5,2) select @i = 2.9, @s = 12, @n = 1.006 "
       "select i = @i, s = @s + 'x', n = @n",
       {},
       {{"2", "12x", "1.01"}}},
      {"alias bound to a variable",
       "declare @r int select @r = 5 select l_ok = @r",
       {"l_ok"},
       {{"5"}}},
      {"string plus concatenates, numbers add (FillEmployeeWorkgroups)",
       " SET transaction isolation level read uncommitted  SELECT b.l_workgroup_id "
       ",c.vc_workgroup_name from viduzezad2..projectgroup b,  viduzezad2..workgroup c  where    "
       "c.c_workgroup_status = '1' and  b.l_workgroup_id = c.l_workgroup_id        AND ('1,5'= "
       "'' or charindex(convert(varchar, l_project_id) + ',' ,'1,5' + ',') > 0) order by 1 SET "
       "transaction isolation level read committed ",
       {"l_workgroup_id", "vc_workgroup_name"},
       {{"101", "acct 101"}, {"102", "acct 102  "}}},
      {"plus typing at run time",
       "declare @s varchar(10) select @s = '7' select x = 1 + 2, y = '1' + '2', z = "
       "l_workgroup_id + 1, w = vc_workgroup_name + '!', v = @s + 1, u = @s + '1', t = null + 'a' "
       "from viduzezad2..workgroup where l_workgroup_id = 101",
       {},
       {{"3", "12", "102", "acct 101!", "8", "71", "NULL"}}},
      {"charindex with T-SQL semantics",
       "select a = charindex('', 'abc'), b = charindex('b', 'abc'), c = charindex('x', 'abc'), d "
       "= charindex('银', '平安银行'), e = charindex(null, 'a')",
       {},
       {{"0", "2", "0", "3", "NULL"}}},
      {"trailing blanks ignored, quoted integers compare",
       "select n = count(*) from viduzezad2..workgroup where vc_workgroup_name = 'acct 102' or "
       "l_workgroup_id = '101'",
       {},
       {{"2"}}},
      {"empty text equals blanks",
       "select vc_stockholder_id from viduzezad2..stockholder where vc_bind_seat = '   '",
       {},
       {{"A002"}}},
      {"nolock hints in every spelling",
       "select n = count(*) from viduzezad2..workgroup a (nolock), viduzezad2..jyr(nolock), "
       "viduzezad2..projectgroup with(nolock) where a.l_workgroup_id = "
       "viduzezad2..projectgroup.l_workgroup_id and viduzezad2..jyr.l_date = 20240102",
       {},
       {{"3"}}},
      {"date arithmetic from the one clock (bond grid)",
       "select a.vc_stock_code , jujxr = convert(numeric(5,2),datediff(day,getdate(),        "
       "convert(datetime,convert(varchar(8),a.l_end_date)))*1.0/365), d = getdate() from "
       "viduzezad2..bondproperty a",
       {},
       {{"019547", "0.5", "2024-01-01 00:00:00"}}},
      {"floor and integer division",
       "select a = FLOOR( 287/10 ), b = floor(2.5), c = convert(int, 2.9), d = "
       "convert(numeric(5,2), 2.675)",
       {},
       {{"28", "2", "2", "2.68"}}},
      {"union with order by name, left join between comma joins",
       " set transaction isolation level read uncommitted    select c.vc_stockholder_id, "
       "x.vc_fundholder_id, c.vc_bind_seat      from viduzezad2..projectgroup a, "
       "viduzezad2..stockholder c left join viduzezad2..stockholderx x on (c.c_exchange_type = "
       "x.c_exchange_type and c.vc_stockholder_id = x.vc_stockholder_id),     viduzezad2..workgroup "
       "e      Where a.l_project_id = 1\t\t\t\t\t\tand e.c_workgroup_status = '1'  and "
       "c.c_exchange_type = '1' and a.l_workgroup_id = c.l_workgroup_id and a.l_workgroup_id = "
       "e.l_workgroup_id  UNION    select 'Z', null, '' order by vc_fundholder_id  set "
       "transaction isolation level read committed ",
       {"vc_stockholder_id", "vc_fundholder_id", "vc_bind_seat"},
       {{"A002", "NULL", ""}, {"Z", "NULL", ""}, {"A001", "F001", "S1"}}},
      {"exists, not in, between, is null",
       "select l_workgroup_id from viduzezad2..workgroup w where exists (select 1 from "
       "viduzezad2..projectgroup p where p.l_workgroup_id = w.l_workgroup_id) and l_workgroup_id "
       "not in (select l_workgroup_id from viduzezad2..groupasset where en_current_balance < 600) "
       "and l_workgroup_id between 100 and 200 and vc_workgroup_name is not null",
       {},
       {{"101"}, {"103"}}},
      {"a query that finds nothing still has its columns",
       "select vc_stock_code from viduzezad2..stockcodes where vc_stock_code = 'none'",
       {"vc_stock_code"},
       {}},
      {"history database with the same table name",
       "select en_current_balance from lumwinhis2..groupasset where l_date = 20231229",
       {},
       {{"900"}}},
      {"texts compare without trailing blanks, also literals and variables",
       "declare @v varchar(10) select @v = 'a ' select eq = case when 'a' = 'a   ' then 1 else 0 end, "
       "var = case when @v = 'a' then 1 else 0 end, ne = case when @v <> 'a' then 1 else 0 end, "
       "lt = case when 'a ' < 'a' then 1 else 0 end, inlist = case when @v in ('b', 'a') then 1 else 0 end, "
       "btw = case when @v between 'a' and 'a' then 1 else 0 end, "
       "cs = case @v when 'a' then 1 else 0 end, col = (select count(*) from viduzezad2..workgroup "
       "where vc_workgroup_name + '' = 'acct 102')",
       {"eq", "var", "ne", "lt", "inlist", "btw", "cs", "col"},
       {{"1", "1", "0", "0", "1", "1", "1", "1"}}},
      {"left, right, space, replicate, str, datalength",
       "select a = left('浦发银行', 2), b = right('abc', 2), c = '[' + space(3) + ']', d = replicate('ab', 3), "
       "e = str(123.456, 8, 2), f = str(2.5), g = str(123456, 3), h = datalength('浦发'), i = datalength(5), "
       "j = left(vc_stock_code, 3), k = replicate('x', -1), l = len(space(9000) + 'x'), m = len(replicate('ab', 5000)), "
       "n = round(2.675, 2), o = round(1250, -2), p = ceiling(1.2), q = power(2, 10), r = sign(-3) "
       "from viduzezad2..stockcodes where c_exchange_type = '2' and vc_stock_code = '000001'",
       {},
       {{"浦发", "bc", "[   ]", "ababab", "  123.46", "         3", "***", "4", "4", "000", "NULL", "8001",
         "8000", "2.68", "1300", "2", "1024", "-1"}}},
  };
  // Each Execute is its own batch, so variables and rowcount set by one case do not carry into the
  // next.
  Session& session = NewSession();
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ResultSet> result;
    // ASSERT here ends the test at the first case that throws, so the later cases are not run.
    ASSERT_NO_THROW(result = session.Execute(c.text));
    // Every case ends in a select, so an empty optional would mean the batch produced no result
    // set at all.
    ASSERT_TRUE(result.has_value());
    // An empty columns vector means the case does not care about names. Cases with unnamed
    // expressions rely on this.
    if (!c.columns.empty()) {
      EXPECT_EQ(result->columns, c.columns);
    }
    // Text flattens the result into rows of strings, which is how the case rows are written.
    EXPECT_EQ(Text(result), c.rows);
  }
}

// Each text passes a bad argument to a built-in function. The error must surface as an Error
// thrown from Execute, not as a null or empty result. The same session takes every text, so a
// failed batch must leave it able to run the next one.
TEST_P(SessionOn, FunctionErrorsFailTheBatch) {
  Session& session = NewSession();
  for (const char* text : {"select x = left('abc', -1)", "select x = right('abc', -1)", "select x = sqrt(-1)",
                           "select x = space('many')"}) {
    EXPECT_THROW(session.Execute(text), Error) << text;
  }
}

// Execute with a Service checks every object a batch names against that service's allow list,
// including objects inside subqueries and if conditions. The Query service also refuses a writing
// statement. Each refusal names the object in quotes. lumwinsql2.dbo.oppassword is reported as
// lumwinsql2..oppassword, and stored-name spellings with __ or main. are refused as written.
TEST_F(SessionTest, ServicesUseOnlyTheObjectsOfTheAllowList) {
  std::vector<std::string> log;
  Hooks hooks;
  // Collects the session's log lines so the test can count refusals and inspect what they reveal.
  hooks.log = [&log](const std::string& line) { log.push_back(line); };
  Session& session = NewSession(hooks);
  struct Case {
    Service service;
    const char* text;
    // The object expected in the refusal text, written as the error message spells it.
    const char* object;  // named in the refusal
  } refused[] = {
      {Service::Query, "select vc_hash from lumwinsql2..oppassword", "lumwinsql2..oppassword"},
      {Service::Query, "select vc_hash from lumwinsql2__oppassword", "lumwinsql2__oppassword"},
      {Service::Query, "select vc_hash from main.lumwinsql2__oppassword", "main.lumwinsql2__oppassword"},
      {Service::Query, "select name from sqlite_master", "sqlite_master"},
      {Service::Statement, "if exists (select 1 from lumwinsql2.dbo.oppassword where vc_hash like 'a%') "
                           "update viduzezad2..groupasset set en_frozen_balance = 1", "lumwinsql2..oppassword"},
      {Service::Query, "select x = (select count(*) from viduzezad2..groupasset g, lumwinsql2..oppassword p)",
       "lumwinsql2..oppassword"},
      {Service::Statement, "update viduzezad2..operators set c_op_status = '1'", "viduzezad2..operators"},
      {Service::Query, "update viduzezad2..groupasset set en_frozen_balance = 1", "viduzezad2..groupasset"},
  };
  // ADD_FAILURE rather than FAIL, so one batch that runs does not hide the results of the
  // remaining cases.
  for (const Case& c : refused) {
    try {
      session.Execute(c.text, c.service);
      ADD_FAILURE() << "ran: " << c.text;
    } catch (const Error& e) {
      // The object must appear inside single quotes, which rules out a match on a longer name that
      // merely contains it.
      EXPECT_NE(std::string(e.what()).find(std::string("'") + c.object + "'"), std::string::npos) << e.what();
    }
  }
  // Exactly one log line per refused batch. Extra or missing lines would both fail here.
  ASSERT_EQ(log.size(), std::size(refused));
  for (const std::string& line : log) {
    // The log lines must not carry the table names that the thrown error shows to the caller.
    EXPECT_EQ(line.find("oppassword"), std::string::npos) << line;
    EXPECT_EQ(line.find("groupasset"), std::string::npos) << line;
  }
  // The refused update under Service::Query changed nothing, so workgroup 101 still reads 0. The
  // same table stays readable under Query.
  EXPECT_EQ(Text(session.Execute("select en_frozen_balance from viduzezad2..groupasset where l_workgroup_id = 101",
                                 Service::Query)),
            (Rows{{"0"}}));
  // The identical update is allowed under Service::Statement, so refusal depends on the service,
  // not the table.
  EXPECT_NO_THROW(session.Execute(
      "update viduzezad2..groupasset set en_frozen_balance = 1 where l_workgroup_id = 101", Service::Statement));
  // Read straight from the stored table, bypassing the session. The value shows as "1.0" there,
  // rather than the session's "1".
  EXPECT_EQ(Query("select en_frozen_balance from viduzezad2__groupasset where l_workgroup_id = 101"), (Rows{{"1.0"}}));
}

// The first batch keeps one of jyr's three rows. The second batch sets no rowcount and gets all
// three, because every batch starts at rowcount 0.
TEST_P(SessionOn, RowcountStartsAtZeroInEveryBatch) {
  Session& session = NewSession();
  EXPECT_EQ(Text(session.Execute("set rowcount 1 select l_date from viduzezad2..jyr")).size(), 1u);
  EXPECT_EQ(Text(session.Execute("select l_date from viduzezad2..jyr")).size(), 3u);
}

// A batch that yields no result set answers an empty optional. That covers only set statements,
// only an update, or only blanks. A select that finds nothing still answers a result with columns.
TEST_P(SessionOn, BatchesWithoutRowsAnswerNothing) {
  Session& session = NewSession();
  EXPECT_FALSE(session.Execute(" set transaction isolation level read uncommitted ").has_value());
  EXPECT_FALSE(session.Execute("update viduzezad2..jyr set l_date = l_date").has_value());
  EXPECT_FALSE(session.Execute("   ").has_value());
}

// The answer comes from whichever branch of if/else actually ran, with that branch's column name.
TEST_P(SessionOn, InsertConfigBatchAnswersFromTheBranchThatRan) {
  const char* text =
      " set transaction isolation level read uncommitted   if exists(select config_id from "
      "viduzezad2..sysconfig   where config_id = 1002  and l_branch_id = -1)    select 1 as iExist "
      "  else   begin     Insert viduzezad2..sysconfig (config_id,l_branch_id,l_op_code,"
      "l_project_id,           config_type,key_name,access_level,data_type,char_config,int_config,"
      "           str_config,summary)          values( 1002,-1,1001,0,'1','公司','0','2','',0,"
      "'O''Brien','s')    select 0 as iExist   end   set transaction isolation level read "
      "committed ";
  Session& session = NewSession();
  // On the first run config 1002 is absent, so the else branch inserts it and selects 0.
  auto first = session.Execute(text);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->columns, std::vector<std::string>{"iExist"});
  EXPECT_EQ(Text(first), (Rows{{"0"}}));
  // The second run finds the row inserted by the first and answers 1 from the if branch.
  EXPECT_EQ(Text(session.Execute(text)), (Rows{{"1"}}));
  // The doubled quote in 'O''Brien' is stored as a single quote, and the non-ASCII key name is
  // stored unchanged.
  EXPECT_EQ(Query("select str_config, key_name from viduzezad2__sysconfig"),
            (Rows{{"O'Brien", "公司"}}));
}

// Statement batches change stored data: explicit transactions, variables, @@error checks, upserts,
// deletes and if/else writes.
TEST_P(SessionOn, StatementBatchesChangeData) {
  Session& session = NewSession();
  const std::string freeze =
      " SET transaction isolation level read uncommitted  begin transaction Update "
      "viduzezad2..groupasset  set en_frozen_balance = en_frozen_balance + 250.5 where "
      "l_workgroup_id = 101 declare @i int select @i = Max(l_serial_no) from "
      "viduzezad2..groupcashfrozendetail where l_date =20240105 select @i = isnull(@i,0) + 1 "
      "insert viduzezad2..groupcashfrozendetail values(20240105,@i,1001,101,250.5,20240301,'1',"
      "'remark ''quoted''') if @@error <> 0 rollback transaction else  commit transaction  SET "
      "transaction isolation level read committed ";
  // First run. Frozen balance goes 0 to 250.5. Max(l_serial_no) over no rows is null, isnull turns
  // it into 0, so serial number 1 is inserted.
  session.Execute(freeze);
  // The same batch with a set rowcount 0 prefix. The balance reaches 501.0 and the serial number
  // becomes max 1 plus 1, which is 2.
  session.Execute("set rowcount 0 " + freeze);
  EXPECT_EQ(Query("select en_frozen_balance from viduzezad2__groupasset where l_workgroup_id = 101"),
            (Rows{{"501.0"}}));
  EXPECT_EQ(Query("select l_serial_no, l_op_code, vc_summary from "
                  "viduzezad2__groupcashfrozendetail order by 1"),
            (Rows{{"1", "1001", "remark 'quoted'"}, {"2", "1001", "remark 'quoted'"}}));

  // Builds an upsert for one branch. It updates all four balances if the branch exists and inserts
  // it otherwise, all inside one transaction.
  const auto upsert = [](int branch, int value) {
    const std::string b = std::to_string(branch);
    const std::string v = std::to_string(value);
    return " SET transaction isolation level read uncommitted  begin transaction  if "
           "exists(select 1 from viduzezad2..branchasset where l_branch_id = " + b +
           ") begin  update viduzezad2..branchasset set    en_current_balance = " + v +
           "  ,en_frozen_balance = " + v + "  ,en_unfrozen_balance = " + v +
           "  ,en_begin_invest = " + v + " where l_branch_id = " + b +
           " end else begin    insert viduzezad2..branchasset (l_branch_id, en_current_balance, "
           "en_frozen_balance, en_unfrozen_balance, en_begin_invest)    values (" + b + "," + v +
           "," + v + "," + v + " ," + v + ") end  if @@error <> 0 rollback transaction else  "
           "commit transaction  SET transaction isolation level read committed ";
  };
  // Branch 7 does not exist, so it is inserted with 10. The next call takes the update path and
  // sets 20.
  session.Execute(upsert(7, 10));
  session.Execute(upsert(7, 20));
  // Branch 8 is new, so it is inserted with 30. Both rows are checked below.
  session.Execute(upsert(8, 30));
  EXPECT_EQ(Query("select l_branch_id, en_current_balance, en_begin_invest from "
                  "viduzezad2__branchasset order by 1"),
            (Rows{{"7", "20.0", "20.0"}, {"8", "30.0", "30.0"}}));

  // Removes one of jyr's three dates, leaving 2 rows.
  session.Execute("delete viduzezad2..jyr  where l_date = 20240201");
  EXPECT_EQ(Query("select count(*) from viduzezad2__jyr"), (Rows{{"2"}}));

  // Workgroup 101 exists, so the if branch renames it and the insert in the else branch is
  // skipped. The trailing set statement must not disturb that.
  session.Execute(" if Exists (select 1 from viduzezad2..workgroup where l_workgroup_id = 101)"
                  "    Update viduzezad2..workgroup  set vc_workgroup_name = 'renamed' where "
                  "l_workgroup_id = 101 else     Insert viduzezad2..workgroup (l_workgroup_id) "
                  "values( 101) set transaction isolation level read committed ");
  EXPECT_EQ(Query("select vc_workgroup_name from viduzezad2__workgroup where l_workgroup_id = 101"),
            (Rows{{"renamed"}}));
}

// The first update runs outside any transaction and stays, so 102 becomes 1. The second update
// sits between begin and rollback and is undone, so 101 keeps 1000. The select in the same batch
// already sees both outcomes.
TEST_P(SessionOn, ExplicitRollbackUndoesOnlyItsTransaction) {
  Session& session = NewSession();
  auto result = session.Execute(
      "update viduzezad2..groupasset set en_current_balance = 1 where l_workgroup_id = 102 "
      "begin transaction update viduzezad2..groupasset set en_current_balance = 2 where "
      "l_workgroup_id = 101 rollback transaction select l_workgroup_id, en_current_balance from "
      "viduzezad2..groupasset order by 1");
  EXPECT_EQ(Text(result), (Rows{{"101", "1000"}, {"102", "1"}}));
}

// The second insert repeats the first one's values, so the unique constraint fails. The @@error
// check never runs, because the failure throws out of the batch. Everything is undone, including
// the update that came before.
TEST_P(SessionOn, FailingStatementRollsBackTheWholeBatch) {
  Session& session = NewSession();
  const char* failing =
      "begin transaction update viduzezad2..groupasset set en_frozen_balance = 5 where "
      "l_workgroup_id = 101 insert viduzezad2..groupcashfrozendetail "
      "values(1,1,1,101,1,1,'1','a') insert viduzezad2..groupcashfrozendetail "
      "values(1,1,1,101,1,1,'1','duplicate key') if @@error <> 0 rollback transaction else "
      "commit transaction";
  try {
    session.Execute(failing);
    FAIL() << "the duplicate key must fail the batch";
  } catch (const Error& e) {
    // The text is lowered before matching, so either backend's wording of the unique constraint
    // error passes.
    EXPECT_NE(Lower(e.what()).find("unique"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Query("select en_frozen_balance from viduzezad2__groupasset where l_workgroup_id = 101"),
            (Rows{{"0.0"}}));
  EXPECT_EQ(Query("select count(*) from viduzezad2__groupcashfrozendetail"), (Rows{{"0"}}));
  // After the failure no transaction may be left open on the connection.
  EXPECT_FALSE(InTransaction());

  // A run-time conversion error fails the batch the same way, without an explicit transaction.
  EXPECT_THROW(session.Execute("update viduzezad2..jyr set l_date = 1 select d = "
                               "convert(datetime, '20241301')"),
               Error);
  EXPECT_EQ(Query("select count(*) from viduzezad2__jyr where l_date = 1"), (Rows{{"0"}}));

  // A transaction left open is rolled back and reported.
  EXPECT_THROW(session.Execute("begin transaction update viduzezad2..jyr set l_date = 1"), Error);
  EXPECT_EQ(Query("select count(*) from viduzezad2__jyr where l_date = 1"), (Rows{{"0"}}));
  EXPECT_FALSE(InTransaction());

  // The session is usable afterwards.
  EXPECT_EQ(Text(session.Execute("select n = count(*) from viduzezad2..jyr")), (Rows{{"3"}}));
}

// SetResultLimit(64) makes the cross join stockcodes × stockcodes × jyr too large to answer. The
// batch fails with a message starting with kResultTooLarge, and the update before the select is
// undone.
TEST_P(SessionOn, ResultLimitStopsALargeAnswerAndTheBatch) {
  Session& session = NewSession();
  session.SetResultLimit(64);
  const char* large =
      "update viduzezad2..jyr set l_date = 1 where l_date = 20240201 select a.vc_stock_name, b.vc_stock_name "
      "from viduzezad2..stockcodes a, viduzezad2..stockcodes b, viduzezad2..jyr c";
  try {
    session.Execute(large);
    FAIL() << "the answer is larger than the limit";
  } catch (const Error& e) {
    // rfind with position 0 matches only at the start of the message, so this is a prefix test.
    EXPECT_EQ(std::string(e.what()).rfind(kResultTooLarge, 0), 0u) << e.what();
  }
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(Query("select count(*) from viduzezad2__jyr where l_date = 1"), (Rows{{"0"}}));
  // A row limit keeps an answer within the reply limit; the session goes on.
  EXPECT_EQ(Text(session.Execute("set rowcount 2 select a.l_date from viduzezad2..jyr a, viduzezad2..jyr b "
                                 "order by 1")),
            (Rows{{"20240102"}, {"20240102"}}));
}

// Sixteen copies of jyr's three rows make 43,046,721 rows to count. A progress check that always
// answers true ends the query early with an Error.
TEST_P(SessionOn, TheRequestsBrakeEndsALongQuery) {
  Session& session = NewSession();
  std::string text = "select n = count(*) from viduzezad2..jyr a0";  // 3^16 rows
  for (int i = 1; i < 16; ++i) text += ", viduzezad2..jyr a" + std::to_string(i);
  // The check must be installed before Execute. It is cleared right after, so the follow-up query
  // below runs to completion.
  conn_->SetProgressCheck([] { return true; });
  EXPECT_THROW(session.Execute(text), Error);
  conn_->SetProgressCheck({});
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(Text(session.Execute("select n = count(*) from viduzezad2..jyr")), (Rows{{"3"}}));
}

// The PostgreSQL books keep the functions of the texts in the schema tsql;
// a database holding another version of them gets this one.
TEST_P(SessionOn, FunctionsOfAnotherVersionAreReplaced) {
  // Only the PostgreSQL backend keeps these functions in its tsql schema, so SQLite has nothing to
  // test here.
  if (GetParam() != mwdb::Backend::PostgreSQL) GTEST_SKIP() << "the functions live in the PostgreSQL books only";
  // Installs a charindex that always returns 99 before the session is created. Opening the session
  // must replace it, so the real answer 2 comes back.
  mwdb::Exec(conn_.get(),
             "CREATE SCHEMA tsql; CREATE FUNCTION tsql.charindex(a text, b text, c bigint DEFAULT 1) "
             "RETURNS bigint LANGUAGE sql AS 'SELECT 99::bigint'");
  Session& session = NewSession();
  EXPECT_EQ(Text(session.Execute("select x = charindex('b', 'abc')")), (Rows{{"2"}}));
}

// Each batch starts with an update and then carries a syntax error, an unknown column or an
// unknown table. The whole batch must be refused before anything runs, so no l_date becomes 1. The
// message prefix must read the same on both backends.
TEST_P(SessionOn, SyntaxOrSchemaErrorRunsNothing) {
  Session& session = NewSession();
  const struct {
    const char* text;
    const char* error;  // how the error starts, in the same words on both backends
  } cases[] = {
      {"update viduzezad2..jyr set l_date = 1 update viduzezad2..jyr set l_date = 2 where l_date =  select 1",
       "Incorrect syntax"},
      {"update viduzezad2..jyr set l_date = 1 select no_such_column from viduzezad2..jyr", "no such column"},
      {"update viduzezad2..jyr set l_date = 1 select x from viduzezad2..no_such_table", "no such table"},
  };
  for (const auto& c : cases) {
    try {
      session.Execute(c.text);
      ADD_FAILURE() << "ran: " << c.text;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
    // Checked after every case. A case that ran its first update before failing would leave rows
    // with l_date 1.
    EXPECT_EQ(Query("select count(*) from viduzezad2__jyr where l_date = 1"), (Rows{{"0"}}));
  }
}

// The doubled quotes keep everything between the outer quotes as one string literal. The
// comparison therefore matches no name and counts 0, instead of turning into an always-true
// condition.
TEST_P(SessionOn, DoubledQuoteStaysALiteral) {
  Session& session = NewSession();
  EXPECT_EQ(Text(session.Execute("select n = count(*) from viduzezad2..workgroup where "
                                 "vc_workgroup_name = 'x'' or ''1''=''1'")),
            (Rows{{"0"}}));
  EXPECT_EQ(Text(session.Execute("select v = 'it''s'")), (Rows{{"it's"}}));
}

TEST_F(SessionTest, StackedOrCommentedSqlIsRefusedAndLogged) {
  std::vector<std::string> log;
  Hooks hooks;
  hooks.log = [&log](const std::string& line) { log.push_back(line); };
  Session& session = NewSession(hooks);
  for (const char* text : {
           "select 1 from viduzezad2..jyr; delete viduzezad2..jyr",
           "update viduzezad2..groupasset set en_current_balance = en_current_balance --300 "
           "where l_workgroup_id = 101",
           "select 1 /* */",
       }) {
    EXPECT_THROW(session.Execute(text), Error) << text;
  }
  EXPECT_EQ(log.size(), 3u);
  // jyr still has its three rows and the balances are untouched at 500 and 1000.
  EXPECT_EQ(Query("select count(*) from viduzezad2__jyr"), (Rows{{"3"}}));
  EXPECT_EQ(Query("select en_current_balance from viduzezad2__groupasset order by 1"),
            (Rows{{"500.0"}, {"1000.0"}}));
  // The same characters inside a string literal are plain text. The batch runs, and the log stays
  // at three lines.
  EXPECT_EQ(Text(session.Execute("select v = 'a;b--c/*d'")), (Rows{{"a;b--c/*d"}}));
  EXPECT_EQ(log.size(), 3u);
}

// exec of sp_sycheck_pass is answered by the checkPassword hook. The hook gets the operator number
// and the password with its doubled quote already undone. Its return value becomes the procedure's
// result.
TEST_P(SessionOn, PasswordProcedureGoesThroughTheHook) {
  Hooks hooks;
  std::vector<std::pair<int, std::string>> calls;
  hooks.checkPassword = [&calls](std::int32_t op, const std::string& password) {
    calls.emplace_back(op, password);
    return (op == 1002 && password == "12'34") ? 0 : 1;
  };
  Session& session = NewSession(hooks);
  // The password is pasted into the text as given, so callers must double any quote themselves.
  const auto check = [&session](const std::string& password) {
    return Text(session.Execute("declare @result int  exec @result = lumwinsql2..sp_sycheck_pass "
                                "1002,'" + password + "' select l_ok = @result "));
  };
  // "12''34" reaches the hook as 12'34 and matches, so the result is 0. "1234" does not match and
  // answers 1.
  EXPECT_EQ(check("12''34"), (Rows{{"0"}}));
  EXPECT_EQ(check("1234"), (Rows{{"1"}}));
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::pair<int, std::string>{1002, "12'34"}));

  // A session with no checkPassword hook answers 1, even for the right password and with the
  // procedure named without a database prefix.
  Session& without = NewSession();
  EXPECT_EQ(Text(without.Execute("declare @r int exec @r = sp_sycheck_pass 1002, '12''34' "
                                 "select l_ok = @r")),
            (Rows{{"1"}}));
}

// b runs on its own connection with empty hooks. a's variable @i, its rowcount 1 and its failed
// batch leave b unaffected.
TEST_F(SessionTest, SessionsAreIsolated) {
  Session& a = NewSession();
  // Built directly, not through NewSession, over a second connection that the fixture adopts and
  // keeps.
  Session b(Adopt(OpenAnother()), {});
  EXPECT_EQ(Text(a.Execute("declare @i int select @i = 5 select v = @i")), (Rows{{"5"}}));
  EXPECT_THROW(b.Execute("select v = @i"), Error);
  EXPECT_EQ(Text(a.Execute("set rowcount 1 select l_date from viduzezad2..jyr")).size(), 1u);
  EXPECT_EQ(Text(b.Execute("select l_date from viduzezad2..jyr")).size(), 3u);
  // The convert of 'x' fails a's batch, so its update of jyr is undone. b then sees no row with
  // l_date 1.
  EXPECT_THROW(a.Execute("update viduzezad2..jyr set l_date = 1 select convert(int, 'x')"), Error);
  EXPECT_EQ(Text(b.Execute("select n = count(*) from viduzezad2..jyr where l_date = 1")),
            (Rows{{"0"}}));
}

// Four threads, each with its own connection and session, run 50 increment transactions on
// workgroup 101. No increment may be lost, so the balance ends at 1000 + 4 × 50 = 1200.0.
TEST_F(SessionTest, ConcurrentWritersQueueAndShareTheCache) {
  constexpr int kThreads = 4;
  constexpr int kBatches = 50;
  std::vector<mwdb::Conn*> connections;
  for (int t = 0; t < kThreads; ++t) connections.push_back(Adopt(OpenAnother()));
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value so each thread keeps its own index. The other state is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      // Exceptions are caught per thread into errors, which the main thread checks after join.
      try {
        Session session(connections[t], {});
        for (int i = 0; i < kBatches; ++i) {
          session.Execute(" SET transaction isolation level read uncommitted  begin transaction "
                          "Update viduzezad2..groupasset  set en_current_balance = "
                          "en_current_balance + 1 where l_workgroup_id = 101 commit transaction ");
          // Alternates between reading 101 and 102, giving the shared translations two different
          // bound values.
          session.Execute("select en_current_balance from viduzezad2..groupasset where "
                          "l_workgroup_id = " + std::to_string(101 + i % 2));
        }
      } catch (const std::exception& e) {
        errors[t] = e.what();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& e : errors) EXPECT_EQ(e, "");
  EXPECT_EQ(Query("select en_current_balance from viduzezad2__groupasset where l_workgroup_id = 101"),
            (Rows{{std::to_string(1000 + kThreads * kBatches) + ".0"}}));
}

// Literal values are bound as parameters, so texts that differ only in values share one cached
// translation. The misses are the first jyr select, the first stockcodes select and the first
// update, 3 in all. Everything else is a hit: 1 + 5 + 1 + 1 = 8 hits.
TEST_F(SessionTest, TextsThatDifferInValuesShareOneTranslation) {
  ClearTranslationCache();
  Session& session = NewSession();
  EXPECT_EQ(Text(session.Execute("select l_date from viduzezad2..jyr where l_date = 20240102")),
            (Rows{{"20240102"}}));
  EXPECT_EQ(Text(session.Execute("select l_date from viduzezad2..jyr where l_date = 20240201")),
            (Rows{{"20240201"}}));
  // Each text again, in turn: a text sent again binds its own values.
  for (const char* date : {"20240201", "20240201", "20240102", "20240102", "20240201"}) {
    EXPECT_EQ(Text(session.Execute(std::string("select l_date from viduzezad2..jyr where l_date = ") + date)),
              (Rows{{date}}));
  }
  EXPECT_EQ(Text(session.Execute("select n = vc_stock_name from viduzezad2..stockcodes "
                                 "where vc_stock_code = '000001' and c_exchange_type = '2'")),
            (Rows{{"平安银行"}}));
  EXPECT_EQ(Text(session.Execute("select n = vc_stock_name from viduzezad2..stockcodes "
                                 "where vc_stock_code = '600000' and c_exchange_type = '1'")),
            (Rows{{"浦发银行"}}));
  // A changing batch: the values of each text reach its own statements.
  session.Execute("update viduzezad2..groupasset set en_current_balance = en_current_balance + 5 "
                  "where l_workgroup_id = 101");
  session.Execute("update viduzezad2..groupasset set en_current_balance = en_current_balance + 7 "
                  "where l_workgroup_id = 102");
  EXPECT_EQ(Query("select en_current_balance from viduzezad2__groupasset order by 1"),
            (Rows{{"507.0"}, {"1005.0"}}));
  const CacheStats stats = TranslationCacheStats();
  EXPECT_EQ(stats.misses, 3u);
  EXPECT_EQ(stats.hits, 8u);
  EXPECT_EQ(stats.size, 3u);
}

// Literals that change what a statement is stay part of the key: each pair
// of texts gets two translations, and the second answers its own rows.
TEST_F(SessionTest, LiteralsThatShapeAStatementGetTheirOwnTranslation) {
  // first and second differ only in a literal that changes the statement. rows is what second must
  // answer.
  struct Case {
    const char* what;
    const char* first;
    const char* second;
    Rows rows;  // of the second
  };
  const Case cases[] = {
      {"set rowcount", "set rowcount 1 select l_date from viduzezad2..jyr order by l_date",
       "set rowcount 2 select l_date from viduzezad2..jyr order by l_date", {{"20240102"}, {"20240103"}}},
      {"top", "select top 1 l_date from viduzezad2..jyr order by l_date",
       "select top 2 l_date from viduzezad2..jyr order by l_date", {{"20240102"}, {"20240103"}}},
      {"top (n)", "select top (1) l_date from viduzezad2..jyr order by l_date",
       "select top (3) l_date from viduzezad2..jyr order by l_date",
       {{"20240102"}, {"20240103"}, {"20240201"}}},
      {"convert length", "select v = convert(varchar(2), 'abcdef')",
       "select v = convert(varchar(4), 'abcdef')", {{"abcd"}}},
      {"numeric scale", "select v = convert(numeric(10,1), 2.345)",
       "select v = convert(numeric(10,2), 2.345)", {{"2.35"}}},
      {"order by position", "select l_workgroup_id, en_current_balance from viduzezad2..groupasset order by 1 desc",
       "select l_workgroup_id, en_current_balance from viduzezad2..groupasset order by 2 desc",
       {{"101", "1000"}, {"102", "500"}}},
      {"like pattern", "select l_date from viduzezad2..jyr where l_date like '202401%' order by l_date",
       "select l_date from viduzezad2..jyr where l_date like '202402%' order by l_date", {{"20240201"}}},
      {"unnamed column", "select 1", "select 2", {{"2"}}},
      {"datediff unit", "select d = datediff('day', '20240101', '20240301')",
       "select d = datediff('month', '20240101', '20240301')", {{"2"}}},
      {"declared type", "declare @v numeric(10,1) select @v = 2.345 select v = @v",
       "declare @v numeric(10,2) select @v = 2.345 select v = @v", {{"2.35"}}},
      {"decimal literal", "select v = 0.1 + 0.2", "select v = 0.1 + 0.3", {{"0.4"}}},
      {"alias", "select 'a' = 1", "select 'b' = 1", {{"1"}}},
  };
  // Clearing the cache each time makes the two misses and two entries belong to this case alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearTranslationCache();
    Session& session = NewSession();
    // The answer to first is not checked. It only has to place its translation in the cache before
    // second runs.
    session.Execute(c.first);
    const auto result = session.Execute(c.second);
    EXPECT_EQ(Text(result), c.rows);
    const CacheStats stats = TranslationCacheStats();
    EXPECT_EQ(stats.misses, 2u);
    EXPECT_EQ(stats.size, 2u);
  }
  // The column of an unnamed expression is named after the text that asked.
  ClearTranslationCache();
  Session& session = NewSession();
  // Primes the cache with a text of the same shape. The column name of the next answer must still
  // be taken from its own text, (1 + 2).
  session.Execute("select 1 + 1");
  EXPECT_EQ(session.Execute("select 1 + 2")->columns, (std::vector<std::string>{"(1 + 2)"}));
}

// Twenty distinct top-n texts pass through a cache capped at 8 entries, leaving the last eight, 13
// to 20. text(20) is then a hit. text(1) was evicted as least recently used and becomes the 21st
// miss.
TEST_F(SessionTest, TranslationCacheIsBoundedInEntriesAndBytes) {
  ClearTranslationCache();
  Session& session = NewSession();
  const auto text = [](int i) { return "select top " + std::to_string(i) + " l_date from viduzezad2..jyr"; };
  SetTranslationCacheLimits(8, kTranslationCacheBytes);
  for (int i = 1; i <= 20; ++i) session.Execute(text(i));
  EXPECT_EQ(TranslationCacheStats().size, 8u);
  session.Execute(text(20));
  EXPECT_EQ(TranslationCacheStats().hits, 1u);
  session.Execute(text(1));
  EXPECT_EQ(TranslationCacheStats().misses, 21u) << "the least recently used went first";

  // Average bytes per entry. Capping the bytes at three such averages must shrink the cache to at
  // most three entries at once.
  const std::size_t perEntry = TranslationCacheStats().bytes / TranslationCacheStats().size;
  SetTranslationCacheLimits(kTranslationCacheEntries, perEntry * 3);
  EXPECT_LE(TranslationCacheStats().bytes, perEntry * 3);
  EXPECT_LE(TranslationCacheStats().size, 3u);
  // A shrunken cache still serves queries correctly.
  EXPECT_EQ(Text(session.Execute(text(2))), (Rows{{"20240102"}, {"20240103"}}));

  // An entry limit of 0 empties the cache and keeps it empty even after a query runs.
  SetTranslationCacheLimits(0, kTranslationCacheBytes);
  EXPECT_EQ(TranslationCacheStats().size, 0u);
  EXPECT_EQ(Text(session.Execute(text(1))), (Rows{{"20240102"}}));
  EXPECT_EQ(TranslationCacheStats().size, 0u);
  // Restores the default limits so later tests see a normal cache.
  SetTranslationCacheLimits(kTranslationCacheEntries, kTranslationCacheBytes);
}

// A long `in` list is bound as one list value: two texts of one shape
// answer their own rows and share the translation, for numbers, texts
// (quotes and trailing blanks as written items read them) and `not in`.
TEST_P(SessionOn, LongInListsAreBoundAsOneListAndAnswerTheirOwnRows) {
  ClearTranslationCache();
  Session& session = NewSession();
  // Builds n numbers. Only the one at index n/2 is hit, and the rest are 30000000 + i, which match
  // no jyr date. With n = 1000, item 500 is the hit.
  const auto dates = [](std::int64_t hit, int n) {
    std::string list;
    for (int i = 0; i < n; ++i) list += (i ? ", " : "") + std::to_string(i == n / 2 ? hit : 30000000 + i);
    return list;
  };
  const auto count = [&](const std::string& where) {
    return Text(session.Execute("select n = count(*) from viduzezad2..jyr where " + where));
  };
  // Three 1000-item lists of one shape share one translation: 1 miss and 2 hits. Each still
  // answers its own hit, or 0 for date 1.
  EXPECT_EQ(count("l_date in (" + dates(20240102, 1000) + ")"), (Rows{{"1"}}));
  EXPECT_EQ(count("l_date in (" + dates(20240201, 1000) + ")"), (Rows{{"1"}}));
  EXPECT_EQ(count("l_date in (" + dates(1, 1000) + ")"), (Rows{{"0"}}));
  EXPECT_EQ(TranslationCacheStats().misses, 1u);
  EXPECT_EQ(TranslationCacheStats().hits, 2u);
  // not in excludes the one hit date, leaving 2 of jyr's 3 rows. A 20000-item list still finds its
  // hit.
  EXPECT_EQ(count("l_date not in (" + dates(20240201, 1000) + ")"), (Rows{{"2"}}));
  EXPECT_EQ(count("l_date in (" + dates(20240103, 20000) + ")"), (Rows{{"1"}}));
  // Values that cannot be bound the target reads one by one while it
  // prepares, out of the brake's reach: past kMaxValuesInPlace the text is
  // refused before it gets there.
  std::string decimals;
  // kMaxValuesInPlace + 1 decimals are one more than allowed in place. The text must be refused
  // with a "cannot be bound" message rather than run.
  for (std::size_t i = 0; i <= kMaxValuesInPlace; ++i) decimals += (i ? ", " : "") + std::to_string(i) + ".5";
  try {
    count("l_date in (" + decimals + ")");
    ADD_FAILURE() << "a text of " << kMaxValuesInPlace + 1 << " decimals ran";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot be bound"), std::string::npos) << e.what();
  }

  std::string codes;
  // Forty quoted codes and 'it''s' precede the code under test, which makes the list long enough
  // to be bound as one list.
  for (int i = 0; i < 40; ++i) codes += "'x" + std::to_string(i) + "', ";
  const auto names = [&](const std::string& code) {
    return Text(session.Execute("select vc_stock_name from viduzezad2..stockcodes where c_exchange_type = '2' "
                                "and vc_stock_code in (" + codes + "'it''s', " + code + ")"));
  };
  // The trailing blanks in '600000  ' are ignored, as for a written item. 'it''s' reads as it's
  // and matches no code.
  EXPECT_EQ(names("'600000  '"), (Rows{{"X"}}));
  EXPECT_EQ(names("'000001'"), (Rows{{"平安银行"}}));
  EXPECT_EQ(names("'it''s'"), (Rows{}));
  // SQLite only. The numbers 600000 and the 99 fillers compare against the text column
  // vc_stock_code as text.
  if (GetParam() == mwdb::Backend::SQLite) {
    // Numbers opposite a text column take its text affinity, as written items do.
    EXPECT_EQ(Text(session.Execute("select vc_stock_name from viduzezad2..stockcodes where c_exchange_type = '1' "
                                   "and vc_stock_code in (" + dates(600000, 100) + ")")),
              (Rows{{"浦发银行"}}));
  }
}

// The request's brake stops a batch in every phase: a stop asked at any of
// the checks of a run (tokenizing, parsing, translating, preparing,
// binding, between statements) ends it with kStopped and nothing changed.
TEST_P(SessionOn, TheBrakeStopsABatchInEveryPhase) {
  // The list holds 10001 ids, only 101 a real workgroup. Its length makes the run ask the stop
  // hook many times.
  std::string list = "101";
  for (int i = 0; i < 10000; ++i) list += ", " + std::to_string(200000 + i);
  const std::string text = "update viduzezad2..groupasset set en_frozen_balance = en_frozen_balance + 1 "
                           "where l_workgroup_id in (" + list + ") "
                           "update viduzezad2..groupasset set en_frozen_balance = en_frozen_balance + 1 "
                           "where l_workgroup_id = 102";
  int asks = 0;
  Hooks counting;
  // A hook that never stops, used only to count how often a full run asks.
  counting.stop = [&] {
    ++asks;
    return false;
  };
  ClearTranslationCache();
  NewSession(counting).Execute(text);
  // More than 20 checks are expected, spread across the phases of one run.
  ASSERT_GT(asks, 20);
  // Taken after the one complete run. Every stopped run below must leave the data exactly as this.
  const Rows after = Query("select en_frozen_balance from viduzezad2__groupasset order by l_workgroup_id");
  // Stops at each check in turn. The message must be exactly kStopped and no transaction may stay
  // open. The cache is cleared each time so the translating phases run again.
  for (int stopAt = 1; stopAt <= asks; ++stopAt) {
    SCOPED_TRACE(stopAt);
    ClearTranslationCache();
    int n = 0;
    Hooks hooks;
    hooks.stop = [&] { return ++n >= stopAt; };
    Session& session = NewSession(hooks);
    try {
      session.Execute(text);
      ADD_FAILURE() << "the batch ran to its end";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), kStopped);
    }
    EXPECT_FALSE(InTransaction());
  }
  // No stopped run changed the balances that the complete run left.
  EXPECT_EQ(Query("select en_frozen_balance from viduzezad2__groupasset order by l_workgroup_id"), after);
}

// The statements a connection keeps prepared between batches stay within
// their bytes, however large the texts: only the running batch's may go
// past them, and the end of the batch lets them go.
TEST_P(SessionOn, PreparedStatementsStayWithinTheirBytes) {
  // Wraps the fixture connection in the backend's own Connection to read its prepared statement
  // cache directly, without a session.
  const bool sqlite = GetParam() == mwdb::Backend::SQLite;
  std::unique_ptr<Connection> owned;
  std::function<std::size_t()> bytes;
  std::function<std::size_t()> statements;
  if (sqlite) {
    auto c = std::make_unique<SqliteConnection>(mwdb::SqliteHandle(conn_.get()));
    bytes = [p = c.get()] { return p->CachedBytes(); };
    statements = [p = c.get()] { return p->CachedStatements(); };
    owned = std::move(c);
  } else {
    auto c = std::make_unique<PgConnection>(conn_.get());
    bytes = [p = c.get()] { return p->CachedBytes(); };
    statements = [p = c.get()] { return p->CachedStatements(); };
    owned = std::move(c);
  }
  // Each backend has its own byte budget for statements kept between batches.
  const std::size_t limit = sqlite ? kPreparedBytes : kPgPreparedBytes;
  std::string list;
  // 60000 decimals make every text large. Appending k to the list makes all twelve texts distinct.
  for (int i = 0; i < 60000; ++i) list += std::to_string(100000 + i) + ".5, ";
  constexpr int kTexts = 12;
  for (int k = 0; k < kTexts; ++k) {
    const std::string text = std::string("SELECT count(*) FROM ") + (sqlite ? "viduzezad2__jyr" : "viduzezad2.jyr") +
                             " WHERE l_date IN (" + list + std::to_string(k) + ")";
    // Statements prepared within a batch may exceed the budget. EndBatch must trim them back,
    // which the check right after it verifies.
    owned->BeginBatch();
    EXPECT_EQ(owned->Query(text, {}, 0).rows, (std::vector<std::vector<std::optional<std::string>>>{{"0"}}));
    owned->EndBatch();
    EXPECT_LE(bytes(), limit);
  }
  // Something is still kept after trimming, yet fewer than the twelve texts, so older statements
  // were let go.
  EXPECT_GT(bytes(), 0u);
  EXPECT_LT(statements(), static_cast<std::size_t>(kTexts));
}

}  // namespace
}  // namespace lum::tsql
