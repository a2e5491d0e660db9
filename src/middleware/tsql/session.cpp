#include "middleware/tsql/session.h"

#include <sqlite3.h>

#include "middleware/tsql/interpreter.h"
#include "middleware/tsql/lexer.h"
#include "middleware/tsql/sqlite_backend.h"
#include "protocol/error.h"

namespace lum::tsql {
namespace {

ProgramCache& SharedCache() {
  static ProgramCache cache(kTranslationCacheEntries, kTranslationCacheBytes);
  return cache;
}

}  // namespace

struct Session::Impl {
  Impl(sqlite3* database, Hooks h) : db(database), hooks(std::move(h)), connection(database) {}

  // Rolls back whatever transaction the connection is still inside.
  void LeaveTransaction() {
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }

  // The compiled program of a text with its literals, after the refusal check.
  Compiled Compile(std::string_view sqlText) {
    if (const auto forbidden = FindForbidden(sqlText)) {
      if (hooks.log) hooks.log("tsql: refused a batch holding " + *forbidden);
      throw Error("Refused: the text holds stacked or commented SQL (" + *forbidden + ")");
    }
    return SharedCache().Get(sqlText, SqliteDialect::Instance());
  }

  sqlite3* db;
  Hooks hooks;
  SqliteConnection connection;
};

Session::Session(sqlite3* db, Hooks hooks) {
  if (db == nullptr) throw Error("The session needs an open database connection");
  RegisterFunctions(db);
  impl_ = std::make_unique<Impl>(db, std::move(hooks));
}

Session::~Session() = default;
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;

std::optional<ResultSet> Session::Execute(std::string_view sqlText) {
  return Run(impl_->Compile(sqlText));
}

std::optional<ResultSet> Session::Execute(std::string_view sqlText, Service service) {
  const Compiled compiled = impl_->Compile(sqlText);
  if (const ObjectUse* refused = FirstRefused(compiled.program->objects, service)) {
    if (impl_->hooks.log) impl_->hooks.log("tsql: refused a batch naming an object outside the allow-list");
    throw Error("Refused: the object '" + refused->name + "' may not be " +
                (refused->write ? "changed" : "read") + " by this service");
  }
  return Run(compiled);
}

std::optional<ResultSet> Session::Run(const Compiled& compiled) {
  impl_->connection.BeginBatch();
  try {
    auto result = tsql::Run(*compiled.program, SqliteDialect::Instance(), impl_->connection,
                            impl_->hooks, compiled.literals);
    impl_->LeaveTransaction();
    return result;
  } catch (...) {
    impl_->LeaveTransaction();
    throw;
  }
}

void Session::SetResultLimit(std::size_t bytes) { impl_->connection.SetResultLimit(bytes); }

CacheStats TranslationCacheStats() { return SharedCache().Stats(); }

void ClearTranslationCache() { SharedCache().Clear(); }

void SetTranslationCacheLimits(std::size_t entries, std::size_t bytes) {
  SharedCache().SetLimits(entries, bytes);
}

}  // namespace lum::tsql
