/*
 * Tests the statement splitter, the parser's refusals and its depth bounds, and the SQLite texts
 * that Compile writes with SqliteDialect. Splitting and parsing are checked on T-SQL batches that
 * have no semicolons. The dialect cases compare each batch with the exact text it compiles to, and
 * the refusal cases require an Error before any connection is involved.
 */
#include "middleware/tsql/parser.h"

#include <gtest/gtest.h>

#include "middleware/tsql/interpreter.h"
#include "middleware/tsql/sqlite_backend.h"
#include "protocol/error.h"

namespace lum::tsql {
namespace {

// Statement ends come from the grammar alone: "0select" splits after the number, and an "else"
// closes the preceding update. Each piece is trimmed at both ends but keeps the blanks inside it.
TEST(Splitter, FindsStatementEndsByGrammar) {
  struct Case {
    const char* text;
    std::vector<std::string> statements;
  };
  // The exec case keeps '1''2' whole, so a doubled quote inside a literal does not end the
  // statement.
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

// One bad statement anywhere makes Parse throw for the whole text, so no part of such a batch is
// kept.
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
  // Both 5000 nested parentheses and 5000 unary minus signs must raise Error rather than recurse
  // without bound.
  std::string deep = "select " + std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_THROW(Parse(deep), Error);
  std::string minus = "select " + std::string(5000, '-') + "1";
  EXPECT_THROW(Parse(minus), Error);
}

// Chains of binary operators build a tree one level per operator; a long
// chain is refused like deep parentheses, never walked into a stack overflow.
TEST(Parser, BoundsTheHeightOfOperatorChains) {
  // The lambda writes head followed by "0" and then terms-1 copies of op+"1". For example,
  // chain("select x = ", "+", 3) gives "select x = 0+1+1".
  auto chain = [](const std::string& head, const std::string& op, int terms) {
    std::string text = head + "0";
    for (int i = 1; i < terms; ++i) text += op + "1";
    return text;
  };
  // The last case drops the leading "0" with substr(1), so the outer chain goes on after the
  // parenthesized one. The expectation below shows the two heights add up: two 200-term chains
  // together are refused, while one alone compiles.
  for (const std::string& text :
       {chain("select x = ", "+", 25000), chain("select x = 1 where ", " = 1 and 1", 25000),
        chain("select x = ", " or 1 = ", 25000), chain("select x = (select 1 where 1 = ", "*", 5000) + ")",
        "select x = (" + chain("", "+", 200) + ")" + chain("", "+", 200).substr(1)}) {
    // Parsing without error fails the case. An Error without "nested too deeply" in its message
    // also fails it, so a different refusal does not count.
    try {
      Parse(text);
      ADD_FAILURE() << "parsed " << text.substr(0, 40);
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
    }
  }
  // A chain of ordinary length still compiles.
  EXPECT_NO_THROW(Compile(chain("select x = ", "+", 200), SqliteDialect::Instance()));
}

// Returns every text Compile writes for the batch with the SQLite dialect.
std::vector<std::string> Texts(const char* tsql) {
  return Compile(tsql, SqliteDialect::Instance())->texts;
}

TEST(SqliteDialect, WritesTheRewrites) {
  struct Case {
    const char* tsql;
    const char* sqlite;
  };
  // The cases show "db..t" and "db.dbo.t" written as db__t, and with(nolock) dropped. They show +
  // written as || where an operand is quoted text or named vc_, left as + for l_a, and sent
  // through tsql_add for x. @@ variables become @__ parameters, and text comparisons get COLLATE
  // RTRIM.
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
       "SELECT a.x FROM t1 AS a, (t2 AS b LEFT JOIN t3 AS c ON ((b.k = c.k COLLATE RTRIM))), t4 AS d"},
      // Text comparisons ignore trailing blanks; number comparisons keep their indexes.
      {"select a = 1 where l_a = @@rowcount and vc_b <> 'x' and 'a' in ('a ') and @@error between 0 and 1",
       "SELECT 1 AS a WHERE ((((l_a = @__rowcount) AND (vc_b <> 'x' COLLATE RTRIM)) AND ('a' COLLATE RTRIM "
       "IN ('a '))) AND (@__error BETWEEN 0 AND 1))"},
      // Functions are written from the dialect's own table.
      {"select a = ISNULL(x, 0), b = Len(vc_a), c = left(vc_a, 2), d = count(*), e = count(distinct l_a)",
       "SELECT ifnull(x, 0) AS a, length(rtrim(vc_a, ' ')) AS b, tsql_left(vc_a, 2) AS c, count(*) AS d, "
       "count(DISTINCT l_a) AS e"},
  };
  // Each case is one statement and must compile to exactly one text, equal character for
  // character.
  for (const Case& c : cases) EXPECT_EQ(Texts(c.tsql), std::vector<std::string>{c.sqlite}) << c.tsql;
}

// Only the functions of the dialect's table reach SQLite, under the name the
// dialect writes: a bracketed name, an unknown function or a wrong number of
// arguments is refused before anything runs.
TEST(SqliteDialect, RefusesFunctionsOutsideItsTable) {
  // The cases cover a bracketed name carrying extra select items, and functions missing from the
  // dialect's table. They also cover a known function with the wrong argument count, distinct
  // inside a non-aggregate, and * inside sum.
  const char* refused[] = {
      "select x = [abs(1) AS a, 777 AS injected, abs](1)",
      "select x = [abs](1)",
      "select x = randomblob(300000000)",
      "select x = load_extension('/tmp/x.so')",
      "select x = sqlite_version()",
      "select x = zeroblob(1000000000)",
      "select x = printf('%s', 1)",
      "select x = abs(1, 2)",
      "select x = upper(distinct 'a')",
      "select x = sum(*)",
  };
  // Compile itself must throw, so each refusal comes before any text could run.
  for (const char* text : refused) {
    EXPECT_THROW(Compile(text, SqliteDialect::Instance()), Error) << text;
  }
}

}  // namespace
}  // namespace lum::tsql
