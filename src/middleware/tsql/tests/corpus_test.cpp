// Runs every entry of the golden SQL corpus through a session on demo books
// built by lumdb, on each backend, and compares every answer with the same
// text run on SQLite books with every literal written into the texts.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "middleware/db/database.h"
#include "middleware/db/sqlite_storage.h"
#include "middleware/db/tests/pg_test_database.h"
#include "middleware/tsql/interpreter.h"
#include "middleware/tsql/objects.h"
#include "middleware/tsql/parser.h"
#include "middleware/tsql/session.h"
#include "middleware/tsql/sqlite_backend.h"
#include "middleware/tsql/tests/tsql_fixture.h"
#include "protocol/error.h"

namespace lum::tsql {
namespace {

// Entries that cannot run, with the reason. Keep it short and explicit.
const std::map<std::string, std::string> kKnownExceptions = {};

// Queries that leave the order of their rows to the engine: without `order
// by` SQLite reads a table in key order, PostgreSQL in the order the rows
// were stored (a changed row moves to the end); rows that tie on the `order
// by` (holder_map_all_accounts: the holders without a fund account, NULL)
// come in the order of the plan. These are compared as sets on PostgreSQL.
const std::set<std::string> kEngineOrder = {"business_flags", "op_workgroups", "bond_list_chk2",
                                            "holder_map_all_accounts"};

struct Entry {
  int line;
  std::string name;
  std::string service;
  std::string sql;
};

std::vector<Entry> ReadCorpus(const std::string& path) {
  std::ifstream in(path);
  std::vector<Entry> entries;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto a = line.find('\t');
    const auto b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) {
      ADD_FAILURE() << path << ":" << number << ": not name<TAB>service<TAB>sql";
      continue;
    }
    // A tab inside a text is written as the two characters \t.
    std::string sql;
    for (std::size_t i = b + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 't') {
        sql += '\t';
        ++i;
      } else {
        sql += line[i];
      }
    }
    entries.push_back({number, line.substr(0, a), line.substr(a + 1, b - a - 1), sql});
  }
  return entries;
}

// What a run gave: the rows with their column names, or the error; with
// `sorted` the rows in text order.
std::string Outcome(const std::function<std::optional<ResultSet>()>& run, bool sorted = false) {
  try {
    const auto result = run();
    if (!result) return "no result";
    std::string out;
    for (const std::string& c : result->columns) out += c + "|";
    std::vector<std::string> rows;
    for (const auto& row : result->rows) {
      std::string& line = rows.emplace_back("\n");
      for (const auto& cell : row) line += (cell ? *cell : "NULL") + "|";
    }
    if (sorted) std::sort(rows.begin(), rows.end());
    for (const std::string& line : rows) out += line;
    return out;
  } catch (const Error& error) {
    return std::string("error: ") + error.what();
  }
}

// The books of one backend: a demo of seed 1 made on 2025-01-10, in a
// temporary directory (SQLite) or a database of its own (PostgreSQL).
class DemoBooks {
 public:
  DemoBooks(mwdb::Backend backend, const std::string& name) {
    if (backend == mwdb::Backend::PostgreSQL) {
      pg_.emplace();
      db_.emplace(mwdb::Database::Open(pg_->Description(), true));
    } else {
      dir_ = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
      std::filesystem::remove_all(dir_);
      db_.emplace(mwdb::Database::Open(dir_.string(), true));
    }
    mwdb::CreateSchema(*db_);
    mwdb::GenerateDemo(*db_, mwdb::DemoOptions{});
    hooks_.checkPassword = [this](std::int32_t op, const std::string& password) {
      return mwdb::CheckOperator(*db_, op, password).ok ? 0 : 1;
    };
  }
  ~DemoBooks() {
    db_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  DemoBooks(const DemoBooks&) = delete;
  DemoBooks& operator=(const DemoBooks&) = delete;

  mwdb::Conn* Handle() const { return db_->Handle(); }
  const Hooks& hooks() const { return hooks_; }

 private:
  std::optional<mwdb::testing::PgTestDatabase> pg_;
  std::filesystem::path dir_;
  std::optional<mwdb::Database> db_;
  Hooks hooks_;
};

class CorpusOn : public ::testing::TestWithParam<mwdb::Backend> {};

// Every entry runs through a session on the backend's demo books, through
// the shape cache, and must give what the same text gives on SQLite books
// with every literal written into the translated texts: the same columns,
// rows and cell texts (so the module cannot tell the backends apart).
TEST_P(CorpusOn, EveryEntryGivesTheAnswerOfTheSqliteBooks) {
  if (!std::filesystem::exists(LUM_CORPUS_FILE)) GTEST_SKIP() << "no corpus at " << LUM_CORPUS_FILE;
  const bool pg = GetParam() == mwdb::Backend::PostgreSQL;
  if (pg && !mwdb::testing::PgTestDatabase::Available()) GTEST_SKIP() << mwdb::testing::PgTestDatabase::kSkip;
  // The corpus's sample values are those of the demo generated on this day.
  const testing::ScopedToday today("20250110");
  DemoBooks books(GetParam(), "tsql_corpus");
  ClearTranslationCache();
  Session session(books.Handle(), books.hooks());

  // The reference: SQLite books, every literal written into the texts.
  DemoBooks plain(mwdb::Backend::SQLite, "tsql_corpus_plain");
  sqlite3* plainHandle = mwdb::SqliteHandle(plain.Handle());
  RegisterFunctions(plainHandle);
  SqliteConnection plainConnection(plainHandle);
  const auto runPlain = [&](const std::string& sql) {
    plainConnection.BeginBatch();
    try {
      return tsql::Run(*Compile(sql, SqliteDialect::Instance()), SqliteDialect::Instance(), plainConnection,
                       plain.hooks());
    } catch (...) {
      if (plainConnection.InTransaction()) sqlite3_exec(plainHandle, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  };

  const std::vector<Entry> entries = ReadCorpus(LUM_CORPUS_FILE);
  EXPECT_FALSE(entries.empty());
  int ran = 0;
  std::set<std::string> excepted;
  std::vector<std::string> empty;
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name + " (line " + std::to_string(e.line) + ")");
    EXPECT_TRUE(e.service == "6900" || e.service == "6901") << e.service;
    const auto known = kKnownExceptions.find(e.name);
    const Service service = e.service == "6900" ? Service::Query : Service::Statement;
    const bool sorted = pg && kEngineOrder.count(e.name) > 0;
    std::optional<ResultSet> result;
    std::string failure;
    const std::string outcome = Outcome([&] {
      try {
        result = session.Execute(e.sql, service);
      } catch (const Error& error) {
        failure = error.what();
        throw;
      }
      return result;
    }, sorted);
    if (failure.empty() || !pg) {
      EXPECT_EQ(outcome, Outcome([&] { return runPlain(e.sql); }, sorted)) << "the answer differs for\n  " << e.sql;
    } else {
      runPlain(e.sql);
    }
    if (failure.empty()) {
      if (e.service == "6900") {
        EXPECT_TRUE(result.has_value()) << "a query must answer with a result set";
        if (result && result->rows.empty()) empty.push_back(e.name);
      }
      if (known != kKnownExceptions.end()) {
        ADD_FAILURE() << "listed as a known exception (" << known->second
                      << ") but runs: remove it from the list";
      }
      ++ran;
    } else if (known == kKnownExceptions.end()) {
      ADD_FAILURE() << failure << "\n  sql: " << e.sql;
    } else {
      excepted.insert(e.name);
    }
  }
  // Again, every text now found by its shape: the values bound are this text's.
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name + " (line " + std::to_string(e.line) + "), second run");
    const Service service = e.service == "6900" ? Service::Query : Service::Statement;
    const bool sorted = pg && kEngineOrder.count(e.name) > 0;
    EXPECT_EQ(Outcome([&] { return session.Execute(e.sql, service); }, sorted),
              Outcome([&] { return runPlain(e.sql); }, sorted));
  }
  std::printf("corpus: %d of %zu entries ran, %zu known exceptions; %zu translations for %zu shapes\n", ran,
              entries.size(), excepted.size(), TranslationCacheStats().size, TranslationCacheStats().shapes);
  std::printf("queries that found no rows:");
  for (const std::string& name : empty) std::printf(" %s", name.c_str());
  std::printf("\n");
}

INSTANTIATE_TEST_SUITE_P(Backends, CorpusOn, ::testing::Values(mwdb::Backend::SQLite, mwdb::Backend::PostgreSQL),
                         [](const auto& info) {
                           return std::string(info.param == mwdb::Backend::SQLite ? "SQLite" : "PostgreSQL");
                         });

// The allow-list is exactly what the corpus's texts do: every object a text
// names, read or written by its service, and nothing else.
TEST(Corpus, AllowListIsWhatTheTextsUse) {
  if (!std::filesystem::exists(LUM_CORPUS_FILE)) GTEST_SKIP() << "no corpus at " << LUM_CORPUS_FILE;
  std::map<std::string, AllowedObject> used;
  std::map<std::string, std::string> names;  // keeps each name's storage for the derived entries
  for (const Entry& e : ReadCorpus(LUM_CORPUS_FILE)) {
    for (const ObjectUse& use : ObjectsOf(Parse(e.sql))) {
      names.emplace(use.name, use.name);
      AllowedObject& o = used.emplace(use.name, AllowedObject{names[use.name].c_str(), false, false, false}).first->second;
      if (!use.write) {
        o.read = true;
      } else if (e.service == "6900") {
        o.queryWrites = true;
      } else {
        o.statementWrites = true;
      }
    }
  }
  std::string derived;
  for (const auto& [name, o] : used) {
    derived += "      {\"" + name + "\", " + (o.read ? "true" : "false") + ", " + (o.queryWrites ? "true" : "false") +
               ", " + (o.statementWrites ? "true" : "false") + "},\n";
  }
  std::string listed;
  for (const AllowedObject& o : AllowedObjects()) {
    listed += std::string("      {\"") + o.name + "\", " + (o.read ? "true" : "false") + ", " +
              (o.queryWrites ? "true" : "false") + ", " + (o.statementWrites ? "true" : "false") + "},\n";
  }
  EXPECT_EQ(listed, derived) << "the allow-list must follow the corpus; derived from it:\n" << derived;
  EXPECT_EQ(used.count("lumwinsql2..oppassword"), 0u) << "the password store is never named by a text";
}

}  // namespace
}  // namespace lum::tsql
