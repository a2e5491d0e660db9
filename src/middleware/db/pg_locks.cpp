#include "middleware/db/pg_locks.h"

#include "middleware/db/sql.h"

namespace lum::mwdb {

void LockRowsForUpdate(Conn* conn, const std::string& query, std::initializer_list<std::int64_t> keys) {
  Statement q(conn, query + " for update");
  int index = 1;
  for (std::int64_t key : keys) q.Bind(index++, key);
  while (q.Step()) {
  }
}

}  // namespace lum::mwdb
