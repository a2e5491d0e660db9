// The result grid at 100,000 rows x 10 columns:
//
//   LoadRows      the column manager formats a reply section of that size
//                 into lines and loads them into a grid sorted by an amount
//                 column (formatting, SortLines, the model reset)
//   own query     the grid's own query of that size from the middleware on
//                 the demo database (request, transfer, decode, shown texts)
//   xlsx export   SaveAllToFile of the loaded grid as a workbook
//
// Figures are printed per operation; run from the build directory.
#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/comm_client.h"
#include "host/controls/grid/treelist.h"
#include "host/message_box.h"
#include "host/request.h"
#include "middleware_fixture.h"
#include "module/util/grid/class_dx_tree.h"
#include "protocol/packet.h"
#include "report.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 100000;
constexpr int kColumns = 10;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A reply of kRows rows: codes, names, integers and amounts.
std::string ReplyBytes() {
  lum::TPack pack;
  lum::TPackSection& s = pack.GetSection(0);
  s.SetRange(kColumns, kRows);
  for (int c = 0; c < kColumns; ++c) s.AddField("f" + std::to_string(c));
  for (std::int64_t r = 0; r < kRows; ++r) {
    s.AddValue(std::to_string(600000 + r));
    s.AddValue("证券" + std::to_string(r % 977));
    s.AddValue(static_cast<std::int64_t>((r * 7919) % 100003));
    s.AddValue(((r * 104729) % 1000003) / 100.0, 2);
    s.AddValue(std::to_string(r % 9));
    s.AddValue(((r * 31) % 1000) / 1000.0, 3);
    s.AddValue(static_cast<std::int64_t>(20250101 + r % 28));
    s.AddValue("备注" + std::to_string(r % 13));
    s.AddValue(((r * 17) % 100000) / 10.0, 1);
    s.AddValue(static_cast<std::int64_t>(r));
  }
  return std::string(pack.Bytes());
}

void DeclareColumns(lum::TClassDxTree& tree) {
  const char* kinds = "CCNFCPNCFN";
  for (int c = 0; c < kColumns; ++c)
    tree.AddColumn("f" + std::to_string(c), "列" + std::to_string(c), true, 0, -1, 80, 2, std::string(1, kinds[c]));
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  lum::TRecordingMessages messages;
  QTemporaryDir dir;

  // LoadRows with the grid sorted descending by the amount column.
  const std::string bytes = ReplyBytes();
  lum::TUnpack reply;
  reply.Open(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  lum::TdxTreeList grid;
  lum::TClassDxTree tree(&grid);
  DeclareColumns(tree);
  grid.SetSort(4, 1);
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    tree.LoadRows(reply.GetSection(0));
    best = std::min(best, Seconds(start));
  }
  std::printf("LoadRows %d x %d, sorted: %.3f s (best of 3), %d rows\n", kRows, kColumns, best, grid.GetCount());
  std::fflush(stdout);
  lum::bench::Row("grid", "LoadRows 100,000 x 10, sorted (best of 3)", best, "s");

  // xlsx export of the loaded grid.
  auto start = Clock::now();
  grid.SaveAllToFile(dir.filePath(QStringLiteral("grid.xlsx")).toStdString());
  const double xlsx = Seconds(start);
  std::printf("xlsx export %d x %d: %.3f s\n", grid.GetCount(), kColumns, xlsx);
  std::fflush(stdout);
  lum::bench::Row("grid", "SaveAllToFile .xlsx, 100,000 rows", xlsx, "s");
  start = Clock::now();
  grid.SaveAllToFile(dir.filePath(QStringLiteral("grid.csv")).toStdString());
  const double csv = Seconds(start);
  std::printf("CSV export %d x %d: %.3f s\n", grid.GetCount(), kColumns, csv);
  std::fflush(stdout);
  lum::bench::Row("grid", "SaveAllToFile .csv, 100,000 rows", csv, "s");

  // The own query: kRows journal lines from the middleware.
  try {
    lum::testing::MiddlewareFixture mw;
    lum::TCommClient client;
    client.SetServer("127.0.0.1", mw.Port());
    client.SetCredentials(1001, "demo1001", 7);
    // About 100,000 rows: every pair of the demo's history journal lines,
    // once per branch.
    const std::string table = "lumwinhis2..currents a, lumwinhis2..currents b, viduzezad2..branchasset c";
    const std::string select =
        "select a.l_date, a.l_serial_no, a.l_workgroup_id, a.l_busin_flag, a.en_occur_balance, "
        "a.en_post_balance, a.vc_summary, b.l_serial_no, b.l_op_code, c.l_branch_id";
    lum::TdxTreeList own;
    own.SetTableName(table);
    own.SetSelectList({select});
    own.SetFieldList({"a.l_date|ftInteger", "a.l_serial_no|ftInteger", "a.l_workgroup_id|ftString",
                      "a.l_busin_flag|ftString", "a.en_occur_balance|ftFloat|2", "a.en_post_balance|ftFloat|2",
                      "a.vc_summary", "b.l_serial_no", "b.l_op_code", "c.l_branch_id|ftInteger"});
    own.SetClientConnection(&client);
    // The floor: the same request through the request cycle alone, after one
    // run that warms the server's statement cache.
    lum::SqlQueryOn(client, own.QueryText());
    start = Clock::now();
    auto reply = lum::SqlQueryOn(client, own.QueryText());
    const double floor = Seconds(start);
    start = Clock::now();
    own.SetActive(true);
    const double load = Seconds(start);
    std::printf("own query: %d rows x %d fields: %.3f s; the request alone: %.3f s (%d rows); grid/request %.2f%s\n",
                own.GetCount(), kColumns, load, floor, reply->GetSection(0).RowCount(), load / floor,
                own.Active() ? "" : " (failed)");
    std::fflush(stdout);
    lum::bench::Row("grid", "own query, 112,908 rows x 10 (request alone is the floor)", load, "s", floor);
  } catch (const std::exception& e) {
    std::printf("own query: not measured: %s\n", e.what());
  }
  for (const std::string& text : messages.Texts()) std::printf("message: %s\n", text.c_str());
  return 0;
}
