// TLumDBFx in one process: header checks, field text rules, navigation,
// writing back and appending, and the byte ranges of the lock modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf_support.h"

namespace lum::dbftest {
namespace {

// Little-endian order, low byte first: Le16(0x1234) gives the bytes 0x34, 0x12.
std::string Le16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
// The low half comes first, so Le32(2) is 02 00 00 00, the form the header's record count takes.
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

std::string Header(std::uint32_t count, unsigned headerLength, unsigned recordLength) {
  // A 32-byte main header: four leading bytes, the record count at offset 4, the header length at
  // 8, the record length at 10, then 20 zero bytes (4 + 4 + 2 + 2 + 20 = 32).
  std::string h = "\x03\x7c\x01\x01" + Le32(count) + Le16(headerLength) + Le16(recordLength);
  return h + std::string(20, '\0');
}

// A descriptor whose name field holds exactly the given bytes (at most 11).
std::string Descriptor(const std::string& name, char type, unsigned length) {
  // A 32-byte descriptor: the name padded with NULs to 11 bytes, the type at 11, four zero bytes,
  // the width at 16 and 15 zero bytes (11 + 1 + 4 + 1 + 15 = 32).
  std::string d = name + std::string(11 - name.size(), '\0');
  d += type;
  d += std::string(4, '\0');
  d += char(length);
  return d + std::string(15, '\0');
}

std::size_t OpenDescriptors() {
  // The directory iterator holds a descriptor of its own while counting. It does so on every call,
  // so the before and after counts still compare.
  auto it = std::filesystem::directory_iterator("/proc/self/fd");
  return std::size_t(std::distance(it, std::filesystem::directory_iterator()));
}

class DbfTest : public TempDirTest {
 protected:
  // A table "t.dbf" with NAME C 8, AMT N 8 2 and CNT N 5, holding rows.
  std::string MakeTable(const std::vector<std::vector<std::string>>& rows) {
    std::string path = Path("t.dbf");
    // The record length is 1 + 8 + 8 + 5 = 22 and the header length is 32 + 3 * 32 + 1 = 129. The
    // offsets used below are built from these two numbers.
    TLumDBFx::Create(path, {{"NAME", 'C', 8}, {"AMT", 'N', 8, 2}, {"CNT", 'N', 5}});
    TLumDBFx t;
    t.SetFileName(path);
    t.Open();
    for (const auto& row : rows) {
      t.Append();
      // A row with fewer values than fields leaves the rest blank, so {"one"} sets NAME only.
      for (std::size_t i = 0; i < row.size(); ++i) t.Field(int(i)).SetAsString(row[i]);
      t.Post();
    }
    return path;
  }
};

TEST_F(DbfTest, OpenRefusesMalformedHeadersWithTheirMessages) {
  const std::string one = Descriptor("A", 'C', 4);
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;  // appended to the file name; "" = opens
  };
  // The header length must be 32 + n * 32 + 1 for at least one whole descriptor: 32, 33 and 63
  // hold none, 65 holds one. 255 descriptors are refused, while the large-file test opens 254. The
  // record length must be exactly 1 + the sum of the widths (here 5). A count of 2 with one record
  // is refused. Trailing bytes beyond the count, or a missing end mark, are accepted.
  const Case cases[] = {
      {"file shorter than a header", std::string(10, '\0'), "不是有效的DBF文件"},
      {"header length 32: no field", Header(0, 32, 5) + "\x0d", "的字段个数无效"},
      {"header length 33", Header(0, 33, 5) + one + "\x0d", "的字段个数无效"},
      {"header length 63", Header(0, 63, 5) + one + "\x0d", "的字段个数无效"},
      {"header length 65: one field", Header(0, 65, 5) + one + "\x0d", ""},
      {"255 fields", Header(0, 32 + 255 * 32 + 1, 256) + std::string(255 * 32, 'A'), "的字段个数无效"},
      {"descriptors cut short", Header(0, 32 + 2 * 32 + 1, 9) + one, "的字段个数错误"},
      {"record shorter than its fields", Header(0, 65, 4) + one + "\x0d", "不是有效的DBF文件"},
      {"record length zero", Header(0, 65, 0) + one + "\x0d", "不是有效的DBF文件"},
      {"record longer than its fields", Header(0, 65, 6) + one + "\x0d", "不是有效的DBF文件"},
      {"count beyond the file", Header(2, 65, 5) + one + "\x0d" + " abcd\x1a", "的记录数超出文件长度"},
      {"count met without end mark", Header(1, 65, 5) + one + "\x0d" + " abcd", ""},
      {"a record being appended", Header(1, 65, 5) + one + "\x0d" + " abcd efgh", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Path("h.dbf");
    WriteBytes(path, c.bytes);
    TLumDBFx t;
    t.SetFileName(path);
    // An empty message marks a case that must open.
    std::string expected = *c.message ? path + c.message : "";
    const auto descriptors = OpenDescriptors();
    EXPECT_EQ(ErrorOf([&] { t.Open(); }), expected);
    EXPECT_EQ(t.IsOpen(), !*c.message);
    // A failed Open must leave no descriptor behind; a successful one keeps exactly one.
    EXPECT_EQ(OpenDescriptors(), descriptors + (*c.message ? 0 : 1));
    if (!*c.message) {
      EXPECT_EQ(t.FieldCount(), 1);
    }
    // Close also runs after a failed Open and must not raise.
    t.Close();
  }
}

TEST_F(DbfTest, FieldNameIsAtMostElevenBytesAndMatchesWithoutCase) {
  std::string path = Path("n.dbf");
  // The header length is 32 + 64 + 1 = 97 and the record length is 1 + 3 + 2 = 6. The 11-byte name
  // fills its slot with no NUL at the end.
  WriteBytes(path, Header(1, 32 + 64 + 1, 1 + 3 + 2) + Descriptor("ABCDEFGHIJK", 'C', 3) +
                       Descriptor("Amt", 'N', 2) + "\x0d" + " xyz12\x1a");
  TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  EXPECT_EQ(t.Field(0).Name(), "ABCDEFGHIJK");
  EXPECT_EQ(t.FieldByName("abcdefghijk").AsString(), "xyz");
  EXPECT_EQ(t.FieldByName("AMT").AsInteger(), 12);
  // Only the first 11 bytes can match, so a 12-byte name is reported as missing rather than
  // matched by its prefix.
  EXPECT_EQ(ErrorOf([&] { t.FieldByName("ABCDEFGHIJKC"); }), path + "找不到字段ABCDEFGHIJKC");
}

TEST_F(DbfTest, SetAsStringAlignsCutsAndPads) {
  struct Case {
    char type;
    std::string text;
    std::string stored;  // GBK bytes in the file
  };
  // N fields are right-aligned with their outer blanks trimmed, and C fields are left-aligned and
  // padded with blanks. Each Chinese character takes 2 GBK bytes: "ab中文标记" needs 10 bytes and
  // keeps 2 + 6. "a中文标记" needs 9 and keeps 1 + 6 plus a blank, since half a character is never
  // stored.
  const Case cases[] = {
      {'N', "12.5", "    12.5"},
      {'C', "12.5", "12.5    "},
      {'C', "", "        "},
      {'C', "中文标记", "\xd6\xd0\xce\xc4\xb1\xea\xbc\xc7"},
      {'C', "中文标记x", "\xd6\xd0\xce\xc4\xb1\xea\xbc\xc7"},
      {'C', "ab中文标记", "ab\xd6\xd0\xce\xc4\xb1\xea"},
      {'C', "a中文标记", "a\xd6\xd0\xce\xc4\xb1\xea "},
      {'N', " -3.5 ", "    -3.5"},
      {'N', "", "        "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string path = Path("a.dbf");
    TLumDBFx::Create(path, {{"F", c.type, 8, c.type == 'N' ? 1 : 0}});
    TLumDBFx t;
    t.SetFileName(path);
    t.Open();
    t.Append();
    t.FieldByName("F").SetAsString(c.text);
    t.Post();
    std::string bytes = ReadBytes(path);
    // 32 header + 32 descriptor + 1 terminator + a 9-byte record (flag plus width 8) + 1 end mark
    // = 75. The field starts at 66, after the deletion flag.
    ASSERT_EQ(bytes.size(), 32u + 32 + 1 + 9 + 1);
    EXPECT_EQ(bytes.substr(32 + 32 + 1 + 1, 8), c.stored);
  }
}

// A numeric field takes a number that fits, or nothing at all: cutting
// digits or storing text would book a wrong amount.
TEST_F(DbfTest, NumericFieldRefusesTextAndNumbersTooWide) {
  std::string path = MakeTable({{"x", "1.5", "2"}});
  TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  t.Edit();
  // "12345.678" is refused even though rounding to AMT's two decimals would give the
  // eight-character 12345.68.
  const std::pair<const char*, const char*> cases[] = {
      {"123456789", "字段AMT的值超出宽度"},
      {"12345.678", "字段AMT的值超出宽度"},
      {"abc", "字段AMT的值不是有效的数字"},
      {"1,000", "字段AMT的值不是有效的数字"},
      {"中文", "字段AMT的值不是有效的数字"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(ErrorOf([&] { t.FieldByName("AMT").SetAsString(text); }), message) << text;
  // Every refused value leaves the field as it was.
  EXPECT_EQ(t.FieldByName("AMT").AsString(), "     1.5");
}

TEST_F(DbfTest, FieldReadingRules) {
  std::string path = MakeTable({{"12.5", "12.5", ""}, {"  lead", "-3", "7"}});
  {
    std::string bytes = ReadBytes(path);
    // Offset 129 starts record 1; past its flag, NAME and AMT (1 + 8 + 8), CNT's five bytes begin
    // at 146.
    bytes.replace(32 + 3 * 32 + 1 + 1 + 8 + 8, 5, "  abc");  // text another program left in CNT
    WriteBytes(path, bytes);
  }
  TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  // A numeric field's text keeps its leading blanks. AsInteger of "12.5" and of the text "  abc"
  // both give 0, while AsFloat of "  abc" raises.
  EXPECT_EQ(t.FieldByName("AMT").AsString(), "    12.5");
  EXPECT_DOUBLE_EQ(t.FieldByName("AMT").AsFloat(), 12.5);
  EXPECT_EQ(t.FieldByName("AMT").AsInteger(), 0);
  EXPECT_EQ(t.FieldByName("CNT").AsInteger(), 0);
  EXPECT_EQ(ErrorOf([&] { t.FieldByName("CNT").AsFloat(); }), "字段CNT的值不是有效的数字");
  t.Next();
  // Leading blanks of a character field are kept as well.
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "  lead");
  EXPECT_EQ(t.FieldByName("AMT").AsInteger(), -3);
  EXPECT_EQ(t.FieldByName("CNT").AsInteger(), 7);
  // rfind(..., 0) == 0 checks only that the message starts with this text. The emoji has no GBK
  // form.
  EXPECT_EQ(ErrorOf([&] { t.FieldByName("NAME").SetAsString("😀"); }).rfind("文本无法转换为GBK编码(NAME)", 0), 0u);
}

TEST_F(DbfTest, InvalidGbkReadsAsReplacementAndSurvivesAPostOfAnotherField) {
  std::string path = MakeTable({{"x", "1", "1"}});
  std::string bytes = ReadBytes(path);
  const std::size_t rec = 32 + 3 * 32 + 1;
  // rec + 1 is NAME's first byte. The lead byte 0x81 followed by 0x20 is not a valid GBK pair.
  bytes.replace(rec + 1, 2, "\x81\x20");  // a lead byte without its trail byte
  WriteBytes(path, bytes);
  TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  // The bytes EF BF BD are U+FFFD, the Unicode replacement character, in UTF-8.
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "\xEF\xBF\xBD");
  t.Edit();
  t.FieldByName("CNT").SetAsString("99");
  t.Post();
  std::string after = ReadBytes(path);
  // Post must leave the bytes of fields it did not set untouched, so the flag, NAME and AMT still
  // hold the invalid pair, not an encoded replacement character.
  EXPECT_EQ(after.substr(rec, 1 + 8 + 8), bytes.substr(rec, 1 + 8 + 8));
  // CNT starts at rec + 1 + 8 + 8 = rec + 17 and is right-aligned to width 5.
  EXPECT_EQ(after.substr(rec + 17, 5), "   99");
}

TEST_F(DbfTest, NavigationSetsBofEofAndBlanksPastTheEnd) {
  std::string path = MakeTable({{"one"}, {"two"}, {"three"}});
  TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  EXPECT_EQ(t.RecordCount(), 3u);
  // Open places the cursor on record 1, and First also sets Bof there.
  EXPECT_EQ(t.RecNo(), 1);
  t.First();
  EXPECT_TRUE(t.Bof());
  EXPECT_FALSE(t.Eof());
  std::vector<std::string> seen;
  for (; !t.Eof(); t.Next()) seen.push_back(t.FieldByName("name").AsString());
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two", "three"}));
  // After the last record the cursor is on count + 1 = 4, where every field reads as "".
  EXPECT_EQ(t.RecNo(), 4);
  EXPECT_FALSE(t.Bof());
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "");
  EXPECT_EQ(t.FieldByName("AMT").AsString(), "");
  // Go(0) reports Bof but reads record 1.
  t.Go(0);
  EXPECT_TRUE(t.Bof());
  EXPECT_FALSE(t.Eof());
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "one");
  t.Go(2);
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "two");
}

TEST_F(DbfTest, EmptyTableIsBofAndEof) {
  std::string path = MakeTable({});
  TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  EXPECT_TRUE(t.Bof() && t.Eof());
  t.First();
  EXPECT_TRUE(t.Bof() && t.Eof());
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "");
}

TEST_F(DbfTest, CutRecordFailsAndKeepsThePreviousOne) {
  std::string path = MakeTable({{"one"}, {"two"}});
  std::string bytes = ReadBytes(path);
  TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  ::truncate(path.c_str(), std::int64_t(bytes.size()) - 10);  // record 2 cut short after Open
  // The failed move leaves both the cursor and the field values on record 1.
  EXPECT_EQ(ErrorOf([&] { t.Next(); }), path + "记录号超出范围(2)");
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "one");
  EXPECT_EQ(t.RecNo(), 1);
}

TEST_F(DbfTest, StateErrors) {
  std::string path = MakeTable({{"one"}});
  TLumDBFx t;
  // Without a file name the error carries no path.
  EXPECT_EQ(ErrorOf([&] { t.RecordCount(); }), "文件尚未打开");
  EXPECT_EQ(ErrorOf([&] { t.Next(); }), "文件尚未打开");
  EXPECT_EQ(ErrorOf([&] { t.Post(); }), "文件尚未打开");
  t.SetFileName(Path("missing.dbf"));
  EXPECT_EQ(ErrorOf([&] { t.Open(); }), "打开文件失败:" + Path("missing.dbf"));
  t.SetFileName(path);
  t.Open();
  TLumDBFx::TField& name = t.FieldByName("NAME");
  EXPECT_EQ(ErrorOf([&] { t.SetFileName(path); }), "文件已经打开");
  EXPECT_EQ(ErrorOf([&] { t.Open(); }), "文件已经打开");
  t.Close();
  // A field reference taken while open raises after Close instead of reading stale data. Reopening
  // gives working fields again.
  EXPECT_EQ(ErrorOf([&] { name.AsString(); }), "文件尚未打开");
  t.Open();
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "one");
}

TEST_F(DbfTest, PostWritesOnlyInEditStateAndOnlyOnARecord) {
  std::string path = MakeTable({{"one"}, {"two"}});
  TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  // Outside Edit, SetAsString changes only the buffer. Post writes nothing, and the value is gone
  // after Next.
  t.FieldByName("NAME").SetAsString("lost");
  t.Post();  // browsing: nothing is written
  t.Next();
  t.Edit();
  t.FieldByName("NAME").SetAsString("marked");
  t.Post();
  t.Next();  // past the end
  t.Edit();
  // Edit on the position past the end does not append: Post refuses record 3.
  EXPECT_EQ(ErrorOf([&] { t.Post(); }), path + "记录号超出范围(3)");
  t.Close();

  std::string bytes = ReadBytes(path);
  // Still 129 + 2 * 22 + 1 bytes with the end mark, so no record was added.
  EXPECT_EQ(bytes.size(), 32u + 3 * 32 + 1 + 2 * 22 + 1);
  EXPECT_EQ(bytes.back(), '\x1a');
  t.Open();
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "one");
  t.Next();
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "marked");
}

TEST_F(DbfTest, AppendWritesRecordEndMarkAndCount) {
  std::string path = MakeTable({{"one", "1.5", "1"}});
  TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  t.Append();
  t.FieldByName("NAME").SetAsString("two");
  t.Post();
  EXPECT_EQ(t.RecNo(), 2);
  EXPECT_EQ(t.RecordCount(), 2u);
  std::string bytes = ReadBytes(path);
  const std::size_t rec = 32 + 3 * 32 + 1;
  // The count at offset 4 is rewritten to 2 by the Post that appends.
  EXPECT_EQ(bytes.substr(4, 4), Le32(2));
  // Record 1 is " " flag + "one" plus 5 blanks, then AMT "     1.5" and CNT "    1", which makes
  // 22 bytes.
  EXPECT_EQ(bytes.substr(rec, 22), " one" + std::string(10, ' ') + "1.5" + std::string(4, ' ') + "1");
  // The appended record has only NAME set, so the other 18 bytes are blanks, followed by the new
  // end mark.
  EXPECT_EQ(bytes.substr(rec + 22), " two" + std::string(18, ' ') + "\x1a");
}

// Each lock mode takes its own range for each record; a range held through
// another open file description of this process makes the table wait, serve
// the callback and give up.
TEST_F(DbfTest, LockModesWaitOnTheirRangesThenFail) {
  std::string path = MakeTable({{"one"}, {"two"}});
  // Record 2 starts at 129 + 22 = 151 in the file, and its lock range is that offset moved up by
  // kLockBase.
  const std::int64_t record2 = kLockBase + 32 + 3 * 32 + 1 + 22;
  struct Case {
    int mode;
    std::int64_t start, length;
    bool record1Fails, record2Fails;
  };
  // Mode 0 fails on record 1 even when only record 2's range is held, while mode 1 locks each
  // record separately. Mode 2 contends on 0 to 0xFFFFFFFF but not on the single byte 0xFFFFFFFF.
  // Mode 3 is given a range of length 0, which fcntl reads as reaching to the end of the file and
  // beyond, and it still never fails.
  const Case cases[] = {
      {0, kLockBase, 0xC0000000, true, true},
      {0, record2, 22, true, true},
      {1, kLockBase, 0xC0000000, true, true},
      {1, record2, 22, false, true},
      {2, 0, 0xFFFFFFFF, true, true},
      {2, 0xFFFFFFFF, 1, false, false},
      {3, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " start " + std::to_string(c.start));
    int waits = 0;
    TLumDBFx t;
    t.SetLockMode(c.mode);
    t.SetLockTimeout(200);
    t.SetLockWait([&] {
      ++waits;
      ::usleep(10000);
    });
    t.SetFileName(path);
    t.Open();
    HeldRange held(path, c.start, c.length);
    ASSERT_TRUE(held.ok());
    // Go takes the record's lock again even when it stays on the current record.
    EXPECT_EQ(ErrorOf([&] { t.Go(1); }), c.record1Fails ? path + "加锁失败" : "");
    EXPECT_EQ(ErrorOf([&] { t.Go(2); }), c.record2Fails ? path + "加锁失败" : "");
    // The callback runs only when some lock is refused.
    EXPECT_EQ(waits > 0, c.record1Fails || c.record2Fails);
  }
}

TEST_F(DbfTest, NoLockNavigationMovesWhileTheTableIsLocked) {
  std::string path = MakeTable({{"one"}, {"two"}});
  TLumDBFx t;
  t.SetLockTimeout(200);
  t.SetFileName(path);
  t.Open();
  HeldRange held(path, kLockBase, 0xC0000000);
  ASSERT_TRUE(held.ok());
  t.SetNoLockNavigation(true);
  // With navigation locks off, Next moves despite the held region. Post still needs a lock and
  // fails.
  t.Next();
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "two");
  t.Edit();
  EXPECT_EQ(ErrorOf([&] { t.Post(); }), path + "加锁失败");
}

TEST_F(DbfTest, ExclusiveTableShutsOutAnotherTableOfThisProcess) {
  std::string path = MakeTable({{"one"}});
  TLumDBFx a;
  a.SetExclusive(true);
  a.SetFileName(path);
  a.Open();
  TLumDBFx b;
  b.SetLockTimeout(200);
  b.SetFileName(path);
  // b waits for its timeout of 200 and gives up while a holds the table exclusively. Once a
  // closes, b opens and sees a's change.
  EXPECT_EQ(ErrorOf([&] { b.Open(); }), path + "加锁失败");
  a.Edit();
  a.FieldByName("NAME").SetAsString("mine");
  a.Post();
  a.Close();
  b.Open();
  EXPECT_EQ(b.FieldByName("NAME").AsString(), "mine");
}

// Record 70,000 of 64,771 bytes (254 fields of 255) starts beyond 4 GiB (a
// sparse file, its unwritten bytes read as NUL padding); its place and its
// lock range need 64-bit offsets.
TEST_F(DbfTest, RecordsBeyondFourGigabytes) {
  const std::string path = Path("big.dbf");
  // length = 1 + 254 * 255 = 64771 and headerLength = 32 + 254 * 32 + 1 = 8161. last = 8161 +
  // 69999 * 64771 = 4,533,913,390, which is above 2^32 = 4,294,967,296.
  const std::int64_t count = 70000, length = 1 + 254 * 255, headerLength = 32 + 254 * 32 + 1;
  const std::int64_t last = headerLength + (count - 1) * length;
  ASSERT_GT(last, std::int64_t(1) << 32);
  std::string descriptors = Descriptor("A", 'C', 255);
  for (int i = 2; i <= 254; ++i) descriptors += Descriptor("F" + std::to_string(i), 'C', 255);
  WriteBytes(path, Header(count, headerLength, unsigned(length)) + descriptors + "\x0d");
  {
    int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // ftruncate extends the file sparsely to exactly 70000 records and writes no end mark.
    ASSERT_EQ(::ftruncate(fd, headerLength + count * length), 0);
    // One blank deletion flag, then "far away  " at the start of field A. The rest of the field
    // stays NUL and is stripped on reading.
    ASSERT_EQ(::pwrite(fd, " far away  ", 11, last), 11);
    ::close(fd);
  }
  TLumDBFx t;
  t.SetLockMode(1);
  t.SetLockTimeout(200);
  t.SetFileName(path);
  t.Open();
  t.Go(count);
  EXPECT_EQ(t.FieldByName("A").AsString(), "far away");
  {
    // In mode 1 the lock for record 70000 starts at kLockBase + last. A range cut to 32 bits would
    // miss the held bytes, and Go(count - 1) must be unaffected.
    HeldRange held(path, kLockBase + last, length);
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(ErrorOf([&] { t.Go(count); }), path + "加锁失败");
    EXPECT_EQ(ErrorOf([&] { t.Go(count - 1); }), "");
  }
  t.Go(count);
  t.Edit();
  t.FieldByName("A").SetAsString("marked");
  t.Post();
  char back[11] = {};
  int fd = ::open(path.c_str(), O_RDONLY);
  // Field A starts one byte after the flag. Only its first 10 bytes are compared: "marked"
  // followed by blank padding.
  ASSERT_EQ(::pread(fd, back, 10, last + 1), 10);
  ::close(fd);
  EXPECT_STREQ(back, "marked    ");
}

TEST_F(DbfTest, CreateRefusesBadDefinitionsAndLeavesNoFile) {
  std::string path = Path("c.dbf");
  EXPECT_EQ(ErrorOf([&] { TLumDBFx::Create(path, {}); }), path + "的字段个数无效");
  // Create refuses the 11-character TOOLONGNAME, although Open reads an 11-byte name from an
  // existing file.
  EXPECT_EQ(ErrorOf([&] { TLumDBFx::Create(path, {{"TOOLONGNAME", 'C', 3}}); }), path + "的字段定义无效:TOOLONGNAME");
  EXPECT_EQ(ErrorOf([&] { TLumDBFx::Create(path, {{"A", 'C', 0}}); }), path + "的字段定义无效:A");
  // None of the failed calls may leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace lum::dbftest
