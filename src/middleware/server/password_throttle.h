// The server's brake on password guessing: every password check of the
// process (sign-on, sp_sycheck_pass, the business header's password) counts
// its failures per target operator and per client address, across all
// connections, so that opening a new connection buys no fresh tries.
#pragma once
#include <chrono>
#include <condition_variable>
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

// Thread-safe; one per server.
//
// A key (an operator, or a client address other than loopback) with f
// failures in the window and p checks running lets a new check start at
// once while f + p is below its limit N. Beyond that the checks of the key
// run one at a time, each after a wait of delay x 2^(f - N) (at most the
// longest wait), so that checks sent side by side on many connections get
// no more tries than checks sent in turn. The failure that brings f to 2N
// locks the key: until the lock ends every check of it fails without
// looking at the password, and then the key starts afresh. A right password
// clears its operator's failures.
class PasswordThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  // `log` receives one line when a lock begins: the operator or the address,
  // never a password.
  PasswordThrottle(PasswordThrottleOptions options, std::function<void(const std::string&)> log);

  // What a check must do before it runs.
  struct Gate {
    bool admitted = false;   // Finish must follow (the check counts as running)
    bool locked = false;     // fail without looking at the password
    Clock::duration wait{};  // when admitted: wait this long, then check
  };

  // Called before a check of `op`'s password from `address`: waits its turn
  // while checks of the same key run beyond the limit, giving up (neither
  // admitted nor locked) when `stop` says so.
  Gate Attempt(std::int32_t op, const std::string& address, const std::function<bool()>& stop);

  enum class Outcome { Right, Wrong, NotChecked };
  // Ends an admitted check: a wrong password counts as a failure of both
  // keys (and may begin a lock), a right one clears the operator's failures,
  // a check that did not run (stopped, failed for another reason) counts as
  // nothing.
  void Finish(std::int32_t op, const std::string& address, Outcome outcome);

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
    int running = 0;                          // admitted checks not finished
    Clock::time_point lockedUntil{};
    std::list<Key>::iterator recency;  // in recent_
  };

  // The entry of `key`, made when missing, marked freshest.
  Entry& Find(const Key& key);
  // Forgets failures older than the window and a lock that has ended.
  void Age(Entry& entry, Clock::time_point now) const;
  // The keys of a check: the operator, and the address unless loopback.
  std::vector<std::pair<Key, int>> KeysOf(std::int32_t op, const std::string& address) const;
  // Drops the stalest entries beyond the capacity, never one with checks running.
  void Trim();

  PasswordThrottleOptions options_;
  std::function<void(const std::string&)> log_;
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  std::map<Key, Entry> entries_;
  std::list<Key> recent_;  // most recently touched first
};

}  // namespace lum::mw
