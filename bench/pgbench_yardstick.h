// pgbench, the client benchmark shipped with the PostgreSQL server, as the
// yardstick of the bookings: its built-in TPC-B-like script (three balance
// updates, one balance read and one history insert per transaction) in
// prepared mode, on a database of its own in the same cluster as the books.
// A cash booking touches about as many rows, so bookings per second divided
// by its transactions per second says how much of the server's capacity the
// middleware's path leaves unused.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "middleware/db/programs.h"
#include "protocol/error.h"

namespace lum::bench {

class Pgbench {
 public:
  // The pgbench of the server's major version when installed beside it, else
  // the first on PATH; nullopt when there is none.
  static std::optional<Pgbench> Find(int serverMajor, std::string conninfo) {
    if (auto exe = lum::mwdb::FindPostgresTool(serverMajor, "pgbench")) return Pgbench(*exe, std::move(conninfo));
    return std::nullopt;
  }

  const std::string& Exe() const { return exe_; }

  // Creates pgbench's tables at `scale` (100,000 accounts per unit) in the
  // database `conninfo` names, replacing any there. Throws lum::Error with
  // pgbench's last line when it fails.
  void Initialise(int scale) const { Run({"-i", "-q", "-s", std::to_string(scale)}); }

  // Transactions per second of the built-in script with `clients`
  // connections for `seconds` (whole seconds, at least 1), without the
  // connections' set-up time; one pgbench thread per core at most. Throws
  // lum::Error when pgbench fails or prints no rate.
  double Tps(int clients, double seconds) const {
    const int threads = std::max(1, std::min<int>(clients, static_cast<int>(std::thread::hardware_concurrency())));
    const std::string out = Run({"-M", "prepared", "-c", std::to_string(clients), "-j", std::to_string(threads), "-T",
                                 std::to_string(std::max(1L, std::lround(seconds)))});
    const auto at = out.rfind("tps = ");
    if (at == std::string::npos) throw lum::Error("pgbench printed no rate");
    return std::strtod(out.c_str() + at + 6, nullptr);
  }

 private:
  Pgbench(std::string exe, std::string conninfo) : exe_(std::move(exe)), conninfo_(std::move(conninfo)) {}

  // Runs pgbench with `args` and the database last; returns what it printed
  // on stdout and stderr. Throws lum::Error unless it exits with 0.
  std::string Run(std::vector<std::string> args) const {
    args.insert(args.begin(), exe_);
    args.push_back(conninfo_);
    return lum::mwdb::RunTool(std::move(args));
  }

  std::string exe_, conninfo_;
};

}  // namespace lum::bench
