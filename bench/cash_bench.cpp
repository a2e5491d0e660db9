// The project fund transfer window (264) over a whole year on the demo
// books: one account moved from its project to another for 365 calendar
// days, one 6344 per day (most days have no books and pass unchanged; the
// archived days and the business date move), from the confirmation to the
// success box. Then the internal transfer window's batch (293, "批量划出")
// over a workbook of 10,000 rows between two active accounts, reviewed by
// 1002: from the click to the closing message and 5175; each row is one
// 6368 request with its two lines.
//
// Run from the build directory; the books are built in a temporary folder.
#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "module/refdata/tests/refdata_support.h"
#include "module/server/exchange.h"
#include "host/controls/dialogs.h"
#include "host/controls/grid/xlsx_writer.h"
#include "module/windows/cash/fund_cq_check.h"
#include "module/windows/cash/fund_nz.h"
#include "module/windows/cash/project_fund_trans.h"
#include "protocol/error.h"
#include "report.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void Run(const std::string& args) {
  const std::string cmd = std::string(LUM_MIDDLEWARE_EXE) + " " + args;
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

std::string First(const std::string& sql) {
  auto reply = lum::DirectQuery(sql);
  lum::TUnpackSection& s = reply->GetSection(0);
  return s.RowCount() > 0 ? s.Value(0, 0).AsString() : std::string();
}

// Writes the batch workbook: the header, then `rows` rows moving 1.00 from
// the branch customer to the bank customer (kind 3).
void WriteBatch(const std::string& path, const std::string& branchNo, const std::string& bankNo, int rows) {
  std::vector<std::vector<lum::TXlsxCell>> cells;
  cells.push_back({{"ZJZH", false}, {"YHZH", false}, {"HKJE", false}, {"HKFS", false}});
  for (int i = 0; i < rows; ++i) cells.push_back({{branchNo, false}, {bankNo, false}, {"1", true}, {"3", false}});
  lum::WriteXlsx(path, cells);
}

void RunBatch(const std::string& path, int port) {
  lum::testing::RefdataHarness h(static_cast<std::uint16_t>(port));
  // The branch side gives from the last customer's account (the year's
  // move above took the first one's cash to another project).
  const std::string branchNo = First(" select max(vc_guest_no) from viduzezad2..workgroup where c_workgroup_status = '1' ");
  const std::string bankNo = First(" select min(vc_guest_no) from viduzezad2..workgroup where c_workgroup_status = '1' ");
  constexpr int kRows = 10000;
  WriteBatch(path, branchNo, bankNo, kRows);
  lum::TScriptedDialogs dialogs;
  dialogs.Answer([](lum::TLumDialog& d) {
    auto& check = dynamic_cast<lum::TfrmFundCQCheck&>(d);
    check.LumedtPass->setFocus(Qt::OtherFocusReason);
    check.LumedtOpCode->SetText("1002");
    check.LumedtPass->SetText("135790");
    check.btnOK->click();
  });
  lum::TScriptedFileDialogs files;
  files.Answer(path);
  lum::TfrmFundNZ form;
  form.show();
  h.messages.Answer(lum::MsgResult::Yes);
  const auto start = Clock::now();
  form.hbtnFundOutBatchClick(form.hbtnFundOutBatch);
  const double seconds = Seconds(start);
  // Each row's two lines go in one transaction (6368).
  int bookings = 0;
  for (const auto& r : h.sent) bookings += r.functionNo == 6368;
  if (bookings != kRows)
    for (const std::string& text : h.messages.Texts()) std::fprintf(stderr, "box: %s\n", text.c_str());
  lum::bench::Row("internal transfer", "293 batch of 10,000 rows", seconds, "s");
  lum::bench::Row("internal transfer", "293 batch rows per second", kRows / seconds, "rows/s", 0, "value>=2000");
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
    Run("init " + dir + " --demo > /dev/null");
    Run("serve " + dir + " --listen 127.0.0.1:0 > " + log + " 2>&1 & echo $! > " + pidFile);
    const int port = WaitForPort(log);
    if (port == 0) throw lum::Error("the middleware did not start");
    {
      lum::testing::RefdataHarness h(static_cast<std::uint16_t>(port));
      const std::string today = First(" select l_init_date from viduzezad2..systeminfo ");
      const std::string source = First(
          " select min(p.l_project_id) from viduzezad2..projectgroup p, viduzezad2..workgroup w where "
          "w.l_workgroup_id = p.l_workgroup_id and w.c_workgroup_status = '1'");
      const std::string account = First(
          " select min(p.l_workgroup_id) from viduzezad2..projectgroup p, viduzezad2..workgroup w where "
          "w.l_workgroup_id = p.l_workgroup_id and w.c_workgroup_status = '1' and p.l_project_id = " + source);
      const std::string dest = First(" select min(l_project_id) from viduzezad2..project where l_project_id not in "
                                     "(select l_project_id from viduzezad2..projectgroup where l_workgroup_id = " +
                                     account + ")");
      lum::TfrmProjectFundTrans form;
      form.show();
      form.cboSourceProject->SelectValue(source);
      form.cboSourceProjectChange(form.cboSourceProject);
      form.cboWrkGrp->SelectValue(account);
      form.cboDisProject->SelectValue(dest);
      const int t = std::stoi(today);
      const int yearBefore = (t / 10000 - 1) * 10000 + t % 10000;
      form.hedBeginDate->SetText(std::to_string(yearBefore + 1));
      form.hedEndDate->SetText(today);
      h.messages.Clear();
      h.messages.Answer(lum::MsgResult::Ok);
      const auto start = Clock::now();
      form.hbbOKClick(form.hbbOK);
      const double seconds = Seconds(start);
      bool success = false;
      for (const std::string& text : h.messages.Texts()) success = success || text == "操作成功！";
      if (!success)
        for (const std::string& text : h.messages.Texts()) std::fprintf(stderr, "box: %s\n", text.c_str());
      lum::bench::Row("fund transfer", "264 over 365 days", seconds, "s", 0, "value<=30");
      lum::bench::Row("fund transfer", "264 days per second", 365 / seconds, "days/s");
    }
    RunBatch(tmp.path().toStdString() + "/batch.xlsx", port);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cash_bench: %s\n", e.what());
    std::system(("kill $(cat " + pidFile + ") 2>/dev/null").c_str());
    return 1;
  }
  std::system(("kill $(cat " + pidFile + ") 2>/dev/null").c_str());
  return 0;
}
