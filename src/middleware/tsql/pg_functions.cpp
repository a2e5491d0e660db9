// The functions the PostgreSQL dialect's texts call, with Transact-SQL
// semantics (the same results as the SQLite functions of functions.cpp),
// kept in the schema `tsql` of the books' database. A connection installs
// them when the schema lacks this version of them.
#include <libpq-fe.h>

#include <memory>
#include <string>

#include "middleware/db/pg_storage.h"
#include "middleware/db/sql.h"
#include "middleware/tsql/pg_backend.h"
#include "protocol/error.h"

namespace lum::tsql {
namespace {

// The version of the definitions below: a database holding another one gets
// them anew. Raise it with every change of a definition.
constexpr int kFunctionsVersion = 1;

// Any key held only while the functions are installed.
constexpr long long kInstallLock = 0x7473716c;  // "tsql"

// Each function is overloaded by argument type, so PostgreSQL picks a variant from the operands'
// written types. Text operands go through tsql.num, which trims spaces and raises SQLSTATE 22018
// on a bad number. Worked cases: charindex('b','abc',3) searches substr('abc',3)='c', strpos gives
// 0, so 0; with start 1, strpos is 2 and 2+1-1 gives 2. For the datediff week, 1970-01-03 (day 2)
// gives floor(6/7)=0 and 1970-01-04 gives 1, so weeks turn on Sunday. general keeps 15 significant
// digits: for 123.456, floor(log) is 2, so it rounds to 12 places.
const char* const kFunctionsSql = R"SQL(
CREATE FUNCTION tsql.num(t text) RETURNS numeric LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RETURN btrim(t, ' ')::numeric;
EXCEPTION WHEN invalid_text_representation THEN
  RAISE EXCEPTION 'Conversion failed when converting a character value to a number' USING ERRCODE = '22018';
END $$;
CREATE FUNCTION tsql.add(a text, b text) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT a || b';
CREATE FUNCTION tsql.add(a bigint, b bigint) RETURNS bigint LANGUAGE sql IMMUTABLE AS 'SELECT a + b';
CREATE FUNCTION tsql.add(a numeric, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS 'SELECT a + b';
CREATE FUNCTION tsql.add(a double precision, b double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS 'SELECT a + b';
CREATE FUNCTION tsql.add(a text, b bigint) RETURNS numeric LANGUAGE sql IMMUTABLE AS 'SELECT tsql.num(a) + b';
CREATE FUNCTION tsql.add(a bigint, b text) RETURNS numeric LANGUAGE sql IMMUTABLE AS 'SELECT a + tsql.num(b)';
CREATE FUNCTION tsql.add(a text, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS 'SELECT tsql.num(a) + b';
CREATE FUNCTION tsql.add(a numeric, b text) RETURNS numeric LANGUAGE sql IMMUTABLE AS 'SELECT a + tsql.num(b)';
CREATE FUNCTION tsql.add(a text, b double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS 'SELECT tsql.num(a) + b';
CREATE FUNCTION tsql.add(a double precision, b text) RETURNS double precision LANGUAGE sql IMMUTABLE AS 'SELECT a + tsql.num(b)';
CREATE FUNCTION tsql.charindex(needle text, haystack text, start bigint DEFAULT 1) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN needle IS NULL OR haystack IS NULL THEN NULL
              WHEN needle = '' THEN 0
              ELSE (SELECT CASE WHEN p = 0 THEN 0 ELSE p + s - 1 END
                      FROM (SELECT strpos(substr(haystack, s::int), needle) AS p, s
                              FROM (SELECT greatest(coalesce(start, 1), 1) AS s) x) y) END $$;
CREATE FUNCTION tsql.ts(x timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS 'SELECT date_trunc(''second'', x)';
CREATE FUNCTION tsql.ts(x text) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  s text := btrim(x, ' ');
  d text[];
  t text[];
BEGIN
  IF x IS NULL THEN RETURN NULL; END IF;
  d := regexp_match(s, '^(\d{4})(\d{2})(\d{2})(.*)$');
  IF d IS NULL THEN
    d := regexp_match(s, '^(\d{4})[-/](\d{2})[-/](\d{2})(.*)$');
    IF d IS NOT NULL AND substr(s, 5, 1) <> substr(s, 8, 1) THEN d := NULL; END IF;
  END IF;
  IF d IS NOT NULL THEN
    t := regexp_match(d[4], '^(?:[ T](\d{2}):(\d{2})(?::(\d{2})(?:\.\d*)?)?)?$');
  END IF;
  IF d IS NULL OR t IS NULL OR coalesce(t[1]::int, 0) > 23 OR coalesce(t[2]::int, 0) > 59
     OR coalesce(t[3]::int, 0) > 59 OR d[1]::int < 1 THEN
    RAISE EXCEPTION 'Conversion failed when converting date and/or time from character string' USING ERRCODE = '22007';
  END IF;
  BEGIN
    RETURN make_timestamp(d[1]::int, d[2]::int, d[3]::int, coalesce(t[1]::int, 0), coalesce(t[2]::int, 0),
                          coalesce(t[3]::int, 0));
  EXCEPTION WHEN datetime_field_overflow OR invalid_datetime_format THEN
    RAISE EXCEPTION 'Conversion failed when converting date and/or time from character string' USING ERRCODE = '22007';
  END;
END $$;
CREATE FUNCTION tsql.ts(x bigint) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF x < 10000101 OR x > 99991231 THEN
    RAISE EXCEPTION 'Conversion failed when converting date and/or time from character string' USING ERRCODE = '22007';
  END IF;
  RETURN tsql.ts(x::text);
END $$;
CREATE FUNCTION tsql.datediff(part text, a timestamp, b timestamp) RETURNS bigint LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  da bigint := b::date - a::date;
  sa bigint := extract(hour FROM a) * 3600 + extract(minute FROM a) * 60 + extract(second FROM a)::int;
  sb bigint := extract(hour FROM b) * 3600 + extract(minute FROM b) * 60 + extract(second FROM b)::int;
  ya int := extract(year FROM a);
  yb int := extract(year FROM b);
  ma int := extract(month FROM a);
  mb int := extract(month FROM b);
BEGIN
  IF a IS NULL OR b IS NULL THEN RETURN NULL; END IF;
  CASE
    WHEN part IN ('year', 'yy', 'yyyy') THEN RETURN yb - ya;
    WHEN part IN ('quarter', 'qq', 'q') THEN RETURN (yb * 4 + (mb - 1) / 3) - (ya * 4 + (ma - 1) / 3);
    WHEN part IN ('month', 'mm', 'm') THEN RETURN (yb * 12 + mb) - (ya * 12 + ma);
    WHEN part IN ('day', 'dd', 'd', 'dayofyear', 'dy', 'y') THEN RETURN da;
    WHEN part IN ('week', 'wk', 'ww') THEN
      RETURN floor(((b::date - date '1970-01-01') + 4) / 7.0) - floor(((a::date - date '1970-01-01') + 4) / 7.0);
    WHEN part IN ('hour', 'hh') THEN RETURN da * 24 + (sb / 3600) - (sa / 3600);
    WHEN part IN ('minute', 'mi', 'n') THEN RETURN da * 1440 + (sb / 60) - (sa / 60);
    WHEN part IN ('second', 'ss', 's') THEN RETURN da * 86400 + sb - sa;
    ELSE RAISE EXCEPTION 'Invalid datepart in datediff' USING ERRCODE = '22023';
  END CASE;
END $$;
CREATE FUNCTION tsql.general(x numeric) RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN x IS NULL THEN NULL
              WHEN x = 0 THEN '0'
              WHEN abs(x) >= 1e15 THEN x::float8::text
              ELSE trim_scale(round(x, greatest(0, 14 - floor(log(abs(x)))::int)))::text END $$;
CREATE FUNCTION tsql.cut(s text, n bigint, num boolean) RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN n IS NULL OR n <= 0 OR char_length(s) <= n THEN s WHEN num THEN '*' ELSE left(s, n::int) END $$;
CREATE FUNCTION tsql.varchar(x text, n bigint DEFAULT 0) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT tsql.cut(x, n, false)';
CREATE FUNCTION tsql.varchar(x bigint, n bigint DEFAULT 0) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT tsql.cut(x::text, n, true)';
CREATE FUNCTION tsql.varchar(x numeric, n bigint DEFAULT 0) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT tsql.cut(tsql.general(x), n, true)';
CREATE FUNCTION tsql.varchar(x double precision, n bigint DEFAULT 0) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT tsql.cut(tsql.general(x::numeric), n, true)';
CREATE FUNCTION tsql.varchar(x timestamp, n bigint DEFAULT 0) RETURNS text LANGUAGE sql IMMUTABLE AS $$SELECT tsql.cut(to_char(x, 'YYYY-MM-DD HH24:MI:SS'), n, false)$$;
CREATE FUNCTION tsql.int(x bigint) RETURNS bigint LANGUAGE sql IMMUTABLE AS 'SELECT x';
CREATE FUNCTION tsql.int(x numeric) RETURNS bigint LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RETURN trunc(x);
EXCEPTION WHEN numeric_value_out_of_range THEN
  RAISE EXCEPTION 'Arithmetic overflow error converting to int' USING ERRCODE = '22003';
END $$;
CREATE FUNCTION tsql.int(x double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS 'SELECT tsql.int(x::numeric)';
CREATE FUNCTION tsql.int(x text) RETURNS bigint LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE v numeric;
BEGIN
  BEGIN
    v := btrim(x, ' ')::numeric;
  EXCEPTION WHEN invalid_text_representation THEN
    RAISE EXCEPTION 'Conversion failed when converting a value to a number' USING ERRCODE = '22018';
  END;
  IF v <> trunc(v) THEN
    RAISE EXCEPTION 'Conversion failed when converting a value to a number' USING ERRCODE = '22018';
  END IF;
  RETURN tsql.int(v);
END $$;
CREATE FUNCTION tsql.float(x double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS 'SELECT x';
CREATE FUNCTION tsql.float(x text) RETURNS double precision LANGUAGE sql IMMUTABLE AS 'SELECT tsql.num(x)::float8';
CREATE FUNCTION tsql.numeric(x numeric, p int, s int) RETURNS numeric LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE r numeric := round(x, s);
BEGIN
  IF abs(r) >= 10::numeric ^ (p - s) THEN
    RAISE EXCEPTION 'Arithmetic overflow error converting to data type numeric' USING ERRCODE = '22003';
  END IF;
  RETURN r;
END $$;
CREATE FUNCTION tsql.numeric(x double precision, p int, s int) RETURNS numeric LANGUAGE sql IMMUTABLE AS 'SELECT tsql.numeric(x::numeric, p, s)';
CREATE FUNCTION tsql.numeric(x text, p int, s int) RETURNS numeric LANGUAGE sql IMMUTABLE AS 'SELECT tsql.numeric(tsql.num(x), p, s)';
CREATE FUNCTION tsql.floor(x bigint) RETURNS bigint LANGUAGE sql IMMUTABLE AS 'SELECT x';
CREATE FUNCTION tsql.floor(x numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS 'SELECT floor(x)';
CREATE FUNCTION tsql.floor(x double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS 'SELECT floor(x)';
CREATE FUNCTION tsql.ceiling(x bigint) RETURNS bigint LANGUAGE sql IMMUTABLE AS 'SELECT x';
CREATE FUNCTION tsql.ceiling(x numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS 'SELECT ceil(x)';
CREATE FUNCTION tsql.ceiling(x double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS 'SELECT ceil(x)';
CREATE FUNCTION tsql.sqrt(x double precision) RETURNS double precision LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF x < 0 THEN
    RAISE EXCEPTION 'An invalid floating point operation occurred' USING ERRCODE = '2201F';
  END IF;
  RETURN sqrt(x);
END $$;
CREATE FUNCTION tsql.power(x double precision, y double precision) RETURNS double precision LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RETURN power(x, y);
EXCEPTION WHEN others THEN
  RAISE EXCEPTION 'An invalid floating point operation occurred' USING ERRCODE = '2201F';
END $$;
CREATE FUNCTION tsql.round(x bigint, n bigint, f bigint DEFAULT 0) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN n >= 0 THEN x WHEN coalesce(f, 0) <> 0 THEN trunc(x, n::int)::bigint ELSE round(x, n::int)::bigint END $$;
CREATE FUNCTION tsql.round(x numeric, n bigint, f bigint DEFAULT 0) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN n > 15 THEN x WHEN coalesce(f, 0) <> 0 THEN trunc(x, n::int) ELSE round(x, n::int) END $$;
CREATE FUNCTION tsql.round(x double precision, n bigint, f bigint DEFAULT 0) RETURNS double precision LANGUAGE sql IMMUTABLE AS
  'SELECT tsql.round(x::numeric, n, f)::float8';
CREATE FUNCTION tsql.left(s text, n bigint) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF n < 0 THEN
    RAISE EXCEPTION 'Invalid length parameter passed to the left function' USING ERRCODE = '22023';
  END IF;
  RETURN left(s, least(n, 2147483647)::int);
END $$;
CREATE FUNCTION tsql.right(s text, n bigint) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF n < 0 THEN
    RAISE EXCEPTION 'Invalid length parameter passed to the right function' USING ERRCODE = '22023';
  END IF;
  RETURN right(s, least(n, 2147483647)::int);
END $$;
CREATE FUNCTION tsql.space(n bigint) RETURNS text LANGUAGE sql IMMUTABLE AS
  'SELECT CASE WHEN n < 0 THEN NULL ELSE repeat('' '', least(n, 8000)::int) END';
CREATE FUNCTION tsql.replicate(s text, n bigint) RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN n < 0 THEN NULL
              ELSE convert_from(substring(convert_to(repeat(s, least(n, 8000 / greatest(octet_length(s), 1) + 1)::int), 'UTF8') FROM 1 FOR 8000), 'UTF8') END $$;
CREATE FUNCTION tsql.str(x double precision, len bigint DEFAULT 10, decimals bigint DEFAULT 0) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  t text;
  d bigint;
BEGIN
  IF x IS NULL OR len IS NULL OR decimals IS NULL OR len < 1 OR len > 8000 OR decimals < 0
     OR x = 'Infinity' OR x = '-Infinity' OR x = 'NaN' THEN
    RETURN NULL;
  END IF;
  d := least(decimals, 15);
  LOOP
    t := round(x::numeric, d::int)::text;
    IF t LIKE '-%' AND round(x::numeric, d::int) = 0 THEN t := substr(t, 2); END IF;
    EXIT WHEN char_length(t) <= len OR d = 0;
    d := d - 1;
  END LOOP;
  IF char_length(t) > len THEN t := repeat('*', len::int); END IF;
  RETURN lpad(t, len::int);
END $$;
CREATE FUNCTION tsql.datalength(x text) RETURNS bigint LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RETURN octet_length(convert_to(x, 'GBK'));
EXCEPTION WHEN untranslatable_character THEN
  RETURN octet_length(x);
END $$;
CREATE FUNCTION tsql.datalength(x bigint) RETURNS bigint LANGUAGE sql IMMUTABLE AS
  'SELECT CASE WHEN x BETWEEN -2147483648 AND 2147483647 THEN 4 ELSE 8 END';
CREATE FUNCTION tsql.datalength(x numeric) RETURNS bigint LANGUAGE sql IMMUTABLE AS 'SELECT 8::bigint';
CREATE FUNCTION tsql.datalength(x double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS 'SELECT 8::bigint';
CREATE FUNCTION tsql.datalength(x timestamp) RETURNS bigint LANGUAGE sql IMMUTABLE AS 'SELECT 19::bigint';
)SQL";

// Runs `sql` as it is (the seam's Exec would read the `?` of the patterns
// above as placeholders). Raises lum::Error with the server's message.
void Run(PGconn* conn, const std::string& sql) {
  // PQexec takes a string holding many statements, which kFunctionsSql needs, and returns the last
  // one's result. The deleter frees that result even when the throw below leaves early.
  std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(conn, sql.c_str()), PQclear);
  // libpq can hand back no result at all, for instance when it runs out of memory; that case is
  // treated as a failure rather than dereferenced.
  const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  // Both statuses count as success because the statements differ: DDL and BEGIN/COMMIT report
  // COMMAND_OK, while the advisory-lock SELECT returns a row and reports TUPLES_OK.
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    // PQerrorMessage gives the connection's latest error text, so the server's own reason reaches
    // the caller after the fixed prefix.
    throw Error(std::string("Cannot install the T-SQL functions: ") + PQerrorMessage(conn));
  }
}

}  // namespace

// The functions are checked for cheaply first, then installed under an advisory lock in one
// transaction and checked again after the lock is taken. A version marker function is added last,
// so its presence means the whole set of that version is in place.
void InstallPgFunctions(mwdb::Conn* db) {
  // With kFunctionsVersion at 1, the marker is "v1", later created as the function tsql.v1().
  // Raising the version changes the name looked for, so an older schema fails the check and is
  // rebuilt.
  const std::string marker = "v" + std::to_string(kFunctionsVersion);
  // This counts functions with the marker's name in the schema tsql; it is run twice, before and
  // after the lock.
  const std::string present =
      "SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
      "WHERE n.nspname = 'tsql' AND p.proname = '" + marker + "'";
  // This is the fast path, with no transaction or lock, taken on every connection once installed.
  // value_or(0) treats a missing row like a count of zero.
  if (mwdb::QueryInt(db, present).value_or(0) > 0) return;
  // BEGIN and COMMIT below go straight to the handle, and PostgreSQL's COMMIT ends whatever
  // transaction is open. Inside a caller's transaction that would commit the caller's work along
  // with the install.
  if (db->InTransaction()) throw Error("The T-SQL functions cannot be installed inside a transaction");
  // This is the raw libpq handle of the same connection, used because Run needs multi-statement
  // text sent unparsed. Statements on it and QueryInt on db share one session and one transaction.
  PGconn* conn = mwdb::PostgresHandle(db);
  // One transaction makes the drop, the definitions and the marker appear to other sessions all
  // together or not at all. It also scopes the advisory lock, which is released when the
  // transaction ends.
  Run(conn, "BEGIN");
  try {
    // Processes that start together install once; the others find them.
    Run(conn, "SELECT pg_advisory_xact_lock(" + std::to_string(kInstallLock) + ")");
    // This check repeats the one above because another process may have committed the install
    // while this one waited on the lock. At PostgreSQL's default READ COMMITTED level, this new
    // statement sees that commit and skips the rebuild.
    if (mwdb::QueryInt(db, present).value_or(0) == 0) {
      // CASCADE removes every function of an older version, plus anything in the database
      // depending on them, so the CREATE statements below meet no name already taken.
      Run(conn, "DROP SCHEMA IF EXISTS tsql CASCADE");
      // The schema is created empty; the definitions that follow all qualify their names with
      // tsql.
      Run(conn, "CREATE SCHEMA tsql");
      // All definitions go in one call. A failing CREATE aborts the transaction, and Run raises,
      // so the catch below rolls everything back.
      Run(conn, kFunctionsSql);
      // The marker is created last, after every definition has succeeded, so the checks above find
      // it only when the full set exists.
      Run(conn, "CREATE FUNCTION tsql." + marker + "() RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT 1'");
    }
    // COMMIT publishes the schema and releases the advisory lock, letting waiting processes go on
    // to their recheck, which now finds the marker.
    Run(conn, "COMMIT");
  } catch (...) {
    // This undoes the partial install through the seam. Ending the transaction also frees the
    // advisory lock, so another process can try.
    db->Rollback();
    // The original exception propagates unchanged: the lum::Error from Run with the server's
    // message, or whatever the rechecking query raised.
    throw;
  }
}

}  // namespace lum::tsql
