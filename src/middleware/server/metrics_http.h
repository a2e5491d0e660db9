// The metrics endpoint: a minimal HTTP/1.x listener on its own thread that
// answers GET /metrics with the text a callback makes, and nothing else.
// One request per connection, one connection at a time: a scraper asks a
// few times a minute, and a client that dawdles holds the endpoint for
// at most the read limit and never a request of the books.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "protocol/socket.h"

namespace lum::mw {

struct MetricsEndpointOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;           // 0 picks a free port
  double readSeconds = 5;           // to receive a request's whole head once connected
  std::size_t headLimit = 8 * 1024;  // bytes of request line and headers
};

class MetricsEndpoint {
 public:
  // `text` makes the body of a scrape; `log` gets the endpoint's own lines
  // (a listener beyond loopback, a failed scrape).
  MetricsEndpoint(MetricsEndpointOptions options, std::function<std::string()> text,
                  std::function<void(const std::string&)> log);
  ~MetricsEndpoint();
  MetricsEndpoint(const MetricsEndpoint&) = delete;
  MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

  // Binds and starts answering; raises lum::Error when it cannot listen.
  // Warns through `log` when the address is not loopback.
  void Start();
  // Stops answering and waits for the thread (at most a moment: reads and
  // writes look at the stop flag between short waits).
  void Stop();
  std::uint16_t Port() const { return listener_.Port(); }

 private:
  void Loop();
  // Reads one request from `socket` and answers it; never raises.
  void Answer(FrameSocket& socket);

  MetricsEndpointOptions options_;
  std::function<std::string()> text_;
  std::function<void(const std::string&)> log_;
  FrameListener listener_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace lum::mw
