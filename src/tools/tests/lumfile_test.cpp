// lumfile as an operator runs it: a table and a workbook printed as the
// windows read them, and a refused file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "module/util/dbf/lumdbfx.h"

namespace lum {
namespace {

// exitCode stays -1 if popen fails or the child does not exit normally.
struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// stderr is redirected to a per-process temporary file and read back afterwards. stdout is read
// with fread so that bytes are kept as written.
Result RunLumfile(const std::string& file) {
  const std::string errPath = std::filesystem::temp_directory_path() / ("lumfile-err-" + std::to_string(::getpid()));
  Result r;
  FILE* p = ::popen((std::string(LUMFILE_PATH) + " '" + file + "' 2>'" + errPath + "'").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = ::pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (FILE* e = std::fopen(errPath.c_str(), "r")) {
    while ((n = std::fread(buf, 1, sizeof buf, e)) > 0) r.err.append(buf, n);
    std::fclose(e);
  }
  std::filesystem::remove(errPath);
  return r;
}

TEST(Lumfile, PrintsTableRecordsWithTheirDeletionFlag) {
  const std::string path = std::filesystem::temp_directory_path() / ("lumfile-" + std::to_string(::getpid()) + ".dbf");
  TLumDBFx::Create(path, {{"ZJZH", 'C', 8}, {"KYJE", 'N', 10, 2}});
  {
    TLumDBFx t;
    t.SetFileName(path);
    t.Open();
    for (const char* row : {"张三", "a\tb"}) {
      t.Append();
      t.FieldByName("ZJZH").SetAsString(row);
      t.FieldByName("KYJE").SetAsString("12.5");
      t.Post();
    }
  }
  {
    FILE* f = std::fopen(path.c_str(), "r+b");
    // Header: 32 + 32 per field × 2 + 1 terminator = 97. A record is 1 flag byte + 8 + 10 = 19, so
    // offset 97 + 19 is the flag byte of record 2.
    std::fseek(f, 32 + 2 * 32 + 1 + 19, SEEK_SET);  // deletion flag of record 2
    std::fputc('*', f);
    std::fclose(f);
  }
  Result r = RunLumfile(path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Each line holds the record number, an empty or "*" flag, ZJZH with its tab escaped as \t, and
  // KYJE padded to its width of 10.
  EXPECT_EQ(r.out, "1\t\t张三\t      12.5\n2\t*\ta\\tb\t      12.5\n");
  std::filesystem::remove(path);
}

TEST(Lumfile, PrintsTheFirstSheetOfAWorkbook) {
  Result r = RunLumfile(std::string(LUM_SHEET_FIXTURES) + "/rules.xls");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Only the first two lines are compared; the trailing tab shows a third, empty column.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n', r.out.find('\n') + 1) + 1), "header\t值\t\ntext\t张三\t\n");
}

TEST(Lumfile, RefusedFileExitsOneWithTheReadersMessage) {
  const std::string path = std::string(LUM_DBF_FIXTURES) + "/dbase7.dbf";
  Result r = RunLumfile(path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  // The reader's message is appended to the path with no separator.
  EXPECT_EQ(r.err, path + "不支持的DBF版本\n");
  EXPECT_EQ(RunLumfile("/nonexistent.dbf").err, "打开文件失败:/nonexistent.dbf\n");
}

}  // namespace
}  // namespace lum
