#include "sqlite_storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "database.h"
#include "schema.h"

namespace lum::mwdb {
namespace {

// As long as the busy timeout of every connection.
constexpr int kBusyTimeoutMs = 10000;
constexpr std::chrono::milliseconds kTurnWait{kBusyTimeoutMs};
// Virtual machine steps between two calls of the progress check.
constexpr int kProgressSteps = 1000;
// Page cache of bulk mode (the demo generator, the daily initialisation).
constexpr int kBulkCacheKiB = 512 * 1024;
// Pages in the write-ahead log after which a commit asks for a checkpoint
// (SQLite's own automatic threshold), and after which the committing
// connection checkpoints itself, as SQLite would: commits faster than the
// checkpoint thread copies must not grow the log without bound.
constexpr int kCheckpointPages = 1000;
constexpr int kCheckpointInlinePages = 10 * kCheckpointPages;

Failure KindOf(int rc) {
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Failure::Retry;
    case SQLITE_CONSTRAINT:
      return Failure::Constraint;
    case SQLITE_INTERRUPT:
      return Failure::Interrupted;
    default:
      return Failure::Other;
  }
}

[[noreturn]] void Fail(sqlite3* db, int rc, std::string_view context) {
  throw DbError(KindOf(rc), std::string(context) + ": " + sqlite3_errmsg(db));
}

void RoundMoneyFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_FLOAT:
      sqlite3_result_double(ctx, RoundMoney(sqlite3_value_double(argv[0])));
      break;
    case SQLITE_TEXT: {
      // A text that reads fully as a number is rounded like the number;
      // anything else is left as it is.
      const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
      char* end = nullptr;
      double v = std::strtod(text, &end);
      if (end != text && *end == '\0')
        sqlite3_result_double(ctx, RoundMoney(v));
      else
        sqlite3_result_value(ctx, argv[0]);
      break;
    }
    default:
      sqlite3_result_value(ctx, argv[0]);
  }
}

// SQLite's ordering of two non-NULL values: numbers before texts before
// blobs, numbers by value, texts and blobs by their bytes.
int CompareValues(sqlite3_value* a, sqlite3_value* b) {
  auto rank = [](sqlite3_value* v) {
    const int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT ? 0 : t == SQLITE_TEXT ? 1 : 2;
  };
  const int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 0) {
    if (sqlite3_value_type(a) == SQLITE_INTEGER && sqlite3_value_type(b) == SQLITE_INTEGER) {
      const auto x = sqlite3_value_int64(a), y = sqlite3_value_int64(b);
      return x < y ? -1 : x > y ? 1 : 0;
    }
    const double x = sqlite3_value_double(a), y = sqlite3_value_double(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const int na = sqlite3_value_bytes(a), nb = sqlite3_value_bytes(b);
  const int c = std::memcmp(sqlite3_value_blob(a), sqlite3_value_blob(b), static_cast<std::size_t>(std::min(na, nb)));
  return c != 0 ? c : na < nb ? -1 : na > nb ? 1 : 0;
}

// greatest(a, b, ...) and least(a, b, ...) as PostgreSQL has them: the
// largest / smallest argument, NULLs left out (NULL only when all are).
template <int kSign>
void ExtremeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  sqlite3_value* best = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) continue;
    if (best == nullptr || kSign * CompareValues(argv[i], best) > 0) best = argv[i];
  }
  if (best == nullptr)
    sqlite3_result_null(ctx);
  else
    sqlite3_result_value(ctx, best);
}

// The writers of one database file in this process, served in the order
// they asked. SQLite's busy handler only polls, so under a steady stream of
// writes a waiter could miss every free moment until its busy timeout and
// fail with "database is locked". A turn is awaited at most as long as the
// busy timeout; other processes still meet the busy handler.
class WriterQueue {
 public:
  // Joins the queue and waits until first, at most `limit`; the turn, or 0
  // (out of the queue again) when the wait ran out.
  std::uint64_t Enter(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    const std::uint64_t turn = ++last_;
    waiting_.push_back(turn);
    if (changed_.wait_for(lock, limit, [&] { return waiting_.front() == turn; })) return turn;
    Drop(turn);
    return 0;
  }
  void Leave(std::uint64_t turn) {
    std::lock_guard lock(mutex_);
    Drop(turn);
  }

 private:
  void Drop(std::uint64_t turn) {
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
      if (*it == turn) {
        waiting_.erase(it);
        break;
      }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint64_t> waiting_;
  std::uint64_t last_ = 0;
};

// The queue of the connection's main database file; none for a database
// without a file (no other connection can reach it).
std::shared_ptr<WriterQueue> QueueOf(sqlite3* db) {
  const char* file = sqlite3_db_filename(db, "main");
  if (file == nullptr || *file == '\0') return nullptr;
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<WriterQueue>> queues;
  std::lock_guard lock(mutex);
  auto& q = queues[file];
  if (!q) q = std::make_shared<WriterQueue>();
  return q;
}

// The checkpoints of one database file in this process, on a thread and a
// connection of their own. SQLite's automatic checkpoint runs inside the
// commit that crosses its threshold, so that one booking copies the log
// into the database and waits for its fsync; here a commit only asks
// (Request), and the thread runs a passive checkpoint, which never blocks a
// reader or a writer and never loses a committed transaction: what it has
// not copied yet stays in the log, and the next request copies it.
class Checkpointer {
 public:
  explicit Checkpointer(std::string file) : file_(std::move(file)), thread_([this] { Run(); }) {}
  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Asks for a checkpoint; requests before it starts count as one.
  void Request() {
    {
      std::lock_guard lock(mutex_);
      requested_ = true;
    }
    wake_.notify_one();
  }

  // The WAL hook of a connection of the file: asks once the log holds
  // kCheckpointPages pages, checkpoints on the committing connection past
  // kCheckpointInlinePages. Installing it replaces the automatic checkpoint.
  static int Hook(void* self, sqlite3* db, const char* name, int pages) {
    if (pages >= kCheckpointInlinePages) {
      sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else if (pages >= kCheckpointPages) {
      static_cast<Checkpointer*>(self)->Request();
    }
    return SQLITE_OK;
  }

 private:
  void Run() {
    sqlite3* db = nullptr;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || requested_; });
      if (stop_) break;
      requested_ = false;
      lock.unlock();
      // A new connection learns that the file is in WAL mode only when it
      // reads it; until then a checkpoint does nothing.
      if (db == nullptr && (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
                            sqlite3_exec(db, "PRAGMA journal_mode", nullptr, nullptr, nullptr) != SQLITE_OK)) {
        sqlite3_close_v2(db);
        db = nullptr;
      }
      if (db != nullptr) sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
    }
    lock.unlock();
    sqlite3_close_v2(db);
  }

  const std::string file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: starts when everything above is ready
};

// The checkpointer of a database file, shared by the file's connections in
// this process and ended with the last of them.
std::shared_ptr<Checkpointer> CheckpointerOf(const std::string& file) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<Checkpointer>> checkpointers;
  std::lock_guard lock(mutex);
  std::erase_if(checkpointers, [](const auto& entry) { return entry.second.expired(); });
  auto& weak = checkpointers[file];
  auto shared = weak.lock();
  if (!shared) {
    shared = std::make_shared<Checkpointer>(file);
    weak = shared;
  }
  return shared;
}

class SqliteStatement final : public StatementImpl {
 public:
  SqliteStatement(sqlite3* db, const std::string& sql) : db_(db) {
    const int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt_, nullptr);
    if (rc != SQLITE_OK) Fail(db, rc, "prepare [" + sql.substr(0, 200) + "]");
  }
  ~SqliteStatement() override { sqlite3_finalize(stmt_); }

  void BindInt(int index, std::int64_t v) override { Check(sqlite3_bind_int64(stmt_, index, v)); }
  void BindReal(int index, double v) override { Check(sqlite3_bind_double(stmt_, index, v)); }
  void BindText(int index, std::string_view v) override {
    Check(sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  }
  void BindNull(int index) override { Check(sqlite3_bind_null(stmt_, index)); }

  bool Step() override {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string sql = sqlite3_sql(stmt_) ? sqlite3_sql(stmt_) : "";
    sqlite3_reset(stmt_);
    Fail(db_, rc, "step [" + sql.substr(0, 200) + "]");
  }
  void Reset() override { sqlite3_reset(stmt_); }
  void Clear() override {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

  std::int64_t Int(int col) const override { return sqlite3_column_int64(stmt_, col); }
  double Real(int col) const override { return sqlite3_column_double(stmt_, col); }
  std::string Text(int col) const override {
    const unsigned char* p = sqlite3_column_text(stmt_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, col)) : std::string();
  }
  bool IsNull(int col) const override { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  int ColumnCount() const override { return sqlite3_column_count(stmt_); }

 private:
  void Check(int rc) const {
    if (rc != SQLITE_OK) Fail(db_, rc, "bind");
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteConn final : public Conn {
 public:
  SqliteConn(sqlite3* db, bool owned) : db_(db), owned_(owned), queue_(QueueOf(db)) {}
  ~SqliteConn() override {
    if (checkpointer_) sqlite3_wal_hook(db_, nullptr, nullptr);
    ClearStatementCache();
    for (sqlite3_stmt* st : {begin_, commit_, rollback_}) sqlite3_finalize(st);
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    if (turn_ != 0) queue_->Leave(turn_);
    if (owned_) sqlite3_close_v2(db_);
  }

  Backend Kind() const override { return Backend::SQLite; }
  sqlite3* Handle() const { return db_; }

  // Checkpoints of this connection's commits run on the file's checkpoint
  // thread instead of inside the commit.
  void CheckpointElsewhere(std::shared_ptr<Checkpointer> checkpointer) {
    checkpointer_ = std::move(checkpointer);
    sqlite3_wal_hook(db_, &Checkpointer::Hook, checkpointer_.get());
  }

  std::unique_ptr<StatementImpl> Prepare(const std::string& sql) override {
    return std::make_unique<SqliteStatement>(db_, sql);
  }

  void Exec(const std::string& sql) override {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      std::string text = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      throw DbError(KindOf(rc), "SQL failed: " + text + " [" + sql.substr(0, 200) + "]");
    }
  }

  std::int64_t Changes() const override { return sqlite3_changes64(db_); }

  // The write transactions of one database file opened in this process
  // take the write lock in turn, first come first served.
  void BeginWrite() override {
    if (queue_) turn_ = queue_->Enter(kTurnWait);
    try {
      Control(begin_, "BEGIN IMMEDIATE");
    } catch (...) {
      LeaveTurn();
      throw;
    }
  }
  // The writer turn BeginWrite took keeps every other writer out already.
  std::int64_t LockRows(const std::string&, std::initializer_list<std::int64_t>, LockMode) override { return -1; }
  void Commit() override {
    Control(commit_, "COMMIT");
    LeaveTurn();
  }
  void Rollback() noexcept override {
    if (sqlite3_get_autocommit(db_) == 0) {
      try {
        Control(rollback_, "ROLLBACK");
      } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      }
    }
    LeaveTurn();
  }
  bool InTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }

  void SetProgressCheck(std::function<bool()> stop) override {
    stop_ = std::move(stop);
    if (stop_)
      sqlite3_progress_handler(db_, kProgressSteps, &SqliteConn::Progress, this);
    else
      sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  }
  void Interrupt() noexcept override { sqlite3_interrupt(db_); }

  void SetBulk(bool on) override {
    if (on == bulk_) return;
    if (on) {
      auto [st, entry] = Take("PRAGMA cache_size");
      previousCache_ = st->Step() ? st->Int(0) : -2000;
      Give(entry, std::move(st));
      Exec("PRAGMA cache_size = " + std::to_string(-static_cast<std::int64_t>(kBulkCacheKiB)));
    } else {
      Exec("PRAGMA cache_size = " + std::to_string(previousCache_));
    }
    bulk_ = on;
  }

  void CreateSchema() override { CreateSqliteSchema(*this); }

 private:
  static int Progress(void* self) { return static_cast<SqliteConn*>(self)->stop_() ? 1 : 0; }

  // Runs a transaction control statement, compiled on its first use by
  // this connection. Raises DbError as Exec does.
  void Control(sqlite3_stmt*& statement, const char* sql) {
    int rc = SQLITE_OK;
    if (statement == nullptr) rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(statement);
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc == SQLITE_OK) {
      sqlite3_reset(statement);
      return;
    }
    const std::string text = sqlite3_errmsg(db_);
    sqlite3_reset(statement);
    throw DbError(KindOf(rc), "SQL failed: " + text + " [" + sql + "]");
  }

  void LeaveTurn() noexcept {
    if (turn_ != 0) queue_->Leave(turn_);
    turn_ = 0;
  }

  sqlite3* db_;
  bool owned_;
  std::shared_ptr<WriterQueue> queue_;
  std::shared_ptr<Checkpointer> checkpointer_;  // null: SQLite's automatic checkpoint
  std::uint64_t turn_ = 0;  // 0: not in the queue
  std::function<bool()> stop_;
  bool bulk_ = false;
  std::int64_t previousCache_ = -2000;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
};

}  // namespace

void RegisterDatabaseFunctions(sqlite3* db) {
  if (sqlite3_create_function_v2(db, "lum_round_money", 1,
                                 SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                 RoundMoneyFunction, nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_create_function_v2(db, "greatest", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                 ExtremeFunction<1>, nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_create_function_v2(db, "least", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                 ExtremeFunction<-1>, nullptr, nullptr, nullptr) != SQLITE_OK)
    throw Error(std::string("cannot register the schema's functions: ") + sqlite3_errmsg(db));
}

std::unique_ptr<Conn> AdoptSqlite(sqlite3* db, bool owned) {
  auto conn = std::make_unique<SqliteConn>(db, owned);
  RegisterDatabaseFunctions(db);
  return conn;
}

std::unique_ptr<Conn> ConnectSqlite(const std::string& dir, bool create) {
  namespace fs = std::filesystem;
  const fs::path file = fs::path(dir) / kDatabaseFile;
  std::error_code ec;
  if (create) {
    fs::create_directories(dir, ec);
    if (ec) throw DbError(Failure::Other, "cannot create directory " + dir + ": " + ec.message());
  } else if (!fs::exists(file, ec)) {
    throw DbError(Failure::Other, "no database in " + dir + " (run `middleware init` first)");
  }
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(file.string().c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string why = raw ? sqlite3_errmsg(raw) : "out of memory";
    sqlite3_close_v2(raw);
    throw DbError(Failure::Other, "cannot open " + file.string() + ": " + why);
  }
  auto conn = std::make_unique<SqliteConn>(raw, true);  // closes the handle on every failure below
  sqlite3_extended_result_codes(raw, 1);
  if (sqlite3_busy_timeout(raw, kBusyTimeoutMs) != SQLITE_OK)
    throw DbError(Failure::Other, "cannot set the busy timeout");
  {
    // Finished before the pragmas below: SQLite refuses to replace like()
    // while a statement is active.
    SqliteStatement wal(raw, "PRAGMA journal_mode=WAL");
    if (!wal.Step() || wal.Text(0) != "wal")
      throw DbError(Failure::Other, "cannot switch " + file.string() + " to WAL mode");
  }
  conn->Exec(
      "PRAGMA synchronous=NORMAL; PRAGMA case_sensitive_like=ON; PRAGMA foreign_keys=OFF; "
      "PRAGMA recursive_triggers=OFF");
  RegisterDatabaseFunctions(raw);
  conn->CheckpointElsewhere(CheckpointerOf(fs::absolute(file).lexically_normal().string()));
  return conn;
}

sqlite3* SqliteHandle(Conn* conn) {
  auto* sqlite = dynamic_cast<SqliteConn*>(conn);
  if (sqlite == nullptr) throw Error("not an SQLite connection");
  return sqlite->Handle();
}

}  // namespace lum::mwdb
