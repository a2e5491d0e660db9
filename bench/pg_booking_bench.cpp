// Cash bookings (6356) per second from 20 clients, each on a project link of
// its own, measured side by side in one run: SQLite with one middleware
// process, PostgreSQL with one and with three. Each run ends with the books
// checked: every booking whole (the links' balances moved by 1.00 per new
// journal line) and no journal serial handed out twice.
//
//   LUM_TEST_PG="host=DIR dbname=lumwin user=lumwin" pg_booking_bench [SECONDS]
//
// LUM_TEST_PG names a PostgreSQL cluster (scripts/pg-cluster start DIR
// prints one); the benchmark makes a database of its own there and drops it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "client_call.h"
#include "host/comm_client.h"
#include "middleware/db/database.h"
#include "middleware/db/pg_storage.h"
#include "middleware/db/sql.h"
#include "protocol/error.h"

namespace {

using Clock = std::chrono::steady_clock;
using lum::mwdb::ConnectionDescription;

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// The middleware's arguments naming the books.
std::vector<std::string> BooksArgs(const ConnectionDescription& where) {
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

Process Serve(const ConnectionDescription& where) {
  std::vector<std::string> args = {"middleware", "serve"};
  for (auto& a : BooksArgs(where)) args.push_back(a);
  args.push_back("--listen");
  args.push_back("127.0.0.1:0");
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

struct Link {
  std::int64_t project, account;
};

struct Books {
  double balance;
  std::int64_t lines, serials;
};

Books Read(lum::mwdb::Conn* db, const std::vector<Link>& links) {
  Books b{0, 0, 0};
  for (const auto& l : links) {
    lum::mwdb::Statement q(db, "select en_current_balance from viduzezad2__projectgroup where l_project_id = ? and "
                               "l_workgroup_id = ?");
    q.Bind(1, l.project).Bind(2, l.account);
    if (q.Step()) b.balance += q.Real(0);
  }
  b.lines = lum::mwdb::QueryInt(db, "select count(*) from viduzezad2__currents").value_or(0);
  b.serials = lum::mwdb::QueryInt(db, "select count(distinct l_serial_no) from viduzezad2__currents").value_or(0);
  return b;
}

// One configuration: `processes` middleware processes on the books, 20
// clients booking for `seconds`; prints the rate and the check.
double Measure(const char* name, const ConnectionDescription& where, int processes, double seconds) {
  auto db = lum::mwdb::Database::Open(where);
  std::vector<Link> links;
  lum::mwdb::Statement q(db.Handle(),
                         "select g.l_project_id, g.l_workgroup_id from viduzezad2__projectgroup g join "
                         "viduzezad2__workgroup w on w.l_workgroup_id = g.l_workgroup_id join viduzezad2__project p on "
                         "p.l_project_id = g.l_project_id where w.c_workgroup_status = '1' and p.c_project_status = '1' "
                         "order by 1, 2 limit 20");
  while (q.Step()) links.push_back({q.Int(0), q.Int(1)});
  const std::string day = std::to_string(
      lum::mwdb::QueryInt(db.Handle(), "select l_init_date from viduzezad2__systeminfo").value_or(0));
  const Books before = Read(db.Handle(), links);

  std::vector<Process> servers;
  for (int i = 0; i < processes; ++i) servers.push_back(Serve(where));
  std::atomic<int> booked{0}, refused{0}, ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> clients;
  for (std::size_t i = 0; i < 20; ++i) {
    clients.emplace_back([&, i] {
      lum::TCommClient c;
      c.SetServer("127.0.0.1", servers[i % servers.size()].port);
      c.SetCredentials(1001, "demo1001", 1);
      const Link& l = links[i % links.size()];
      const lum::testing::Fields fields = {
          {"version", "1"}, {"l_op_code", "1001"}, {"vc_op_password", "demo1001"}, {"l_station_no", "1"},
          {"l_business_date", day}, {"l_project_id", std::to_string(l.project)}, {"vc_contract_id", ""},
          {"l_workgroup_id", std::to_string(l.account)}, {"l_busin_flag", "20300"}, {"en_occur_balance", "1.00"},
          {"l_order", "0"}, {"l_insert_flag", "1"}, {"vc_remark", "bench"}, {"error_info", ""}};
      // Signed on before the clock starts (the password check is slow on purpose).
      lum::testing::Send(c, 1, 6304, {{"version", "1"}, {"l_op_code", "1001"}, {"vc_op_password", "demo1001"},
                                      {"l_station_no", "1"}, {"l_workgroup_id", std::to_string(l.account)}});
      ++ready;
      while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const auto end = Clock::now() + std::chrono::duration<double>(seconds);
      while (Clock::now() < end) {
        if (lum::testing::Send(c, 1, 6356, fields).status == 0)
          ++booked;
        else
          ++refused;
      }
    });
  }
  while (ready < static_cast<int>(clients.size())) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto start = Clock::now();
  go = true;
  for (auto& c : clients) c.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  for (const auto& s : servers) {
    ::kill(s.pid, SIGTERM);
    ::waitpid(s.pid, nullptr, 0);
  }
  const Books after = Read(db.Handle(), links);
  const std::int64_t lines = after.lines - before.lines;
  const bool whole = lines == booked && std::abs(after.balance - before.balance - static_cast<double>(lines)) < 0.005 &&
                     after.serials == after.lines;
  const double rate = booked / elapsed;
  std::printf("%-28s %9.0f bookings/s  %6d booked  %5d refused  books %s\n", name, rate, booked.load(),
              refused.load(), whole ? "whole" : "WRONG");
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  const char* server = std::getenv("LUM_TEST_PG");
  if (!server) {
    std::fprintf(stderr, "pg_booking_bench: set LUM_TEST_PG (scripts/pg-cluster start DIR prints it)\n");
    return 2;
  }
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
  try {
    char pattern[] = "/tmp/lumbench-XXXXXX";
    if (!::mkdtemp(pattern)) throw lum::Error("mkdtemp failed");
    const std::string dir = pattern;
    ConnectionDescription sqlite;
    sqlite.directory = dir;
    RunMiddleware({"init", dir, "--demo"});

    const std::string name = "lumbench_" + std::to_string(::getpid());
    auto admin = lum::mwdb::ConnectPostgres(server, false);
    lum::mwdb::Exec(admin.get(), "DROP DATABASE IF EXISTS " + name);
    lum::mwdb::Exec(admin.get(), "CREATE DATABASE " + name);
    const ConnectionDescription pg{lum::mwdb::Backend::PostgreSQL, {}, std::string(server) + " dbname=" + name};
    RunMiddleware({"init", "--database", pg.Display(), "--demo"});

    const double lite = Measure("SQLite, 1 middleware", sqlite, 1, seconds);
    const double one = Measure("PostgreSQL, 1 middleware", pg, 1, seconds);
    const double three = Measure("PostgreSQL, 3 middlewares", pg, 3, seconds);
    std::printf("PostgreSQL 1 / SQLite: %.2f   PostgreSQL 3 / PostgreSQL 1: %.2f (goal 1.5)\n", one / lite,
                three / one);

    lum::mwdb::Exec(admin.get(), "DROP DATABASE " + name + " WITH (FORCE)");
    std::filesystem::remove_all(dir);
  } catch (const lum::Error& e) {
    std::fprintf(stderr, "pg_booking_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
