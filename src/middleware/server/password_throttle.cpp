#include "middleware/server/password_throttle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace lum::mw {
namespace {

PasswordThrottle::Clock::duration Seconds(double s) {
  return std::chrono::duration_cast<PasswordThrottle::Clock::duration>(std::chrono::duration<double>(s));
}

std::string SecondsText(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%gs", s);
  return text;
}

}  // namespace

bool IsLoopbackAddress(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

PasswordThrottle::PasswordThrottle(PasswordThrottleOptions options, std::function<void(const std::string&)> log)
    : options_(options), log_(std::move(log)) {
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
    recent_.splice(recent_.begin(), recent_, it->second.recency);
    return it->second;
  }
  recent_.push_front(key);
  it = entries_.emplace(key, Entry{}).first;
  it->second.recency = recent_.begin();
  // The stalest entries go first; the one just made is the freshest.
  while (entries_.size() > options_.capacity) {
    entries_.erase(recent_.back());
    recent_.pop_back();
  }
  return it->second;
}

void PasswordThrottle::Age(Entry& entry, Clock::time_point now) const {
  if (entry.lockedUntil != Clock::time_point{} && entry.lockedUntil <= now) entry.lockedUntil = {};
  const auto oldest = now - Seconds(options_.windowSeconds);
  auto fresh = std::find_if(entry.failures.begin(), entry.failures.end(), [&](auto t) { return t > oldest; });
  entry.failures.erase(entry.failures.begin(), fresh);
}

void PasswordThrottle::Count(const Key& key, Entry& entry, int limit, Clock::time_point now, Gate& gate) {
  Age(entry, now);
  if (entry.lockedUntil != Clock::time_point{}) {
    gate.locked = true;
    return;
  }
  const int failed = static_cast<int>(entry.failures.size());
  if (failed >= limit) {
    const double wait = std::min(options_.maxDelaySeconds,
                                 options_.delaySeconds * std::pow(2.0, std::min(failed - limit, 30)));
    gate.wait = std::max(gate.wait, Seconds(wait));
  }
  entry.failures.push_back(now);
  if (static_cast<int>(entry.failures.size()) < 2 * limit) return;
  entry.lockedUntil = now + Seconds(options_.lockSeconds);
  entry.failures.clear();
  if (log_)
    log_(std::string("password checks ") + (key.address ? "from address " : "of operator ") + key.id +
         " locked for " + SecondsText(options_.lockSeconds) + " after " + std::to_string(2 * limit) +
         " failures within " + SecondsText(options_.windowSeconds));
}

PasswordThrottle::Gate PasswordThrottle::Attempt(std::int32_t op, const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  Gate gate;
  const Key opKey{false, std::to_string(op)};
  Count(opKey, Find(opKey), options_.failures, now, gate);
  if (!address.empty() && !IsLoopbackAddress(address)) {
    const Key addressKey{true, address};
    Count(addressKey, Find(addressKey), options_.addressFailures, now, gate);
  }
  return gate;
}

void PasswordThrottle::Succeeded(std::int32_t op, const std::string& address) {
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(Key{false, std::to_string(op)}); it != entries_.end()) {
    recent_.erase(it->second.recency);
    entries_.erase(it);
  }
  if (auto it = entries_.find(Key{true, address}); it != entries_.end() && !it->second.failures.empty())
    it->second.failures.pop_back();
}

}  // namespace lum::mw
