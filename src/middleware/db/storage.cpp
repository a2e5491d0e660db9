#include "storage.h"

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

#include "sqlite_storage.h"

namespace lum::mwdb {

#ifdef LUM_WITH_POSTGRES
std::unique_ptr<Conn> ConnectPostgres(const std::string& conninfo, bool create);
#endif

namespace {

// The counters of StorageCounts, spread over shards by thread.
struct alignas(64) CountShard {
  std::atomic<std::uint64_t> hits{0};
  std::atomic<std::uint64_t> misses{0};
  std::atomic<std::uint64_t> rollbacks{0};
};
constexpr std::size_t kShards = 16;
CountShard shards[kShards];

CountShard& Shard() {
  thread_local CountShard& mine = shards[std::hash<std::thread::id>{}(std::this_thread::get_id()) % kShards];
  return mine;
}

}  // namespace

StorageCounts Counts() noexcept {
  StorageCounts total;
  for (const CountShard& s : shards) {
    total.statementHits += s.hits.load(std::memory_order_relaxed);
    total.statementMisses += s.misses.load(std::memory_order_relaxed);
    total.rollbacks += s.rollbacks.load(std::memory_order_relaxed);
  }
  return total;
}

void CountRollback() noexcept { Shard().rollbacks.fetch_add(1, std::memory_order_relaxed); }

bool IsRetryable(const std::exception& e) {
  const auto* db = dynamic_cast<const DbError*>(&e);
  return db != nullptr && db->Kind() == Failure::Retry;
}

std::int64_t Conn::NextSerial(const std::string& table, const std::string& dateColumn, std::int32_t date) {
  std::string sql = "select max(l_serial_no) from " + table;
  if (!dateColumn.empty()) sql += " where " + dateColumn + " = ?";
  auto [st, entry] = Take(sql);
  std::int64_t highest = 0;
  try {
    if (!dateColumn.empty()) st->BindInt(1, date);
    if (st->Step() && !st->IsNull(0)) highest = st->Int(0);
  } catch (...) {
    Give(entry, std::move(st));
    throw;
  }
  Give(entry, std::move(st));
  return highest + 1;
}

Conn::Lent Conn::Take(const std::string& sql) {
  auto [it, added] = cache_.try_emplace(sql);
  CacheEntry& entry = it->second;
  if (added) {
    entry.text = &it->first;
    order_.push_front(&entry);
    entry.position = order_.begin();
  }
  if (entry.idle.empty()) {
    Shard().misses.fetch_add(1, std::memory_order_relaxed);
    try {
      auto statement = Prepare(sql);
      ++entry.lent;
      return {std::move(statement), &entry};
    } catch (...) {
      if (entry.lent == 0 && entry.idle.empty()) {
        order_.erase(entry.position);
        cache_.erase(it);
      }
      throw;
    }
  }
  Shard().hits.fetch_add(1, std::memory_order_relaxed);
  auto statement = std::move(entry.idle.back());
  entry.idle.pop_back();
  ++entry.lent;
  return {std::move(statement), &entry};
}

void Conn::Give(CacheEntry* entry, std::unique_ptr<StatementImpl> statement) noexcept {
  --entry->lent;
  try {
    statement->Clear();
    entry->idle.push_back(std::move(statement));
  } catch (...) {
    // Out of memory: the statement is simply not kept.
  }
  order_.splice(order_.begin(), order_, entry->position);
  // Evict the least recently used texts none of whose statements is out.
  for (auto it = order_.end(); cache_.size() > kStatementCache && it != order_.begin();) {
    --it;
    if ((*it)->lent > 0) continue;
    const std::string* text = (*it)->text;
    it = order_.erase(it);
    cache_.erase(cache_.find(*text));
  }
}

void Conn::ClearStatementCache() noexcept {
  attachment_.reset();
  cache_.clear();
  order_.clear();
}

std::unique_ptr<Conn> Connect(const ConnectionDescription& where, bool create) {
  switch (where.backend) {
    case Backend::SQLite:
      return ConnectSqlite(where.directory, create);
    case Backend::PostgreSQL:
#ifdef LUM_WITH_POSTGRES
      return ConnectPostgres(where.conninfo, create);
#else
      throw DbError(Failure::Other, "this build has no PostgreSQL backend");
#endif
  }
  throw DbError(Failure::Other, "unknown database backend");
}

}  // namespace lum::mwdb
