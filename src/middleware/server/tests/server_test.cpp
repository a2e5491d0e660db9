/*
 * End-to-end tests of the middleware server, run on each backend through a parameterised fixture.
 * One server per backend, on freshly generated demo books, is made lazily and shared by the
 * suite's tests. Tests reach it through the protocol client or through raw frame sockets. They
 * also start extra servers with tuned options whose log lines they collect, or launch a whole
 * process for signals and descriptor limits. The statement gate is off on these servers, so the
 * texts are free SQL, checked by the object allow-list.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "host/comm_client.h"
#include "middleware/db/database.h"
#include "middleware/db/tests/pg_test_database.h"
#include "serve_process.h"
#include "middleware/server/server.h"
#include "client_call.h"
#include "middleware_fixture.h"
#include "protocol/constants.h"
#include "protocol/error.h"
#include "protocol/packet.h"
#include "protocol/socket.h"

namespace lum::mw {
namespace {

namespace fs = std::filesystem;

using lum::testing::Answer;

// The suite's demo books on one backend and the server on them, made at
// the first test of that backend and kept for the others.
struct SuiteBooks {
  // Set only for SQLite, so the destructor removes it only there; named by process id so that runs
  // side by side do not share it.
  fs::path dir;  // SQLite
  // Set only for PostgreSQL, and owns that test database for the suite's lifetime.
  std::unique_ptr<mwdb::testing::PgTestDatabase> pg;
  // Where the books are; extra servers and the direct queries of the tests open the same place.
  mwdb::ConnectionDescription where;
  std::unique_ptr<Server> server;

  explicit SuiteBooks(mwdb::Backend backend) {
    if (backend == mwdb::Backend::PostgreSQL) {
      pg = std::make_unique<mwdb::testing::PgTestDatabase>();
      where = pg->Description();
    } else {
      dir = fs::temp_directory_path() / ("mwserver-" + std::to_string(::getpid()));
      // A directory left behind by an earlier run with the same process id is removed first.
      fs::remove_all(dir);
      where.directory = dir.string();
    }
    {
      // Opened only to create the schema and the demo rows, and closed at the end of the block
      // before the server opens the books.
      auto db = mwdb::Database::Open(where, true);
      mwdb::CreateSchema(db);
      mwdb::GenerateDemo(db, {});
    }
    ServerOptions o;
    o.where = where;
    o.log = false;
    // These tests are of the transport, the limits and the object allow-list:
    // their texts are their own, not the module's (the gate has its own tests).
    o.statements = StatementMode::Off;
    // Their refused sign-ons add up over the suite; the password throttle
    // has its own test, on a server of its own.
    o.passwords.failures = 1000;
    server = std::make_unique<Server>(o);
    RegisterBuiltinFunctions(*server);
    server->Start();
  }
  ~SuiteBooks() {
    // The server stops before its database is dropped or its directory removed.
    server.reset();
    pg.reset();
    if (!dir.empty()) fs::remove_all(dir);
  }
};

// Every test runs on both backends: SQLite, and PostgreSQL when LUM_TEST_PG
// names a cluster. Tests of what only a whole process shows stay on SQLite.
class MiddlewareTest : public ::testing::TestWithParam<mwdb::Backend> {
 protected:
  void SetUp() override {
    // PostgreSQL tests run only when a cluster is available; otherwise each of them is skipped.
    if (GetParam() == mwdb::Backend::PostgreSQL && !mwdb::testing::PgTestDatabase::Available())
      GTEST_SKIP() << mwdb::testing::PgTestDatabase::kSkip;
    auto& books = (*suites_)[GetParam()];
    // The first test on a backend builds its books and later tests reuse them, so rows changed by
    // one test are seen by the next.
    if (!books) books = std::make_unique<SuiteBooks>(GetParam());
    books_ = books.get();
    server_ = books_->server.get();
  }
  // The map is freed at suite end, which stops both servers and removes their books.
  static void SetUpTestSuite() { suites_ = new std::map<mwdb::Backend, std::unique_ptr<SuiteBooks>>(); }
  static void TearDownTestSuite() {
    delete suites_;
    suites_ = nullptr;
  }

  bool OnSqlite() const { return GetParam() == mwdb::Backend::SQLite; }

  static std::unique_ptr<TCommClient> Client(std::int32_t op = 1001, const std::string& pw = "demo1001") {
    // Defaults to the demo operator 1001, its demo password and station 1.
    auto c = std::make_unique<TCommClient>();
    c->SetServer("127.0.0.1", server_->Port());
    c->SetCredentials(op, pw, 1);
    return c;
  }

  static Answer Call(TCommClient& c, std::int16_t fn, const std::vector<std::pair<std::string, std::string>>& fields) {
    // The SQL services 6900 and 6901 go with 0 as Send's second argument, every other function
    // with 1.
    return lum::testing::Send(c, fn == 6900 || fn == 6901 ? 0 : 1, fn, fields);
  }

  // The text travels in the one field SqlStr.
  static Answer Sql(TCommClient& c, std::int16_t fn, const std::string& sql) { return Call(c, fn, {{"SqlStr", sql}}); }

  static std::vector<std::pair<std::string, std::string>> Log6105(const std::string& password, const std::string& detail) {
    // A 6105 request for operator 1001. The password field is checked against the signed-on
    // operator's, and tx_detail is the value the tests count in viduzezad2__oplog afterwards.
    return {{"version", "1"},        {"l_op_code", "1001"},     {"vc_op_password", password},
            {"l_station_no", "1"},   {"l_branch_id", "1"},      {"l_project_id", "0"},
            {"l_workgroup_id", "0"}, {"l_busin_flag", "13616"}, {"tx_detail", detail},
            {"vc_summary", "测试"}};
  }

  static void SendSignOn(FrameSocket& s, std::int32_t op, const std::string& password) {
    // One row of three fields in a SignOn frame. The reply is not read, so a test can look at it
    // itself or watch the connection close.
    TPack p;
    auto& sec = p.GetSection(0);
    sec.SetRange(3, 1);
    sec.AddField("l_op_code");
    sec.AddField("vc_op_password");
    sec.AddField("l_station_no");
    sec.AddValue(op);
    sec.AddValue(password);
    sec.AddValue(1);
    FrameHeader h;
    h.kind = FrameKind::SignOn;
    h.requestId = 1;
    s.Send(h, p.Bytes(), DeadlineIn(5));
  }

  // A raw connection signed on as the demo operator.
  static FrameSocket SignedOn(std::uint16_t port, std::int32_t op = 1001, const std::string& password = "demo1001") {
    FrameSocket s = FrameSocket::Connect("127.0.0.1", port, DeadlineIn(5));
    SendSignOn(s, op, password);
    Frame reply;
    // Throws unless a reply with status 0 arrives within 10 s.
    if (!s.Receive(reply, DeadlineIn(10)) || reply.header.status != 0) throw Error("sign-on failed");
    return s;
  }

  // One SQL request over a raw connection; the reply frame.
  static Frame RawSql(FrameSocket& s, std::int32_t fn, const std::string& sql, double wait = 20) {
    // requestId is fixed at 7, and the next frame received is taken as the reply; `wait` is
    // seconds.
    TPack p;
    p.GetSection(0).SetRange(1, 1);
    p.GetSection(0).AddField("SqlStr");
    p.GetSection(0).AddValue(sql);
    FrameHeader h;
    h.function = fn;
    h.requestId = 7;
    s.Send(h, p.Bytes(), DeadlineIn(5));
    Frame reply;
    if (!s.Receive(reply, DeadlineIn(wait))) throw Error("no reply in time");
    return reply;
  }

  static std::string ErrorInfo(const Frame& f) {
    // Reads error_info from section 0 of the reply payload.
    TUnpack u;
    u.Open(f.payload.data(), static_cast<std::int64_t>(f.payload.size()));
    return u.GetSection(0).FieldByName(std::string("error_info")).AsString();
  }

  // A second server on the same database with its own settings, logging into `log`.
  struct Extra {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::unique_ptr<Server> server;  // last: stops before the log it writes to goes

    std::string Log() {
      // Joined under the mutex, since the server may still be logging.
      std::lock_guard lock(mutex);
      std::string all;
      for (const auto& l : lines) all += l + "\n";
      return all;
    }
  };
  static std::unique_ptr<Extra> StartServer(const std::function<void(ServerOptions&)>& tune) {
    // Starts from the suite's books with the gate off; `tune` runs last, so it can change any
    // option.
    auto extra = std::make_unique<Extra>();
    ServerOptions o;
    o.where = books_->where;
    o.statements = StatementMode::Off;
    Extra* e = extra.get();
    // Captures the Extra by pointer, which stays valid while the Extra owns the server.
    o.logTo = [e](const std::string& line) {
      std::lock_guard lock(e->mutex);
      e->lines.push_back(line);
    };
    tune(o);
    extra->server = std::make_unique<Server>(o);
    RegisterBuiltinFunctions(*extra->server);
    extra->server->Start();
    return extra;
  }

  // Runs one statement of the storage seam on the suite's database.
  static void Exec(const std::string& sql) {
    // Opens a connection of its own for each call; a failing statement fails the test and names
    // the text.
    auto db = mwdb::Database::Open(books_->where);
    ASSERT_NO_THROW(mwdb::Exec(db.Handle(), sql)) << sql;
  }

  // The first column of the first row of a query of the storage seam on the suite's database.
  static std::int64_t Count(const std::string& sql) {
    auto db = mwdb::Database::Open(books_->where);
    // -1 when the query yields no value.
    return mwdb::QueryInt(db.Handle(), sql).value_or(-1);
  }

  // A query that runs for minutes unless interrupted.
  static constexpr const char* kLongQuery =
      "select n = count(*) from viduzezad2..stockcodes a, viduzezad2..stockcodes b, viduzezad2..stockcodes c, "
      "viduzezad2..stockcodes d, viduzezad2..stockcodes e";

  // Shared by all tests; SetUp points books_ and server_ at the running backend's.
  static std::map<mwdb::Backend, std::unique_ptr<SuiteBooks>>* suites_;
  static SuiteBooks* books_;  // the running test's
  static Server* server_;
};

// Resident memory of this process, in bytes.
std::int64_t ResidentBytes() {
  std::ifstream in("/proc/self/statm");
  std::int64_t pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

std::map<mwdb::Backend, std::unique_ptr<SuiteBooks>>* MiddlewareTest::suites_ = nullptr;
SuiteBooks* MiddlewareTest::books_ = nullptr;
Server* MiddlewareTest::server_ = nullptr;

TEST_P(MiddlewareTest, SignOnRefusalsReadAndTakeTheSame) {
  struct Case {
    std::int32_t op;
    const char* password;
  } cases[] = {{1001, "wrong"}, {999999, "demo1001"}, {1009, "demo1009"}, {1001, ""}, {999998, ""}};
  std::vector<double> wrong, unknown;
  // Three rounds give 6 timings for operator 1001 and 9 for the others, so the medians taken are
  // wrong[3] and unknown[4].
  for (int round = 0; round < 3; ++round) {
    for (const auto& c : cases) {
      auto client = Client(c.op, c.password);
      const auto start = std::chrono::steady_clock::now();
      // -1 is a refused connect, and every refusal must read the same text.
      EXPECT_EQ(client->Connect(5), -1) << c.op << c.password;
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_EQ(client->ErrorText(), "签到失败: 操作员代码或密码错误") << c.op;
      (c.op == 1001 ? wrong : unknown).push_back(s);
    }
  }
  // Every refusal costs one password hash: an unknown or inactive operator
  // answers no faster than a wrong password.
  std::sort(wrong.begin(), wrong.end());
  std::sort(unknown.begin(), unknown.end());
  // Allowing for noise, the median unknown refusal must take more than half the median
  // wrong-password one.
  EXPECT_GT(unknown[unknown.size() / 2], 0.5 * wrong[wrong.size() / 2]);
}

TEST_P(MiddlewareTest, FiveFailedSignOnsCloseTheConnection) {
  FrameSocket s = FrameSocket::Connect("127.0.0.1", server_->Port(), DeadlineIn(5));
  // Each wrong password gets a SignOnReply with status 1 on the same connection.
  for (int attempt = 1; attempt <= 5; ++attempt) {
    SendSignOn(s, 1001, "wrong" + std::to_string(attempt));
    Frame reply;
    ASSERT_TRUE(s.Receive(reply, DeadlineIn(5))) << attempt;
    EXPECT_EQ(reply.header.kind, FrameKind::SignOnReply);
    EXPECT_EQ(reply.header.status, 1);
  }
  Frame more;
  EXPECT_THROW(s.Receive(more, DeadlineIn(5)), Error);  // closed after the fifth
  // Fewer failures leave the connection open for the right password.
  FrameSocket t = FrameSocket::Connect("127.0.0.1", server_->Port(), DeadlineIn(5));
  // After a single failure, the right password still signs on and a query runs.
  SendSignOn(t, 1001, "wrong");
  Frame reply;
  ASSERT_TRUE(t.Receive(reply, DeadlineIn(5)));
  EXPECT_EQ(reply.header.status, 1);
  SendSignOn(t, 1001, "demo1001");
  ASSERT_TRUE(t.Receive(reply, DeadlineIn(5)));
  EXPECT_EQ(reply.header.status, 0);
  EXPECT_EQ(RawSql(t, 6900, "select n = 1").header.status, 0);
}

TEST_P(MiddlewareTest, QueryAnswersRowsAndStatementsChangeData) {
  auto client = Client();
  TCommClient& c = *client;
  // One text of three statements; the isolation settings around the select leave one section with
  // one row.
  Answer q = Sql(c, 6900,
                 "set transaction isolation level read uncommitted  select l_init_date, iCount = 1 from "
                 "viduzezad2..systeminfo  set transaction isolation level read committed ");
  ASSERT_EQ(q.status, 0) << q.text;
  auto& s = q.reply->GetSection(0);
  EXPECT_EQ(s.RowCount(), 1);
  EXPECT_EQ(s.FieldByName("iCount").AsInteger(), 1);

  // The doubled quote stores a single one, as the read-back shows.
  Answer w = Sql(c, 6901, "update viduzezad2..sysconfig set summary = 'it''s ours' where config_id = 1002");
  ASSERT_EQ(w.status, 0) << w.text;
  EXPECT_EQ(w.reply->GetSection(0).RowCount(), 0);
  Answer r = Sql(c, 6900, "select summary from viduzezad2..sysconfig where config_id = 1002");
  EXPECT_EQ(r.reply->GetSection(0).FieldByName("summary").AsString(), "it's ours");

  // An unknown column gives a status above 0 and a text.
  Answer bad = Sql(c, 6900, "select nothing_here from viduzezad2..systeminfo");
  EXPECT_GT(bad.status, 0);
  EXPECT_FALSE(bad.text.empty());
}

TEST_P(MiddlewareTest, BusinessHeaderIsCheckedAgainstTheSignedOnOperator) {
  auto client = Client();
  TCommClient& c = *client;
  Answer ok1 = Call(c, 6105, Log6105("demo1001", "first"));
  ASSERT_EQ(ok1.status, 0) << ok1.text;
  // A wrong password inside a 6105 request is refused even on a signed-on connection.
  Answer refused = Call(c, 6105, Log6105("guess", "second"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.text, "柜员密码错误");
  // An unregistered function number is refused.
  Answer unknown = Call(c, 4321, {{"version", "1"}});
  EXPECT_GT(unknown.status, 0);
  // Only the first booking reached the log table.
  EXPECT_EQ(Count("select count(*) from viduzezad2__oplog where tx_detail in ('first','second')"), 1);
}

TEST_P(MiddlewareTest, ConcurrentWritersQueueAndEveryOneGetsItsOwnSerial) {
  constexpr int kClients = 20;
  constexpr int kEach = 10;
  std::mutex mutex;
  std::vector<std::string> errors;
  // Signed on one after the other: twenty password hashes at once on a
  // loaded machine can outlast a client's sign-on wait, which is not what
  // this test is about.
  std::vector<std::unique_ptr<TCommClient>> clients;
  for (int t = 0; t < kClients; ++t) {
    clients.push_back(Client());
    ASSERT_EQ(clients.back()->Connect(20), 0) << clients.back()->ErrorText();
  }
  std::vector<std::thread> threads;
  // Each thread uses its own client. Failure texts are collected under the mutex and compared with
  // an empty list, so they show when the test fails.
  for (int t = 0; t < kClients; ++t)
    threads.emplace_back([&, t] {
      TCommClient& c = *clients[static_cast<std::size_t>(t)];
      for (int i = 0; i < kEach; ++i) {
        Answer a = Call(c, 6105, Log6105("demo1001", "burst " + std::to_string(t) + "/" + std::to_string(i)));
        if (a.status != 0) {
          std::lock_guard lock(mutex);
          errors.push_back(a.text);
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(errors, std::vector<std::string>{});
  // 20 clients times 10 bookings must leave 200 rows.
  EXPECT_EQ(Count("select count(*) from viduzezad2__oplog where tx_detail like 'burst %'"), kClients * kEach);
}

// Clients share a small pool of database connections: more clients than
// connections are all served, and a client that holds the only connection
// with a long query keeps the others waiting at most their time budget.
TEST_P(MiddlewareTest, MoreClientsThanDatabaseConnectionsAreAllServed) {
  {
    // Twelve clients share two database connections, each client making 5 bookings and 5 queries.
    auto extra = StartServer([](ServerOptions& o) { o.poolSize = 2; });
    constexpr int kClients = 12;
    std::mutex mutex;
    std::vector<std::string> errors;
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t)
      threads.emplace_back([&, t] {
        TCommClient c;
        c.SetServer("127.0.0.1", extra->server->Port());
        c.SetCredentials(1001, "demo1001", 1);
        for (int i = 0; i < 5; ++i) {
          // Both answers of a round are checked, and any failure text is kept.
          for (const Answer& a : {Call(c, 6105, Log6105("demo1001", "pooled " + std::to_string(t) + "/" +
                                                                      std::to_string(i))),
                                  Sql(c, 6900, "select n = count(*) from viduzezad2..branch")})
            if (a.status != 0) {
              std::lock_guard lock(mutex);
              errors.push_back(a.text);
            }
        }
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(errors, std::vector<std::string>{});
    // 12 clients times 5 bookings.
    EXPECT_EQ(Count("select count(*) from viduzezad2__oplog where tx_detail like 'pooled %'"), kClients * 5);
  }
  // One connection and a 0.5 s budget: the long query holds the connection until its budget ends.
  auto extra = StartServer([](ServerOptions& o) {
    o.poolSize = 1;
    o.requestSeconds = 0.5;
  });
  FrameSocket hog = SignedOn(extra->server->Port());
  FrameSocket other = SignedOn(extra->server->Port());
  // The long query must end refused, by its budget.
  std::thread slow([&] { EXPECT_EQ(RawSql(hog, 6900, kLongQuery).header.status, 1); });
  // Lets the long query take the connection first.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  const Frame waited = RawSql(other, 6900, "select n = count(*) from viduzezad2..branch", 5);
  // The other client is answered within 3 s, served or refused, instead of waiting out the long
  // query.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  if (waited.header.status != 0) {
    // A refusal must carry the expected text.
    EXPECT_NE(ErrorInfo(waited).find("在用"), std::string::npos) << ErrorInfo(waited);
  }
  slow.join();
  // Both go on being served.
  EXPECT_EQ(RawSql(hog, 6900, "select n = count(*) from viduzezad2..branch").header.status, 0);
  EXPECT_EQ(RawSql(other, 6900, "select n = count(*) from viduzezad2..branch").header.status, 0);
}

// A request the database asks to repeat (a lost serialisation) runs again
// from the start and is answered once; one that keeps failing gives up
// within its budget with a plain text.
TEST_P(MiddlewareTest, RetryableFailuresRunTheRequestAgain) {
  // A server of its own with a 1 s budget, no logging and only the two handlers below.
  ServerOptions o;
  o.where = books_->where;
  o.log = false;
  o.requestSeconds = 1;
  Server server(o);
  std::atomic<int> runs{0};
  // Fails with a retryable error on the first two runs and commits on the third.
  server.Register(9001, [&](CallContext& call, TUnpackSection&) -> Reply {
    mwdb::Transaction tx(call.db);
    mwdb::Exec(call.db, "update viduzezad2__sysconfig set summary = 'retried' where config_id = 1002");
    if (++runs < 3) throw mwdb::DbError(mwdb::Failure::Retry, "could not serialize access");
    tx.Commit();
    return {0, EncodeEmpty()};
  });
  // Always retryable, so the server has to give up within the budget.
  server.Register(9002, [&](CallContext&, TUnpackSection&) -> Reply {
    throw mwdb::DbError(mwdb::Failure::Retry, "could not serialize access");
  });
  server.Start();
  TCommClient c;
  c.SetServer("127.0.0.1", server.Port());
  c.SetCredentials(1001, "demo1001", 1);
  // Answered once, with status 0, after three runs.
  EXPECT_EQ(Call(c, 9001, {{"x", "1"}}).status, 0);
  EXPECT_EQ(runs, 3);
  // Every row with config_id 1002 carries the committed summary.
  EXPECT_EQ(Count("select count(*) from viduzezad2__sysconfig where summary = 'retried'"),
            Count("select count(*) from viduzezad2__sysconfig where config_id = 1002"));
  const Answer refused = Call(c, 9002, {{"x", "1"}});
  // Endless retries end in status 1 with a fixed text.
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.text, "数据库繁忙，请稍后重试");
}

TEST_P(MiddlewareTest, RequestWithoutSignOnIsServedNothing) {
  FrameSocket s = FrameSocket::Connect("127.0.0.1", server_->Port(), DeadlineIn(5));
  TPack p;
  p.GetSection(0).SetRange(1, 1);
  p.GetSection(0).AddField("SqlStr");
  p.GetSection(0).AddValue("select 1");
  FrameHeader h;
  h.function = 6900;
  h.requestId = 1;
  s.Send(h, p.Bytes(), DeadlineIn(5));
  Frame f;
  // A SQL frame without sign-on gets no reply, and the connection closes.
  EXPECT_THROW(s.Receive(f, DeadlineIn(5)), Error);  // closed without a reply
}

TEST_P(MiddlewareTest, BeforeSignOnFramesAreSmallAndTheDeadlineIsShort) {
  // A sign-on deadline of 0.5 s.
  auto extra = StartServer([](ServerOptions& o) { o.signOnSeconds = 0.5; });
  const std::uint16_t port = extra->server->Port();
  // A header announcing 64 MiB before sign-on: closed at once, nothing read or kept.
  const std::int64_t before = ResidentBytes();
  std::vector<FrameSocket> big;
  // Four connections each send only a SignOn header announcing the largest payload, written
  // straight to the descriptor.
  for (int i = 0; i < 4; ++i) {
    big.push_back(FrameSocket::Connect("127.0.0.1", port, DeadlineIn(5)));
    char head[kFrameHeaderSize];
    FrameHeader h;
    h.kind = FrameKind::SignOn;
    h.payloadLength = kMaxFramePayload;
    EncodeFrameHeader(h, head);
    ASSERT_EQ(::send(big.back().Fd(), head, sizeof head, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof head));
  }
  for (auto& s : big) {
    Frame f;
    EXPECT_THROW(s.Receive(f, DeadlineIn(0.4)), Error);  // closed well before the sign-on deadline
  }
  // Four such payloads allocated at once would be 256 MiB; growth must stay under 16 MiB.
  EXPECT_LT(ResidentBytes() - before, 16 << 20);
  // A client that says nothing is closed after the sign-on deadline.
  FrameSocket silent = FrameSocket::Connect("127.0.0.1", port, DeadlineIn(5));
  const auto start = std::chrono::steady_clock::now();
  Frame f;
  EXPECT_THROW(silent.Receive(f, DeadlineIn(5)), Error);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Between 0.3 and 3 s, around the 0.5 s deadline.
  EXPECT_GT(waited, 0.3);
  EXPECT_LT(waited, 3.0);
  EXPECT_NE(extra->Log().find("closed: no sign-on in time"), std::string::npos) << extra->Log();
}

TEST_P(MiddlewareTest, StalledLargeFramesCostNoMemoryAndOthersAreServed) {
  const std::int64_t before = ResidentBytes();
  std::vector<FrameSocket> stalled;
  // Eight signed-on connections each announce a largest-size SQL frame, send five bytes of it and
  // stall.
  for (int i = 0; i < 8; ++i) {
    stalled.push_back(SignedOn(server_->Port()));
    char head[kFrameHeaderSize];
    FrameHeader h;
    h.function = 6900;
    h.payloadLength = kMaxFramePayload;
    EncodeFrameHeader(h, head);
    ASSERT_EQ(::send(stalled.back().Fd(), head, sizeof head, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof head));
    ASSERT_EQ(::send(stalled.back().Fd(), "12345", 5, MSG_NOSIGNAL), 5);
  }
  // A ninth client is still answered while they stall.
  auto client = Client();
  Answer a = Sql(*client, 6900, "select n = count(*) from viduzezad2..stockcodes");
  EXPECT_EQ(a.status, 0) << a.text;
  // Eight announced 64 MiB frames would be half a gigabyte if allocated up front.
  EXPECT_LT(ResidentBytes() - before, 32 << 20);
}

TEST_P(MiddlewareTest, ConnectionCapRefusesPolitely) {
  // A cap of two connections.
  auto extra = StartServer([](ServerOptions& o) { o.maxConnections = 2; });
  const std::uint16_t port = extra->server->Port();
  std::vector<FrameSocket> open;
  open.push_back(SignedOn(port));
  open.push_back(SignedOn(port));
  TCommClient third;
  third.SetServer("127.0.0.1", port);
  third.SetCredentials(1001, "demo1001", 1);
  // A third sign-on is refused with the full-server text.
  EXPECT_EQ(third.Connect(5), -1);
  EXPECT_NE(third.ErrorText().find("服务器连接数已满"), std::string::npos) << third.ErrorText();
  // Closing a socket frees a slot only once the server notices, so the third client retries for up
  // to 50 × 50 ms.
  open.pop_back();
  bool served = false;
  for (int i = 0; i < 50 && !served; ++i) {
    served = third.Connect(5) == 0;
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(served) << third.ErrorText();
}

TEST_P(MiddlewareTest, IdleSignedOnConnectionsAreClosed) {
  // A 0.5 s idle limit.
  auto extra = StartServer([](ServerOptions& o) { o.idleSeconds = 0.5; });
  FrameSocket s = SignedOn(extra->server->Port());
  EXPECT_EQ(RawSql(s, 6900, "select n = 1").header.status, 0);
  TCommClient c;
  c.SetServer("127.0.0.1", extra->server->Port());
  c.SetCredentials(1001, "demo1001", 1);
  // The protocol client's query runs while s sits idle.
  EXPECT_EQ(Sql(c, 6900, "select n = 1").status, 0);
  Frame f;
  // The idle limit closes s within the 5 s wait.
  EXPECT_THROW(s.Receive(f, DeadlineIn(5)), Error);
  EXPECT_NE(extra->Log().find("closed: idle limit"), std::string::npos);
  // The client notices the closed connection and signs on again by itself.
  Answer again = Sql(c, 6900, "select n = 1");
  EXPECT_EQ(again.status, 0) << again.text;
}

TEST_P(MiddlewareTest, RequestOverItsBudgetFailsAndRollsBack) {
  // A 0.3 s budget.
  auto extra = StartServer([](ServerOptions& o) { o.requestSeconds = 0.3; });
  FrameSocket s = SignedOn(extra->server->Port());
  // The first update runs, then the five-way join in the condition outlasts the budget.
  const Frame slow = RawSql(s, 6901,
                            "update viduzezad2..sysconfig set summary = 'over budget' where config_id = 1002 "
                            "if exists (select 1 from viduzezad2..stockcodes a, viduzezad2..stockcodes b, "
                            "viduzezad2..stockcodes c, viduzezad2..stockcodes d, viduzezad2..stockcodes e "
                            "where a.vc_stock_name + b.vc_stock_name + c.vc_stock_name + d.vc_stock_name + "
                            "e.vc_stock_name = 'none') update viduzezad2..sysconfig set summary = 'x'");
  EXPECT_EQ(slow.header.status, 1);
  EXPECT_NE(ErrorInfo(slow).find("时间限制"), std::string::npos) << ErrorInfo(slow);
  // The first update was rolled back, so no row carries its summary.
  const Frame after = RawSql(s, 6900, "select n = count(*) from viduzezad2..sysconfig where summary = 'over budget'");
  ASSERT_EQ(after.header.status, 0);
  TUnpack u;
  u.Open(after.payload.data(), static_cast<std::int64_t>(after.payload.size()));
  EXPECT_EQ(u.GetSection(0).FieldByName(std::string("n")).AsInteger(), 0);
  // A booking after it succeeds.
  TCommClient c;
  c.SetServer("127.0.0.1", extra->server->Port());
  c.SetCredentials(1001, "demo1001", 1);
  // The same server still takes a booking after the refusal.
  Answer booked = Call(c, 6105, Log6105("demo1001", "after the budget"));
  EXPECT_EQ(booked.status, 0) << booked.text;
}

// An `in` list of 200,000 literals before a long query ends within its 2 s
// budget with the budget message (reading its list once held a core for
// minutes, out of the brake's reach), and one of 20,000 answers its own
// count.
TEST_P(MiddlewareTest, LongInListsBindQuicklyAndStayWithinTheBudget) {
  // A 2 s budget.
  auto extra = StartServer([](ServerOptions& o) { o.requestSeconds = 2; });
  FrameSocket s = SignedOn(extra->server->Port());
  // codes(n) gives n quoted literals from '9000000' up, e.g. codes(2) is '9000000','9000001'.
  const auto codes = [](int n) {
    std::string list;
    for (int i = 0; i < n; ++i) list += (i ? ",'" : "'") + std::to_string(9000000 + i) + "'";
    return list;
  };
  const auto start = std::chrono::steady_clock::now();
  // The 60 s wait only keeps RawSql from giving up; the check below bounds it at 10 s.
  const Frame over =
      RawSql(s, 6900, std::string(kLongQuery) + " where a.vc_stock_code not in (" + codes(200000) + ")", 60);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(over.header.status, 1);
  EXPECT_NE(ErrorInfo(over).find("时间限制"), std::string::npos) << ErrorInfo(over);

  std::string code;
  {
    // The smallest real code, read directly, so the second list holds one hit among its misses.
    auto db = mwdb::Database::Open(books_->where);
    mwdb::Statement first(db.Handle(), "select min(vc_stock_code) from viduzezad2__stockcodes");
    ASSERT_TRUE(first.Step());
    code = first.Text(0);
  }
  const std::int64_t expected =
      Count("select count(*) from viduzezad2__stockcodes where vc_stock_code = '" + code + "'");
  ASSERT_GT(expected, 0);
  // 10,000 literals, the real code, then 10,000 more.
  const Frame quick = RawSql(s, 6900,
                             "select n = count(*) from viduzezad2..stockcodes where vc_stock_code in (" +
                                 codes(10000) + ",'" + code + "'," + codes(10000) + ")");
  ASSERT_EQ(quick.header.status, 0) << ErrorInfo(quick);
  TUnpack u;
  u.Open(quick.payload.data(), static_cast<std::int64_t>(quick.payload.size()));
  EXPECT_EQ(u.GetSection(0).FieldByName(std::string("n")).AsInteger(), expected);
}

TEST_P(MiddlewareTest, QueryIsInterruptedWhenItsClientLeaves) {
  // Default options; only the collected log is wanted.
  auto extra = StartServer([](ServerOptions&) {});
  {
    FrameSocket s = SignedOn(extra->server->Port());
    TPack p;
    p.GetSection(0).SetRange(1, 1);
    p.GetSection(0).AddField("SqlStr");
    p.GetSection(0).AddValue(kLongQuery);
    FrameHeader h;
    h.function = 6900;
    // Sent without a requestId; the socket closes as the block ends, 200 ms into the query.
    s.Send(h, p.Bytes(), DeadlineIn(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  bool interrupted = false;
  // Polls the log for up to 40 × 50 ms for the interruption.
  for (int i = 0; i < 40 && !interrupted; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    interrupted = extra->Log().find("client left") != std::string::npos;
  }
  EXPECT_TRUE(interrupted) << extra->Log();
  // The connection's thread logs first and then leaves the server's list.
  for (int i = 0; i < 40 && extra->server->OpenConnections() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(extra->server->OpenConnections(), 0);
}

TEST_P(MiddlewareTest, OperatorDisabledWhileConnectedIsRefusedAtTheNextRequest) {
  // Operator 8888 signs on and runs a query before the change.
  FrameSocket s = SignedOn(server_->Port(), 8888, "admin8888");
  EXPECT_EQ(RawSql(s, 6900, "select n = 1").header.status, 0);
  // The row is put back before any check, so later tests of the suite find 8888 as before.
  Exec("update viduzezad2__operators set c_op_status = '3' where l_op_code = 8888");
  const Frame refused = RawSql(s, 6900, "select n = 1");
  Exec("update viduzezad2__operators set c_op_status = '1' where l_op_code = 8888");
  // The next request is refused with the status text.
  EXPECT_EQ(refused.header.status, 1);
  EXPECT_NE(ErrorInfo(refused).find("状态不正常"), std::string::npos);
  Frame f;
  // The connection closes after that refusal.
  EXPECT_THROW(s.Receive(f, DeadlineIn(5)), Error);
}

TEST_P(MiddlewareTest, ReplyOverTheFrameLimitIsAnErrorAndTheConnectionStays) {
  FrameSocket s = SignedOn(server_->Port());
  // 1,000 bytes a row, more rows than 64 MiB holds.
  const Frame big = RawSql(s, 6900,
                           "select x = replicate('x', 1000) from viduzezad2..stockcodes a, viduzezad2..stockcodes b");
  // A too-large reply is refused with the frame-limit text, and the same connection serves the
  // next query.
  EXPECT_EQ(big.header.status, 1);
  EXPECT_NE(ErrorInfo(big).find("超过最大帧长度"), std::string::npos) << ErrorInfo(big);
  EXPECT_EQ(RawSql(s, 6900, "select n = 1").header.status, 0);
}

TEST_P(MiddlewareTest, SqlServicesKeepToTheAllowList) {
  auto client = Client();
  // A table off the allow-list is refused, and the refusal names it as sent.
  Answer secret = Sql(*client, 6900, "select vc_hash from lumwinsql2..oppassword");
  EXPECT_EQ(secret.status, 1);
  EXPECT_NE(secret.text.find("lumwinsql2..oppassword"), std::string::npos) << secret.text;
}

// Twenty connections guessing one operator's password in turn get no more
// tries than one connection: from the sixth failure each check waits, and
// the tenth locks the operator, after which even the right password is
// refused as a wrong one, at sign-on and by sp_sycheck_pass alike. Another
// operator is not held up; the log tells the lock once and no password.
TEST_P(MiddlewareTest, PasswordGuessesFromManyConnectionsCountAsOne) {
  // Short waits and a 60 s lock keep the test quick while the lock outlasts it.
  auto extra = StartServer([](ServerOptions& o) {
    o.passwords.delaySeconds = 0.05;
    o.passwords.maxDelaySeconds = 0.1;
    o.passwords.lockSeconds = 60;
  });
  // Each guess uses a fresh connection, so only a count kept across connections can slow it or
  // lock the operator.
  auto signOn = [&](std::int32_t op, const std::string& password, double* took = nullptr) {
    TCommClient c;
    c.SetServer("127.0.0.1", extra->server->Port());
    c.SetCredentials(op, password, 1);
    const auto start = std::chrono::steady_clock::now();
    const int rc = c.Connect(5);
    if (took != nullptr) *took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return rc;
  };
  double waited = 0;
  for (int guess = 1; guess <= 20; ++guess) {
    double took = 0;
    EXPECT_EQ(signOn(1002, "guess" + std::to_string(guess), &took), -1) << guess;
    if (guess > 5 && guess <= 10) waited += took;  // waits of 0.05, 0.1, 0.1, 0.1 and 0.1 s
  }
  // The five waits add up to 0.45 s at least.
  EXPECT_GE(waited, 0.45);
  // Once the operator is locked, the right password is refused too.
  EXPECT_EQ(signOn(1002, "135790"), -1);
  TCommClient c;
  c.SetServer("127.0.0.1", extra->server->Port());
  c.SetCredentials(1001, "demo1001", 1);
  // Calls the stored procedure through the SQL service as operator 1001; r is its return value.
  auto check = [&](const std::string& op, const std::string& password) {
    return Sql(c, 6900, "declare @r int exec @r = lumwinsql2..sp_sycheck_pass " + op + ", '" + password +
                            "' select r = @r")
        .Get("r");
  };
  // The locked 1002 gives 1 even with its right password; 1003 with its own password gives 0.
  EXPECT_EQ(check("1002", "135790"), "1");
  EXPECT_EQ(check("1003", "24680"), "0");
  const std::string log = extra->Log();
  std::size_t locks = 0;
  // Counts each "locked for" in the log.
  for (std::size_t at = log.find("locked for"); at != std::string::npos; at = log.find("locked for", at + 1)) ++locks;
  EXPECT_EQ(locks, 1u) << log;
  EXPECT_NE(log.find("operator 1002 locked"), std::string::npos) << log;
  EXPECT_EQ(log.find("guess"), std::string::npos) << log;
  EXPECT_EQ(log.find("135790"), std::string::npos) << log;
}

TEST_P(MiddlewareTest, LogNeverEchoesFieldValuesOrSqlTokens) {
  auto extra = StartServer([](ServerOptions&) {});
  TCommClient c;
  c.SetServer("127.0.0.1", extra->server->Port());
  c.SetCredentials(1001, "demo1001", 1);
  // l_station_no gets a non-number, which the log must name by field only.
  auto fields = Log6105("demo1001", "x");
  for (auto& f : fields)
    if (f.first == "l_station_no") f.second = "Secret4711pw";
  EXPECT_EQ(Call(c, 6105, fields).status, 1);
  // The secret tokens appear as a column, a table, a function and an alias, and each text is
  // refused.
  EXPECT_EQ(Sql(c, 6900, "select Secret4712pw from viduzezad2..systeminfo").status, 1);
  EXPECT_EQ(Sql(c, 6900, "select x = 1 from Secret4713pw").status, 1);
  EXPECT_EQ(Sql(c, 6900, "select x = Secret4714pw(1)").status, 1);
  EXPECT_EQ(Sql(c, 6900, "select x = 'Secret4715pw' Secret4716pw").status, 1);
  const std::string log = extra->Log();
  // No secret reaches the log, yet the log names the kind of each failure.
  EXPECT_EQ(log.find("Secret47"), std::string::npos) << log;
  EXPECT_NE(log.find("field l_station_no not an integer"), std::string::npos) << log;
  EXPECT_NE(log.find("sql unknown column"), std::string::npos) << log;
}

// A flat JSON object (string, number and true values) as key -> value text;
// nullopt when `line` is not exactly one such object.
std::optional<std::map<std::string, std::string>> FlatJson(const std::string& line) {
  std::map<std::string, std::string> out;
  std::size_t i = 0;
  auto str = [&](std::string& v) {
    if (i >= line.size() || line[i] != '"') return false;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] != '\\') {
        v.push_back(line[i]);
      } else if (++i < line.size() && line[i] == 'u' && i + 4 < line.size()) {
        v.push_back(static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16)));
        i += 4;
      } else if (i < line.size()) {
        v.push_back(line[i]);
      }
    }
    // The post-increment steps over the closing quote.
    return i++ < line.size();
  };
  // The line must open with a brace.
  if (line.empty() || line[i++] != '{') return std::nullopt;
  while (true) {
    std::string key, value;
    if (!str(key) || i >= line.size() || line[i++] != ':') return std::nullopt;
    if (i < line.size() && line[i] == '"') {
      if (!str(value)) return std::nullopt;
    } else {
      while (i < line.size() && line[i] != ',' && line[i] != '}') value.push_back(line[i++]);
      if (value != "true" && value.find_first_not_of("-0123456789.") != std::string::npos) return std::nullopt;
    }
    // An empty value, a repeated key or text ending too soon gives nullopt.
    if (value.empty() || !out.emplace(key, value).second || i >= line.size()) return std::nullopt;
    // The closing brace must be the last character; e.g. {"a":"x","n":12} gives a→x and n→12,
    // while a trailing space gives nullopt.
    if (line[i] == '}') return i + 1 == line.size() ? std::optional(out) : std::nullopt;
    if (line[i++] != ',') return std::nullopt;
  }
}

TEST_P(MiddlewareTest, JsonLogWritesOneObjectPerLine) {
  // The JSON log is on, so each line must parse as one flat object.
  auto extra = StartServer([](ServerOptions& o) { o.logJson = true; });
  auto client = [&](const std::string& pw) {
    auto c = std::make_unique<TCommClient>();
    c->SetServer("127.0.0.1", extra->server->Port());
    c->SetCredentials(1001, pw, 1);
    return c;
  };
  // A refused sign-on, with a secret as its password.
  EXPECT_EQ(client("Secret4721pw")->Connect(5), -1);
  auto c = client("demo1001");
  EXPECT_EQ(Sql(*c, 6900, "select x = 1").status, 0);
  EXPECT_EQ(Sql(*c, 6900, "select x = 1 from Secret4722pw").status, 1);
  {
    // A raw connection sends a request with an empty payload before signing on, and is closed.
    FrameSocket s = FrameSocket::Connect("127.0.0.1", extra->server->Port(), DeadlineIn(5));
    FrameHeader h;
    h.function = 6900;
    s.Send(h, "", DeadlineIn(5));
    Frame f;
    EXPECT_THROW(s.Receive(f, DeadlineIn(5)), Error);
  }
  c.reset();
  extra->server.reset();  // every line written

  std::vector<std::map<std::string, std::string>> records;
  // Every line must be one flat object with time and level, and must hold neither secret nor the
  // demo password.
  for (const auto& line : extra->lines) {
    auto o = FlatJson(line);
    ASSERT_TRUE(o) << line;
    EXPECT_EQ(line.find("Secret47"), std::string::npos) << line;
    EXPECT_EQ(line.find("demo1001"), std::string::npos) << line;
    EXPECT_TRUE(o->count("time") && o->count("level")) << line;
    records.push_back(*o);
  }
  // Finds the first record with that function and outcome, and reports the whole log when there is
  // none.
  auto find = [&](const std::string& function, const std::string& outcome) -> std::map<std::string, std::string> {
    for (const auto& r : records)
      if (r.count("function") && r.at("function") == function && r.at("outcome") == outcome) return r;
    ADD_FAILURE() << "no " << function << " " << outcome << " in\n" << extra->Log();
    return {};
  };
  auto refusedSignOn = find("signon", "refused");
  EXPECT_EQ(refusedSignOn["operator"], "1001");
  EXPECT_EQ(refusedSignOn["level"], "warning");
  auto signOn = find("signon", "ok");
  auto ok = find("6900", "ok");
  // The request and its sign-on carry the same connection value.
  EXPECT_EQ(ok["connection"], signOn["connection"]);
  EXPECT_EQ(ok["operator"], "1001");
  EXPECT_EQ(ok["status"], "0");
  // A missing duration reads as -1 and fails the check.
  EXPECT_GT(std::stod(ok.count("duration_ms") ? ok["duration_ms"] : "-1"), 0);
  auto refused = find("6900", "refused");
  EXPECT_EQ(refused["status"], "1");
  EXPECT_NE(refused["note"].find("sql"), std::string::npos);
  // The record closing a connection before sign-on has no function field.
  const bool closedBeforeSignOn = std::any_of(records.begin(), records.end(), [](const auto& r) {
    return !r.count("function") && r.count("message") && r.at("message").find("request before sign-on") != std::string::npos;
  });
  EXPECT_TRUE(closedBeforeSignOn) << extra->Log();
}

// The process fixture of the module tests serves a copy of the demo books
// on each backend, and a change stays in the fixture's copy.
TEST_P(MiddlewareTest, TheProcessFixtureServesTheDemoBooks) {
  const std::string count = "select n = count(*) from viduzezad2..sysconfig where summary = 'fixture'";
  // Each round starts a new fixture; the count is 0 again in the second round, so the first
  // round's update stayed in that fixture's copy.
  for (int round = 0; round < 2; ++round) {
    lum::testing::MiddlewareFixture mw(GetParam());
    TCommClient c;
    c.SetServer("127.0.0.1", mw.Port());
    c.SetCredentials(1001, "demo1001", 1);
    const Answer branches = Sql(c, 6900, "select * from viduzezad2..branch Order by l_branch_id");
    ASSERT_EQ(branches.status, 0) << branches.text << mw.Log();
    EXPECT_NE(branches.Get("l_branch_id"), "");
    EXPECT_EQ(mw.Query(count).at(0).at("n"), "0") << "round " << round;
    mw.Prepare("update viduzezad2..sysconfig set summary = 'fixture' where config_id = 1002");
    EXPECT_EQ(mw.Query(count).at(0).at("n"), "1");
  }
}

// A middleware process serving the suite's database, for what only a whole
// process shows (signals, descriptor limits), logging into `logDir`. Killed
// when it is left running.
class Process : public testing::ServeProcess {
 public:
  // `files`: a descriptor limit for the process, 0 for the inherited one.
  // Its texts are the tests' own: the statement gate is off.
  Process(const mwdb::ConnectionDescription& where, const fs::path& logDir, rlim_t files = 0)
      : ServeProcess(where, (logDir / "process.log").string(), files, {"--statements", "off"}),
        log_(logDir / "process.log") {}

  std::string Log() const {
    // The whole log file as text.
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Processor time the process used so far, in seconds.
  double CpuSeconds() const {
    // Fields after the last ')' start at field 3, since the process name may hold spaces or
    // brackets; fields 14 and 15 are user and system time in clock ticks.
    std::ifstream in("/proc/" + std::to_string(Pid()) + "/stat");
    std::string text(std::istreambuf_iterator<char>(in), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i)
      if (i == 14 || i == 15) ticks += std::stod(f);  // utime, stime
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

 private:
  fs::path log_;
};

// The middleware process stops within 2 s of SIGTERM, even with a query running.
TEST_P(MiddlewareTest, SigtermStopsTheMiddlewareDuringALongQuery) {
  // A log directory per test process, removed at the end.
  const fs::path logs = fs::temp_directory_path() / ("mwserver-logs-" + std::to_string(::getpid()));
  fs::create_directories(logs);
  Process mw(books_->where, logs);
  FrameSocket s = SignedOn(mw.Port());
  TPack p;
  p.GetSection(0).SetRange(1, 1);
  p.GetSection(0).AddField("SqlStr");
  p.GetSection(0).AddValue(kLongQuery);
  FrameHeader h;
  h.function = 6900;
  s.Send(h, p.Bytes(), DeadlineIn(5));
  // Gives the query time to start running.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  // Stop(SIGTERM, 10) must return 0, and within 2 s.
  EXPECT_EQ(mw.Stop(SIGTERM, 10), 0);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
  fs::remove_all(logs);
}

// Out of descriptors, accept fails: the server logs it, backs off instead of
// spinning, and serves again once descriptors are free.
TEST_P(MiddlewareTest, AcceptFailuresBackOffAndRecover) {
  if (!OnSqlite()) GTEST_SKIP() << "about descriptors, not the books: SQLite only";
  // A limit of 24 descriptors; the process logs into the SQLite books' directory.
  Process mw(books_->where, books_->dir, 24);
  std::vector<FrameSocket> hog;
  // 40 connections, more than the limit leaves room for.
  for (int i = 0; i < 40; ++i) hog.push_back(FrameSocket::Connect("127.0.0.1", mw.Port(), DeadlineIn(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Under 0.3 s of processor time in 1.5 s: the accept loop waits between failures.
  const double cpu = mw.CpuSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_LT(mw.CpuSeconds() - cpu, 0.3) << "the accept loop spins";
  EXPECT_NE(mw.Log().find("accept failed"), std::string::npos) << mw.Log();
  // Closing the sockets frees descriptors; a new sign-on and query are retried up to 40 times, 100
  // ms apart.
  hog.clear();
  bool served = false;
  for (int i = 0; i < 40 && !served; ++i) {
    try {
      FrameSocket s = SignedOn(mw.Port());
      served = RawSql(s, 6900, "select n = 1").header.status == 0;
    } catch (const Error&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  EXPECT_TRUE(served) << mw.Log();
  EXPECT_EQ(mw.Stop(SIGTERM, 5), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, MiddlewareTest,
                         ::testing::Values(mwdb::Backend::SQLite, mwdb::Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<mwdb::Backend>& info) {
                           // Instances are named by backend, e.g.
                           // Backends/MiddlewareTest.QueryAnswersRowsAndStatementsChangeData/SQLite.
                           return std::string(info.param == mwdb::Backend::SQLite ? "SQLite" : "PostgreSQL");
                         });

}  // namespace
}  // namespace lum::mw
