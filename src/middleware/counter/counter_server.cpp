#include "middleware/counter/counter_server.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "middleware/counter/counter_books.h"
#include "middleware/db/database.h"
#include "middleware/db/demo_counter.h"
#include "middleware/db/schema.h"
#include "protocol/error.h"
#include "protocol/packet.h"

namespace lum::counter {
namespace {

// Seconds a new connection has to finish the TLS handshake and sign on; after sign-on and after
// each reply the deadline becomes kIdleSeconds.
constexpr double kSignOnSeconds = 10;
constexpr double kIdleSeconds = 600;
constexpr double kFrameSeconds = 30;
const char* const kTlsRequired = "柜台要求TLS加密连接";

// Builds a one-row packet: each name becomes a field, and the row's values fill it in the same
// order.
std::string Encode(const std::vector<std::string>& names, const std::vector<std::string>& row) {
  TPack pack(true);
  TPackSection& s = pack.GetSection(0);
  s.SetRange(static_cast<int>(names.size()), 1);
  for (const auto& n : names) s.AddField(n);
  for (const auto& v : row) s.AddValue(v);
  return std::string(pack.Bytes());
}

std::string MovementsPath(const std::string& dir) { return (std::filesystem::path(dir) / kMovementsFile).string(); }

}  // namespace

std::int64_t PrepareDemo(const std::string& dir, const std::string& address) {
  auto db = mwdb::Database::Open(dir);
  mwdb::Transaction t(db.Handle());
  if (address != mwdb::kDemoCounterAddress) {
    mwdb::Statement ip(db.Handle(), "update " + mwdb::Cur("departmentinfo") + " set vc_ip = ?");
    ip.Bind(1, address).Run();
  }
  const std::int64_t account = mwdb::CounterDemoAccount(db.Handle());
  if (account != 0) WriteDemoMovements(MovementsPath(dir), account);
  t.Commit();
  return account;
}

CounterServer::CounterServer(std::string dir, std::string key) : dir_(std::move(dir)), key_(std::move(key)) {
  const std::string path = MovementsPath(dir_);
  // The loaded movements are discarded here; each connection loads the file again in Serve, so a
  // later edit reaches only new connections.
  if (std::filesystem::exists(path)) LoadMovements(path);  // a malformed file stops the start
  mwdb::Database::Open(dir_);
}

CounterServer::~CounterServer() { Stop(); }

void CounterServer::Start(const std::string& host, std::uint16_t port, TlsContext tls, bool insecurePlaintext) {
  RequireTlsBeyondLoopback(host, tls, insecurePlaintext);
  tls_ = std::move(tls);
  listener_.Listen(host, port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

void CounterServer::Stop() {
  // The exchange lets only the first call run, whether it comes from the destructor or an explicit
  // Stop.
  if (stopping_.exchange(true)) return;
  listener_.Close();
  if (acceptor_.joinable()) acceptor_.join();
  std::lock_guard lock(threadsMutex_);
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

void CounterServer::AcceptLoop() {
  while (!stopping_) {
    // The short accept deadline makes the loop recheck stopping_ about every 0.2 s.
    FrameSocket socket = listener_.Accept(DeadlineIn(0.2));
    if (!socket.IsOpen()) continue;
    std::lock_guard lock(threadsMutex_);
    // Checked again under the lock so no connection thread is added once Stop has begun.
    if (stopping_) return;
    threads_.emplace_back([this, s = std::move(socket)]() mutable { Serve(std::move(s)); });
  }
}

void CounterServer::Serve(FrameSocket socket) {
  try {
    // The books are read on a connection of this thread's own, read-only.
    auto db = mwdb::Database::Open(dir_);
    // Any write through this connection now fails, keeping the books read-only.
    mwdb::Exec(db.Handle(), "pragma query_only = 1");
    const std::string path = MovementsPath(dir_);
    CounterBooks books(db.Handle(), std::filesystem::exists(path) ? LoadMovements(path) : std::vector<Movement>{});

    bool signedOn = false;
    Deadline idle = DeadlineIn(kSignOnSeconds);
    if (tls_.IsSet()) {
      // A client that speaks plain TCP gets this error packet and its connection ends.
      if (socket.RefusePlainClient(idle, Encode({"error_info", "error_no"}, {kTlsRequired, "1"}))) return;
      socket.StartTls(tls_, {}, idle);
    }
    while (!stopping_) {
      // Before sign-on this is the sign-on deadline; afterwards it falls 600 s after the last
      // reply.
      if (Clock::now() >= idle) return;
      if (!socket.WaitReadable(DeadlineIn(0.2))) continue;
      Frame f;
      if (!socket.Receive(f, DeadlineIn(kFrameSeconds))) return;
      ++frames_;
      FrameHeader reply;
      reply.requestId = f.header.requestId;
      reply.function = f.header.function;
      reply.tag = f.header.tag;
      reply.channel = f.header.channel;
      TUnpack u(true);
      u.Open(f.payload.data(), static_cast<std::int64_t>(f.payload.size()));
      TUnpackSection& s = u.GetSection(0);
      if (f.header.kind == FrameKind::SignOn) {
        // An empty key refuses every sign-on; otherwise the operator must be 0 and its password
        // must equal the key.
        const bool ok = !key_.empty() && s.HasField("l_op_code") && s.HasField("vc_op_password") &&
                        s.FieldByName(std::string("l_op_code")).AsInteger() == 0 &&
                        s.FieldByName(std::string("vc_op_password")).AsString() == key_;
        reply.kind = FrameKind::SignOnReply;
        reply.status = ok ? 0 : 1;
        socket.Send(reply, ok ? Encode({"error_info"}, {""}) : Encode({"error_info", "error_no"}, {"柜台签到被拒绝", "1"}),
                    DeadlineIn(kFrameSeconds));
        if (!ok) return;
        signedOn = true;
        idle = DeadlineIn(kIdleSeconds);
        continue;
      }
      // A request before sign-on, or a frame of any other kind, closes the connection without a
      // reply.
      if (!signedOn || f.header.kind != FrameKind::Request) return;
      reply.kind = FrameKind::Reply;
      std::string payload;
      try {
        if (f.header.function == 1007) {
          payload = Encode({"Response"}, {books.Line(s.FieldByName(std::string("Request")).AsString())});
        } else {
          PacketAnswer answer = books.Packet(f.header.function, s);
          reply.status = answer.status;
          payload = std::move(answer.payload);
        }
      } catch (const Error& e) {
        reply.status = 1;
        payload = Encode({"error_info", "error_no"}, {e.what(), "1"});
      }
      socket.Send(reply, payload, DeadlineIn(kFrameSeconds));
      idle = DeadlineIn(kIdleSeconds);
    }
  } catch (const Error&) {
    // A peer that went away or sent a malformed frame loses its connection.
  }
}

}  // namespace lum::counter
