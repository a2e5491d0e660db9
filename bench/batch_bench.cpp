// The batch freeze window (275) on a stock instruction file of 10,000
// records against a real middleware on the demo books, end to end:
//
//   stock loop          from the click on "确定" to the summary: each record
//                       read, keyed, sent as 6339 (alternately a freeze and
//                       an unfreeze of 1 on one position) and marked "1"
//   6339 round trip     the keyed request alone, the same records
//   DBF mark alone      Edit, RETCODE "1", Post on every record of the file
//
// Goal: the stock loop at 5,000 records/s or more (0.2 ms a record).
// Beside each wall time, the processor time per record of this process (the
// window side) and of the middleware process, which a loaded machine does
// not inflate the way it does the wall time.
//
//   batch_bench [RECORDS]
//
// Run from the build directory; the books are built in a temporary folder.
// LUM_BENCH_MW_WRAP, when set, is put before the middleware's command line
// (a profiler: "perf record -g -o FILE"; under callgrind the sign-on's
// password hash outlasts the client's wait).
#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>

#include "host/controls/dialogs.h"
#include "host/request.h"
#include "module/business/stock_freeze_calls.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "module/util/dbf/lumdbfx.h"
#include "module/windows/cash/batch_frozen_unfrozen.h"
#include "protocol/error.h"
#include "report.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int recordCount = 10000;  // records per file (argument RECORDS)

void Run(const std::string& args, bool wrapped = false) {
  const char* wrap = std::getenv("LUM_BENCH_MW_WRAP");
  const std::string cmd =
      (wrapped && wrap ? std::string(wrap) + " " : std::string()) + std::string(LUM_MIDDLEWARE_EXE) + " " + args;
  if (std::system(cmd.c_str()) != 0) throw lum::Error("failed: " + cmd);
}

int WaitForPort(const std::string& log) {
  for (int i = 0; i < 600; ++i) {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("listening on ", 0) == 0) return std::stoi(line.substr(line.rfind(':') + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

// Processor time (s) of this process, all threads.
double SelfCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Processor time (s) of process `pid` (user + system, /proc/PID/stat).
double ProcessCpu(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Wall and processor times of one measured stretch.
struct Span {
  double wall = 0, self = 0, server = 0;
};

class Meter {
 public:
  explicit Meter(std::string pid) : pid_(std::move(pid)) {}
  void Start() { start_ = Clock::now(), self_ = SelfCpu(), server_ = ProcessCpu(pid_); }
  Span Stop() const { return {Seconds(start_), SelfCpu() - self_, ProcessCpu(pid_) - server_}; }

 private:
  std::string pid_;
  Clock::time_point start_;
  double self_ = 0, server_ = 0;
};

struct Position {
  std::string project, account, code, seat, holder;
};

Position FindPosition() {
  auto reply = lum::DirectQuery(
      " select a.l_project_id, a.l_workgroup_id, a.vc_stock_code, a.vc_bind_seat, a.vc_stockholder_id from "
      "viduzezad2..groupholderstock a, viduzezad2..stockcodes b, viduzezad2..workgroup w, viduzezad2..stockholder c "
      "where b.vc_stock_code = a.vc_stock_code and b.c_exchange_type = a.c_exchange_type and b.c_stock_type = '0' "
      "and w.l_workgroup_id = a.l_workgroup_id and w.c_workgroup_status = '1' and c.vc_stockholder_id = "
      "a.vc_stockholder_id and c.c_exchange_type = a.c_exchange_type and c.l_workgroup_id = a.l_workgroup_id and "
      "c.c_stockholder_status = '1' and c.vc_bind_seat = a.vc_bind_seat and a.c_bs = '' and a.l_current_amount - "
      "a.l_frozen_amount >= 10 order by a.l_project_id, a.l_workgroup_id, a.vc_stock_code");
  lum::TUnpackSection& s = reply->GetSection(0);
  if (s.RowCount() == 0) throw lum::Error("no position to freeze");
  return {s.Value(0, 0).AsString(), s.Value(0, 1).AsString(), s.Value(0, 2).AsString(), s.Value(0, 3).AsString(),
          s.Value(0, 4).AsString()};
}

// A stock instruction file of recordCount records on `p`, freezing and
// unfreezing 1 in turn; `tag` makes the records (and their keys) differ
// from another file's.
void MakeFile(const std::string& path, const Position& p, const std::string& tag) {
  lum::TLumDBFx::Create(path, {{"amount", 'N', 12, 0},
                               {"businFlag", 'C', 2, 0},
                               {"workgroup", 'C', 10, 0},
                               {"project", 'C', 10, 0},
                               {"holder", 'C', 20, 0},
                               {"seat", 'C', 10, 0},
                               {"stockcode", 'C', 10, 0},
                               {"dqr", 'N', 8, 0},
                               {"remark", 'C', 20, 0},
                               {"RETCODE", 'C', 1, 0}});
  lum::TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  for (int i = 0; i < recordCount; ++i) {
    t.Append();
    t.FieldByName("amount").SetAsString("1");
    t.FieldByName("businFlag").SetAsString(i % 2 == 0 ? "1" : "2");
    t.FieldByName("workgroup").SetAsString(p.account);
    t.FieldByName("project").SetAsString(p.project);
    t.FieldByName("holder").SetAsString(p.holder);
    t.FieldByName("seat").SetAsString(p.seat);
    t.FieldByName("stockcode").SetAsString(p.code);
    t.FieldByName("dqr").SetAsString("20251231");
    t.FieldByName("remark").SetAsString(tag + std::to_string(i));
    t.Post();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (argc > 1) recordCount = std::max(2, std::atoi(argv[1]));
  QTemporaryDir tmp;
  const std::string dir = tmp.path().toStdString() + "/db";
  const std::string log = tmp.path().toStdString() + "/serve.log";
  const std::string pidFile = tmp.path().toStdString() + "/serve.pid";
  try {
    Run("init " + dir + " --demo > /dev/null");
    Run("serve " + dir + " --listen 127.0.0.1:0 > " + log + " 2>&1 & echo $! > " + pidFile, true);
    const int port = WaitForPort(log);
    if (port == 0) throw lum::Error("the middleware did not start");
    std::string serverPid;
    std::ifstream(pidFile) >> serverPid;
    Meter meter(serverPid);
    {
      lum::testing::RefdataHarness h(static_cast<std::uint16_t>(port));
      const Position p = FindPosition();
      const std::string loopFile = tmp.path().toStdString() + "/loop.dbf";
      const std::string callFile = tmp.path().toStdString() + "/call.dbf";
      MakeFile(loopFile, p, "L");
      MakeFile(callFile, p, "C");

      // The window, end to end.
      lum::TScriptedFileDialogs files;
      lum::TfrmBatchFrozenUnFrozen form;
      form.show();
      files.Answer(loopFile);
      form.hbbPjStkFileClick(form.hbbPjStkFile);
      // The harness's copy of every request is a test's, not the window's:
      // it is off while the clock runs.
      lum::RequestObserver recorder = lum::SetRequestObserver(nullptr);
      meter.Start();
      form.hbbPjStkOkClick(form.hbbPjStkOk);
      const Span loop = meter.Stop();
      const std::string summary = h.messages.Texts().empty() ? "" : h.messages.Texts().back();
      if (summary.find("成功" + std::to_string(recordCount) + "笔") == std::string::npos)
        throw lum::Error("the run did not book every record: " + summary);

      // The keyed 6339 alone, over the other file's records.
      lum::TLumDBFx t;
      t.SetFileName(callFile);
      t.Open();
      lum::StockFreezeRequest r;
      r.project = std::stoi(p.project);
      r.workgroup = std::stoi(p.account);
      r.exchange = lum::Context().StockCodes->StockExchange(p.code);
      r.holder = p.holder;
      r.seat = p.seat;
      r.code = p.code;
      r.amount = 1;
      r.endDate = 20251231;
      meter.Start();
      int n = 0;
      for (t.First(); !t.Eof(); t.Next(), ++n) {
        r.operate = n % 2 == 0 ? 1 : 2;
        r.summary = "C" + std::to_string(n);
        lum::TBatchKey key{std::string(60, 'b') + std::to_string(10000 + n)};
        if (!lum::FreezeProjectStock(r, "", nullptr, &key)) throw lum::Error("6339 refused record " + std::to_string(n));
      }
      const Span call = meter.Stop();
      lum::SetRequestObserver(std::move(recorder));

      // The mark alone.
      const auto start = Clock::now();
      for (t.First(); !t.Eof(); t.Next()) {
        t.Edit();
        t.FieldByName("RETCODE").SetAsString("1");
        t.Post();
      }
      const double mark = Seconds(start);

      const double per = 1000.0 / recordCount;
      lum::bench::Row("275 batch", "stock loop, 10,000 records (ms/record)", loop.wall * per, "ms", 0,
                      "value<=0.2");
      lum::bench::Row("275 batch", "stock loop (records/s)", recordCount / loop.wall, "1/s");
      lum::bench::Row("275 batch", "stock loop, window processor time (ms/record)", loop.self * per, "ms");
      lum::bench::Row("275 batch", "stock loop, middleware processor time (ms/record)", loop.server * per, "ms");
      lum::bench::Row("275 batch", "6339 keyed round trip alone (ms/record)", call.wall * per, "ms");
      lum::bench::Row("275 batch", "6339 alone, middleware processor time (ms/record)", call.server * per, "ms");
      lum::bench::Row("275 batch", "DBF mark alone (ms/record)", mark * per, "ms");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "batch_bench: %s\n", e.what());
    std::system(("kill $(cat " + pidFile + ") 2>/dev/null").c_str());
    return 1;
  }
  std::system(("kill $(cat " + pidFile + ") 2>/dev/null").c_str());
  return 0;
}
