// The relay to the branch counters (1007 lines; 404, 405, 1508 packets) on
// the small demo: only the fund freezing window's requests reach a counter,
// a silent counter holds none of the pooled database connections, and the
// wait ends at the request's budget or when the server stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "books_fixture.h"
#include "middleware/counter/counter_server.h"
#include "middleware/db/demo_counter.h"
#include "middleware/db/schema.h"
#include "protocol/account_password.h"

namespace lum::mw::testing {
namespace {

using mwdb::Cur;
using Seconds = std::chrono::duration<double>;

constexpr const char* kKey = "relay-test-key";

// A counter that accepts connections and never answers.
class SilentCounter {
 public:
  SilentCounter() {
    listener_.Listen("127.0.0.1", 0);
    thread_ = std::thread([this] {
      while (!stop_) {
        FrameSocket s = listener_.Accept(DeadlineIn(0.05));
        if (!s.IsOpen()) continue;
        std::lock_guard lock(mutex_);
        held_.push_back(std::move(s));
        ++accepted_;
      }
    });
  }
  ~SilentCounter() {
    stop_ = true;
    thread_.join();
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(listener_.Port()); }
  int Accepted() const { return accepted_; }
  // Waits up to `seconds` for `n` connections; false when fewer came.
  bool AwaitConnections(int n, double seconds) const {
    const Deadline until = DeadlineIn(seconds);
    while (accepted_ < n && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return accepted_ >= n;
  }

 private:
  FrameListener listener_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::vector<FrameSocket> held_;
  std::thread thread_;
};

// A middleware on a fresh copy of the demo with the pool size and request
// budget of the test, and the counter account's figures as the window
// sends them.
class RelayBooks {
 public:
  RelayBooks(mwdb::Backend backend, int poolSize, double requestSeconds)
      : books_(WithCounterKey(backend), [&](ServerOptions& o) {
          o.poolSize = poolSize;
          o.requestSeconds = requestSeconds;
        }) {
    if (!books_.Ready()) return;
    account = mwdb::CounterDemoAccount(Db());
    mwdb::Statement q(Db(), "select w.vc_guest_no, w.l_depgroup_id, w.vc_client_no, w.vc_password, "
                            "w.l_department_no, d.vc_department_no from " + Cur("workgroup") + " w, " +
                                Cur("departmentinfo") + " d where d.l_department_no = w.l_department_no and "
                                "w.l_workgroup_id = ?");
    q.Bind(1, account);
    EXPECT_TRUE(q.Step()) << account;
    guest = q.Text(0);
    depgroup = std::to_string(q.Int(1));
    client = q.Text(2);
    password = DecodeAccountPassword(q.Text(3));
    department = std::to_string(q.Int(4));
    branch = q.Text(5);
    channel = static_cast<std::int16_t>(std::stoi(branch));
  }
  bool Ready() const { return books_.Ready(); }
  void Stop() { books_.Stop(); }
  mwdb::Conn* Db() const { return books_.Db(); }
  const fs::path& Dir() const { return books_.Dir(); }
  std::unique_ptr<TCommClient> Client() const { return books_.Client(); }
  // Every department's counter is at `address`.
  void PointCountersAt(const std::string& address) {
    mwdb::Statement ip(Db(), "update " + Cur("departmentinfo") + " set vc_ip = ?");
    ip.Bind(1, address).Run();
  }

  // The window's available-cash line and its journal line (first page), as
  // the window joins them; `code` and `pass` stand in for the branch code
  // and the password when given.
  std::string FundLine(const std::string& code = {}, const std::string& pass = {}) const {
    return "R||405|" + (code.empty() ? branch : code) + "||" + guest + "|" + depgroup + "|" +
           (pass.empty() ? password : pass) + "|1|3|" + department + "|";
  }
  std::string JournalLine(const std::string& rows = "100") const {
    return "R||404|" + branch + "||" + guest + "|" + depgroup + "|" + password + "||3|1||" + rows + "|" +
           department + "|";
  }
  // The window's fund packet of a "G" account (1508) and of the others (405).
  Fields FundPacket(bool g) const {
    Fields f = {{"version", "0"}, {"op_branch_no", branch}, {"op_entrust_way", "4"}};
    if (g) f.push_back({"identity_type", ""});
    f.push_back({"op_station", "texqddft"});
    if (g) f.push_back({"function_id", "1508"});
    f.insert(f.end(), {{"branch_no", branch}, {"fund_account", client}, {"password", password},
                       {"money_type", "0"}, {"sysdepartment", department}});
    return f;
  }
  // The window's journal packet of an account not marked "G".
  Fields JournalPacket() const {
    return {{"version", "0"},       {"op_branch_no", branch},   {"op_station", "texqddft"},
            {"op_entrust_way", "4"}, {"branch_no", branch},      {"fund_account", client},
            {"password", password}, {"money_type", ""},         {"query_direction", "1"},
            {"request_num", "100"}, {"position_str", ""},       {"sysdepartment", department}};
  }

  Answer Line(TCommClient& c, const std::string& address, const std::string& line) const {
    return lum::testing::Send(c, 0, 1007, {{"version", "1"}, {"Address", address}, {"Request", line}});
  }
  Answer Packet(TCommClient& c, std::int16_t function, const Fields& fields, int rows = 1) const {
    TPack p;
    auto& s = p.GetSection(0);
    s.SetRange(static_cast<int>(fields.size()), rows);
    for (const auto& f : fields) s.AddField(f.first);
    for (int r = 0; r < rows; ++r)
      for (const auto& f : fields) s.AddValue(f.second);
    return lum::testing::Exchange(c, channel, function, p);
  }

  std::int64_t account = 0;
  std::string guest, depgroup, client, password, department, branch;
  std::int16_t channel = 0;

 private:
  // The relay and the counter share the key; it is set before the server starts.
  static mwdb::Backend WithCounterKey(mwdb::Backend backend) {
    ::setenv("LUM_COUNTER_KEY", kKey, 1);
    return backend;
  }
  BooksServer books_;
};

Fields With(Fields fields, const std::string& name, const std::string& value) {
  for (auto& f : fields)
    if (f.first == name) f.second = value;
  return fields;
}

class Relay : public ::testing::TestWithParam<mwdb::Backend> {};

// Lines and packets the window never sends, each naming an account the
// operator may operate, are refused (1010) and reach no counter: the
// stand-in on SQLite sees no frame, a listening counter on PostgreSQL no
// connection. The window's own line and packet then pass.
TEST_P(Relay, OnlyTheWindowsRequestsReachTheCounter) {
  RelayBooks b(GetParam(), mwdb::kDefaultPoolSize, 30);
  if (!b.Ready()) GTEST_SKIP() << kNoPostgres;
  const bool sqlite = GetParam() == mwdb::Backend::SQLite;
  std::unique_ptr<counter::CounterServer> standIn;
  SilentCounter silent;
  std::string address = silent.Address();
  if (sqlite) {
    standIn = std::make_unique<counter::CounterServer>(b.Dir().string(), kKey);
    standIn->Start("127.0.0.1", 0);
    address = "127.0.0.1:" + std::to_string(standIn->Port());
  }
  b.PointCountersAt(address);
  auto c = b.Client();

  ASSERT_NE(std::stoi(b.branch), 101);  // the cases below name branch 0101 as another branch
  const std::string fundLine = b.FundLine();
  const struct {
    const char* what;
    std::string line;
  } lines[] = {
      {"another counter function", "R||406" + fundLine.substr(6)},
      {"a field more", fundLine + "X|"},
      {"a larger page", b.JournalLine("100000")},
      {"a line break in the password", b.FundLine({}, b.password + "\r\n")},
      {"another branch's code", b.FundLine("0101")},
      {"not a request", "A||Y|0||" + b.guest + "|" + b.depgroup + "|"},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.what);
    const Answer a = b.Line(*c, address, l.line);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(a.number, 1010) << a.text;
  }
  const struct {
    const char* what;
    std::int16_t function;
    Fields fields;
    int rows;
  } packets[] = {
      {"function_id of another function", 1508, With(b.FundPacket(true), "function_id", "9999"), 1},
      {"1508 without function_id", 1508, b.FundPacket(false), 1},
      {"the fund fields as a journal", 404, b.FundPacket(false), 1},
      {"a field more", 405, [&] { auto f = b.FundPacket(false); f.push_back({"en_occur_balance", "1"}); return f; }(), 1},
      {"two rows", 405, b.FundPacket(false), 2},
      {"another branch", 405, With(b.FundPacket(false), "branch_no", "0101"), 1},
      {"a department of another branch", 405, With(b.FundPacket(false), "sysdepartment", "1"), 1},
      {"a larger page", 404, With(b.JournalPacket(), "request_num", "100000"), 1},
      {"only the account and its password", 405, {{"fund_account", b.client}, {"password", b.password}}, 1},
  };
  for (const auto& p : packets) {
    SCOPED_TRACE(p.what);
    const Answer a = b.Packet(*c, p.function, p.fields, p.rows);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(a.number, 1010) << a.text;
  }
  EXPECT_EQ(silent.Accepted(), 0);
  if (!sqlite) return;
  EXPECT_EQ(standIn->FramesReceived(), 0);

  Answer a = b.Line(*c, address, fundLine);
  ASSERT_EQ(a.status, 0) << a.text;
  EXPECT_EQ(a.Get("Response").rfind("A||Y|", 0), 0u) << a.Get("Response");
  a = b.Packet(*c, 1508, b.FundPacket(true));
  ASSERT_EQ(a.status, 0) << a.text;
  EXPECT_FALSE(a.Get("enable_balance").empty());
  a = b.Packet(*c, 404, b.JournalPacket());
  EXPECT_EQ(a.status, 0) << a.text;
  EXPECT_GT(standIn->FramesReceived(), 0);
}

// With two pooled connections and three requests waiting for a silent
// counter, a sign-on and a deposit from other clients go through at once
// and book; each wait ends at the budget with the counter's refusal (1013).
TEST_P(Relay, ASilentCounterHoldsNoPooledConnection) {
  constexpr double kBudget = 3;
  RelayBooks b(GetParam(), 2, kBudget);
  if (!b.Ready()) GTEST_SKIP() << kNoPostgres;
  SilentCounter silent;
  b.PointCountersAt(silent.Address());
  const auto [project, account] = FirstOperableLink(b.Db());
  ASSERT_FALSE(project.empty());
  const auto balance = [&] {
    mwdb::Statement q(b.Db(), "select en_current_balance from " + Cur("projectgroup") + " where l_project_id = " +
                                  project + " and l_workgroup_id = " + account);
    return q.Step() ? q.Real(0) : 0;
  };
  const double before = balance();

  struct Waiting {
    std::thread thread;
    Answer answer;
    double seconds = 0;
  };
  std::vector<Waiting> waiting(3);
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    Waiting& w = waiting[i];
    w.thread = std::thread([&b, &w, i, address = silent.Address()] {
      auto c = b.Client();
      ASSERT_EQ(c->Connect(10), 0) << c->ErrorText();
      const auto start = Clock::now();
      w.answer = i == 2 ? b.Packet(*c, 405, b.FundPacket(false)) : b.Line(*c, address, b.FundLine());
      w.seconds = Seconds(Clock::now() - start).count();
    });
  }
  EXPECT_TRUE(silent.AwaitConnections(3, kBudget - 1)) << "requests waiting for a pooled connection";

  const auto start = Clock::now();
  auto signOn = b.Client();
  EXPECT_EQ(signOn->Connect(10), 0) << signOn->ErrorText();
  auto booking = b.Client();
  const Answer deposit =
      Call(*booking, 6356, {{"l_business_date", "0"}, {"l_project_id", project}, {"vc_contract_id", ""},
                            {"l_workgroup_id", account}, {"l_busin_flag", "20302"}, {"en_occur_balance", "100"},
                            {"l_order", "0"}, {"l_insert_flag", "1"}, {"vc_remark", "测试"}});
  const double others = Seconds(Clock::now() - start).count();
  EXPECT_EQ(deposit.status, 0) << deposit.text;
  EXPECT_DOUBLE_EQ(balance(), before + 100);
  EXPECT_LT(others, kBudget - 1) << "the others waited for the counter";

  for (Waiting& w : waiting) {
    w.thread.join();
    EXPECT_EQ(w.answer.number, 1013) << w.answer.text;
    EXPECT_EQ(w.answer.text, "营业部柜台[" + silent.Address() + "]无应答");
    EXPECT_LT(w.seconds, kBudget + 1);
  }
}

// A silent counter: the wait ends at the request's budget, on a line and
// on a packet alike; a server that stops ends it at once.
TEST_P(Relay, TheWaitEndsAtTheBudgetOrWhenTheServerStops) {
  constexpr double kBudget = 1.5;
  SilentCounter silent;
  {
    RelayBooks b(GetParam(), mwdb::kDefaultPoolSize, kBudget);
    if (!b.Ready()) GTEST_SKIP() << kNoPostgres;
    b.PointCountersAt(silent.Address());
    auto c = b.Client();
    for (const bool line : {true, false}) {
      SCOPED_TRACE(line ? "line" : "packet");
      const auto start = Clock::now();
      const Answer a = line ? b.Line(*c, silent.Address(), b.FundLine()) : b.Packet(*c, 404, b.JournalPacket());
      const double seconds = Seconds(Clock::now() - start).count();
      EXPECT_EQ(a.number, 1013) << a.text;
      EXPECT_GE(seconds, kBudget - 0.2);
      EXPECT_LT(seconds, kBudget + 1);
    }
  }
  RelayBooks b(GetParam(), mwdb::kDefaultPoolSize, 30);
  b.PointCountersAt(silent.Address());
  const int connections = silent.Accepted();
  std::thread waiting([&b, address = silent.Address()] {
    auto c = b.Client();
    const Answer a = b.Line(*c, address, b.FundLine());
    EXPECT_NE(a.status, 0);
  });
  EXPECT_TRUE(silent.AwaitConnections(connections + 1, 5));
  const auto start = Clock::now();
  b.Stop();
  EXPECT_LT(Seconds(Clock::now() - start).count(), 2);
  waiting.join();
}

INSTANTIATE_TEST_SUITE_P(Backends, Relay, ::testing::Values(mwdb::Backend::SQLite, mwdb::Backend::PostgreSQL),
                         [](const auto& info) {
                           return std::string(info.param == mwdb::Backend::SQLite ? "SQLite" : "PostgreSQL");
                         });

}  // namespace
}  // namespace lum::mw::testing
