// The workstation's windows on the benchmark-size books: a middleware
// process on `middleware init --scale N` books (N = 1: 20,000 securities),
// a signed-on session in this process with the securities list loaded, and
// every enabled item of the built operations menu triggered in turn,
// offscreen. For each window: the time from the menu command to the window
// shown with its start-up queries done (and this process's processor time in
// it); then the process's peak resident memory. Windows added to the module
// appear here by themselves: the benchmark walks the menu the main window
// built. With LUM_BENCH_MIDDLEWARE_LOG set, the middleware's log (one line
// per request with its time) is appended to that file, each window's
// requests after a line "== caption".
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "host/controls/host_ui.h"
#include "host/host_context.h"
#include "host/message_box.h"
#include "host/securities.h"
#include "protocol/error.h"
#include "report.h"
#include "workstation/main_window.h"
#include "workstation/module_library.h"
#include "workstation/session.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Millis(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Boxes are counted, not shown; questions are answered No / Cancel.
class TCountingMessages : public lum::TMessageService {
 public:
  TCountingMessages() : previous_(lum::SetMessageService(this)) {}
  ~TCountingMessages() override { lum::SetMessageService(previous_); }
  TCountingMessages(const TCountingMessages&) = delete;
  TCountingMessages& operator=(const TCountingMessages&) = delete;
  lum::MsgResult Show(lum::MsgKind kind, const std::string& text, lum::MsgButtons buttons,
                      const std::string&) override {
    std::printf("  message: %s\n", text.c_str());
    if (kind == lum::MsgKind::Error) ++errors;
    switch (buttons) {
      case lum::MsgButtons::YesNo: return lum::MsgResult::No;
      case lum::MsgButtons::OkCancel: return lum::MsgResult::Cancel;
      case lum::MsgButtons::Yes: return lum::MsgResult::Yes;
      case lum::MsgButtons::Ok: break;
    }
    return lum::MsgResult::Ok;
  }
  int errors = 0;

 private:
  lum::TMessageService* previous_;
};

void Settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Processor time of this process (all threads), in milliseconds: the
// workstation's own share of opening a window, apart from the middleware's.
double ProcessorMillis() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double PeakMegabytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024 / 1e6;
}

// The middleware serving `dir` on a free port of 127.0.0.1; stops with the object.
class TMiddleware {
 public:
  explicit TMiddleware(const fs::path& dir) {
    int out[2];
    if (::pipe(out) != 0) throw lum::Error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      const char* log = std::getenv("LUM_BENCH_MIDDLEWARE_LOG");
      const int quiet =
          log != nullptr ? ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0644) : ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, STDERR_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(LUM_MIDDLEWARE_EXE, "middleware", "serve", dir.c_str(), "--listen", "127.0.0.1:0", nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (line.rfind("listening on ", 0) != 0) throw lum::Error("middleware did not start: " + line);
    port_ = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
  }
  ~TMiddleware() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  TMiddleware(const TMiddleware&) = delete;
  TMiddleware& operator=(const TMiddleware&) = delete;
  std::uint16_t Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const int scale = argc > 1 ? std::atoi(argv[1]) : 1;
  if (scale < 1) {
    std::fprintf(stderr, "usage: windows_bench [SCALE >= 1]\n");
    return 2;
  }
  const fs::path dir = fs::temp_directory_path() / ("lum-windows-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  int rc = 0;
  try {
    const std::string init = std::string(LUM_MIDDLEWARE_EXE) + " init " + dir.string() + " --scale " +
                             std::to_string(scale) + " > /dev/null";
    if (std::system(init.c_str()) != 0) throw lum::Error("failed: " + init);
    // The day opened, as every morning, before the windows may work.
    const std::string day = std::string(LUM_MIDDLEWARE_EXE) + " init-day " + dir.string() + " > /dev/null";
    if (std::system(day.c_str()) != 0) throw lum::Error("failed: " + day);
    TMiddleware middleware(dir);

    int qargc = 1;
    QApplication app(qargc, argv);
    TCountingMessages messages;
    using lum::bench::Row;
    using lum::bench::ValueGoal;

    lum::TSession session;
    auto start = Clock::now();
    lum::TServerAddress server;
    server.Host = "127.0.0.1";
    server.Port = middleware.Port();
    const std::string refused = session.SignOn(server, 1001, "demo1001", 1);
    if (!refused.empty()) throw lum::Error("sign-on refused: " + refused);
    const double signOn = Millis(start);
    start = Clock::now();
    std::vector<std::string> list;
    session.Context().StockCodes->FillStockList(list, "");
    const double securities = Millis(start);
    std::printf("sign-on %.0f ms; securities list: %zu lines in %.0f ms; peak %.1f MB\n", signOn, list.size(),
                securities, PeakMegabytes());
    Row("windows", "sign-on with the reference data", signOn, "ms");
    Row("windows", "securities list, " + std::to_string(list.size()) + " lines", securities, "ms");

    lum::TModuleLibrary module;
    const std::string loadError = module.Load(LUM_MODULE_PATH);
    if (!loadError.empty()) throw lum::Error("module: " + loadError);
    lum::TMainWindow window(session, module);
    window.resize(1280, 860);
    window.show();
    Settle();

    int opened = 0;
    for (QAction* action : window.OperationsMenu()->actions()) {
      if (!action->isEnabled()) continue;
      const std::string caption = lum::ToStd(action->text());
      const auto before = window.Area()->subWindowList();
      const int errorsBefore = messages.errors;
      if (const char* log = std::getenv("LUM_BENCH_MIDDLEWARE_LOG")) {
        // The window's requests follow this line in the middleware's log.
        if (FILE* f = std::fopen(log, "a")) {
          std::fprintf(f, "== %s\n", caption.c_str());
          std::fclose(f);
        }
      }
      const double cpuBefore = ProcessorMillis();
      start = Clock::now();
      action->trigger();
      QMdiSubWindow* shown = nullptr;
      while (shown == nullptr && Millis(start) < 10000) {
        QApplication::processEvents();
        for (QMdiSubWindow* sub : window.Area()->subWindowList()) {
          if (!before.contains(sub) && sub->isVisible()) shown = sub;
        }
      }
      QApplication::processEvents();  // what the window queued on showing
      const double ms = Millis(start);
      const double cpu = ProcessorMillis() - cpuBefore;
      if (shown == nullptr || messages.errors != errorsBefore) {
        std::printf("%s: not shown\n", caption.c_str());
        rc = 1;
      } else {
        ++opened;
        std::printf("%s: %.1f ms (processor %.1f ms), peak %.1f MB\n", caption.c_str(), ms, cpu, PeakMegabytes());
        Row("windows", caption + ": menu command to shown", ms, "ms", 0, ValueGoal(150));
        shown->close();
      }
      Settle();
    }
    std::printf("%d windows opened\n", opened);
    Row("windows", "workstation peak resident memory, " + std::to_string(list.size()) + " securities loaded",
        PeakMegabytes(), "MB", 0, ValueGoal(150));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "windows_bench: %s\n", e.what());
    rc = 1;
  }
  fs::remove_all(dir);
  return rc;
}
