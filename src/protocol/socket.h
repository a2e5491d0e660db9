// The socket layer: frames over a TCP stream, with deadlines. Used by the
// host's connection, the middleware and the test server alike.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame.h"

namespace lum {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// A deadline `seconds` from now; a negative or zero wait gives "now".
Deadline DeadlineIn(double seconds);
inline Deadline NoDeadline() { return Deadline::max(); }

// One TCP stream carrying frames. Move-only; closes on destruction.
class FrameSocket {
 public:
  FrameSocket() = default;
  explicit FrameSocket(int fd) : fd_(fd) {}
  ~FrameSocket() { Close(); }
  FrameSocket(FrameSocket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  FrameSocket& operator=(FrameSocket&& o) noexcept;
  FrameSocket(const FrameSocket&) = delete;
  FrameSocket& operator=(const FrameSocket&) = delete;

  // Connects to host:port before the deadline. Raises Error naming the
  // address when refused, unreachable or timed out.
  static FrameSocket Connect(const std::string& host, std::uint16_t port, Deadline deadline);

  bool IsOpen() const { return fd_ >= 0; }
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
  // frames without ever abandoning a frame halfway.
  bool WaitReadable(Deadline deadline);

 private:
  // Reads exactly n bytes; false on deadline.
  bool ReadExact(char* p, std::size_t n, Deadline deadline);
  int fd_ = -1;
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

}  // namespace lum
