// The PostgreSQL backend of the storage seam, through libpq: the three
// databases as the schemas viduzezad2, lumwinhis2 and lumwinsql2 of one
// database, so that one transaction spans current, history and system
// tables.
//
// Callers write the SQL of the SQLite backend's names and placeholders:
// `viduzezad2__groupasset` and `?`. The backend rewrites, outside string
// literals, quoted names and comments, every `db__table` of the three
// databases to `db.table`, SQLite's schema of temporary tables `temp.` to
// `pg_temp.` and the placeholders `?` and `?N` to `$1..$n`, and prepares the
// result.
//
// Round trips: a statement is prepared once per connection (PQprepare and
// its description in one trip, libpq's pipeline mode) and run with bound
// values from then on. In a write transaction BEGIN is not sent on its own:
// it goes out with the transaction's first command, in the same round trip
// (a transaction that sent nothing commits without a word to the server).
// Every other command waits for its answer where it stands, so each
// statement's failure is raised by the statement itself.
//
// A plan that went stale since it was prepared (a table or function made
// again, a `select *` whose table gained a column, a statement deallocated:
// SQLSTATE 0A000, 26000, 42P01, 42703, 42883 from a statement that ran
// before) makes every statement of the connection prepare again at its
// next run; outside a transaction the statement runs again at once, inside
// one it has ended the transaction and fails with DbError(Retry).
//
// Write transactions run at READ COMMITTED, side by side: each statement
// sees what was committed when it began, and a row another transaction has
// changed or locked (LockRows: SELECT ... FOR UPDATE) is waited for, not
// failed on. Callers lock what they decide on before reading it, in one
// order; a deadlock that remains (SQLSTATE 40P01), a lock not had within
// lock_timeout (55P03) and a lost serialisation of a transaction that asked
// for SERIALIZABLE itself (40001) fail with DbError(Retry), nothing of the
// transaction applied, so the whole request can run again.
//
// Serials (NextSerial) of the journal tables come from one sequence per
// table, `<table>_serial` beside it, whose value is day * 10^10 + serial:
// drawing one reads no row, so bookings that run side by side never abort
// each other over it. The first draw for a later day than the sequence's
// moves the sequence to that day, starting at the day's highest stored
// serial + 1, under a transaction-level advisory lock on the table; a draw
// for an earlier day, a day of 0 or a table without a sequence (a database
// made before the sequences) falls back to "highest + 1" read under the
// same lock (a connection that has not drawn on the later day yet spends
// one number of it finding out). A sequence does not roll back: a transaction that rolls back
// after drawing (a retried serialisation failure, a refusal after the draw,
// a lost connection) leaves its number unused.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "storage.h"

typedef struct pg_conn PGconn;

namespace lum::mwdb {

// Connects with a libpq connection string (the password, if the server asks
// for one, from libpq's own means), client encoding UTF-8. The database must
// exist; `create` changes nothing (the schema is built by CreateSchema).
// Raises DbError(Other) with libpq's reason when it cannot connect.
std::unique_ptr<Conn> ConnectPostgres(const std::string& conninfo, bool create);

// The statements that create the serial sequences of the journal tables
// (part of the schema).
std::string SerialSequencesSql();

// The libpq handle of a PostgreSQL connection, for the PostgreSQL dialect of
// the T-SQL layer and nothing else. Raises lum::Error for another backend.
PGconn* PostgresHandle(Conn* conn);

// Whether the request's brake (SetProgressCheck) of a PostgreSQL connection
// asks the work running on it to stop; false without a brake. For the
// T-SQL layer, whose statements wait on the handle themselves.
bool PostgresShouldStop(Conn* conn);

// Sends the deferred BEGIN of a PostgreSQL connection's write transaction
// (see above), if any, and waits for it: for the T-SQL layer, before it
// uses the handle itself. `begin`, when given, is sent instead of the
// connection's own BEGIN if the transaction has not reached the server yet
// (a T-SQL write batch's own isolation). It must outlive the call.
void PostgresFlush(Conn* conn, const char* begin = nullptr);

// The connection's plan epoch: a statement prepared in an earlier epoch is
// prepared again before its next run. PostgresForgetPlans starts a new one,
// when a statement that ran before meets a stale plan.
std::uint64_t PostgresPlanEpoch(Conn* conn);
void PostgresForgetPlans(Conn* conn);

// Round trips to PostgreSQL servers made by this process (each time a
// connection sends and waits for the answer), for the benchmarks;
// CountPostgresRoundTrip counts one more (the T-SQL layer's own).
std::uint64_t PostgresRoundTrips() noexcept;
void CountPostgresRoundTrip() noexcept;

// A caller's SQL as PostgreSQL reads it (see above), with the number of
// parameters it takes.
struct PostgresText {
  std::string sql;
  int params = 0;
};
PostgresText ToPostgresSql(std::string_view sql);

// A number as SQLite shows a REAL: 15 significant digits, always with a
// decimal point or an exponent ("100.0", "0.3", "1.0e+20").
std::string RealText(double value);

// A result cell's text as the SQLite backend reads the same value: a
// numeric table column (an `en_` figure, REAL on SQLite), a computed numeric
// with decimals and floating-point values as RealText ("100.00" -> "100.0"),
// a computed whole number (the sum of integers) as it is, booleans as 1 and
// 0, anything else unchanged. `type` is the cell's type oid, `column`
// whether it is a table's column.
std::string CellText(std::string_view value, unsigned type, bool column);

}  // namespace lum::mwdb
