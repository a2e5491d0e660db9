#include "middleware/tsql/parser.h"

#include <gtest/gtest.h>

#include "middleware/tsql/interpreter.h"
#include "middleware/tsql/sqlite_backend.h"
#include "protocol/error.h"

namespace lum::tsql {
namespace {

TEST(Splitter, FindsStatementEndsByGrammar) {
  struct Case {
    const char* text;
    std::vector<std::string> statements;
  };
  const Case cases[] = {
      {" set transaction isolation level read uncommitted  select * from viduzezad2..project"
       "         Order by l_project_id  set transaction isolation level read committed ",
       {"set transaction isolation level read uncommitted",
        "select * from viduzezad2..project         Order by l_project_id",
        "set transaction isolation level read committed"}},
      {"set rowcount 0select count(*) as iCount from viduzezad2..jyr where l_date like '202401%'",
       {"set rowcount 0",
        "select count(*) as iCount from viduzezad2..jyr where l_date like '202401%'"}},
      // The word else ends the update's where clause; the set after the insert is outside the if.
      {" if Exists (select 1 from viduzezad2..sysconfig where config_id = 1)    Update "
       "viduzezad2..sysconfig  set key_name = 'a' where config_id = 1 else     Insert "
       "viduzezad2..sysconfig (config_id) values( 1) set transaction isolation level read "
       "committed ",
       {"if Exists (select 1 from viduzezad2..sysconfig where config_id = 1)    Update "
        "viduzezad2..sysconfig  set key_name = 'a' where config_id = 1 else     Insert "
        "viduzezad2..sysconfig (config_id) values( 1)",
        "set transaction isolation level read committed"}},
      // case ... end, union and begin transaction do not split.
      {"begin transaction select a = case when x = 1 then 'a' else 'b' end from t union "
       "select 'c' from u commit transaction",
       {"begin transaction",
        "select a = case when x = 1 then 'a' else 'b' end from t union select 'c' from u",
        "commit transaction"}},
      {"declare @result int  exec @result = lumwinsql2..sp_sycheck_pass 1002,'1''2' select l_ok = "
       "@result ",
       {"declare @result int", "exec @result = lumwinsql2..sp_sycheck_pass 1002,'1''2'",
        "select l_ok = @result"}},
      {"select * from viduzezad2..departmentinfo(nolock) order by l_department_no",
       {"select * from viduzezad2..departmentinfo(nolock) order by l_department_no"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitStatements(c.text), c.statements) << c.text;
}

TEST(Parser, RejectsTheWholeBatchOnAnySyntaxError) {
  for (const char* text : {
           // an empty date edit leaves "l_date =" before the next statement
           "begin transaction Update lumwinhis2..projectasset set en_begin_invest = 1 Where "
           "l_project_id = 1 and l_date =  Update lumwinhis2..projectasset2 set en_begin_invest = 1"
           " commit transaction",
           "select @i = 1",                                  // undeclared variable
           "declare @i int declare @i int",                  // declared twice
           "declare @i int select @i = 1, l_x from t",       // assignment mixed with a column
           "exec @r = sp_who",                               // unknown procedure
           "declare @r int exec @r = lumwinsql2..sp_other 1, '2'",
           "begin select 1",                                 // block without end
           "else select 1",
           "select a from t (nowhere)",
           "update t set a = 1 from u",
           "select",
           "if exists(select 1 from t)",
           "select convert(varchar, x, 112)",
       }) {
    EXPECT_THROW(Parse(text), Error) << text;
  }
}

TEST(Parser, SurvivesDeepNesting) {
  std::string deep = "select " + std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_THROW(Parse(deep), Error);
  std::string minus = "select " + std::string(5000, '-') + "1";
  EXPECT_THROW(Parse(minus), Error);
}

std::vector<std::string> Texts(const char* tsql) {
  return Compile(tsql, SqliteDialect::Instance())->texts;
}

TEST(SqliteDialect, WritesTheRewrites) {
  struct Case {
    const char* tsql;
    const char* sqlite;
  };
  const Case cases[] = {
      {"select l_flag=1, x = a.vc_name from viduzezad2..workgroup a with(nolock)",
       "SELECT 1 AS l_flag, a.vc_name AS x FROM viduzezad2__workgroup AS a"},
      {"insert viduzezad2..g values(1, 'O''Brien')",
       "INSERT INTO viduzezad2__g VALUES (1, 'O''Brien')"},
      {"delete viduzezad2..tempcurrents  where l_business_date=1",
       "DELETE FROM viduzezad2__tempcurrents WHERE (l_business_date = 1)"},
      {"select isnull(x, 0) from lumwinsql2.dbo.t", "SELECT ifnull(x, 0) FROM lumwinsql2__t"},
      {"select a = vc_a + ',', b = l_a + 1, c = x + 1, d = 'a' + 'b'",
       "SELECT (vc_a || ',') AS a, (l_a + 1) AS b, tsql_add(x, 1) AS c, ('a' || 'b') AS d"},
      {"select a = 1 - -2", "SELECT (1 - (- 2)) AS a"},
      {"select [key] = 1", "SELECT 1 AS \"key\""},
      {"select a.x from t1 a, t2 b left join t3 c on (b.k = c.k), t4 d",
       "SELECT a.x FROM t1 AS a, (t2 AS b LEFT JOIN t3 AS c ON ((b.k = c.k))), t4 AS d"},
  };
  for (const Case& c : cases) EXPECT_EQ(Texts(c.tsql), std::vector<std::string>{c.sqlite}) << c.tsql;
}

}  // namespace
}  // namespace lum::tsql
