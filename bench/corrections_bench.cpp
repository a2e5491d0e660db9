// The first-buy-date rebuild at benchmark size: `middleware init DIR
// --scale N`, then 6365 action 1 (every project of operator 1001 rebuilt
// from the first archived day) and the same for the accounts (6367), each
// timed once through an in-process server, as the initialisation tab sends
// them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "host/comm_client.h"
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
  Fields all = {{"version", "1"}, {"l_op_code", "1001"}, {"vc_op_password", "demo1001"}, {"l_station_no", "1"}};
  all.insert(all.end(), own.begin(), own.end());
  lum::TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(static_cast<int>(all.size()), 1);
  for (const auto& f : all) s.AddField(f.first);
  for (const auto& f : all) s.AddValue(f.second);
  const std::string r(p.Bytes());
  const auto start = Clock::now();
  c.Put(1, fn, r.data(), static_cast<std::int32_t>(r.size()), 5);
  c.Get(600);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (c.Status() != 0) throw lum::Error(std::to_string(fn) + " failed with status " + std::to_string(c.Status()));
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int scale = argc > 1 ? std::atoi(argv[1]) : 1;
  if (scale < 1) {
    std::fprintf(stderr, "usage: corrections_bench [SCALE >= 1]\n");
    return 2;
  }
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
    for (const auto& [fn, owner] : {std::pair<std::int16_t, const char*>{6365, "l_project_id"},
                                    std::pair<std::int16_t, const char*>{6367, "l_workgroup_id"}}) {
      const double seconds = Timed(client, fn,
                                   {{"l_menu_id", "287"}, {"l_action_in", "1"}, {owner, "0"},
                                    {"c_exchange_type", ""}, {"vc_stock_code", ""}, {"l_first_buy_date", start}});
      std::printf("%d action 1, every %s: %.3f s\n", fn, fn == 6365 ? "project" : "account", seconds);
      lum::bench::Row("corrections", std::to_string(fn) + " first-buy rebuild, all, " + size, seconds, "s");
    }
    server.Stop();
  } catch (const lum::Error& e) {
    std::fprintf(stderr, "corrections_bench: %s\n", e.what());
    rc = 1;
  }
  fs::remove_all(dir);
  return rc;
}
