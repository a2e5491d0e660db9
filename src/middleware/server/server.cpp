#include "middleware/server/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <random>
#include <system_error>

#include "middleware/db/database.h"
#include "middleware/db/password.h"
#include "middleware/db/schema.h"
#include "middleware/server/functions/function_rights.h"
#include "middleware/tsql/lexer.h"
#include "middleware/tsql/session.h"
#include "protocol/clock.h"
#include "protocol/constants.h"
#include "protocol/error.h"

namespace lum::mw {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::int32_t kRefused = 1;
// One sign-on refusal for an unknown operator, an inactive one and a wrong
// password alike, so that a client learns nothing about which codes exist.
const char* const kSignOnRefused = "操作员代码或密码错误";
// A sign-on or request that could not reach the books, or lost its
// database connection on the way.
const char* const kDatabaseUnavailable = "数据库暂时无法连接，请稍后再试";
const char* const kDatabaseLost = "数据库连接中断，本次请求的结果未知，请查询核对后再试";
const char* const kTlsRequired = "服务器要求TLS加密连接, 请在客户端配置CA证书";

const char* const kReplyTooLarge = "应答数据超过最大帧长度 64MB，请缩小查询范围";
// Runs of one request that the database may ask to repeat (Failure::Retry),
// at most; fewer when the request's budget ends first.
constexpr int kRetries = 50;
const char* const kDatabaseBusy = "数据库繁忙，请稍后重试";
// How often a running request checks whether its client is still there.
constexpr auto kPeerCheck = std::chrono::milliseconds(100);
// How long a refused client (over the connection cap) is given to read the refusal.
constexpr auto kRefusalLinger = std::chrono::seconds(1);
constexpr std::size_t kMaxLingering = 64;
// Chunk by which a frame's buffer grows as its bytes arrive.
constexpr std::size_t kReadChunk = 64 * 1024;

// The lost-reply test seam (LoseReplyAfterCommit); `loseArmed` keeps the
// requests of a server without it off the mutex.
std::atomic<bool> loseArmed{false};
std::mutex loseMutex;
std::int32_t loseFunction = 0;
int loseCountdown = 0;

// True when this successful reply of `function` is the one to lose.
bool LoseThisReply(std::int32_t function) {
  if (!loseArmed.load(std::memory_order_relaxed)) return false;
  std::lock_guard lock(loseMutex);
  if (loseCountdown <= 0 || function != loseFunction || --loseCountdown > 0) return false;
  loseFunction = 0;
  loseArmed = false;
  return true;
}

std::string Timestamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

enum class ReadResult { Frame, Timeout, TooLarge };

// Reads one frame of at most `limit` payload bytes. The buffer grows with the
// bytes that arrive, never to the announced length up front, so a header
// that announces much and sends little costs nothing.
ReadResult ReadFrame(FrameSocket& socket, Frame& out, std::uint32_t limit, Deadline deadline) {
  char head[kFrameHeaderSize];
  if (!socket.ReadExact(head, kFrameHeaderSize, deadline)) return ReadResult::Timeout;
  if (head[0] == 0x16 && head[1] == 0x03) throw Error("a TLS handshake on a plain listener");
  out.header = DecodeFrameHeader(head);
  if (out.header.payloadLength > limit) return ReadResult::TooLarge;
  out.payload.clear();
  const std::size_t total = out.header.payloadLength;
  while (out.payload.size() < total) {
    const std::size_t have = out.payload.size();
    const std::size_t step = std::min(kReadChunk, total - have);
    out.payload.resize(have + step);
    if (!socket.ReadExact(out.payload.data() + have, step, deadline)) return ReadResult::Timeout;
  }
  return ReadResult::Frame;
}

// True when the peer has closed its end (or the socket failed).
bool PeerGone(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  return (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The client's IP address as text; "" when the socket has none.
std::string PeerAddress(int fd) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const void* at = peer.ss_family == AF_INET6 ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr)
                                              : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&peer)->sin_addr);
  if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6) return {};
  return ::inet_ntop(peer.ss_family, at, text, sizeof text) ? std::string(text) : std::string();
}

// Hashes like a password check does, for refusals that found nothing to
// check against: every refusal then takes the time of one check.
void DummyHash(const std::string& password) {
  static const std::string salt(16, '\x5a');
  (void)mwdb::Pbkdf2Sha256(password, salt, mwdb::kPasswordIterations, 32);
}

}  // namespace

// One client connection: its own database connection and T-SQL session,
// created at the first sign-on attempt.
class Server::Connection {
 public:
  Connection(Server& server, FrameSocket socket, std::int32_t id)
      : server_(server), options_(server.options_), socket_(std::move(socket)), id_(id),
        address_(PeerAddress(socket_.Fd())),
        review_(std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(options_.reviewSeconds))) {}

  ~Connection() {
    if (countedSignedOn_) server_.metrics_.SignedOff();
    session_.reset();
    lease_ = {};
  }

  // Serves frames until the client leaves, a frame is malformed or too
  // large, a deadline passes, the sign-on is refused too often or the server
  // stops. Never raises.
  void Run() {
    const Deadline signOnDeadline = DeadlineIn(options_.signOnSeconds);
    try {
      if (options_.tls.IsSet() && !Handshake(signOnDeadline)) return;
      while (!server_.stopping_) {
        const Deadline wait = signedOn_ ? DeadlineIn(options_.idleSeconds) : signOnDeadline;
        if (!socket_.WaitReadable(wait)) {
          server_.Log(Prefix() + (signedOn_ ? "closed: idle limit" : "closed: no sign-on in time"));
          break;
        }
        if (server_.stopping_) break;
        Frame f;
        const std::uint32_t limit = signedOn_ ? kMaxFramePayload : options_.signOnFrameLimit;
        const Deadline frameDeadline = signedOn_ ? DeadlineIn(options_.frameSeconds) : signOnDeadline;
        const ReadResult read = ReadFrame(socket_, f, limit, frameDeadline);
        if (read == ReadResult::Timeout) {
          server_.Log(Prefix() + (signedOn_ ? "closed: frame not completed in time" : "closed: no sign-on in time"));
          break;
        }
        if (read == ReadResult::TooLarge) {
          server_.Log(Prefix() + "closed: frame of " + std::to_string(f.header.payloadLength) +
                      " bytes before sign-on");
          break;
        }
        if (f.header.kind == FrameKind::SignOn && !signedOn_) {
          if (!SignOn(f)) break;
          continue;
        }
        if (f.header.kind != FrameKind::Request || !signedOn_) {
          server_.Log(Prefix() + "closed: " + (signedOn_ ? "unexpected frame" : "request before sign-on"));
          break;
        }
        if (!Answer(f)) break;
      }
    } catch (const std::exception& e) {
      server_.Log(Prefix() + "closed: " + e.what());
    }
  }

 private:
  enum class Stop { None, Budget, Stopping, ClientLeft };

  // The TLS handshake, within the sign-on's deadline and before any frame.
  // A client that speaks plain frames is answered, in plain, that TLS is
  // required, without its sign-on being read. False when the connection
  // must close.
  bool Handshake(Deadline deadline) {
    if (socket_.RefusePlainClient(deadline, EncodeError(kTlsRequired, kRefused))) {
      server_.Log(Prefix() + "closed: a plain client on a TLS listener");
      return false;
    }
    try {
      socket_.StartTls(options_.tls, {}, deadline);
    } catch (const Error& e) {
      server_.Log(Prefix() + "closed: TLS handshake: " + e.what());
      return false;
    }
    return true;
  }

  std::string Prefix() const {
    return Timestamp() + " conn=" + std::to_string(id_) + " op=" + std::to_string(opCode_) + " ";
  }

  // The database's progress check: ends the running statement when the
  // request is over its budget, the server stops or the client has gone.
  bool ShouldStop() {
    if (server_.stopping_) return Interrupt(Stop::Stopping);
    if (!busy_) return false;
    const auto now = SteadyClock::now();
    if (now > requestDeadline_) return Interrupt(Stop::Budget);
    if (now >= nextPeerCheck_) {
      nextPeerCheck_ = now + kPeerCheck;
      if (PeerGone(socket_.Fd())) return Interrupt(Stop::ClientLeft);
    }
    return false;
  }

  bool Interrupt(Stop why) {
    if (stop_ == Stop::None) stop_ = why;
    return true;
  }

  // Takes a database connection from the pool for the work at hand, waiting
  // at most the request budget; Release gives it back.
  mwdb::Conn* Hold() {
    if (!lease_) {
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::duration<double>(options_.requestSeconds));
      if (busy_)
        wait = std::max(std::chrono::milliseconds(0),
                        std::chrono::duration_cast<std::chrono::milliseconds>(requestDeadline_ - SteadyClock::now()));
      try {
        lease_ = server_.pool_->Acquire(wait, [this] { return server_.stopping_.load(); });
      } catch (const mwdb::DbError& e) {
        // The wait took the request's budget: running it again cannot help.
        if (e.Kind() == mwdb::Failure::Retry) throw Error(e.what());
        throw;
      }
      lease_->SetProgressCheck([this] { return ShouldStop(); });
    }
    return lease_.Get();
  }
  void Release() {
    if (session_) session_->Use(nullptr);
    lease_ = {};
  }

  // The operator's status is "1" (normal). The statement stays prepared in
  // the connection's cache: it runs before every request.
  bool Active(std::int32_t code) {
    mwdb::Statement status(Hold(), "select c_op_status from viduzezad2__operators where l_op_code = ?");
    status.Bind(1, code);
    return status.Step() && status.Text(0) == "1";
  }

  // The password check of sign-on and sp_sycheck_pass: the same answer and
  // about the same time for an unknown operator, an inactive one and a wrong
  // password. `reason` gets the kind of refusal, for the log.
  bool CheckPassword(std::int32_t code, const std::string& password, std::string* reason) {
    bool ok = false;
    const bool active = Active(code);
    mwdb::StoredPassword stored;
    if (active) stored = mwdb::ReadOperatorPassword(Hold(), code);
    if (!busy_) Release();  // a sign-on hashes without holding a database connection
    if (active) ok = mwdb::VerifyOperatorPassword(stored, password).ok;
    // CheckOperator hashes only a password it can compare; refusals before
    // that spend the same time here.
    if (!ok && (!active || password.empty() || password.size() > 4 * mwdb::kMaxPasswordBytes)) DummyHash(password);
    if (!ok && reason != nullptr) *reason = active ? "wrong password" : "unknown or inactive operator";
    return ok;
  }

  void SendReply(const Frame& request, FrameKind kind, std::int32_t status, const std::string& payload) {
    FrameHeader h;
    h.kind = kind;
    h.requestId = request.header.requestId;
    h.function = request.header.function;
    h.tag = request.header.tag;
    h.channel = request.header.channel;
    h.status = status;
    socket_.Send(h, payload, DeadlineIn(options_.frameSeconds));
  }

  // One sign-on attempt; false when the connection must close.
  bool SignOn(const Frame& f) {
    auto start = SteadyClock::now();
    std::int32_t code = 0;
    std::string password;
    std::int32_t station = 0;
    std::string reason;
    bool ok = false;
    bool databaseDown = false;
    try {
      TUnpack u;
      u.Open(f.payload.data(), static_cast<std::int64_t>(f.payload.size()));
      auto& s = u.GetSection(0);
      code = static_cast<std::int32_t>(s.FieldByName(std::string("l_op_code")).AsInteger());
      password = s.FieldByName(std::string("vc_op_password")).AsString();
      if (s.HasField("l_station_no"))
        station = static_cast<std::int32_t>(s.FieldByName(std::string("l_station_no")).AsInteger());
      ok = Throttled(code, [&] { return CheckPassword(code, password, &reason); });
      if (!ok && reason.empty()) reason = "password checks locked";
    } catch (const mwdb::DbError& e) {
      // The books could not be reached: nothing was said about the
      // password, and the client is told so rather than refused.
      databaseDown = true;
      reason = "database unavailable";
    } catch (const Error& e) {
      reason = LogText(e.what(), 0);
    }
    Release();
    const bool last = !ok && !databaseDown && ++signOnFailures_ >= options_.signOnAttempts;
    // Counted before the reply, so that a client that has read it finds it counted.
    if (ok) {
      server_.metrics_.SignedOn();
      countedSignedOn_ = true;
    } else {
      server_.metrics_.SignOnFailed();
    }
    SendReply(f, FrameKind::SignOnReply, ok ? 0 : kRefused,
              ok             ? EncodeEmpty()
              : databaseDown ? EncodeError(kDatabaseUnavailable, kRefused)
                             : EncodeError(kSignOnRefused, kRefused));
    auto ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    char dur[32];
    std::snprintf(dur, sizeof dur, "%.2fms", ms);
    server_.LogRequest({id_, code, "signon", -1, ok ? 0 : 1, ok ? "ok" : "refused", ms, reason, last},
                       Timestamp() + " conn=" + std::to_string(id_) + " op=" + std::to_string(code) +
                           " fn=signon status=" + (ok ? "0 " : "1 ") + dur + (ok ? "" : " refused: " + reason) +
                           (last ? "; closed after " + std::to_string(signOnFailures_) + " failures" : ""));
    if (!ok) return !last;
    opCode_ = code;
    password_ = password;
    stationNo_ = station;
    signedOn_ = true;
    return true;
  }

  // The T-SQL session of the connection, made at its first SQL request.
  tsql::Session& Session() {
    if (!session_) {
      tsql::Hooks hooks;
      hooks.checkPassword = [this](std::int32_t op, const std::string& pw) { return CheckReviewPassword(op, pw); };
      hooks.log = [this](const std::string& line) { server_.Log(Prefix() + line); };
      hooks.stop = [this] { return ShouldStop(); };
      session_ = std::make_unique<tsql::Session>(hooks);
      session_->SetResultLimit(kMaxFramePayload);
    }
    return *session_;
  }

  // The statement gate of the connection, made at its first SQL request.
  StatementGate& Gate() {
    if (!gate_)
      gate_ = std::make_unique<StatementGate>(options_.statements, options_.statementsFile,
                                              [this](const std::string& line) { server_.Log(Prefix() + line); });
    return *gate_;
  }

  // Runs the password check `check` of operator `op` under the server's
  // throttle (password_throttle.h): waits its turn and the wait its
  // failures call for, giving up as a failed check when the server stops or
  // the request's budget runs out; during a lock fails without running the
  // check, after one hash, as a wrong password does. True only when the
  // check ran and passed.
  bool Throttled(std::int32_t op, const std::function<bool()>& check) {
    using Outcome = PasswordThrottle::Outcome;
    const auto stop = [this] { return server_.stopping_.load() || (busy_ && SteadyClock::now() > requestDeadline_); };
    PasswordThrottle& throttle = *server_.throttle_;
    const PasswordThrottle::Gate gate = throttle.Attempt(op, address_, stop);
    if (!gate.admitted) {
      if (gate.locked) DummyHash({});
      return false;
    }
    struct Finish {
      PasswordThrottle& throttle;
      std::int32_t op;
      const std::string& address;
      Outcome outcome = Outcome::NotChecked;
      ~Finish() { throttle.Finish(op, address, outcome); }
    } finish{throttle, op, address_};
    const auto until = SteadyClock::now() + gate.wait;
    while (SteadyClock::now() < until) {
      if (stop()) return false;
      std::this_thread::sleep_for(std::min<SteadyClock::duration>(until - SteadyClock::now(),
                                                                  std::chrono::milliseconds(20)));
    }
    finish.outcome = check() ? Outcome::Right : Outcome::Wrong;
    return finish.outcome == Outcome::Right;
  }

  // sp_sycheck_pass: the throttled password check. A right password of
  // another operator who is active and holds the review right (menu 2801 in
  // `oprights`) gives the connection's review grant to that operator.
  int CheckReviewPassword(std::int32_t op, const std::string& password) {
    if (!Throttled(op, [&] { return CheckPassword(op, password, nullptr); })) return 1;
    if (op != opCode_) {
      mwdb::Statement right(Hold(), "select count(*) from viduzezad2__oprights where l_op_code = ? and l_menu_id = 2801");
      right.Bind(1, op);
      if (right.Step() && right.Int(0) > 0) review_.Give(op, SteadyClock::now());
    }
    return 0;
  }

  // Checks the business-function header against the signed-on operator.
  void CheckHeader(TUnpackSection& s) {
    if (s.HasField("l_op_code") &&
        s.FieldByName(std::string("l_op_code")).AsInteger() != static_cast<std::int64_t>(opCode_))
      throw BusinessError(kRefused, "柜员与签到柜员不符");
    // A header that differs from the sign-on's password counts as a failed
    // check of the operator; one that matches is what the sign-on checked.
    if (s.HasField("vc_op_password") && s.FieldByName(std::string("vc_op_password")).AsString() != password_) {
      Throttled(opCode_, [] { return false; });
      throw BusinessError(kRefused, "柜员密码错误");
    }
  }

  Reply Dispatch(const Frame& f) {
    TUnpack u;
    u.Open(f.payload.data(), static_cast<std::int64_t>(f.payload.size()));
    TUnpackSection& s = u.GetSection(0);
    std::int32_t fn = f.header.function;
    if (fn == 6900 || fn == 6901) {
      std::string sql = s.FieldByName(std::string("SqlStr")).AsString();
      const auto service = fn == 6900 ? tsql::Service::Query : tsql::Service::Statement;
      Session().Use(Hold());
      std::vector<tsql::Token> tokens;  // the gate's reading of the text, for the SQL layer
      if (options_.objectAllowList) {
        const tsql::Brake brake([this] { return ShouldStop(); });  // the gate reads the whole text too
        Gate().Check(Hold(), opCode_, sql, &tokens);
      }
      auto result =
          options_.objectAllowList ? Session().Execute(sql, service, std::move(tokens)) : Session().Execute(sql);
      if (fn == 6900 && result) return {0, EncodeRows(result->columns, result->rows)};
      return {0, EncodeEmpty()};
    }
    auto it = server_.handlers_.find(fn);
    if (it == server_.handlers_.end()) throw BusinessError(kRefused, "不支持的功能号: " + std::to_string(fn));
    CheckHeader(s);
    CallContext call{Hold(), opCode_, stationNo_, id_, f.header.channel, requestDeadline_, [this] { Release(); },
                     [this] { return ShouldStop(); }};
    call.review = &review_;
    CheckFunctionRight(call.db, opCode_, fn);
    return it->second(call, s);
  }

  // Dispatch, run again from the start while the database reports a lost
  // serialisation, a deadlock or a busy database (nothing of the failed run
  // was applied) and the request's budget lasts, each time after a random
  // pause that grows with the attempts, so that colliding requests spread.
  // When the budget or the attempts run out the client reads kDatabaseBusy.
  Reply DispatchRetrying(const Frame& f) {
    thread_local std::minstd_rand jitter(std::random_device{}());
    for (int attempt = 1;; ++attempt) {
      try {
        return Dispatch(f);
      } catch (const mwdb::DbError& e) {
        if (e.Kind() != mwdb::Failure::Retry || stop_ != Stop::None) throw;
        const auto pause = std::chrono::milliseconds(
            std::uniform_int_distribution<int>(0, 5 << std::min(attempt, 6))(jitter));
        if (attempt >= kRetries || SteadyClock::now() + pause >= requestDeadline_) {
          retryNote_ = "database busy after " + std::to_string(attempt) + " runs";
          throw Error(kDatabaseBusy);
        }
        server_.metrics_.Retried();
        if (options_.log)
          server_.Log(Prefix() + "fn=" + std::to_string(f.header.function) + " run " + std::to_string(attempt) +
                      " lost to a conflicting transaction, running again");
        std::this_thread::sleep_for(pause);
      }
    }
  }

  // Answers one request; false when the connection must close.
  bool Answer(const Frame& f) {
    auto start = SteadyClock::now();
    Reply r;
    std::string note;
    bool keep = true;
    bool businessError = false;
    stop_ = Stop::None;
    retryNote_.clear();
    requestDeadline_ = start + std::chrono::duration_cast<SteadyClock::duration>(
                                   std::chrono::duration<double>(options_.requestSeconds));
    nextPeerCheck_ = start + kPeerCheck;
    busy_ = true;
    try {
      if (!Active(opCode_)) {
        keep = false;
        throw BusinessError(kRefused, "操作员状态不正常，请重新签到");
      }
      r = DispatchRetrying(f);
    } catch (const BusinessError& e) {
      r = {kRefused, EncodeError(e.what(), e.Number())};
      note = "business error " + std::to_string(e.Number());
      businessError = true;
    } catch (const Error& e) {
      std::string text = e.what();
      if (stop_ == Stop::Budget) {
        char budget[96];
        std::snprintf(budget, sizeof budget, "请求超过时间限制 %g 秒，已终止并回滚", options_.requestSeconds);
        text = budget;
        note = "time budget";
      } else if (text.rfind(tsql::kResultTooLarge, 0) == 0) {
        text = kReplyTooLarge;
        note = "reply over the frame limit";
      } else if (stop_ == Stop::Stopping) {
        text = "服务器正在停止，请求已回滚";
        note = "server stopping";
      } else if (dynamic_cast<const mwdb::DbError*>(&e) != nullptr && (!lease_ || lease_->Broken())) {
        // No connection could be opened, or the one held broke. The
        // database server's own words (and the statement) stay out of the
        // reply and the log; after a break, whether a commit got through is
        // not known.
        text = lease_ ? kDatabaseLost : kDatabaseUnavailable;
        note = lease_ ? "database connection lost" : "database unavailable";
      } else {
        note = retryNote_.empty() ? LogText(text, f.header.function) : retryNote_;
      }
      r = {kRefused, EncodeError(text, kRefused)};
    }
    busy_ = false;
    Release();
    const auto seconds = [&start] { return std::chrono::duration<double>(SteadyClock::now() - start).count(); };
    if (stop_ == Stop::ClientLeft) {
      server_.metrics_.Request(f.header.function, Outcome::CommunicationError, seconds());
      server_.Log(Prefix() + "fn=" + std::to_string(f.header.function) + " closed: client left, request rolled back");
      return false;
    }
    if (r.payload.size() > kMaxFramePayload) {
      r = {kRefused, EncodeError(kReplyTooLarge, kRefused)};
      note = "reply over the frame limit";
    }
    if (r.status == 0 && LoseThisReply(f.header.function)) {
      server_.metrics_.Request(f.header.function, Outcome::CommunicationError, seconds());
      server_.Log(Prefix() + "fn=" + std::to_string(f.header.function) +
                  " status=0 closed: reply lost on purpose (LoseReplyAfterCommit)");
      return false;
    }
    // Counted before the reply, so that a client that has read it finds it
    // counted; a reply that then cannot be sent is counted apart.
    server_.metrics_.Request(f.header.function,
                             r.status == 0 ? Outcome::Ok : businessError ? Outcome::BusinessError : Outcome::Refused,
                             seconds());
    try {
      SendReply(f, FrameKind::Reply, r.status, r.payload);
    } catch (const Error&) {
      server_.metrics_.ReplyFailed();
      throw;
    }
    if (!options_.log) return keep;  // the line is not made when nobody reads it
    const double ms = seconds() * 1000;
    char dur[32];
    std::snprintf(dur, sizeof dur, "%.2fms", ms);
    const char* outcome = r.status == 0 ? "ok" : businessError ? "business error" : "refused";
    server_.LogRequest({id_, opCode_, std::to_string(f.header.function), f.header.channel, r.status, outcome, ms,
                        note, !keep},
                       Prefix() + "fn=" + std::to_string(f.header.function) + " ch=" +
                           std::to_string(f.header.channel) + " status=" + std::to_string(r.status) + " " + dur +
                           (note.empty() ? "" : " error: " + note) + (keep ? "" : "; closed"));
    return keep;
  }

  Server& server_;
  const ServerOptions& options_;
  FrameSocket socket_;
  std::int32_t id_;
  std::int32_t opCode_ = 0;
  std::string password_;
  std::int32_t stationNo_ = 0;
  int signOnFailures_ = 0;
  std::string address_;  // the client's, for the password throttle
  ReviewGrant review_;
  // The running request, as the progress handler sees it (same thread).
  bool busy_ = false;
  std::string retryNote_;  // the log's note when the retries of the request ran out
  Stop stop_ = Stop::None;
  SteadyClock::time_point requestDeadline_;
  SteadyClock::time_point nextPeerCheck_;
  mwdb::ConnectionPool::Lease lease_;  // held while signing on or answering
  bool signedOn_ = false;
  bool countedSignedOn_ = false;  // in the metrics' signed-on connections
  std::unique_ptr<tsql::Session> session_;
  std::unique_ptr<StatementGate> gate_;
};

Server::Server(ServerOptions options)
    : options_(std::move(options)),
      pool_(std::make_unique<mwdb::ConnectionPool>(Books(), options_.poolSize)),
      throttle_(std::make_unique<PasswordThrottle>(options_.passwords,
                                                   [this](const std::string& line) { Log(Timestamp() + " " + line); })) {}

Server::~Server() { Stop(); }

mwdb::ConnectionDescription Server::Books() const {
  if (options_.where) return *options_.where;
  return {mwdb::Backend::SQLite, options_.dir, {}};
}

void Server::Register(std::int32_t function, FunctionHandler handler) { handlers_[function] = std::move(handler); }

void LoseReplyAfterCommit(std::int32_t function, int nth) {
  std::lock_guard lock(loseMutex);
  loseFunction = function;
  loseCountdown = nth;
  loseArmed = nth > 0;
}

void Server::Start() {
  // A test seam: run in record mode into the named file, to list the
  // statement shapes a test sends that are not registered.
  if (const char* record = std::getenv("LUM_TEST_STATEMENTS_RECORD");
      record != nullptr && *record != '\0' && options_.statements == StatementMode::Protect) {
    options_.statements = StatementMode::Record;
    options_.statementsFile = record;
  }
  if (const char* lose = std::getenv("LUM_TEST_LOSE_REPLY"); lose != nullptr && *lose != '\0') {
    int function = 0, nth = 0;
    if (std::sscanf(lose, "%d:%d", &function, &nth) != 2 || function <= 0 || nth <= 0)
      throw Error(std::string("LUM_TEST_LOSE_REPLY 应为 功能号:次数: ") + lose);
    LoseReplyAfterCommit(function, nth);
    Log("test seam: the reply of request " + std::to_string(nth) + " of function " + std::to_string(function) +
        " will be lost after its commit");
  }
  RequireTlsBeyondLoopback(options_.host, options_.tls, options_.insecurePlaintext);
  if (!options_.tls.IsSet() && !IsLoopbackHost(options_.host)) {
    Log(Timestamp() + " WARNING: serving plain TCP on " + options_.host +
        " (--insecure-plaintext): passwords cross the network in clear");
  }
  {
    auto lease = pool_->Acquire(std::chrono::seconds(10));  // fails early when there is no database
    mwdb::AddMissingColumns(lease.Get());  // books of an earlier version gain the columns added since
  }
  std::vector<std::int32_t> functions = {6900, 6901};
  for (const auto& handler : handlers_) functions.push_back(handler.first);
  metrics_.AddFunctions(functions);
  if (options_.metrics) {
    metricsEndpoint_ = std::make_unique<MetricsEndpoint>(
        *options_.metrics, [this] { return MetricsText(); },
        [this](const std::string& line) { Log(Timestamp() + " " + line); });
    metricsEndpoint_->Start();
  }
  listener_.Listen(options_.host, options_.port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

void Server::Stop() {
  stopping_ = true;
  if (metricsEndpoint_) metricsEndpoint_->Stop();
  listener_.Close();
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    // Wakes every connection waiting for bytes or blocked sending; running
    // statements stop at their next progress check.
    for (int fd : liveFds_) ::shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  for (auto& w : workers) w.thread.join();
}

int Server::OpenConnections() const {
  std::lock_guard lock(mutex_);
  int open = 0;
  for (const auto& w : workers_) open += *w.done ? 0 : 1;
  return open;
}

std::string Server::MetricsText() {
  MetricsGauges g;
  g.connectionsOpen = OpenConnections();
  g.poolSize = pool_->Size();
  g.poolInUse = pool_->InUse();
  g.poolOpen = pool_->Open();
  g.poolWaits = pool_->Waits();
  try {
    // Read before the storage counts, so that they include this read.
    auto lease = pool_->Acquire(std::chrono::seconds(1), [this] { return stopping_.load(); });
    ReadBooksGauges(lease.Get(), g);
  } catch (const Error& e) {
    Log(Timestamp() + " metrics: the books could not be read: " + e.what());
  }
  const mwdb::StorageCounts counts = mwdb::Counts();
  g.statementHits = counts.statementHits;
  g.statementMisses = counts.statementMisses;
  g.rollbacks = counts.rollbacks;
  return metrics_.Text(g);
}

void Server::Reap() {
  std::lock_guard lock(mutex_);
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (*it->done) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void Server::Track(int fd, bool open) {
  std::lock_guard lock(mutex_);
  if (open) {
    liveFds_.push_back(fd);
    if (stopping_) ::shutdown(fd, SHUT_RDWR);
  } else {
    std::erase(liveFds_, fd);
  }
}

bool Server::Serve(FrameSocket& socket) {
  std::int32_t id = nextConnection_++;
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  try {
    const int fd = socket.Fd();
    liveFds_.push_back(fd);
    std::thread t([this, id, done, fd, sock = std::move(socket)]() mutable {
      {
        Connection c(*this, std::move(sock), id);
        c.Run();
        Track(fd, false);
      }
      *done = true;
    });
    workers_.push_back({std::move(t), done});
    return true;
  } catch (const std::system_error&) {
    if (!liveFds_.empty()) liveFds_.pop_back();
    return false;
  }
}

void Server::Refuse(FrameSocket socket) {
  FrameHeader h;
  h.kind = FrameKind::SignOnReply;
  h.status = kRefused;
  const std::string text = "服务器连接数已满（上限 " + std::to_string(options_.maxConnections) + "），请稍后再试";
  try {
    socket.Send(h, EncodeError(text, kRefused), DeadlineIn(0.05));
  } catch (const Error&) {
    return;
  }
  // Kept open for a moment, reading what the client sends, so that closing
  // does not reset the connection before the client has read the refusal
  // (unless too many wait already: then it closes at once).
  ::shutdown(socket.Fd(), SHUT_WR);
  if (refused_.size() >= kMaxLingering) return;
  refused_.push_back({std::move(socket), SteadyClock::now() + kRefusalLinger});
}

void Server::DrainRefused(bool all) {
  const auto now = SteadyClock::now();
  for (auto it = refused_.begin(); it != refused_.end();) {
    char sink[4096];
    bool closed = all || now >= it->until;
    while (!closed) {
      ssize_t rc = ::recv(it->socket.Fd(), sink, sizeof sink, MSG_DONTWAIT);
      if (rc > 0) continue;
      closed = rc == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
      break;
    }
    it = closed ? refused_.erase(it) : it + 1;
  }
}

void Server::AcceptLoop() {
  auto backoff = std::chrono::milliseconds(0);
  auto fail = [&](const std::string& what) {
    backoff = backoff.count() == 0 ? std::chrono::milliseconds(10) : std::min(backoff * 2, std::chrono::milliseconds(1000));
    Log(Timestamp() + " " + what + "; retrying in " + std::to_string(backoff.count()) + "ms");
    const auto until = SteadyClock::now() + backoff;
    while (!stopping_ && SteadyClock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  while (!stopping_) {
    const Deadline deadline = DeadlineIn(refused_.empty() ? 0.2 : 0.05);
    errno = 0;
    FrameSocket s = listener_.Accept(deadline);
    const int acceptError = errno;
    Reap();
    DrainRefused(false);
    if (!s.IsOpen()) {
      // Accept returns early only when accept itself failed (no descriptors
      // left, no memory): log it and back off instead of spinning.
      if (!stopping_ && SteadyClock::now() < deadline && acceptError != 0 && acceptError != EAGAIN &&
          acceptError != EWOULDBLOCK)
        fail(std::string("accept failed: ") + std::strerror(acceptError));
      continue;
    }
    if (OpenConnections() >= options_.maxConnections) {
      Log(Timestamp() + " refused a connection: " + std::to_string(options_.maxConnections) + " connections open");
      Refuse(std::move(s));
      continue;
    }
    if (!Serve(s)) {
      fail("cannot start a connection thread");
      continue;
    }
    backoff = std::chrono::milliseconds(0);
  }
  DrainRefused(true);
}

void Server::Log(const std::string& line) {
  if (!options_.log) return;
  Write(options_.logJson ? TextLineJson(line) : line);
}

void Server::LogRequest(const RequestRecord& record, const std::string& text) {
  if (!options_.log) return;
  Write(options_.logJson ? RequestJson(record) : text);
}

void Server::Write(const std::string& line) {
  std::lock_guard lock(logMutex_);
  if (options_.logTo) {
    options_.logTo(line);
  } else {
    std::cerr << line << "\n";
  }
}

}  // namespace lum::mw
