#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "middleware/db/schema.h"

namespace lum::mwdb {
namespace {

struct Entry {
  std::string name, service, sql;
};

std::vector<Entry> ReadCorpus() {
  std::ifstream in(LUM_CORPUS_FILE);
  std::vector<Entry> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto a = line.find('\t'), b = line.find('\t', a + 1);
    out.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return out;
}

// Every table and every prefixed column name a corpus text uses exists in the
// schema (names that the text itself introduces as aliases excepted).
TEST(Corpus, EveryTableAndColumnOfTheTextsExists) {
  const auto entries = ReadCorpus();
  ASSERT_GE(entries.size(), 95u);
  std::set<std::string> tables, columns, names;
  for (const auto& t : SchemaTables()) {
    tables.insert(std::string(t.db) + ".." + t.name);
    for (const auto& c : ColumnsOf(t)) columns.insert(c);
  }
  for (const auto& v : SchemaViews()) tables.insert(std::string(kCurrentDb) + ".." + v);
  tables.insert("lumwinsql2..sp_sycheck_pass");  // the native procedure of the dialect layer
  const std::regex table(R"((viduzezad2|lumwinhis2|lumwinsql2)\.\.(\w+))");
  const std::regex column(R"(\b((?:l|vc|c|en|tx)_\w+))", std::regex::icase);
  const std::regex alias(R"(\b(\w+)\s*=[^=]|\bas\s+(\w+))", std::regex::icase);
  for (const auto& e : entries) {
    EXPECT_TRUE(names.insert(e.name).second) << "duplicate " << e.name;
    EXPECT_TRUE(e.service == "6900" || e.service == "6901") << e.name;
    for (std::sregex_iterator it(e.sql.begin(), e.sql.end(), table), end; it != end; ++it)
      EXPECT_TRUE(tables.count((*it)[0])) << e.name << ": " << (*it)[0];
    std::set<std::string> aliases;
    for (std::sregex_iterator it(e.sql.begin(), e.sql.end(), alias), end; it != end; ++it)
      aliases.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    for (std::sregex_iterator it(e.sql.begin(), e.sql.end(), column), end; it != end; ++it) {
      const std::string c = (*it)[1];
      EXPECT_TRUE(columns.count(c) || aliases.count(c)) << e.name << ": " << c;
    }
  }
}

}  // namespace
}  // namespace lum::mwdb
