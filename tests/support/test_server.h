// A small frame server for tests: accepts connections on 127.0.0.1, checks
// the sign-on against fixed credentials and answers each request through a
// handler the test supplies. Not the middleware.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/frame.h"
#include "protocol/socket.h"

namespace lum::testing {

struct TestReply {
  std::int32_t status = 0;
  std::string payload;        // an encoded packet (or, for -1, a text)
  double delaySeconds = 0;    // answer this late
  bool drop = false;          // close the connection instead of answering
  bool silent = false;        // never answer
  std::int32_t tag = -1;      // reply tag; -1 echoes the request's tag
};

struct Seen {
  FrameHeader header;
  std::string payload;
};

class TestServer {
 public:
  using Handler = std::function<TestReply(const Seen& request)>;

  // Listens on a free loopback port. `credentials` maps operator codes to
  // passwords; an empty map accepts any sign-on.
  explicit TestServer(Handler handler, std::map<std::int32_t, std::string> credentials = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::uint16_t Port() const { return listener_.Port(); }
  int SignOns() const { return signOns_; }
  std::vector<Seen> Requests() const;

 private:
  void AcceptLoop();
  void Serve(FrameSocket socket);

  Handler handler_;
  std::map<std::int32_t, std::string> credentials_;
  FrameListener listener_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> signOns_{0};
  mutable std::mutex mutex_;
  std::vector<Seen> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// An encoded reply packet with one section of the given fields and rows.
std::string ReplyRows(const std::vector<std::string>& fields, const std::vector<std::vector<std::string>>& rows);
// An encoded business-error packet with "error_info" and "error_no".
std::string ReplyError(const std::string& info, std::int32_t number);

}  // namespace lum::testing
