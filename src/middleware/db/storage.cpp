#include "storage.h"

#include <utility>

#include "sqlite_storage.h"

namespace lum::mwdb {

#ifdef LUM_WITH_POSTGRES
std::unique_ptr<Conn> ConnectPostgres(const std::string& conninfo, bool create);
#endif

bool IsRetryable(const std::exception& e) {
  const auto* db = dynamic_cast<const DbError*>(&e);
  return db != nullptr && db->Kind() == Failure::Retry;
}

std::int64_t Conn::NextSerial(const std::string& table, const std::string& dateColumn, std::int32_t date) {
  std::string sql = "select max(l_serial_no) from " + table;
  if (!dateColumn.empty()) sql += " where " + dateColumn + " = ?";
  auto st = Take(sql);
  std::int64_t highest = 0;
  try {
    if (!dateColumn.empty()) st->BindInt(1, date);
    if (st->Step() && !st->IsNull(0)) highest = st->Int(0);
  } catch (...) {
    Give(sql, std::move(st));
    throw;
  }
  Give(sql, std::move(st));
  return highest + 1;
}

std::unique_ptr<StatementImpl> Conn::Take(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end() || it->second.statements.empty()) return Prepare(sql);
  auto statement = std::move(it->second.statements.back());
  it->second.statements.pop_back();
  return statement;
}

void Conn::Give(const std::string& sql, std::unique_ptr<StatementImpl> statement) noexcept {
  try {
    statement->Clear();
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
      order_.push_front(sql);
      it = cache_.emplace(sql, Idle{{}, order_.begin()}).first;
    } else {
      order_.splice(order_.begin(), order_, it->second.position);
    }
    it->second.statements.push_back(std::move(statement));
    while (cache_.size() > kStatementCache) {
      cache_.erase(order_.back());
      order_.pop_back();
    }
  } catch (...) {
    // Out of memory: the statement is simply not kept.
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
