// The connection pool: bounded, reused, and no taker waits forever.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "middleware/db/database.h"
#include "middleware/db/pool.h"
#include "middleware/db/sql.h"
#include "temp_dir.h"

namespace lum::mwdb {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

ConnectionDescription Books(const TempDir& dir) {
  Database::Open(dir.path(), true);
  return {Backend::SQLite, dir.path(), {}};
}

TEST(Pool, ConnectionsAreReusedAndBounded) {
  TempDir dir;
  ConnectionPool pool(Books(dir), 2);
  Conn* first = nullptr;
  {
    auto a = pool.Acquire(1s);
    first = a.Get();
    auto b = pool.Acquire(1s);
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(pool.InUse(), 2);
    // All in use: the third taker gives up after its wait, retryable.
    const auto start = std::chrono::steady_clock::now();
    try {
      pool.Acquire(100ms);
      ADD_FAILURE() << "a third connection was handed out";
    } catch (const std::exception& e) {
      EXPECT_TRUE(IsRetryable(e)) << e.what();
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    // A stop request ends the wait early.
    EXPECT_THROW(pool.Acquire(10s, [] { return true; }), DbError);
  }
  EXPECT_EQ(pool.InUse(), 0);
  EXPECT_EQ(pool.Open(), 2);
  auto again = pool.Acquire(1s);
  EXPECT_EQ(again.Get(), first);  // the one given back last
}

TEST(Pool, AConnectionComesBackOutsideAnyTransaction) {
  TempDir dir;
  ConnectionPool pool(Books(dir), 1);
  {
    auto lease = pool.Acquire(1s);
    Exec(lease.Get(), "CREATE TABLE t (x)");
    lease->BeginWrite();
    Exec(lease.Get(), "INSERT INTO t VALUES (1)");
  }
  auto lease = pool.Acquire(1s);
  EXPECT_FALSE(lease->InTransaction());
  EXPECT_EQ(QueryInt(lease.Get(), "SELECT count(*) FROM t"), 0);
}

TEST(Pool, DiscardedConnectionsAreReplaced) {
  TempDir dir;
  ConnectionPool pool(Books(dir), 1);
  {
    auto lease = pool.Acquire(1s);
    lease.Discard();
  }
  EXPECT_EQ(pool.Open(), 0);
  EXPECT_TRUE(pool.Acquire(1s));
}

// More takers than connections, each holding one for a moment: every one
// gets its turn.
TEST(Pool, MoreTakersThanConnectionsAllGetTheirTurn) {
  TempDir dir;
  ConnectionPool pool(Books(dir), 2);
  std::atomic<int> served{0};
  std::atomic<int> most{0};
  std::vector<std::thread> takers;
  for (int i = 0; i < 8; ++i)
    takers.emplace_back([&] {
      for (int n = 0; n < 5; ++n) {
        auto lease = pool.Acquire(10s);
        int now = pool.InUse();
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        QueryInt(lease.Get(), "SELECT 1");
        std::this_thread::sleep_for(2ms);
        ++served;
      }
    });
  for (auto& t : takers) t.join();
  EXPECT_EQ(served, 40);
  EXPECT_LE(most, 2);
  EXPECT_LE(pool.Open(), 2);
}

}  // namespace
}  // namespace lum::mwdb
