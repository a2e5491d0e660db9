#include "middleware/tsql/pg_backend.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "middleware/db/pg_storage.h"
#include "middleware/db/storage.h"
#include "middleware/tsql/lexer.h"
#include "middleware/tsql/sqlite_backend.h"
#include "middleware/tsql/writer.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "protocol/number.h"
#include "protocol/socket.h"

namespace lum::tsql {
namespace {

// Words PostgreSQL reserves as names (reserved and type/function-name
// keywords): such a name is written quoted.
const std::set<std::string, std::less<>> kReserved = {
    "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric", "authorization",
    "binary", "both", "case", "cast", "check", "collate", "collation", "column", "concurrently",
    "constraint", "create", "cross", "current_catalog", "current_date", "current_role",
    "current_schema", "current_time", "current_timestamp", "current_user", "default", "deferrable",
    "desc", "distinct", "do", "else", "end", "except", "false", "fetch", "for", "foreign", "freeze",
    "from", "full", "grant", "group", "having", "ilike", "in", "initially", "inner", "intersect",
    "into", "is", "isnull", "join", "lateral", "leading", "left", "like", "limit", "localtime",
    "localtimestamp", "natural", "not", "notnull", "null", "offset", "on", "only", "or", "order",
    "outer", "overlaps", "placing", "primary", "references", "returning", "right", "select",
    "session_user", "similar", "some", "symmetric", "table", "tablesample", "then", "to",
    "trailing", "true", "union", "unique", "user", "using", "variadic", "verbose", "when", "where",
    "window", "with"};

std::string Quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// Names fold to lower case as in T-SQL, where case does not matter; a name
// that is not a plain word or is reserved is quoted in lower case, as the
// schema's names are.
std::string Ident(std::string_view name) {
  bool bare = !name.empty() && !(name[0] >= '0' && name[0] <= '9') && name[0] != '$';
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '$';
    if (!ok) bare = false;
  }
  const std::string lower = Lower(name);
  if (bare && kReserved.count(lower) == 0) return std::string(name);
  return Quoted(lower);
}

std::string Join(const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    out += args[i];
  }
  return out;
}

// Already bpchar: a text column of the schema or a text variable.
bool IsBpchar(const Expr& e) {
  if (e.kind == Expr::Kind::Variable) return e.varType == VarType::Text;
  return e.kind == Expr::Kind::Name && TypeOf(e) == StaticType::Text;
}

std::string AsBpchar(const std::string& text, const Expr& e) {
  return IsBpchar(e) ? text : "CAST(" + text + " AS bpchar)";
}

class Postgres final : public Flavor {
 public:
  const Dialect& Owner() const override { return PgDialect::Instance(); }
  std::string Ident(std::string_view name) const override { return tsql::Ident(name); }
  // The answer's column names keep the case the text gives them.
  std::string Alias(std::string_view name) const override {
    return Lower(name) == name ? tsql::Ident(name) : Quoted(name);
  }
  std::string Name(const std::vector<std::string>& parts) const override {
    std::vector<std::string> names;
    std::size_t i = 0;
    if (parts.size() >= 3 && (parts[1].empty() || Lower(parts[1]) == "dbo")) {
      names.push_back(parts[0]);
      names.push_back(parts[2]);
      i = 3;
    }
    for (; i < parts.size(); ++i) {
      if (parts[i].empty()) throw Error("Invalid object name '" + parts[0] + "..'");
      names.push_back(parts[i]);
    }
    std::string out;
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (k) out += '.';
      out += tsql::Ident(names[k]);
    }
    return out;
  }
  bool StringParameters() const override { return false; }
  // An array parameter: of bigint for numbers, of the column's type for
  // texts (as a text bound opposite a column takes its type); a list of
  // both stays written.
  std::string BoundList(const std::string& left, StaticType, const std::string& name, bool negated, bool numbers,
                        bool texts) const override {
    if (numbers && texts) return {};
    const std::string array = numbers ? "CAST(" + name + " AS bigint[])" : name;
    return "(" + left + (negated ? " <> ALL(" : " = ANY(") + array + "))";
  }
  std::string BoundNumber(const std::string& name) const override { return "CAST(" + name + " AS bigint)"; }

  // Variables carry their declared type, so they compare and add as their
  // values do on SQLite; text as bpchar, so trailing blanks are ignored in
  // comparisons as with the text columns.
  std::string Variable(const Expr& e) const override {
    if (e.kind == Expr::Kind::SystemVariable) return "CAST(" + PgDialect::Instance().Parameter(e.text, true) + " AS bigint)";
    const std::string name = PgDialect::Instance().Parameter(e.text, false);
    switch (e.varType) {
      case VarType::Integer: return "CAST(" + name + " AS bigint)";
      case VarType::Real: return "CAST(" + name + " AS double precision)";
      case VarType::Text: return "CAST(" + name + " AS bpchar)";
      case VarType::Any: break;
    }
    return "CAST(" + name + " AS text)";
  }
  // The text columns are bpchar, which ignores trailing blanks itself.
  std::string Padding() const override { return {}; }
  // A side that is not a text column or variable is compared as bpchar too
  // (`'a' = 'a  '` holds).
  std::string PaddedComparison(const std::string& l, const std::string& op, const std::string& r, const Expr& le,
                               const Expr& re) const override {
    return "(" + AsBpchar(l, le) + " " + op + " " + AsBpchar(r, re) + ")";
  }
  // NULL sorts first, as on SQLite and in T-SQL.
  std::string OrderSuffix(bool descending) const override { return descending ? " DESC NULLS LAST" : " NULLS FIRST"; }

  std::string Call(const FunctionDef& f, const Expr& e, const std::vector<std::string>& args) const override {
    const std::string_view name = f.name;
    if (f.aggregate) return std::string(name) + (e.distinct ? "(DISTINCT " : "(") + Join(args) + ")";
    if (name == "isnull") return "coalesce(" + Join(args) + ")";
    if (name == "getdate") return std::string("CAST(") + kNowParameter + " AS timestamp)";
    if (name == "datediff") {
      return "tsql.datediff(" + args[0] + ", tsql.ts(" + args[1] + "), tsql.ts(" + args[2] + "))";
    }
    if (name == "len") return "length(rtrim(CAST(" + args[0] + " AS text), ' '))";
    if (name == "ltrim" || name == "rtrim") return std::string(name) + "(CAST(" + args[0] + " AS text), ' ')";
    if (name == "upper" || name == "lower") return std::string(name) + "(CAST(" + args[0] + " AS text))";
    if (name == "substring") {
      return "substr(CAST(" + args[0] + " AS text), CAST(" + args[1] + " AS integer), CAST(" + args[2] +
             " AS integer))";
    }
    if (name == "replace") {
      return "replace(CAST(" + args[0] + " AS text), CAST(" + args[1] + " AS text), CAST(" + args[2] + " AS text))";
    }
    if (name == "abs" || name == "sign") return std::string(name) + "(" + args[0] + ")";
    // round, floor, ceiling, power, sqrt, charindex, datalength, left,
    // right, space, replicate, str: the functions of the schema tsql.
    return "tsql." + std::string(name) + "(" + Join(args) + ")";
  }

  // The conversion helpers of the schema tsql; datetime is tsql.ts.
  std::string Helper(std::string_view name) const override {
    return name == "datetime" ? "tsql.ts" : "tsql." + std::string(name);
  }


  // `l_date like '202401%'` matches the date's digits, as on SQLite.
  std::string LikeSubject(const std::string& text, StaticType type) const override {
    return type == StaticType::Text ? text : "CAST(" + text + " AS text)";
  }

  // An unnamed column is named as SQLite names it, by its expression's text
  // there; a column keeps its own name.
  std::string UnnamedColumn(const Expr& e, const std::string&) const override {
    if (e.kind == Expr::Kind::Name || e.kind == Expr::Kind::Star) return {};
    return " AS " + Quoted(WriteExpression(SqliteFlavor(), e));
  }
};

const Postgres& PgFlavor() {
  static const Postgres flavor;
  return flavor;
}

// Type oids of the catalogue of every PostgreSQL server.
constexpr Oid kBoolOid = 16;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;

// A cell's text as the SQLite backend gives the same value: numbers with
// decimals in their general form (lum::FormatNumber: the amount 100.00
// reads "100"), whole numbers as they are, booleans as 1 and 0.
std::string CellText(const PGresult* r, int row, int col) {
  const char* v = PQgetvalue(r, row, col);
  const std::string_view text(v, static_cast<std::size_t>(PQgetlength(r, row, col)));
  switch (PQftype(r, col)) {
    case kBoolOid: return text == "t" ? "1" : "0";
    case kNumericOid:
      if (text.find('.') == std::string_view::npos) return std::string(text);
      [[fallthrough]];
    case kFloat4Oid:
    case kFloat8Oid: return FormatNumber(std::strtod(v, nullptr));
    default: return std::string(text);
  }
}

Value CellValue(const PGresult* r, int row, int col) {
  if (PQgetisnull(r, row, col)) return std::monostate{};
  const char* v = PQgetvalue(r, row, col);
  switch (PQftype(r, col)) {
    case kBoolOid: return std::int64_t{*v == 't'};
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid: return static_cast<std::int64_t>(std::strtoll(v, nullptr, 10));
    case kNumericOid:
      if (std::string_view(v).find('.') == std::string_view::npos) {
        if (const auto i = ParseInteger(v)) return *i;
      }
      [[fallthrough]];
    case kFloat4Oid:
    case kFloat8Oid: return std::strtod(v, nullptr);
    default: return std::string(v, static_cast<std::size_t>(PQgetlength(r, row, col)));
  }
}

// How often a running statement asks the request's brake.
constexpr int kBrakeMillis = 50;
// Once it says stop, the cancel request goes out every this many polls.
constexpr int kCancelEvery = 4;

// The storage seam's failure kind of a SQLSTATE.
mwdb::Failure KindOf(std::string_view state) {
  if (state == "40001" || state == "40P01" || state == "55P03") return mwdb::Failure::Retry;
  if (state == "57014") return mwdb::Failure::Interrupted;
  if (state.substr(0, 2) == "23") return mwdb::Failure::Constraint;
  return mwdb::Failure::Other;
}

struct ResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// The first "quoted" name of a server message.
std::string QuotedName(const std::string& message) {
  const std::size_t open = message.find('"');
  const std::size_t close = open == std::string::npos ? open : message.find('"', open + 1);
  return close == std::string::npos ? std::string() : message.substr(open + 1, close - open - 1);
}

// The errors a text can meet in the words SQLite uses for them, so the
// client and the server's log read the same failure on both backends.
std::string SqliteWording(std::string_view state, const std::string& message) {
  if (state == "42703") return "no such column: " + QuotedName(message);
  if (state == "42P01") return "no such table: " + QuotedName(message);
  if (state == "23505") return "UNIQUE constraint failed: " + QuotedName(message);
  if (state == "23502") return "NOT NULL constraint failed: " + QuotedName(message);
  return message;
}

std::string FirstLine(const char* message) {
  std::string s = message ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

[[noreturn]] void Fail(PGconn* conn, const PGresult* r) {
  std::string state;
  std::string message;
  if (r != nullptr) {
    const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    state = s ? s : "";
    const char* m = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    message = m ? m : "";
  }
  if (message.empty()) message = PQerrorMessage(conn);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  throw mwdb::DbError(KindOf(state), SqliteWording(state, message));
}

// A SQLSTATE that a prepared text which ran before meets when what it was
// prepared against changed since (the T-SQL functions installed again, a
// table made again or given another column, the statement deallocated).
bool IsStalePlan(std::string_view state) {
  return state == "0A000" || state == "26000" || state == "42P01" || state == "42703" || state == "42883";
}

// A stale plan met outside a transaction: nothing was applied, and the text,
// prepared again, may run again at once.
class StalePlan final : public mwdb::DbError {
 public:
  explicit StalePlan(const std::string& message) : DbError(mwdb::Failure::Other, message) {}
};

bool IsParameterChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '#' || c == '!';
}

// `text` with its parameters (`@name` outside literals and quoted names)
// numbered $1..$n in the order they first appear; `names` gets the names.
std::string NumberParameters(const std::string& text, std::vector<std::string>* names) {
  std::string out;
  out.reserve(text.size());
  std::unordered_map<std::string, std::size_t> numbers;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      std::size_t j = i + 1;
      while (j < text.size()) {
        if (text[j] == c) {
          if (j + 1 < text.size() && text[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      j = std::min(j + 1, text.size());
      out.append(text, i, j - i);
      i = j;
    } else if (c == '@') {
      std::size_t j = i + 1;
      while (j < text.size() && IsParameterChar(text[j])) ++j;
      BrakeStep();
      std::string name = text.substr(i, j - i);
      const auto [it, added] = numbers.emplace(name, names->size());
      if (added) names->push_back(std::move(name));
      out += "$" + std::to_string(it->second + 1);
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string NowText() {
  const std::int32_t today = TodayInt();
  const std::int32_t now = NowTimeInt();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", today / 10000, today / 100 % 100, today % 100,
                now / 10000, now / 100 % 100, now % 100);
  return buf;
}

// Asks the server to cancel what the connection runs.
void SendCancel(PGconn* conn) {
  if (PGcancel* cancel = PQgetCancel(conn)) {
    char reason[256];
    PQcancel(cancel, reason, sizeof reason);
    PQfreeCancel(cancel);
  }
}

// The result of the command sent last (the first failure if any), every
// result of it read. While the server works the request's brake is asked
// now and then; when it says stop the command is cancelled (again every few
// polls, as a cancel that comes before the server reads the command is
// lost) and fails as interrupted.
Result AwaitCommand(PGconn* conn, mwdb::Conn* seam) {
  int waits = 0;
  Result first;
  while (true) {
    while (PQisBusy(conn)) {
      thread_local QuickWait wait;
      const int ready = wait.Poll(PQsocket(conn), kBrakeMillis);
      if (ready == 0 && waits++ % kCancelEvery == 0 && mwdb::PostgresShouldStop(seam)) SendCancel(conn);
      if (ready > 0 && !PQconsumeInput(conn)) break;
      if (ready < 0 && errno != EINTR) break;
    }
    PGresult* r = PQgetResult(conn);
    if (r == nullptr) return first;
    const auto status = PQresultStatus(r);
    const bool failed = status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE;
    if (!first || (failed && PQresultStatus(first.get()) == PGRES_COMMAND_OK)) {
      first.reset(r);
    } else {
      PQclear(r);
    }
  }
}

}  // namespace

// One run of a prepared text: sends it with its values and hands its rows
// over one at a time. Whatever happens, the connection is left with no
// result pending.
class PgConnection::Run {
 public:
  Run(PgConnection& owner, const std::string& text, const Bindings& bindings)
      : conn_(owner.conn_), seam_(owner.seam_) {
    Entry& entry = owner.Get(text);
    mayBeStale_ = entry.ran;
    entry.ran = true;
    std::vector<std::optional<std::string>> values;
    values.reserve(entry.params.size());
    for (const std::string& name : entry.params) {
      if (name == kNowParameter) {
        values.emplace_back(NowText());
        continue;
      }
      const auto it = bindings.find(name);
      if (it == bindings.end() || std::holds_alternative<std::monostate>(it->second)) {
        values.emplace_back();
      } else if (const auto* i = std::get_if<std::int64_t>(&it->second)) {
        values.emplace_back(std::to_string(*i));
      } else if (const auto* d = std::get_if<double>(&it->second)) {
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, *d).ptr;
        values.emplace_back(std::string(buffer, end));
      } else {
        values.emplace_back(std::get<std::string>(it->second));
      }
    }
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    for (const auto& v : values) pointers.push_back(v ? v->c_str() : nullptr);
    mwdb::CountPostgresRoundTrip();
    if (!PQsendQueryPrepared(conn_, entry.name.c_str(), static_cast<int>(pointers.size()), pointers.data(),
                             nullptr, nullptr, 0)) {
      Fail(conn_, nullptr);
    }
    sent_ = true;
    PQsetSingleRowMode(conn_);
  }
  ~Run() { Drain(); }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The next row (PGRES_SINGLE_TUPLE) or the end (PGRES_TUPLES_OK, with the
  // column descriptions, or PGRES_COMMAND_OK), raising the statement's error.
  // While the server works the request's brake is asked now and then; when
  // it says stop the statement is cancelled and fails as interrupted.
  Result Next() {
    Wait();
    Result r(PQgetResult(conn_));
    if (!r) {
      sent_ = false;
      return r;
    }
    const auto status = PQresultStatus(r.get());
    if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR) {
      Drain();
      const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
      if (mayBeStale_ && state != nullptr && IsStalePlan(state)) {
        // Every text of the connection is prepared again at its next use.
        mwdb::PostgresForgetPlans(seam_);
        std::string message = SqliteWording(state, FirstLine(PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY)));
        // The failed text ended the transaction: the request runs again.
        if (PQtransactionStatus(conn_) == PQTRANS_INERROR) throw mwdb::DbError(mwdb::Failure::Retry, message);
        throw StalePlan(message);
      }
      Fail(conn_, r.get());
    }
    return r;
  }

  // Stops the statement (a result past its limit) and reads what remains.
  void Cancel() {
    stopping_ = true;
    Drain();
  }

 private:
  // Waits until a result can be read without blocking. A cancel that
  // reaches the server before it has read the statement is lost, so while
  // the statement is to stop (the brake says so, or Cancel) the cancel
  // request goes out again every few polls until it ends.
  void Wait() {
    while (PQisBusy(conn_)) {
      thread_local QuickWait wait;  // a run is one command: the thread remembers how quick the server was
      const int ready = wait.Poll(PQsocket(conn_), kBrakeMillis);
      if (ready == 0 && waits_++ % kCancelEvery == 0 && (stopping_ || mwdb::PostgresShouldStop(seam_))) {
        RequestCancel();
      }
      if (ready > 0 && !PQconsumeInput(conn_)) break;
      if (ready < 0 && errno != EINTR) break;
    }
  }

  void RequestCancel() { SendCancel(conn_); }

  void Drain() {
    if (stopping_) RequestCancel();
    while (sent_) {
      Wait();
      PGresult* r = PQgetResult(conn_);
      if (r == nullptr) {
        sent_ = false;
      } else {
        PQclear(r);
      }
    }
  }

  PGconn* conn_;
  mwdb::Conn* seam_;
  bool sent_ = false;
  bool mayBeStale_ = false;  // the text ran before: its plan may have gone stale since
  bool stopping_ = false;    // cancelled by Cancel
  int waits_ = 0;          // polls that timed out
};

const PgDialect& PgDialect::Instance() {
  static const PgDialect dialect;
  return dialect;
}

const Flavor& PgDialect::TextFlavor() const { return PgFlavor(); }

std::string PgDialect::LiteralParameter(int ordinal) const { return "@!l" + std::to_string(ordinal); }

Value PgDialect::ListValue(const Value* items, std::size_t count) const {
  std::string out = "{";
  for (std::size_t i = 0; i < count; ++i) {
    BrakeStep();
    if (i) out += ',';
    const Value& v = items[i];
    if (const auto* n = std::get_if<std::int64_t>(&v)) {
      out += std::to_string(*n);
    } else if (const auto* t = std::get_if<std::string>(&v)) {
      out += '"';
      for (const char c : *t) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      out += '"';
    } else if (const auto* d = std::get_if<double>(&v)) {
      char buffer[32];
      out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, *d).ptr);
    } else {
      out += "NULL";
    }
  }
  out += '}';
  return out;
}

std::optional<Value> PgDialect::NumberValue(std::string_view text) const {
  return SqliteDialect::Instance().NumberValue(text);
}

std::string PgDialect::Parameter(const std::string& name, bool system) const {
  return (system ? "@__" : "@") + name;
}

// ---- connection ----

PgConnection::PgConnection(mwdb::Conn* seam, std::size_t capacity, std::size_t bytes)
    : seam_(seam),
      conn_(mwdb::PostgresHandle(seam)),
      capacity_(capacity),
      bytes_(bytes),
      epoch_(mwdb::PostgresPlanEpoch(seam)) {}

// The server drops the prepared statements with the connection, which the
// storage seam closes after this.
PgConnection::~PgConnection() = default;

void PgConnection::DropForgotten() {
  if (forgotten_.empty() || PQtransactionStatus(conn_) == PQTRANS_INERROR) return;
  std::string sql;
  for (const std::string& name : forgotten_) sql += "DEALLOCATE " + name + ";";
  forgotten_.clear();
  mwdb::CountPostgresRoundTrip();
  PQclear(PQexec(conn_, sql.c_str()));
}

PgConnection::Entry& PgConnection::Get(const std::string& text) {
  // The seam's deferred BEGIN goes first.
  // A write transaction that begins with a text of the batch is the batch's
  // own (Connection::Begin): it takes the dialect's isolation.
  static const std::string begin = PgDialect::Instance().BeginWrite();
  mwdb::PostgresFlush(seam_, begin.c_str());
  const std::uint64_t epoch = mwdb::PostgresPlanEpoch(seam_);
  if (epoch != epoch_) {
    for (auto& [key, entry] : cache_) forgotten_.push_back(entry.name);
    cache_.clear();
    order_.clear();
    used_ = 0;
    epoch_ = epoch;
  }
  auto it = cache_.find(text);
  if (it != cache_.end()) {
    order_.splice(order_.begin(), order_, it->second.position);
    it->second.generation = generation_;
    return it->second;
  }
  DropForgotten();
  Entry entry;
  const std::string sql = NumberParameters(text, &entry.params);
  entry.name = "tsql" + std::to_string(++named_);
  mwdb::CountPostgresRoundTrip();
  if (!PQsendPrepare(conn_, entry.name.c_str(), sql.c_str(), static_cast<int>(entry.params.size()), nullptr)) {
    Fail(conn_, nullptr);
  }
  const Result prepared = AwaitCommand(conn_, seam_);
  if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) Fail(conn_, prepared.get());
  order_.push_front(text);
  entry.generation = generation_;
  entry.bytes = 4 * text.size();
  entry.position = order_.begin();
  used_ += entry.bytes;
  Entry& stored = cache_.emplace(text, std::move(entry)).first->second;
  Trim();
  return stored;
}

void PgConnection::Trim() {
  while (!order_.empty() && (cache_.size() > capacity_ || used_ > bytes_)) {
    auto victim = cache_.find(order_.back());
    if (victim->second.generation == generation_) break;
    forgotten_.push_back(victim->second.name);
    used_ -= victim->second.bytes;
    cache_.erase(victim);
    order_.pop_back();
  }
}

void PgConnection::EndBatch() {
  ++generation_;
  Trim();
  DropForgotten();
}

void PgConnection::Prepare(const std::string& text) { Get(text); }

ResultSet PgConnection::Query(const std::string& text, const Bindings& bindings, std::int64_t limit) {
  try {
    return QueryOnce(text, bindings, limit);
  } catch (const StalePlan&) {
    return QueryOnce(text, bindings, limit);
  }
}

std::optional<std::vector<Value>> PgConnection::LastRow(const std::string& text, const Bindings& bindings,
                                                        std::int64_t limit) {
  try {
    return LastRowOnce(text, bindings, limit);
  } catch (const StalePlan&) {
    return LastRowOnce(text, bindings, limit);
  }
}

std::int64_t PgConnection::Execute(const std::string& text, const Bindings& bindings) {
  try {
    return ExecuteOnce(text, bindings);
  } catch (const StalePlan&) {
    return ExecuteOnce(text, bindings);
  }
}

ResultSet PgConnection::QueryOnce(const std::string& text, const Bindings& bindings, std::int64_t limit) {
  Run run(*this, text, bindings);
  ResultSet result;
  std::size_t bytes = 0;
  bool described = false;
  while (Result r = run.Next()) {
    if (!described && PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
      for (int i = 0; i < PQnfields(r.get()); ++i) result.columns.emplace_back(PQfname(r.get(), i));
      described = true;
    }
    if (PQresultStatus(r.get()) != PGRES_SINGLE_TUPLE) continue;
    if (limit > 0 && static_cast<std::int64_t>(result.rows.size()) >= limit) continue;
    auto& row = result.rows.emplace_back();
    const int columns = PQnfields(r.get());
    row.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) {
      if (PQgetisnull(r.get(), 0, i)) {
        row.emplace_back();
      } else {
        row.emplace_back(CellText(r.get(), 0, i));
      }
      bytes += (row.back() ? row.back()->size() : 0) + 1;
    }
    if (resultLimit_ > 0 && bytes > resultLimit_) {
      run.Cancel();
      throw Error(std::string(kResultTooLarge) + " of " + std::to_string(resultLimit_) + " bytes");
    }
  }
  return result;
}

std::optional<std::vector<Value>> PgConnection::LastRowOnce(const std::string& text, const Bindings& bindings,
                                                            std::int64_t limit) {
  Run run(*this, text, bindings);
  std::optional<std::vector<Value>> last;
  std::int64_t rows = 0;
  while (Result r = run.Next()) {
    if (PQresultStatus(r.get()) != PGRES_SINGLE_TUPLE) continue;
    if (limit > 0 && rows >= limit) continue;
    ++rows;
    std::vector<Value> row;
    const int columns = PQnfields(r.get());
    row.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) row.push_back(CellValue(r.get(), 0, i));
    last = std::move(row);
  }
  return last;
}

std::int64_t PgConnection::ExecuteOnce(const std::string& text, const Bindings& bindings) {
  Run run(*this, text, bindings);
  std::int64_t changed = 0;
  while (Result r = run.Next()) {
    if (PQresultStatus(r.get()) == PGRES_COMMAND_OK) changed = std::strtoll(PQcmdTuples(r.get()), nullptr, 10);
  }
  return changed;
}

// The seam's answer: its write transaction may have begun without a word
// to the server yet.
bool PgConnection::InTransaction() const { return seam_->InTransaction(); }

std::unique_ptr<Connection> MakePgConnection(mwdb::Conn* db) {
  auto connection = std::make_unique<PgConnection>(db);
  InstallPgFunctions(db);
  return connection;
}

}  // namespace lum::tsql
