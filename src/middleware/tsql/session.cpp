/*
 * Binds a Session to the database connections it runs on, and runs each compiled batch. One
 * process-wide map, guarded by a mutex, holds one translation cache per dialect; each cache is
 * created on first use with the current limits. Each database connection carries an attached
 * ConnectionState with its dialect, that dialect's shared cache and the dialect's Connection,
 * built the first time a session uses the connection. Execute refuses stacked or commented text,
 * compiles through the shared cache and, for a service, checks the allow-list. Run then brackets
 * the batch with BeginBatch and EndBatch and rolls back any transaction still open, whether the
 * batch succeeds or throws.
 */
#include "middleware/tsql/session.h"

#include <map>
#include <mutex>

#include "middleware/db/storage.h"
#include "middleware/tsql/interpreter.h"
#include "middleware/tsql/lexer.h"
#include "middleware/tsql/pg_backend.h"
#include "middleware/tsql/sqlite_backend.h"
#include "protocol/error.h"

namespace lum::tsql {
namespace {

// The translations of each dialect: a program holds its dialect's texts.
struct SharedCaches {
  std::mutex mutex;
  // The bounds given to a cache when its dialect is first seen; SetTranslationCacheLimits updates
  // them so later caches start with the new values.
  std::size_t entries = kTranslationCacheEntries;
  std::size_t bytes = kTranslationCacheBytes;
  // Keyed by the address of the dialect singleton. No code here erases an entry, so a reference
  // returned by SharedCache stays valid after the lock is released.
  std::map<const Dialect*, std::unique_ptr<ProgramCache>> caches;
};

// A function-local static, so the map is built on first call with thread-safe initialization.
SharedCaches& Caches() {
  static SharedCaches caches;
  return caches;
}

ProgramCache& SharedCache(const Dialect& dialect) {
  auto& all = Caches();
  std::lock_guard lock(all.mutex);
  // operator[] inserts a null pointer for a new dialect, and the next line fills it while the lock
  // is still held, so two threads cannot both create a cache for one dialect.
  auto& cache = all.caches[&dialect];
  if (!cache) cache = std::make_unique<ProgramCache>(all.entries, all.bytes);
  return *cache;
}

}  // namespace

namespace {

// Any backend kind other than PostgreSQL gets the SQLite dialect.
const Dialect& DialectOf(mwdb::Conn* db) {
  if (db->Kind() == mwdb::Backend::PostgreSQL) return PgDialect::Instance();
  return SqliteDialect::Instance();
}

std::unique_ptr<Connection> ConnectionOf(mwdb::Conn* db) {
  std::unique_ptr<Connection> connection;
  if (db->Kind() == mwdb::Backend::PostgreSQL) {
    connection = MakePgConnection(db);
  } else {
    connection = MakeSqliteConnection(db);
  }
  connection->UseSeam(db);
  return connection;
}

// What the layer keeps per database connection: the dialect's connection
// with its prepared texts. It stays with the database connection, so a
// session that runs its batches on pooled connections finds the texts
// prepared on whichever it gets.
struct ConnectionState final : mwdb::Conn::Attachment {
  // Members initialize in declaration order: dialect is set before cache reads it, so the two
  // declarations must keep that order.
  explicit ConnectionState(mwdb::Conn* db)
      : dialect(DialectOf(db)), cache(SharedCache(dialect)), connection(ConnectionOf(db)) {}
  const Dialect& dialect;
  ProgramCache& cache;
  std::unique_ptr<Connection> connection;
};

ConnectionState& StateOf(mwdb::Conn* db) {
  // Reuses the state from an earlier session on this connection. An attachment of another type
  // casts to null, and a new state is made and attached.
  if (auto* state = dynamic_cast<ConnectionState*>(db->Attached())) return *state;
  auto state = std::make_unique<ConnectionState>(db);
  // The reference is taken before the unique_ptr is moved into the connection, which then owns the
  // state.
  ConnectionState& ref = *state;
  db->Attach(std::move(state));
  return ref;
}

}  // namespace

struct Session::Impl {
  explicit Impl(Hooks h) : hooks(std::move(h)) {}

  void Use(mwdb::Conn* database) {
    // A null database clears the state, so State() throws until Use gives the session a
    // connection.
    state = database ? &StateOf(database) : nullptr;
    db = database;
  }

  ConnectionState& State() {
    if (state == nullptr) throw Error("The session has no database connection");
    return *state;
  }

  // Rolls back whatever transaction the connection is still inside.
  void LeaveTransaction() {
    // db is non-null here, because Run calls this only after State() has succeeded.
    if (!db->InTransaction()) return;
    db->Rollback();
    mwdb::CountRollback();
  }

  // The compiled program of a text with its literals, after the refusal check.
  Compiled Compile(std::string_view sqlText, std::vector<Token> tokens = {}) {
    // The refusal check comes before State(), so a refused text is rejected and logged even when
    // the session has no connection.
    if (const auto forbidden = FindForbidden(sqlText)) {
      if (hooks.log) hooks.log("tsql: refused a batch holding " + *forbidden);
      throw Error("Refused: the text holds stacked or commented SQL (" + *forbidden + ")");
    }
    ConnectionState& s = State();
    // The cache looks the text up by the dialect's rules and returns the program together with the
    // literals to bind.
    return s.cache.Get(sqlText, s.dialect, std::move(tokens));
  }

  mwdb::Conn* db = nullptr;
  ConnectionState* state = nullptr;
  Hooks hooks;
  // 0 means no limit. Run passes the value to the connection at the start of every batch.
  std::size_t resultLimit = 0;
};

// Delegates to the hooks-only constructor, so impl_ exists before the null check throws.
Session::Session(mwdb::Conn* db, Hooks hooks) : Session(std::move(hooks)) {
  if (db == nullptr) throw Error("The session needs an open database connection");
  impl_->Use(db);
}

Session::Session(Hooks hooks) : impl_(std::make_unique<Impl>(std::move(hooks))) {}

void Session::Use(mwdb::Conn* db) { impl_->Use(db); }

Session::~Session() = default;
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;

std::optional<ResultSet> Session::Execute(std::string_view sqlText) {
  // The brake spans both compile and run. This form skips the allow-list check.
  const Brake brake(impl_->hooks.stop);
  return Run(impl_->Compile(sqlText));
}

std::optional<ResultSet> Session::Execute(std::string_view sqlText, Service service) {
  return Execute(sqlText, service, {});
}

std::optional<ResultSet> Session::Execute(std::string_view sqlText, Service service, std::vector<Token> tokens) {
  const Brake brake(impl_->hooks.stop);
  const Compiled compiled = impl_->Compile(sqlText, std::move(tokens));
  // The allow-list is checked on every call, cached program or not, and before anything runs.
  if (const ObjectUse* refused = FirstRefused(compiled.program->objects, service)) {
    if (impl_->hooks.log) impl_->hooks.log("tsql: refused a batch naming an object outside the allow-list");
    throw Error("Refused: the object '" + refused->name + "' may not be " +
                (refused->write ? "changed" : "read") + " by this service");
  }
  return Run(compiled);
}

std::optional<ResultSet> Session::Run(const Compiled& compiled) {
  ConnectionState& state = impl_->State();
  state.connection->BeginBatch();
  // Set again for each batch, because another session using this connection may have set a
  // different limit.
  state.connection->SetResultLimit(impl_->resultLimit);
  try {
    auto result = tsql::Run(*compiled.program, state.dialect, *state.connection, impl_->hooks, compiled.literals);
    // A transaction still open when the program returns is rolled back, not committed.
    // LeaveTransaction runs before EndBatch in both paths.
    impl_->LeaveTransaction();
    state.connection->EndBatch();
    return result;
  } catch (...) {
    impl_->LeaveTransaction();
    state.connection->EndBatch();
    throw;
  }
}

void Session::SetResultLimit(std::size_t bytes) { impl_->resultLimit = bytes; }

// Sums the per-dialect statistics under the global mutex, so no cache is added while summing.
CacheStats TranslationCacheStats() {
  auto& all = Caches();
  std::lock_guard lock(all.mutex);
  CacheStats sum;
  for (const auto& [dialect, cache] : all.caches) {
    const CacheStats one = cache->Stats();
    sum.hits += one.hits;
    sum.misses += one.misses;
    sum.size += one.size;
    sum.bytes += one.bytes;
    sum.shapes += one.shapes;
  }
  return sum;
}

void ClearTranslationCache() {
  auto& all = Caches();
  std::lock_guard lock(all.mutex);
  for (const auto& [dialect, cache] : all.caches) cache->Clear();
}

void SetTranslationCacheLimits(std::size_t entries, std::size_t bytes) {
  auto& all = Caches();
  std::lock_guard lock(all.mutex);
  all.entries = entries;
  all.bytes = bytes;
  // Existing caches get the new bounds at once; caches made later take them from the stored
  // fields.
  for (const auto& [dialect, cache] : all.caches) cache->SetLimits(entries, bytes);
}

}  // namespace lum::tsql
