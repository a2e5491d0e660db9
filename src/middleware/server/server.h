// The middleware's network server: one thread and one database session per
// connection, sign-on before anything else, and dispatch of each request to
// the SQL services or a business function.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "middleware/db/pool.h"
#include "middleware/db/sql.h"
#include "middleware/server/log_line.h"
#include "middleware/server/metrics.h"
#include "middleware/server/metrics_http.h"
#include "middleware/server/password_throttle.h"
#include "middleware/server/review_grant.h"
#include "middleware/server/statement_gate.h"
#include "protocol/packet.h"
#include "protocol/socket.h"

namespace lum::mw {

// What a handler answers: the status (0 success, above 0 business error) and
// the reply packet.
struct Reply {
  std::int32_t status = 0;
  std::string payload;
};

// A business error: status above 0 with "error_info" and "error_no".
class BusinessError : public std::runtime_error {
 public:
  BusinessError(std::int32_t number, const std::string& info) : std::runtime_error(info), number_(number) {}
  std::int32_t Number() const { return number_; }

 private:
  std::int32_t number_;
};

// The signed-on side of one connection, as handlers see it.
struct CallContext {
  mwdb::Conn* db;             // the request's database connection
  std::int32_t opCode;        // signed-on operator
  std::int32_t stationNo;     // from the sign-on
  std::int32_t connection;    // connection number, for the log
  std::int16_t channel = 0;   // the request frame's channel
  Deadline deadline = NoDeadline();  // the end of the request's time budget
  // For a handler that waits on something other than the books (a branch
  // counter): gives the database connection back to the pool, so that the
  // wait holds none. Empty where the connection is not pooled.
  std::function<void()> releaseDb;
  // True once the request must end (budget spent, server stopping, client
  // gone); a handler that waits checks it between short slices and then
  // raises lum::Error, which the server answers for the reason it stopped.
  std::function<bool()> stopRequested;
  // The review grant of the connection (sp_sycheck_pass of a second
  // operator); null where there is none.
  ReviewGrant* review = nullptr;

  // Gives the database connection back (releaseDb); `db` is null after it
  // and the handler reads and writes no more books.
  void ReleaseDb() {
    if (releaseDb) releaseDb();
    db = nullptr;
  }
  bool StopRequested() const { return stopRequested && stopRequested(); }
};

// A business function: reads its fields from `request` (section 0, on its
// first row) and returns the reply. Raises BusinessError for a refusal and
// lum::Error for anything else (answered as status 1).
using FunctionHandler = std::function<Reply(CallContext& call, TUnpackSection& request)>;

// The server's settings. The limits keep one client, signed on or not, from
// exhausting the server for the others; `middleware serve --help` prints them
// with their defaults.
struct ServerOptions {
  std::string dir;                  // SQLite database directory, unless `where` is set
  std::optional<mwdb::ConnectionDescription> where;  // the books (any backend); overrides `dir`
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;           // 0 picks a free port
  bool log = true;                  // one line per request on stderr
  std::function<void(const std::string&)> logTo;  // instead of stderr when set
  bool logJson = false;             // each line one JSON object (log_line.h) instead of text
  int maxConnections = 1024;        // open connections; the next client is refused politely
  int poolSize = mwdb::kDefaultPoolSize;  // database connections, shared by the requests of all clients
  double signOnSeconds = 10;        // from connect to a completed sign-on
  double idleSeconds = 8 * 3600;    // a signed-on connection without a request is closed
  double requestSeconds = 30;       // time budget of one request; then it fails and rolls back
  double frameSeconds = 30;         // to receive or send the rest of a frame once it started
  std::uint32_t signOnFrameLimit = 4096;  // largest frame before sign-on
  int signOnAttempts = 5;           // failed sign-ons before the connection is closed
  bool objectAllowList = true;      // SQL texts use only the objects of the module's texts
  StatementMode statements = StatementMode::Protect;  // SQL texts only of the module's statement shapes
  std::string statementsFile;       // where Record mode appends the unknown shapes
  PasswordThrottleOptions passwords;  // password guessing across connections (password_throttle.h)
  double reviewSeconds = 120;       // a review grant admits its first booking this long after the check
  TlsContext tls;                   // set: every connection runs TLS, handshake within signOnSeconds
  bool insecurePlaintext = false;   // allows plain TCP on an address other than loopback (the counters' too)
  TlsContext counterTls;            // set: the relay reaches the branch counters by TLS, trusting these authorities
  std::optional<MetricsEndpointOptions> metrics;  // set: GET /metrics answers there (metrics_http.h)
};

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Adds or replaces the handler of a business function.
  void Register(std::int32_t function, FunctionHandler handler);
  // Binds and starts accepting. Raises lum::Error when it cannot listen, or
  // when it would serve plain TCP beyond loopback without insecurePlaintext.
  void Start();
  std::uint16_t Port() const { return listener_.Port(); }
  const ServerOptions& Options() const { return options_; }
  // Stops accepting, interrupts running statements, ends every connection
  // and waits for their threads.
  void Stop();
  // Connections being served now.
  int OpenConnections() const;
  // The metrics endpoint's port (0 without one).
  std::uint16_t MetricsPort() const { return metricsEndpoint_ ? metricsEndpoint_->Port() : 0; }
  // The metrics in the Prometheus text format, as GET /metrics answers:
  // the counters, the pool's gauges, and the business date and the age of
  // the newest successful backup read from the books (left out when the
  // books cannot be read within a second).
  std::string MetricsText();

 private:
  class Connection;
  // Where the books are: options_.where, or the SQLite directory options_.dir.
  mwdb::ConnectionDescription Books() const;
  void AcceptLoop();
  // Starts serving an accepted socket; false when no thread could be made.
  bool Serve(FrameSocket& socket);
  // Answers a client beyond the connection cap and lets it go.
  void Refuse(FrameSocket socket);
  void DrainRefused(bool all);
  // Writes a line of the log, as text or (logJson) as a JSON object.
  void Log(const std::string& line);
  // Writes the line of an answered request or sign-on: `text` in the text
  // form, the record in the JSON form.
  void LogRequest(const RequestRecord& record, const std::string& text);
  void Write(const std::string& line);
  // Tracks the sockets of live connections, so that Stop can wake them.
  void Track(int fd, bool open);

  ServerOptions options_;
  std::map<std::int32_t, FunctionHandler> handlers_;
  std::unique_ptr<mwdb::ConnectionPool> pool_;
  FrameListener listener_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::int32_t> nextConnection_{1};
  mutable std::mutex mutex_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // Joins the workers whose connection has ended.
  void Reap();
  std::vector<Worker> workers_;
  std::vector<int> liveFds_;  // guarded by mutex_
  struct Refused {
    FrameSocket socket;
    std::chrono::steady_clock::time_point until;
  };
  std::vector<Refused> refused_;  // accept thread only
  std::thread acceptor_;
  std::mutex logMutex_;
  std::unique_ptr<PasswordThrottle> throttle_;  // every password check of the server
  Metrics metrics_;
  std::unique_ptr<MetricsEndpoint> metricsEndpoint_;
};

// Encodes a reply with one section of `columns` and `rows` (NULL as empty).
std::string EncodeRows(const std::vector<std::string>& columns,
                       const std::vector<std::vector<std::optional<std::string>>>& rows);
// The reply of a request that produced no rows: one column "error_info", 0 rows.
std::string EncodeEmpty();
// The reply of a refusal: "error_info" and "error_no" in one row.
std::string EncodeError(const std::string& info, std::int32_t number);

// Test seam, off by default: the `nth` successful request of `function`
// from now on (1: the next one), in any server of this process, has its
// transaction committed and its reply lost: the server closes the
// connection instead of answering, as if the reply went missing on the way.
// Once lost, the seam is off again; nth 0 turns it off. A server started
// with the variable LUM_TEST_LOSE_REPLY=FUNCTION:NTH in its environment
// sets it at Start (test fixtures that run `middleware serve`).
void LoseReplyAfterCommit(std::int32_t function, int nth);

// The business functions this server carries out itself (operator log).
void RegisterBuiltinFunctions(Server& server);

}  // namespace lum::mw
