/*
 * Implements TestServer. The constructor binds a loopback listener on port 0 and starts an
 * acceptor thread, which runs a worker thread on Serve for each connection. Serve handles the
 * sign-on, records each later request under mutex_, and answers it through the handler. Every wait
 * polls in 0.2-second steps, so threads notice stopping_ promptly.
 */
#include "test_server.h"

#include "protocol/error.h"
#include "protocol/packet.h"

namespace lum::testing {

TestServer::TestServer(Handler handler, std::map<std::int32_t, std::string> credentials)
    : handler_(std::move(handler)), credentials_(std::move(credentials)) {
  listener_.Listen("127.0.0.1", 0);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TestServer::~TestServer() {
  stopping_ = true;
  listener_.Close();
  // The acceptor is joined before the workers, because it appends to workers_; once it has ended,
  // iterating that vector is no longer racing with it.
  acceptor_.join();
  for (auto& w : workers_) w.join();
}

std::vector<Seen> TestServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TestServer::AcceptLoop() {
  while (!stopping_) {
    // The short deadline lets the loop recheck stopping_ after the destructor closes the listener.
    FrameSocket s = listener_.Accept(DeadlineIn(0.2));
    if (!s.IsOpen()) continue;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, sock = std::move(s)]() mutable { Serve(std::move(sock)); });
  }
}

void TestServer::Serve(FrameSocket socket) {
  try {
    bool signedOn = false;
    while (!stopping_) {
      Frame f;
      // Waiting in 0.2-second steps keeps the worker responsive to stopping_; once data is
      // readable, a frame that fails to arrive within 30 seconds ends the connection.
      if (!socket.WaitReadable(DeadlineIn(0.2))) continue;
      if (!socket.Receive(f, DeadlineIn(30))) return;
      if (f.header.kind == FrameKind::SignOn) {
        TUnpack u;
        u.Open(f.payload.data(), static_cast<std::int64_t>(f.payload.size()));
        auto& s = u.GetSection(0);
        auto code = static_cast<std::int32_t>(s.FieldByName("l_op_code").AsInteger());
        std::string password = s.FieldByName("vc_op_password").AsString();
        auto it = credentials_.find(code);
        FrameHeader h;
        h.kind = FrameKind::SignOnReply;
        h.requestId = f.header.requestId;
        // An empty credentials map accepts any code and password. A wrong one gets status 1 and
        // the connection closes.
        if (credentials_.empty() || (it != credentials_.end() && it->second == password)) {
          signedOn = true;
          ++signOns_;
          socket.Send(h, ReplyRows({"error_info"}, {}), NoDeadline());
        } else {
          h.status = 1;
          socket.Send(h, ReplyError("密码错误", 1), NoDeadline());
          return;
        }
        continue;
      }
      // Any frame other than a sign-on, sent before a successful sign-on, closes the connection
      // unrecorded.
      if (!signedOn) return;
      Seen seen{f.header, f.payload};
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(seen);
      }
      TestReply r = handler_(seen);
      if (r.drop) return;
      // A silent reply keeps the connection open and reading, but never answers this request.
      if (r.silent) continue;
      if (r.delaySeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(r.delaySeconds));
      FrameHeader h;
      h.kind = FrameKind::Reply;
      h.requestId = f.header.requestId;
      h.function = f.header.function;
      h.tag = r.tag == -1 ? f.header.tag : r.tag;
      h.status = r.status;
      socket.Send(h, r.payload, DeadlineIn(5));
    }
  } catch (const Error&) {
    // The client went away; this connection ends.
  }
}

std::string ReplyRows(const std::vector<std::string>& fields, const std::vector<std::vector<std::string>>& rows) {
  TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(static_cast<int>(fields.size()), static_cast<int>(rows.size()));
  for (const auto& f : fields) s.AddField(f);
  // Values are appended row by row, in field order.
  for (const auto& row : rows)
    for (const auto& v : row) s.AddValue(v);
  return std::string(p.Bytes());
}

std::string ReplyError(const std::string& info, std::int32_t number) {
  return ReplyRows({"error_info", "error_no"}, {{info, std::to_string(number)}});
}

}  // namespace lum::testing
