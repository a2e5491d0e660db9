// The same seeded steps on SQLite and on PostgreSQL give the same books:
// every table reads the same texts, row by row, on both backends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "middleware/db/database.h"
#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "protocol/clock.h"
#include "pg_test_database.h"
#include "temp_dir.h"

namespace lum::mwdb {
namespace {

using testing::PgTestDatabase;
using testing::TempDir;

// Every row of a table, cells as text separated by '|', in key order.
std::vector<std::string> Rows(Conn* db, const TableDef& t) {
  std::string columns;
  // Columns come from ColumnsOf in schema order, so both backends return the same cells in the
  // same positions.
  for (const auto& c : ColumnsOf(t)) columns += (columns.empty() ? "" : ", ") + c;
  // A table without a key is ordered by all its columns, so the order does not rely on rowid,
  // which PostgreSQL does not have.
  std::string order = *t.key ? std::string(t.key) : columns;
  Statement st(db, "select " + columns + " from " + PhysicalName(t.db, t.name) + " order by " + order);
  std::vector<std::string> rows;
  while (st.Step()) {
    std::string row;
    // Each cell is followed by '|', so the row string also keeps the cell boundaries.
    for (int i = 0; i < st.ColumnCount(); ++i) row += st.Text(i) + "|";
    rows.push_back(row);
  }
  return rows;
}

// Row counts are compared before the rows. An ASSERT failure returns from this function, so the
// first difference ends the comparison for the remaining tables too.
void ExpectSameBooks(Conn* sqlite, Conn* pg) {
  for (const auto& t : SchemaTables()) {
    SCOPED_TRACE(PhysicalName(t.db, t.name));
    auto a = Rows(sqlite, t);
    auto b = Rows(pg, t);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "row " << i;
  }
}

TEST(PgBooks, DemoAndDailyCloseGiveTheSameBooksOnBothBackends) {
  // Skipped when no PostgreSQL server is available for tests.
  if (!PgTestDatabase::Available()) GTEST_SKIP() << PgTestDatabase::kSkip;
  PgTestDatabase pg;
  TempDir dir;
  auto lite = Database::Open(dir.path(), true);
  auto post = Database::Open(ConnectionDescription{Backend::PostgreSQL, {}, pg.Conninfo()}, true);
  // Both backends get the same schema and the same default demo, then the same daily close, and
  // their books are compared after each step.
  for (Database* db : {&lite, &post}) {
    CreateSchema(*db);
    GenerateDemo(*db, DemoOptions{});
  }
  ExpectSameBooks(lite.Handle(), post.Handle());
  // The demo's business day is the day before today: the daily close moves it to today.
  for (Database* db : {&lite, &post}) InitDay(*db, TodayInt());
  ExpectSameBooks(lite.Handle(), post.Handle());
}

// Each backend's secondary indexes as "table(columns)", sorted.
std::vector<std::string> SqliteIndexes(Conn* db) {
  std::vector<std::string> out;
  // "sql is not null" leaves out the indexes SQLite makes itself for primary keys and unique
  // constraints.
  Statement st(db, "select tbl_name, name from sqlite_schema where type = 'index' and sql is not null order by name");
  while (st.Step()) {
    std::string columns;
    Statement c(db, "select name from pragma_index_info('" + st.Text(1) + "') order by seqno");
    while (c.Step()) columns += (columns.empty() ? "" : ", ") + c.Text(0);
    out.push_back(st.Text(0) + "(" + columns + ")");
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> PostgresIndexes(Conn* db) {
  std::vector<std::string> out;
  Statement st(db, "select schemaname, tablename, indexdef from pg_indexes where schemaname in ('viduzezad2', "
                   "'lumwinhis2', 'lumwinsql2') and indexname not like '%_pkey'");
  while (st.Step()) {
    const std::string def = st.Text(2);
    // The column list is the text from the last '(' in indexdef. For example, "CREATE INDEX x ON
    // viduzezad2.t USING btree (a, b)" gives "(a, b)".
    const auto open = def.rfind('(');
    out.push_back(PhysicalName(st.Text(0), st.Text(1)) + def.substr(open));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(PgBooks, BothBackendsBuildTheOneIndexList) {
  TempDir dir;
  auto lite = Database::Open(dir.path(), true);
  CreateSchema(lite);
  std::vector<std::string> expected;
  // The expected list comes from SchemaIndexes in the same "table(columns)" form, so both backends
  // are checked against one list.
  for (const auto& i : SchemaIndexes()) expected.push_back(PhysicalName(i.db, i.table) + "(" + i.columns + ")");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SqliteIndexes(lite.Handle()), expected);
  // The SQLite half runs everywhere; only the PostgreSQL half is skipped without a server.
  if (!PgTestDatabase::Available()) GTEST_SKIP() << PgTestDatabase::kSkip;
  PgTestDatabase pg;
  auto post = Database::Open(ConnectionDescription{Backend::PostgreSQL, {}, pg.Conninfo()}, true);
  CreateSchema(post);
  EXPECT_EQ(PostgresIndexes(post.Handle()), expected);
}

}  // namespace
}  // namespace lum::mwdb
