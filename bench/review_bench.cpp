// The data check window on the books at benchmark size (`middleware init DIR
// --scale 1`: 100,000 positions), as the supervisor uses it:
//
//   6353 alone          the position check request at the project and account
//                       level, every row ("只显示不平" unticked), over the wire
//   288 stock query     from the click on "查询" to the filled grid at both
//                       levels (columns rebuilt, request, lines, grid load)
//
// Run from the build directory; the books are built in a temporary folder.
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "host/request.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/server/exchange.h"
#include "module/windows/review/data_check.h"
#include "protocol/error.h"
#include "report.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void Run(const std::string& args) {
  const std::string cmd = std::string(LUM_MIDDLEWARE_EXE) + " " + args;
  if (std::system(cmd.c_str()) != 0) throw lum::Error("failed: " + cmd);
}

// The port the middleware serving `dir` listens on (its log line), 0 when it
// does not come up within a minute.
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

// 6353 with every row at `level`; the rows.
int StockCheck(int level, std::int32_t date) {
  lum::TPack pack;
  lum::TPackSection& s = pack.GetSection(0);
  const char* names[] = {"l_action_in", "l_floor", "l_date", "vc_project_id", "vc_workgroup_id", "l_rowcount",
                         "vc_position_str"};
  lum::BeginBusinessRequest(s, 7);
  for (const char* n : names) s.AddField(n);
  lum::AddHeaderValues(s);
  s.AddValue(1);
  s.AddValue(level);
  s.AddValue(date);
  s.AddValue(std::string());
  s.AddValue(std::string());
  s.AddValue(0);
  s.AddValue(std::string());
  return lum::CallBusiness(6353, pack, 180)->GetSection(0).RowCount();
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QTemporaryDir tmp;
  const std::string dir = tmp.path().toStdString() + "/db";
  const std::string log = tmp.path().toStdString() + "/serve.log";
  const std::string pidFile = tmp.path().toStdString() + "/serve.pid";
  try {
    Run("init " + dir + " --scale 1 > /dev/null");
    Run("serve " + dir + " --listen 127.0.0.1:0 > " + log + " 2>&1 & echo $! > " + pidFile);
    const int port = WaitForPort(log);
    if (port == 0) throw lum::Error("the middleware did not start");
    {
      lum::testing::RefdataHarness h(static_cast<std::uint16_t>(port));
      lum::Tfrmdatacheck form;
      form.show();
      // The books' business date (the scaled books keep their own).
      const std::int32_t date = static_cast<std::int32_t>(
          lum::DirectQuery(" select l_init_date from viduzezad2..systeminfo ")->GetSection(0).Value(0, 0).AsInteger());
      form.edtdate->SetText(std::to_string(date));
      for (int level : {1, 2}) {
        const auto start = Clock::now();
        const int rows = StockCheck(level, date);
        lum::bench::Row("data check", "6353 level " + std::to_string(level) + " (" + std::to_string(rows) + " rows)",
                        Seconds(start), "s", 0, "value<=1");
      }
      form.cbstock->setChecked(false);
      for (int level : {1, 2}) {
        (level == 1 ? form.rbProject : form.rbGroup)->setChecked(true);
        const auto start = Clock::now();
        form.LumBitBtn1Click(form.LumBitBtn1);
        const int rows = form.dxStock->GetCount();
        lum::bench::Row("data check", "288 stock query level " + std::to_string(level) + " (" + std::to_string(rows) +
                        " rows)", Seconds(start), "s");
      }
      for (const std::string& text : h.messages.Texts()) std::fprintf(stderr, "box: %s\n", text.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "review_bench: %s\n", e.what());
    std::system(("kill $(cat " + pidFile + ") 2>/dev/null").c_str());
    return 1;
  }
  std::system(("kill $(cat " + pidFile + ") 2>/dev/null").c_str());
  return 0;
}
