#include "socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "constants.h"
#include "error.h"

namespace lum {
namespace {

const char* const kTimedOut = "通讯超时";
const char* const kPeerClosed = "通讯连接已断开";

int RemainingMs(Deadline deadline) {
  if (deadline == Deadline::max()) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
}

// Waits for `events` on fd; false when the deadline passed.
bool WaitFor(int fd, short events, Deadline deadline) {
  for (;;) {
    pollfd pfd{fd, events, 0};
    int ms = RemainingMs(deadline);
    int rc = ::poll(&pfd, 1, ms);
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) throw Error(std::string("poll: ") + std::strerror(errno));
  }
}

void SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

Deadline DeadlineIn(double seconds) {
  if (seconds <= 0) return Clock::now();
  if (seconds > 1e8) return Deadline::max();
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void ParseAddress(const std::string& text, std::string& host, std::uint16_t& port) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
    throw Error("服务器地址格式应为 主机:端口: " + text);
  host = text.substr(0, colon);
  std::string p = text.substr(colon + 1);
  if (p.find_first_not_of("0123456789") != std::string::npos || p.size() > 5 || std::stoi(p) > 65535)
    throw Error("服务器端口非法: " + text);
  port = static_cast<std::uint16_t>(std::stoi(p));
}

FrameSocket& FrameSocket::operator=(FrameSocket&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

void FrameSocket::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

FrameSocket FrameSocket::Connect(const std::string& host, std::uint16_t port, Deadline deadline) {
  std::string where = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res); rc != 0)
    throw Error("连接服务器失败 " + where + ": " + ::gai_strerror(rc));
  std::string lastError = "无可用地址";
  for (addrinfo* ai = res; ai != nullptr; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    SetNonBlocking(fd);
    FrameSocket s(fd);
    int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (rc != 0 && errno != EINPROGRESS) {
      lastError = std::strerror(errno);
      continue;
    }
    if (rc != 0) {
      if (!WaitFor(fd, POLLOUT, deadline)) {
        lastError = kTimedOut;
        continue;
      }
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err != 0) {
        lastError = std::strerror(err);
        continue;
      }
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::freeaddrinfo(res);
    return s;
  }
  ::freeaddrinfo(res);
  throw Error("连接服务器失败 " + where + ": " + lastError);
}

void FrameSocket::Send(FrameHeader header, std::string_view payload, Deadline deadline) {
  if (fd_ < 0) throw Error(kPeerClosed);
  if (payload.size() > kMaxFramePayload) throw Error("数据包超过最大帧长度 64MB");
  header.payloadLength = static_cast<std::uint32_t>(payload.size());
  char head[kFrameHeaderSize];
  EncodeFrameHeader(header, head);
  iovec parts[2] = {{head, kFrameHeaderSize}, {const_cast<char*>(payload.data()), payload.size()}};
  int count = payload.empty() ? 1 : 2;
  std::size_t total = kFrameHeaderSize + payload.size();
  std::size_t sent = 0;
  while (sent < total) {
    msghdr msg{};
    // Skip what is already sent.
    iovec rest[2];
    int n = 0;
    std::size_t skip = sent;
    for (int i = 0; i < count; ++i) {
      if (skip >= parts[i].iov_len) {
        skip -= parts[i].iov_len;
        continue;
      }
      rest[n].iov_base = static_cast<char*>(parts[i].iov_base) + skip;
      rest[n].iov_len = parts[i].iov_len - skip;
      skip = 0;
      ++n;
    }
    msg.msg_iov = rest;
    msg.msg_iovlen = static_cast<std::size_t>(n);
    ssize_t rc = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
    if (rc > 0) {
      sent += static_cast<std::size_t>(rc);
      continue;
    }
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd_, POLLOUT, deadline)) throw Error(std::string("发送请求") + kTimedOut);
      continue;
    }
    throw Error(std::string(kPeerClosed) + ": " + std::strerror(errno));
  }
}

bool FrameSocket::ReadExact(char* p, std::size_t n, Deadline deadline) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t rc = ::recv(fd_, p + got, n - got, 0);
    if (rc > 0) {
      got += static_cast<std::size_t>(rc);
      continue;
    }
    if (rc == 0) throw Error(kPeerClosed);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitFor(fd_, POLLIN, deadline)) return false;
      continue;
    }
    throw Error(std::string(kPeerClosed) + ": " + std::strerror(errno));
  }
  return true;
}

bool FrameSocket::Receive(Frame& out, Deadline deadline) {
  if (fd_ < 0) throw Error(kPeerClosed);
  char head[kFrameHeaderSize];
  if (!ReadExact(head, kFrameHeaderSize, deadline)) return false;
  out.header = DecodeFrameHeader(head);
  out.payload.resize(out.header.payloadLength);
  if (out.header.payloadLength == 0) return true;
  return ReadExact(out.payload.data(), out.payload.size(), deadline);
}

bool FrameSocket::WaitReadable(Deadline deadline) {
  if (fd_ < 0) throw Error(kPeerClosed);
  return WaitFor(fd_, POLLIN, deadline);
}

void FrameListener::Listen(const std::string& host, std::uint16_t port) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* res = nullptr;
  std::string where = host + ":" + std::to_string(port);
  if (int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res); rc != 0)
    throw Error("无法监听 " + where + ": " + ::gai_strerror(rc));
  int fd = ::socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol);
  if (fd < 0) {
    ::freeaddrinfo(res);
    throw Error("无法监听 " + where + ": " + std::strerror(errno));
  }
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, res->ai_addr, res->ai_addrlen) != 0 || ::listen(fd, 128) != 0) {
    std::string why = std::strerror(errno);
    ::close(fd);
    ::freeaddrinfo(res);
    throw Error("无法监听 " + where + ": " + why);
  }
  ::freeaddrinfo(res);
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  SetNonBlocking(fd);
  fd_ = fd;
}

FrameSocket FrameListener::Accept(Deadline deadline) {
  while (fd_ >= 0) {
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return FrameSocket(fd);
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return FrameSocket();
    // Wake up now and then so that Close from another thread is noticed.
    Deadline step = std::min(deadline, DeadlineIn(0.2));
    int lfd = fd_;
    if (lfd < 0) break;
    WaitFor(lfd, POLLIN, step);
    if (Clock::now() >= deadline) break;
  }
  return FrameSocket();
}

void FrameListener::Close() {
  int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

}  // namespace lum
