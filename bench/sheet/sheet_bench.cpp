// Reading a 100,000-row x 10-column .xlsx instruction file with TSheetReader:
// time and peak memory of the reading process.
//
//   sheet_bench run [DIR]     make DIR/bench.xlsx if missing, then read it 3
//                             times, each in a fresh child process; prints
//                             the best time and the highest peak resident
//                             memory of the readers
//   sheet_bench make FILE     write the workbook (make_bench_xlsx.py)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "module/util/sheet/sheetreader.h"
#include "protocol/error.h"

#include "../report.h"

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 10;

// Writes the workbook with the script beside this file.
void Make(const std::string& path) {
  const std::string command = "/usr/bin/python3 '" LUM_SHEET_BENCH_DIR "/make_bench_xlsx.py' '" + path + "'";
  if (std::system(command.c_str()) != 0) throw lum::Error("cannot make " + path);
}

// Reads the file in a child process; its time (seconds) and peak resident
// memory (KiB).
bool ReadInChild(const std::string& path, double& seconds, long& peakKiB) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    auto start = std::chrono::steady_clock::now();
    lum::TSheetReader reader;
    reader.Open(path);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (reader.RowCount() != kRows || reader.ColumnCount() != kColumns) ::_exit(3);
    if (::write(fds[1], &s, sizeof s) != sizeof s) ::_exit(2);
    ::_exit(0);
  }
  ::close(fds[1]);
  bool ok = ::read(fds[0], &seconds, sizeof seconds) == sizeof seconds;
  ::close(fds[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  peakKiB = usage.ru_maxrss;
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 3) {
      Make(argv[2]);
      return 0;
    }
    if (command == "run" && argc <= 3) {
      const std::filesystem::path dir = argc == 3 ? argv[2] : std::filesystem::temp_directory_path();
      const std::string path = (dir / "bench.xlsx").string();
      if (!std::filesystem::exists(path)) Make(path);
      double best = 1e9;
      long peak = 0;
      for (int i = 0; i < 3; ++i) {
        double s = 0;
        long kib = 0;
        if (!ReadInChild(path, s, kib)) throw lum::Error("reading " + path + " failed");
        best = std::min(best, s);
        peak = std::max(peak, kib);
      }
      std::printf("%s: %d rows x %d columns, %.1f MiB\n", path.c_str(), kRows, kColumns,
                  double(std::filesystem::file_size(path)) / (1 << 20));
      std::printf("TSheetReader::Open  best of 3: %.3f s   peak resident memory: %.1f MiB\n", best,
                  double(peak) / 1024);
      std::fflush(stdout);
      lum::bench::Row("sheet", "TSheetReader::Open, 100,000 x 10 .xlsx, best of 3", best, "s");
      lum::bench::Row("sheet", "TSheetReader::Open, peak resident memory", double(peak) / 1024, "MiB");
      return 0;
    }
  } catch (const lum::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: sheet_bench run [DIR] | sheet_bench make FILE\n");
  return 2;
}
