// Starts a real middleware process on a fresh demo database for a test:
// `middleware init DIR --demo`, `init-day`, then `serve` on a free loopback
// port. The demo database is generated once per test process and copied for
// each fixture, so every fixture starts from the same data.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace lum::testing {

class MiddlewareFixture {
 public:
  // Raises lum::Error when the middleware cannot be started.
  MiddlewareFixture();
  // Stops the middleware and removes the directory.
  ~MiddlewareFixture();
  MiddlewareFixture(const MiddlewareFixture&) = delete;
  MiddlewareFixture& operator=(const MiddlewareFixture&) = delete;

  std::uint16_t Port() const { return port_; }
  const std::string& Dir() const { return dir_; }
  // What the middleware wrote on stderr so far (one line per request).
  std::string Log() const;

 private:
  std::string dir_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// Runs the middleware executable with `args`; raises lum::Error with its
// output when it exits non-zero.
void RunMiddleware(const std::string& args);

}  // namespace lum::testing
