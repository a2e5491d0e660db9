// lumbatch: runs an instruction file of the batch windows without a window,
// for scheduled runs.
//
//   lumbatch [--server HOST:PORT[,HOST:PORT...]] [--tls-ca FILE] [--operator CODE] [--station N]
//            [--password-file FILE] [--on-error stop|skip] MENU PAGE FILE
//
// MENU is 274 (corrections) or 275 (freezes), PAGE `stock` or `cash`: the
// window and the page the file would be chosen on. It signs on as the
// workstation does (the servers tried in order; with --tls-ca each over TLS,
// its certificate verified before the password is sent), checks what the
// window's opening and file choice check (the operator's menu right, the
// business day, the file's fields) and runs the windows' record loop: the
// same batch keys, the same RETCODE marks, the same DBF locks. The password
// is read from the first line of --password-file (`-` is the standard
// input), else from the environment variable MW_PASSWORD; never from the
// command line.
//
// A record that fails or is refused is answered by --on-error: `stop` (the
// default) ends the run there, `skip` goes on with the next record. SIGINT
// or SIGTERM ends the run after the current record, booked and marked. Errors
// go to the standard error, a progress line too when it is a terminal; the
// windows' summary goes to the standard output.
//
// Exit code 0 when, after the run, every record of the file not marked
// deleted is marked "1" (booked now or before), 1 when any still waits, 2
// when the run could not start (usage, password, sign-on, right, business
// day, file).
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/host_context.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/request.h"
#include "host/system_info.h"
#include "module/batch/batch_records.h"
#include "module/refdata/singletons.h"
#include "module/server/host_context.h"
#include "protocol/constants.h"
#include "protocol/error.h"
#include "protocol/number.h"
#include "sqltexts/host_texts.h"
#include "workstation/options.h"
#include "workstation/session.h"

namespace {

constexpr const char* kUsage =
    "usage: lumbatch [--server HOST:PORT[,HOST:PORT...]] [--tls-ca FILE] [--operator CODE] [--station N]\n"
    "                [--password-file FILE] [--on-error stop|skip] MENU PAGE FILE\n"
    "MENU: 274 (红冲蓝补) or 275 (冻结解冻); PAGE: stock or cash.\n"
    "--tls-ca: reach every middleware over TLS, trusting the certificates FILE's authorities issued\n"
    "for the host name of its address.\n"
    "The password is the first line of --password-file (- reads the standard input), else the\n"
    "environment variable MW_PASSWORD.\n"
    "--on-error: after a record that fails, stop the run (default) or skip to the next record.\n"
    "Exit 0 when every record not deleted is booked (now or before), 1 when any is not, 2 when\n"
    "the run could not start.\n";

struct TArgs {
  std::vector<lum::TServerAddress> servers{{"127.0.0.1", lum::kDemoPort}};
  std::string tlsCa;
  std::int32_t opCode = lum::kDemoOperator;
  std::int32_t station = lum::kDefaultStationNo;
  std::optional<std::string> passwordFile;
  bool skipErrors = false;
  lum::TBatchKind kind = lum::TBatchKind::FreezeStock;
  std::string file;
};

std::int32_t Integer(const std::string& text, const std::string& what) {
  const auto v = lum::ParseInteger(text);
  if (!v || *v <= 0 || *v > INT32_MAX) throw lum::Error(what + " 必须是正整数: " + text);
  return static_cast<std::int32_t>(*v);
}

// The arguments of the command line; raises Error naming the first one
// that is unknown, missing or malformed.
TArgs Parse(int argc, char** argv) {
  TArgs a;
  int i = 1;
  auto value = [&](const std::string& flag) -> std::string {
    if (i + 1 >= argc) throw lum::Error(flag + " 缺少参数");
    return argv[++i];
  };
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--server") {
      const auto servers = lum::ParseServers(value(arg));
      if (!servers) throw lum::Error(std::string("服务器地址不正确: ") + argv[i]);
      a.servers = *servers;
    } else if (arg == "--tls-ca") {
      a.tlsCa = value(arg);
      if (a.tlsCa.empty()) throw lum::Error("--tls-ca 缺少参数");
    } else if (arg == "--operator") {
      a.opCode = Integer(value(arg), arg);
    } else if (arg == "--station") {
      a.station = Integer(value(arg), arg);
    } else if (arg == "--password-file") {
      a.passwordFile = value(arg);
    } else if (arg == "--on-error") {
      const std::string v = value(arg);
      if (v != "stop" && v != "skip") throw lum::Error("--on-error 只能是 stop 或 skip: " + v);
      a.skipErrors = v == "skip";
    } else if (arg.rfind("--", 0) == 0) {
      throw lum::Error("未知选项: " + arg);
    } else {
      break;
    }
  }
  if (argc - i != 3) throw lum::Error("需要 MENU PAGE FILE 三个参数");
  const std::string menu = argv[i], page = argv[i + 1];
  if (menu != "274" && menu != "275") throw lum::Error("MENU 只能是 274 或 275: " + menu);
  if (page != "stock" && page != "cash") throw lum::Error("PAGE 只能是 stock 或 cash: " + page);
  const bool stock = page == "stock";
  a.kind = menu == "275" ? (stock ? lum::TBatchKind::FreezeStock : lum::TBatchKind::FreezeCash)
                         : (stock ? lum::TBatchKind::AdjustStock : lum::TBatchKind::AdjustCash);
  a.file = argv[i + 2];
  return a;
}

// The password: the first line of the file named (the standard input for
// "-"), else MW_PASSWORD. Raises when there is none.
std::string Password(const TArgs& a) {
  std::string line;
  if (a.passwordFile) {
    if (*a.passwordFile == "-") {
      if (!std::getline(std::cin, line)) throw lum::Error("标准输入中没有密码");
    } else {
      std::ifstream in(*a.passwordFile);
      if (!in) throw lum::Error("密码文件无法读取: " + *a.passwordFile);
      std::getline(in, line);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  const char* env = std::getenv("MW_PASSWORD");
  if (!env) throw lum::Error("没有密码: 用 --password-file 或环境变量 MW_PASSWORD 给出");
  return env;
}

// Set by SIGINT or SIGTERM: the run stops after the record it is on (booked
// and marked), as a window's run does when the window is closed.
volatile std::sig_atomic_t stopSignal = 0;
extern "C" void OnStopSignal(int) { stopSignal = 1; }

// A message's text with its line breaks (CR LF or CR) as new lines.
std::string Lines(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The terminal side of a run: the loop's questions answered by --on-error,
// its errors and the business calls' message boxes on the standard error,
// the position on one line of the standard error when that is a terminal,
// the summary on the standard output.
class TTerminalRun : public lum::TBatchDialog, public lum::TBatchProgress, public lum::TMessageService {
 public:
  TTerminalRun(bool skipErrors, std::int64_t count)
      : skipErrors_(skipErrors), count_(count), terminal_(::isatty(STDERR_FILENO) == 1) {
    previous_ = lum::SetMessageService(this);
  }
  ~TTerminalRun() override {
    ClearLine();
    lum::SetMessageService(previous_);
  }
  TTerminalRun(const TTerminalRun&) = delete;
  TTerminalRun& operator=(const TTerminalRun&) = delete;

  void Error(const std::string& text) override { Say("[错误] " + text); }
  bool Continue(const std::string& question) override {
    Say("[询问] " + question + (skipErrors_ ? " 是 (--on-error skip)" : " 否 (--on-error stop)"));
    return skipErrors_;
  }
  void Summary(const std::string& text) override {
    ClearLine();
    std::cout << Lines(text) << std::endl;
  }
  void Position(std::int64_t position) override {
    if (!terminal_) return;
    std::cerr << "\r第" << position << "条记录 / 共" << count_ << "条" << std::flush;
    lineShown_ = true;
  }
  bool Pump() override {
    ++done_;
    return stopSignal == 0;
  }
  std::string ClosingNote() override {
    if (stopSignal == 0) return {};
    return "已停止：已完成" + std::to_string(done_) + " / " + std::to_string(count_);
  }

  lum::MsgResult Show(lum::MsgKind kind, const std::string& text, lum::MsgButtons buttons,
                      const std::string&) override {
    switch (kind) {
      case lum::MsgKind::Error: Say("[错误] " + text); break;
      case lum::MsgKind::Warning: Say("[警告] " + text); break;
      case lum::MsgKind::Information: Say("[信息] " + text); break;
      case lum::MsgKind::Question: return Continue(text) ? lum::MsgResult::Yes : lum::MsgResult::No;
    }
    return buttons == lum::MsgButtons::OkCancel ? lum::MsgResult::Ok
           : buttons == lum::MsgButtons::Ok     ? lum::MsgResult::Ok
                                                : lum::MsgResult::Yes;
  }

 private:
  void ClearLine() {
    if (lineShown_) std::cerr << "\r\033[K" << std::flush;
    lineShown_ = false;
  }
  void Say(const std::string& text) {
    ClearLine();
    std::cerr << "lumbatch: " << Lines(text) << std::endl;
  }

  bool skipErrors_;
  std::int64_t count_;
  bool terminal_;
  std::int64_t done_ = 0;
  bool lineShown_ = false;
  lum::TMessageService* previous_ = nullptr;
};

// The checks of opening the window: the operator holds its menu right
// (when the rights can be read; the middleware refuses each request of an
// operator without it anyway) and the business day is initialised.
void CheckWindow(lum::TSession& session, std::int32_t opCode, std::int32_t menu) {
  bool held = true;
  try {
    auto reply = lum::SqlQueryOn(session.Client(), lum::MenuRightsQuery(opCode, menu, menu));
    held = reply->GetSection(0).RowCount() > 0;
  } catch (const lum::Error&) {
    held = true;
  }
  if (!held) throw lum::Error("操作员" + std::to_string(opCode) + "没有菜单" + std::to_string(menu) + "的权限");
  lum::THostContext& context = session.Context();
  if (!context.SystemInfo || !context.SystemInfo->Load()) throw lum::Error("读取系统信息出错");
  if (lum::GetDate() != context.SystemInfo->InitDate) throw lum::Error("系统未初始化！");
}

int Run(const TArgs& a, const std::string& password) {
  lum::TSession session;
  session.SetTlsCa(a.tlsCa);
  if (const std::string reason = session.SignOn(a.servers, a.opCode, password, a.station); !reason.empty()) {
    std::cerr << "lumbatch: " << reason << "\n";
    return 2;
  }
  const std::int32_t menu = lum::BatchMenu(a.kind);
  lum::THostContext& context = session.Context();
  context.MenuNo = static_cast<std::int16_t>(menu);
  lum::HostContext = &context;
  struct TSingletons {
    ~TSingletons() { lum::FreeModuleSingletons(); }
  } singletons;
  try {
    CheckWindow(session, a.opCode, menu);
  } catch (const lum::Error& e) {
    std::cerr << "lumbatch: " << e.what() << "\n";
    return 2;
  }
  lum::TLumDBFx table;
  try {
    table.SetFileName(a.file);
    table.Open();
    if (!lum::HasBatchFields(table, a.kind)) throw lum::Error(lum::BatchFileWarning(a.kind));
  } catch (const lum::Error& e) {
    std::cerr << "lumbatch: " << a.file << ": " << e.what() << "\n";
    return 2;
  }
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  {
    TTerminalRun run(a.skipErrors, table.RecordCount());
    lum::TBatchRecordLoop loop(a.kind, menu, table, run, &run);
    loop.Run();
  }
  try {
    const std::int64_t waiting = lum::UnbookedRecords(table);
    if (waiting == 0) return 0;
    std::cerr << "lumbatch: 尚有" << waiting << "笔未记账\n";
  } catch (const lum::Error& e) {
    std::cerr << "lumbatch: " << e.what() << "\n";
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  TArgs args;
  std::string password;
  try {
    args = Parse(argc, argv);
    password = Password(args);
  } catch (const lum::Error& e) {
    std::cerr << "lumbatch: " << e.what() << "\n" << kUsage;
    return 2;
  }
  return Run(args, password);
}
