// The corrections of window 287 at benchmark size: `middleware init DIR
// --scale N`, then one confirmation on the project tab (nine 6347 calls,
// flags 20600-20608, then the read of the stored figures again), repeated
// and averaged; then the first-buy-date rebuild, 6365 action 1 (every
// project of operator 1001 rebuilt from the first archived day) and the
// same for the accounts (6367), each timed once, as the initialisation tab
// sends them. All through an in-process server.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "host/comm_client.h"
#include "host/request.h"
#include "middleware/db/database.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/business_functions.h"
#include "middleware/server/server.h"
#include "protocol/error.h"
#include "protocol/packet.h"
#include "report.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Seconds of one call of `fn` with the business header of operator 1001;
// raises Error when it fails.
double Timed(lum::TCommClient& c, std::int16_t fn, const Fields& own) {
  // The four header fields come first and the call's own fields follow; the packet is one row
  // whose columns are these names in order, so `own` can add fields but cannot replace a header
  // field.
  Fields all = {{"version", "1"}, {"l_op_code", "1001"}, {"vc_op_password", "demo1001"}, {"l_station_no", "1"}};
  all.insert(all.end(), own.begin(), own.end());
  lum::TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(static_cast<int>(all.size()), 1);
  for (const auto& f : all) s.AddField(f.first);
  for (const auto& f : all) s.AddValue(f.second);
  // The request is fully encoded before the clock starts, so only the round trip through Put and
  // Get is measured.
  const std::string r(p.Bytes());
  const auto start = Clock::now();
  c.Put(1, fn, r.data(), static_cast<std::int32_t>(r.size()), 5);
  c.Get(600);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Status is checked only after the time is taken; a nonzero status raises Error and no time is
  // returned.
  if (c.Status() != 0) throw lum::Error(std::to_string(fn) + " failed with status " + std::to_string(c.Status()));
  return seconds;
}

// One confirmation of window 287 on a project's stored figures of the last
// archived day: nine corrections of 1 (money 1.00, quantities 1), then the
// read of the nine figures. Seconds per confirmation, averaged over `times`.
double Confirmation(lum::TCommClient& c, int times) {
  // Rows are sorted by project and then code, so First picks the lowest project id and its lowest
  // code on the latest archived day.
  auto row = lum::SqlQueryOn(c, " select l_date, l_project_id, c_exchange_type, vc_stock_code, c_bs from "
                                "lumwinhis2..projectstock where l_date = (select max(l_date) from "
                                "lumwinhis2..projectstock) order by l_project_id, vc_stock_code");
  lum::TUnpackSection& r = row->GetSection(0);
  // With no archived positions nothing can be corrected, and the Error ends the run through the
  // catch in main.
  if (r.RowCount() == 0) throw lum::Error("no archived project positions");
  r.First();
  auto field = [&r](const char* name) { return r.FieldByName(std::string(name)).AsString(); };
  const std::string date = field("l_date"), project = field("l_project_id"), exchange = field("c_exchange_type"),
                    code = field("vc_stock_code"), bs = field("c_bs");
  // The read is built once, outside the timed loop; the c_bs condition is added only when the
  // chosen row has one, and the row's date and code go in as quoted text.
  const std::string read =
      " SET transaction isolation level read uncommitted  Select l_current_amount = ISNULL(l_current_amount,0),  "
      "en_untransfered_invest = ISNULL(en_untransfered_invest,0),  en_transfered_invest = "
      "ISNULL(en_transfered_invest,0),  en_profit = en_stock_profit + en_bond_profit + en_fund_profit + en_hg_profit + "
      "en_totoal_stock_profit + en_totoal_bond_profit + en_totoal_fund_profit , en_interest_untransfered = "
      "en_reserve,  en_interest_profit = en_reserve2,  l_newstock_amount = ISNULL(l_newstock_amount, 0),  "
      "en_newstock_untransfered = ISNULL(en_newstock_untransfered, 0),  en_newstock_profit = "
      "ISNULL(en_newstock_profit, 0)  from lumwinhis2..projectstock  where l_project_id = " + project +
      " and vc_stock_code = '" + code + "' and l_date = '" + date + "'" + (bs.empty() ? "" : " and c_bs = '" + bs + "'") +
      " SET transaction isolation level read committed ";
  // The clock covers all `times` rounds, nine calls plus one read each, and the total is then
  // divided: 20 rounds taking 3 s give 0.15 s per confirmation.
  const auto start = Clock::now();
  for (int i = 0; i < times; ++i) {
    for (int flag = 20600; flag <= 20608; ++flag) {
      // Flags 20604 and 20606 send a quantity of 1 with balance 0.00; the other seven send balance
      // 1.00 with quantity 0.00.
      const bool quantity = flag == 20604 || flag == 20606;
      Timed(c, 6347, {{"l_busin_date", date}, {"l_project_id", project}, {"c_exchange_type", exchange},
                      {"vc_stock_code", code}, {"l_busin_flag", std::to_string(flag)},
                      {"en_balance", quantity ? "0.00" : "1.00"}, {"vc_summary", ""},
                      {"l_amount", quantity ? "1.00" : "0.00"}, {"c_bs", bs}});
    }
    auto again = lum::SqlQueryOn(c, read);
    // Each round must read back exactly one row, or the run stops with an Error.
    if (again->GetSection(0).RowCount() != 1) throw lum::Error("the stored figures were not read back");
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / times;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, and the check below then rejects it along with
  // zero and negative values.
  const int scale = argc > 1 ? std::atoi(argv[1]) : 1;
  if (scale < 1) {
    std::fprintf(stderr, "usage: corrections_bench [SCALE >= 1]\n");
    return 2;
  }
  // The process id keeps concurrent runs in separate folders, and remove_all clears anything left
  // under the same name before init.
  const fs::path dir = fs::temp_directory_path() / ("lum-corrections-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  int rc = 0;
  try {
    const std::string size = "--scale " + std::to_string(scale);
    const std::string cmd = std::string(LUM_MIDDLEWARE_EXE) + " init " + dir.string() + " " + size + " > /dev/null";
    if (std::system(cmd.c_str()) != 0) throw lum::Error("failed: " + cmd);
    std::string start;
    {
      auto db = lum::mwdb::Database::Open(dir.string());
      // The earliest archived day becomes the l_first_buy_date of both rebuilds; with no history
      // it becomes "0".
      start = std::to_string(
          lum::mwdb::QueryInt(db.Handle(), "select min(l_date) from lumwinhis2__groupholderstock").value_or(0));
      const auto rows = lum::mwdb::QueryInt(db.Handle(), "select count(*) from lumwinhis2__groupholderstock");
      std::printf("history from %s, %lld holder rows\n", start.c_str(), static_cast<long long>(rows.value_or(0)));
    }
    lum::mw::ServerOptions o;
    o.dir = dir.string();
    o.log = false;
    lum::mw::Server server(o);
    lum::mw::RegisterBuiltinFunctions(server);
    lum::mw::RegisterBusinessFunctions(server);
    server.Start();
    lum::TCommClient client;
    client.SetServer("127.0.0.1", server.Port());
    client.SetCredentials(1001, "demo1001", 1);
    // Runs 20 confirmations and reports their average.
    const double confirmation = Confirmation(client, 20);
    std::printf("287 confirmation (nine 6347, read again): %.2f ms\n", confirmation * 1000);
    lum::bench::Row("corrections", "287 confirmation: nine 6347 and the read, " + size, confirmation * 1000, "ms");
    // Both rebuilds send action 1 with the owner field set to 0 and an empty exchange and code,
    // and each is timed once through Timed.
    for (const auto& [fn, owner] : {std::pair<std::int16_t, const char*>{6365, "l_project_id"},
                                    std::pair<std::int16_t, const char*>{6367, "l_workgroup_id"}}) {
      const double seconds = Timed(client, fn,
                                   {{"l_menu_id", "287"}, {"l_action_in", "1"}, {owner, "0"},
                                    {"c_exchange_type", ""}, {"vc_stock_code", ""}, {"l_first_buy_date", start}});
      std::printf("%d action 1, every %s: %.3f s\n", fn, fn == 6365 ? "project" : "account", seconds);
      lum::bench::Row("corrections", std::to_string(fn) + " first-buy rebuild, all, " + size, seconds, "s");
    }
    // Stop is reached only on success; only lum::Error is caught, and the folder is removed after
    // the try in either case.
    server.Stop();
  } catch (const lum::Error& e) {
    std::fprintf(stderr, "corrections_bench: %s\n", e.what());
    rc = 1;
  }
  fs::remove_all(dir);
  return rc;
}
