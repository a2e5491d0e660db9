/*
 * Serves the metrics text over a minimal HTTP/1.x endpoint on one background thread. Start listens
 * and launches Loop, which accepts one connection at a time with a 0.2 s deadline. Answer reads a
 * single request head, judges it, sends one reply with Connection: close and briefly drains the
 * socket. Every wait goes through WaitFor in slices of at most kSliceMs, so Stop, which sets
 * stopping_, joins the thread and then closes the listener, is noticed within about one slice. The
 * text callback runs on the endpoint thread, and any std::exception it throws becomes a 500 reply.
 */
#include "middleware/server/metrics_http.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <exception>
#include <utility>

#include "protocol/error.h"

namespace lum::mw {
namespace {

// The longest single wait, so that Stop is heard soon.
constexpr int kSliceMs = 100;

// reason always points at a string literal, so a Status can be copied freely.
struct Status {
  int code;
  const char* reason;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Strips only spaces and tabs; an all-blank value becomes empty.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The answer to a request's head (request line and headers, the blank line
// that ends them excluded): 200 for GET /metrics, 400 for a malformed head or
// one that announces a body, 404 for another path, 405 for another method.
Status Judge(const std::string& head) {
  std::size_t at = 0;
  // Yields the final line even without a trailing newline, and returns false only once at has
  // moved past the end.
  auto nextLine = [&](std::string& line) {
    if (at > head.size()) return false;
    std::size_t end = head.find('\n', at);
    if (end == std::string::npos) end = head.size();
    line = head.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    return true;
  };
  std::string line;
  nextLine(line);
  const auto sp1 = line.find(' ');
  const auto sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
  // The request line must hold exactly two spaces, as in "GET /metrics HTTP/1.1"; a doubled or
  // trailing space gives 400.
  if (sp2 == std::string::npos || line.find(' ', sp2 + 1) != std::string::npos) return {400, "Bad Request"};
  const std::string method = line.substr(0, sp1);
  const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string version = line.substr(sp2 + 1);
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return {400, "Bad Request"};
  while (nextLine(line)) {
    if (line.empty()) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return {400, "Bad Request"};
    const std::string name = Lower(line.substr(0, colon));
    const std::string value = Trim(line.substr(colon + 1));
    // No body is ever read, so any Transfer-Encoding, or any Content-Length other than "0", is
    // refused.
    if (name == "transfer-encoding" || (name == "content-length" && value != "0")) return {400, "Bad Request"};
  }
  // Header checks come first, so a malformed POST gets 400 rather than 405.
  if (method != "GET") return {405, "Method Not Allowed"};
  // The query string is ignored: "/metrics?x=1" gives 200, while "/metrics/" gives 404.
  if (target.substr(0, target.find('?')) != "/metrics") return {404, "Not Found"};
  return {200, "OK"};
}

// Waits for `events` on `fd` until `deadline`, in slices that look at
// `stopping`; false when the deadline passed or the endpoint stops.
bool WaitFor(int fd, short events, Deadline deadline, const std::atomic<bool>& stopping) {
  while (!stopping) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
    // Any returned event counts, errors and hangups included; the recv or send that follows
    // reports them.
    if (rc > 0) return true;
    // EINTR and an expired slice both loop, re-checking stopping_ and the deadline.
    if (rc < 0 && errno != EINTR) return false;
  }
  return false;
}

void SendAll(int fd, const std::string& data, Deadline deadline, const std::atomic<bool>& stopping) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL keeps a client that is already gone from raising SIGPIPE in the server.
    const ssize_t rc = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (rc > 0) {
      sent += static_cast<std::size_t>(rc);
      continue;
    }
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT, deadline, stopping)) continue;
    // A timeout, stop or other error abandons the reply silently; the caller only closes.
    return;
  }
}

}  // namespace

MetricsEndpoint::MetricsEndpoint(MetricsEndpointOptions options, std::function<std::string()> text,
                                 std::function<void(const std::string&)> log)
    : options_(std::move(options)), text_(std::move(text)), log_(std::move(log)) {}

MetricsEndpoint::~MetricsEndpoint() { Stop(); }

void MetricsEndpoint::Start() {
  listener_.Listen(options_.host, options_.port);
  if (!IsLoopbackHost(options_.host))
    log_("WARNING: metrics served beyond loopback on " + options_.host + ":" + std::to_string(Port()) +
         ": anyone who reaches it reads the server's counters");
  // Reset before the thread starts, so an endpoint started again after Stop runs its loop.
  stopping_ = false;
  thread_ = std::thread([this] { Loop(); });
}

void MetricsEndpoint::Stop() {
  stopping_ = true;
  // Joining before Close keeps Loop from calling Accept on a closed listener.
  if (thread_.joinable()) thread_.join();
  listener_.Close();
}

void MetricsEndpoint::Loop() {
  while (!stopping_) {
    FrameSocket socket = listener_.Accept(DeadlineIn(0.2));
    if (socket.IsOpen()) Answer(socket);
  }
}

void MetricsEndpoint::Answer(FrameSocket& socket) {
  const int fd = socket.Fd();
  const Deadline deadline = DeadlineIn(options_.readSeconds);
  std::string head;
  Status status{0, nullptr};
  char chunk[2048];
  // Leaving through an early return sends nothing: the client left, or the endpoint is stopping.
  while (status.code == 0) {
    const auto end = head.find("\r\n\r\n");
    const auto bareEnd = head.find("\n\n");
    if (end != std::string::npos || bareEnd != std::string::npos) {
      // npos is the largest size_t, so min picks whichever terminator appears first; for "GET
      // /metrics HTTP/1.1\r\n\r\n" cut is 21 and after is 25, the whole head.
      const std::size_t cut = std::min(end, bareEnd);
      const std::size_t after = cut + (cut == end ? 4 : 2);
      // Bytes beyond the head are a body (or a second request): refused.
      if (cut > options_.headLimit)
        status = {431, "Request Header Fields Too Large"};
      else
        status = after < head.size() ? Status{400, "Bad Request"} : Judge(head.substr(0, cut));
      break;
    }
    // Checked before each read, so the head stops growing at headLimit plus one 2048-byte chunk.
    if (head.size() > options_.headLimit) {
      status = {431, "Request Header Fields Too Large"};
      break;
    }
    if (!WaitFor(fd, POLLIN, deadline, stopping_)) {
      if (stopping_) return;
      status = {408, "Request Timeout"};
      break;
    }
    const ssize_t rc = ::recv(fd, chunk, sizeof chunk, 0);
    if (rc == 0) return;  // the client left before finishing its request
    if (rc < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return;
    }
    head.append(chunk, static_cast<std::size_t>(rc));
  }
  std::string body;
  std::string type = "text/plain; charset=utf-8";
  if (status.code == 200) {
    try {
      body = text_();
      type = "text/plain; version=0.0.4; charset=utf-8";
    } catch (const std::exception& e) {
      log_(std::string("metrics: a scrape failed: ") + e.what());
      status = {500, "Internal Server Error"};
    }
  }
  // Error replies carry their reason phrase as a plain-text body.
  if (status.code != 200) body = std::string(status.reason) + "\n";
  std::string reply = "HTTP/1.1 " + std::to_string(status.code) + " " + status.reason +
                      "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nConnection: close\r\n";
  if (status.code == 405) reply += "Allow: GET\r\n";
  reply += "\r\n" + body;
  // The send gets a fresh deadline, so a slow request does not eat into the reply's time.
  SendAll(fd, reply, DeadlineIn(options_.readSeconds), stopping_);
  // Closes our side and reads what the client still sends for a moment, so
  // that closing does not reset the connection before it read the answer.
  ::shutdown(fd, SHUT_WR);
  const Deadline drain = DeadlineIn(0.2);
  // The drain lasts at most 0.2 s and ends early at end of stream or on a hard error.
  while (WaitFor(fd, POLLIN, drain, stopping_)) {
    const ssize_t rc = ::recv(fd, chunk, sizeof chunk, 0);
    if (rc == 0 || (rc < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
  }
}

}  // namespace lum::mw
