// The server's brake on password guessing: every password check of the
// process (sign-on, sp_sycheck_pass, the business header's password) counts
// its failures per target operator and per client address, across all
// connections, so that opening a new connection buys no fresh tries.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lum::mw {

// The limits; `middleware serve --help` prints them with these defaults.
struct PasswordThrottleOptions {
  int failures = 5;              // failures of one operator within the window before checks wait
  int addressFailures = 20;      // the same for one client address (not loopback)
  double windowSeconds = 600;    // failures older than this are forgotten
  double delaySeconds = 1;       // the first wait; it doubles with each further failure...
  double maxDelaySeconds = 8;    // ...up to this
  double lockSeconds = 900;      // after twice the failures every check fails this long
  std::size_t capacity = 10000;  // operators and addresses remembered; the stalest go first
};

class PasswordThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  // `log` receives one line when a lock begins: the operator or the address,
  // never a password.
  PasswordThrottle(PasswordThrottleOptions options, std::function<void(const std::string&)> log);

  // What a check must do before it runs.
  struct Gate {
    Clock::duration wait{};  // wait this long first
    bool locked = false;     // then fail without looking at the password
  };

  // Called before every check of `op`'s password from `address`: the wait
  // the failures so far call for, and whether a lock holds. The attempt is
  // counted as a failure at once (so that checks running side by side see
  // each other); Succeeded takes it back. A lock begins when the count
  // reaches twice its limit. Thread-safe.
  Gate Attempt(std::int32_t op, const std::string& address);
  // The check of `op` from `address` found the right password: forgets the
  // operator's failures and the attempt's count at the address.
  void Succeeded(std::int32_t op, const std::string& address);

  // The operators and addresses remembered now.
  std::size_t Size() const;

 private:
  struct Key {
    bool address;
    std::string id;
    bool operator<(const Key& other) const {
      return address != other.address ? address < other.address : id < other.id;
    }
  };
  struct Entry {
    std::vector<Clock::time_point> failures;  // within the window, oldest first
    Clock::time_point lockedUntil{};
    std::list<Key>::iterator recency;  // in recent_
  };

  // The entry of `key`, made when missing, marked freshest.
  Entry& Find(const Key& key);
  // Forgets failures older than the window and a lock that has ended.
  void Age(Entry& entry, Clock::time_point now) const;
  // The entry's part of the gate; counts the attempt; may begin a lock.
  void Count(const Key& key, Entry& entry, int limit, Clock::time_point now, Gate& gate);

  PasswordThrottleOptions options_;
  std::function<void(const std::string&)> log_;
  mutable std::mutex mutex_;
  std::map<Key, Entry> entries_;
  std::list<Key> recent_;  // most recently touched first
};

// True for an IPv4 or IPv6 loopback address text ("127.x.y.z", "::1").
bool IsLoopbackAddress(const std::string& address);

}  // namespace lum::mw
