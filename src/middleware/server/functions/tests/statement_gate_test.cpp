// The gate of the SQL services: statement shapes, their rights, and the
// modes, against a real server on the demo books.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "books_fixture.h"
#include "middleware/db/schema.h"
#include "middleware/server/statement_gate.h"
#include "middleware/tsql/lexer.h"
#include "reconciliation_oracle.h"
#include "sqltexts/framing.h"
#include "sqltexts/refdata_texts.h"
#include "sqltexts/review_texts.h"

namespace lum::mw::testing {
namespace {
using lum::AssetColumns;
using lum::AssetModifySql;
using lum::EmployeeWorkgroupsQuery;
using lum::FrameBatch;
using lum::FrameQuery;
using lum::TAssetLevel;

using sqltexts::Entry;
using sqltexts::Role;

// The registered statements a text splits into ("" when it does not).
std::string SplitNames(const StatementRegistry& r, const std::string& text) {
  std::vector<StatementRegistry::Match> matches;
  if (!r.Split(tsql::UnitsOf(tsql::Tokenize(text)), &matches)) return "";
  std::string names;
  for (const auto& m : matches) names += (names.empty() ? "" : "+") + m.statement->name;
  return names;
}

TEST(StatementGate, TextsSplitIntoTheShapesTheirValuesDoNotChange) {
  const StatementRegistry r({
      {"read", {260}, {" select a from t where l_project_id = 970000001 and c = 'x' "}},
      {"list", {261}, {" select a from t where l_workgroup_id in (970000002) and d = -1 "}},
      {"move", {262}, {" update t set b = b + 5 where l_project_id = 970000001 "}},
      {"frame", {}, {" SET transaction isolation level read uncommitted  begin transaction "
                     " if @@error <> 0 rollback transaction else  commit transaction "}},
  });
  const struct {
    const char* text;
    const char* names;
  } cases[] = {
      {"select a from t where l_project_id = 7 and c = 'it''s'", "read"},
      {"SELECT a FROM t WHERE l_project_id = 12345 AND c = ''", "read"},
      {"select a from t where l_workgroup_id in (1, 2, 3) and d = 5", "list"},
      {"select a from t where l_workgroup_id in (4) and d = (-7)", "list"},
      {"update t set b = b + (-5) where l_project_id = 3", "move"},
      {"update t set b = b + 5 where l_project_id = 3 select a from t where l_project_id = 1 and c = 'y'",
       "move+read"},
      {" SET transaction isolation level read uncommitted  begin transaction update t set b = b + 1 where "
       "l_project_id = 2 if @@error <> 0 rollback transaction else  commit transaction ",
       "frame+frame+move+frame"},
      // Not the shapes: a clause more or less, another column, a subquery in a list.
      {"select a from t where l_project_id = 7", ""},
      {"select a from t where l_project_id = 7 and c = 'x' or 1 = 1", ""},
      {"update t set b = 0 where l_project_id = 3", ""},
      {"update t set b = b + 5", ""},
      {"select a from t where l_workgroup_id in (select l_workgroup_id from u) and d = 5", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitNames(r, c.text), c.names) << c.text;
  const auto& s = r.Statements();
  ASSERT_EQ(s[0].roles, (std::vector<Role>{Role::Project, Role::None}));
  ASSERT_EQ(s[1].roles, (std::vector<Role>{Role::Account, Role::None}));
}

TEST(StatementGate, OneShapeWithTwoMeaningsIsACatalogueError) {
  EXPECT_THROW(StatementRegistry({{"a", {260}, {"select a from t where k = 970000001"}},
                                  {"b", {261}, {"select a from t where k = 970000002"}}}),
               Error);
  EXPECT_THROW(StatementRegistry({{"bad", {260}, {"select from where"}}}), Error);
}

// The tables whose rows belong to a project or an account, and of those the
// ones that hold figures (balances, quantities, amounts).
struct Owned {
  std::set<std::string> rows, figures;
};
const Owned& OwnedTables() {
  static const Owned owned = [] {
    Owned o;
    for (const mwdb::TableDef& t : mwdb::SchemaTables()) {
      const std::string columns = std::string(" ") + t.columns + " ";
      if (columns.find(" l_project_id ") == std::string::npos && columns.find(" l_workgroup_id ") == std::string::npos &&
          columns.find(" vc_stockholder_id ") == std::string::npos)
        continue;
      o.rows.insert(t.name);
      if (columns.find(" en_") != std::string::npos || columns.find("_amount ") != std::string::npos)
        o.figures.insert(t.name);
    }
    return o;
  }();
  return owned;
}

// The shapes that write rows of a project or an account, or read their
// figures, without a value whose rights confine them.
std::vector<std::string> Unconfined(const StatementRegistry& r) {
  std::vector<std::string> out;
  for (const RegisteredStatement& s : r.Statements()) {
    if (std::any_of(s.roles.begin(), s.roles.end(), [](Role role) {
          return role == Role::Project || role == Role::Account || role == Role::Holder ||
                 role == Role::ProjectList || role == Role::Self || role == Role::Branch;
        }))
      continue;
    // The next daily serial number of a journal is no figure.
    if (!s.writes && s.shape.rfind("select @", 0) == 0 && s.shape.find("max ( l_serial_no )") != std::string::npos)
      continue;
    std::istringstream words(s.shape);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    bool touches = false;
    for (std::size_t i = 0; i + 3 < w.size(); ++i) {
      if (w[i + 1] != "." || w[i + 2] != ".") continue;
      const std::string& table = w[i + 3];
      touches = touches || (s.writes ? OwnedTables().rows.count(table) : OwnedTables().figures.count(table)) != 0;
    }
    if (touches) out.push_back(s.name + ": " + s.shape);
  }
  return out;
}

TEST(StatementGate, TheModulesCatalogueConfinesWritesAndFiguresByRights) {
  const StatementRegistry& r = StatementRegistry::Module();
  EXPECT_FALSE(r.Statements().empty());
  // The configuration rows are the system's and the branches', written by
  // the asset window's operators only; the projects of an account are read
  // by name, for the transfer windows' counterparty accounts too.
  const std::set<std::string> allowed = {"refdata.config.write", "refdata.workgroup.projects"};
  std::string unexplained;
  for (const std::string& line : Unconfined(r))
    if (allowed.count(line.substr(0, line.find(':'))) == 0) unexplained += line + "\n";
  EXPECT_EQ(unexplained, "");
}

// A server in protect mode, with project 11 taken from operator 1001's
// rights.
class GateServer : public ::testing::Test {
 protected:
  void SetUp() override {
    mwdb::Exec(books.Db(), "delete from viduzezad2__opprojects where l_op_code = 1001 and l_project_id = " +
                               std::to_string(kOther));
    client = books.Client();
  }
  Answer Query(const std::string& sql) { return lum::testing::Send(*client, 0, 6900, {{"SqlStr", sql}}); }
  Answer Statement(const std::string& sql) { return Statement6901(*client, sql); }

  static constexpr int kOther = 11;
  BooksServer books;
  std::unique_ptr<TCommClient> client;
};

TEST_F(GateServer, HandMadeTextsAreRefusedAndChangeNothing) {
  const std::string other = std::to_string(kOther);
  const std::string before = Fingerprint(books.Db());
  const std::vector<double> figures(AssetColumns(TAssetLevel::Project).size(), 1000000);
  const struct {
    int fn;
    std::string text;
    std::int64_t number;  // the refusal's error_no; 0 for a refusal of the SQL layer
  } attacks[] = {
      // The asset window's own write, on a project outside the rights.
      {6901, AssetModifySql(TAssetLevel::Project, kOther, 0, figures), 1004},
      {6901, FrameBatch(" update viduzezad2..projectasset set en_current_balance = en_current_balance + 1000000 "
                        "where l_project_id = " + other + " "), kUnregisteredStatement},
      {6901, FrameBatch(" update viduzezad2..projectasset set en_current_balance = 0 "), kUnregisteredStatement},
      {6900, FrameQuery(" select l_project_id from viduzezad2..projectasset where l_project_id = 12 union "
                        "select l_op_code from viduzezad2..opprojects "), kUnregisteredStatement},
      {6901, FrameBatch(" delete from viduzezad2..currents where l_serial_no = 1 "), kUnregisteredStatement},
      {6901, FrameBatch(" update viduzezad2..sysconfig set key_value = '0' "), kUnregisteredStatement},
      {6900, FrameQuery(" select * from viduzezad2..opprojects "), kUnregisteredStatement},
      {6900, "select * from viduzezad2..systeminfo; delete from viduzezad2..currents", 0},
      {6900, "select * from viduzezad2..systeminfo -- where 1 = 0", 0},
      {6900, "select * from viduzezad2..systeminfo /* */", 0},
      // A list of projects that mixes one's own with another's.
      {6900, EmployeeWorkgroupsQuery("12," + other), 1004},
  };
  for (const auto& a : attacks) {
    const Answer answer = a.fn == 6900 ? Query(a.text) : Statement(a.text);
    EXPECT_NE(answer.status, 0) << a.text;
    if (a.number != 0) {
      EXPECT_EQ(answer.number, a.number) << answer.text;
    }
  }
  EXPECT_EQ(Fingerprint(books.Db()), before);
  // The same window texts within the rights run.
  const Answer list = Query(EmployeeWorkgroupsQuery("12,13"));
  EXPECT_EQ(list.status, 0) << list.text;
  const Answer write = Statement(AssetModifySql(TAssetLevel::Project, 12, 0, figures));
  EXPECT_EQ(write.status, 0) << write.text;
}

TEST(StatementGateRecord, AnUnknownShapeRunsAndIsWrittenOnce) {
  const fs::path file = fs::temp_directory_path() / ("shapes-" + std::to_string(::getpid()) + ".txt");
  fs::remove(file);
  ::setenv("LUM_TEST_STATEMENTS_RECORD", file.c_str(), 1);
  BooksServer books;
  ::unsetenv("LUM_TEST_STATEMENTS_RECORD");
  auto client = books.Client();
  for (const char* code : {"1", "2", "1"}) {
    const Answer a = lum::testing::Send(
        *client, 0, 6900,
        {{"SqlStr", std::string("select l_op_code, l_op_code + 1 as next_code from viduzezad2..operators "
                                "where l_op_code = ") + code}});
    EXPECT_EQ(a.status, 0) << a.text;
  }
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("l_op_code = ?"), std::string::npos) << text;
  fs::remove(file);
}

}  // namespace
}  // namespace lum::mw::testing
