// TLumDBFx writing next to other writers: marks of two programs on the same
// records, a Post retried after a lock failure, and the append path.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "dbf_support.h"
#include "protocol/clock.h"

namespace lum::dbftest {
namespace {

class DbfWriteTest : public TempDirTest {
 protected:
  // "m.dbf": ZJZH C 6, FLAG1 C 4, FLAG2 C 4, `count` records ZJZH 1..count.
  std::string MakeTable(int count) {
    std::string path = Path("m.dbf");
    TLumDBFx::Create(path, {{"ZJZH", 'C', 6}, {"FLAG1", 'C', 4}, {"FLAG2", 'C', 4}});
    TLumDBFx t;
    t.SetFileName(path);
    t.Open();
    for (int i = 1; i <= count; ++i) {
      t.Append();
      t.FieldByName("ZJZH").SetAsString(std::to_string(i));
      t.Post();
    }
    return path;
  }
  static void OpenAs(TLumDBFx& t, const std::string& path, int mode) {
    t.SetLockMode(mode);
    t.SetFileName(path);
    t.Open();
  }
  static void Mark(TLumDBFx& t, const char* field, const char* text) {
    t.Edit();
    t.FieldByName(field).SetAsString(text);
    t.Post();
  }
};

// Both tables read the record before either writes: the second Post must
// not put back the first one's field as it was read.
TEST_F(DbfWriteTest, InterleavedMarksOfTwoTablesAreBothKept) {
  for (int mode = 0; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    std::string path = MakeTable(2);
    TLumDBFx a, b;
    OpenAs(a, path, mode);
    OpenAs(b, path, mode);
    Mark(a, "FLAG1", "A");
    Mark(b, "FLAG2", "B");
    EXPECT_EQ(b.FieldByName("FLAG1").AsString(), "A");  // the Post re-read the record
    a.Close();
    b.Close();
    TLumDBFx check;
    OpenAs(check, path, mode);
    EXPECT_EQ(check.FieldByName("FLAG1").AsString(), "A");
    EXPECT_EQ(check.FieldByName("FLAG2").AsString(), "B");
    EXPECT_EQ(check.FieldByName("ZJZH").AsString(), "1");
  }
}

// Two processes walk the same file at the same time, each marking its own
// field of every record.
TEST_F(DbfWriteTest, TwoProcessesMarkingDifferentFieldsLoseNothing) {
  constexpr int kRecords = 300;
  for (int mode = 0; mode <= 2; ++mode) {
    SCOPED_TRACE(mode);
    std::string path = MakeTable(kRecords);
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (const char* field : {"FLAG1", "FLAG2"}) {
      pid_t pid = ::fork();
      if (pid == 0) {
        ::close(start[1]);
        char c;
        if (::read(start[0], &c, 1) < 0) ::_exit(2);
        try {
          TLumDBFx t;
          t.SetLockTimeout(20000);
          OpenAs(t, path, mode);
          for (t.First(); !t.Eof(); t.Next()) {
            t.Edit();
            t.FieldByName(field).SetAsString("Y");
            ::usleep(200);  // a window between reading the record and writing it back
            t.Post();
          }
        } catch (...) {
          ::_exit(1);
        }
        ::_exit(0);
      }
      children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);  // both start together
    for (pid_t pid : children) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TLumDBFx t;
    OpenAs(t, path, mode);
    int both = 0;
    for (t.First(); !t.Eof(); t.Next())
      both += t.FieldByName("FLAG1").AsString() == "Y" && t.FieldByName("FLAG2").AsString() == "Y";
    EXPECT_EQ(both, kRecords);
  }
}

TEST_F(DbfWriteTest, PostAfterALockFailureKeepsTheEditAndWritesOnRetry) {
  std::string path = MakeTable(1);
  TLumDBFx t;
  t.SetLockTimeout(50);
  OpenAs(t, path, 0);
  t.Edit();
  t.FieldByName("FLAG1").SetAsString("Y");
  {
    HeldRange held(path, kLockBase, 1);
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(ErrorOf([&] { t.Post(); }), path + "加锁失败");
  }
  t.Post();
  t.Close();
  OpenAs(t, path, 0);
  EXPECT_EQ(t.FieldByName("FLAG1").AsString(), "Y");
}

TEST_F(DbfWriteTest, PostsWriteTheLastUpdateDate) {
  std::string path = MakeTable(1);
  std::string bytes = ReadBytes(path);
  bytes.replace(1, 3, "\x63\x01\x01");  // 1999-01-01
  WriteBytes(path, bytes);
  const int day = lum::TodayInt();  // the header holds years since 1900, month, day
  const std::string today = {static_cast<char>(day / 10000 - 1900), static_cast<char>(day / 100 % 100),
                             static_cast<char>(day % 100)};
  TLumDBFx t;
  OpenAs(t, path, 0);
  Mark(t, "FLAG1", "Y");
  EXPECT_EQ(ReadBytes(path).substr(1, 3), today);
  bytes = ReadBytes(path);
  bytes.replace(1, 3, "\x63\x01\x01");
  WriteBytes(path, bytes);
  t.Close();
  OpenAs(t, path, 0);
  t.Append();
  t.Post();
  EXPECT_EQ(ReadBytes(path).substr(1, 3), today);
}

TEST_F(DbfWriteTest, EditInTheAppendStateStillAppends) {
  std::string path = MakeTable(1);
  TLumDBFx t;
  OpenAs(t, path, 0);
  t.Append();
  t.Edit();
  t.FieldByName("ZJZH").SetAsString("2");
  t.Post();
  EXPECT_EQ(t.RecordCount(), 2u);
  t.First();
  EXPECT_EQ(t.FieldByName("ZJZH").AsString(), "1");  // record 1 not overwritten
  t.Go(2);
  EXPECT_EQ(t.FieldByName("ZJZH").AsString(), "2");
}

TEST_F(DbfWriteTest, MovingOrClosingEndsAnAppend) {
  const std::pair<const char*, void (*)(TLumDBFx&)> moves[] = {
      {"Go", [](TLumDBFx& t) { t.Go(1); }},
      {"First", [](TLumDBFx& t) { t.First(); }},
      {"Next", [](TLumDBFx& t) { t.Next(); }},
      {"Close", [](TLumDBFx& t) {
         t.Close();
         t.Open();
       }},
  };
  for (const auto& [name, move] : moves) {
    SCOPED_TRACE(name);
    std::string path = MakeTable(1);
    const std::string before = ReadBytes(path);
    TLumDBFx t;
    OpenAs(t, path, 0);
    t.Append();
    t.FieldByName("ZJZH").SetAsString("9");
    move(t);
    t.Post();
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(t.RecordCount(), 1u);
  }
}

// Another writer's record lies past the count (its header not yet
// rewritten): the append waits for it, then refuses instead of overwriting.
TEST_F(DbfWriteTest, AppendToAFileLongerThanItsCountWaitsThenRefuses) {
  std::string path = MakeTable(1);
  TLumDBFx t;
  t.SetLockTimeout(100);
  OpenAs(t, path, 0);
  std::string bytes = ReadBytes(path);
  bytes.pop_back();  // the end mark
  bytes += " other" + std::string(9, ' ') + "\x1a";  // one record of 15 bytes
  WriteBytes(path, bytes);
  int waits = 0;
  t.SetLockWait([&] { ++waits; });
  t.Append();
  t.FieldByName("ZJZH").SetAsString("mine");
  EXPECT_EQ(ErrorOf([&] { t.Post(); }), path + "的记录数与文件长度不符,不能追加记录");
  EXPECT_GT(waits, 0);
  EXPECT_EQ(ReadBytes(path), bytes);
  // Once the other writer has counted its record, the append goes after it.
  bytes[4] = 2;
  WriteBytes(path, bytes);
  t.Post();
  EXPECT_EQ(t.RecNo(), 3);
  t.Go(2);
  EXPECT_EQ(t.FieldByName("ZJZH").AsString(), "other");
  t.Go(3);
  EXPECT_EQ(t.FieldByName("ZJZH").AsString(), "mine");
}

}  // namespace
}  // namespace lum::dbftest
