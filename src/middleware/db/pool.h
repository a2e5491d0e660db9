// A bounded pool of database connections shared by the requests of one
// middleware process: a request holds one connection for its duration and
// gives it back, so the number of clients does not set the number of
// database connections.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "middleware/db/storage.h"

namespace lum::mwdb {

inline constexpr int kDefaultPoolSize = 8;

class ConnectionPool {
 public:
  // Connections to `where`, at most `size` (>= 1), opened when first needed.
  ConnectionPool(ConnectionDescription where, int size);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // One connection of the pool, given back on destruction (rolled back if
  // left inside a transaction, or closed when Discard was called or the
  // connection is Broken).
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&& other) noexcept;
    ~Lease();
    Conn* Get() const { return conn_.get(); }
    Conn* operator->() const { return conn_.get(); }
    explicit operator bool() const { return conn_ != nullptr; }
    // The connection is not trusted any more (it failed in a way that may
    // have left it unusable): it is closed instead of going back.
    void Discard() { discard_ = true; }

   private:
    friend class ConnectionPool;
    Lease(ConnectionPool* pool, std::unique_ptr<Conn> conn) : pool_(pool), conn_(std::move(conn)) {}
    void Return() noexcept;
    ConnectionPool* pool_ = nullptr;
    std::unique_ptr<Conn> conn_;
    bool discard_ = false;
  };

  // A connection, waiting for one to be given back when all are in use. An
  // idle connection found Broken is closed and a fresh one opened instead.
  // `stop` (when given) is asked about every 50 ms while waiting; the wait
  // ends with DbError(Retry) when it returns true or when `wait` passes.
  // Raises DbError when a new connection cannot be opened.
  Lease Acquire(std::chrono::milliseconds wait, const std::function<bool()>& stop = {});

  int Size() const { return size_; }
  // Connections held by requests now / open (held or idle).
  int InUse() const;
  int Open() const;
  // Acquires that found every connection in use and had to wait, since the
  // pool was made (whether or not a connection came in time).
  std::uint64_t Waits() const { return waits_.load(std::memory_order_relaxed); }

 private:
  void Give(std::unique_ptr<Conn> conn, bool discard) noexcept;

  const ConnectionDescription where_;
  const int size_;
  mutable std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<Conn>> idle_;
  int open_ = 0;   // idle + in use + being opened
  int inUse_ = 0;
  std::atomic<std::uint64_t> waits_{0};
};

}  // namespace lum::mwdb
