#include "pg_storage.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pg_locks.h"
#include "schema.h"
#include "sql.h"
#include "protocol/socket.h"

namespace lum::mwdb {

void CreatePostgresSchema(Conn& conn);

namespace {

// Type oids of the catalogue of every PostgreSQL server.
constexpr unsigned kBoolOid = 16;
constexpr unsigned kFloat4Oid = 700;
constexpr unsigned kFloat8Oid = 701;
constexpr unsigned kNumericOid = 1700;

// How often a running statement asks the request's brake.
constexpr int kProgressMillis = 50;

// A serial sequence's value: day * kSerialDay + the day's serial.
constexpr std::int64_t kSerialDay = 10'000'000'000;
// The first key of the advisory lock under which a serial sequence moves to
// a new day (the second is the hash of the table's name).
constexpr std::int64_t kSerialLock = 0x4c756d53;

// The tables whose serials come from a sequence: every journal that
// NextSerial numbers.
constexpr const char* kSerialTables[] = {"currents",    "stockcurrents",           "oplog",
                                         "impowerjour", "projectcashfrozendetail", "projectstockfrozendetail",
                                         "tempcurrents"};

// The PostgreSQL name of the serial sequence of a physical table name.
std::string SequenceOf(const std::string& table) { return ToPostgresSql(table).sql + "_serial"; }

struct ResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }

// The failure kind of a SQLSTATE.
Failure KindOf(std::string_view state) {
  if (state == "40001" || state == "40P01" || state == "55P03") return Failure::Retry;
  if (state == "57014") return Failure::Interrupted;
  if (state.substr(0, 2) == "23") return Failure::Constraint;
  return Failure::Other;
}

std::string FirstLine(const char* message) {
  std::string s = message ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// A SQLSTATE that a prepared statement which ran before meets when what it
// was prepared against changed since (a table or function dropped and made
// again, a column added to a `select *`, the statement deallocated): the
// plan is stale, not the request wrong.
bool IsStalePlan(std::string_view state) {
  return state == "0A000" || state == "26000" || state == "42P01" || state == "42703" || state == "42883";
}

// A stale plan met outside a transaction: nothing was applied, and the
// statement, prepared again, may run again at once.
class StalePlan final : public DbError {
 public:
  explicit StalePlan(const std::string& message) : DbError(Failure::Other, message) {}
};

std::atomic<std::uint64_t> roundTrips{0};

class PgConn;

// An error the server sends as it ends the session.
bool IsFatal(const PGresult* r) {
  const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
  return severity && (std::string_view(severity) == "FATAL" || std::string_view(severity) == "PANIC");
}

using Values = std::vector<std::optional<std::string>>;

// A statement prepared on the server: its name and how many columns it returns.
struct Prepared {
  std::string name;
  int columns = 0;
};

class PgStatement final : public StatementImpl {
 public:
  PgStatement(PgConn& conn, std::string sql, PostgresText text, Prepared prepared, std::uint64_t epoch)
      : conn_(conn),
        name_(std::move(prepared.name)),
        sql_(std::move(sql)),
        text_(std::move(text.sql)),
        params_(static_cast<std::size_t>(text.params)),
        columns_(prepared.columns),
        epoch_(epoch) {}
  ~PgStatement() override;

  void BindInt(int index, std::int64_t v) override { Slot(index) = std::to_string(v); }
  void BindReal(int index, double v) override {
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    Slot(index) = std::string(buffer, end);
  }
  void BindText(int index, std::string_view v) override { Slot(index) = std::string(v); }
  void BindNull(int index) override { Slot(index).reset(); }
  bool Step() override;
  void Reset() override {
    result_.reset();
    row_ = -1;
  }
  void Clear() override {
    Reset();
    for (auto& p : params_) p.reset();
  }
  std::int64_t Int(int col) const override {
    if (IsNull(col)) return 0;
    const char* v = PQgetvalue(result_.get(), row_, col);
    if (PQftype(result_.get(), col) == kBoolOid) return *v == 't';
    if (std::string_view(v).find_first_of(".eE") != std::string_view::npos)
      return static_cast<std::int64_t>(std::strtod(v, nullptr));
    return std::strtoll(v, nullptr, 10);
  }
  double Real(int col) const override {
    if (IsNull(col)) return 0;
    const char* v = PQgetvalue(result_.get(), row_, col);
    if (PQftype(result_.get(), col) == kBoolOid) return *v == 't';
    return std::strtod(v, nullptr);
  }
  std::string Text(int col) const override {
    if (IsNull(col)) return {};
    return CellText(std::string_view(PQgetvalue(result_.get(), row_, col),
                                     static_cast<std::size_t>(PQgetlength(result_.get(), row_, col))),
                    PQftype(result_.get(), col), PQftable(result_.get(), col) != InvalidOid);
  }
  bool IsNull(int col) const override {
    return !result_ || row_ < 0 || PQgetisnull(result_.get(), row_, col);
  }
  int ColumnCount() const override { return result_ ? PQnfields(result_.get()) : columns_; }

 private:
  std::optional<std::string>& Slot(int index) {
    if (index < 1 || static_cast<std::size_t>(index) > params_.size())
      throw DbError(Failure::Other, "parameter " + std::to_string(index) + " out of range [" + sql_.substr(0, 200) + "]");
    return params_[static_cast<std::size_t>(index) - 1];
  }
  // Runs the statement once, waiting for its result.
  void Execute(bool mayBeStale);
  // Prepares the text again under a new name; the old one is let go.
  void Reprepare();

  PgConn& conn_;
  std::string name_;
  std::string sql_;   // the caller's text
  std::string text_;  // as PostgreSQL reads it
  Values params_;
  Result result_;
  int row_ = -1;
  int columns_ = 0;
  std::uint64_t epoch_;  // the connection's plan epoch it was prepared in
  bool fresh_ = true;    // not run since it was prepared
};

class PgConn final : public Conn {
 public:
  // Server notices (a DROP ... IF EXISTS that found nothing) are not errors
  // and never reach the output; a FATAL one is the server ending the
  // connection (a shutdown, pg_terminate_backend) and marks it Broken.
  explicit PgConn(PGconn* conn) : conn_(conn), cancel_(PQgetCancel(conn)) {
    PQsetNoticeReceiver(
        conn_,
        [](void* self, const PGresult* r) {
          if (IsFatal(r)) static_cast<PgConn*>(self)->ended_ = true;
        },
        this);
  }
  ~PgConn() override {
    closing_ = true;
    ClearStatementCache();
    if (cancel_) PQfreeCancel(cancel_);
    PQfinish(conn_);
  }

  Backend Kind() const override { return Backend::PostgreSQL; }

  std::unique_ptr<StatementImpl> Prepare(const std::string& sql) override {
    PostgresText text = ToPostgresSql(sql);
    Prepared prepared = PrepareText(text.sql, text.params, sql);
    return std::make_unique<PgStatement>(*this, sql, std::move(text), std::move(prepared), epoch_);
  }

  // Prepares a PostgreSQL text under a new name and reads how many columns
  // it returns, in one round trip.
  Prepared PrepareText(const std::string& text, int params, const std::string& context) {
    DropForgotten();
    Prepared prepared{"lum" + std::to_string(++statements_)};
    Result described = Round(
        2,
        [&](int i) {
          return i == 0 ? PQsendPrepare(conn_, prepared.name.c_str(), text.c_str(), params, nullptr)
                        : PQsendDescribePrepared(conn_, prepared.name.c_str());
        },
        context);
    prepared.columns = described ? PQnfields(described.get()) : 0;
    return prepared;
  }

  // A deferred BEGIN goes with the text, in the same simple query.
  void Exec(const std::string& sql) override {
    std::string text = ToPostgresSql(sql).sql;
    if (begin_) {
      text = std::string(begin_) + ";" + text;
      begin_ = nullptr;
    }
    Round(1, [&](int) { return PQsendQuery(conn_, text.c_str()); }, sql);
  }

  std::int64_t Changes() const override { return changes_; }

  // BEGIN goes out with the transaction's first command, not on its own.
  void BeginWrite() override { begin_ = "BEGIN ISOLATION LEVEL READ COMMITTED"; }
  std::int64_t LockRows(const std::string& query, std::initializer_list<std::int64_t> keys,
                        LockMode mode) override {
    return LockRowsFor(this, query, keys, mode);
  }
  // A transaction that sent nothing has nothing to commit.
  void Commit() override {
    if (begin_) {
      begin_ = nullptr;
      return;
    }
    Round(1, [&](int) { return PQsendQueryParams(conn_, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0); },
          "COMMIT");
  }
  void Rollback() noexcept override {
    begin_ = nullptr;
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    roundTrips.fetch_add(1, std::memory_order_relaxed);
    PQclear(PQexec(conn_, "ROLLBACK"));
  }
  bool InTransaction() const override {
    auto s = PQtransactionStatus(conn_);
    return begin_ || s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
  }

  // A server that ends a connection sends a FATAL error, then closes the
  // socket. Reading and parsing what an idle connection has received
  // (without waiting) brings either to light.
  bool Broken() noexcept override {
    if (!ended_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_ACTIVE) {
      pollfd p{PQsocket(conn_), POLLIN | POLLRDHUP, 0};
      if (p.fd >= 0 && ::poll(&p, 1, 0) > 0 && PQconsumeInput(conn_)) PQisBusy(conn_);  // parsing runs the notice receiver
    }
    return ended_ || PQstatus(conn_) != CONNECTION_OK;
  }

  void SetProgressCheck(std::function<bool()> stop) override { stop_ = std::move(stop); }
  bool ShouldStop() const { return stop_ && stop_(); }

  void Interrupt() noexcept override {
    interrupted_ = true;
    char reason[256];
    if (cancel_) PQcancel(cancel_, reason, sizeof reason);
  }

  void SetBulk(bool) override {}

  void CreateSchema() override { CreatePostgresSchema(*this); }

  // Draws from the table's sequence (see pg_storage.h); the shared "highest
  // + 1" where the sequence cannot say.
  std::int64_t NextSerial(const std::string& table, const std::string& dateColumn, std::int32_t date) override {
    Sequence& found = SerialSequence(table);
    const std::int64_t day = date;
    // A day before one this connection has drawn on: the sequence is past it.
    if (found.name.empty() || day <= 0 || day < found.day) return LockedHighest(table, dateColumn, date);
    const std::string& sequence = found.name;
    std::int64_t drawn = Draw(sequence);
    found.day = std::max(found.day, drawn / kSerialDay);
    if (drawn / kSerialDay < day) {
      // A new day: one transaction at a time moves the sequence; the others
      // wait here until it ends, then draw on the new day.
      Statement lock(this, "select pg_advisory_xact_lock(?, hashtext(?))");
      lock.Bind(1, kSerialLock).Bind(2, table);
      lock.Step();
      drawn = Draw(sequence);
      if (drawn / kSerialDay < day) {
        const std::int64_t first = Conn::NextSerial(table, dateColumn, date);
        Statement move(this, "select setval(" + Quote(sequence) + ", ?)");
        move.Bind(1, day * kSerialDay + first);
        move.Step();
        found.day = day;
        return first;
      }
    }
    if (drawn / kSerialDay > day) return LockedHighest(table, dateColumn, date);
    return drawn % kSerialDay;
  }

  // The shared "highest + 1", read under the table's transaction-level
  // advisory lock: writers side by side read the highest one at a time, each
  // after the one before it has committed.
  std::int64_t LockedHighest(const std::string& table, const std::string& dateColumn, std::int32_t date) {
    Statement lock(this, "select pg_advisory_xact_lock(?, hashtext(?))");
    lock.Bind(1, kSerialLock).Bind(2, table);
    lock.Step();
    return Conn::NextSerial(table, dateColumn, date);
  }

  PGconn* Handle() const { return conn_; }

  // Drops a prepared statement on the server; while a BEGIN is held back or
  // in a failed transaction, which refuses every command, later.
  void Forget(const std::string& name) noexcept {
    if (closing_) return;
    try {
      forgotten_.push_back(name);
      DropForgotten();
    } catch (...) {
      // Out of memory: the server keeps the statement until disconnection.
    }
  }

  // Sends a deferred BEGIN (as `beginText` when given) and waits for it.
  void Flush(const char* beginText = nullptr) {
    if (!begin_) return;
    if (beginText) begin_ = beginText;
    Round(0, [](int) { return 1; }, "");
  }

  // Plans prepared before the epoch's start are stale: each statement
  // prepares again at its next use.
  std::uint64_t Epoch() const { return epoch_; }
  void ForgetPlans() { ++epoch_; }

  // One round trip: the deferred BEGIN, then the `count` commands `send(i)`
  // sends (0 to count - 1; each returns 0 when it cannot send). Waits for
  // every result, asking the brake while the server works, and returns the
  // last result of the caller's last command. Raises DbError for a failed
  // send, a lost connection or the first command that failed (the server
  // skips the trip's later commands). `mayBeStale`: the caller's last
  // command runs a statement prepared in an earlier round trip.
  template <class Send>
  Result Round(int count, Send send, const std::string& context, bool mayBeStale = false) {
    roundTrips.fetch_add(1, std::memory_order_relaxed);
    interrupted_ = false;
    if (count == 1 && !begin_) return Single(send, context, mayBeStale);
    return Pipeline(count, send, context, mayBeStale);
  }

  [[noreturn]] void Fail(const PGresult* r, const std::string& context, bool mayBeStale = false) {
    std::string state, message;
    if (r) {
      const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
      state = s ? s : "";
      message = FirstLine(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
    }
    if (message.empty()) message = FirstLine(PQerrorMessage(conn_));
    if (r && IsFatal(r)) ended_ = true;
    message += " [" + context.substr(0, 200) + "]";
    if (mayBeStale && IsStalePlan(state)) {
      ForgetPlans();
      // The failed statement ended the transaction: the request runs again.
      if (PQtransactionStatus(conn_) == PQTRANS_INERROR) throw DbError(Failure::Retry, message);
      throw StalePlan(message);
    }
    Failure kind = KindOf(state);
    if (kind == Failure::Other && interrupted_ && state.empty()) kind = Failure::Interrupted;
    throw DbError(kind, message);
  }

 private:
  // Waits until a result can be read without blocking; once the brake says
  // stop, the running command is cancelled.
  void Await(bool& cancelled) {
    while (PQisBusy(conn_)) {
      int ready = wait_.Poll(PQsocket(conn_), stop_ ? kProgressMillis : -1);
      if (ready < 0 && errno != EINTR) return;
      if (ready == 0 && stop_ && !cancelled && stop_()) {
        Interrupt();
        cancelled = true;
      }
      if (ready > 0 && !PQconsumeInput(conn_)) return;
    }
  }

  template <class Send>
  Result Single(Send send, const std::string& context, bool mayBeStale) {
    if (!send(0)) Fail(nullptr, context);
    bool cancelled = false;
    Result last, error;
    for (;;) {
      Await(cancelled);
      PGresult* r = PQgetResult(conn_);
      if (!r) break;
      Result result(r);
      auto status = PQresultStatus(r);
      if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR) {
        if (!error) error = std::move(result);
        continue;
      }
      NoteChanges(r);
      last = std::move(result);
    }
    if (error) Fail(error.get(), context, mayBeStale);
    if (PQstatus(conn_) == CONNECTION_BAD) Fail(nullptr, context);
    return last;
  }

  // The round trip in libpq's pipeline mode: every command, then one sync.
  template <class Send>
  Result Pipeline(int count, Send send, const std::string& context, bool mayBeStale) {
    const char* begin = std::exchange(begin_, nullptr);
    const int head = begin ? 1 : 0;
    const int total = head + count;
    bool sent = PQenterPipelineMode(conn_) != 0;
    if (sent && begin) sent = PQsendQueryParams(conn_, begin, 0, nullptr, nullptr, nullptr, nullptr, 0);
    for (int i = 0; sent && i < count; ++i) sent = send(i);
    if (sent) sent = PQpipelineSync(conn_);
    if (!sent) {
      ended_ = true;  // the link is in an unknown state: the pool closes it
      Fail(nullptr, context);
    }
    bool cancelled = false, synced = false;
    Result last, error;
    int index = 0, failed = -1;
    while (!synced && PQstatus(conn_) != CONNECTION_BAD && index <= total) {
      Await(cancelled);
      PGresult* r = PQgetResult(conn_);
      if (!r) {
        ++index;  // the end of one command's results
        continue;
      }
      Result result(r);
      switch (PQresultStatus(r)) {
        case PGRES_PIPELINE_SYNC: synced = true; break;
        case PGRES_PIPELINE_ABORTED: break;
        case PGRES_FATAL_ERROR:
        case PGRES_BAD_RESPONSE:
        case PGRES_NONFATAL_ERROR:
          if (!error) {
            error = std::move(result);
            failed = index;
          }
          break;
        default:
          NoteChanges(r);
          if (index == total - 1) last = std::move(result);
      }
    }
    if (!synced || !PQexitPipelineMode(conn_)) ended_ = true;
    if (error) {
      if (failed < head) Fail(error.get(), begin);
      Fail(error.get(), context, mayBeStale && failed == total - 1);
    }
    if (!synced) Fail(nullptr, context);
    return last;
  }

  // The serial sequence of a table (its name "" for a table without one),
  // looked up once per connection, with the latest day this connection saw
  // it on.
  struct Sequence {
    std::string name;
    std::int64_t day = 0;
  };
  Sequence& SerialSequence(const std::string& table) {
    auto it = sequences_.find(table);
    if (it != sequences_.end()) return it->second;
    Sequence sequence{SequenceOf(table)};
    Statement exists(this, "select to_regclass(?) is not null");
    exists.Bind(1, sequence.name);
    if (!exists.Step() || exists.Int(0) == 0) sequence.name.clear();
    return sequences_.emplace(table, std::move(sequence)).first->second;
  }

  std::int64_t Draw(const std::string& sequence) {
    Statement next(this, "select nextval(" + Quote(sequence) + ")");
    next.Step();
    return next.Int(0);
  }

  void DropForgotten() {
    if (forgotten_.empty() || begin_ || PQtransactionStatus(conn_) == PQTRANS_INERROR) return;
    std::string sql;
    for (const auto& name : forgotten_) sql += "DEALLOCATE " + name + ";";
    forgotten_.clear();
    roundTrips.fetch_add(1, std::memory_order_relaxed);
    PQclear(PQexec(conn_, sql.c_str()));
  }

  void NoteChanges(PGresult* r) {
    std::string_view status = PQcmdStatus(r);
    if (status.starts_with("INSERT") || status.starts_with("UPDATE") || status.starts_with("DELETE"))
      changes_ = std::strtoll(PQcmdTuples(r), nullptr, 10);
  }

  PGconn* conn_;
  PGcancel* cancel_;
  QuickWait wait_;
  std::function<bool()> stop_;
  std::atomic<bool> interrupted_{false};
  bool ended_ = false;  // the server ended the connection
  std::int64_t changes_ = 0;
  std::uint64_t statements_ = 0;
  bool closing_ = false;
  const char* begin_ = nullptr;  // the BEGIN not sent yet
  std::uint64_t epoch_ = 0;
  std::vector<std::string> forgotten_;
  std::unordered_map<std::string, Sequence> sequences_;  // by table
};

PgStatement::~PgStatement() { conn_.Forget(name_); }

void PgStatement::Reprepare() {
  Prepared prepared = conn_.PrepareText(text_, static_cast<int>(params_.size()), sql_);
  conn_.Forget(name_);
  name_ = std::move(prepared.name);
  columns_ = prepared.columns;
  epoch_ = conn_.Epoch();
  fresh_ = true;
}

void PgStatement::Execute(bool mayBeStale) {
  std::vector<const char*> values(params_.size());
  for (std::size_t i = 0; i < params_.size(); ++i) values[i] = params_[i] ? params_[i]->c_str() : nullptr;
  result_ = conn_.Round(
      1,
      [&](int) {
        return PQsendQueryPrepared(conn_.Handle(), name_.c_str(), static_cast<int>(values.size()), values.data(),
                                   nullptr, nullptr, 0);
      },
      sql_, mayBeStale);
}

// A plan gone stale since the statement was prepared is prepared again
// once: outside a transaction the statement then runs again at once; inside
// one, whose failed statement has ended it, the failure is DbError(Retry)
// and the whole request runs again.
bool PgStatement::Step() {
  if (!result_) {
    if (epoch_ != conn_.Epoch()) Reprepare();
    try {
      Execute(!fresh_);
    } catch (const StalePlan&) {
      Reprepare();
      Execute(false);
    }
    fresh_ = false;
    row_ = -1;
  }
  if (!result_ || PQresultStatus(result_.get()) != PGRES_TUPLES_OK) return false;
  return ++row_ < PQntuples(result_.get());
}

// Whether `word` is `lower` in any letter case.
bool SameLetters(std::string_view word, std::string_view lower) {
  if (word.size() != lower.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != lower[i]) return false;
  return true;
}

// The name of one of the three databases that `word` starts with, followed by
// "__" and a table name, or empty.
std::string_view DatabasePrefix(std::string_view word) {
  for (const char* db : {kCurrentDb, kHistoryDb, kSystemDb}) {
    std::string_view name(db);
    if (word.size() > name.size() + 2 && word.substr(name.size(), 2) == "__" &&
        SameLetters(word.substr(0, name.size()), name))
      return name;
  }
  return {};
}

}  // namespace

PostgresText ToPostgresSql(std::string_view sql) {
  PostgresText out;
  out.sql.reserve(sql.size() + 16);
  std::size_t i = 0;
  auto copyUntil = [&](std::string_view end) {
    std::size_t stop = sql.find(end, i);
    stop = stop == std::string_view::npos ? sql.size() : stop + end.size();
    out.sql.append(sql.substr(i, stop - i));
    i = stop;
  };
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      // A literal or quoted name; a doubled quote stays inside it.
      std::size_t j = i + 1;
      for (;;) {
        j = sql.find(c, j);
        if (j == std::string_view::npos) {
          j = sql.size();
          break;
        }
        if (j + 1 < sql.size() && sql[j + 1] == c) {
          j += 2;
          continue;
        }
        ++j;
        break;
      }
      out.sql.append(sql.substr(i, j - i));
      i = j;
    } else if (sql.substr(i, 2) == "--") {
      copyUntil("\n");
    } else if (sql.substr(i, 2) == "/*") {
      copyUntil("*/");
    } else if (c == '?') {
      // "?" takes the number after the highest so far, "?N" number N.
      std::size_t j = i + 1;
      while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j]))) ++j;
      int n = out.params + 1;
      if (j > i + 1) n = std::atoi(std::string(sql.substr(i + 1, j - i - 1)).c_str());
      if (n < 1) throw DbError(Failure::Other, "parameter ?0 [" + std::string(sql.substr(0, 200)) + "]");
      out.sql += "$" + std::to_string(n);
      out.params = std::max(out.params, n);
      i = j;
    } else if (IdentChar(c)) {
      std::size_t j = i;
      while (j < sql.size() && IdentChar(sql[j])) ++j;
      std::string_view word = sql.substr(i, j - i);
      std::string_view db = DatabasePrefix(word);
      if (!db.empty()) {
        out.sql.append(db);
        out.sql += '.';
        out.sql.append(word.substr(db.size() + 2));
      } else if (j < sql.size() && sql[j] == '.' && SameLetters(word, "temp")) {
        out.sql += "pg_temp";
      } else {
        out.sql.append(word);
      }
      i = j;
    } else {
      out.sql += c;
      ++i;
    }
  }
  return out;
}

std::string RealText(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  std::string s = buffer;
  if (s.find_first_of(".ein") != std::string::npos) {
    std::size_t e = s.find('e');
    if (e != std::string::npos && s.find('.') == std::string::npos) s.insert(e, ".0");
    return s;
  }
  return s + ".0";
}

std::string CellText(std::string_view value, unsigned type, bool column) {
  switch (type) {
    case kBoolOid:
      return value == "t" ? "1" : "0";
    case kNumericOid:
      if (!column && value.find('.') == std::string_view::npos) return std::string(value);
      [[fallthrough]];
    case kFloat4Oid:
    case kFloat8Oid:
      return RealText(std::strtod(std::string(value).c_str(), nullptr));
    default:
      return std::string(value);
  }
}

std::unique_ptr<Conn> ConnectPostgres(const std::string& conninfo, bool) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  if (!c) throw DbError(Failure::Other, "PostgreSQL: out of memory");
  if (PQstatus(c) != CONNECTION_OK) {
    std::string why = FirstLine(PQerrorMessage(c));
    PQfinish(c);
    throw DbError(Failure::Other, "PostgreSQL 连接失败: " + why);
  }
  if (PQsetClientEncoding(c, "UTF8") != 0) {
    std::string why = FirstLine(PQerrorMessage(c));
    PQfinish(c);
    throw DbError(Failure::Other, "PostgreSQL 连接失败: " + why);
  }
  auto conn = std::make_unique<PgConn>(c);
  // Serial reads and rules never wait long on a lock held by a stalled peer.
  conn->Exec("SET lock_timeout = '10s'");
  return conn;
}

std::string SerialSequencesSql() {
  std::string sql;
  for (const char* table : kSerialTables) sql += "CREATE SEQUENCE " + SequenceOf(Cur(table)) + ";\n";
  return sql;
}

PGconn* PostgresHandle(Conn* conn) {
  auto* pg = dynamic_cast<PgConn*>(conn);
  if (!pg) throw Error("not a PostgreSQL connection");
  return pg->Handle();
}

bool PostgresShouldStop(Conn* conn) {
  auto* pg = dynamic_cast<PgConn*>(conn);
  return pg != nullptr && pg->ShouldStop();
}

namespace {
PgConn& Pg(Conn* conn) {
  auto* pg = dynamic_cast<PgConn*>(conn);
  if (!pg) throw Error("not a PostgreSQL connection");
  return *pg;
}
}  // namespace

void PostgresFlush(Conn* conn, const char* begin) { Pg(conn).Flush(begin); }

std::uint64_t PostgresPlanEpoch(Conn* conn) { return Pg(conn).Epoch(); }

void PostgresForgetPlans(Conn* conn) { Pg(conn).ForgetPlans(); }

std::uint64_t PostgresRoundTrips() noexcept { return roundTrips.load(std::memory_order_relaxed); }

void CountPostgresRoundTrip() noexcept { roundTrips.fetch_add(1, std::memory_order_relaxed); }

}  // namespace lum::mwdb
