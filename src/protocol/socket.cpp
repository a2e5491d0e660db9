/*
 * Carries frames over a TCP stream, plain or inside TLS, on non-blocking sockets where every wait
 * is bounded by a steady-clock deadline. Sockets come from ConnectTcp or Connect on the client
 * side and from FrameListener::Accept on the server side. StartTls then wraps an open stream:
 * OpenSSL reads the socket itself but writes into a memory BIO, which FlushTls sends with
 * MSG_NOSIGNAL. Send and Receive go through WriteAll/SendAll and ReadExact, which loop over
 * partial transfers, retry on EINTR and wait with poll or QuickWait when the socket would block.
 * Failures raise Error, while a false return means only that the deadline passed.
 */
#include "socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include "constants.h"
#include "error.h"

namespace lum {
namespace {

const char* const kTimedOut = "通讯超时";
const char* const kPeerClosed = "通讯连接已断开";
// Frames up to this size travel as one TLS write.
constexpr std::size_t kTlsJoinLimit = 64 * 1024;

// Turns the deadline into a poll() timeout: -1 (no limit) for Deadline::max(), 0 once it has
// passed, and otherwise the milliseconds left, truncated and clamped to INT32_MAX so a far
// deadline cannot overflow int; 2.5 s left gives 2500.
int RemainingMs(Deadline deadline) {
  if (deadline == Deadline::max()) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
}

// Waits for `events` on fd; false when the deadline passed.
bool WaitFor(int fd, short events, Deadline deadline) {
  // Loops so that a poll interrupted by a signal waits again with the time then remaining, rather
  // than failing.
  for (;;) {
    pollfd pfd{fd, events, 0};
    int ms = RemainingMs(deadline);
    int rc = ::poll(&pfd, 1, ms);
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) throw Error(std::string("poll: ") + std::strerror(errno));
  }
}

// Keeps the existing flags and adds O_NONBLOCK, so reads, writes and connect return at once and
// the callers' poll loops enforce the deadlines.
void SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The reason of the last TLS failure of this thread, in OpenSSL's words,
// and clears the error queue.
std::string TlsReason(const char* fallback) {
  // Only the oldest queued code is reported; the clear below drops the rest so a later failure
  // cannot report a stale reason.
  unsigned long code = ERR_get_error();
  std::string reason = fallback;
  if (code != 0) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    const char* lib = ERR_lib_error_string(code);
    const char* why = ERR_reason_error_string(code);
    // Prefers "library: reason", falls back to the reason alone, and uses the fully formatted code
    // text only when OpenSSL has no reason string.
    reason = why != nullptr ? why : text;
    if (lib != nullptr && why != nullptr) reason = std::string(lib) + ": " + why;
  }
  ERR_clear_error();
  return reason;
}

// Waits for what SSL_get_error asks for; false when the deadline passed.
// Raises Error for any other outcome, with `what` and the reason.
bool WaitForTls(ssl_st* ssl, int fd, int rc, Deadline deadline, const std::string& what) {
  // Saved first because SSL_get_error and later calls may overwrite errno, and the
  // SSL_ERROR_SYSCALL case needs the errno of the failed socket call.
  const int saved = errno;
  switch (SSL_get_error(ssl, rc)) {
    case SSL_ERROR_WANT_READ:
      return WaitFor(fd, POLLIN, deadline);
    case SSL_ERROR_WANT_WRITE:
      return WaitFor(fd, POLLOUT, deadline);
    // The peer sent its closing alert, so the stream is reported as closed rather than failed.
    case SSL_ERROR_ZERO_RETURN:
      ERR_clear_error();
      throw Error(kPeerClosed);
    case SSL_ERROR_SYSCALL:
      // True makes the caller retry the TLS call at once, as after a successful wait.
      if (saved == EINTR) return true;
      throw Error(what + ": " + TlsReason(saved != 0 ? std::strerror(saved) : "connection closed by peer"));
    default:
      throw Error(what + ": " + TlsReason("protocol error"));
  }
}

// Sends every byte of `parts` (at most two) with MSG_NOSIGNAL, so that a
// peer that has gone raises Error rather than SIGPIPE. Waits for the socket
// until the deadline; raises Error when it passes or the peer is gone.
void SendAll(int fd, const iovec* parts, int count, Deadline deadline) {
  // The rest array holds two entries, so callers pass at most two parts; total is what the loop
  // must see sent.
  std::size_t total = 0;
  for (int i = 0; i < count; ++i) total += parts[i].iov_len;
  std::size_t sent = 0;
  while (sent < total) {
    // Skip what is already sent.
    iovec rest[2];
    int n = 0;
    // Rebuilds the unsent tail after a partial send: with parts of 10 and 90 bytes and 25 sent,
    // the first part is skipped (skip drops to 15), and rest holds one entry of 75 bytes starting
    // 15 into the second.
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
    msghdr msg{};
    msg.msg_iov = rest;
    msg.msg_iovlen = static_cast<std::size_t>(n);
    const ssize_t rc = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (rc > 0) {
      sent += static_cast<std::size_t>(rc);
      continue;
    }
    if (rc < 0 && errno == EINTR) continue;
    // The socket buffer is full: wait for room until the deadline, then retry with the remaining
    // tail.
    if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) throw Error(std::string("发送请求") + kTimedOut);
      continue;
    }
    throw Error(std::string(kPeerClosed) + ": " + std::strerror(errno));
  }
}

// Sends what TLS has written into the connection's memory BIO (records,
// alerts) to the socket with MSG_NOSIGNAL, so that a peer that has gone
// raises an Error rather than SIGPIPE, and empties the BIO. Waits for the
// socket until the deadline; raises Error when it passes or the peer is
// gone.
void FlushTls(ssl_st* ssl, int fd, Deadline deadline) {
  // BIO_get_mem_data exposes the buffered bytes in place without removing them, so they are sent
  // directly from the BIO and drained afterwards.
  BIO* out = SSL_get_wbio(ssl);
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  iovec whole{data, static_cast<std::size_t>(size)};
  if (size > 0) SendAll(fd, &whole, 1, deadline);
  // Drained by reading rather than BIO_reset, which would clear the whole
  // buffer the largest frame ever grew it to, on every frame.
  char sink[16 * 1024];
  while (BIO_read(out, sink, sizeof sink) > 0) {
  }
}

// FlushTls without waiting, for a closing alert; failures are ignored, as
// the connection ends anyway.
void FlushTlsNow(ssl_st* ssl, int fd) {
  try {
    // A deadline of now makes WaitFor poll with 0 ms, so only what the socket accepts immediately
    // is sent.
    FlushTls(ssl, fd, Clock::now());
  } catch (const Error&) {
    ERR_clear_error();
  }
}

// Above this many bytes waiting in the memory BIO, a long write sends them
// before it encrypts more.
constexpr std::size_t kTlsFlushAt = 256 * 1024;

}  // namespace

// Any wait above 1e8 seconds counts as no deadline, which also keeps the addition below from
// overflowing the clock's time_point; 0.5 gives now plus 500 ms.
Deadline DeadlineIn(double seconds) {
  if (seconds <= 0) return Clock::now();
  if (seconds > 1e8) return Deadline::max();
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void ParseAddress(const std::string& text, std::string& host, std::uint16_t& port) {
  // The last colon splits, so a host containing colons keeps them: "::1:9000" gives host "::1" and
  // port 9000. An empty host or empty port is rejected.
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
    throw Error("服务器地址格式应为 主机:端口: " + text);
  host = text.substr(0, colon);
  std::string p = text.substr(colon + 1);
  // Digits only and at most five of them, so stoi cannot overflow before the 65535 check; "70000"
  // is rejected, "0" accepted.
  if (p.find_first_not_of("0123456789") != std::string::npos || p.size() > 5 || std::stoi(p) > 65535)
    throw Error("服务器端口非法: " + text);
  port = static_cast<std::uint16_t>(std::stoi(p));
}

void RequireTlsBeyondLoopback(const std::string& host, const TlsContext& tls, bool insecurePlaintext) {
  if (!tls.IsSet() && !insecurePlaintext && !IsLoopbackHost(host))
    throw Error("不在本机回环地址 " + host +
                " 上提供明文服务: 请给出 --tls-cert 与 --tls-key, 或明确使用 --insecure-plaintext");
}

bool IsLoopbackHost(const std::string& host) {
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1)
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
  return host == "localhost";
}

// Closes what this socket owned before taking the other's descriptor and TLS state; a self-move is
// a no-op. The source is left closed, so its destructor does nothing.
FrameSocket& FrameSocket::operator=(FrameSocket&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
    ssl_ = o.ssl_;
    wait_ = o.wait_;
    o.fd_ = -1;
    o.ssl_ = nullptr;
  }
  return *this;
}

void FrameSocket::Close() {
  // The TLS object is freed before the descriptor is closed; the socket BIO was made with
  // BIO_NOCLOSE, so SSL_free leaves the descriptor for the close below.
  if (ssl_ != nullptr) {
    if (fd_ >= 0) {
      SSL_shutdown(ssl_);  // one try at the closing alert, without waiting
      FlushTlsNow(ssl_, fd_);
    }
    SSL_free(ssl_);
    ssl_ = nullptr;
    ERR_clear_error();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

FrameSocket FrameSocket::Connect(const std::string& host, std::uint16_t port, Deadline deadline,
                                 const TlsContext& tls) {
  // If StartTls throws, s is destroyed while unwinding, so the TCP connection is closed before the
  // caller sees the error.
  FrameSocket s = ConnectTcp(host, port, deadline);
  if (tls.IsSet()) {
    try {
      s.StartTls(tls, host, deadline);
    } catch (const Error& e) {
      throw Error("连接服务器失败 " + host + ":" + std::to_string(port) + ": " + e.what());
    }
  }
  return s;
}

void FrameSocket::StartTls(const TlsContext& tls, const std::string& peerName, Deadline deadline) {
  if (fd_ < 0) throw Error(kPeerClosed);
  if (!tls.IsSet() || ssl_ != nullptr) throw Error("TLS: 连接已加密或未配置证书");
  ERR_clear_error();
  // TLS reads the socket itself and writes into memory, which FlushTls
  // sends: OpenSSL's own socket writes could raise SIGPIPE.
  ssl_st* ssl = SSL_new(tls.Native());
  // SSL_set_bio below hands both BIOs to ssl, so after that freeing ssl frees them; before it each
  // is freed separately.
  BIO* in = BIO_new_socket(fd_, BIO_NOCLOSE);
  BIO* out = BIO_new(BIO_s_mem());
  if (ssl == nullptr || in == nullptr || out == nullptr) {
    SSL_free(ssl);
    BIO_free(in);
    BIO_free(out);
    throw Error("TLS: " + TlsReason("cannot start"));
  }
  SSL_set_bio(ssl, in, out);
  if (tls.IsServer()) {
    SSL_set_accept_state(ssl);
  } else {
    in6_addr ip{};
    // An in6_addr is large enough for either family. An IP literal is verified against the
    // certificate's IP entries; a name is verified without partial wildcards and also sent as SNI,
    // which is not used for IP literals.
    const bool isIp = ::inet_pton(AF_INET, peerName.c_str(), &ip) == 1 || ::inet_pton(AF_INET6, peerName.c_str(), &ip) == 1;
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const int named = isIp ? X509_VERIFY_PARAM_set1_ip_asc(param, peerName.c_str())
                           : X509_VERIFY_PARAM_set1_host(param, peerName.c_str(), peerName.size());
    if (named != 1 || (!isIp && SSL_set_tlsext_host_name(ssl, peerName.c_str()) != 1)) {
      // ssl already owns the BIOs here, so this frees them too.
      SSL_free(ssl);
      throw Error("TLS: 服务器名称非法: " + peerName);
    }
    SSL_set_connect_state(ssl);
  }
  try {
    for (;;) {
      const int rc = SSL_do_handshake(ssl);
      // Flushed before rc is checked, because the step that completes the handshake may still have
      // produced a final message or an alert for the peer.
      FlushTls(ssl, fd_, deadline);
      if (rc == 1) break;
      // On the client, a rejected certificate is reported with its verification reason instead of
      // the generic handshake failure below.
      if (!tls.IsServer() && SSL_get_verify_result(ssl) != X509_V_OK)
        throw Error(std::string("服务器证书校验失败: ") +
                    X509_verify_cert_error_string(SSL_get_verify_result(ssl)));
      if (!WaitForTls(ssl, fd_, rc, deadline, "TLS握手失败")) throw Error("TLS握手超时");
    }
  } catch (const Error&) {
    // ssl_ is still null here, so the socket is left plain; the caller has to close it.
    FlushTlsNow(ssl, fd_);  // the alert that tells the peer why, when there is one
    SSL_free(ssl);
    ERR_clear_error();
    throw;
  }
  ssl_ = ssl;
}

bool FrameSocket::RefusePlainClient(Deadline deadline, std::string_view refusal) {
  if (fd_ < 0) throw Error(kPeerClosed);
  char head[kFrameHeaderSize];
  for (;;) {
    // MSG_PEEK leaves the bytes in the socket, so on a false return a TLS handshake can still read
    // them from the start.
    const ssize_t rc = ::recv(fd_, head, 4, MSG_PEEK);
    if (rc == 4) break;
    if (rc == 0) return false;
    // A partial peek that already differs from the prefix is not a plain frame; one that matches
    // so far, such as 2 bytes equal to the first two, waits for more.
    if (rc > 0 && std::memcmp(head, "LMWF", static_cast<std::size_t>(rc)) != 0) return false;
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!WaitFor(fd_, POLLIN, deadline)) return false;
    // With some bytes already queued, POLLIN stays ready and poll returns at once, so the 1 ms
    // sleep keeps the loop from spinning while the rest arrive.
    if (rc > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (std::memcmp(head, "LMWF", 4) != 0) return false;
  // ssl_ is null before TLS, so this reads the header in plain; even if it times out the result is
  // true and the caller closes.
  if (ReadExact(head, kFrameHeaderSize, deadline)) {
    const FrameHeader request = DecodeFrameHeader(head);
    FrameHeader reply;
    reply.kind = FrameKind::SignOnReply;
    // Echoes the request's identifying fields so the client can match the refusal to its sign-on.
    reply.requestId = request.requestId;
    reply.function = request.function;
    reply.tag = request.tag;
    reply.channel = request.channel;
    reply.status = 1;
    Send(reply, refusal, deadline);
  }
  return true;
}

FrameSocket FrameSocket::ConnectTcp(const std::string& host, std::uint16_t port, Deadline deadline) {
  std::string where = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res); rc != 0)
    throw Error("连接服务器失败 " + where + ": " + ::gai_strerror(rc));
  std::string lastError = "无可用地址";
  // Tries each resolved address in order and keeps the first that connects. s owns fd, so each
  // continue closes the failed socket. lastError reports only the last address's failure.
  for (addrinfo* ai = res; ai != nullptr; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    SetNonBlocking(fd);
    FrameSocket s(fd);
    int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    // A non-blocking connect normally returns EINPROGRESS; writability marks completion, and
    // SO_ERROR tells whether it succeeded.
    if (rc != 0 && errno != EINPROGRESS) {
      lastError = std::strerror(errno);
      continue;
    }
    if (rc != 0) {
      // Once the deadline has passed, each remaining address gets a 0 ms wait.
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
    // TCP_NODELAY keeps small frames from being held back by Nagle's algorithm.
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
  // Checked before the narrowing cast to the 32-bit length field below.
  if (payload.size() > kMaxFramePayload) throw Error("数据包超过最大帧长度 64MB");
  header.payloadLength = static_cast<std::uint32_t>(payload.size());
  char head[kFrameHeaderSize];
  EncodeFrameHeader(header, head);
  if (ssl_ != nullptr) {
    // One TLS record for a small frame; a large one goes as header and body.
    if (payload.size() <= kTlsJoinLimit) {
      // Reused by every call on this thread, so small TLS frames do not allocate a new buffer each
      // time.
      thread_local std::string joined;
      joined.assign(head, kFrameHeaderSize);
      joined.append(payload);
      WriteAll(joined.data(), joined.size(), deadline);
      if (joined.capacity() > 4 * kTlsJoinLimit) std::string().swap(joined);
    } else {
      // Each WriteAll flushes its own output, so a large frame goes out as at least two TLS
      // writes.
      WriteAll(head, kFrameHeaderSize, deadline);
      WriteAll(payload.data(), payload.size(), deadline);
    }
    return;
  }
  iovec parts[2] = {{head, kFrameHeaderSize}, {const_cast<char*>(payload.data()), payload.size()}};
  // Plain frames send header and payload in one sendmsg; an empty payload sends the header alone.
  SendAll(fd_, parts, payload.empty() ? 1 : 2, deadline);
}

void FrameSocket::WriteAll(const char* p, std::size_t n, Deadline deadline) {
  ERR_clear_error();
  std::size_t sent = 0;
  while (sent < n) {
    // SSL_write takes an int length, hence the INT_MAX clamp; rc is the number of bytes it
    // accepted.
    const int rc = SSL_write(ssl_, p + sent, static_cast<int>(std::min<std::size_t>(n - sent, INT_MAX)));
    if (rc > 0) {
      sent += static_cast<std::size_t>(rc);
      // Sends buffered records once 256 KiB are waiting, so a 1 MB payload leaves in batches
      // instead of sitting whole in the memory BIO.
      if (BIO_ctrl_pending(SSL_get_wbio(ssl_)) >= kTlsFlushAt) FlushTls(ssl_, fd_, deadline);
      continue;
    }
    if (!WaitForTls(ssl_, fd_, rc, deadline, kPeerClosed)) throw Error(std::string("发送请求") + kTimedOut);
  }
  FlushTls(ssl_, fd_, deadline);
}

bool FrameSocket::ReadExact(char* p, std::size_t n, Deadline deadline) {
  std::size_t got = 0;
  if (ssl_ != nullptr) ERR_clear_error();
  // Only one of the two loops runs: for TLS this loop fills all n bytes, for plain it is skipped.
  while (got < n && ssl_ != nullptr) {
    const int rc = SSL_read(ssl_, p + got, static_cast<int>(std::min<std::size_t>(n - got, INT_MAX)));
    if (rc > 0) {
      got += static_cast<std::size_t>(rc);
      continue;
    }
    // What reading made TLS answer (an alert, a key update) leaves first.
    if (BIO_ctrl_pending(SSL_get_wbio(ssl_)) > 0) FlushTls(ssl_, fd_, deadline);
    // A plain want-read waits through QuickWait; other outcomes go to WaitForTls, which waits for
    // writability or raises.
    if (SSL_get_error(ssl_, rc) == SSL_ERROR_WANT_READ) {
      if (!AwaitBytes(deadline)) return false;
      continue;
    }
    if (!WaitForTls(ssl_, fd_, rc, deadline, kPeerClosed)) return false;
  }
  while (got < n) {
    ssize_t rc = ::recv(fd_, p + got, n - got, 0);
    if (rc > 0) {
      got += static_cast<std::size_t>(rc);
      continue;
    }
    // recv returning 0 is an orderly close by the peer.
    if (rc == 0) throw Error(kPeerClosed);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!AwaitBytes(deadline)) return false;
      continue;
    }
    throw Error(std::string(kPeerClosed) + ": " + std::strerror(errno));
  }
  return true;
}

int QuickWait::Poll(int fd, int timeoutMs) {
  const auto start = Clock::now();
  // While skips remain, each wait blocks immediately and quick_ is not consulted.
  if (skip_ > 0) {
    --skip_;
  } else if (quick_) {
    // Looks with zero-timeout polls for up to kSpinMicros; success resets the backoff to 1.
    const auto until = start + std::chrono::microseconds(kSpinMicros);
    do {
      pollfd pfd{fd, POLLIN, 0};
      const int rc = ::poll(&pfd, 1, 0);
      if (rc > 0) {
        backoff_ = 1;
        return rc;
      }
      if (rc < 0) break;  // the blocking poll below says why
    } while (Clock::now() < until);
    // A vain look sets the next backoff waits (1, 2, 4 ... 64) to block at once, doubling the
    // backoff each time.
    skip_ = backoff_;
    backoff_ = std::min(backoff_ * 2, 64);
  }
  pollfd pfd{fd, POLLIN, 0};
  const int rc = ::poll(&pfd, 1, timeoutMs);
  // Measured from start, spinning included, so a blocking poll after a full vain look always
  // clears quick_; looking resumes only once a later wait ends quickly. The blocking poll still
  // uses the whole timeoutMs after spinning.
  quick_ = rc > 0 && Clock::now() - start < std::chrono::microseconds(kSpinMicros);
  return rc;
}

bool FrameSocket::AwaitBytes(Deadline deadline) {
  for (;;) {
    // Each retry after EINTR recomputes the remaining time.
    const int rc = wait_.Poll(fd_, RemainingMs(deadline));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) throw Error(std::string("poll: ") + std::strerror(errno));
  }
}

bool FrameSocket::Receive(Frame& out, Deadline deadline) {
  if (fd_ < 0) throw Error(kPeerClosed);
  char head[kFrameHeaderSize];
  if (!ReadExact(head, kFrameHeaderSize, deadline)) return false;
  out.header = DecodeFrameHeader(head);
  // The buffer is sized from the decoded header before the body is read; a false return after the
  // header leaves the stream mid-frame.
  out.payload.resize(out.header.payloadLength);
  if (out.header.payloadLength == 0) return true;
  return ReadExact(out.payload.data(), out.payload.size(), deadline);
}

bool FrameSocket::WaitReadable(Deadline deadline) {
  if (fd_ < 0) throw Error(kPeerClosed);
  // Bytes OpenSSL has already pulled off the socket do not make poll report readable, so they are
  // counted here.
  if (ssl_ != nullptr && SSL_has_pending(ssl_) == 1) return true;
  return AwaitBytes(deadline);
}

void FrameListener::Listen(const std::string& host, std::uint16_t port) {
  // Any earlier listening socket is closed first; only the first getaddrinfo result is bound.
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
  // Reads the port actually bound, which for port 0 is the one the kernel chose.
  port_ = ntohs(addr.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  SetNonBlocking(fd);
  // fd_ is set only after setup is complete, so Accept on another thread sees either -1 or a ready
  // socket.
  fd_ = fd;
}

FrameSocket FrameListener::Accept(Deadline deadline) {
  while (fd_ >= 0) {
    // accept4 makes the new socket close-on-exec and non-blocking in one call. ECONNABORTED (a
    // connection dropped before it was accepted) is retried.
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
    // Reaching the deadline returns a closed socket, just like a closed listener does.
    if (Clock::now() >= deadline) break;
  }
  return FrameSocket();
}

void FrameListener::Close() {
  // exchange makes Close idempotent: of concurrent callers, only one gets the descriptor and
  // closes it.
  int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

}  // namespace lum
