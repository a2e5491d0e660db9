// The branch counter stand-in's network side: frames of docs/protocol.md on
// one listening socket, a thread per connection, plain or inside TLS. The
// only client is the middleware's relay: it signs on as operator 0 with the
// shared key, then sends 404, 405 and 1508 as packets and 1007 with one
// gateway text line in the field "Request" (answered in "Response").
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/socket.h"

namespace lum::counter {

class CounterServer {
 public:
  // Serves the books of the middleware database in `dir` and the movements
  // file there (none when it does not exist). An empty `key` refuses every
  // sign-on. Raises lum::Error when the database or the file cannot be read.
  CounterServer(std::string dir, std::string key);
  ~CounterServer();
  CounterServer(const CounterServer&) = delete;
  CounterServer& operator=(const CounterServer&) = delete;

  // Listens on host:port (0 picks a free port) and starts accepting. With a
  // server `tls` context every connection runs the TLS handshake first,
  // within the sign-on's seconds, and a plain client is answered that TLS is
  // required. Raises lum::Error when it cannot listen, or when it would serve
  // plain TCP on an address other than loopback without `insecurePlaintext`
  // (the relay's key and the accounts' passwords would cross in clear).
  void Start(const std::string& host, std::uint16_t port, TlsContext tls = {}, bool insecurePlaintext = false);
  std::uint16_t Port() const { return listener_.Port(); }
  // Frames received so far (sign-ons and requests), on every connection.
  int FramesReceived() const { return frames_; }
  // Stops accepting, ends every connection and waits for the threads.
  void Stop();

 private:
  void AcceptLoop();
  void Serve(FrameSocket socket);

  std::string dir_, key_;
  TlsContext tls_;
  FrameListener listener_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> frames_{0};
  std::thread acceptor_;
  std::mutex threadsMutex_;
  std::vector<std::thread> threads_;
};

// Writes the demo's counter-only movements into `dir`'s movements file for
// the demo's counter account (mwdb::CounterDemoAccount); the demo itself
// (`middleware init --demo`) already points the departments at the counter
// and marks that account. An `address` other than the demo's counter
// address ("HOST:PORT") repoints every department's vc_ip to it. Returns the
// account (0 when none fits, and then no file is written). Raises lum::Error.
std::int64_t PrepareDemo(const std::string& dir, const std::string& address);

}  // namespace lum::counter
