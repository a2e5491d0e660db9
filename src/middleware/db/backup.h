// Online backup and restore of the books, and the backup state the
// workstation reads ("lumwinsql2..lumbackup": one row per job type, the
// outcome of its last run).
//
// A backup is a consistent copy taken while the server serves: on SQLite the
// books' one file (the three databases are name prefixes in it) copied by
// VACUUM INTO inside one read transaction; on PostgreSQL the books' database
// dumped by the server's own pg_dump in its custom format. The copy is
// written under a temporary name beside the destination and renamed onto it
// only once complete and synced, so a failure never leaves a partial file
// under the destination's name (an older file there stays as it was).
#pragma once
#include <cstdint>
#include <string>

#include "middleware/db/connection_description.h"
#include "middleware/db/storage.h"

namespace lum::mwdb {

// The job types of "c_backup_type" (docs/database.md).
enum class BackupType : int {
  Daily = 1,        // the administrator's full copy of the books
  BeforeClose = 2,  // taken by init-day before it closes the day
  Log = 3,          // a log backup: the middleware makes none
  Offsite = 4,      // a full copy the administrator sends off site
};

// "c_backup_flag" of a finished job.
inline constexpr const char* kBackupDone = "1";
inline constexpr const char* kBackupFailed = "0";

// Parses the value of --type: "1", "2" or "4". Raises lum::Error for type 3
// (no log backup is made here) and for anything else.
BackupType ParseBackupType(const std::string& text);

// Copies the books `where` names into the file `dest`, then records the job
// in the backup state: type, flag "1", start and end date and time (the
// system clock, LUM_TODAY). On any failure the temporary file is removed,
// the state records flag "0" for the type (when the books can still be
// written) and lum::Error is raised with the reason. Raises before anything
// is copied when `dest` is a directory or its directory is missing.
void BackupBooks(const ConnectionDescription& where, const std::string& dest, BackupType type);

// Writes the state row of `type`: flag, start and end, replacing the row of
// that type, in one transaction. Raises DbError when the books refuse.
void RecordBackup(Conn* db, BackupType type, bool done, std::int32_t startDate, std::int32_t startTime,
                  std::int32_t endDate, std::int32_t endTime);

// Restores the books `where` names from a copy BackupBooks made: an SQLite
// file into the directory (the file lumwin.db), or a custom-format dump into
// the existing PostgreSQL database with the server's own pg_restore, in one
// transaction. Refuses (lum::Error, the books untouched) when the books
// already hold a schema and `replace` is false, and when `source` is not a
// copy of the books. With `replace` the old books are replaced as a whole or
// not at all. Afterwards brings the books' columns up to the catalogue
// (AddMissingColumns). Checking the restored books is the caller's.
void RestoreBooks(const std::string& source, const ConnectionDescription& where, bool replace);

}  // namespace lum::mwdb
