// TSheetReader on workbooks written by openpyxl (.xlsx) and xlwt (.xls), with
// the cached formula results a spreadsheet program stores patched in;
// fixtures/make_fixtures.py made them. Row n of the first sheet holds rule n.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "module/util/sheet/sheetreader.h"
#include "protocol/error.h"

namespace lum {
namespace {

const std::string kFixtures = LUM_SHEET_FIXTURES;

struct Rule {
  const char* name;  // column A
  const char* xlsx;  // column B as read from rules.xlsx
  const char* xls;   // column B as read from rules.xls
};

// Both files hold the same cells, so they read the same, except the shared
// rich-text string that only the .xlsx file has.
const Rule kRules[] = {
    {"header", "值", "值"},
    {"text", "张三", "张三"},
    {"text with spaces", " a b ", " a b "},
    {"integer", "4", "4"},
    {"integral float", "4", "4"},
    {"account below 1e15", "123456789012345", "123456789012345"},
    {"account above 1e15", "6222021234567890000", "6222021234567890000"},
    {"decimal", "12.5", "12.5"},
    {"binary fraction", "0.3", "0.3"},
    {"small", "-0.000012345", "-0.000012345"},
    {"negative integer", "-40", "-40"},
    {"date", "20240315", "20240315"},
    {"date and time", "20240315", "20240315"},
    {"true", "TRUE", "TRUE"},
    {"false", "FALSE", "FALSE"},
    {"formula", "8", "8"},
    {"error", "", ""},
    {"empty", "", ""},
    {"last", "end", "end"},
    {"shared string", "共享文本 ", ""},
    {"time", "13:45:30", "13:45:30"},
    {"formula text", "公式", "公式"},
    {"formula boolean", "TRUE", "TRUE"},
    {"formula error", "", ""},
    {"two numbers", "7", "7"},
};

class SheetFixtureTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SheetFixtureTest, FirstSheetReadsAsTheSpreadsheetShowsIt) {
  const bool xls = GetParam() == "rules.xls";
  TSheetReader reader;
  reader.Open(kFixtures + "/" + GetParam());
  int row = 1;
  for (const Rule& rule : kRules) {
    SCOPED_TRACE(rule.name);
    EXPECT_EQ(reader.Cell(row, 1), rule.name);
    EXPECT_EQ(reader.Cell(row, 2), xls ? rule.xls : rule.xlsx);
    ++row;
  }
  EXPECT_EQ(reader.Cell(row - 1, 3), "9");
  EXPECT_EQ(reader.RowCount(), int(std::size(kRules)));
  EXPECT_EQ(reader.ColumnCount(), 3);
  EXPECT_EQ(reader.Cell(0, 1), "");
  EXPECT_EQ(reader.Cell(1, 3), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, SheetFixtureTest, ::testing::Values("rules.xlsx", "rules.xls"));

TEST(SheetReaderTest, BadFilesAreRefusedAndLeaveTheReaderEmpty) {
  char tmpl[] = "/tmp/lumsheet-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::filesystem::path dir = tmpl;
  std::ifstream in(kFixtures + "/rules.xlsx", std::ios::binary);
  const std::string xlsx(std::istreambuf_iterator<char>(in), {});
  std::ifstream inXls(kFixtures + "/rules.xls", std::ios::binary);
  const std::string xlsBytes(std::istreambuf_iterator<char>(inXls), {});
  const std::pair<const char*, std::string> cases[] = {
      {"empty.xlsx", ""},
      {"text.xls", "ZJZH,HKFS,KYJE\n1001,4,12.5\n"},
      {"cut.xlsx", xlsx.substr(0, xlsx.size() / 2)},
      {"cut.xls", xlsBytes.substr(0, 600)},
  };
  TSheetReader reader;
  reader.Open(kFixtures + "/rules.xlsx");
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    std::string message;
    try {
      reader.Open(path);
    } catch (const Error& e) {
      message = e.what();
    }
    EXPECT_EQ(message, "打开文件失败:" + path);
    EXPECT_EQ(reader.RowCount(), 0);
    EXPECT_EQ(reader.Cell(1, 1), "");
  }
  EXPECT_THROW(reader.Open((dir / "missing.xlsx").string()), Error);
  EXPECT_THROW(reader.Open(kFixtures + "/markupcut.xlsx"), Error);  // sound zip, sheet cut short
  std::filesystem::remove_all(dir);
}

// Markup a spreadsheet program may write, read the same from UTF-8 and from
// UTF-16 (the latter through the general XML reader).
TEST(SheetReaderTest, SheetMarkupReadsTheSameInEitherEncoding) {
  for (const char* name : {"markup.xlsx", "markup16.xlsx"}) {
    SCOPED_TRACE(name);
    TSheetReader reader;
    reader.Open(kFixtures + "/" + name);
    EXPECT_EQ(reader.Cell(1, 1), "a&b<c>中文\"");
    EXPECT_EQ(reader.Cell(1, 2), "<raw & text>");
    EXPECT_EQ(reader.Cell(1, 4), "");
    EXPECT_EQ(reader.Cell(1, 5), "2");
    EXPECT_EQ(reader.Cell(2, 2), "富文本 ");
    EXPECT_EQ(reader.RowCount(), 2);
    EXPECT_EQ(reader.ColumnCount(), 5);
  }
}

// A part that inflates beyond the limit (a zip bomb, or just too big) is
// refused as a bad file instead of being read on.
TEST(SheetReaderTest, PartInflatingBeyondTheLimitIsRefused) {
  const std::string path = kFixtures + "/rules.xlsx";
  TSheetReader reader;
  EXPECT_EQ(reader.PartSizeLimit(), 256u << 20);
  reader.SetPartSizeLimit(3000);  // styles.xml inflates to about 3 KiB
  std::string message;
  try {
    reader.Open(path);
  } catch (const Error& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "打开文件失败:" + path);
  EXPECT_EQ(reader.RowCount(), 0);
  reader.SetPartSizeLimit(TSheetReader::kDefaultPartSizeLimit);
  reader.Open(path);
  EXPECT_EQ(reader.Cell(2, 2), "张三");
}

TEST(SheetReaderTest, DateSerials) {
  EXPECT_EQ(TSheetReader::DateText(1, false), "19000101");
  EXPECT_EQ(TSheetReader::DateText(59, false), "19000228");
  EXPECT_EQ(TSheetReader::DateText(60, false), "19000229");
  EXPECT_EQ(TSheetReader::DateText(61, false), "19000301");
  EXPECT_EQ(TSheetReader::DateText(45366.99, false), "20240315");
  EXPECT_EQ(TSheetReader::DateText(0, true), "19040101");
  EXPECT_EQ(TSheetReader::DateText(43904, true), "20240315");
  EXPECT_EQ(TSheetReader::DateText(-1, false), "");
}

}  // namespace
}  // namespace lum
