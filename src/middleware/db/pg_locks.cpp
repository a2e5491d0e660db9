/*
 * Appends FOR KEY SHARE or FOR UPDATE to the caller's query, binds the keys to its marks in order,
 * and steps through every row to count them.
 */
#include "middleware/db/pg_locks.h"

#include "middleware/db/sql.h"

namespace lum::mwdb {

std::int64_t LockRowsFor(Conn* conn, const std::string& query, std::initializer_list<std::int64_t> keys,
                         Conn::LockMode mode) {
  Statement q(conn, query + (mode == Conn::LockMode::Shared ? " for key share" : " for update"));
  int index = 1;
  for (std::int64_t key : keys) q.Bind(index++, key);
  std::int64_t rows = 0;
  while (q.Step()) ++rows;
  return rows;
}

}  // namespace lum::mwdb
