// The books at benchmark size: building them, the data checks and the daily
// initialisation, each timed once, as an operator runs them:
//
//   init --scale N      `middleware init DIR --scale N` (N = 1: 100,000 positions)
//   6352 / 6353         the cash and position checks at the project (1) and
//                       account (2) level on the business date, in-process
//   backup              `middleware backup DIR FILE`: an online copy of the books
//   init-day            `middleware init-day DIR --date <next day> --no-backup`:
//                       the checks of the closing day and the close (the backup
//                       it takes by default is the row above)
//
// The checks must find no difference on the fresh books.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>

#include "middleware/db/database.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/business_functions.h"
#include "protocol/error.h"
#include "report.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Processor seconds (user + system) of this process or of its waited-for children.
double Processor(int who) {
  rusage u{};
  ::getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Wall and processor seconds of one middleware command.
std::pair<double, double> Run(const std::string& args) {
  const std::string cmd = std::string(LUM_MIDDLEWARE_EXE) + " " + args + " > /dev/null";
  const auto start = Clock::now();
  const double cpu = Processor(RUSAGE_CHILDREN);
  if (std::system(cmd.c_str()) != 0) throw lum::Error("failed: " + cmd);
  return {Seconds(start), Processor(RUSAGE_CHILDREN) - cpu};
}

std::int32_t NextDay(std::int32_t date) {
  namespace c = std::chrono;
  const c::year_month_day today{c::year{date / 10000}, c::month{static_cast<unsigned>(date / 100 % 100)},
                                c::day{static_cast<unsigned>(date % 100)}};
  const c::year_month_day next{c::sys_days{today} + c::days{1}};
  return static_cast<std::int32_t>(int(next.year()) * 10000 + unsigned(next.month()) * 100 + unsigned(next.day()));
}

}  // namespace

int main(int argc, char** argv) {
  const int scale = argc > 1 ? std::atoi(argv[1]) : 1;
  if (scale < 1) {
    std::fprintf(stderr, "usage: scale_bench [SCALE >= 1]\n");
    return 2;
  }
  const fs::path dir = fs::temp_directory_path() / ("lum-scale-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  int rc = 0;
  try {
    using lum::bench::Row;
    using lum::bench::ValueGoal;
    const std::string size = "--scale " + std::to_string(scale);
    const auto [build, buildCpu] = Run("init " + dir.string() + " " + size);
    std::printf("init %s: %.2f s (processor %.2f s)\n", size.c_str(), build, buildCpu);
    Row("scale", "init " + size, build, "s", 0, scale == 1 ? ValueGoal(10) : "");
    Row("scale", "init " + size + ", processor time", buildCpu, "s");

    std::int32_t date = 0;
    {
      auto db = lum::mwdb::Database::Open(dir.string());
      date = static_cast<std::int32_t>(
          lum::mwdb::QueryInt(db.Handle(), "select l_init_date from viduzezad2__systeminfo").value_or(0));
      const auto positions =
          lum::mwdb::QueryInt(db.Handle(), "select count(*) from viduzezad2__groupholderstock").value_or(0);
      std::printf("business date %d, %lld positions\n", date, static_cast<long long>(positions));
      const double goal = scale == 1 ? 1 : scale == 10 ? 10 : 0;
      for (int level : {1, 2}) {
        auto start = Clock::now();
        const auto cash = lum::mw::CashCheck(db.Handle(), level, date, false);
        const double cashSeconds = Seconds(start);
        start = Clock::now();
        const double cpu = Processor(RUSAGE_SELF);
        const auto stock = lum::mw::StockCheck(db.Handle(), level, date, false);
        const double stockSeconds = Seconds(start);
        const double stockCpu = Processor(RUSAGE_SELF) - cpu;
        std::size_t differences = 0;
        for (const auto& r : cash) differences += r.Differs() ? 1 : 0;
        for (const auto& r : stock) differences += r.Differs() ? 1 : 0;
        std::printf("level %d: 6352 %.3f s (%zu rows), 6353 %.3f s (%zu rows), %zu differences\n", level,
                    cashSeconds, cash.size(), stockSeconds, stock.size(), differences);
        if (differences != 0) rc = 1;
        const std::string at = " level " + std::to_string(level) + ", " + size;
        Row("scale", "6352 cash check," + at, cashSeconds, "s", 0, goal > 0 ? ValueGoal(goal) : "");
        Row("scale", "6353 position check," + at, stockSeconds, "s", 0, goal > 0 ? ValueGoal(goal) : "");
        Row("scale", "6353 position check," + at + ", processor time", stockCpu, "s");
      }
    }
    const auto [backup, backupCpu] = Run("backup " + dir.string() + " " + (dir / "copy.db").string());
    std::printf("backup: %.2f s (processor %.2f s)\n", backup, backupCpu);
    Row("scale", "backup, " + size, backup, "s");
    fs::remove(dir / "copy.db");
    const auto [init, initCpu] =
        Run("init-day " + dir.string() + " --date " + std::to_string(NextDay(date)) + " --no-backup");
    std::printf("init-day %d: %.2f s (processor %.2f s)\n", NextDay(date), init, initCpu);
    Row("scale", "init-day, " + size, init, "s", 0, scale == 1 ? ValueGoal(3) : "");
    Row("scale", "init-day, " + size + ", processor time", initCpu, "s");
  } catch (const lum::Error& e) {
    std::fprintf(stderr, "scale_bench: %s\n", e.what());
    rc = 1;
  }
  fs::remove_all(dir);
  return rc;
}
