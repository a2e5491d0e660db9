/*
 * Both Open forms end in Connect, and the resulting connection is owned by the returned Database.
 */
#include "database.h"

#include <utility>

namespace lum::mwdb {

Database Database::Open(const std::string& dir, bool create) { return Open(ConnectionDescription{Backend::SQLite, dir, {}}, create); }

Database Database::Open(const ConnectionDescription& where, bool create) { return Database(Connect(where, create)); }

}  // namespace lum::mwdb
