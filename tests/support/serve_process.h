// A `middleware serve` process on the books a description names, listening
// on a free loopback port; killed with SIGKILL by Kill(), when destroyed, or
// when the test process ends.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "middleware/db/connection_description.h"
#include "protocol/error.h"

namespace lum::mw::testing {

class ServeProcess {
 public:
  // `log`: the file the request log goes to (empty: discarded); `files`: a
  // descriptor limit for the process, 0 for the inherited one; `options`:
  // more options of `serve`.
  explicit ServeProcess(const mwdb::ConnectionDescription& where, const std::string& log = {}, rlim_t files = 0,
                        const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"middleware", "serve"};
    if (where.backend == mwdb::Backend::PostgreSQL) {
      args.push_back("--database");
      args.push_back(where.Display());
    } else {
      args.push_back(where.directory);
    }
    args.push_back("--listen");
    args.push_back("127.0.0.1:0");
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) throw Error("pipe failed");
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      // Dies with the test, even when the test is killed outright (the
      // signal goes when the forking thread ends: tests start servers
      // from their main thread).
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      ::dup2(out[1], STDOUT_FILENO);
      const int err = log.empty() ? ::open("/dev/null", O_WRONLY) : ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, STDERR_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      if (files > 0) {
        const rlimit limit{files, files};
        ::setrlimit(RLIMIT_NOFILE, &limit);
      }
      ::execv(LUM_MIDDLEWARE_EXE, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char ch;
    while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    ::close(out[0]);
    if (line.rfind("listening on ", 0) != 0) {
      Kill();
      throw Error("middleware did not start: " + line);
    }
    port_ = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
  }
  ~ServeProcess() { Kill(); }
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  std::uint16_t Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Sends `signal` and waits up to `seconds` for the exit; the exit status, or -1.
  int Stop(int signal, double seconds) {
    ::kill(pid_, signal);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace lum::mw::testing
