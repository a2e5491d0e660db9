// middleware: the stand-in middleware server.
//
//   middleware init DIR (--demo | --scale N) [--seed S] [--demo-password P]
//   middleware serve DIR [--listen HOST:PORT]
//   middleware init-day DIR [--date YYYYMMDD]
#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "middleware/db/database.h"
#include "middleware/server/functions/business_functions.h"
#include "middleware/server/server.h"
#include "protocol/clock.h"
#include "protocol/constants.h"
#include "protocol/error.h"
#include "protocol/number.h"
#include "protocol/socket.h"

namespace {

constexpr const char* kUsage =
    "usage: middleware init DIR (--demo | --scale N) [--seed S] [--demo-password P]\n"
    "       middleware serve DIR [--listen HOST:PORT]\n"
    "       middleware init-day DIR [--date YYYYMMDD]\n";

std::int64_t Number(const std::string& text, const char* what) {
  auto v = lum::ParseInteger(text);
  if (!v || text.find('.') != std::string::npos) throw lum::Error(std::string(what) + " 必须是整数: " + text);
  return *v;
}

int Init(const std::string& dir, const std::vector<std::string>& args) {
  lum::mwdb::DemoOptions options;
  bool chosen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw lum::Error(args[i] + " 缺少参数");
      return args[++i];
    };
    if (args[i] == "--demo") {
      options.scale = 0;
      chosen = true;
    } else if (args[i] == "--scale") {
      options.scale = static_cast<int>(Number(value(), "--scale"));
      if (options.scale < 1) throw lum::Error("--scale 必须大于 0");
      chosen = true;
    } else if (args[i] == "--seed") {
      options.seed = static_cast<std::uint64_t>(Number(value(), "--seed"));
    } else if (args[i] == "--demo-password") {
      options.demoPassword = value();
    } else {
      throw lum::Error("未知选项: " + args[i]);
    }
  }
  if (!chosen) throw lum::Error("init 需要 --demo 或 --scale N");
  auto db = lum::mwdb::Database::Open(dir, true);
  lum::mwdb::CreateSchema(db);
  lum::mwdb::GenerateDemo(db, options);
  std::cout << "initialised " << dir << "\n";
  return 0;
}

int InitDay(const std::string& dir, const std::vector<std::string>& args) {
  std::int32_t date = lum::TodayInt();
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--date" && i + 1 < args.size())
      date = static_cast<std::int32_t>(Number(args[++i], "--date"));
    else
      throw lum::Error("未知选项: " + args[i]);
  }
  auto db = lum::mwdb::Database::Open(dir);
  lum::mwdb::InitDay(db, date);
  std::cout << "business day " << date << "\n";
  return 0;
}

int Serve(const std::string& dir, const std::vector<std::string>& args) {
  lum::mw::ServerOptions options;
  options.dir = dir;
  options.port = lum::kDemoPort;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--listen" && i + 1 < args.size())
      lum::ParseAddress(args[++i], options.host, options.port);
    else
      throw lum::Error("未知选项: " + args[i]);
  }
  // Block the stop signals in every thread; the main thread waits for them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  lum::mw::Server server(options);
  lum::mw::RegisterBuiltinFunctions(server);
  lum::mw::RegisterBusinessFunctions(server);
  server.Start();
  std::cout << "listening on " << options.host << ":" << server.Port() << std::endl;
  int sig = 0;
  sigwait(&stop, &sig);
  server.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) {
    std::cerr << kUsage;
    return 2;
  }
  std::string command = args[0];
  std::string dir = args[1];
  std::vector<std::string> rest(args.begin() + 2, args.end());
  try {
    if (command == "init") return Init(dir, rest);
    if (command == "serve") return Serve(dir, rest);
    if (command == "init-day") return InitDay(dir, rest);
    std::cerr << kUsage;
    return 2;
  } catch (const lum::Error& e) {
    std::cerr << "middleware: " << e.what() << "\n";
    return 1;
  }
}
