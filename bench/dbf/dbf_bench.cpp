// Sequential read of a 1,000,000-record instruction table, compared with
// shapelib's dbfdump on the same file.
//
//   dbf_bench run [DIR]            make DIR/bench.dbf if missing, compare our
//                                  dump with dbfdump's once (cmp), then time
//                                  dbfdump, our dump without locks (mode 3)
//                                  and with the default lock mode (0), each
//                                  writing to /dev/null, best of 3
//   dbf_bench make FILE [COUNT]    write a table with Create and the append path
//   dbf_bench dump [-l MODE] FILE  print FILE in dbfdump's default layout
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "module/util/dbf/lumdbfx.h"
#include "protocol/error.h"

#include "../report.h"

// Passed to posix_spawnp so the spawned programs inherit this process's environment.
extern char** environ;

namespace {

constexpr std::uint32_t kRecords = 1000000;

// Create writes the empty table with its six fields (name, type, length, decimals), then the table
// is opened exclusively and `count` records are appended. The field references are taken once and
// filled after each Append before Post, e.g. i=3 gives ZJZH 100000003, HKFS "4" and KYJE -3.03. JG
// is set only on every third record.
void Make(const std::string& path, std::uint32_t count) {
  lum::TLumDBFx::Create(path, {{"ZJZH", 'C', 12},
                              {"HKFS", 'C', 1},
                              {"KYJE", 'N', 15, 2},
                              {"SL", 'N', 9},
                              {"BZ", 'C', 20},
                              {"JG", 'C', 4}});
  lum::TLumDBFx t;
  t.SetExclusive(true);
  t.SetFileName(path);
  t.Open();
  auto& zjzh = t.FieldByName("ZJZH");
  auto& hkfs = t.FieldByName("HKFS");
  auto& kyje = t.FieldByName("KYJE");
  auto& sl = t.FieldByName("SL");
  auto& bz = t.FieldByName("BZ");
  auto& jg = t.FieldByName("JG");
  char buf[64];
  for (std::uint32_t i = 0; i < count; ++i) {
    t.Append();
    std::snprintf(buf, sizeof buf, "%u", 100000000u + i);
    zjzh.SetAsString(buf);
    hkfs.SetAsString(i % 2 ? "4" : "5");
    std::snprintf(buf, sizeof buf, "%.2f", (i % 2 ? -1.0 : 1.0) * (i % 100000) * 1.01);
    kyje.SetAsString(buf);
    std::snprintf(buf, sizeof buf, "%u", i % 1000000);
    sl.SetAsString(buf);
    std::snprintf(buf, sizeof buf, "batch unfreeze %u", i % 997);
    bz.SetAsString(buf);
    if (i % 3 == 0) jg.SetAsString("OK");
    t.Post();
  }
}

// Output in large blocks; dbfdump's layout is rebuilt field by field.
class Out {
 public:
  ~Out() { Flush(); }
  void Add(const char* p, std::size_t n) {
    // Flushes before copying whenever the piece would not fit in the 64 KiB buffer, so stdout is
    // written in large blocks.
    if (used_ + n > sizeof buf_) Flush();
    std::memcpy(buf_ + used_, p, n);
    used_ += n;
  }
  void Add(const std::string& s) { Add(s.data(), s.size()); }
  void Spaces(int n) {
    for (; n > 0; --n) Add(" ", 1);
  }
  // Text padded with spaces to width, on the left or the right.
  void Padded(const char* p, std::size_t n, int width, bool left) {
    // "ab" in width 6 gets 4 spaces; text as wide as the column or wider gets none.
    int pad = width > int(n) ? width - int(n) : 0;
    if (!left) Spaces(pad);
    Add(p, n);
    if (left) Spaces(pad);
  }
  void Flush() {
    // A failed write is reported through perror but not raised, and the buffer is emptied either
    // way.
    if (used_ > 0 && std::fwrite(buf_, 1, used_, stdout) != used_) std::perror("write");
    used_ = 0;
  }

 private:
  char buf_[1 << 16];
  std::size_t used_ = 0;
};

enum class Kind { kString, kInteger, kDouble, kLogical, kDate };

Kind KindOf(const lum::TLumDBFx::TField& f) {
  switch (f.Type()) {
    case 'L':
      return Kind::kLogical;
    case 'D':
      return Kind::kDate;
    case 'N':
    case 'F':
      // KYJE (15, 2 decimals) becomes a double and SL (9, no decimals) an integer; a length of 10
      // or more makes a double even without decimals.
      return (f.Decimals() > 0 || f.Length() >= 10) ? Kind::kDouble : Kind::kInteger;
    default:
      return Kind::kString;
  }
}

// dbfdump's default layout: a title line, then one line per record; each
// column as wide as the larger of title and field, strings left-aligned,
// numbers right-aligned and reformatted, empty values as "(NULL)".
void Dump(const std::string& path, int lockMode) {
  lum::TLumDBFx t;
  t.SetReadOnly(true);
  t.SetLockMode(lockMode);
  t.SetFileName(path);
  t.Open();
  const int n = t.FieldCount();
  std::vector<Kind> kinds;
  std::vector<int> widths;
  Out out;
  for (int i = 0; i < n; ++i) {
    auto& f = t.Field(i);
    kinds.push_back(KindOf(f));
    // The column is as wide as the longer of name and field: HKFS has length 1 but a name of 4, so
    // it is 4 wide.
    widths.push_back(std::max(int(f.Name().size()), f.Length()));
    out.Padded(f.Name().data(), f.Name().size(), widths.back(), kinds.back() == Kind::kString);
    out.Add(" ", 1);
  }
  out.Add("\n", 1);
  char buf[512];
  for (t.First(); !t.Eof(); t.Next()) {
    for (int i = 0; i < n; ++i) {
      auto& f = t.Field(i);
      // Values are first laid out in the field's own length; the gap up to the column width plus
      // one separating space is added after them, so HKFS gets its 1-character value then 4
      // spaces.
      const int width = f.Length();
      std::string s = f.AsString();
      // Leading spaces are dropped; a value of only spaces becomes empty and is then printed as
      // (NULL).
      s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
      const bool left = kinds[std::size_t(i)] != Kind::kInteger && kinds[std::size_t(i)] != Kind::kDouble;
      // Numbers are right-aligned and, like empty values, a number starting with '*' prints as
      // (NULL); strings, dates and logicals are left-aligned.
      bool null = s.empty() || (!left && s[0] == '*');
      if (null) {
        out.Padded("(NULL)", 6, width, left);
      } else if (kinds[std::size_t(i)] == Kind::kInteger) {
        // The text is parsed with atof, cut to int and right-aligned in the field length: an SL of
        // "42" becomes 7 spaces and 42.
        int len = std::snprintf(buf, sizeof buf, "%*d", width, int(std::atof(s.c_str())));
        out.Add(buf, std::size_t(len));
      } else if (kinds[std::size_t(i)] == Kind::kDouble) {
        // Printed again with the field's own decimals, so KYJE always shows two places.
        int len = std::snprintf(buf, sizeof buf, "%*.*f", width, f.Decimals(), std::atof(s.c_str()));
        out.Add(buf, std::size_t(len));
      } else {
        out.Padded(s.data(), s.size(), width, true);
      }
      out.Spaces(widths[std::size_t(i)] - width + 1);
    }
    out.Add("\n", 1);
  }
}

// Runs argv with stdout sent to outPath; returns the wall time in seconds,
// or a negative value when the program failed.
double Timed(const std::vector<std::string>& argv, const std::string& outPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout (descriptor 1) is opened on outPath and truncated, so each run overwrites
  // the previous output.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The clock starts before the spawn, so program start-up is part of the time.
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // posix_spawnp searches PATH, which is how the bare "dbfdump" is found.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A nonzero exit or a death by signal counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

int Run(const std::string& self, const std::string& dir) {
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/bench.dbf";
  // The table is made by this same binary in a child process and kept for later runs; delete it to
  // make it again.
  if (!std::filesystem::exists(file)) {
    std::printf("making %s (%u records)\n", file.c_str(), kRecords);
    double made = Timed({self, "make", file}, "/dev/null");
    if (made < 0) return 1;
    std::printf("made in %.2f s\n", made);
  }
  std::printf("file: %s, %ju bytes\n", file.c_str(), std::uintmax_t(std::filesystem::file_size(file)));
  // One untimed pass of each reader writes to a file for cmp; a failed reader or a difference
  // stops the run before any timing, and the files are removed only when identical.
  if (Timed({"dbfdump", file}, dir + "/dbfdump.out") < 0 || Timed({self, "dump", file}, dir + "/ours.out") < 0)
    return 1;
  int same = std::system(("cmp '" + dir + "/dbfdump.out' '" + dir + "/ours.out'").c_str());
  std::printf("cmp dbfdump output with ours: %s\n", same == 0 ? "identical" : "DIFFERENT");
  if (same != 0) return 1;
  std::filesystem::remove(dir + "/dbfdump.out");
  std::filesystem::remove(dir + "/ours.out");

  struct Entry {
    const char* name;
    std::vector<std::string> argv;
    // Starts at 1e9 so the first measured time always replaces it.
    double best = 1e9;
  };
  std::vector<Entry> entries = {{"dbfdump", {"dbfdump", file}},
                                {"ours, no locks (mode 3)", {self, "dump", "-l", "3", file}},
                                {"ours, default lock mode 0", {self, "dump", "-l", "0", file}}};
  // Each round runs the three readers in turn, so a slow spell on the machine touches all three;
  // only each reader's fastest time is kept.
  for (int round = 0; round < 3; ++round)
    for (auto& e : entries) {
      double s = Timed(e.argv, "/dev/null");
      if (s < 0) return 1;
      e.best = std::min(e.best, s);
    }
  std::printf("\n| reader | best of 3 (s) | time / dbfdump |\n|---|---|---|\n");
  // Each reader's time is divided by dbfdump's, the first entry, so dbfdump's own row shows 1.000.
  for (const auto& e : entries) std::printf("| %s | %.3f | %.3f |\n", e.name, e.best, e.best / entries[0].best);
  std::fflush(stdout);
  lum::bench::Row("dbf", "1,000,000 records: dbfdump (floor)", entries[0].best, "s");
  lum::bench::Row("dbf", "1,000,000 records: TLumDBFx, no locks", entries[1].best, "s", entries[0].best,
                  lum::bench::RatioGoal(1));
  lum::bench::Row("dbf", "1,000,000 records: TLumDBFx, lock mode 0", entries[2].best, "s", entries[0].best);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The resolved path of this executable lets the run mode start its make and dump modes as
    // child processes.
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    if (args.empty() || args[0] == "run") return Run(self, args.size() > 1 ? args[1] : "/tmp/lum-dbf-bench");
    if (args[0] == "make" && args.size() >= 2) {
      Make(args[1], args.size() > 2 ? std::uint32_t(std::stoul(args[2])) : kRecords);
      return 0;
    }
    if (args[0] == "dump" && args.size() >= 2) {
      int mode = 0;
      std::size_t i = 1;
      // -l is read only as the first option and only when a mode and a file follow it; "dump -l 3"
      // has no file, so "-l" itself is taken as the file with mode 0.
      if (args[i] == "-l" && args.size() >= 4) {
        mode = std::stoi(args[i + 1]);
        i += 2;
      }
      Dump(args[i], mode);
      return 0;
    }
    std::fprintf(stderr, "usage: dbf_bench run [DIR] | make FILE [COUNT] | dump [-l MODE] FILE\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
