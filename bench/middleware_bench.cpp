// Middleware round trips against their floor, measured in one run.
//
//   point query (6900), same text   one stock-code lookup, same text each time
//   point query (6900), new values  the lookup of another code each time: the
//                                   translation cache's shape hit
//   point query (6900), new shape   a text of a shape never seen before each
//                                   time (tokenise, parse, translate, prepare)
//   floor                           a loopback echo of the same request and
//                                   reply bytes, plus the same SQL run directly
//                                   in SQLite in-process (prepared once)
//   in lists (6900)                 a count over stock codes whose `in` list
//                                   holds 20,000 or 200,000 codes, other codes
//                                   each time (bound as one list value)
//   bookings (6901)                 20 clients x 1,000 small updates; zero
//                                   errors and exact totals are checked
//   TLS                             the same-text point query and the
//                                   bookings over TLS (a second middleware on
//                                   the same books, certificates of
//                                   scripts/make-tls), against plain TCP in
//                                   the same rounds; the handshake is not
//                                   counted (an established connection)
//   beside a busy neighbour         the same-text point query and the echo
//                                   again while one thread per core spins at
//                                   the lowest priority (SCHED_IDLE): no
//                                   processor of the machine ever idles, but
//                                   the neighbour takes no time the
//                                   measurement wants. Against the figures
//                                   above it shows what waking an idle
//                                   processor costs a request
//   PostgreSQL backend              with LUM_TEST_PG (a cluster, as the
//                                   tests take it; bench/run starts one):
//                                   the same point queries on the same demo
//                                   books in PostgreSQL, served by a second
//                                   middleware in the same rounds, against
//                                   the SQLite figures
//
// `middleware_bench --profile` sends only 2,000 point queries with other
// values (after one pass to warm the caches) and prints nothing else: for
// `valgrind --tool=callgrind --toggle-collect='*Connection::Answer*'`, the
// server's request cycle alone.
#include <pthread.h>
#include <sched.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/comm_client.h"
#include "middleware/db/database.h"
#include "middleware/db/pg_storage.h"
#include "middleware/db/sql.h"
#include "middleware/db/sqlite_storage.h"
#include "middleware/server/server.h"
#include "protocol/packet.h"
#include "protocol/error.h"
#include "protocol/socket.h"
#include "report.h"
#include "sqltexts/host_texts.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string SqlRequest(const std::string& sql) {
  lum::TPack p;
  p.GetSection(0).SetRange(1, 1);
  p.GetSection(0).AddField("SqlStr");
  p.GetSection(0).AddValue(sql);
  return std::string(p.Bytes());
}

// Time per call in microseconds, over `n` calls of f.
template <typename F>
double PerCall(int n, F&& f) {
  auto start = Clock::now();
  for (int i = 0; i < n; ++i) f(i);
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / n;
}

// Answers every frame with a fixed reply, as fast as the socket allows.
class EchoServer {
 public:
  explicit EchoServer(std::string reply) : reply_(std::move(reply)) {
    listener_.Listen("127.0.0.1", 0);
    thread_ = std::thread([this] {
      lum::FrameSocket s = listener_.Accept(lum::DeadlineIn(10));
      try {
        lum::Frame f;
        while (!stop_ && s.Receive(f, lum::DeadlineIn(10))) {
          lum::FrameHeader h = f.header;
          h.kind = f.header.kind == lum::FrameKind::SignOn ? lum::FrameKind::SignOnReply : lum::FrameKind::Reply;
          h.status = 0;
          s.Send(h, f.header.kind == lum::FrameKind::SignOn ? SqlRequest("") : reply_, lum::DeadlineIn(10));
        }
      } catch (const lum::Error&) {
      }
    });
  }
  ~EchoServer() {
    stop_ = true;
    listener_.Close();
    thread_.join();
  }
  std::uint16_t Port() const { return listener_.Port(); }

 private:
  std::string reply_;
  lum::FrameListener listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// One thread per core that spins at SCHED_IDLE until destroyed: the
// machine's processors never idle, and any other thread runs first.
class BusyNeighbour {
 public:
  BusyNeighbour() {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        sched_param none{};
        ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &none);
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~BusyNeighbour() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The demo books in a PostgreSQL database of their own on the cluster
// LUM_TEST_PG names, dropped at the end; absent without LUM_TEST_PG.
class PgBooks {
 public:
  explicit PgBooks(const char* server) : server_(server) {
    name_ = "mwbench_" + std::to_string(::getpid());
    auto admin = lum::mwdb::ConnectPostgres(server_, false);
    lum::mwdb::Exec(admin.get(), "DROP DATABASE IF EXISTS " + name_);
    lum::mwdb::Exec(admin.get(), "CREATE DATABASE " + name_);
    auto db = lum::mwdb::Database::Open(Description(), true);
    lum::mwdb::CreateSchema(db);
    lum::mwdb::GenerateDemo(db, {});
  }
  ~PgBooks() {
    try {
      auto admin = lum::mwdb::ConnectPostgres(server_, false);
      lum::mwdb::Exec(admin.get(), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const lum::Error&) {
      // A throw-away cluster goes with its books.
    }
  }
  PgBooks(const PgBooks&) = delete;
  PgBooks& operator=(const PgBooks&) = delete;
  lum::mwdb::ConnectionDescription Description() const {
    return {lum::mwdb::Backend::PostgreSQL, {}, server_ + " dbname=" + name_};
  }

 private:
  std::string server_;
  std::string name_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool profile = argc > 1 && std::string(argv[1]) == "--profile";
  fs::path dir = fs::temp_directory_path() / ("mwbench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  std::string code, exch;
  std::vector<std::pair<std::string, std::string>> codes;
  {
    auto db = lum::mwdb::Database::Open(dir.string(), true);
    lum::mwdb::CreateSchema(db);
    lum::mwdb::GenerateDemo(db, {});
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(lum::mwdb::SqliteHandle(db.Handle()), "select vc_stock_code, c_exchange_type from viduzezad2__stockcodes limit 1", -1,
                       &st, nullptr);
    sqlite3_step(st);
    code = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    exch = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    sqlite3_finalize(st);
    sqlite3_prepare_v2(lum::mwdb::SqliteHandle(db.Handle()), "select vc_stock_code, c_exchange_type from viduzezad2__stockcodes", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      codes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                         reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    }
    sqlite3_finalize(st);
    for (int t = 0; t < 20; ++t)
      sqlite3_exec(lum::mwdb::SqliteHandle(db.Handle()),
                   ("insert into viduzezad2__branchasset (l_branch_id) values (" + std::to_string(-1000 - t) + ")").c_str(),
                   nullptr, nullptr, nullptr);
  }
  const std::string where = "vc_stock_code = '" + code + "' and c_exchange_type = '" + exch + "'";
  const std::string query = "select vc_stock_name from viduzezad2..stockcodes where " + where;

  lum::mw::ServerOptions options;
  options.dir = dir.string();
  options.log = false;
  // The texts measured here are the bench's own (the point query, the long
  // lists): the statement gate, which admits only the module's shapes, is off.
  options.statements = lum::mw::StatementMode::Off;
  if (profile) options.signOnSeconds = options.requestSeconds = 600;  // the hashing of sign-on is slow under valgrind
  lum::mw::Server server(options);
  server.Start();
  // The same books served over TLS by a second middleware.
  const fs::path certs = dir / "tls";
  if (!profile &&
      std::system((std::string(LUM_MAKE_TLS) + " " + certs.string() + " >/dev/null").c_str()) != 0) {
    std::fprintf(stderr, "scripts/make-tls failed\n");
    return 1;
  }
  std::optional<lum::mw::Server> tlsServer;
  lum::TCommClient tlsClient;
  if (!profile) {
    lum::mw::ServerOptions tlsOptions = options;
    tlsOptions.tls = lum::TlsContext::Server((certs / "server.pem").string(), (certs / "server.key").string());
    tlsServer.emplace(tlsOptions);
    tlsServer->Start();
    tlsClient.SetServer("127.0.0.1", tlsServer->Port());
    tlsClient.SetCredentials(1001, "demo1001", 1);
    tlsClient.SetTls(lum::TlsContext::Client((certs / "ca.pem").string()));
  }

  lum::TCommClient client;
  client.SetServer("127.0.0.1", server.Port());
  client.SetCredentials(1001, "demo1001", 1);
  auto call = [&](lum::TCommClient& c, std::int16_t fn, const std::string& request) {
    c.Put(0, fn, request.data(), static_cast<std::int32_t>(request.size()), profile ? 600 : 5);
    c.Get(profile ? 600 : 20);
    if (c.Status() != 0) {
      std::fprintf(stderr, "request failed: %s\n", c.Status() == -1 ? c.ReplyData() : "business error");
      std::exit(1);
    }
  };
  const std::string request = SqlRequest(query);
  call(client, 6900, request);
  const std::string reply(client.ReplyData(), static_cast<std::size_t>(client.ReplySize()));
  if (!profile) {
    call(tlsClient, 6900, request);
    if (std::string(tlsClient.ReplyData(), static_cast<std::size_t>(tlsClient.ReplySize())) != reply) {
      std::fprintf(stderr, "the point query answers differently over TLS\n");
      return 1;
    }
  }

  std::vector<std::string> valueRequests;
  for (const auto& [c, x] : codes) {
    valueRequests.push_back(SqlRequest("select vc_stock_name from viduzezad2..stockcodes where vc_stock_code = '" + c +
                                       "' and c_exchange_type = '" + x + "'"));
  }
  if (profile) {
    for (std::size_t i = 0; i < valueRequests.size() + 2000; ++i) call(client, 6900, valueRequests[i % valueRequests.size()]);
    server.Stop();
    fs::remove_all(dir);
    return 0;
  }
  // The same books and queries on PostgreSQL, served by a second middleware.
  std::optional<PgBooks> pgBooks;
  std::optional<lum::mw::Server> pgServer;
  lum::TCommClient pgClient;
  if (const char* pg = std::getenv("LUM_TEST_PG")) {
    pgBooks.emplace(pg);
    lum::mw::ServerOptions pgOptions = options;
    pgOptions.where = pgBooks->Description();
    pgServer.emplace(pgOptions);
    pgServer->Start();
    pgClient.SetServer("127.0.0.1", pgServer->Port());
    pgClient.SetCredentials(1001, "demo1001", 1);
    call(pgClient, 6900, request);
    if (std::string(pgClient.ReplyData(), static_cast<std::size_t>(pgClient.ReplySize())) != reply) {
      std::fprintf(stderr, "the PostgreSQL backend answers the point query differently\n");
      return 1;
    }
  }
  EchoServer echo(reply);
  lum::TCommClient echoClient;
  echoClient.SetServer("127.0.0.1", echo.Port());
  echoClient.SetCredentials(1001, "demo1001", 1);
  auto direct = lum::mwdb::Database::Open(dir.string());
  sqlite3_stmt* st = nullptr;
  std::string native = "select vc_stock_name from viduzezad2__stockcodes where " + where;
  sqlite3_prepare_v2(lum::mwdb::SqliteHandle(direct.Handle()), native.c_str(), -1, &st, nullptr);

  // Rounds of each measurement in turn; the best round of each counts, so
  // load from other processes on the machine weighs on every figure alike.
  constexpr int kRounds = 10;
  constexpr int kCalls = 2000;
  double hit = 1e9, values = 1e9, miss = 1e9, loopback = 1e9, sqlite = 1e9, tlsHit = 1e9;
  double pgHit = 1e9, pgValues = 1e9;
  int shape = 0;
  for (int round = 0; round < kRounds; ++round) {
    if (pgServer) {
      pgHit = std::min(pgHit, PerCall(kCalls, [&](int) { call(pgClient, 6900, request); }));
      pgValues = std::min(pgValues, PerCall(kCalls, [&](int i) {
        call(pgClient, 6900, valueRequests[static_cast<std::size_t>(i) % valueRequests.size()]);
      }));
    }
    hit = std::min(hit, PerCall(kCalls, [&](int) { call(client, 6900, request); }));
    tlsHit = std::min(tlsHit, PerCall(kCalls, [&](int) { call(tlsClient, 6900, request); }));
    values = std::min(values, PerCall(kCalls, [&](int i) {
      call(client, 6900, valueRequests[static_cast<std::size_t>(i) % valueRequests.size()]);
    }));
    miss = std::min(miss, PerCall(200, [&](int) {
      call(client, 6900, SqlRequest("select vc_stock_name as n" + std::to_string(shape++) +
                                    " from viduzezad2..stockcodes where " + where));
    }));
    loopback = std::min(loopback, PerCall(kCalls, [&](int) { call(echoClient, 6900, request); }));
    sqlite = std::min(sqlite, PerCall(kCalls, [&](int) {
      sqlite3_exec(lum::mwdb::SqliteHandle(direct.Handle()), "begin", nullptr, nullptr, nullptr);
      while (sqlite3_step(st) == SQLITE_ROW) {
      }
      sqlite3_reset(st);
      sqlite3_exec(lum::mwdb::SqliteHandle(direct.Handle()), "commit", nullptr, nullptr, nullptr);
    }));
  }
  sqlite3_finalize(st);
  double floor = loopback + sqlite;

  std::printf("point query 6900, same text : %8.1f us\n", hit);
  std::printf("point query 6900, new values: %8.1f us\n", values);
  std::printf("point query 6900, new shape : %8.1f us\n", miss);
  std::printf("floor: loopback echo %.1f us + sqlite in-process %.1f us = %.1f us\n", loopback, sqlite, floor);
  std::printf("same text/floor: %.2f   new values/floor: %.2f   new shape/floor: %.2f\n", hit / floor,
              values / floor, miss / floor);
  using lum::bench::Row;
  Row("middleware", "6900 point query, same text", hit, "us", floor, lum::bench::RatioGoal(1.5));
  Row("middleware", "6900 point query, other values (shape hit)", values, "us", floor, lum::bench::RatioGoal(1.3));
  Row("middleware", "6900 point query, new shape (compiled)", miss, "us", floor);
  std::printf("point query 6900, same text, TLS: %.1f us (%.2f x plain TCP)\n", tlsHit, tlsHit / hit);
  Row("middleware", "6900 point query, same text, TLS (floor: plain TCP)", tlsHit, "us", hit,
      lum::bench::RatioGoal(1.3));
  Row("middleware", "floor: loopback echo", loopback, "us");
  Row("middleware", "floor: the SQL in SQLite in-process", sqlite, "us");
  {
    double busyHit = 1e9, busyLoopback = 1e9;
    BusyNeighbour neighbour;
    for (int round = 0; round < kRounds; ++round) {
      busyHit = std::min(busyHit, PerCall(kCalls, [&](int) { call(client, 6900, request); }));
      busyLoopback = std::min(busyLoopback, PerCall(kCalls, [&](int) { call(echoClient, 6900, request); }));
    }
    std::printf("beside a busy neighbour: point query 6900, same text %.1f us (%.2f x alone), loopback echo %.1f us\n",
                busyHit, busyHit / hit, busyLoopback);
    Row("middleware", "6900 point query, same text, beside a busy neighbour (floor: alone)", busyHit, "us", hit);
    Row("middleware", "floor: loopback echo, beside a busy neighbour", busyLoopback, "us");
  }
  if (pgServer) {
    std::printf("PostgreSQL backend: point query 6900, same text %.1f us (%.2f x SQLite), new values %.1f us "
                "(%.2f x SQLite)\n",
                pgHit, pgHit / hit, pgValues, pgValues / values);
    Row("middleware", "6900 point query, same text, PostgreSQL backend (floor: the SQLite backend)", pgHit, "us", hit);
    Row("middleware", "6900 point query, other values, PostgreSQL backend (floor: the SQLite backend)", pgValues, "us",
        values);
    constexpr int kCounted = 200;
    const std::uint64_t before = lum::mwdb::PostgresRoundTrips();
    for (int i = 0; i < kCounted; ++i) call(pgClient, 6900, valueRequests[static_cast<std::size_t>(i) % valueRequests.size()]);
    const double trips = static_cast<double>(lum::mwdb::PostgresRoundTrips() - before) / kCounted;
    std::printf("PostgreSQL backend: round trips to PostgreSQL per point query 6900: %.2f\n", trips);
    Row("middleware", "6900 point query, round trips to PostgreSQL per query", trips, "");
  }

  // The statement gate: a text a window sends (the host's security lookup),
  // served by a second middleware in protect mode on the same books, against
  // the same text with the gate off, and with other codes each time.
  {
    lum::mw::ServerOptions guarded = options;
    guarded.statements = lum::mw::StatementMode::Protect;
    lum::mw::Server gated(guarded);
    gated.Start();
    lum::TCommClient gatedClient;
    gatedClient.SetServer("127.0.0.1", gated.Port());
    gatedClient.SetCredentials(1001, "demo1001", 1);
    const std::string registered = SqlRequest(lum::StockQuery(code));
    std::vector<std::string> registeredValues;
    for (const auto& [c, x] : codes) registeredValues.push_back(SqlRequest(lum::StockQuery(c)));
    call(gatedClient, 6900, registered);
    double off = 1e9, on = 1e9, onValues = 1e9, offValues = 1e9;
    for (int round = 0; round < kRounds; ++round) {
      off = std::min(off, PerCall(kCalls, [&](int) { call(client, 6900, registered); }));
      offValues = std::min(offValues, PerCall(kCalls, [&](int i) {
        call(client, 6900, registeredValues[static_cast<std::size_t>(i) % registeredValues.size()]);
      }));
      on = std::min(on, PerCall(kCalls, [&](int) { call(gatedClient, 6900, registered); }));
      onValues = std::min(onValues, PerCall(kCalls, [&](int i) {
        call(gatedClient, 6900, registeredValues[static_cast<std::size_t>(i) % registeredValues.size()]);
      }));
    }
    std::printf("window's point query 6900: gate off %.1f us, gate on %.1f us (%.2f x); other values: gate off "
                "%.1f us, gate on %.1f us (%.2f x same text)\n",
                off, on, on / off, offValues, onValues, onValues / on);
    Row("middleware", "6900 window's point query, gate on (floor: gate off)", on, "us", off,
        lum::bench::RatioGoal(1.1));
    Row("middleware", "6900 window's point query, gate on, other values (floor: same text)", onValues, "us", on,
        lum::bench::RatioGoal(1.3));
    Row("middleware", "6900 window's point query, other values, gate on (floor: gate off)", onValues, "us",
        offValues);
    gated.Stop();
  }

  // Long `in` lists, other codes each time: milliseconds per request.
  const auto listRequest = [&](int n, int k) {
    std::string list;
    for (int i = 0; i < n; ++i) list += (i ? ",'" : "'") + std::to_string(9000000 + k * n + i) + "'";
    return SqlRequest("select n = count(*) from viduzezad2..stockcodes where vc_stock_code in (" + list + ",'" + code +
                      "')");
  };
  double list20k = 1e9, list200k = 1e9, pgList20k = 1e9;
  for (int k = 0; k < 3; ++k) {
    const std::string small = listRequest(20000, k);
    const std::string large = listRequest(200000, k);
    list20k = std::min(list20k, PerCall(1, [&](int) { call(client, 6900, small); }) / 1000);
    list200k = std::min(list200k, PerCall(1, [&](int) { call(client, 6900, large); }) / 1000);
    if (pgServer) pgList20k = std::min(pgList20k, PerCall(1, [&](int) { call(pgClient, 6900, small); }) / 1000);
  }
  std::printf("in list of 20,000 codes: %.1f ms, of 200,000 codes: %.1f ms\n", list20k, list200k);
  Row("middleware", "6900 in list of 20,000 codes, other codes each time", list20k, "ms");
  Row("middleware", "6900 in list of 200,000 codes, other codes each time", list200k, "ms");
  if (pgServer) {
    std::printf("PostgreSQL backend: in list of 20,000 codes: %.1f ms\n", pgList20k);
    Row("middleware", "6900 in list of 20,000 codes, PostgreSQL backend", pgList20k, "ms");
    pgServer->Stop();
  }

  // Bookings: kClients clients of kEach one-update batches each, on the
  // server at `port` (TLS with `tls`); per second.
  constexpr int kClients = 20;
  constexpr int kEach = 1000;
  std::atomic<int> errors{0};
  const auto bookings = [&](std::uint16_t port, const lum::TlsContext& tls) {
    std::atomic<int> failed{0};
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t)
      threads.emplace_back([&, t] {
        lum::TCommClient c;
        c.SetServer("127.0.0.1", port);
        c.SetCredentials(1001, "demo1001", 1);
        c.SetTls(tls);
        std::string update = SqlRequest(
            " SET transaction isolation level read uncommitted  begin transaction  update viduzezad2..branchasset set "
            "en_current_balance = en_current_balance + 0.01 where l_branch_id = " +
            std::to_string(-1000 - t) + " if @@error <> 0 rollback transaction else  commit transaction ");
        for (int i = 0; i < kEach; ++i) {
          c.Put(0, 6901, update.data(), static_cast<std::int32_t>(update.size()), 5);
          c.Get(60);
          if (c.Status() != 0 && failed++ == 0)
            std::fprintf(stderr, "booking failed (%s): %s\n", tls.IsSet() ? "TLS" : "plain TCP",
                         c.Status() == -1 ? c.ReplyData() : "business error");
        }
      });
    for (auto& t : threads) t.join();
    const double perSecond = kClients * kEach / std::chrono::duration<double>(Clock::now() - start).count();
    errors += failed;
    return perSecond;
  };
  const double perSecond = bookings(server.Port(), {});
  const int plainErrors = errors;
  const double tlsPerSecond =
      bookings(tlsServer->Port(), lum::TlsContext::Client((certs / "ca.pem").string()));
  double total = 0;
  {
    sqlite3_stmt* sum = nullptr;
    sqlite3_prepare_v2(lum::mwdb::SqliteHandle(direct.Handle()),
                       "select sum(en_current_balance) from viduzezad2__branchasset where l_branch_id <= -1000", -1,
                       &sum, nullptr);
    if (sqlite3_step(sum) == SQLITE_ROW) total = sqlite3_column_double(sum, 0);
    sqlite3_finalize(sum);
  }
  const double expected = 2 * kClients * kEach * 0.01;
  std::printf("bookings 6901: %d clients x %d, plain TCP %.0f per second, TLS %.0f per second (%.2f x), errors %d "
              "plain and %d TLS, total %.2f (expected %.2f) %s\n",
              kClients, kEach, perSecond, tlsPerSecond, tlsPerSecond / perSecond, plainErrors,
              errors.load() - plainErrors, total, expected,
              std::fabs(total - expected) < 0.005 ? "exact" : "WRONG");
  Row("middleware", "6901 one-update batches, 20 clients", perSecond, "/s");
  Row("middleware", "6901 one-update batches, 20 clients, TLS (floor: plain TCP)", tlsPerSecond, "/s", perSecond);
  tlsServer->Stop();
  server.Stop();
  fs::remove_all(dir);
  return errors == 0 ? 0 : 1;
}
