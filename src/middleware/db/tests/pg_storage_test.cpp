/*
 * Tests the PostgreSQL storage layer. Two tests need no server: the rewrite of SQLite-style SQL
 * text into PostgreSQL text, and the reading of PostgreSQL cells as the text the SQLite backend
 * gives. The tests on a live server cover money and text rules, freeze constraints, row locks,
 * per-day serials, interruption, pool recovery, re-preparing stale plans and connect errors. The
 * PgStorage fixture skips when no server is available. Otherwise it makes a fresh test database,
 * connects db_ and creates the schema. Tests that need several connections call
 * database_->Connect() once per thread, and they retry a transaction whenever IsRetryable accepts
 * the DbError.
 */
#include "middleware/db/pg_storage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "middleware/db/pool.h"
#include "middleware/db/sql.h"
#include "middleware/tsql/pg_backend.h"
#include "pg_test_database.h"

namespace lum::mwdb {
namespace {

using testing::PgTestDatabase;

TEST(PostgresText, RewritesNamesAndPlaceholdersOutsideLiteralsAndComments) {
  struct Case {
    const char* in;
    const char* out;
    int params;
  };
  // A db__table name becomes schema.table, lower-cased, but only as a whole name of one of the
  // three databases, and a qualifier TEMP or temp becomes pg_temp. Text inside quoted strings,
  // quoted identifiers and comments stays untouched, and an unterminated literal passes through as
  // it is. A ?N keeps its number and a bare ? takes the next one after the highest. So "?1, ?2,
  // ?1, ?" gives $1, $2, $1, $3 and params 3.
  const Case cases[] = {
      {"select * from viduzezad2__groupasset where l_workgroup_id = ?",
       "select * from viduzezad2.groupasset where l_workgroup_id = $1", 1},
      {"insert into lumwinhis2__currents values (?, ?, 'a?b', \"x?\")",
       "insert into lumwinhis2.currents values ($1, $2, 'a?b', \"x?\")", 2},
      {"update LUMWINSQL2__oppassword set vc_x = 'it''s viduzezad2__t ?' where k = ?",
       "update lumwinsql2.oppassword set vc_x = 'it''s viduzezad2__t ?' where k = $1", 1},
      {"select 1 -- viduzezad2__t ?\nfrom x /* ? lumwinhis2__t */ where a = ?",
       "select 1 -- viduzezad2__t ?\nfrom x /* ? lumwinhis2__t */ where a = $1", 1},
      // Only whole names of the three databases move.
      {"select my_viduzezad2__t, viduzezad2_x, viduzezad2__ from t", "select my_viduzezad2__t, viduzezad2_x, viduzezad2__ from t", 0},
      {"select 'open", "select 'open", 0},
      {"update t set a = a + ?1 where b = ?2 and c = ?1 and d = ?", "update t set a = a + $1 where b = $2 and c = $1 and d = $3", 3},
      {"drop table if exists TEMP.v; select temp, t.temp from temp.v as t",
       "drop table if exists pg_temp.v; select temp, t.temp from pg_temp.v as t", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    PostgresText t = ToPostgresSql(c.in);
    EXPECT_EQ(t.sql, c.out);
    EXPECT_EQ(t.params, c.params);
  }
}

TEST(PostgresText, CellsReadAsTheSqliteBackendReadsThem) {
  // These are PostgreSQL's built-in type OIDs for bool, int8, float8, numeric and bpchar.
  constexpr unsigned kBool = 16, kInt8 = 20, kFloat8 = 701, kNumeric = 1700, kBpchar = 1042;
  struct Case {
    const char* value;
    unsigned type;
    bool column;
    const char* text;
  };
  // The third field says whether the value comes from a stored column. A whole numeric from a
  // column reads as a real ("100.00" gives "100.0"), while a computed one stays an integer
  // ("1234"). Reals print as SQLite prints them, so 90000000000000.01 shows as "90000000000000.0".
  // A bool reads as 1 or 0, and bpchar keeps its trailing blanks.
  const Case cases[] = {
      {"100.00", kNumeric, true, "100.0"},
      {"-2.68", kNumeric, false, "-2.68"},
      {"12.340", kNumeric, false, "12.34"},
      {"1000000", kNumeric, true, "1000000.0"},  // a rate or volume column holding a whole number
      {"1234", kNumeric, false, "1234"},         // the sum of integers
      {"90000000000000.01", kNumeric, true, "90000000000000.0"},
      {"0.30000000000000004", kFloat8, false, "0.3"},
      {"1e+20", kFloat8, false, "1.0e+20"},
      {"1.5e-07", kFloat8, false, "1.5e-07"},
      {"t", kBool, false, "1"},
      {"f", kBool, false, "0"},
      {"20250110", kInt8, true, "20250110"},
      {"AB  ", kBpchar, true, "AB  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CellText(c.value, c.type, c.column), c.text);
  }
}

class PgStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also skips the test body; database_ and db_ stay null then.
    if (!PgTestDatabase::Available()) GTEST_SKIP() << PgTestDatabase::kSkip;
    database_ = std::make_unique<PgTestDatabase>();
    db_ = database_->Connect();
    db_->CreateSchema();
  }

  // database_ is declared before db_, so the connection is destroyed before the test database.
  std::unique_ptr<PgTestDatabase> database_;
  std::unique_ptr<Conn> db_;
};

TEST_F(PgStorage, SchemaKeepsTheSqliteRulesForMoneyAndText) {
  // The fixture has already created the schema, so a second CreateSchema must throw.
  EXPECT_THROW(db_->CreateSchema(), Error);
  Statement insert(db_.get(),
                   "insert into viduzezad2__groupasset (l_workgroup_id, en_current_balance, en_frozen_balance) "
                   "values (?, ?, ?)");
  // Amounts are rounded to the cent, half away from zero, as they are stored.
  const struct {
    std::int64_t id;
    double amount;
    const char* text;
  } amounts[] = {{1, 100, "100.0"}, {2, 1.005, "1.01"}, {3, -2.675, "-2.68"}, {4, 0.12499, "0.12"}, {5, 0.1 + 0.2, "0.3"}};
  for (const auto& a : amounts) insert.Bind(1, a.id).Bind(2, a.amount).Bind(3, 0.0).Run();
  // 100.00 + 0.004 rounds back to 100.00, so account 1 still reads "100.0".
  Exec(db_.get(), "update viduzezad2__groupasset set en_current_balance = en_current_balance + 0.004 where l_workgroup_id = 1");
  for (const auto& a : amounts) {
    Statement read(db_.get(), "select en_current_balance from viduzezad2__groupasset where l_workgroup_id = ?");
    read.Bind(1, a.id);
    ASSERT_TRUE(read.Step());
    EXPECT_EQ(read.Text(0), a.text) << a.amount;
  }

  // Texts: trailing blanks do not count in comparisons, keys or order; like is case-sensitive.
  Exec(db_.get(),
       "insert into viduzezad2__stockcodes (c_exchange_type, vc_stock_code, vc_stock_name) values "
       "('1', '600000  ', 'b'), ('1', '000001', 'a'), ('1', 'abc', 'c')");
  // '600000  ' is stored with trailing blanks yet matches '600000'; the next insert of '600000'
  // therefore collides on the key and throws.
  EXPECT_EQ(QueryInt(db_.get(), "select count(*) from viduzezad2__stockcodes where vc_stock_code = '600000'"), 1);
  EXPECT_THROW(Exec(db_.get(), "insert into viduzezad2__stockcodes (c_exchange_type, vc_stock_code) values ('1', '600000')"),
               DbError);
  EXPECT_EQ(QueryInt(db_.get(), "select count(*) from viduzezad2__stockcodes where vc_stock_code like 'AB%'"), 0);
  Statement names(db_.get(), "select vc_stock_code from viduzezad2__stockcodes order by vc_stock_code");
  std::string order;
  while (names.Step()) order += names.Text(0) + "|";
  // The blank-padded code sorts as 600000, between 000001 and abc.
  EXPECT_EQ(order, "000001|600000  |abc|");
}

TEST_F(PgStorage, FreezeRulesRefuseTheUpdateAsAConstraint) {
  Exec(db_.get(),
       "insert into viduzezad2__groupasset (l_workgroup_id, en_current_balance, en_frozen_balance) values (7, 100, 0);"
       "insert into viduzezad2__projectgroup (l_project_id, l_workgroup_id, en_frozen_balance) values (1, 7, 0)");
  // Freezing the whole cash of 100 is accepted; each case below goes one cent beyond a limit.
  Exec(db_.get(), "update viduzezad2__groupasset set en_frozen_balance = 100 where l_workgroup_id = 7");
  const char* refused[][2] = {
      {"update viduzezad2__groupasset set en_frozen_balance = 100.01 where l_workgroup_id = 7", "资金账号可用资金不足，不能冻结"},
      {"update viduzezad2__groupasset set en_unfrozen_balance = 100.01 where l_workgroup_id = 7",
       "资金账号解冻金额超过冻结金额，不能解冻"},
  };
  for (auto& r : refused) {
    try {
      Exec(db_.get(), r[0]);
      ADD_FAILURE() << "accepted: " << r[0];
    } catch (const DbError& e) {
      // A refusal reports the Constraint kind and keeps the rule's message text.
      EXPECT_EQ(e.Kind(), Failure::Constraint);
      EXPECT_NE(std::string(e.what()).find(r[1]), std::string::npos) << e.what();
    }
  }
  // Unfreezing exactly the frozen 100 is accepted and changes one row.
  Exec(db_.get(), "update viduzezad2__groupasset set en_unfrozen_balance = 100 where l_workgroup_id = 7");
  EXPECT_EQ(Changes(db_.get()), 1);
}

// Two connections that lock the same account before they read it and then
// write an absolute balance: the second waits for the first's commit
// instead of failing, then reads and writes on what the first left, so no
// update is lost. Their serials differ.
TEST_F(PgStorage, WritersThatLockTheAccountWaitForEachOtherAndLoseNoUpdate) {
  Exec(db_.get(), "insert into viduzezad2__groupasset (l_workgroup_id, en_current_balance) values (1, 100)");
  auto other = database_->Connect();
  auto watcher = database_->Connect();
  auto book = [](Conn* c, double amount) {
    // Locking the account row before reading the balance makes a second writer wait here, so it
    // reads only what the first has committed.
    c->LockRows("select 1 from viduzezad2__groupasset where l_workgroup_id = ?", {1});
    Statement st(c, "select en_current_balance from viduzezad2__groupasset where l_workgroup_id = 1");
    EXPECT_TRUE(st.Step());
    const double balance = st.Real(0);
    // Both bookings draw a serial for day 20250110 in the same journal table, and the serials must
    // differ.
    const std::int64_t serial = c->NextSerial("viduzezad2__currents", "l_date", 20250110);
    Statement update(c, "update viduzezad2__groupasset set en_current_balance = ? where l_workgroup_id = 1");
    update.Bind(1, balance + amount).Run();
    Statement line(c, "insert into viduzezad2__currents (l_date, l_serial_no, l_workgroup_id, en_occur_balance) "
                      "values (20250110, ?, 1, ?)");
    line.Bind(1, serial).Bind(2, amount).Run();
  };
  // The first transaction keeps its lock until the commit below.
  Transaction first(db_.get());
  book(db_.get(), 10);
  int retries = 0;
  std::string failure;
  // Retries on a retryable DbError, but the test expects none; any other error is saved in failure
  // and ends the thread.
  std::thread second([&] {
    for (;;) {
      try {
        Transaction tx(other.get());
        book(other.get(), 20);
        tx.Commit();
        return;
      } catch (const DbError& e) {
        if (!IsRetryable(e)) {
          failure = e.what();
          return;
        }
        ++retries;
      }
    }
  });
  // The first commits once the second waits for its lock.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls for a session waiting on a lock, up to 10 seconds in 1 ms steps, so the commit comes
  // only once the second writer is blocked. Without this the test might never exercise the wait;
  // after the timeout it commits anyway.
  while (QueryInt(watcher.get(), "select count(*) from pg_stat_activity where datname = current_database() and "
                                 "wait_event_type = 'Lock'")
                 .value_or(0) == 0 &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  first.Commit();
  second.join();
  EXPECT_EQ(failure, "");
  EXPECT_EQ(retries, 0);
  Statement books(db_.get(), "select en_current_balance, (select count(*) from viduzezad2__currents), (select "
                             "count(distinct l_serial_no) from viduzezad2__currents) from viduzezad2__groupasset");
  ASSERT_TRUE(books.Step());
  // 100 + 10 + 20 = 130: neither absolute write overwrote the other.
  EXPECT_EQ(books.Real(0), 130);
  EXPECT_EQ(books.Int(1), 2);
  EXPECT_EQ(books.Int(2), 2);
}

TEST_F(PgStorage, AllowedCommitsLeaveConsistentBooks) {
  Exec(db_.get(), "insert into viduzezad2__groupasset (l_workgroup_id, en_current_balance) values (1, 0)");
  // Four threads each book 0.01 fifteen times with a relative update, so the balance must be 60 x
  // 0.01 = 0.6.
  constexpr int kThreads = 4, kBookings = 15;
  std::vector<std::thread> threads;
  std::atomic<int> retries{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      auto c = database_->Connect();
      for (int done = 0; done < kBookings;) {
        try {
          Transaction tx(c.get());
          // The serial is drawn inside the transaction, so a retried run draws again.
          std::int64_t serial = c->NextSerial("viduzezad2__currents", "l_date", 20250110);
          Statement(c.get(), "update viduzezad2__groupasset set en_current_balance = en_current_balance + 0.01 "
                             "where l_workgroup_id = 1")
              .Run();
          Statement line(c.get(), "insert into viduzezad2__currents (l_date, l_serial_no, l_workgroup_id, "
                                  "en_occur_balance) values (20250110, ?, 1, 0.01)");
          line.Bind(1, serial).Run();
          tx.Commit();
          ++done;
        } catch (const DbError& e) {
          // A non-retryable error escapes the thread function, and an uncaught exception there
          // calls std::terminate.
          if (!IsRetryable(e)) throw;
          ++retries;
        }
      }
    });
  for (auto& t : threads) t.join();
  Statement sums(db_.get(),
                 "select (select en_current_balance from viduzezad2__groupasset), count(*), count(distinct l_serial_no), "
                 "max(l_serial_no), sum(en_occur_balance) from viduzezad2__currents");
  ASSERT_TRUE(sums.Step());
  EXPECT_EQ(sums.Text(0), "0.6");
  EXPECT_EQ(sums.Int(1), kThreads * kBookings);
  EXPECT_EQ(sums.Int(2), kThreads * kBookings);
  // A retried run leaves gaps, so the highest serial can exceed the number of lines.
  EXPECT_GE(sums.Int(3), kThreads * kBookings);  // a retried run leaves its serial unused
  EXPECT_EQ(sums.Text(4), "0.6");
}

// The serial sequence, one transaction after another: a day starts at its
// highest stored serial + 1, a new day at 1, a rolled-back draw is not
// handed out again, an earlier day and a day of 0 take "highest + 1".
TEST_F(PgStorage, SerialsCountPerDayFromTheHighestStored) {
  // Oplog day 20250110 holds serials up to 5, and day 20250109 holds 9. Currents holds 1 and 4
  // with no regard to date.
  Exec(db_.get(), "insert into viduzezad2__oplog (l_date, l_serial_no) values (20250109, 9), (20250110, 3), "
                  "(20250110, 5); insert into viduzezad2__currents (l_date, l_serial_no) values (20250110, 1), "
                  "(20250110, 4)");
  // Each draw runs in its own transaction. With commit false the transaction ends without Commit,
  // and the test expects that draw's serial not to be issued again.
  auto draw = [&](const char* table, const char* dateColumn, std::int32_t date, bool commit = true) {
    Transaction tx(db_.get());
    const std::int64_t serial = db_->NextSerial(std::string("viduzezad2__") + table, dateColumn, date);
    Statement row(db_.get(), std::string("insert into viduzezad2__") + table + " (l_date, l_serial_no) values (?, ?)");
    row.Bind(1, date).Bind(2, serial).Run();
    if (commit) tx.Commit();
    return serial;
  };
  // The highest stored serial for 20250110 is 5, so the first draw gives 6.
  EXPECT_EQ(draw("oplog", "l_date", 20250110), 6);
  EXPECT_EQ(draw("oplog", "l_date", 20250110), 7);
  EXPECT_EQ(draw("oplog", "l_date", 20250110, false), 8);
  // Serial 8 went to the draw without commit, so the next draw gives 9.
  EXPECT_EQ(draw("oplog", "l_date", 20250110), 9);
  // A day with no rows starts at 1.
  EXPECT_EQ(draw("oplog", "l_date", 20250111), 1);
  EXPECT_EQ(draw("oplog", "l_date", 20250110), 10);  // the sequence is on a later day
  EXPECT_EQ(draw("oplog", "l_date", 20250111), 2);
  // A table of one day: numbered over all its rows, again from 1 once the
  // daily close has emptied it and the day has moved on.
  EXPECT_EQ(draw("currents", "", 20250110), 5);
  EXPECT_EQ(draw("currents", "", 20250110), 6);
  Exec(db_.get(), "delete from viduzezad2__currents");
  EXPECT_EQ(draw("currents", "", 20250111), 1);
  // After the delete, day 20250111 starts at 1, and date 0 then takes the highest + 1 = 2.
  EXPECT_EQ(draw("currents", "", 0), 2);
  // A database made without the sequences keeps "highest + 1".
  Exec(db_.get(), "drop sequence viduzezad2.oplog_serial");
  // A new connection draws after the sequence is dropped; the stored rows 1 and 2 of 20250111 lead
  // to 3 and then 4.
  db_ = database_->Connect();
  EXPECT_EQ(draw("oplog", "l_date", 20250111), 3);
  EXPECT_EQ(draw("oplog", "l_date", 20250111), 4);
}

// Connections that draw serials side by side, across the first draw of a
// new day, never abort each other over it and never share a serial.
TEST_F(PgStorage, ConcurrentDrawsAcrossANewDayNeitherConflictNorRepeat) {
  // The stored row is on the previous day, so every thread's draws are the first ones of 20250111.
  Exec(db_.get(), "insert into viduzezad2__oplog (l_date, l_serial_no) values (20250110, 7)");
  constexpr int kThreads = 4, kDraws = 15;
  std::vector<std::thread> threads;
  std::atomic<int> retries{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      auto c = database_->Connect();
      for (int done = 0; done < kDraws;) {
        try {
          Transaction tx(c.get());
          Statement line(c.get(), "insert into viduzezad2__oplog (l_date, l_serial_no) values (20250111, ?)");
          line.Bind(1, c->NextSerial("viduzezad2__oplog", "l_date", 20250111)).Run();
          tx.Commit();
          ++done;
        } catch (const DbError& e) {
          if (!IsRetryable(e)) throw;
          ++retries;
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(retries.load(), 0);
  Statement day(db_.get(), "select count(*), count(distinct l_serial_no), min(l_serial_no), max(l_serial_no) from "
                           "viduzezad2__oplog where l_date = 20250111");
  ASSERT_TRUE(day.Step());
  EXPECT_EQ(day.Int(0), kThreads * kDraws);
  EXPECT_EQ(day.Int(1), kThreads * kDraws);
  // Sixty rows with sixty distinct serials from 1 to 60 means no gaps and no repeats.
  EXPECT_EQ(day.Int(2), 1);
  EXPECT_EQ(day.Int(3), kThreads * kDraws);
}

TEST_F(PgStorage, InterruptEndsARunningStatement) {
  auto started = std::chrono::steady_clock::now();
  // The progress check turns true after 200 ms and ends the 30-second sleep with the Interrupted
  // kind.
  db_->SetProgressCheck([&] { return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(200); });
  try {
    Exec(db_.get(), "select pg_sleep(30)");
    ADD_FAILURE() << "not interrupted";
  } catch (const DbError& e) {
    EXPECT_EQ(e.Kind(), Failure::Interrupted) << e.what();
  }
  // The empty function clears the check, so later statements run without it.
  db_->SetProgressCheck({});

  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Interrupt is called from another thread while Step waits on the server.
    db_->Interrupt();
  });
  Statement sleep(db_.get(), "select pg_sleep(30)");
  try {
    sleep.Step();
    ADD_FAILURE() << "not interrupted";
  } catch (const DbError& e) {
    EXPECT_EQ(e.Kind(), Failure::Interrupted) << e.what();
  }
  stopper.join();
  // The connection serves the next statement.
  EXPECT_EQ(QueryInt(db_.get(), "select 42"), 42);
}

// Ends the server process behind `pid` from another connection and waits
// until it is gone.
void TerminateBackend(Conn* admin, std::int64_t pid) {
  // Only returns after the process has left pg_stat_activity or after 100 polls of 50 ms (5 s),
  // whichever comes first.
  Exec(admin, "select pg_terminate_backend(" + std::to_string(pid) + ")");
  for (int i = 0; i < 100 && QueryInt(admin, "select count(*) from pg_stat_activity where pid = " +
                                                 std::to_string(pid)).value_or(0) > 0;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST_F(PgStorage, PoolReplacesAConnectionTheServerEnded) {
  using std::chrono::seconds;
  // A pool of at most one connection, so each Acquire must return that connection or its
  // replacement.
  ConnectionPool pool(database_->Description(), 1);
  auto backendPid = [](const ConnectionPool::Lease& lease) { return QueryInt(lease.Get(), "select pg_backend_pid()").value_or(0); };

  // Ended while idle in the pool: the next request gets a fresh connection.
  std::int64_t first = backendPid(pool.Acquire(seconds(5)));
  TerminateBackend(db_.get(), first);
  std::int64_t second = 0;
  {
    auto lease = pool.Acquire(seconds(5));
    second = backendPid(lease);
    EXPECT_NE(second, first);
  }

  // Ended during a request: that request fails, the dead connection is not
  // given out again.
  {
    auto lease = pool.Acquire(seconds(5));
    TerminateBackend(db_.get(), second);
    // The query on a connection ended during the lease must throw.
    EXPECT_THROW(QueryInt(lease.Get(), "select 1"), DbError);
  }
  auto lease = pool.Acquire(seconds(5));
  EXPECT_NE(backendPid(lease), second);
  EXPECT_EQ(QueryInt(lease.Get(), "select 42"), 42);
  // The dead connection is not counted; the pool holds only its replacement.
  EXPECT_EQ(pool.Open(), 1);
}

// A function or table made again with another result type behind a
// statement that ran before: the connection prepares it again. Outside a
// transaction the statement answers at once; inside one its failure has
// ended the transaction, so it fails retryable and the next run answers.
// Both the seam's statements and the T-SQL layer's texts, each finding the
// change itself (the cases alternate which layer runs first).
TEST_F(PgStorage, StalePlansArePreparedAgain) {
  Exec(db_.get(),
       "create function viduzezad2.probe(k bigint) returns bigint language sql as 'select k * 2';"
       "create table viduzezad2.shape (k bigint primary key, v bigint); insert into viduzezad2.shape values (1, 10)");
  // Changes come from a second connection, so db_ learns of them only when its prepared plans no
  // longer fit.
  auto other = database_->Connect();  // another process, say, installing again
  tsql::PgConnection texts(db_.get());
  // Binds 1 to the first parameter and joins the first row's cells with '|'.
  auto seam = [&](const std::string& sql) {
    Statement st(db_.get(), sql);
    st.Bind(1, 1);
    EXPECT_TRUE(st.Step());
    std::string row;
    for (int i = 0; i < st.ColumnCount(); ++i) row += (i ? "|" : "") + st.Text(i);
    return row;
  };
  auto tsql = [&](const std::string& text) {
    const tsql::ResultSet r = texts.Query(text, {{"@k", std::int64_t{1}}}, 0);
    EXPECT_EQ(r.rows.size(), 1u);
    std::string row;
    // A null cell reads as empty text.
    for (std::size_t i = 0; !r.rows.empty() && i < r.rows[0].size(); ++i) row += (i ? "|" : "") + r.rows[0][i].value_or("");
    return row;
  };
  struct Case {
    const char *seam, *tsql, *change, *back, *before, *after;
  };
  // The first case changes a function's result type from bigint (2) to text ("k1"). The second
  // case adds a column, so the row becomes "1|10|new".
  const Case cases[] = {
      {"select viduzezad2.probe(?)", "select viduzezad2.probe(@k)",
       "drop function viduzezad2.probe(bigint); "
       "create function viduzezad2.probe(k bigint) returns text language sql as 'select ''k'' || k'",
       "drop function viduzezad2.probe(bigint); "
       "create function viduzezad2.probe(k bigint) returns bigint language sql as 'select k * 2'",
       "2", "k1"},
      {"select * from viduzezad2__shape where k = ?", "select * from viduzezad2.shape where k = @k",
       "alter table viduzezad2.shape add column w text default 'new'", "alter table viduzezad2.shape drop column w",
       "1|10", "1|10|new"},
  };
  // Inside a transaction the stale plan's failure ends the transaction, so the first run must fail
  // with Retry and a fresh transaction must then answer.
  auto inTransaction = [&](const std::function<std::string()>& run, const char* answer) {
    try {
      Transaction lost(db_.get());
      run();
      ADD_FAILURE() << "the stale plan went unnoticed";
    } catch (const DbError& e) {
      EXPECT_EQ(e.Kind(), Failure::Retry) << e.what();
    }
    Transaction again(db_.get());
    EXPECT_EQ(run(), answer);
    again.Commit();
  };
  bool seamFirst = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seam);
    const std::function<std::string()> viaSeam = [&] { return seam(c.seam); };
    const std::function<std::string()> viaTsql = [&] { return tsql(c.tsql); };
    const auto& first = seamFirst ? viaSeam : viaTsql;
    const auto& second = seamFirst ? viaTsql : viaSeam;
    // Both layers run once before each change, so both hold plans that the change makes stale.
    EXPECT_EQ(first(), c.before);
    EXPECT_EQ(second(), c.before);
    Exec(other.get(), c.change);
    EXPECT_EQ(first(), c.after);
    EXPECT_EQ(second(), c.after);
    Exec(other.get(), c.back);
    // After the change is undone, the first layer meets it inside a transaction and the second
    // meets it outside; after the next change the roles swap.
    inTransaction(first, c.before);
    EXPECT_EQ(second(), c.before);
    Exec(other.get(), c.change);
    inTransaction(second, c.after);
    EXPECT_EQ(first(), c.after);
    // Alternating means the seam runs first in the first case and the T-SQL layer runs first in
    // the second.
    seamFirst = !seamFirst;
  }
}

TEST(PgConnect, ReportsWhyItCannotConnect) {
  try {
    // The socket directory does not exist, so connecting fails with the Other kind, and the
    // message names the host path.
    ConnectPostgres("host=/nonexistent/lumwin dbname=lumwin", false);
    ADD_FAILURE() << "connected";
  } catch (const DbError& e) {
    EXPECT_EQ(e.Kind(), Failure::Other);
    EXPECT_NE(std::string(e.what()).find("/nonexistent/lumwin"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace lum::mwdb
