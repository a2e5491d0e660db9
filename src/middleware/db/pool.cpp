/*
 * Hands out connections under one mutex that guards the idle stack and the counts open_ and
 * inUse_. Acquire reuses the most recently returned idle connection, opens a new one while open_
 * is below size_, or else waits on returned_. A Lease gives its connection back through Give when
 * it is destroyed or overwritten. Give rolls back and clears the connection, then either keeps it
 * idle or closes it, and wakes one waiter.
 */
#include "pool.h"

#include <utility>

namespace lum::mwdb {

ConnectionPool::ConnectionPool(ConnectionDescription where, int size)
    : where_(std::move(where)), size_(size < 1 ? 1 : size) {}

ConnectionPool::~ConnectionPool() = default;

ConnectionPool::Lease::Lease(Lease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)), conn_(std::move(other.conn_)), discard_(other.discard_) {}

ConnectionPool::Lease& ConnectionPool::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    Return();
    pool_ = std::exchange(other.pool_, nullptr);
    conn_ = std::move(other.conn_);
    discard_ = other.discard_;
  }
  return *this;
}

ConnectionPool::Lease::~Lease() { Return(); }

void ConnectionPool::Lease::Return() noexcept {
  if (pool_ != nullptr && conn_) pool_->Give(std::move(conn_), discard_);
  pool_ = nullptr;
  conn_.reset();
  discard_ = false;
}

ConnectionPool::Lease ConnectionPool::Acquire(std::chrono::milliseconds wait, const std::function<bool()>& stop) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock lock(mutex_);
  bool waited = false;
  for (;;) {
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      ++inUse_;
      lock.unlock();
      if (!conn->Broken()) return Lease(this, std::move(conn));
      conn.reset();  // died while idle: closed, and its place opens a fresh one
      lock.lock();
      --inUse_;
      --open_;
      continue;
    }
    // Both counts rise before the lock is released, so concurrent callers see the slot as taken
    // and never open more than size_.
    if (open_ < size_) {
      ++open_;
      ++inUse_;
      lock.unlock();
      try {
        return Lease(this, Connect(where_));
      } catch (...) {
        lock.lock();
        --open_;
        --inUse_;
        returned_.notify_one();
        throw;
      }
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline || (stop && stop()))
      throw DbError(Failure::Retry, "数据库连接全部在用，请稍后再试");
    if (!waited) {
      waited = true;
      waits_.fetch_add(1, std::memory_order_relaxed);
    }
    // Waits at most 50 ms at a time so that `stop` is asked again between returns.
    returned_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
  }
}

void ConnectionPool::Give(std::unique_ptr<Conn> conn, bool discard) noexcept {
  if (!discard && conn->Broken()) discard = true;
  if (!discard) {
    try {
      if (conn->InTransaction()) {
        conn->Rollback();
        CountRollback();
      }
      conn->SetProgressCheck({});
    } catch (...) {
      discard = true;
    }
  }
  // Holds a discarded connection past the locked block, so it is closed without holding mutex_.
  std::unique_ptr<Conn> closing;
  {
    std::lock_guard lock(mutex_);
    --inUse_;
    if (discard) {
      --open_;
      closing = std::move(conn);
    } else {
      idle_.push_back(std::move(conn));
    }
  }
  returned_.notify_one();
}

int ConnectionPool::InUse() const {
  std::lock_guard lock(mutex_);
  return inUse_;
}

int ConnectionPool::Open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

}  // namespace lum::mwdb
