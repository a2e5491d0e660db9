#include "middleware/server/server.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>

#include "middleware/db/database.h"
#include "middleware/tsql/session.h"
#include "protocol/error.h"

namespace lum::mw {
namespace {

constexpr double kPollSeconds = 0.2;
constexpr double kFrameSeconds = 30;
constexpr std::int32_t kRefused = 1;

std::string Timestamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

}  // namespace

std::string EncodeRows(const std::vector<std::string>& columns,
                       const std::vector<std::vector<std::optional<std::string>>>& rows) {
  if (columns.empty()) return EncodeEmpty();
  TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(static_cast<int>(columns.size()), static_cast<int>(rows.size()));
  for (const auto& c : columns) s.AddField(c);
  for (const auto& row : rows)
    for (const auto& v : row) s.AddValue(v ? std::string_view(*v) : std::string_view());
  return std::string(p.Bytes());
}

std::string EncodeEmpty() {
  TPack p;
  p.GetSection(0).SetRange(1, 0);
  p.GetSection(0).AddField("error_info");
  return std::string(p.Bytes());
}

std::string EncodeError(const std::string& info, std::int32_t number) {
  TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(2, 1);
  s.AddField("error_info");
  s.AddField("error_no");
  try {
    s.AddValue(info);
  } catch (const Error&) {
    s.AddValue("服务器错误信息无法编码");
  }
  s.AddValue(number);
  return std::string(p.Bytes());
}

// One client connection: its own database connection and T-SQL session,
// created at sign-on.
class Server::Connection {
 public:
  Connection(Server& server, FrameSocket socket, std::int32_t id)
      : server_(server), socket_(std::move(socket)), id_(id) {}

  // Serves frames until the client leaves, a frame is malformed, the
  // sign-on is refused or the server stops. Never raises.
  void Run() {
    try {
      while (!server_.stopping_) {
        if (!socket_.WaitReadable(DeadlineIn(kPollSeconds))) continue;
        Frame f;
        if (!socket_.Receive(f, DeadlineIn(kFrameSeconds))) break;
        if (f.header.kind == FrameKind::SignOn) {
          if (!SignOn(f)) break;
          continue;
        }
        if (f.header.kind != FrameKind::Request || !session_) {
          server_.Log(Prefix() + "refused: request before sign-on");
          break;
        }
        Answer(f);
      }
    } catch (const std::exception& e) {
      server_.Log(Prefix() + "closed: " + e.what());
    }
  }

 private:
  std::string Prefix() const {
    return Timestamp() + " conn=" + std::to_string(id_) + " op=" + std::to_string(opCode_) + " ";
  }

  bool SignOn(const Frame& f) {
    auto start = std::chrono::steady_clock::now();
    std::int32_t code = 0;
    std::string password;
    std::int32_t station = 0;
    std::string refusal;
    try {
      TUnpack u;
      u.Open(f.payload.data(), static_cast<std::int64_t>(f.payload.size()));
      auto& s = u.GetSection(0);
      code = static_cast<std::int32_t>(s.FieldByName(std::string("l_op_code")).AsInteger());
      password = s.FieldByName(std::string("vc_op_password")).AsString();
      if (s.HasField("l_station_no"))
        station = static_cast<std::int32_t>(s.FieldByName(std::string("l_station_no")).AsInteger());
      if (!db_) {
        db_.emplace(mwdb::Database::Open(server_.options_.dir));
        tsql::RegisterFunctions(db_->Handle());
      }
      auto check = mwdb::CheckOperator(*db_, code, password);
      if (!check.ok) refusal = check.error;
    } catch (const Error& e) {
      refusal = e.what();
    }
    FrameHeader h;
    h.kind = FrameKind::SignOnReply;
    h.requestId = f.header.requestId;
    h.status = refusal.empty() ? 0 : kRefused;
    socket_.Send(h, refusal.empty() ? EncodeEmpty() : EncodeError(refusal, kRefused), DeadlineIn(kFrameSeconds));
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    server_.Log(Timestamp() + " conn=" + std::to_string(id_) + " op=" + std::to_string(code) + " fn=signon status=" +
                std::to_string(h.status) + " " + std::to_string(ms) + "ms" + (refusal.empty() ? "" : " " + refusal));
    if (!refusal.empty()) return false;
    opCode_ = code;
    password_ = password;
    stationNo_ = station;
    tsql::Hooks hooks;
    mwdb::Database* db = &*db_;
    hooks.checkPassword = [db](std::int32_t op, const std::string& pw) { return mwdb::CheckOperator(*db, op, pw).ok ? 0 : 1; };
    hooks.log = [this](const std::string& line) { server_.Log(Prefix() + line); };
    session_ = std::make_unique<tsql::Session>(db_->Handle(), hooks);
    return true;
  }

  // Checks the business-function header against the signed-on operator.
  void CheckHeader(TUnpackSection& s) {
    if (s.HasField("l_op_code") &&
        s.FieldByName(std::string("l_op_code")).AsInteger() != static_cast<std::int64_t>(opCode_))
      throw BusinessError(kRefused, "柜员与签到柜员不符");
    if (s.HasField("vc_op_password") && s.FieldByName(std::string("vc_op_password")).AsString() != password_)
      throw BusinessError(kRefused, "柜员密码错误");
  }

  Reply Dispatch(const Frame& f) {
    TUnpack u;
    u.Open(f.payload.data(), static_cast<std::int64_t>(f.payload.size()));
    TUnpackSection& s = u.GetSection(0);
    std::int32_t fn = f.header.function;
    if (fn == 6900 || fn == 6901) {
      std::string sql = s.FieldByName(std::string("SqlStr")).AsString();
      auto result = session_->Execute(sql);
      if (fn == 6900 && result) return {0, EncodeRows(result->columns, result->rows)};
      return {0, EncodeEmpty()};
    }
    auto it = server_.handlers_.find(fn);
    if (it == server_.handlers_.end()) throw BusinessError(kRefused, "不支持的功能号: " + std::to_string(fn));
    CheckHeader(s);
    CallContext call{db_->Handle(), opCode_, stationNo_, id_};
    return it->second(call, s);
  }

  void Answer(const Frame& f) {
    auto start = std::chrono::steady_clock::now();
    Reply r;
    std::string note;
    try {
      r = Dispatch(f);
    } catch (const BusinessError& e) {
      r = {kRefused, EncodeError(e.what(), e.Number())};
      note = e.what();
    } catch (const Error& e) {
      r = {kRefused, EncodeError(e.what(), kRefused)};
      note = e.what();
    }
    FrameHeader h;
    h.kind = FrameKind::Reply;
    h.requestId = f.header.requestId;
    h.function = f.header.function;
    h.tag = f.header.tag;
    h.channel = f.header.channel;
    h.status = r.status;
    socket_.Send(h, r.payload, DeadlineIn(kFrameSeconds));
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char dur[32];
    std::snprintf(dur, sizeof dur, "%.2fms", ms);
    server_.Log(Prefix() + "fn=" + std::to_string(f.header.function) + " ch=" + std::to_string(f.header.channel) +
                " status=" + std::to_string(r.status) + " " + dur + (note.empty() ? "" : " error: " + note));
  }

  Server& server_;
  FrameSocket socket_;
  std::int32_t id_;
  std::int32_t opCode_ = 0;
  std::string password_;
  std::int32_t stationNo_ = 0;
  std::optional<mwdb::Database> db_;
  std::unique_ptr<tsql::Session> session_;
};

Server::Server(ServerOptions options) : options_(std::move(options)) {}

Server::~Server() { Stop(); }

void Server::Register(std::int32_t function, FunctionHandler handler) { handlers_[function] = std::move(handler); }

void Server::Start() {
  mwdb::Database::Open(options_.dir);  // fails early when there is no database
  listener_.Listen(options_.host, options_.port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

void Server::Stop() {
  stopping_ = true;
  listener_.Close();
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& w : workers) w.thread.join();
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

void Server::AcceptLoop() {
  while (!stopping_) {
    FrameSocket s = listener_.Accept(DeadlineIn(kPollSeconds));
    Reap();
    if (!s.IsOpen()) continue;
    std::int32_t id = nextConnection_++;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    workers_.push_back({std::thread([this, id, done, sock = std::move(s)]() mutable {
                          {
                            Connection c(*this, std::move(sock), id);
                            c.Run();
                          }
                          *done = true;
                        }),
                        done});
  }
}

void Server::Log(const std::string& line) {
  if (!options_.log) return;
  std::lock_guard lock(logMutex_);
  std::cerr << line << "\n";
}

}  // namespace lum::mw
