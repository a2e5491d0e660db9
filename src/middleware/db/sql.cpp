#include "sql.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "protocol/error.h"

namespace lum::mwdb {
namespace {

[[noreturn]] void Fail(sqlite3* db, std::string_view context) {
  throw Error(std::string(context) + ": " + sqlite3_errmsg(db));
}

}  // namespace

void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw Error("SQL failed: " + text + " [" + sql.substr(0, 200) + "]");
  }
}

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('\'');
  for (char c : text) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
    Fail(db, "prepare [" + sql.substr(0, 200) + "]");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int index, std::int64_t v) {
  if (sqlite3_bind_int64(stmt_, index, v) != SQLITE_OK) Fail(db_, "bind");
  return *this;
}

Statement& Statement::Bind(int index, double v) {
  if (sqlite3_bind_double(stmt_, index, v) != SQLITE_OK) Fail(db_, "bind");
  return *this;
}

Statement& Statement::Bind(int index, std::string_view v) {
  if (sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    Fail(db_, "bind");
  return *this;
}

bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::string sql = sqlite3_sql(stmt_) ? sqlite3_sql(stmt_) : "";
  sqlite3_reset(stmt_);
  Fail(db_, "step [" + sql.substr(0, 200) + "]");
}

void Statement::Run() {
  while (Step()) {
  }
  Reset();
}

void Statement::Reset() { sqlite3_reset(stmt_); }

std::int64_t Statement::Int(int col) const { return sqlite3_column_int64(stmt_, col); }
double Statement::Real(int col) const { return sqlite3_column_double(stmt_, col); }
std::string Statement::Text(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, col)) : std::string();
}
int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }
bool Statement::IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

std::int64_t Changes(Conn* db) { return sqlite3_changes64(db); }

std::optional<std::int64_t> QueryInt(sqlite3* db, const std::string& sql) {
  Statement st(db, sql);
  if (!st.Step() || st.IsNull(0)) return std::nullopt;
  return st.Int(0);
}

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

namespace {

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

// As long as the busy timeout Database::Open sets.
constexpr std::chrono::milliseconds kTurnWait{10000};

}  // namespace

Transaction::Transaction(sqlite3* db) : db_(db), queue_(QueueOf(db)) {
  if (queue_) turn_ = queue_->Enter(kTurnWait);
  try {
    Exec(db, "BEGIN IMMEDIATE");
  } catch (...) {
    Leave();
    throw;
  }
}

Transaction::~Transaction() {
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  Leave();
}

void Transaction::Commit() {
  Exec(db_, "COMMIT");
  open_ = false;
  Leave();
}

void Transaction::Leave() {
  if (turn_ != 0) queue_->Leave(turn_);
  turn_ = 0;
}

}  // namespace lum::mwdb
