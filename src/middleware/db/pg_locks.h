// Row locks of the PostgreSQL backend (Conn::LockRows).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "middleware/db/storage.h"

namespace lum::mwdb {

// Runs `query` with its marks bound to `keys` as SELECT ... FOR UPDATE (or
// FOR KEY SHARE when `mode` is Shared) and reads every row, so that each
// row found is locked until the transaction ends; a query with ORDER BY
// locks its rows in that order. Returns the number of rows locked. Raises
// DbError like any statement (Retry for a deadlock or the lock not had in
// time).
std::int64_t LockRowsFor(Conn* conn, const std::string& query, std::initializer_list<std::int64_t> keys,
                         Conn::LockMode mode);

}  // namespace lum::mwdb
