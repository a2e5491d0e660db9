/*
 * Runs external programs and finds the PostgreSQL client tools. RunTool forks and executes the
 * given path, reads its output back through a pipe, and turns a signal or a non-zero exit into
 * lum::Error carrying the output's last line. FindPostgresTool and PostgresTool choose the
 * executable path that RunTool takes as args[0].
 */
#include "programs.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "protocol/error.h"
#include "sql.h"

namespace lum::mwdb {
namespace {

// The last non-empty line of a tool's output, for the message of its failure.
std::string LastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // "ok\nfailed: x\n" first loses its trailing newline, then everything after the last '\n' is
  // kept: "failed: x".
  const auto at = text.rfind('\n');
  return at == std::string::npos ? text : text.substr(at + 1);
}

}  // namespace

std::string RunTool(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) throw Error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    throw Error("fork failed");
  }
  // In the child, stdin reads from /dev/null and stdout and stderr both go into the pipe; exit
  // code 127 is reached only when execv itself fails.
  if (pid == 0) {
    const int none = ::open("/dev/null", O_RDONLY);
    ::dup2(none, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
    // Only the last 64 KiB are kept while reading to end of file, so a tool that writes a lot
    // cannot grow the buffer without limit.
    if (text.size() > 65536) text.erase(0, text.size() - 65536);
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::string name = std::filesystem::path(args[0]).filename().string();
  if (!WIFEXITED(status)) throw Error(name + " 异常结束: " + LastLine(text));
  if (WEXITSTATUS(status) != 0) throw Error(name + " 失败: " + LastLine(text));
  return text;
}

std::optional<std::string> FindPostgresTool(int major, const std::string& name) {
  std::vector<std::string> candidates;
  if (major > 0) candidates.push_back("/usr/lib/postgresql/" + std::to_string(major) + "/bin/" + name);
  if (const char* path = std::getenv("PATH")) {
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');)
      if (!dir.empty()) candidates.push_back(dir + "/" + name);
  }
  for (const auto& exe : candidates)
    if (::access(exe.c_str(), X_OK) == 0) return exe;
  return std::nullopt;
}

std::string PostgresTool(Conn* db, const std::string& name) {
  const auto version = QueryInt(db, "SELECT current_setting('server_version_num')::int");
  // A server_version_num of 160002 divided by 10000 gives major 16; when there is no value, the
  // major is 0 and only PATH is searched.
  if (auto exe = FindPostgresTool(version ? static_cast<int>(*version / 10000) : 0, name)) return *exe;
  throw Error("找不到 " + name + " (PostgreSQL 服务器的客户端程序)");
}

}  // namespace lum::mwdb
