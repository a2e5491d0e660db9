// One booking (6309 position change, 6356 cash movement) from one client
// against its floor, measured in one run:
//
//   booking        the request through the middleware on 127.0.0.1
//   floor          the same statements run in-process in one write
//                  transaction, each prepared once, plus a loopback echo of
//                  the same request and reply bytes
//
// The statements are not written out here: one booking of each kind is run
// through the server first with every SQLite connection of the process
// traced, and the statements it ran (with their values) are replayed. A
// query run again with the same values inside the transaction is replayed
// once: that is what the transaction already knows. The replay runs twice:
// through the storage interface the functions use (mwdb::Statement,
// Transaction), and straight on the engine (sqlite3_stmt kept per text), to
// show what the interface costs.
//
// `--trace` prints the statements of each booking kind and ends; `--profile`
// books five more rounds through the server alone (for callgrind) and ends.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "host/comm_client.h"
#include "middleware/db/database.h"
#include "middleware/db/sql.h"
#include "middleware/db/sqlite_storage.h"
#include "middleware/server/functions/business_functions.h"
#include "middleware/server/server.h"
#include "protocol/error.h"
#include "protocol/packet.h"
#include "protocol/socket.h"
#include "report.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Fields = std::vector<std::pair<std::string, std::string>>;

// ---- the statements of one booking, as traced ----

using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

struct Traced {
  std::string sql;                 // the text as prepared, with its ? marks
  std::map<int, Value> values;     // bound values by parameter number
  std::int64_t firstResult = 0;    // column 0 of the first row (serials)
  bool hasResult = false;
};

std::mutex traceMutex;
std::atomic<bool> tracing{false};
std::vector<Traced> trace;

// Reads the literal SQLite put in place of a parameter at `p` of an
// expanded text; advances `p` past it.
Value ReadLiteral(const char*& p) {
  if (*p == '\'') {
    std::string text;
    for (++p; *p; ++p) {
      if (*p == '\'') {
        if (p[1] != '\'') break;
        ++p;
      }
      text += *p;
    }
    if (*p) ++p;
    return text;
  }
  if (std::strncmp(p, "NULL", 4) == 0) {
    p += 4;
    return std::monostate{};
  }
  const char* start = p;
  bool real = false;
  while (*p && (std::isdigit(static_cast<unsigned char>(*p)) || std::strchr("+-.eE", *p))) {
    if (!std::isdigit(static_cast<unsigned char>(*p)) && *p != '-' && *p != '+') real = true;
    ++p;
  }
  const std::string number(start, p);
  if (real) return std::stod(number);
  return static_cast<std::int64_t>(std::stoll(number));
}

// Walks the prepared text and its expanded form side by side and collects
// the value of each parameter.
std::map<int, Value> ValuesOf(const char* sql, const char* expanded) {
  std::map<int, Value> values;
  int next = 1;
  const char* a = sql;
  const char* b = expanded;
  while (*a && *b) {
    if (*a == '\'') {  // a literal of the text: the same in both
      do {
        ++a, ++b;
      } while (*a && *a != '\'');
      if (*a) ++a, ++b;
      continue;
    }
    if (*a != '?') {
      ++a, ++b;
      continue;
    }
    ++a;
    int index = 0;
    while (std::isdigit(static_cast<unsigned char>(*a))) index = index * 10 + (*a++ - '0');
    if (index == 0) index = next;
    next = std::max(next, index + 1);
    values[index] = ReadLiteral(b);
  }
  return values;
}

int TraceStatement(unsigned kind, void*, void* p, void* x) {
  if (!tracing) return 0;
  auto* st = static_cast<sqlite3_stmt*>(p);
  std::lock_guard lock(traceMutex);
  if (kind == SQLITE_TRACE_STMT) {
    const char* text = static_cast<const char*>(x);
    if (std::strncmp(text, "--", 2) == 0) return 0;  // a trigger's body
    char* expanded = sqlite3_expanded_sql(st);
    trace.push_back({sqlite3_sql(st), ValuesOf(sqlite3_sql(st), expanded ? expanded : ""), 0, false});
    sqlite3_free(expanded);
  } else if (kind == SQLITE_TRACE_ROW && !trace.empty() && !trace.back().hasResult &&
             trace.back().sql == sqlite3_sql(st) && sqlite3_column_count(st) > 0) {
    trace.back().firstResult = sqlite3_column_int64(st, 0);
    trace.back().hasResult = true;
  }
  return 0;
}

int InstallTrace(sqlite3* db, const char**, const void*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, TraceStatement, nullptr);
  return SQLITE_OK;
}

bool IsTransactionControl(const std::string& sql) {
  std::string head;
  for (char c : sql.substr(0, 8)) head += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head.rfind("begin", 0) == 0 || head.rfind("commit", 0) == 0 || head.rfind("rollback", 0) == 0 ||
         head.rfind("end", 0) == 0;
}

bool IsQuery(const std::string& sql) {
  std::size_t i = sql.find_first_not_of(" \t\n");
  return i != std::string::npos && (sql.compare(i, 6, "select") == 0 || sql.compare(i, 6, "SELECT") == 0);
}

// The replayable statements of one traced booking: transaction control
// left out (the replay opens and commits its own), queries run again with
// the same values kept once. A serial read with max(l_serial_no) is marked:
// the replay binds its own answer + 1 where the booking bound the traced one.
struct Replay {
  struct Step {
    std::string sql;
    std::map<int, Value> values;
    bool serial = false;             // a max(l_serial_no) read
    std::int64_t tracedNext = 0;     // its traced answer + 1
  };
  std::vector<Step> steps;
  std::size_t traced = 0;  // statements the booking ran, transaction control included
};

Replay Reduce(const std::vector<Traced>& all) {
  Replay r;
  r.traced = all.size();
  std::vector<std::pair<std::string, std::map<int, Value>>> seen;
  for (const auto& t : all) {
    if (IsTransactionControl(t.sql)) continue;
    if (IsQuery(t.sql)) {
      auto key = std::make_pair(t.sql, t.values);
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      seen.push_back(std::move(key));
    }
    Replay::Step s{t.sql, t.values, t.sql.find("max(l_serial_no)") != std::string::npos, t.firstResult + 1};
    r.steps.push_back(std::move(s));
  }
  return r;
}

// Values with the traced serials replaced by this run's.
const Value& Live(const Value& v, const std::map<std::int64_t, std::int64_t>& serials, Value& scratch) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) {
    auto it = serials.find(*i);
    if (it != serials.end()) {
      scratch = it->second;
      return scratch;
    }
  }
  return v;
}

// One booking's statements through the storage interface.
void ReplayInterface(lum::mwdb::Conn* db, const Replay& r) {
  std::map<std::int64_t, std::int64_t> serials;
  lum::mwdb::Transaction tx(db);
  for (const auto& step : r.steps) {
    lum::mwdb::Statement st(db, step.sql);
    Value scratch;
    for (const auto& [index, v] : step.values) {
      const Value& live = Live(v, serials, scratch);
      if (const auto* i = std::get_if<std::int64_t>(&live)) st.Bind(index, *i);
      else if (const auto* d = std::get_if<double>(&live)) st.Bind(index, *d);
      else if (const auto* s = std::get_if<std::string>(&live)) st.Bind(index, *s);
      else st.BindNull(index);
    }
    if (step.serial) {
      serials[step.tracedNext] = (st.Step() ? st.Int(0) : 0) + 1;
    } else {
      while (st.Step()) {
      }
    }
  }
  tx.Commit();
}

// The same straight on SQLite: one sqlite3_stmt per text, prepared once.
class Engine {
 public:
  explicit Engine(sqlite3* db) : db_(db) {
    begin_ = Prepare("BEGIN IMMEDIATE");
    commit_ = Prepare("COMMIT");
  }
  ~Engine() {
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
  }
  void Run(const Replay& r) {
    std::map<std::int64_t, std::int64_t> serials;
    Step(begin_);
    for (const auto& step : r.steps) {
      sqlite3_stmt* st = statements_[step.sql];
      if (st == nullptr) st = statements_[step.sql] = Prepare(step.sql);
      Value scratch;
      for (const auto& [index, v] : step.values) {
        const Value& live = Live(v, serials, scratch);
        if (const auto* i = std::get_if<std::int64_t>(&live)) sqlite3_bind_int64(st, index, *i);
        else if (const auto* d = std::get_if<double>(&live)) sqlite3_bind_double(st, index, *d);
        else if (const auto* s = std::get_if<std::string>(&live))
          sqlite3_bind_text(st, index, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
        else sqlite3_bind_null(st, index);
      }
      int rc = sqlite3_step(st);
      if (step.serial) serials[step.tracedNext] = (rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0) + 1;
      while (rc == SQLITE_ROW) rc = sqlite3_step(st);
      if (rc != SQLITE_DONE) throw lum::Error(std::string("replay: ") + sqlite3_errmsg(db_) + ": " + step.sql);
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
    }
    Step(commit_);
  }

 private:
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
      throw lum::Error(std::string("prepare: ") + sqlite3_errmsg(db_));
    return st;
  }
  void Step(sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) throw lum::Error(std::string("replay: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* begin_;
  sqlite3_stmt* commit_;
  std::map<std::string, sqlite3_stmt*> statements_;
};

// ---- requests and the loopback echo ----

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

struct Target {
  std::string project, account, holder, seat, exchange, code;
};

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

// Answers every frame with the reply of its function (fixed bytes).
class EchoServer {
 public:
  explicit EchoServer(std::map<std::int32_t, std::string> replies) : replies_(std::move(replies)) {
    listener_.Listen("127.0.0.1", 0);
    thread_ = std::thread([this] {
      try {
        lum::FrameSocket s = listener_.Accept(lum::DeadlineIn(10));
        lum::Frame f;
        while (!stop_ && s.Receive(f, lum::DeadlineIn(10))) {
          lum::FrameHeader h = f.header;
          const bool signOn = f.header.kind == lum::FrameKind::SignOn;
          h.kind = signOn ? lum::FrameKind::SignOnReply : lum::FrameKind::Reply;
          h.status = 0;
          s.Send(h, signOn ? std::string() : replies_[f.header.function], lum::DeadlineIn(10));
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
  std::map<std::int32_t, std::string> replies_;
  lum::FrameListener listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void Call(lum::TCommClient& c, std::int16_t fn, const std::string& request) {
  c.Put(1, fn, request.data(), static_cast<std::int32_t>(request.size()), 5);
  c.Get(60);
  if (c.Status() != 0) throw lum::Error(std::to_string(fn) + ": status " + std::to_string(c.Status()));
}

// Wall and processor time (the whole process: client, server and echo
// threads alike) per booking, in microseconds.
struct Cost {
  double wall = 1e9, cpu = 1e9;
  void Best(const Cost& c) {
    wall = std::min(wall, c.wall);
    cpu = std::min(cpu, c.cpu);
  }
};

double ProcessSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Over `n` bookings: f(target, which) for each target in turn, the
// increase and then the decrease.
template <typename F>
Cost PerBooking(int n, std::size_t targets, F&& f) {
  const auto start = Clock::now();
  const double cpu = ProcessSeconds();
  for (int i = 0; i < n; ++i) f(static_cast<std::size_t>(i / 2) % targets, static_cast<std::size_t>(i % 2));
  return {std::chrono::duration<double, std::micro>(Clock::now() - start).count() / n,
          (ProcessSeconds() - cpu) * 1e6 / n};
}

}  // namespace

int main(int argc, char** argv) {
  const bool traceOnly = argc > 1 && std::strcmp(argv[1], "--trace") == 0;
  const bool profileOnly = argc > 1 && std::strcmp(argv[1], "--profile") == 0;
  const fs::path dir = fs::temp_directory_path() / ("booking-floor-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  try {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(InstallTrace));
    {
      auto db = lum::mwdb::Database::Open(dir.string(), true);
      lum::mwdb::CreateSchema(db);
      lum::mwdb::GenerateDemo(db, {});
    }
    auto db = lum::mwdb::Database::Open(dir.string());
    // One position with enough quantity on each active account, as the
    // business benchmark books them; the client goes through them in turn.
    std::vector<Target> targets;
    {
      lum::mwdb::Statement q(db.Handle(),
                             "select l_project_id, l_workgroup_id, vc_stockholder_id, vc_bind_seat, c_exchange_type, "
                             "vc_stock_code from viduzezad2__groupholderstock where l_current_amount - "
                             "l_frozen_amount >= 1000 and c_bs = '' and l_workgroup_id in (select l_workgroup_id "
                             "from viduzezad2__workgroup where c_workgroup_status = '1') group by l_workgroup_id");
      while (q.Step()) targets.push_back({q.Text(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5)});
      if (targets.empty()) throw lum::Error("the demo has no position to book on");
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
    client.Connect(10);

    // Per kind, per target: the increase and the decrease, each with the
    // statements it ran.
    struct Kind {
      std::int16_t fn;
      std::vector<std::array<std::string, 2>> requests;
      std::vector<std::array<Replay, 2>> replays;
      std::string reply;
    };
    std::vector<Kind> kinds = {{6309, {}, {}, {}}, {6356, {}, {}, {}}};
    for (const auto& t : targets) {
      kinds[0].requests.push_back({Request(Position(t, true)), Request(Position(t, false))});
      kinds[1].requests.push_back({Request(Cash(t, true)), Request(Cash(t, false))});
    }
    for (auto& k : kinds) {
      for (const auto& pair : k.requests) {
        k.replays.emplace_back();
        for (std::size_t i = 0; i < 2; ++i) {
          {
            std::lock_guard lock(traceMutex);
            trace.clear();
          }
          tracing = true;
          Call(client, k.fn, pair[i]);
          tracing = false;
          std::lock_guard lock(traceMutex);
          k.replays.back()[i] = Reduce(trace);
          if (traceOnly && k.replays.size() == 1) {
            std::printf("== %d, request %zu: %zu statements, %zu replayed\n", k.fn, i, trace.size(),
                        k.replays.back()[i].steps.size());
            for (const auto& s : trace) std::printf("  %s\n", s.sql.c_str());
          }
        }
      }
      k.reply.assign(client.ReplyData(), static_cast<std::size_t>(client.ReplySize()));
    }
    std::printf("%zu targets (accounts), each booked up and down in turn\n", targets.size());
    if (profileOnly) {  // bookings through the server only, for a profiler
      for (int pass = 0; pass < 5; ++pass)
        for (const auto& k : kinds)
          for (const auto& pair : k.requests)
            for (const auto& r : pair) Call(client, k.fn, r);
    }
    if (traceOnly || profileOnly) {
      server.Stop();
      fs::remove_all(dir);
      return 0;
    }

    EchoServer echo({{6309, kinds[0].reply}, {6356, kinds[1].reply}});
    lum::TCommClient echoClient;
    echoClient.SetServer("127.0.0.1", echo.Port());
    echoClient.SetCredentials(1001, "demo1001", 1);
    echoClient.Connect(10);
    Engine engine(lum::mwdb::SqliteHandle(db.Handle()));

    // Rounds of each measurement in turn; the best round of each counts, so
    // load from other processes weighs on every figure alike.
    constexpr int kRounds = 6;
    const int bookings = static_cast<int>(targets.size()) * 2 * 10;
    struct Figures {
      Cost booking, interface, engine, echo;
    };
    std::vector<Figures> figures(kinds.size());
    const std::size_t n = targets.size();
    for (int round = 0; round < kRounds; ++round) {
      for (std::size_t k = 0; k < kinds.size(); ++k) {
        auto& f = figures[k];
        const Kind& kind = kinds[k];
        f.booking.Best(PerBooking(bookings, n, [&](std::size_t t, std::size_t i) {
          Call(client, kind.fn, kind.requests[t][i]);
        }));
        f.interface.Best(PerBooking(bookings, n, [&](std::size_t t, std::size_t i) {
          ReplayInterface(db.Handle(), kind.replays[t][i]);
        }));
        f.engine.Best(PerBooking(bookings, n, [&](std::size_t t, std::size_t i) { engine.Run(kind.replays[t][i]); }));
        f.echo.Best(PerBooking(bookings, n, [&](std::size_t t, std::size_t i) {
          Call(echoClient, kind.fn, kind.requests[t][i]);
        }));
      }
    }
    server.Stop();
    using lum::bench::Row;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      const auto& f = figures[k];
      const std::string fn = std::to_string(kinds[k].fn);
      std::size_t traced = 0, replayed = 0;
      for (const auto& pair : kinds[k].replays)
        for (const auto& r : pair) traced += r.traced, replayed += r.steps.size();
      const double perBooking = static_cast<double>(2 * n);
      std::printf("%s: %.1f statements a booking (transaction control included), %.1f replayed\n", fn.c_str(),
                  static_cast<double>(traced) / perBooking, static_cast<double>(replayed) / perBooking);
      for (const char* what : {"wall", "processor"}) {
        const bool wall = what[0] == 'w';
        auto pick = [&](const Cost& c) { return wall ? c.wall : c.cpu; };
        const double floor = pick(f.interface) + pick(f.echo);
        std::printf("  %-9s booking %7.1f us; floor %7.1f us = statements through the interface %7.1f us (on the "
                    "engine %7.1f us) + loopback echo %6.1f us; booking / floor %.2f\n",
                    what, pick(f.booking), floor, pick(f.interface), pick(f.engine), pick(f.echo),
                    pick(f.booking) / floor);
        const std::string suffix = wall ? "" : ", processor time";
        Row("bookings", fn + " booking, 1 client" + suffix, pick(f.booking), "us", floor,
            lum::bench::RatioGoal(2));
        Row("bookings", "floor: " + fn + " statements in-process, storage interface" + suffix, pick(f.interface),
            "us");
        Row("bookings", "floor: " + fn + " statements in-process, SQLite directly" + suffix, pick(f.engine), "us");
        Row("bookings", "floor: " + fn + " loopback echo" + suffix, pick(f.echo), "us");
      }
    }
    fs::remove_all(dir);
    return 0;
  } catch (const lum::Error& e) {
    std::fprintf(stderr, "booking_floor_bench: %s\n", e.what());
    fs::remove_all(dir);
    return 1;
  }
}
