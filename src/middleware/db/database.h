// The middleware's database: the books of the three databases of the system
// behind the storage seam (storage.h; by default one SQLite file in WAL mode
// with the databases as name prefixes viduzezad2__t, lumwinhis2__t,
// lumwinsql2__t), the schema, the demo data, the daily initialisation and the
// operator password store.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "middleware/db/storage.h"

namespace lum::mwdb {

// The file name of the database inside its directory.
inline constexpr const char* kDatabaseFile = "lumwin.db";

class Database {  // one connection, RAII
 public:
  // Opens the SQLite books in DIR (ConnectSqlite: DIR/lumwin.db, created
  // with DIR when `create`). Raises lum::Error when the file is missing and
  // `create` is false, or when SQLite refuses any step.
  static Database Open(const std::string& dir, bool create = false);
  // Opens the books a description names (Connect).
  static Database Open(const ConnectionDescription& where, bool create = false);

  Database(Database&& other) noexcept = default;
  Database& operator=(Database&& other) noexcept = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() = default;

  // The connection; valid until the object is destroyed or moved from.
  Conn* Handle() const { return conn_.get(); }

 private:
  explicit Database(std::unique_ptr<Conn> conn) : conn_(std::move(conn)) {}
  std::unique_ptr<Conn> conn_;
};

// Creates every table, view, index and trigger of the three databases in one
// transaction. Raises lum::Error (and changes nothing) when the schema
// already exists.
void CreateSchema(Database& db);

struct DemoOptions {
  std::uint64_t seed = 1;
  int scale = 0;  // 0 = the small demo; N >= 1 = benchmark size N
  std::string demoPassword = "demo1001";
};

// Fills a freshly created schema with a coherent back office, deterministic
// from options.seed (same seed and options, same content). Raises lum::Error
// (and writes nothing) when the database already holds data or the demo
// password is refused.
void GenerateDemo(Database& db, const DemoOptions& options);

// The daily initialisation: archives the current figures of the day
// "l_init_date" into the history tables, computes the position summaries,
// sets begin figures to the current ones, moves the day's journals to history,
// then "l_lastinit_date" := old "l_init_date" and "l_init_date" := date, and
// drops the batch keys stored more than kBatchKeyDays days before date, all
// in one transaction. A date equal to the current "l_init_date" changes
// nothing; an earlier date, or a date that is not a real calendar date,
// raises lum::Error.
void InitDay(Database& db, std::int32_t date);

// Days a batch key ("lumwinsql2..batchkeys") is kept after its business date.
inline constexpr int kBatchKeyDays = 30;

// Sign-on check: ok, or a Chinese error text for the refusal.
struct OperatorCheck {
  bool ok;
  std::string error;
};

// Checks operator code, password (against the salted hash) and the
// operator's status ("1" = normal). Never raises for a refusal; raises
// lum::Error only when the database cannot be read.
OperatorCheck CheckOperator(Conn* db, std::int32_t opCode, const std::string& password);

// CheckOperator in two steps, so that the slow hash runs without holding the
// database connection: what the books hold for an operator, then the check of
// a password against it.
struct StoredPassword {
  std::int32_t opCode = 0;
  bool known = false;   // the operator exists
  bool active = false;  // status "1"
  std::string kdf;      // empty without a stored password
  int iterations = 0;
  std::string salt;     // bytes
  std::string hash;     // hex
};
StoredPassword ReadOperatorPassword(Conn* db, std::int32_t opCode);
OperatorCheck VerifyOperatorPassword(const StoredPassword& stored, const std::string& password);
inline OperatorCheck CheckOperator(Database& db, std::int32_t opCode, const std::string& password) {
  return CheckOperator(db.Handle(), opCode, password);
}

// Stores a fresh salted hash of `password` for an existing operator. Raises
// lum::Error when the operator is unknown, the password is empty, longer than
// 11 GBK bytes or not encodable in GBK.
void SetOperatorPassword(Database& db, std::int32_t opCode, const std::string& password);

}  // namespace lum::mwdb
