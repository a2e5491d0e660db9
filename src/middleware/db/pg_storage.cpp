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
#include <vector>

#include "pg_locks.h"
#include "schema.h"
#include "sql.h"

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

class PgConn;

// An error the server sends as it ends the session.
bool IsFatal(const PGresult* r) {
  const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
  return severity && (std::string_view(severity) == "FATAL" || std::string_view(severity) == "PANIC");
}

class PgStatement final : public StatementImpl {
 public:
  PgStatement(PgConn& conn, std::string name, int params, std::string sql)
      : conn_(conn), name_(std::move(name)), sql_(std::move(sql)), params_(static_cast<std::size_t>(params)) {}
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

  void SetColumns(int n) { columns_ = n; }

 private:
  std::optional<std::string>& Slot(int index) {
    if (index < 1 || static_cast<std::size_t>(index) > params_.size())
      throw DbError(Failure::Other, "parameter " + std::to_string(index) + " out of range [" + sql_.substr(0, 200) + "]");
    return params_[static_cast<std::size_t>(index) - 1];
  }

  PgConn& conn_;
  std::string name_;
  std::string sql_;
  std::vector<std::optional<std::string>> params_;
  Result result_;
  int row_ = -1;
  int columns_ = 0;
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
    DropForgotten();
    PostgresText text = ToPostgresSql(sql);
    std::string name = "lum" + std::to_string(++statements_);
    Run([&] { return PQsendPrepare(conn_, name.c_str(), text.sql.c_str(), text.params, nullptr); }, sql);
    auto statement = std::make_unique<PgStatement>(*this, name, text.params, sql);
    Result described = Run([&] { return PQsendDescribePrepared(conn_, name.c_str()); }, sql);
    statement->SetColumns(PQnfields(described.get()));
    return statement;
  }

  void Exec(const std::string& sql) override {
    const std::string text = ToPostgresSql(sql).sql;
    Run([&] { return PQsendQuery(conn_, text.c_str()); }, sql);
  }

  std::int64_t Changes() const override { return changes_; }

  void BeginWrite() override { Exec("BEGIN ISOLATION LEVEL READ COMMITTED"); }
  void LockRows(const std::string& query, std::initializer_list<std::int64_t> keys) override {
    LockRowsForUpdate(this, query, keys);
  }
  void Commit() override { Exec("COMMIT"); }
  void Rollback() noexcept override {
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    PQclear(PQexec(conn_, "ROLLBACK"));
  }
  bool InTransaction() const override {
    auto s = PQtransactionStatus(conn_);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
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

  // Drops a prepared statement on the server; in a failed transaction,
  // which refuses every command, at the next Prepare instead.
  void Forget(const std::string& name) noexcept {
    if (closing_) return;
    try {
      forgotten_.push_back(name);
      DropForgotten();
    } catch (...) {
      // Out of memory: the server keeps the statement until disconnection.
    }
  }

  // Sends with `send`, waits for every result (asking the brake while the
  // server works) and returns the last one. Raises DbError for a failed
  // send, a lost connection or an error result (the first one).
  template <class Send>
  Result Run(Send send, const std::string& context) {
    interrupted_ = false;
    if (!send()) Fail(nullptr, context);
    bool cancelled = false;
    Result last, error;
    for (;;) {
      while (PQisBusy(conn_)) {
        pollfd p{PQsocket(conn_), POLLIN, 0};
        int ready = ::poll(&p, 1, stop_ ? kProgressMillis : -1);
        if (ready < 0 && errno != EINTR) break;
        if (ready == 0 && stop_ && !cancelled && stop_()) {
          Interrupt();
          cancelled = true;
        }
        if (ready > 0 && !PQconsumeInput(conn_)) break;
      }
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
    if (error) Fail(error.get(), context);
    if (PQstatus(conn_) == CONNECTION_BAD) Fail(nullptr, context);
    return last;
  }

  [[noreturn]] void Fail(const PGresult* r, const std::string& context) {
    std::string state, message;
    if (r) {
      const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
      state = s ? s : "";
      message = FirstLine(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
    }
    if (message.empty()) message = FirstLine(PQerrorMessage(conn_));
    if (r && IsFatal(r)) ended_ = true;
    Failure kind = KindOf(state);
    if (kind == Failure::Other && interrupted_ && state.empty()) kind = Failure::Interrupted;
    throw DbError(kind, message + " [" + context.substr(0, 200) + "]");
  }

 private:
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
    if (forgotten_.empty() || PQtransactionStatus(conn_) == PQTRANS_INERROR) return;
    std::string sql;
    for (const auto& name : forgotten_) sql += "DEALLOCATE " + name + ";";
    forgotten_.clear();
    PQclear(PQexec(conn_, sql.c_str()));
  }

  void NoteChanges(PGresult* r) {
    std::string_view status = PQcmdStatus(r);
    if (status.starts_with("INSERT") || status.starts_with("UPDATE") || status.starts_with("DELETE"))
      changes_ = std::strtoll(PQcmdTuples(r), nullptr, 10);
  }

  PGconn* conn_;
  PGcancel* cancel_;
  std::function<bool()> stop_;
  std::atomic<bool> interrupted_{false};
  bool ended_ = false;  // the server ended the connection
  std::int64_t changes_ = 0;
  std::uint64_t statements_ = 0;
  bool closing_ = false;
  std::vector<std::string> forgotten_;
  std::unordered_map<std::string, Sequence> sequences_;  // by table
};

PgStatement::~PgStatement() { conn_.Forget(name_); }

bool PgStatement::Step() {
  if (!result_) {
    std::vector<const char*> values(params_.size());
    for (std::size_t i = 0; i < params_.size(); ++i) values[i] = params_[i] ? params_[i]->c_str() : nullptr;
    result_ = conn_.Run(
        [&] {
          return PQsendQueryPrepared(conn_.Handle(), name_.c_str(), static_cast<int>(values.size()), values.data(),
                                     nullptr, nullptr, 0);
        },
        sql_);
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

}  // namespace lum::mwdb
