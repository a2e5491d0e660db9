#include "backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "database.h"
#include "programs.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "schema.h"
#include "sql.h"
#include "sqlite_storage.h"

namespace lum::mwdb {
namespace {

namespace fs = std::filesystem;

// Makes a file's content, or a directory's entries, durable.
void Sync(const fs::path& path, bool directory) {
  const int fd = ::open(path.c_str(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
  if (fd < 0) throw Error("无法打开 " + path.string());
  const int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) throw Error("无法写入磁盘: " + path.string());
}

// The directory a file name lies in ("." for a bare name).
fs::path DirectoryOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// The consistent copy itself, into `file` (which must not exist).
void CopyBooks(Conn* db, const ConnectionDescription& where, const fs::path& file) {
  if (where.backend == Backend::SQLite) {
    // One read transaction: the writers go on meanwhile (WAL mode) and the
    // copy holds every transaction committed before it began, none after.
    db->Exec("VACUUM INTO " + Quote(file.string()));
    return;
  }
  // The dump runs in one snapshot of the database; the connection string
  // holds no password (libpq finds it through its own means).
  RunTool({PostgresTool(db, "pg_dump"), "--format=custom", "--no-password", "--file=" + file.string(),
           "--dbname=" + where.conninfo});
}

// True when the books hold the schema (the system information table).
bool HoldsBooks(Conn* db) {
  const std::string sql =
      db->Kind() == Backend::PostgreSQL
          ? "SELECT count(*) FROM pg_tables WHERE schemaname = 'viduzezad2' AND tablename = 'systeminfo'"
          : "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'viduzezad2__systeminfo'";
  return QueryInt(db, sql).value_or(0) > 0;
}

// The SQLite file `source` opened read-only, checked to be a readable copy
// of the books. Raises lum::Error otherwise.
struct SqliteFile {
  sqlite3* db = nullptr;
  ~SqliteFile() { sqlite3_close_v2(db); }
};
void OpenSqliteCopy(const std::string& source, SqliteFile& file) {
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) throw Error("备份文件不存在: " + source);
  if (sqlite3_open_v2(source.c_str(), &file.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    throw Error("无法打开备份文件 " + source);
  auto conn = AdoptSqlite(file.db, false);
  try {
    Statement check(conn.get(), "PRAGMA quick_check");
    if (!check.Step() || check.Text(0) != "ok") throw Error("备份文件已损坏: " + source);
  } catch (const DbError&) {
    throw Error("不是帐套的备份文件: " + source);
  }
  if (!HoldsBooks(conn.get())) throw Error("不是帐套的备份文件: " + source);
}

void RestoreSqlite(const std::string& source, const std::string& directory, bool replace) {
  SqliteFile copy;
  OpenSqliteCopy(source, copy);
  auto target = ConnectSqlite(directory, true);
  const bool fresh = !HoldsBooks(target.get());
  if (!fresh && !replace) throw Error("帐套已存在: " + directory + " (覆盖它需要 --replace)");
  // A fresh file takes the copy's page size, which a file in WAL mode
  // cannot change: out of WAL mode for the copy, back after it.
  if (fresh) target->Exec("PRAGMA journal_mode=DELETE");
  // The backup API writes the whole copy in one write transaction of the
  // target's connection: the other connections of the file (a server still
  // running) see the old books or the new ones, never a mix.
  sqlite3_backup* job = sqlite3_backup_init(SqliteHandle(target.get()), "main", copy.db, "main");
  if (job == nullptr) throw Error("恢复失败: " + std::string(sqlite3_errmsg(SqliteHandle(target.get()))));
  const int rc = sqlite3_backup_step(job, -1);
  sqlite3_backup_finish(job);
  if (rc != SQLITE_DONE) throw Error("恢复失败: " + std::string(sqlite3_errstr(rc)));
  if (fresh) target->Exec("PRAGMA journal_mode=WAL");
  AddMissingColumns(target.get());
}

void RestorePostgres(const std::string& source, const ConnectionDescription& where, bool replace) {
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) throw Error("备份文件不存在: " + source);
  auto target = Connect(where);
  const std::string restore = PostgresTool(target.get(), "pg_restore");
  // The dump's table of contents names the books' system information table.
  if (RunTool({restore, "--list", source}).find(" TABLE viduzezad2 systeminfo ") == std::string::npos)
    throw Error("不是帐套的备份文件: " + source);
  const bool exists = HoldsBooks(target.get());
  if (exists && !replace) throw Error("帐套已存在: " + where.Display() + " (覆盖它需要 --replace)");
  std::vector<std::string> args = {restore, "--no-password", "--single-transaction",
                                   "--exit-on-error", "--no-owner", "--dbname=" + where.conninfo};
  // The old objects are dropped in the same transaction that restores.
  if (exists) {
    args.push_back("--clean");
    args.push_back("--if-exists");
  }
  args.push_back(source);
  RunTool(args);
  if (!HoldsBooks(target.get())) throw Error("不是帐套的备份文件: " + source);
  AddMissingColumns(target.get());
}

}  // namespace

BackupType ParseBackupType(const std::string& text) {
  if (text == "1") return BackupType::Daily;
  if (text == "2") return BackupType::BeforeClose;
  if (text == "4") return BackupType::Offsite;
  if (text == "3") throw Error("--type 3 是日志备份, middleware 不做日志备份");
  throw Error("--type 只接受 1, 2 或 4: " + text);
}

void RecordBackup(Conn* db, BackupType type, bool done, std::int32_t startDate, std::int32_t startTime,
                  std::int32_t endDate, std::int32_t endTime) {
  const std::string code = std::to_string(static_cast<int>(type));
  Transaction tx(db);
  Statement drop(db, "DELETE FROM " + Sys("lumbackup") + " WHERE c_backup_type = ?");
  drop.Bind(1, code).Run();
  Statement add(db, "INSERT INTO " + Sys("lumbackup") +
                        " (c_backup_type, c_backup_flag, l_date, l_time, l_end_date, l_end_time) VALUES (?, ?, ?, ?, "
                        "?, ?)");
  add.Bind(1, code)
      .Bind(2, done ? kBackupDone : kBackupFailed)
      .Bind(3, startDate)
      .Bind(4, startTime)
      .Bind(5, endDate)
      .Bind(6, endTime)
      .Run();
  tx.Commit();
}

void BackupBooks(const ConnectionDescription& where, const std::string& dest, BackupType type) {
  const std::int32_t startDate = TodayInt(), startTime = NowTimeInt();
  if (dest.empty()) throw Error("备份需要目标文件");
  const fs::path target(dest);
  std::error_code ec;
  if (fs::is_directory(target, ec)) throw Error("备份目标是目录: " + dest);
  const fs::path directory = DirectoryOf(target);
  if (!fs::is_directory(directory, ec)) throw Error("备份目录不存在: " + directory.string());
  if (where.backend == Backend::SQLite) {
    // The copy must never take the place of the books' own files.
    const fs::path books = fs::weakly_canonical(fs::path(where.directory) / kDatabaseFile, ec);
    const std::string name = fs::weakly_canonical(target, ec).string();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      if (name == books.string() + suffix) throw Error("备份目标是帐套自身的文件: " + dest);
  }
  auto db = Connect(where);
  AddMissingColumns(db.get());
  const fs::path part = target.string() + ".part-" + std::to_string(::getpid());
  try {
    fs::remove(part);
    CopyBooks(db.get(), where, part);
    Sync(part, false);
    fs::rename(part, target);
    Sync(directory, true);
  } catch (const std::exception& e) {
    fs::remove(part, ec);
    std::string why = std::string("备份失败: ") + e.what();
    try {
      RecordBackup(db.get(), type, false, startDate, startTime, TodayInt(), NowTimeInt());
    } catch (const std::exception& record) {
      why += "; 备份状态也未能写入: " + std::string(record.what());
    }
    throw Error(why);
  }
  try {
    RecordBackup(db.get(), type, true, startDate, startTime, TodayInt(), NowTimeInt());
  } catch (const std::exception& e) {
    throw Error("备份文件 " + dest + " 已完成, 但备份状态未能写入: " + e.what());
  }
}

void RestoreBooks(const std::string& source, const ConnectionDescription& where, bool replace) {
  if (where.backend == Backend::SQLite)
    RestoreSqlite(source, where.directory, replace);
  else
    RestorePostgres(source, where, replace);
}

}  // namespace lum::mwdb
