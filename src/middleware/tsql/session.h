// The Transact-SQL dialect layer: runs the module's T-SQL batches on the
// middleware's database (the dialect of the connection's backend).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "middleware/tsql/lexer.h"
#include "middleware/tsql/objects.h"

namespace lum::mwdb {
class Conn;
}

namespace lum::tsql {

struct Compiled;

// Start of the error of a query whose result grew past the session's limit.
inline constexpr const char* kResultTooLarge = "The result is larger than the reply limit";

struct ResultSet {
  std::vector<std::string> columns;                           // names = aliases
  std::vector<std::vector<std::optional<std::string>>> rows;  // values as text (numbers via lum::FormatNumber), NULL = nullopt
};

struct Hooks {
  // The native procedure `exec @r = lumwinsql2..sp_sycheck_pass code, 'password'`: return 0 for
  // the right password of an active operator, 1 otherwise. Called on the session's thread,
  // outside the batch's transaction unless the batch touched the database before the exec.
  std::function<int(std::int32_t opCode, const std::string& password)> checkPassword;
  // Log line for refused input (stacked/commented SQL, an object outside the allow-list):
  // the reason only, never any of the text.
  std::function<void(const std::string& line)> log;
  // The request's brake: true when the batch must stop (over its budget, client gone, server
  // stopping). Asked between the phases of a batch (tokenize, parse, translate, prepare, bind)
  // and inside their long loops; a stop raises lum::Error(kStopped) and nothing is kept.
  std::function<bool()> stop;
};

class Session {  // one per client connection; not thread-safe; `db` is the session's own connection
 public:
  // Prepares `db` for the dialect of its backend (SQLite: registers the functions the
  // rewritten texts call); the session does not own `db` but must be destroyed before it.
  Session(mwdb::Conn* db, Hooks hooks);
  // A session without a connection yet: Use gives it one before Execute.
  explicit Session(Hooks hooks);
  ~Session();
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Parses the whole batch first (a syntax error runs nothing), then runs it atomically:
  // BEGIN IMMEDIATE when the batch contains data-changing statements, else a read transaction;
  // any failing statement rolls back everything and raises lum::Error whose message becomes
  // "error_info". Returns the last result set the batch produced (nullopt when it selected
  // nothing). Texts holding `;`, `--` or `/*` outside string literals are refused and logged.
  // The connection is never left inside a transaction.
  // This form trusts the text with every object of the connection: for tools and tests on a
  // schema of their own.
  std::optional<ResultSet> Execute(std::string_view sqlText);
  // As above for a text that a client sent to `service`: every object the batch names must be
  // on the allow-list for that service (AllowedObjects), else nothing runs and the error names
  // the first object refused.
  std::optional<ResultSet> Execute(std::string_view sqlText, Service service);
  // The same, with the tokens of `sqlText` already made (Tokenize), so that a
  // text the caller has read is not tokenized again; empty tokens: as above.
  std::optional<ResultSet> Execute(std::string_view sqlText, Service service, std::vector<Token> tokens);

  // The connection the following batches run on (a request's connection from a pool). What
  // the session keeps between batches is its own; the prepared texts stay with each connection.
  // The session must not outlive a connection it is still using.
  void Use(mwdb::Conn* db);

  // Largest result a query of this session may collect (its cells' bytes plus one per cell);
  // a query that grows past it fails with an error starting with kResultTooLarge, before
  // it holds more. 0, the default, for no limit.
  void SetResultLimit(std::size_t bytes);

 private:
  struct Impl;
  std::optional<ResultSet> Run(const Compiled& compiled);
  std::unique_ptr<Impl> impl_;
};

// The shared cache of translated batches, keyed by shape: texts that differ
// only in literals the translation binds as parameters share one entry.
inline constexpr std::size_t kTranslationCacheEntries = 1024;
inline constexpr std::size_t kTranslationCacheBytes = 32u << 20;

struct CacheStats {
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
  std::size_t size = 0;    // entries
  std::size_t bytes = 0;   // estimated bytes the entries hold
  std::size_t shapes = 0;  // distinct shapes among the entries
};
CacheStats TranslationCacheStats();
// Empties the shared cache of translated batches (for measurements).
void ClearTranslationCache();
// Bounds of the shared cache (defaults kTranslationCacheEntries and
// kTranslationCacheBytes); entries beyond new bounds are dropped at once.
// 0 entries compiles every text anew.
void SetTranslationCacheLimits(std::size_t entries, std::size_t bytes);

}  // namespace lum::tsql
