// GET /metrics of a serving middleware: its counters move by exactly the
// requests a test made, its gauges read the books, and it answers nothing
// but GET /metrics. The counters on both backends.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "books_fixture.h"
#include "middleware/db/schema.h"
#include "protocol/clock.h"

namespace lum::mw::testing {
namespace {

using mwdb::Cur;

// Sends `request` to the endpoint as it stands and returns all it answers.
std::string Http(std::uint16_t port, const std::string& request) {
  // Each call opens a fresh TCP connection, so the request is the only one on it. The answer is
  // everything read until the server closes the connection or the receive timeout runs out.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Five seconds bounds each recv(). A server that never answers or never closes makes recv()
  // fail, and the loop then ends with whatever had arrived.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  // If the connection is refused, the answer stays empty, and the caller's status check reports
  // the failure.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) {
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char chunk[4096];
    // Stops on 0 (the peer closed) or -1 (an error or the timeout), and appends only the bytes
    // actually received.
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer;
}

// The samples of a scrape by name and labels as written, e.g.
// `middleware_requests_total{function="6356",outcome="ok"}`.
using Samples = std::map<std::string, double>;

// A metrics endpoint that gives a dawdling client half a second.
void WithMetrics(ServerOptions& o) {
  // Engaging the optional turns the endpoint on with its default options before the read limit is
  // lowered.
  o.metrics = MetricsEndpointOptions{};
  o.metrics->readSeconds = 0.5;
}

class MetricsScrape : public ::testing::TestWithParam<mwdb::Backend> {
 protected:
  // The fixture is skipped with kNoPostgres when the books are not Ready. The first operable link
  // supplies the project and account that every Cash call and Balance use.
  void SetUp() override {
    if (!books.Ready()) GTEST_SKIP() << kNoPostgres;
    const OperableLink link = FirstOperableLink(books.Db());
    project = link.project;
    account = link.account;
  }

  // Checks that the answer starts with the 200 status line and carries the text exposition content
  // type, then splits the body into lines. Each sample line is cut at its last space.
  // `middleware_requests_total{function="6356",outcome="ok"} 3` becomes the key before the space
  // and the value 3 parsed by strtod.
  Samples Scrape(std::string* text = nullptr) {
    const std::string answer = Http(books.MetricsPort(), "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    // rfind with position 0 only tests whether the answer begins with the status line.
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 200);
    EXPECT_NE(answer.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
    // The body starts after the blank line that ends the headers.
    const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
    // The raw text is handed back so a caller can check the `# TYPE` lines, which the map drops.
    if (text) *text = body;
    Samples samples;
    std::istringstream lines(body);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '#') continue;
      const auto space = line.rfind(' ');
      // A key that repeats keeps the value of its last line.
      samples[line.substr(0, space)] = std::strtod(line.c_str() + space + 1, nullptr);
    }
    return samples;
  }

  // Sends function 6356 for today's business date on the fixture's project and account. Only the
  // flag and the amount vary: the test uses "20300" for its deposits and "20301" for the refused
  // withdrawal.
  Answer Cash(TCommClient& c, const char* flag, const char* amount) {
    return Call(c, 6356, {{"l_business_date", std::to_string(Days().today)}, {"l_project_id", project},
                          {"vc_contract_id", ""}, {"l_workgroup_id", account}, {"l_busin_flag", flag},
                          {"en_occur_balance", amount}, {"l_order", "0"}, {"l_insert_flag", "1"},
                          {"vc_remark", "测试"}, {"error_info", ""}});
  }
  double Balance() const {
    return books.Real("select en_current_balance from " + Cur("projectgroup") + " where l_project_id = " + project +
                      " and l_workgroup_id = " + account);
  }

  // Each test gets its own server on the parameter's backend, with metrics enabled by WithMetrics.
  BooksServer books{GetParam(), WithMetrics};
  std::string project, account;
};

TEST_P(MetricsScrape, CountersMoveByExactlyTheRequestsMade) {
  // The baseline is scraped first, so every counter check below compares differences rather than
  // totals, whatever start-up had already counted.
  const Samples before = Scrape();
  const std::int64_t lines = books.Int("select count(*) from " + Cur("currents"));
  const double balance = Balance();

  auto client = books.Client();
  // Three accepted calls account for the "ok" outcome's +3.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Cash(*client, "20300", "10.00").status, 0);
  const Answer tooMuch = Cash(*client, "20301", "999999999999.00");
  ASSERT_GT(tooMuch.status, 0);
  // This client signs on under an operator and password the books do not know. It moves only the
  // sign-on failure counter and never becomes a 6356 request, which is why the duration count
  // stays at 4.
  auto stranger = books.Client(9999, "nobody");
  EXPECT_NE(Cash(*stranger, "20300", "10.00").status, 0);

  std::string text;
  const Samples after = Scrape(&text);
  // Gives after minus before, with a missing baseline counted as 0; before 2 and after 5 gives 3.
  // A sample absent from the second scrape yields -1, which fails every equality and greater-than
  // check below.
  auto moved = [&](const std::string& sample) {
    return after.count(sample) ? after.at(sample) - (before.count(sample) ? before.at(sample) : 0) : -1;
  };
  const std::string fn = "function=\"6356\"";
  EXPECT_EQ(moved("middleware_requests_total{" + fn + ",outcome=\"ok\"}"), 3);
  EXPECT_EQ(moved("middleware_requests_total{" + fn + ",outcome=\"business_error\"}"), 1);
  EXPECT_EQ(moved("middleware_requests_total{" + fn + ",outcome=\"refused\"}"), 0);
  EXPECT_EQ(moved("middleware_requests_total{" + fn + ",outcome=\"communication_error\"}"), 0);
  // Four observations are the three "ok" calls plus the one business error. The +Inf bucket always
  // equals the count.
  EXPECT_EQ(moved("middleware_request_duration_seconds_count{" + fn + "}"), 4);
  EXPECT_EQ(moved("middleware_request_duration_seconds_bucket{" + fn + ",le=\"+Inf\"}"), 4);
  EXPECT_GT(moved("middleware_request_duration_seconds_sum{" + fn + "}"), 0);
  EXPECT_EQ(moved("middleware_sign_on_failures_total"), 1);
  // A gauge is read as it stands: only the first client is still signed on when the scrape runs.
  EXPECT_EQ(after.at("middleware_connections_signed_on"), 1);
  // GE rather than EQ leaves room for other rollbacks the server counts.
  EXPECT_GE(moved("middleware_transaction_rollbacks_total"), 1);  // the refused withdrawal
  EXPECT_GT(moved("middleware_statement_cache_hits_total"), 0);
  EXPECT_EQ(after.at("middleware_business_date"), Days().today);
  EXPECT_NE(text.find("# TYPE middleware_requests_total counter\n"), std::string::npos);
  EXPECT_NE(text.find("# TYPE middleware_request_duration_seconds histogram\n"), std::string::npos);
  // The books moved by the three deposits alone.
  EXPECT_EQ(books.Int("select count(*) from " + Cur("currents")), lines + 3);
  EXPECT_DOUBLE_EQ(Balance(), balance + 30);

  // The age of the newest successful backup, from its end; none without one.
  const std::string backups = "update " + mwdb::Sys("lumbackup") + " set ";
  // With every row's flag cleared there is no successful backup, so the gauge line must be absent
  // altogether.
  mwdb::Exec(books.Db(), backups + "c_backup_flag = '0', l_end_date = 0, l_end_time = 0");
  EXPECT_EQ(Scrape().count("middleware_last_backup_age_seconds"), 0u);
  // A type '4' backup ending now is the newest. The type '1' row ends yesterday, with its end time
  // still 0 from the clearing above, so the age must come from the type '4' row: 0 up to the few
  // seconds before the scrape.
  mwdb::Exec(books.Db(), backups + "c_backup_flag = '1', l_end_date = " + std::to_string(TodayInt()) +
                             ", l_end_time = " + std::to_string(NowTimeInt()) + " where c_backup_type = '4'");
  mwdb::Exec(books.Db(), backups + "c_backup_flag = '1', l_end_date = " + std::to_string(AddDays(TodayInt(), -1)) +
                             " where c_backup_type = '1'");
  const double age = Scrape().at("middleware_last_backup_age_seconds");
  EXPECT_GE(age, 0);
  EXPECT_LE(age, 5);
}

// The endpoint's answers do not depend on the books: SQLite only.
TEST(MetricsEndpoint, AnswersNothingButGetMetrics) {
  // The read limit of 0.5 s makes the server answer the unfinished request with 408 well before
  // the client's 5 s receive timeout would cut it off.
  const BooksServer books(mwdb::Backend::SQLite, WithMetrics);
  const struct {
    std::string request;
    const char* status;
  } cases[] = {
      {"GET /other HTTP/1.1\r\n\r\n", "404"},
      {"GET /metrics/x HTTP/1.1\r\n\r\n", "404"},
      {"POST /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "405"},
      {"GET /metrics HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody", "400"},
      {"GET /metrics HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "400"},
      {"GET /metrics HTTP/1.1\r\nX-Long: " + std::string(9000, 'a') + "\r\n\r\n", "431"},
      {"GET /metrics\r\n\r\n", "400"},
      {"GET /metrics HTTP/1.1\r\n", "408"},  // never finished: the read limit ends it
  };
  // Each case uses its own connection. Whatever the refusal, no metric name may appear in the
  // answer.
  for (const auto& c : cases) {
    const std::string answer = Http(books.MetricsPort(), c.request);
    // The first 12 characters are "HTTP/1.1 " (nine characters) plus the three-digit status.
    EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.request.substr(0, 60);
    EXPECT_EQ(answer.find("middleware_"), std::string::npos) << c.request.substr(0, 60);
  }
  // An HTTP/1.0 request without a Host header still gets the metrics.
  EXPECT_NE(Http(books.MetricsPort(), "GET /metrics HTTP/1.0\r\n\r\n").find("middleware_requests_total"),
            std::string::npos);
}

// Runs the scrape suite once per backend; the name generator gives each instantiation a readable
// suffix instead of an index.
INSTANTIATE_TEST_SUITE_P(Backends, MetricsScrape, ::testing::Values(mwdb::Backend::SQLite, mwdb::Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<mwdb::Backend>& info) {
                           return info.param == mwdb::Backend::SQLite ? "SQLite" : "PostgreSQL";
                         });

}  // namespace
}  // namespace lum::mw::testing
