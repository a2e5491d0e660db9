// TLumDBFx next to other processes: a peer holding the lock region, a peer
// appending records, and files exchanged with programs we did not write
// (dbfcreate/dbfadd/dbfdump and python3-dbfread).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "dbf_support.h"
#include "protocol/gbk.h"

namespace lum::dbftest {
namespace {

// DbfPeerTest builds its tables with the shapelib command-line tools, so the file under test is
// one TLumDBFx did not write. Every path lives in the per-test temporary directory that
// TempDirTest removes afterwards.
class DbfPeerTest : public TempDirTest {
 protected:
  // A file made by shapelib's tools: ZJZH C 12, BZ C 10, KYJE N 10 2, one
  // record per row, text passed through as GBK.
  std::string MakeWithTools(const std::vector<std::vector<std::string>>& rows) {
    std::string path = Path("peer.dbf");
    // The -s options give character fields of the given width, and -n gives a numeric field with
    // width 10 and 2 decimals. MakeWithTools then appends each row through AddWithTools.
    RunCommand("dbfcreate '" + path + "' -s ZJZH 12 -s BZ 10 -n KYJE 10 2");
    for (const auto& row : rows) AddWithTools(path, row);
    return path;
  }
  void AddWithTools(const std::string& path, const std::vector<std::string>& row) {
    std::string cmd = "dbfadd '" + path + "'";
    // iconv inside the command substitution turns each UTF-8 value into GBK bytes before dbfadd
    // stores it, so the file holds the encoding that TLumDBFx decodes on reading.
    for (const auto& v : row) cmd += " \"$(printf '%s' '" + v + "' | iconv -f UTF-8 -t GBK)\"";
    RunCommand(cmd);
  }
};

// A child process holds the table region until told to let go.
class LockingPeer {
 public:
  // The constructor blocks until the child reports whether it got the lock, so held() is settled
  // when it returns. If a pipe cannot be made, there is no child, pid_ and release_ stay -1 and
  // held() stays false.
  LockingPeer(const std::string& path, std::int64_t start, std::int64_t length) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      int fd = ::open(path.c_str(), O_RDWR);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = start;
      fl.l_len = length;
      // F_OFD_SETLK does not wait. The lock belongs to the child's own open file description, so
      // it shuts out the parent's table as well.
      char ok = (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0) ? 'y' : 'n';
      if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
      char c;
      // read returns 0 once the parent closes the write end; the loop only retries reads broken by
      // a signal. The child then exits, which closes fd and drops the lock.
      while (::read(release[0], &c, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    pid_ = pid;
    char ok = 'n';
    // A child that exits before writing makes read return 0, and that counts as not held.
    held_ = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
    ::close(ready[0]);
  }
  ~LockingPeer() {
    // Release must come first. Without it the child would still be blocked in its read, and
    // waitpid would never return.
    Release();
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  LockingPeer(const LockingPeer&) = delete;
  LockingPeer& operator=(const LockingPeer&) = delete;
  bool held() const { return held_; }
  // Ends the child, which drops its lock.
  void Release() {
    // release_ is -1 after the first call, so further calls, including the one in the destructor,
    // do nothing.
    if (release_ >= 0) {
      ::close(release_);
      release_ = -1;
      // Waiting for the child means the lock is already gone when Release returns, and the second
      // Open below relies on this.
      if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

TEST_F(DbfPeerTest, LockHeldByAnotherProcessIsWaitedForThenFails) {
  std::string path = MakeWithTools({{"1001", "x", "1.5"}});
  // kLockBase + 0xC0000000 = 0x100000000, so the peer holds every byte from 0x40000000 up to 4
  // GiB, which the test treats as the table's lock region.
  LockingPeer peer(path, kLockBase, 0xC0000000);
  ASSERT_TRUE(peer.held());

  int waits = 0;
  TLumDBFx t;
  t.SetLockTimeout(200);
  // Each refused attempt calls the callback. The callback sleeps 5 ms, so within the timeout of
  // 200 Open is expected to wait several times and then raise the lock error.
  t.SetLockWait([&] {
    ++waits;
    ::usleep(5000);
  });
  t.SetFileName(path);
  EXPECT_EQ(ErrorOf([&] { t.Open(); }), path + "加锁失败");
  EXPECT_GT(waits, 3);
  EXPECT_FALSE(t.IsOpen());

  // The same wait succeeds once the peer lets go during it.
  waits = 0;
  t.SetLockWait([&] {
    // On the third wait the peer is ended synchronously, so the next retry gets the lock and Open
    // returns after exactly three waits.
    if (++waits == 3) peer.Release();
  });
  t.Open();
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(t.FieldByName("ZJZH").AsString(), "1001");
}

TEST_F(DbfPeerTest, RecordsAppendedByAnotherProgramAreSeenAtTheEnd) {
  std::string path = MakeWithTools({{"1001", "a", "1"}, {"1002", "b", "2"}});
  TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  t.Go(2);
  AddWithTools(path, {"1003", "丙", "3.25"});
  // The count read at Open still stands after dbfadd appends a record. Only moving past the last
  // known record makes the table look at the file again and find record 3.
  EXPECT_EQ(t.RecordCount(), 2u);
  t.Next();
  ASSERT_FALSE(t.Eof());
  EXPECT_EQ(t.RecordCount(), 3u);
  EXPECT_EQ(t.FieldByName("zjzh").AsString(), "1003");
  EXPECT_EQ(t.FieldByName("BZ").AsString(), "丙");
  EXPECT_DOUBLE_EQ(t.FieldByName("KYJE").AsFloat(), 3.25);
  t.Next();
  EXPECT_TRUE(t.Eof());
}

TEST_F(DbfPeerTest, RecordMarkedByUsIsReadBackByDbfdump) {
  std::string path = MakeWithTools({{"1001", "甲", "1.5"}, {"1002", "乙", "-2"}});
  TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  for (t.First(); !t.Eof(); t.Next()) {
    if (t.FieldByName("BZ").AsString() != "乙") continue;
    t.Edit();
    t.FieldByName("BZ").SetAsString("已处理");
    t.Post();
  }
  t.Close();
  // dbfdump prints the header row and each value in columns sized from the field widths. It passes
  // the GBK bytes through unchanged, so the expected text is built with ToGbk, and KYJE appears
  // with its two decimals.
  std::string expected = std::string("ZJZH         BZ               KYJE \n") +
                         "1001         " + ToGbk("甲") + "               1.50 \n" +
                         "1002         " + ToGbk("已处理") + "          -2.00 \n";
  EXPECT_EQ(RunCommand("dbfdump '" + path + "'"), expected);
}

TEST_F(DbfPeerTest, TableWeCreateAndAppendIsReadByDbfread) {
  std::string path = Path("ours.dbf");
  // Each definition is a name, a type, a width and optional decimals. SL has no decimals, so
  // dbfread returns it as the integer 3, not 3.0.
  TLumDBFx::Create(path, {{"ZJZH", 'C', 12}, {"BZ", 'C', 10}, {"KYJE", 'N', 10, 2}, {"SL", 'N', 6}});
  TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  const std::vector<std::vector<std::string>> rows = {{"1001", "张三", "12.5", "3"}, {"1002", "", "-0.25", "-40"}};
  for (const auto& row : rows) {
    t.Append();
    // Field(i) follows the order of the definitions given to Create.
    for (int i = 0; i < 4; ++i) t.Field(i).SetAsString(row[std::size_t(i)]);
    t.Post();
  }
  t.Close();
  // dbfread decodes character fields as GBK. An empty BZ prints as nothing between the separators,
  // and KYJE's -0.25 comes back as a float.
  std::string out = RunCommand(
      "/usr/bin/python3 -c 'import sys, dbfread\n"
      "for r in dbfread.DBF(sys.argv[1], encoding=\"gbk\"): print(\"|\".join(str(v) for v in r.values()))' '" +
      path + "'");
  EXPECT_EQ(out, "1001|张三|12.5|3\n1002||-0.25|-40\n");
}

}  // namespace
}  // namespace lum::dbftest
