/*
 * Keeps one entry per key (operator or non-loopback address) in a map, with a recency list beside
 * it so the stalest entries can be dropped. Attempt and Finish both work under one mutex. Attempt
 * loops: it ages each key's entry, then either reports a lock, admits the check with a wait, or
 * sleeps on the condition variable until a Finish or a 20 ms timeout. Every admitted Gate must be
 * matched by one Finish with the same op and address, because only Finish lowers the running
 * counts that Attempt raised.
 */
#include "middleware/server/password_throttle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "protocol/socket.h"

namespace lum::mw {
namespace {

// Converts fractional seconds to clock ticks, truncating: 0.5 becomes 500 ms.
PasswordThrottle::Clock::duration Seconds(double s) {
  return std::chrono::duration_cast<PasswordThrottle::Clock::duration>(std::chrono::duration<double>(s));
}

std::string SecondsText(double s) {
  char text[32];
  // %g keeps whole values short, so 900 prints as "900s" and 1.5 as "1.5s".
  std::snprintf(text, sizeof text, "%gs", s);
  return text;
}

}  // namespace

PasswordThrottle::PasswordThrottle(PasswordThrottleOptions options, std::function<void(const std::string&)> log)
    : options_(options), log_(std::move(log)) {
  // Capacity is at least 2, so both keys of one check fit. A limit of at least 1 keeps the lock
  // threshold 2 x limit at two or more.
  options_.capacity = std::max<std::size_t>(options_.capacity, 2);
  options_.failures = std::max(options_.failures, 1);
  options_.addressFailures = std::max(options_.addressFailures, 1);
}

std::size_t PasswordThrottle::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

PasswordThrottle::Entry& PasswordThrottle::Find(const Key& key) {
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    // splice moves the node to the front without invalidating list iterators, which is what lets
    // Entry keep its recency iterator.
    recent_.splice(recent_.begin(), recent_, it->second.recency);
    return it->second;
  }
  recent_.push_front(key);
  it = entries_.emplace(key, Entry{}).first;
  it->second.recency = recent_.begin();
  return it->second;
}

void PasswordThrottle::Trim() {
  // Walks from the stalest end. erase returns the following node, so the next --it reaches the
  // node before the erased one. Entries with running checks are skipped, so the map can stay above
  // capacity while they run.
  for (auto it = recent_.end(); entries_.size() > options_.capacity && it != recent_.begin();) {
    --it;
    auto entry = entries_.find(*it);
    // recent_ and entries_ always hold the same keys, so this find never misses.
    if (entry->second.running > 0) continue;
    entries_.erase(entry);
    it = recent_.erase(it);
  }
}

void PasswordThrottle::Age(Entry& entry, Clock::time_point now) const {
  // A zero time_point means no lock.
  if (entry.lockedUntil != Clock::time_point{} && entry.lockedUntil <= now) entry.lockedUntil = {};
  const auto oldest = now - Seconds(options_.windowSeconds);
  // Failures are oldest first, so the expired ones form a prefix. A failure exactly at the
  // window's edge is dropped as well.
  auto fresh = std::find_if(entry.failures.begin(), entry.failures.end(), [&](auto t) { return t > oldest; });
  entry.failures.erase(entry.failures.begin(), fresh);
}

std::vector<std::pair<PasswordThrottle::Key, int>> PasswordThrottle::KeysOf(std::int32_t op,
                                                                          const std::string& address) const {
  // The operator key's id is the decimal code. The address key is added only when it is non-empty
  // and not loopback, and it has its own limit.
  std::vector<std::pair<Key, int>> keys = {{Key{false, std::to_string(op)}, options_.failures}};
  if (!address.empty() && !IsLoopbackHost(address)) keys.push_back({Key{true, address}, options_.addressFailures});
  return keys;
}

PasswordThrottle::Gate PasswordThrottle::Attempt(std::int32_t op, const std::string& address,
                                                 const std::function<bool()>& stop) {
  const auto keys = KeysOf(op, address);
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto now = Clock::now();
    Gate gate;
    bool turn = true;
    for (const auto& [key, limit] : keys) {
      Entry& entry = Find(key);
      Age(entry, now);
      // A locked key does not end the loop, so the remaining keys are still found and aged.
      if (entry.lockedUntil != Clock::time_point{}) {
        gate.locked = true;
        continue;
      }
      const int failed = static_cast<int>(entry.failures.size());
      if (failed + entry.running < limit) continue;
      // Beyond the limit the key's checks run one at a time.
      if (entry.running > 0) {
        turn = false;
        continue;
      }
      // running is 0 here, so failed >= limit and the exponent is never negative. With a limit of
      // 5, a delay of 1 and a maximum of 8: f=5 waits 1 s, f=7 waits 4 s, and f=9 would be 16 s,
      // capped at 8 s. The cap of 30 keeps pow bounded.
      const double wait = std::min(options_.maxDelaySeconds,
                                   options_.delaySeconds * std::pow(2.0, std::min(failed - limit, 30)));
      gate.wait = std::max(gate.wait, Seconds(wait));
    }
    // A lock returns before running is raised, so a locked Gate needs no Finish.
    if (gate.locked) return gate;
    if (turn) {
      // Find marks both keys freshest again. Trim follows because Find may have added entries.
      for (const auto& [key, limit] : keys) ++Find(key).running;
      Trim();
      gate.admitted = true;
      return gate;
    }
    if (stop && stop()) return {};
    // wait_for releases the mutex. The 20 ms timeout rechecks stop and lock expiry even when no
    // Finish notifies.
    finished_.wait_for(lock, std::chrono::milliseconds(20));
  }
}

void PasswordThrottle::Finish(std::int32_t op, const std::string& address, Outcome outcome) {
  {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    // The keys are recomputed from op and address, so they must match what Attempt was given.
    for (const auto& [key, limit] : KeysOf(op, address)) {
      auto it = entries_.find(key);
      if (it == entries_.end()) continue;
      Entry& entry = it->second;
      if (entry.running > 0) --entry.running;
      // A right password clears only the operator's failures. Failures counted against the address
      // stay.
      if (outcome == Outcome::Right && !key.address) entry.failures.clear();
      if (outcome != Outcome::Wrong) continue;
      Age(entry, now);
      if (entry.lockedUntil != Clock::time_point{}) continue;
      entry.failures.push_back(now);
      // With a limit of 5, the tenth failure within the window locks the key. Clearing the
      // failures lets the key start afresh once the lock ends.
      if (static_cast<int>(entry.failures.size()) < 2 * limit) continue;
      entry.lockedUntil = now + Seconds(options_.lockSeconds);
      entry.failures.clear();
      if (log_)
        log_(std::string("password checks ") + (key.address ? "from address " : "of operator ") + key.id +
             " locked for " + SecondsText(options_.lockSeconds) + " after " + std::to_string(2 * limit) +
             " failures within " + SecondsText(options_.windowSeconds));
    }
    Trim();
  }
  // Notifies after the lock is released, waking the Attempt calls that are waiting their turn.
  finished_.notify_all();
}

}  // namespace lum::mw
