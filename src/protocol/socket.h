// The socket layer: frames over a TCP stream, with deadlines. Used by the
// host's connection, the middleware and the test server alike.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame.h"
#include "tls.h"

struct ssl_st;

namespace lum {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// A deadline `seconds` from now; a negative or zero wait gives "now".
Deadline DeadlineIn(double seconds);
inline Deadline NoDeadline() { return Deadline::max(); }

// One TCP stream carrying frames, plain or inside TLS. Move-only; closes on
// destruction.
// A wait for a peer's bytes that looks before it sleeps. On an idle
// machine a thread that blocks in poll() gives its processor up, and waking
// it again costs more than a quick answer takes (on this machine's virtual
// processors, three times a whole point query). So when the peer's last
// bytes came within kSpinMicros of being awaited, Poll first looks for them
// without blocking for up to that long, and only then blocks; a peer that
// took longer is waited for by blocking at once, so a slow or idle peer
// costs no processor time. A look that found nothing (a busy machine, where
// the processor is better given away) turns looking off for the next 1, 2,
// 4 ... up to 64 waits.
class QuickWait {
 public:
  static constexpr int kSpinMicros = 50;
  // poll() of `fd` for POLLIN with `timeoutMs` (-1: none): > 0 ready, 0
  // timed out, < 0 failed (errno).
  int Poll(int fd, int timeoutMs);

 private:
  bool quick_ = false;  // the last wait ended within kSpinMicros
  int skip_ = 0;        // waits left that block at once after a vain look
  int backoff_ = 1;     // the next skip after a vain look
};

class FrameSocket {
 public:
  FrameSocket() = default;
  explicit FrameSocket(int fd) : fd_(fd) {}
  ~FrameSocket() { Close(); }
  FrameSocket(FrameSocket&& o) noexcept : fd_(o.fd_), ssl_(o.ssl_), wait_(o.wait_) {
    o.fd_ = -1;
    o.ssl_ = nullptr;
  }
  FrameSocket& operator=(FrameSocket&& o) noexcept;
  FrameSocket(const FrameSocket&) = delete;
  FrameSocket& operator=(const FrameSocket&) = delete;

  // Connects to host:port before the deadline and, with a client `tls`
  // context, completes the TLS handshake and verifies the server's
  // certificate against its authorities and `host` before returning, so
  // that nothing of the caller's is sent to an unverified peer. Raises Error
  // naming the address and the reason when refused, unreachable, timed out
  // or not verified.
  static FrameSocket Connect(const std::string& host, std::uint16_t port, Deadline deadline,
                             const TlsContext& tls = {});

  // Runs the TLS handshake over this open plain stream: as the client of a
  // client context, verifying that the server's certificate names
  // `peerName` (a host name or an IP address), or as the server of a server
  // context (`peerName` unused). Raises Error with the reason when the
  // handshake fails or the deadline passes; the socket must then be closed.
  void StartTls(const TlsContext& tls, const std::string& peerName, Deadline deadline);
  bool IsTls() const { return ssl_ != nullptr; }
  // Before any TLS on a listener's socket: waits (until the deadline) for
  // the peer's first bytes; when they begin a plain frame rather than a TLS
  // handshake, reads only that frame's header and answers it, in plain,
  // with a sign-on reply of status 1 carrying `refusal` (a packet), and
  // returns true: the caller then closes. False, consuming nothing, for
  // anything else.
  bool RefusePlainClient(Deadline deadline, std::string_view refusal);

  bool IsOpen() const { return fd_ >= 0; }
  // Sends TLS's closing alert when it can without waiting, then closes.
  void Close();
  int Fd() const { return fd_; }

  // Sends one frame (header.payloadLength is set from payload). Raises Error
  // when the peer is gone, the payload is too large or the deadline passes.
  void Send(FrameHeader header, std::string_view payload, Deadline deadline);
  // Reads one whole frame. Returns false when the deadline passes first (the
  // stream is then out of step and must be closed). Raises Error when the
  // peer closed the stream or the frame is malformed.
  bool Receive(Frame& out, Deadline deadline);
  // Waits until bytes are ready to read (or the peer closed); false when the
  // deadline passes first. Lets a server poll for its stop flag between
  // frames without ever abandoning a frame halfway. Bytes TLS has already
  // taken off the stream count as ready.
  bool WaitReadable(Deadline deadline);
  // Reads exactly n bytes of the stream; false when the deadline passes
  // first. Raises Error when the peer closed the stream or it failed.
  bool ReadExact(char* p, std::size_t n, Deadline deadline);

 private:
  // The TCP connection alone.
  static FrameSocket ConnectTcp(const std::string& host, std::uint16_t port, Deadline deadline);
  // Writes all n bytes; raises Error when the peer is gone or the deadline
  // passes.
  void WriteAll(const char* p, std::size_t n, Deadline deadline);
  // Waits (QuickWait) until the stream has bytes to read; false when the
  // deadline passes first.
  bool AwaitBytes(Deadline deadline);
  int fd_ = -1;
  ssl_st* ssl_ = nullptr;
  QuickWait wait_;
};

// A listening TCP socket.
class FrameListener {
 public:
  FrameListener() = default;
  ~FrameListener() { Close(); }
  FrameListener(const FrameListener&) = delete;
  FrameListener& operator=(const FrameListener&) = delete;

  // Binds and listens on host:port (port 0 picks a free one). Raises Error.
  void Listen(const std::string& host, std::uint16_t port);
  // Waits for a connection; returns a closed socket when the listener was
  // closed or the deadline passed.
  FrameSocket Accept(Deadline deadline = NoDeadline());
  std::uint16_t Port() const { return port_; }
  void Close();

 private:
  std::atomic<int> fd_{-1};
  std::uint16_t port_ = 0;
};

// Splits "host:port"; raises Error on a malformed address.
void ParseAddress(const std::string& text, std::string& host, std::uint16_t& port);
// The rule of every listener: plain TCP only on loopback, unless told
// `insecurePlaintext`. Raises Error naming the options when `host` is
// elsewhere and `tls` is empty.
void RequireTlsBeyondLoopback(const std::string& host, const TlsContext& tls, bool insecurePlaintext);
// True for a host or address that names this machine's loopback interface
// only ("localhost", 127.x.y.z, ::1, ::ffff:127.x.y.z): the one place plain
// TCP may carry passwords.
bool IsLoopbackHost(const std::string& host);

}  // namespace lum
