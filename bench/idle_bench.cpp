// A middleware process under many idle connections and a stalled large frame
// still answers a normal request, without the memory those would cost if
// their buffers were allocated up front.
//
//   idle_bench [CONNECTIONS]      (default 2,000; all traffic on 127.0.0.1)
//
// Starts `middleware serve` on a fresh demo database with a connection cap
// above CONNECTIONS, measures a point query, then opens CONNECTIONS idle
// connections (the last 100 signed on, the rest silent before sign-on, with a
// sign-on deadline long enough to outlast the run), one signed-on client that
// sends a header announcing 64 MiB and stalls, and one client that sends such
// a header before sign-on. It measures the point query again and reads the
// process's memory and threads from /proc, then stops the middleware with
// SIGTERM. Ends by itself; prints one table.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/constants.h"
#include "protocol/error.h"
#include "protocol/frame.h"
#include "protocol/packet.h"
#include "protocol/socket.h"
#include "report.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The last 100 idle connections sign on; it is also the smallest CONNECTIONS allowed, so the count
// of silent connections is never negative.
constexpr int kSignedOnIdle = 100;
constexpr int kQueries = 200;

// The shell's stdout is discarded; any nonzero exit throws, so a failed init or init-day stops the
// run before the fork.
void Run(const std::string& args) {
  const std::string cmd = std::string(LUM_MIDDLEWARE_EXE) + " " + args + " > /dev/null";
  if (std::system(cmd.c_str()) != 0) throw lum::Error("failed: " + cmd);
}

// A /proc/PID/status field ("VmRSS", "Threads") as its number.
long Status(pid_t pid, const std::string& field) {
  // Matches only a line that begins with the field and a colon; strtol skips the tab after it.
  // VmRSS comes in kB, hence the later division by 1024. Gives -1 when the file cannot be read or
  // the field is absent.
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

// One row whose fields come in the given order, every value added as a string.
std::string Packet(const std::vector<std::pair<std::string, std::string>>& fields) {
  lum::TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(static_cast<int>(fields.size()), 1);
  for (const auto& f : fields) s.AddField(f.first);
  for (const auto& f : fields) s.AddValue(f.second);
  return std::string(p.Bytes());
}

// Opens a connection and sends nothing: the silent, pre-sign-on connections are these.
lum::FrameSocket Connect(std::uint16_t port) { return lum::FrameSocket::Connect("127.0.0.1", port, lum::DeadlineIn(10)); }

// A missing reply within 30 s or a nonzero status throws, which ends the whole run.
lum::FrameSocket SignedOn(std::uint16_t port) {
  lum::FrameSocket s = Connect(port);
  lum::FrameHeader h;
  h.kind = lum::FrameKind::SignOn;
  s.Send(h, Packet({{"l_op_code", "1001"}, {"vc_op_password", "demo1001"}, {"l_station_no", "1"}}),
         lum::DeadlineIn(10));
  lum::Frame reply;
  if (!s.Receive(reply, lum::DeadlineIn(30)) || reply.header.status != 0) throw lum::Error("sign-on refused");
  return s;
}

// Median time of a point query over one signed-on connection, in microseconds.
double PointQuery(lum::FrameSocket& s) {
  // Each call sends this same text kQueries times; the request ids count from 1.
  const std::string request =
      Packet({{"SqlStr", "select vc_stock_name from viduzezad2..stockcodes where vc_stock_code = '600000'"}});
  std::vector<double> times;
  for (int i = 0; i < kQueries; ++i) {
    lum::FrameHeader h;
    h.function = 6900;
    h.requestId = static_cast<std::uint32_t>(i + 1);
    const auto start = Clock::now();
    s.Send(h, request, lum::DeadlineIn(10));
    lum::Frame reply;
    if (!s.Receive(reply, lum::DeadlineIn(10)) || reply.header.status != 0) throw lum::Error("query failed");
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  // With 200 sorted times this takes index 100, the upper of the two middle values.
  return times[times.size() / 2];
}

// Raw send past FrameSocket: the header announces kMaxFramePayload bytes, but only 5 follow, so
// the server holds an unfinished frame. MSG_NOSIGNAL turns a closed peer into an error instead of
// a SIGPIPE.
void SendHeaderOnly(lum::FrameSocket& s, lum::FrameKind kind) {
  char head[lum::kFrameHeaderSize];
  lum::FrameHeader h;
  h.kind = kind;
  h.function = 6900;
  h.payloadLength = lum::kMaxFramePayload;
  lum::EncodeFrameHeader(h, head);
  if (::send(s.Fd(), head, sizeof head, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof head) ||
      ::send(s.Fd(), "stall", 5, MSG_NOSIGNAL) != 5)
    throw lum::Error("cannot send the stalled header");
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for a non-numeric argument, which falls below the range and prints the usage.
  const int connections = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (connections < kSignedOnIdle || connections > 10000) {
    std::fprintf(stderr, "usage: idle_bench [CONNECTIONS: %d..10000]\n", kSignedOnIdle);
    return 2;
  }
  rlimit files{};
  // Every connection takes a descriptor in this process, so the soft limit is raised to the hard
  // one; a failure here is ignored.
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  // A directory per process id, removed before use and again at the end.
  const fs::path dir = fs::temp_directory_path() / ("lum-idle-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  pid_t pid = -1;
  int rc = 0;
  try {
    Run("init " + dir.string() + " --demo");
    Run("init-day " + dir.string());
    int out[2];
    // The pipe carries the child's stdout, so the parent can read the listening line.
    if (::pipe(out) != 0) throw lum::Error("pipe failed");
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, STDERR_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      // The cap leaves room above CONNECTIONS for the probe, stalled, early and fresh clients; 600
      // s of sign-on time keeps the silent connections from being dropped during the run.
      // _exit(127) runs only if execl fails.
      const std::string cap = std::to_string(connections + 16);
      ::execl(LUM_MIDDLEWARE_EXE, "middleware", "serve", dir.c_str(), "--listen", "127.0.0.1:0", "--max-connections",
              cap.c_str(), "--sign-on-seconds", "600", nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    // Reads a byte at a time up to the first newline. If the child dies first, read returns 0 and
    // the prefix check below fails.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (line.rfind("listening on ", 0) != 0) throw lum::Error("middleware did not start: " + line);
    // The listen address asks for port 0, so the real port is parsed after the last colon.
    const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));

    lum::FrameSocket probe = SignedOn(port);
    const double before = PointQuery(probe);
    // The baseline figures, taken before any idle connection exists.
    const long rssBefore = Status(pid, "VmRSS");
    const long threadsBefore = Status(pid, "Threads");

    const auto opening = Clock::now();
    std::vector<lum::FrameSocket> idle;
    idle.reserve(static_cast<std::size_t>(connections));
    for (int i = 0; i < connections - kSignedOnIdle; ++i) idle.push_back(Connect(port));
    for (int i = 0; i < kSignedOnIdle; ++i) idle.push_back(SignedOn(port));
    const double openSeconds = std::chrono::duration<double>(Clock::now() - opening).count();

    lum::FrameSocket stalled = SignedOn(port);
    SendHeaderOnly(stalled, lum::FrameKind::Request);
    lum::FrameSocket early = Connect(port);
    SendHeaderOnly(early, lum::FrameKind::SignOn);
    // Gives the server time to take in both stalled headers before the second measurement.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const double after = PointQuery(probe);
    // A connection opened after all the others shows whether new clients are still served.
    lum::FrameSocket fresh = SignedOn(port);
    const double freshQuery = PointQuery(fresh);
    const long rssAfter = Status(pid, "VmRSS");
    const long threadsAfter = Status(pid, "Threads");

    // Times the span from SIGTERM until the process has been reaped.
    const auto stopping = Clock::now();
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Reset so the cleanup below sends no SIGKILL to a process already reaped.
    pid = -1;
    const double stopSeconds = std::chrono::duration<double>(Clock::now() - stopping).count();

    std::printf("idle connections: %d (%d silent before sign-on, %d signed on), opened in %.1f s\n", connections,
                connections - kSignedOnIdle, kSignedOnIdle, openSeconds);
    std::printf("plus one signed-on client stalled after a 64 MiB header, one 64 MiB header before sign-on\n");
    std::printf("%-44s %12s %12s\n", "", "before", "after");
    std::printf("%-44s %12.1f %12.1f\n", "point query 6900, median of 200 (us)", before, after);
    std::printf("%-44s %12s %12.1f\n", "point query on a connection made after (us)", "", freshQuery);
    std::printf("%-44s %12.1f %12.1f\n", "middleware resident memory (MiB)", rssBefore / 1024.0, rssAfter / 1024.0);
    std::printf("%-44s %12ld %12ld\n", "middleware threads", threadsBefore, threadsAfter);
    // The KiB difference in resident memory spread over CONNECTIONS, though the stalled and fresh
    // clients add to it too.
    std::printf("resident memory per idle connection: %.1f KiB\n",
                static_cast<double>(rssAfter - rssBefore) / connections);
    std::printf("SIGTERM to exit with %d connections open: %.2f s (exit status %d)\n", connections + 3, stopSeconds,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::fflush(stdout);
    using lum::bench::Row;
    // The before median is passed as the floor of the after figure.
    Row("idle", "point query 6900 under 2,000 idle connections, median (before is the floor)", after, "us", before);
    Row("idle", "middleware resident memory with 2,000 idle connections", rssAfter / 1024.0, "MiB");
    Row("idle", "SIGTERM to exit with 2,003 connections open", stopSeconds, "s");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "idle_bench: %s\n", e.what());
    rc = 1;
  }
  // Reached with a live pid only when an exception came after the fork: the middleware is killed
  // and reaped.
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  // Runs on the success path and on the error path alike.
  fs::remove_all(dir);
  return rc;
}
