// `middleware ...` as an administrator runs it, from a test: the command's
// exit status and what it wrote on stdout and stderr.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "middleware/db/connection_description.h"

namespace lum::mw::testing {

struct CommandRun {
  int status = -1;
  std::string out, err;
};

inline std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The books argument of a middleware command.
inline std::vector<std::string> BooksArgs(const mwdb::ConnectionDescription& where) {
  if (where.backend == mwdb::Backend::PostgreSQL) return {"--database", where.Display()};
  return {where.directory};
}

inline std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs `middleware ARGS...`; `fileLimit` (bytes, 0 for none) caps the size
// of every file the command and its children write, as a full disk would.
inline CommandRun RunMiddleware(const std::vector<std::string>& args, rlim_t fileLimit = 0) {
  std::vector<std::string> all = Join({"middleware"}, args);
  static int n = 0;
  const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                     ("middleware-run-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
  const std::filesystem::path out = base.string() + ".out", err = base.string() + ".err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
    if (fileLimit > 0) {
      ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails instead of killing
      const rlimit limit{fileLimit, fileLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execv(LUM_MIDDLEWARE_EXE, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  CommandRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

}  // namespace lum::mw::testing
