// Position changes (6309) and cash bookings (6356) per second from 20
// clients, each on an account of its own, measured side by side in one run:
// SQLite with one middleware process, PostgreSQL with one and with three,
// and PostgreSQL with one middleware and a single client. On PostgreSQL the
// same run measures the yardstick: pgbench's TPC-B-like script, prepared,
// at scale 4, on a database of its own in the same cluster, with 20 clients
// right before the 20-client runs and with 1 right before the single
// client's, each for the same duration; it prints one middleware's bookings
// per second divided by pgbench's transactions per second at as many
// clients.
// Each run ends with the books checked: journal lines added = bookings
// answered, no journal serial handed out twice, and the positions'
// quantities or the links' balances moved by exactly the bookings answered.
//
//   [LUM_TEST_PG="host=DIR dbname=lumwin user=lumwin"] pg_booking_bench
//   [SECONDS [IDLE]]
//
// LUM_TEST_PG names a PostgreSQL cluster (scripts/pg-cluster start DIR
// prints one); the benchmark makes a database of its own there and drops it.
// Without it only the SQLite runs are made. Each run
// prints where one booking's time goes: the clients' mean round trip, the
// middleware processes' processor time, and on PostgreSQL the server's own
// statement time and rolled-back transactions (retries) per booking. A last
// run keeps IDLE (default 1,000) connections open on one middleware, the last
// 100 of them signed on, while the 20 clients book 6356, and reads the
// process's resident memory. On PostgreSQL it also counts the round trips
// to the server one booking makes, through a server in this process.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client_call.h"
#include "host/comm_client.h"
#include "middleware/db/database.h"
#include "middleware/db/pg_storage.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/business_functions.h"
#include "middleware/server/server.h"
#include "protocol/error.h"
#include "protocol/frame.h"
#include "protocol/packet.h"
#include "pgbench_yardstick.h"
#include "protocol/socket.h"
#include "report.h"

namespace {

using Clock = std::chrono::steady_clock;
using lum::mwdb::ConnectionDescription;

std::vector<char *> Argv(std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// The middleware's arguments naming the books.
std::vector<std::string> BooksArgs(const ConnectionDescription &where) {
  if (where.backend == lum::mwdb::Backend::PostgreSQL) return {"--database", where.Display()};
  return {where.directory};
}

void RunMiddleware(std::vector<std::string> args) {
  args.insert(args.begin(), "middleware");
  auto argv = Argv(args);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(LUM_MIDDLEWARE_EXE, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw lum::Error("middleware " + args[1] + " failed");
}

struct Process {
  pid_t pid;
  int port;
};

// `middleware serve` on the books; with room for `idle` more connections
// that stay silent as long as the run.
Process Serve(const ConnectionDescription &where, int idle) {
  std::vector<std::string> args = {"middleware", "serve"};
  for (auto &a : BooksArgs(where)) args.push_back(a);
  args.push_back("--listen");
  args.push_back("127.0.0.1:0");
  if (idle > 0) {
    args.push_back("--max-connections");
    args.push_back(std::to_string(idle + 64));
    args.push_back("--sign-on-seconds");
    args.push_back("600");
  }
  auto argv = Argv(args);
  int out[2];
  if (::pipe(out) != 0) throw lum::Error("pipe failed");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDERR_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execv(LUM_MIDDLEWARE_EXE, argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  char ch;
  while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
  ::close(out[0]);
  if (line.rfind("listening on ", 0) != 0) throw lum::Error("middleware did not start: " + line);
  return {pid, std::stoi(line.substr(line.rfind(':') + 1))};
}

// One client's target: a project link for 6356, a position for 6309.
struct Target {
  std::string project, account, holder, seat, exchange, code;
};

struct Books {
  double balance;       // 6356: the links' balances
  std::int64_t amount;  // 6309: the positions' quantities
  std::int64_t lines, serials;
};

const char *Journal(int fn) { return fn == 6309 ? "viduzezad2__stockcurrents" : "viduzezad2__currents"; }

Books Read(lum::mwdb::Conn *db, int fn, const std::vector<Target> &targets) {
  Books b{0, 0, 0, 0};
  for (const auto &t : targets) {
    if (fn == 6309) {
      lum::mwdb::Statement q(db,
                             "select l_current_amount from viduzezad2__groupholderstock where "
                             "l_project_id = ? and "
                             "l_workgroup_id = ? and vc_stockholder_id = ? and vc_bind_seat = "
                             "? and "
                             "c_exchange_type = ? and vc_stock_code = ? and c_bs = ''");
      q.Bind(1, static_cast<std::int64_t>(std::stoll(t.project)))
          .Bind(2, static_cast<std::int64_t>(std::stoll(t.account)))
          .Bind(3, t.holder)
          .Bind(4, t.seat);
      q.Bind(5, t.exchange).Bind(6, t.code);
      if (q.Step()) b.amount += q.Int(0);
    } else {
      lum::mwdb::Statement q(db,
                             "select en_current_balance from viduzezad2__projectgroup where "
                             "l_project_id = ? and "
                             "l_workgroup_id = ?");
      q.Bind(1, static_cast<std::int64_t>(std::stoll(t.project)))
          .Bind(2, static_cast<std::int64_t>(std::stoll(t.account)));
      if (q.Step()) b.balance += q.Real(0);
    }
  }
  const std::string journal = Journal(fn);
  b.lines = lum::mwdb::QueryInt(db, "select count(*) from " + journal).value_or(0);
  b.serials = lum::mwdb::QueryInt(db, "select count(distinct l_serial_no) from " + journal).value_or(0);
  return b;
}

// Up to 20 targets, one per active account where the books have enough.
std::vector<Target> Targets(lum::mwdb::Conn *db, int fn) {
  std::vector<Target> targets;
  const std::string sql = fn == 6309 ? "select s.l_project_id, s.l_workgroup_id, "
                                       "s.vc_stockholder_id, s.vc_bind_seat, s.c_exchange_type, "
                                       "s.vc_stock_code from viduzezad2__groupholderstock s join "
                                       "viduzezad2__workgroup w on w.l_workgroup_id = "
                                       "s.l_workgroup_id where w.c_workgroup_status = '1' and "
                                       "s.c_bs = '' and s.l_current_amount - "
                                       "s.l_frozen_amount >= 1000 order by s.l_workgroup_id, "
                                       "s.l_project_id, s.vc_stockholder_id, "
                                       "s.vc_stock_code"
                                     : "select g.l_project_id, g.l_workgroup_id, '', '', '', '' "
                                       "from viduzezad2__projectgroup g join "
                                       "viduzezad2__workgroup w on w.l_workgroup_id = "
                                       "g.l_workgroup_id join viduzezad2__project p on "
                                       "p.l_project_id = g.l_project_id where w.c_workgroup_status "
                                       "= '1' and p.c_project_status = '1' order by "
                                       "g.l_workgroup_id, g.l_project_id";
  lum::mwdb::Statement q(db, sql);
  std::string last;
  while (q.Step() && targets.size() < 20) {
    Target t{q.Text(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5)};
    if (t.account == last) continue;  // one target per account: writers on separate rows
    last = t.account;
    targets.push_back(t);
  }
  if (targets.empty()) throw lum::Error("no targets for " + std::to_string(fn));
  return targets;
}

// Signs the client on and reads the target's account once (6304), so that
// what follows measures bookings alone.
void SignOn(lum::TCommClient &c, const Target &t) {
  lum::testing::Send(c, 1, 6304,
                     {{"version", "1"},
                      {"l_op_code", "1001"},
                      {"vc_op_password", "demo1001"},
                      {"l_station_no", "1"},
                      {"l_workgroup_id", t.account}});
}

lum::testing::Fields Booking(int fn, const Target &t, const std::string &day, bool up) {
  lum::testing::Fields f = {
      {"version", "1"}, {"l_op_code", "1001"}, {"vc_op_password", "demo1001"}, {"l_station_no", "1"}};
  const lum::testing::Fields own = fn == 6309 ? lum::testing::Fields{{"l_project_id", t.project},
                                                                     {"l_workgroup_id", t.account},
                                                                     {"vc_stockholder_id", t.holder},
                                                                     {"vc_stock_code", t.code},
                                                                     {"c_exchange_type", t.exchange},
                                                                     {"vc_seat_no", t.seat},
                                                                     {"c_shareout", "1"},
                                                                     {"l_amount", up ? "100" : "-100"},
                                                                     {"en_stock_bala", "0"},
                                                                     {"en_profit", "0"},
                                                                     {"vc_summary", "bench"},
                                                                     {"en_invest", "0"},
                                                                     {"en_inv_profit", "0"},
                                                                     {"c_bs", ""}}
                                              : lum::testing::Fields{{"l_business_date", day},
                                                                     {"l_project_id", t.project},
                                                                     {"vc_contract_id", ""},
                                                                     {"l_workgroup_id", t.account},
                                                                     {"l_busin_flag", up ? "20300" : "20301"},
                                                                     {"en_occur_balance", "1.00"},
                                                                     {"l_order", "0"},
                                                                     {"l_insert_flag", "1"},
                                                                     {"vc_remark", "bench"},
                                                                     {"error_info", ""}};
  f.insert(f.end(), own.begin(), own.end());
  return f;
}

// A /proc/PID/status field ("VmRSS") as its number.
long Status(pid_t pid, const std::string &field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  return -1;
}

// Processor time (user + system) of a process so far, in seconds; with
// `children`, that of its ended and reaped children instead.
double ProcessorTime(pid_t pid, bool children = false) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  const int first = children ? 16 : 14;
  for (int i = 3; i <= first + 1 && rest >> field; ++i)
    if (i >= first) ticks += std::stod(field);
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The PostgreSQL server's own account of the database: time its sessions
// spent running statements (ms) and the transactions committed and rolled
// back (a rollback is a retried or refused run).
struct ServerStats {
  double activeMs = 0;
  std::int64_t commits = 0, rollbacks = 0;
};

ServerStats PgStats(const std::string &server, const std::string &name) {
  auto c = lum::mwdb::ConnectPostgres(server, false);
  lum::mwdb::Exec(c.get(), "select pg_stat_clear_snapshot()");
  lum::mwdb::Statement q(c.get(),
                         "select active_time, xact_commit, "
                         "xact_rollback from pg_stat_database where "
                         "datname = '" +
                             name + "'");
  ServerStats s;
  if (q.Step()) s = {q.Real(0), q.Int(1), q.Int(2)};
  return s;
}

// An idle connection: connected, and for `signOn` signed on, then silent.
lum::FrameSocket Idle(int port, bool signOn) {
  lum::FrameSocket s = lum::FrameSocket::Connect("127.0.0.1", static_cast<std::uint16_t>(port), lum::DeadlineIn(10));
  if (!signOn) return s;
  lum::TPack p;
  auto &sec = p.GetSection(0);
  sec.SetRange(3, 1);
  for (const char *f : {"l_op_code", "vc_op_password", "l_station_no"}) sec.AddField(f);
  for (const char *v : {"1001", "demo1001", "1"}) sec.AddValue(v);
  lum::FrameHeader h;
  h.kind = lum::FrameKind::SignOn;
  s.Send(h, std::string(p.Bytes()), lum::DeadlineIn(10));
  lum::Frame reply;
  if (!s.Receive(reply, lum::DeadlineIn(60)) || reply.header.status != 0) throw lum::Error("sign-on refused");
  return s;
}

struct Setup {
  std::string label;  // "SQLite", "PostgreSQL"
  ConnectionDescription where;
  std::string server, name;  // PostgreSQL: the cluster and the database
  pid_t postmaster = -1;     // PostgreSQL on this machine: its main process
};

// The main process of the cluster whose socket directory the description's
// host names (the first line of the socket's lock file), or -1.
pid_t Postmaster(const std::string &server) {
  const auto at = server.find("host=");
  if (at == std::string::npos) return -1;
  const std::string host = server.substr(at + 5, server.find(' ', at) - at - 5);
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(host, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".s.PGSQL.", 0) != 0 || name.size() < 5 || name.substr(name.size() - 5) != ".lock") continue;
    std::ifstream in(e.path());
    long pid = -1;
    in >> pid;
    return pid > 0 ? static_cast<pid_t>(pid) : -1;
  }
  return -1;
}

constexpr int kClients = 20;
constexpr int kSignedOnIdle = 100;

struct Result {
  double rate = 0;
  bool whole = false;
};

// One configuration: `processes` middleware processes on the books,
// `idle` idle connections on the first, `clients` clients (at most 20)
// booking `fn` for `seconds`. Prints the rate, the check and where one
// booking's time goes.
Result Measure(int fn, const Setup &s, int processes, double seconds, int idle = 0, int clients = kClients) {
  auto db = lum::mwdb::Database::Open(s.where);
  const std::vector<Target> targets = Targets(db.Handle(), fn);
  const std::string day =
      std::to_string(lum::mwdb::QueryInt(db.Handle(), "select l_init_date from viduzezad2__systeminfo").value_or(0));
  const Books before = Read(db.Handle(), fn, targets);

  std::vector<Process> servers;
  for (int i = 0; i < processes; ++i) servers.push_back(Serve(s.where, idle));
  std::vector<lum::FrameSocket> idlers;
  long rssQuiet = 0;
  if (idle > 0) {
    rssQuiet = Status(servers[0].pid, "VmRSS");
    idlers.reserve(static_cast<std::size_t>(idle));
    for (int i = 0; i < idle; ++i) idlers.push_back(Idle(servers[0].port, i >= idle - kSignedOnIdle));
  }
  const long rssIdle = idle > 0 ? Status(servers[0].pid, "VmRSS") : 0;

  std::atomic<int> booked{0}, refused{0}, ready{0};
  std::atomic<std::int64_t> net{0};
  std::atomic<double> waited{0};
  std::atomic<bool> go{false};
  std::mutex firstRefusalMutex;
  std::string firstRefusal;
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < static_cast<std::size_t>(clients); ++i) {
    threads.emplace_back([&, i] {
      lum::TCommClient c;
      c.SetServer("127.0.0.1", servers[i % servers.size()].port);
      c.SetCredentials(1001, "demo1001", 1);
      const Target &t = targets[i % targets.size()];
      const lum::testing::Fields up = Booking(fn, t, day, true), down = Booking(fn, t, day, false);
      SignOn(c, t);  // before the clock starts: the password check is slow on purpose
      ++ready;
      while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const auto end = Clock::now() + std::chrono::duration<double>(seconds);
      double mine = 0;
      for (bool toggle = true; Clock::now() < end; toggle = !toggle) {
        const auto t0 = Clock::now();
        const lum::testing::Answer a = lum::testing::Send(c, 1, static_cast<std::int16_t>(fn), toggle ? up : down);
        mine += std::chrono::duration<double>(Clock::now() - t0).count();
        if (a.status != 0) {
          if (refused++ == 0) {
            const std::lock_guard<std::mutex> lock(firstRefusalMutex);
            firstRefusal = "status " + std::to_string(a.status) + ": " + a.text;
          }
          continue;
        }
        ++booked;
        net += toggle ? 100 : -100;
      }
      double w = waited.load();
      while (!waited.compare_exchange_weak(w, w + mine)) {
      }
    });
  }
  while (ready < clients) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const ServerStats pgBefore = s.server.empty() ? ServerStats{} : PgStats(s.server, s.name);
  const double pgCpuBefore = s.postmaster > 0 ? ProcessorTime(s.postmaster, true) : 0;
  std::vector<double> cpuBefore;
  for (const auto &p : servers) cpuBefore.push_back(ProcessorTime(p.pid));
  const auto start = Clock::now();
  go = true;
  for (auto &c : threads) c.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  double cpu = 0;
  for (std::size_t i = 0; i < servers.size(); ++i) cpu += ProcessorTime(servers[i].pid) - cpuBefore[i];
  const long rssActive = idle > 0 ? Status(servers[0].pid, "VmRSS") : 0;
  idlers.clear();
  for (const auto &p : servers) {
    ::kill(p.pid, SIGTERM);
    ::waitpid(p.pid, nullptr, 0);
  }
  ServerStats pg;
  double pgCpu = -1;
  if (!s.server.empty()) {
    // Sessions report their statistics when they end, at the latest; the
    // ended sessions' processor time is then counted at their parent.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (s.postmaster > 0) pgCpu = ProcessorTime(s.postmaster, true) - pgCpuBefore;
    const ServerStats after = PgStats(s.server, s.name);
    pg = {after.activeMs - pgBefore.activeMs, after.commits - pgBefore.commits, after.rollbacks - pgBefore.rollbacks};
  }
  const Books after = Read(db.Handle(), fn, targets);
  const std::int64_t lines = after.lines - before.lines;
  const bool whole = lines == booked && after.serials == after.lines &&
                     (fn == 6309 ? after.amount - before.amount == net.load()
                                 : std::abs(after.balance - before.balance - static_cast<double>(net) / 100) < 0.005);
  Result r{booked / elapsed, whole};

  const std::string config = s.label + ", " + std::to_string(processes) +
                             (processes == 1 ? " middleware" : " middlewares") +
                             (idle > 0 ? " beside " + std::to_string(idle) + " idle clients" : "");
  const std::string who = std::to_string(clients) + (clients == 1 ? " client, " : " clients, ") + config;
  std::printf("%d  %-62s %7.0f bookings/s  %6d booked  %4d refused  books %s\n", fn, who.c_str(), r.rate,
              booked.load(), refused.load(), whole ? "whole" : "WRONG (lost or doubled bookings)");
  // Per booking, in microseconds.
  const double per = booked > 0 ? 1e6 / booked : 0;
  const double pgActive = pg.activeMs / 1000 * per, pgProcessor = pgCpu * per;
  const double rollbacks = static_cast<double>(pg.rollbacks) / std::max(1, booked.load());
  char profile[512];
  int n = std::snprintf(profile, sizeof profile,
                        "wall %.0f us (2 cores), client round trip %.0f us, middleware processor %.0f us",
                        elapsed * per, waited.load() * per, cpu * per);
  if (!s.server.empty() && n > 0 && n < static_cast<int>(sizeof profile))
    std::snprintf(profile + n, sizeof profile - static_cast<std::size_t>(n),
                  ", PostgreSQL processor %.0f us, PostgreSQL statements %.0f us (summed over sessions), "
                  "rollbacks (retried runs) %.3f",
                  pgProcessor, pgActive, rollbacks);
  std::printf("      profile of one booking: %s\n", profile);
  if (refused > 0) std::printf("      first refusal: %s\n", firstRefusal.c_str());
  if (idle > 0)
    std::printf(
        "      middleware resident memory: %.1f MiB before the idle clients, %.1f with them, %.1f after the "
        "active run\n",
        rssQuiet / 1024.0, rssIdle / 1024.0, rssActive / 1024.0);
  // For the table: the rate and memory as rows, the profile as a note under it.
  const std::string what = std::to_string(fn) + " bookings, " + who;
  std::printf("@note\tprofile of one %s: %s\n", what.c_str(), profile);
  std::fflush(stdout);
  lum::bench::Row("pg bookings", what, r.rate, "/s");
  if (idle > 0)
    lum::bench::Row(
        "pg bookings",
        s.label + ", middleware resident memory with " + std::to_string(idle) + " idle and 20 active clients",
        rssActive / 1024.0, "MiB");
  return r;
}

constexpr int kPgbenchScale = 4;

std::string ClientsText(int clients) { return std::to_string(clients) + (clients == 1 ? " client" : " clients"); }

// A rate with thousands separators ("4,964").
std::string Thousands(double value) {
  std::string digits = std::to_string(std::llround(value));
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

// pgbench on a database of its own in the books' cluster, its tables made
// once; each booking run is set against a pgbench run of as many clients
// made right before it, so that both see the same neighbours on the
// machine. Without pgbench, or once it has failed, Tps gives nothing and the
// table carries a note.
class Yardstick {
 public:
  // Creates the database `name` in the cluster `server` (the caller drops
  // it) and pgbench's tables in it.
  Yardstick(const std::string &server, const std::string &name, double seconds) : seconds_(seconds) {
    auto c = lum::mwdb::ConnectPostgres(server, false);
    const auto version = lum::mwdb::QueryInt(c.get(), "select current_setting('server_version_num')::int");
    pgbench_ = lum::bench::Pgbench::Find(static_cast<int>(version.value_or(0) / 10000), server + " dbname=" + name);
    if (!pgbench_) {
      std::printf("@note\tno yardstick: pgbench is not installed (the PostgreSQL server package ships it)\n");
      return;
    }
    lum::mwdb::Exec(c.get(), "DROP DATABASE IF EXISTS " + name);
    lum::mwdb::Exec(c.get(), "CREATE DATABASE " + name);
    Guarded([&] { pgbench_->Initialise(kPgbenchScale); });
  }

  // pgbench's transactions per second with `clients` clients, measured now
  // for the run's duration; nothing when there is no yardstick.
  std::optional<double> Tps(int clients) {
    std::optional<double> tps;
    Guarded([&] { tps = pgbench_->Tps(clients, seconds_); });
    if (tps)
      std::printf("pgbench TPC-B-like (-M prepared, scale %d), %s: %.0f transactions/s\n", kPgbenchScale,
                  ClientsText(clients).c_str(), *tps);
    return tps;
  }

 private:
  // Runs `step` on pgbench when there is one; a failure notes why and ends
  // the yardstick.
  template <typename Step>
  void Guarded(Step step) {
    if (!pgbench_) return;
    try {
      step();
    } catch (const std::exception &e) {
      std::printf("@note\tno yardstick: %s (%s)\n", e.what(), pgbench_->Exe().c_str());
      pgbench_.reset();
    }
  }

  std::optional<lum::bench::Pgbench> pgbench_;
  double seconds_;
};

// Round trips to PostgreSQL per booking of `fn`: `bookings` bookings from one
// client, up and down in turn, through a server in this process, counted
// where the middleware's code waits for the server (after two bookings that
// prepare the statements).
double RoundTripsPerBooking(int fn, const Setup &s, int bookings) {
  std::vector<Target> targets;
  std::string day;
  {
    auto db = lum::mwdb::Database::Open(s.where);
    targets = Targets(db.Handle(), fn);
    day = std::to_string(lum::mwdb::QueryInt(db.Handle(), "select l_init_date from viduzezad2__systeminfo").value_or(0));
  }
  lum::mw::ServerOptions options;
  options.where = s.where;
  options.log = false;
  lum::mw::Server server(options);
  lum::mw::RegisterBuiltinFunctions(server);
  lum::mw::RegisterBusinessFunctions(server);
  server.Start();
  lum::TCommClient c;
  c.SetServer("127.0.0.1", server.Port());
  c.SetCredentials(1001, "demo1001", 1);
  const Target &t = targets.at(0);
  SignOn(c, t);
  const lum::testing::Fields up = Booking(fn, t, day, true), down = Booking(fn, t, day, false);
  auto book = [&](bool toggle) {
    const lum::testing::Answer a = lum::testing::Send(c, 1, static_cast<std::int16_t>(fn), toggle ? up : down);
    if (a.status != 0) throw lum::Error("booking refused: " + a.text);
  };
  book(true);
  book(false);
  const std::uint64_t before = lum::mwdb::PostgresRoundTrips();
  for (int i = 0; i < bookings; ++i) book(i % 2 == 0);
  const double per = static_cast<double>(lum::mwdb::PostgresRoundTrips() - before) / bookings;
  server.Stop();
  std::printf("%d  round trips to PostgreSQL per booking: %.1f\n", fn, per);
  lum::bench::Row("pg bookings", std::to_string(fn) + " round trips to PostgreSQL per booking", per, "");
  return per;
}

// The yardstick table's line for one booking rate against pgbench's.
void YardstickGoal(int fn, int clients, double rate, double tps) {
  const std::string who = ClientsText(clients);
  char now[128];
  std::snprintf(now, sizeof now, "%.2f (%s/s against %s tps)", rate / tps, Thousands(rate).c_str(),
                Thousands(tps).c_str());
  const char *goal = clients != kClients ? "none set" : fn == 6356 ? "≥ 0.5" : "≥ 0.4";
  std::printf("%d  %s, 1 middleware / pgbench: %s\n", fn, who.c_str(), now);
  lum::bench::Goal(std::to_string(fn) + ", " + who + ", 1 middleware ÷ pgbench TPC-B (-M prepared, " + who + ")", now,
                   goal);
}

}  // namespace

int main(int argc, char **argv) {
  const char *server = std::getenv("LUM_TEST_PG");
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
  const int idle = argc > 2 ? std::atoi(argv[2]) : 1000;
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  std::printf("load average before: %s",
              [] {
                std::ifstream in("/proc/loadavg");
                std::string l;
                std::getline(in, l);
                return l + "\n";
              }()
                  .c_str());
  std::string dir, yardName;
  Setup pg;
  int rc = 0;
  try {
    char pattern[] = "/tmp/lumbench-XXXXXX";
    if (!::mkdtemp(pattern)) throw lum::Error("mkdtemp failed");
    dir = pattern;
    Setup lite{"SQLite", {}, "", ""};
    lite.where.directory = dir;
    RunMiddleware({"init", dir, "--demo"});
    if (server) {
      pg = {"PostgreSQL", {}, server, "lumbench_" + std::to_string(::getpid()), Postmaster(server)};
      auto c = lum::mwdb::ConnectPostgres(server, false);
      lum::mwdb::Exec(c.get(), "DROP DATABASE IF EXISTS " + pg.name);
      lum::mwdb::Exec(c.get(), "CREATE DATABASE " + pg.name);
      pg.where = {lum::mwdb::Backend::PostgreSQL, {}, std::string(server) + " dbname=" + pg.name};
      RunMiddleware({"init", "--database", pg.where.Display(), "--demo"});
    } else {
      std::printf(
          "@note\tPostgreSQL runs skipped: no cluster given (set "
          "LUM_TEST_PG)\n");
    }
    std::optional<Yardstick> yardstick;
    if (server) {
      yardName = "lumpgbench_" + std::to_string(::getpid());
      yardstick.emplace(server, yardName, seconds);
    }
    // By clients, then function: the booking rate and pgbench's beside it.
    std::map<int, std::map<int, std::pair<double, double>>> measured;
    int wrong = 0;
    for (int fn : {6309, 6356}) {
      const Result l = Measure(fn, lite, 1, seconds);
      wrong += !l.whole;
      if (!server) continue;
      const auto tpsMany = yardstick->Tps(kClients);
      const Result one = Measure(fn, pg, 1, seconds);
      const Result three = Measure(fn, pg, 3, seconds);
      const auto tpsSingle = yardstick->Tps(1);
      const Result single = Measure(fn, pg, 1, seconds, 0, 1);
      wrong += !one.whole + !three.whole + !single.whole;
      RoundTripsPerBooking(fn, pg, 200);
      if (tpsMany && *tpsMany > 0) measured[kClients][fn] = {one.rate, *tpsMany};
      if (tpsSingle && *tpsSingle > 0) measured[1][fn] = {single.rate, *tpsSingle};
      std::printf(
          "%d  PostgreSQL 1 / SQLite 1: %.2f   PostgreSQL 3 / "
          "PostgreSQL 1: %.2f (goal >= 1.5)\n",
          fn, one.rate / l.rate, three.rate / one.rate);
      lum::bench::Row("pg bookings", std::to_string(fn) + " rate, PostgreSQL 3 middlewares / 1", three.rate / one.rate,
                      "", 0, "value>=1.5");
    }
    for (int clients : {kClients, 1})
      for (int fn : {6356, 6309})
        if (measured[clients].count(fn) != 0)
          YardstickGoal(fn, clients, measured[clients][fn].first, measured[clients][fn].second);
    if (idle > 0) {
      wrong += !Measure(6356, lite, 1, seconds, idle).whole;
      if (server) wrong += !Measure(6356, pg, 1, seconds, idle).whole;
    }
    std::printf("runs with lost or doubled bookings: %d\n", wrong);
    lum::bench::Row("pg bookings", "runs with lost or doubled bookings", wrong, "", 0, "value<=0");
    rc = wrong == 0 ? 0 : 1;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "pg_booking_bench: %s\n", e.what());
    rc = 1;
  }
  for (const std::string &name : {pg.name, yardName}) {
    if (name.empty()) continue;
    try {
      auto c = lum::mwdb::ConnectPostgres(server, false);
      lum::mwdb::Exec(c.get(), "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    } catch (const std::exception &e) {
      std::fprintf(stderr, "pg_booking_bench: cannot drop %s: %s\n", name.c_str(), e.what());
    }
  }
  if (!dir.empty()) std::filesystem::remove_all(dir);
  return rc;
}
