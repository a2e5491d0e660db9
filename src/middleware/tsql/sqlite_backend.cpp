/*
 * Supplies the SQLite side of the dialect layer. A Flavor writes identifiers, names, parameters
 * and calls as SQLite text, SqliteDialect names literal parameters and packs lists, and
 * SqliteConnection prepares, caches, binds and steps statements on one sqlite3 handle. A list
 * bound as one value travels as a blob that ListValue writes and the virtual table tsql_list reads
 * back one row per item, so an IN over it keeps a single statement text whatever the list's
 * length. Prepared statements are cached per connection by text in least-recently-used order,
 * bounded by count and estimated bytes. Trim evicts none that were used in the current batch,
 * which a generation counter marks and EndBatch advances.
 */
#include "middleware/tsql/sqlite_backend.h"

#include <sqlite3.h>

#include <cstring>
#include <new>
#include <set>

#include "middleware/db/sqlite_storage.h"
#include "middleware/tsql/lexer.h"
#include "middleware/tsql/writer.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum::tsql {
namespace {

std::string Ident(std::string_view name) {
  // A name is left bare only when it is non-empty, does not start with a digit, uses only ASCII
  // letters, digits and underscore, and is not a SQLite keyword. Otherwise it is double-quoted
  // with inner quotes doubled: order gives "order", and a"b gives "a""b".
  bool bare = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_';
    if (!ok) bare = false;
  }
  if (bare && sqlite3_keyword_check(name.data(), static_cast<int>(name.size())) == 0) {
    return std::string(name);
  }
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string NamePath(const std::vector<std::string>& parts) {
  std::vector<std::string> names;
  std::size_t i = 0;
  // A three-part name with an empty or dbo middle collapses its first and third parts into one
  // table name: {"db", "", "t"} gives db__t, and {"db", "dbo", "t", "c"} gives db__t.c. Other
  // names join their parts with dots.
  if (parts.size() >= 3 && (parts[1].empty() || Lower(parts[1]) == "dbo")) {
    names.push_back(parts[0] + "__" + parts[2]);
    i = 3;
  }
  for (; i < parts.size(); ++i) {
    // Any other empty part is refused; the message names the first part.
    if (parts[i].empty()) throw Error("Invalid object name '" + parts[0] + "..'");
    names.push_back(parts[i]);
  }
  std::string out;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k) out += '.';
    out += Ident(names[k]);
  }
  return out;
}

// SQLite text: the three databases as name prefixes, the T-SQL functions as
// functions registered on the connection (functions.cpp), `COLLATE RTRIM`
// for the blank-padded comparisons.
class Sqlite final : public Flavor {
 public:
  const Dialect& Owner() const override { return SqliteDialect::Instance(); }
  std::string Ident(std::string_view name) const override { return tsql::Ident(name); }
  std::string Name(const std::vector<std::string>& parts) const override { return NamePath(parts); }
  std::string Variable(const Expr& e) const override {
    // System variables get the "@__" prefix from Parameter, so they cannot share a name with a
    // user variable.
    return SqliteDialect::Instance().Parameter(e.text, e.kind == Expr::Kind::SystemVariable);
  }
  // RTRIM collation ignores trailing spaces, so 'a' equals 'a  '.
  std::string Padding() const override { return " COLLATE RTRIM"; }
  std::string PaddedComparison(const std::string& l, const std::string& op, const std::string& r, const Expr&,
                               const Expr&) const override {
    return "(" + l + " " + op + " " + r + Padding() + ")";
  }

  std::string Call(const FunctionDef& f, const Expr& e, const std::vector<std::string>& args) const override {
    const std::string_view name = f.name;
    // Trailing blanks are stripped before measuring: len(x) becomes length(rtrim(x, ' ')).
    if (name == "len") return "length(rtrim(" + args[0] + ", ' '))";
    // The space is passed explicitly so only spaces are trimmed.
    if (name == "ltrim" || name == "rtrim") return std::string(f.target) + "(" + args[0] + ", ' ')";
    std::string out = std::string(f.target) + (e.distinct ? "(DISTINCT " : "(");
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i) out += ", ";
      out += args[i];
    }
    return out + ")";
  }

  // The conversion helpers registered on every connection: tsql_<name>.
  std::string Helper(std::string_view name) const override { return "tsql_" + std::string(name); }


  // The items as the rows of `tsql_list`. A column compares with them as
  // with written items, except a text column with numbers (a written number
  // takes the column's text affinity, a row of the table does not): such a
  // list stays written.
  std::string BoundList(const std::string& left, StaticType type, const std::string& name, bool negated,
                        bool numbers, bool) const override {
    // An empty string means no bound form, so the caller keeps the written list.
    if (numbers && type != StaticType::Number) return {};
    // For left x and a list parameter :l3, negated, this writes (x NOT IN (SELECT value FROM
    // tsql_list(:l3))).
    return "(" + left + (negated ? " NOT IN " : " IN ") + "(SELECT value FROM tsql_list(" + name + ")))";
  }

  std::string LikeSubject(const std::string& text, StaticType) const override { return text; }
  std::string UnnamedColumn(const Expr&, const std::string&) const override { return {}; }
};

// ---- the table tsql_list ----
//
// An eponymous table of one hidden argument, a list packed by ListValue:
// per item a tag ('i' 64-bit integer, 'r' double, 's' text, 'n' NULL), then
// for i and r 8 bytes, for s a 4-byte length and the bytes. `tsql_list(x)`
// has one row per item, in column `value`.

constexpr char kListInteger = 'i';
constexpr char kListReal = 'r';
constexpr char kListText = 's';
constexpr char kListNull = 'n';

struct ListCursor {
  sqlite3_vtab_cursor base{};
  std::string data;
  // Equal to data.size() once every item has been read, which is the end-of-rows condition ListEof
  // tests.
  std::size_t at = 0;  // the current item's tag
  sqlite3_int64 row = 0;
};

// The bytes of the item at `at` after its tag, and where the next begins;
// false for a truncated list.
bool ListItem(const std::string& data, std::size_t at, std::size_t* begin, std::size_t* end) {
  // SQLite calls xNext and xColumn only while xEof reports rows left, so at < data.size() and this
  // read stays in range.
  const char tag = data[at];
  std::size_t size = 0;
  *begin = at + 1;
  if (tag == kListInteger || tag == kListReal) {
    size = 8;
  } else if (tag == kListText) {
    // Written as a subtraction so it cannot overflow; begin is at most data.size() because at is
    // below it.
    if (data.size() - *begin < 4) return false;
    std::uint32_t n = 0;
    // Native byte order, the same order ListValue wrote it in. Example: the text "ab" is 's', the
    // length 2, then 'a' 'b', so begin = at + 5 and end = at + 7.
    std::memcpy(&n, data.data() + *begin, 4);
    *begin += 4;
    size = n;
  } else if (tag != kListNull) {
    return false;
  }
  // A NULL item has size 0, so its begin and end are equal.
  if (data.size() - *begin < size) return false;
  *end = *begin + size;
  return true;
}

int ListConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
  // The hidden column list is column 1. Writing tsql_list(x) makes x an equality constraint on it.
  const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(value, list HIDDEN)");
  if (rc != SQLITE_OK) return rc;
  // Zeroed memory from sqlite3_malloc, which ListDisconnect frees with sqlite3_free.
  auto* table = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
  if (table == nullptr) return SQLITE_NOMEM;
  std::memset(table, 0, sizeof *table);
  *out = table;
  return SQLITE_OK;
}

int ListDisconnect(sqlite3_vtab* table) {
  sqlite3_free(table);
  return SQLITE_OK;
}

// The list argument must be given: `tsql_list` alone has no rows to offer.
int ListBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.iColumn != 1 || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    // A list constraint SQLite cannot supply yet rejects this plan, so SQLite tries another join
    // order; a table with no list constraint at all is refused below.
    if (!c.usable) return SQLITE_CONSTRAINT;
    // argvIndex 1 delivers the list to ListFilter as argv[0], and omit tells SQLite not to recheck
    // the equality.
    info->aConstraintUsage[i].argvIndex = 1;
    info->aConstraintUsage[i].omit = 1;
    info->estimatedCost = 100;
    info->estimatedRows = 100;
    return SQLITE_OK;
  }
  return SQLITE_CONSTRAINT;
}

int ListOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  // nothrow new turns allocation failure into SQLITE_NOMEM instead of an exception crossing
  // SQLite's C callback. base is the first member, so the other callbacks cast the pointer back.
  auto* cursor = new (std::nothrow) ListCursor;
  if (cursor == nullptr) return SQLITE_NOMEM;
  *out = &cursor->base;
  return SQLITE_OK;
}

int ListClose(sqlite3_vtab_cursor* base) {
  delete reinterpret_cast<ListCursor*>(base);
  return SQLITE_OK;
}

int ListFilter(sqlite3_vtab_cursor* base, int, const char*, int argc, sqlite3_value** argv) {
  auto* cursor = reinterpret_cast<ListCursor*>(base);
  // Cleared so a cursor filtered again starts over. A null or empty blob leaves data empty, and
  // ListEof then reports no rows.
  cursor->data.clear();
  cursor->at = 0;
  cursor->row = 0;
  if (argc == 1) {
    const void* p = sqlite3_value_blob(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    if (p != nullptr && n > 0) cursor->data.assign(static_cast<const char*>(p), static_cast<std::size_t>(n));
  }
  return SQLITE_OK;
}

int ListNext(sqlite3_vtab_cursor* base) {
  auto* cursor = reinterpret_cast<ListCursor*>(base);
  std::size_t begin = 0;
  std::size_t end = 0;
  // A truncated or unknown item stops the scan with SQLITE_CORRUPT.
  if (!ListItem(cursor->data, cursor->at, &begin, &end)) return SQLITE_CORRUPT;
  cursor->at = end;
  // The rowid is the item count so far, starting at 1 after the first step.
  ++cursor->row;
  return SQLITE_OK;
}

int ListEof(sqlite3_vtab_cursor* base) {
  const auto* cursor = reinterpret_cast<ListCursor*>(base);
  return cursor->at >= cursor->data.size() ? 1 : 0;
}

int ListColumn(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
  const auto* cursor = reinterpret_cast<ListCursor*>(base);
  // The hidden list column reads as NULL.
  if (column != 0) {
    sqlite3_result_null(context);
    return SQLITE_OK;
  }
  std::size_t begin = 0;
  std::size_t end = 0;
  if (!ListItem(cursor->data, cursor->at, &begin, &end)) return SQLITE_CORRUPT;
  const char* p = cursor->data.data() + begin;
  switch (cursor->data[cursor->at]) {
    case kListInteger: {
      std::int64_t v = 0;
      std::memcpy(&v, p, 8);
      sqlite3_result_int64(context, v);
      break;
    }
    case kListReal: {
      double v = 0;
      std::memcpy(&v, p, 8);
      sqlite3_result_double(context, v);
      break;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since data is replaced by the next filter.
    case kListText: sqlite3_result_text(context, p, static_cast<int>(end - begin), SQLITE_TRANSIENT); break;
    default: sqlite3_result_null(context); break;
  }
  return SQLITE_OK;
}

int ListRowid(sqlite3_vtab_cursor* base, sqlite3_int64* row) {
  *row = reinterpret_cast<ListCursor*>(base)->row;
  return SQLITE_OK;
}

sqlite3_module MakeListModule() {
  // xCreate is left null, which makes the table eponymous-only: it is used as tsql_list(...)
  // without CREATE VIRTUAL TABLE.
  sqlite3_module m{};
  m.xConnect = ListConnect;
  m.xBestIndex = ListBestIndex;
  m.xDisconnect = ListDisconnect;
  m.xOpen = ListOpen;
  m.xClose = ListClose;
  m.xFilter = ListFilter;
  m.xNext = ListNext;
  m.xEof = ListEof;
  m.xColumn = ListColumn;
  m.xRowid = ListRowid;
  return m;
}

// The module struct must outlive every connection it is registered on; a namespace-scope object
// does.
const sqlite3_module kListModule = MakeListModule();

}  // namespace

const Flavor& SqliteFlavor() {
  static const Sqlite flavor;
  return flavor;
}

// Single quotes are doubled: it's becomes 'it''s'.
std::string QuoteLiteral(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '\'';
  for (char c : value) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

const SqliteDialect& SqliteDialect::Instance() {
  static const SqliteDialect dialect;
  return dialect;
}

const Flavor& SqliteDialect::TextFlavor() const { return SqliteFlavor(); }

std::string SqliteDialect::LiteralParameter(int ordinal) const {
  // Ordinal 3 gives ":l3".
  return ":l" + std::to_string(ordinal);
}

Value SqliteDialect::ListValue(const Value* items, std::size_t count) const {
  std::string out;
  out.reserve(count * 10);
  for (std::size_t i = 0; i < count; ++i) {
    // Checks the brake per item, so a stop request can cut a long list short.
    BrakeStep();
    const Value& v = items[i];
    if (const auto* n = std::get_if<std::int64_t>(&v)) {
      out += kListInteger;
      // The raw 8 bytes in native order, read back by ListColumn with memcpy.
      out.append(reinterpret_cast<const char*>(n), 8);
    } else if (const auto* d = std::get_if<double>(&v)) {
      out += kListReal;
      out.append(reinterpret_cast<const char*>(d), 8);
    } else if (const auto* t = std::get_if<std::string>(&v)) {
      // Longer texts raise instead of being packed with a length that could not hold their size.
      if (t->size() > 0x7fffffffu) throw Error("A text of the list is too long");
      const auto size = static_cast<std::uint32_t>(t->size());
      out += kListText;
      out.append(reinterpret_cast<const char*>(&size), 4);
      out += *t;
    } else {
      // Every other alternative, the empty one included, packs as a NULL item.
      out += kListNull;
    }
  }
  return out;
}

std::optional<Value> SqliteDialect::NumberValue(std::string_view text) const {
  // Only plain digit strings qualify, so "", "-5" and "1.5" give nullopt. A nullopt from
  // ParseInteger also gives nullopt.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  const auto value = ParseInteger(text);
  if (!value) return std::nullopt;
  return Value{*value};
}

std::string SqliteDialect::Parameter(const std::string& name, bool system) const {
  // The system variable rowcount becomes @__rowcount; other names get a plain @.
  return (system ? "@__" : "@") + name;
}

// ---- connection ----

SqliteConnection::SqliteConnection(sqlite3* db, std::size_t capacity, std::size_t bytes)
    : db_(db), capacity_(capacity), bytes_(bytes) {
  // Registered on each connection; failure throws with SQLite's message.
  if (sqlite3_create_module(db_, "tsql_list", &kListModule, nullptr) != SQLITE_OK) Fail();
}

SqliteConnection::~SqliteConnection() {
  // Every cached statement is finalized before the handle can be closed.
  for (auto& [text, entry] : cache_) sqlite3_finalize(entry.stmt);
}

void SqliteConnection::Fail() const { throw Error(sqlite3_errmsg(db_)); }

sqlite3_stmt* SqliteConnection::Get(const std::string& text) {
  auto it = cache_.find(text);
  if (it != cache_.end()) {
    // The splice moves the hit to the front without invalidating iterators, and the generation
    // mark shields it from Trim for the rest of the batch.
    order_.splice(order_.begin(), order_, it->second.position);
    it->second.generation = generation_;
    return it->second.stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  // The length includes the terminating NUL. SQLITE_PREPARE_PERSISTENT marks the statement as
  // long-lived.
  if (sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()) + 1,
                         SQLITE_PREPARE_PERSISTENT, &stmt, &tail) != SQLITE_OK) {
    // stmt may be null after a failure; finalizing null does nothing.
    sqlite3_finalize(stmt);
    Fail();
  }
  // A null statement comes from a text that holds no statement; a non-empty tail means a second
  // statement followed.
  if (stmt == nullptr || (tail != nullptr && *tail != '\0')) {
    sqlite3_finalize(stmt);
    throw Error("Internal error: the translated text is not one statement");
  }
  order_.push_front(text);
  Entry entry;
  entry.stmt = stmt;
  entry.generation = generation_;
  // The estimate counts the text twice, once in the list and once as the map key, plus the memory
  // SQLite reports for the statement.
  entry.bytes = 2 * text.size() + static_cast<std::size_t>(sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_MEMUSED, 0));
  entry.position = order_.begin();
  cache_.emplace(text, entry);
  used_ += entry.bytes;
  // The new entry carries the current generation, so this Trim cannot evict it.
  Trim();
  return stmt;
}

void SqliteConnection::Trim() {
  // Example: capacity 2, entries A (generation 4), B and a new C (both 5), current generation 5.
  // The size 3 exceeds 2, so A at the back is evicted; the size is then 2 and trimming stops.
  while (!order_.empty() && (cache_.size() > capacity_ || used_ > bytes_)) {
    auto victim = cache_.find(order_.back());
    // Trim stops at the first entry used in this batch, so a statement handed out during the batch
    // is not finalized while the batch may still use it. The cache may stay over its bounds until
    // EndBatch.
    if (victim->second.generation == generation_) break;
    sqlite3_finalize(victim->second.stmt);
    used_ -= victim->second.bytes;
    cache_.erase(victim);
    order_.pop_back();
  }
}

void SqliteConnection::EndBatch() {
  // After the increment no entry matches the generation, so Trim can bring the cache back within
  // its bounds.
  ++generation_;
  Trim();
}

void SqliteConnection::Prepare(const std::string& text) { Get(text); }

void SqliteConnection::Bind(sqlite3_stmt* stmt, const Bindings& bindings) {
  // Parameters are numbered from 1.
  const int count = sqlite3_bind_parameter_count(stmt);
  for (int i = 1; i <= count; ++i) {
    BrakeStep();
    const char* name = sqlite3_bind_parameter_name(stmt, i);
    // SQLite reports names with their prefix, as in ":l3" or "@x", so the binding keys carry it
    // too. Unnamed parameters and names missing from the bindings are bound to NULL.
    const auto it = name ? bindings.find(std::string_view(name)) : bindings.end();
    int rc = SQLITE_OK;
    if (it == bindings.end() || std::holds_alternative<std::monostate>(it->second)) {
      rc = sqlite3_bind_null(stmt, i);
    } else if (const auto* n = std::get_if<std::int64_t>(&it->second)) {
      rc = sqlite3_bind_int64(stmt, i, *n);
    } else if (const auto* d = std::get_if<double>(&it->second)) {
      rc = sqlite3_bind_double(stmt, i, *d);
    } else {
      const std::string& s = std::get<std::string>(it->second);
      // SQLITE_TRANSIENT copies the text, so the binding does not depend on the string's lifetime.
      rc = sqlite3_bind_text(stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) Fail();
  }
}

namespace {

// Resets a statement when the run ends, however it ends.
struct ResetOnExit {
  explicit ResetOnExit(sqlite3_stmt* s) : stmt(s) {}
  // Runs on every exit, a throw from Fail or the result limit included, so the cached statement is
  // ready for its next use and keeps no bound values.
  ~ResetOnExit() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;
  sqlite3_stmt* stmt;
};

std::optional<std::string> CellText(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL: return std::nullopt;
    // Integers become decimal text; doubles go through FormatNumber.
    case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT: return FormatNumber(sqlite3_column_double(stmt, i));
    case SQLITE_BLOB: {
      const void* p = sqlite3_column_blob(stmt, i);
      // A zero-length blob may give a null pointer, so the length is used only when p is set.
      return std::string(static_cast<const char*>(p), p ? sqlite3_column_bytes(stmt, i) : 0);
    }
    default: {
      const unsigned char* p = sqlite3_column_text(stmt, i);
      return std::string(reinterpret_cast<const char*>(p), p ? sqlite3_column_bytes(stmt, i) : 0);
    }
  }
}

Value CellValue(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL: return std::monostate{};
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
    // Blobs and texts both become strings.
    default: return *CellText(stmt, i);
  }
}

}  // namespace

ResultSet SqliteConnection::Query(const std::string& text, const Bindings& bindings,
                                  std::int64_t limit) {
  sqlite3_stmt* stmt = Get(text);
  ResetOnExit reset(stmt);
  Bind(stmt, bindings);
  ResultSet result;
  std::size_t bytes = 0;
  const int columns = sqlite3_column_count(stmt);
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    result.columns.emplace_back(name ? name : "");
  }
  // A limit of 0 or less means no row limit. With limit 1, the loop stops after one row without
  // stepping to DONE, and the reset cleans up.
  while (limit <= 0 || static_cast<std::int64_t>(result.rows.size()) < limit) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) Fail();
    auto& row = result.rows.emplace_back();
    row.reserve(columns);
    for (int i = 0; i < columns; ++i) {
      row.push_back(CellText(stmt, i));
      // Each cell counts its bytes plus one, so a NULL counts 1. The row ("ab", NULL) adds 3 + 1 =
      // 4.
      bytes += (row.back() ? row.back()->size() : 0) + 1;
    }
    // Checked after each row, so the error comes at the first row that crosses the limit. The
    // message is kResultTooLarge followed by " of N bytes".
    if (resultLimit_ > 0 && bytes > resultLimit_) {
      throw Error(std::string(kResultTooLarge) + " of " + std::to_string(resultLimit_) + " bytes");
    }
  }
  return result;
}

std::optional<std::vector<Value>> SqliteConnection::LastRow(const std::string& text,
                                                            const Bindings& bindings,
                                                            std::int64_t limit) {
  sqlite3_stmt* stmt = Get(text);
  ResetOnExit reset(stmt);
  Bind(stmt, bindings);
  std::optional<std::vector<Value>> last;
  const int columns = sqlite3_column_count(stmt);
  std::int64_t rows = 0;
  // Each row replaces the one before, so only the last row is returned, and nullopt when there are
  // no rows.
  while (limit <= 0 || rows < limit) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) Fail();
    ++rows;
    std::vector<Value> row;
    row.reserve(columns);
    for (int i = 0; i < columns; ++i) row.push_back(CellValue(stmt, i));
    last = std::move(row);
  }
  return last;
}

std::int64_t SqliteConnection::Execute(const std::string& text, const Bindings& bindings) {
  sqlite3_stmt* stmt = Get(text);
  ResetOnExit reset(stmt);
  Bind(stmt, bindings);
  // Any rows are stepped through and dropped.
  while (true) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) Fail();
  }
  // The count SQLite keeps for the connection's most recently completed insert, update or delete.
  return sqlite3_changes64(db_);
}

// With autocommit off, an explicit transaction is open.
bool SqliteConnection::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::unique_ptr<Connection> MakeSqliteConnection(mwdb::Conn* db) {
  sqlite3* handle = mwdb::SqliteHandle(db);
  // The functions the rewritten texts call are registered before the connection registers
  // tsql_list.
  RegisterFunctions(handle);
  return std::make_unique<SqliteConnection>(handle);
}

}  // namespace lum::tsql
