// Business bookings per second against the middleware on the small demo,
// from one client and from 20 concurrent clients, measured in one run:
//
//   6309  position change (+100 / -100 alternating on one position per client)
//   6356  cash movement (deposit 1.00 / withdrawal 1.00 alternating)
//   6355  open-fund booking (+100 / -100 alternating on one fund account per client)
//   6342  holder transfer (a holder moved to a second account of its project
//         and back, alternating; one holder per client)
//
// Each client works on its own targets; the single client goes through all
// the targets the 20 clients use, in turn. Every booking must succeed;
// afterwards the data checks must find no difference at either level.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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

struct Target {
  std::string project, account, holder, seat, exchange, code;
};

std::string Request(const Fields& own) {
  Fields all = {{"version", "1"}, {"l_op_code", "1001"}, {"vc_op_password", "demo1001"}, {"l_station_no", "1"}};
  all.insert(all.end(), own.begin(), own.end());
  lum::TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(static_cast<int>(all.size()), 1);
  for (const auto& f : all) s.AddField(f.first);
  for (const auto& f : all) s.AddValue(f.second);
  return std::string(p.Bytes());
}

Fields Position(const Target& t, bool up) {
  return {{"l_project_id", t.project}, {"l_workgroup_id", t.account}, {"vc_stockholder_id", t.holder},
          {"vc_stock_code", t.code}, {"c_exchange_type", t.exchange}, {"vc_seat_no", t.seat},
          {"c_shareout", "1"}, {"l_amount", up ? "100" : "-100"}, {"en_stock_bala", "0"}, {"en_profit", "0"},
          {"vc_summary", "bench"}, {"en_invest", "0"}, {"en_inv_profit", "0"}, {"c_bs", ""}};
}

Fields Cash(const Target& t, bool in) {
  return {{"l_business_date", "0"}, {"l_project_id", t.project}, {"vc_contract_id", ""},
          {"l_workgroup_id", t.account}, {"l_busin_flag", in ? "20300" : "20301"}, {"en_occur_balance", "1.00"},
          {"l_order", "0"}, {"l_insert_flag", "1"}, {"vc_remark", "bench"}, {"error_info", ""}};
}

// An open-fund booking on the fund holder `t.holder` of fund `t.code`.
Fields OpenFund(const Target& t, bool up) {
  return {{"l_menu_id", "294"}, {"l_action_in", "0"}, {"l_project_id", t.project}, {"l_workgroup_id", t.account},
          {"vc_stockholder_id", t.holder}, {"vc_stock_code", t.code}, {"c_exchange_type", t.exchange},
          {"vc_ta_no", "bench"}, {"l_amount", up ? "100" : "-100"}, {"en_stock_bala", up ? "100" : "-100"},
          {"en_profit", "0"}, {"vc_summary", "bench"}};
}

// A holder transfer of `t.holder` in project `t.project` from account
// `t.account` to `t.seat` (the second account), or back.
Fields HolderMove(const Target& t, bool there) {
  return {{"l_source_workgroup_id", there ? t.account : t.seat}, {"l_dest_workgroup_id", there ? t.seat : t.account},
          {"vc_stockholder_id", t.holder}, {"l_project_id_source", t.project}, {"l_project_id_dest", t.project}};
}

// The two alternating requests of `fn` for target `t`.
std::array<std::string, 2> Requests(std::int16_t fn, const Target& t) {
  switch (fn) {
    case 6309: return {Request(Position(t, true)), Request(Position(t, false))};
    case 6355: return {Request(OpenFund(t, true)), Request(OpenFund(t, false))};
    case 6342: return {Request(HolderMove(t, true)), Request(HolderMove(t, false))};
    default: return {Request(Cash(t, true)), Request(Cash(t, false))};
  }
}

// Bookings per second of `fn` with `clients` clients, `perClient` each.
double Rate(std::uint16_t port, std::int16_t fn, const std::vector<Target>& targets, int clients, int perClient) {
  std::vector<std::unique_ptr<lum::TCommClient>> conns;
  // Client i takes the targets i, i + clients, … (one client: all of them,
  // in turn; with more clients than targets, targets are shared).
  std::vector<std::vector<std::array<std::string, 2>>> requests(static_cast<std::size_t>(clients));
  for (int i = 0; i < clients; ++i) {
    auto c = std::make_unique<lum::TCommClient>();
    c->SetServer("127.0.0.1", port);
    c->SetCredentials(1001, "demo1001", 1);
    c->Connect(10);
    conns.push_back(std::move(c));
    for (std::size_t t = static_cast<std::size_t>(i) % targets.size(); t < targets.size();
         t += static_cast<std::size_t>(clients)) {
      requests[static_cast<std::size_t>(i)].push_back(Requests(fn, targets[t]));
      if (static_cast<std::size_t>(i) >= targets.size()) break;
    }
  }
  std::atomic<int> failures{0};
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < perClient; ++k) {
        const auto& mine = requests[static_cast<std::size_t>(i)];
        const std::string& r = mine[static_cast<std::size_t>(k / 2) % mine.size()][static_cast<std::size_t>(k % 2)];
        const auto t0 = Clock::now();
        conns[static_cast<std::size_t>(i)]->Put(1, fn, r.data(), static_cast<std::int32_t>(r.size()), 5);
        conns[static_cast<std::size_t>(i)]->Get(60);
        auto& conn = *conns[static_cast<std::size_t>(i)];
        if (conn.Status() != 0 && failures++ == 0) {
          std::string text = conn.ErrorText();
          if (conn.Status() > 0) {
            lum::TUnpack u;
            u.Open(conn.ReplyData(), conn.ReplySize());
            if (u.GetSection(0).HasField("error_info")) text = u.GetSection(0).FieldByName("error_info").AsString();
          }
          std::fprintf(stderr, "%d: status %d %s (after %.3f s)\n", fn, conn.Status(), text.c_str(),
                       std::chrono::duration<double>(Clock::now() - t0).count());
        }
      }
    });
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (failures) throw lum::Error(std::to_string(failures.load()) + " bookings failed");
  return clients * perClient / seconds;
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("business-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  try {
    {
      auto db = lum::mwdb::Database::Open(dir.string(), true);
      lum::mwdb::CreateSchema(db);
      lum::mwdb::GenerateDemo(db, {});
    }
    auto db = lum::mwdb::Database::Open(dir.string());
    // One position with enough quantity per target; the active accounts (the
    // books refuse bookings on the others) in their first project.
    std::vector<Target> targets;
    lum::mwdb::Statement q(db.Handle(),
                           "select l_project_id, l_workgroup_id, vc_stockholder_id, vc_bind_seat, c_exchange_type, "
                           "vc_stock_code from viduzezad2__groupholderstock where l_current_amount - l_frozen_amount "
                           ">= 1000 and c_bs = '' and l_workgroup_id in (select l_workgroup_id from "
                           "viduzezad2__workgroup where c_workgroup_status = '1') group by l_workgroup_id");
    while (q.Step()) targets.push_back({q.Text(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5)});
    q.Reset();
    // The fund holders (exchange "4") of the active accounts in their first
    // project, each with the first fund; a decrease follows every increase.
    std::vector<Target> funds;
    lum::mwdb::Statement f(db.Handle(),
                           "select min(p.l_project_id), h.l_workgroup_id, min(h.vc_stockholder_id), '', '4', (select "
                           "min(vc_stock_code) from viduzezad2__stockcodes where c_stock_type = '4' and c_exchange_type "
                           "= '4') from viduzezad2__stockholder h join viduzezad2__projectgroup p on p.l_workgroup_id = "
                           "h.l_workgroup_id join viduzezad2__workgroup w on w.l_workgroup_id = h.l_workgroup_id where "
                           "h.c_exchange_type = '4' and w.c_workgroup_status = '1' group by h.l_workgroup_id");
    while (f.Step()) funds.push_back({f.Text(0), f.Text(1), f.Text(2), f.Text(3), f.Text(4), f.Text(5)});
    f.Reset();
    // One holder per client (distinct), of an active account in a project
    // where none of its positions is frozen, unfrozen or sold, with a second
    // active account of the project (carried in `seat`).
    std::vector<Target> holders;
    lum::mwdb::Statement m(db.Handle(),
                           "select p.l_project_id, h.l_workgroup_id, h.vc_stockholder_id, (select min(g.l_workgroup_id) "
                           "from viduzezad2__projectgroup g join viduzezad2__workgroup v on v.l_workgroup_id = "
                           "g.l_workgroup_id where g.l_project_id = p.l_project_id and g.l_workgroup_id <> "
                           "h.l_workgroup_id and v.c_workgroup_status = '1') as other from viduzezad2__stockholder h "
                           "join viduzezad2__projectgroup p on p.l_workgroup_id = h.l_workgroup_id join "
                           "viduzezad2__workgroup w on w.l_workgroup_id = h.l_workgroup_id where w.c_workgroup_status = "
                           "'1' and not exists (select 1 from viduzezad2__groupholderstock s where s.vc_stockholder_id = "
                           "h.vc_stockholder_id and s.l_frozen_amount + s.l_unfrozen_amount + s.l_presale_amount + "
                           "s.l_sale_amount <> 0) group by h.vc_stockholder_id having other is not null order by "
                           "h.vc_stockholder_id limit 20");
    while (m.Step()) holders.push_back({m.Text(0), m.Text(1), m.Text(2), m.Text(3), "", ""});
    m.Reset();
    lum::mw::ServerOptions o;
    o.dir = dir.string();
    o.log = false;
    lum::mw::Server server(o);
    lum::mw::RegisterBuiltinFunctions(server);
    lum::mw::RegisterBusinessFunctions(server);
    server.Start();
    std::printf("targets: %zu positions/links, %zu fund holders, %zu holders to move\n", targets.size(),
                funds.size(), holders.size());
    if (funds.empty() || holders.empty()) throw lum::Error("the demo lacks fund holders or holders to move");
    for (std::int16_t fn : {6309, 6356, 6355, 6342}) {
      const std::vector<Target>& set = fn == 6355 ? funds : fn == 6342 ? holders : targets;
      const double one = Rate(server.Port(), fn, set, 1, 4000);
      const double twenty = Rate(server.Port(), fn, set, 20, 400);
      std::printf("%d  1 client: %8.0f bookings/s   20 clients: %8.0f bookings/s  (ratio %.2f)\n", fn, one, twenty,
                  twenty / one);
      std::fflush(stdout);
      lum::bench::Row("bookings", std::to_string(fn) + " bookings, 1 client", one, "/s");
      lum::bench::Row("bookings", std::to_string(fn) + " bookings, 20 clients", twenty, "/s");
    }
    server.Stop();
    int differences = 0;
    const auto today = static_cast<std::int32_t>(
        lum::mwdb::QueryInt(db.Handle(), "select l_init_date from viduzezad2__systeminfo").value_or(0));
    for (int level : {1, 2})
      differences += static_cast<int>(lum::mw::CashCheck(db.Handle(), level, today, true).size() +
                                      lum::mw::StockCheck(db.Handle(), level, today, true).size());
    std::printf("data check differences after the run: %d\n", differences);
    fs::remove_all(dir);
    return differences == 0 ? 0 : 1;
  } catch (const lum::Error& e) {
    std::fprintf(stderr, "business_bench: %s\n", e.what());
    fs::remove_all(dir);
    return 1;
  }
}
