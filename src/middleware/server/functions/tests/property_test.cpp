// The reconciliation property: long random sequences of valid and invalid
// business calls over several business days, first from one client with
// the books checked after every step, then from several concurrent clients
// with the checks every 100 steps; the daily close (`init-day`) runs between
// steps. Two oracles check the books. This test's own SQL
// (reconciliation_oracle.h): every level equals the sums of the level
// below, frozen figures equal the freeze records in force, the cash journal
// carries every balance, nothing is overdrawn, and a refused call leaves the
// books as they were; every cash journal line and freeze record must be one
// whose serial a caller got back. And the check of `middleware check`
// (CheckAllBooks): available cash not below 0, unfrozen covered by frozen
// on every day until the freeze records expire, no enabled quantity above
// the holding, and the data checks 6352/6353 clean, on the business date
// after every step and on every archived day after every close. Keyed batch
// bookings are drawn too: the repeat of a booked key, on the same day or
// days later, leaves the books as they were and answers the first booking's
// serial, also after the first reply was lost on its way back. It runs on
// both backends; on PostgreSQL the concurrent clients are spread over three
// middleware processes. The same seeded calls sent to SQLite and to
// PostgreSQL must leave the same books.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "books_fixture.h"
#include "serve_process.h"
#include "reconciliation_generator.h"
#include "reconciliation_oracle.h"
#include "middleware/db/schema.h"
#include "middleware/server/functions/books_check_levels.h"
#include "protocol/number.h"

#ifndef LUM_PROPERTY_SEQUENTIAL_STEPS
#define LUM_PROPERTY_SEQUENTIAL_STEPS 3000
#define LUM_PROPERTY_CONCURRENT_STEPS 7000
#define LUM_PROPERTY_SEED 20250110
// On PostgreSQL every check is a round trip to the server: the run takes
// this share of the steps (the long run takes them all).
#define LUM_PROPERTY_PG_SHARE 5
#endif
// Daily closes of the run: one after every this many sequential steps (at
// least one every 50), and one after every this many concurrent rounds.
#ifndef LUM_PROPERTY_CLOSES
#define LUM_PROPERTY_CLOSES 12
#define LUM_PROPERTY_CONCURRENT_CLOSE_ROUNDS 10
#endif

namespace lum::mw::testing {
namespace {

// A request that lost every run to conflicting ones is refused with this.
const std::string kDatabaseBusyText = "数据库繁忙，请稍后重试";

// The runs that the middleware processes logging into `logs` lost to a
// conflicting transaction (a deadlock, a lost serialisation) and ran again.
int RetriedRuns(const std::filesystem::path& logs) {
  int runs = 0;
  for (const auto& file : std::filesystem::directory_iterator(logs)) {
    std::ifstream in(file.path());
    for (std::string line; std::getline(in, line);)
      if (line.find("lost to a conflicting transaction, running again") != std::string::npos) ++runs;
  }
  return runs;
}

// A keyed booking is looked up only after its rights and link checks, so the
// repeat of a booking whose account has since left the project (6344) is
// refused by the link check (1003) rather than answered; it books nothing.
bool RefusedByTheLinkCheck(const Outcome& o) { return o.answer.status > 0 && o.answer.number == 1003; }

class Reconciliation : public ::testing::TestWithParam<mwdb::Backend> {
 protected:
  void SetUp() override {
    books = std::make_unique<BooksServer>(GetParam());
    if (!books->Ready()) GTEST_SKIP() << kNoPostgres;
    AddOracleFunctions(books->Db());
    firstSerial = books->Int("select coalesce(max(l_serial_no), 0) from viduzezad2__currents");
    firstFreeze = books->Int("select coalesce(max(l_serial_no), 0) from viduzezad2__projectcashfrozendetail "
                            "where l_date = " + S(Days().today));
  }

  std::unique_ptr<BooksServer> books;
  // Journal lines and freeze records by (date, serial).
  std::set<std::pair<std::int32_t, std::int64_t>> toldSerials, toldFreezes;
  std::int64_t firstSerial = 0, firstFreeze = 0;

  std::int32_t Today() const {
    return static_cast<std::int32_t>(books->Int("select l_init_date from viduzezad2__systeminfo"));
  }
  std::vector<std::int32_t> ArchivedDays() const {
    std::vector<std::int32_t> out;
    mwdb::Statement q(books->Db(), "select distinct l_date from lumwinhis2__projectgroup order by l_date");
    while (q.Step()) out.push_back(static_cast<std::int32_t>(q.Int(0)));
    return out;
  }

  // Both oracles on the business date, and on an archived day a step
  // touched: one "; "-separated line per breach.
  std::string CheckDay(std::int32_t day) {
    std::string out = day == Today() ? CheckBooks(books->Db()) : CheckHistoryDay(books->Db(), day);
    for (const auto& line : CheckAllBooks(books->Db(), day)) out += line + "; ";
    return out;
  }

  // The daily close at the end of the business day into the next one (now
  // and then over a weekend); the calendar day moves along with it. Then
  // both oracles on the day closed, now archived, and on the new business
  // date, and the data checks on every archived day.
  std::string Close() {
    const std::int32_t closed = Today();
    const std::int32_t next = AddDays(closed, closes++ % 4 == 3 ? 3 : 1);
    try {
      auto db = mwdb::Database::Open(books->Where());
      mwdb::InitDay(db, next);
    } catch (const std::exception& e) {
      return std::string("the close was refused: ") + e.what();
    }
    ::setenv(kClockVariable, S(next).c_str(), 1);
    std::string out = CheckDay(closed) + CheckDay(next);
    for (std::int32_t day : ArchivedDays())
      for (const auto& line : LevelSumBreaches(books->Db(), day)) out += S(day) + ": " + line + "; ";
    return out;
  }
  int closes = 0;

  // The calendar day of the run is the business date: each day is closed
  // at its end. The clock of the test process comes back afterwards.
  void SetUpCalendar() {
    if (const char* c = std::getenv(kClockVariable)) calendar = c;
    ::setenv(kClockVariable, S(Today()).c_str(), 1);
  }
  void TearDown() override {
    if (calendar) ::setenv(kClockVariable, calendar->c_str(), 1);
    else ::unsetenv(kClockVariable);
  }
  std::optional<std::string> calendar;

  // Reports a fault of the books or of a call (`what`, "; "-separated, ""
  // when none) once per kind and place, where it first showed, and lets the run go
  // on, so that one run names every function that breaks the books; false
  // when the run should stop (too many faults).
  bool Report(const std::string& at, const std::string& what, const std::string& call = {}) {
    std::string fresh;
    for (std::size_t from = 0; from < what.size();) {
      std::size_t to = what.find("; ", from);
      if (to == std::string::npos) to = what.size();
      const std::string line = what.substr(from, to - from);
      // A breach that stays is one line: what and where, without its figures.
      std::size_t key = line.find(": ");
      key = key == std::string::npos ? line.size() : line.find(' ', key + 2);
      if (!line.empty() && seen.insert(line.substr(0, key)).second) fresh += line + "; ";
      from = to + 2;
    }
    if (fresh.empty()) return true;
    ADD_FAILURE() << at << fresh << call;
    return ++reported < kMaxReported;
  }
  static constexpr int kMaxReported = 30;
  std::set<std::string> seen;
  int reported = 0;

  // Every journal line and freeze record after the demo's, on every day of
  // the run, is one a caller was told of, once.
  std::string CheckJournal() {
    std::set<std::pair<std::int32_t, std::int64_t>> lines, freezes;
    const std::string first = S(Days().today);
    auto read = [&](const std::string& table, std::int64_t demoLast, auto& into) {
      for (const char* db : {"viduzezad2__", "lumwinhis2__"}) {
        mwdb::Statement q(books->Db(), "select l_date, l_serial_no from " + std::string(db) + table +
                                           " where l_date > " + first + " or (l_date = " + first +
                                           " and l_serial_no > " + S(demoLast) + ")");
        while (q.Step()) into.insert({static_cast<std::int32_t>(q.Int(0)), q.Int(1)});
      }
    };
    read("currents", firstSerial, lines);
    read("projectcashfrozendetail", firstFreeze, freezes);
    if (lines != toldSerials)
      return "journal lines " + S(static_cast<std::int64_t>(lines.size())) + " vs told " +
             S(static_cast<std::int64_t>(toldSerials.size()));
    if (freezes != toldFreezes)
      return "freeze records " + S(static_cast<std::int64_t>(freezes.size())) + " vs told " +
             S(static_cast<std::int64_t>(toldFreezes.size()));
    return "";
  }
  void Record(const Outcome& o) {
    for (auto s : o.cashSerials)
      EXPECT_TRUE(toldSerials.insert({o.day, s}).second) << "serial " << s << " told twice: " << o.Describe();
    if (o.freezeSerial) {
      EXPECT_TRUE(toldFreezes.insert({o.day, o.freezeSerial}).second)
          << "freeze " << o.freezeSerial << " told twice: " << o.Describe();
    }
  }
};

TEST_P(Reconciliation, RandomCallsKeepEveryLevelBalanced) {
  auto client = books->Client();
  auto stranger = books->Client(2001, "demo2001");
  auto reviewer = books->Client(1002, "135790");
  Generator gen(LUM_PROPERTY_SEED, books->Db());
  gen.SetOperatorClient(client.get());
  gen.LoseReplies(true);
  SetUpCalendar();
  ASSERT_EQ(CheckDay(Today()), "");
  int refused = 0, accepted = 0, interestPosted = 0, holdersMoved = 0, fundsBooked = 0;
  int accountFreezes = 0, accountFreezesRefused = 0, repeats = 0, keysRefused = 0, lostReplies = 0;
  const int share = GetParam() == mwdb::Backend::PostgreSQL ? LUM_PROPERTY_PG_SHARE : 1;
  const int sequentialSteps = LUM_PROPERTY_SEQUENTIAL_STEPS / share;
  const int concurrentSteps = LUM_PROPERTY_CONCURRENT_STEPS / share;
  const int closeEvery = std::max(50, sequentialSteps / LUM_PROPERTY_CLOSES);
  for (int step = 0; step < sequentialSteps; ++step) {
    const std::string at = "step " + S(step) + " on " + S(Today()) + ": ";
    if (step > 0 && step % closeEvery == 0) {
      const std::string closing = "before " + at + "close of " + S(Today()) + ": ";
      if (!Report(closing, Close())) return;
    }
    const std::string before = Fingerprint(books->Db());
    Outcome o = gen.Step(*client, *stranger, *reviewer);
    const std::string call = " after " + o.Describe();
    if (o.answer.status == -1 && !Report(at, "no answer" + call)) return;
    if (o.answer.status > 0) {
      ++refused;
      if (o.answer.number <= 1000 && !FreezeRuleRefusal(o) && !Report(at, "refused without a number" + call)) return;
      if (Fingerprint(books->Db()) != before && !Report(at, "refused but changed the books" + call)) return;
    } else {
      ++accepted;
    }
    // The books first: a breach names itself before a refusal the drawing
    // did not foresee.
    if (!Report(at, CheckDay(o.day), call)) return;
    if (!o.eitherWay && (o.answer.status > 0) != o.expectRefusal &&
        !Report(at, (o.expectRefusal ? "not refused" : "refused") + call))
      return;
    lostReplies += o.lostReply;
    if (o.repeat) {
      ++repeats;
      if (o.answer.status != 0 && !RefusedByTheLinkCheck(o) && !Report(at, "repeat refused" + call)) return;
      if (Fingerprint(books->Db()) != before && !Report(at, "repeat changed the books" + call)) return;
    }
    if ((o.repeat || o.lostReply) && !Report(at, o.keyFault, call)) return;
    if (o.answer.status > 0 && o.answer.text.find("批次键") != std::string::npos) ++keysRefused;
    if (o.fn == 6346 && !o.cashSerials.empty()) ++interestPosted;
    if (o.answer.status == 0 && o.fn == 6342) ++holdersMoved;
    if (o.answer.status == 0 && o.fn == 6355) ++fundsBooked;
    if (o.fn == 6901) ++(o.answer.status == 0 ? accountFreezes : accountFreezesRefused);
    Record(o);
    if (o.historyDay && !Report(at, CheckDay(o.historyDay), call)) return;
    if (!Report(at, CheckJournal())) return;
  }
  EXPECT_EQ(reported, 0) << "breaches and faults above";
  EXPECT_GT(refused, sequentialSteps / 20);
  EXPECT_GT(accepted, sequentialSteps / 2);
  // What the drawing reaches, on the full sequence (the shorter one on
  // PostgreSQL may miss a rare kind; the books' checks hold for every step).
  if (share == 1) {
    EXPECT_GT(interestPosted, 0);  // interest steps moved real money
    EXPECT_GT(holdersMoved, 0);
    EXPECT_GT(fundsBooked, 0);
    EXPECT_GT(accountFreezes, 0);
    EXPECT_GT(accountFreezesRefused, 0);
    EXPECT_GT(repeats, 0);
    EXPECT_GT(keysRefused, 0);
    EXPECT_GT(lostReplies, 0);
  }

  // Concurrent clients, checked at a common stop every 100 steps: on
  // SQLite four clients of the server in this process; on PostgreSQL three
  // clients on each of three middleware processes serving the same books,
  // each logging into a file of its own, where the runs it repeated after a
  // conflict are counted.
  const bool processes = GetParam() == mwdb::Backend::PostgreSQL;
  const int kClients = processes ? 9 : 4;
  constexpr int kRound = 100;
  const std::filesystem::path logs =
      std::filesystem::temp_directory_path() / ("reconciliation-" + S(::getpid()) + "-logs");
  std::filesystem::remove_all(logs);
  std::filesystem::create_directories(logs);
  int started = 0;
  const auto serve = [&] {
    return std::make_unique<ServeProcess>(books->Where(), (logs / ("serve-" + S(++started) + ".log")).string());
  };
  std::vector<std::unique_ptr<ServeProcess>> servers;
  if (processes)
    for (int i = 0; i < 3; ++i) servers.push_back(serve());
  std::mutex mutex;
  std::vector<std::unique_ptr<TCommClient>> clients, strangers, reviewers;
  std::vector<std::unique_ptr<mwdb::Database>> readers;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(books->Client());
    strangers.push_back(books->Client(2001, "demo2001"));
    reviewers.push_back(books->Client(1002, "135790"));
    if (processes)
      for (auto* c : {clients.back().get(), strangers.back().get(), reviewers.back().get()})
        c->SetServer("127.0.0.1", servers[static_cast<std::size_t>(i % 3)]->Port());
    readers.push_back(std::make_unique<mwdb::Database>(mwdb::Database::Open(books->Where())));
  }
  std::set<std::int32_t> touched;
  int failures = 0, busy = 0;
  for (int done = 0; done < concurrentSteps; done += kRound) {
    if (done > 0 && done / kRound % LUM_PROPERTY_CONCURRENT_CLOSE_ROUNDS == 0) {
      const std::string closing = "round at " + S(done) + ", close of " + S(Today()) + ": ";
      if (!Report(closing, Close())) return;
      // The middleware processes read the calendar day of their start.
      for (std::size_t i = 0; i < servers.size(); ++i) servers[i] = serve();
      if (processes)
        for (int i = 0; i < kClients; ++i)
          for (auto* c : {clients[i].get(), strangers[i].get(), reviewers[i].get()})
            c->SetServer("127.0.0.1", servers[static_cast<std::size_t>(i % 3)]->Port());
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
      threads.emplace_back([&, i] {
        Generator g(LUM_PROPERTY_SEED + static_cast<std::uint64_t>(done * kClients + i + 1), readers[i]->Handle());
        g.SetOperatorClient(clients[i].get());
        for (int k = 0; k < kRound / kClients; ++k) {
          Outcome o = g.Step(*clients[i], *strangers[i], *reviewers[i]);
          std::lock_guard<std::mutex> lock(mutex);
          if (o.answer.status > 0 && o.answer.text == kDatabaseBusyText) {
            // Lost every retry to the other processes: refused whole.
            ++busy;
          } else if (o.answer.status == -1 || (o.answer.status > 0 && o.answer.number <= 1000 && !FreezeRuleRefusal(o)) ||
              (o.repeat && o.answer.status != 0 && !RefusedByTheLinkCheck(o)) || !o.keyFault.empty()) {
            ++failures;
            ADD_FAILURE() << "round at " << done << " client " << i << " step " << k << ": " << o.Describe();
          }
          Record(o);
          if (o.historyDay) touched.insert(o.historyDay);
        }
      });
    for (auto& t : threads) t.join();
    ASSERT_EQ(failures, 0) << "round at " << done;
    const std::string round = "round at " + S(done) + " on " + S(Today()) + ": ";
    if (!Report(round, CheckDay(Today()))) return;
    for (auto d : touched)
      if (!Report(round + "archived day " + S(d) + ": ", CheckDay(d))) return;
    touched.clear();
    if (!Report(round, CheckJournal())) return;
  }
  RecordProperty("refused_busy", busy);
  EXPECT_LE(busy, concurrentSteps / 100) << "bookings refused as busy";
  if (processes) {
    // Bookings of one account or project wait for each other instead of
    // failing: a run is repeated only after a deadlock with some other writer
    // or a module batch that lost its serialisation.
    const int retried = RetriedRuns(logs);
    RecordProperty("retried_runs", retried);
    std::printf("retried runs: %d over %d concurrent requests (%.4f per request)\n", retried, concurrentSteps,
                static_cast<double>(retried) / concurrentSteps);
    EXPECT_LE(retried, concurrentSteps / 50) << "runs repeated after a conflict";
  }
  servers.clear();
  std::filesystem::remove_all(logs);

  // The data checks under test agree at both levels, on the business date
  // and on every archived day.
  EXPECT_GT(closes, 1);
  for (int level : {1, 2}) {
    for (std::int32_t day : ArchivedDays()) {
      EXPECT_TRUE(CashCheck(books->Db(), level, day, true).empty()) << "cash, level " << level << ", " << day;
      EXPECT_TRUE(StockCheck(books->Db(), level, day, true).empty()) << "positions, level " << level << ", " << day;
    }
    EXPECT_TRUE(CashCheck(books->Db(), level, Today(), true).empty()) << "cash, level " << level;
    EXPECT_TRUE(StockCheck(books->Db(), level, Today(), true).empty()) << "positions, level " << level;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, Reconciliation,
                         ::testing::Values(mwdb::Backend::SQLite, mwdb::Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<mwdb::Backend>& info) {
                           return std::string(info.param == mwdb::Backend::SQLite ? "SQLite" : "PostgreSQL");
                         });

// Every row of the current and history tables, table by table in key
// order: integers and texts as read, `en_` figures to four decimals.
std::vector<std::pair<std::string, std::vector<std::string>>> BookRows(mwdb::Conn* db) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (const mwdb::TableDef& t : mwdb::SchemaTables()) {
    if (std::string(t.db) == mwdb::kSystemDb) continue;
    const std::vector<std::string> columns = mwdb::ColumnsOf(t);
    std::string order;
    for (std::size_t i = 1; i <= columns.size(); ++i) order += (i > 1 ? ", " : "") + S(static_cast<std::int64_t>(i));
    const std::string table = mwdb::PhysicalName(t.db, t.name);
    mwdb::Statement q(db, "select * from " + table + " order by " + (*t.key ? std::string(t.key) : order));
    auto& rows = out.emplace_back(table, std::vector<std::string>{}).second;
    while (q.Step()) {
      std::string row;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const int col = static_cast<int>(i);
        row += columns[i] + "=";
        if (q.IsNull(col))
          row += "NULL";
        else if (columns[i].rfind("en_", 0) == 0)
          row += FormatFixed(q.Real(col), 4);
        else
          row += q.Text(col);
        row += " ";
      }
      rows.push_back(std::move(row));
    }
  }
  return out;
}

// The first difference between two sets of book rows, "" when none.
std::string FirstDifference(const std::vector<std::pair<std::string, std::vector<std::string>>>& a,
                            const std::vector<std::pair<std::string, std::vector<std::string>>>& b) {
  for (std::size_t t = 0; t < a.size() && t < b.size(); ++t) {
    const auto& [table, rows] = a[t];
    const auto& other = b[t].second;
    for (std::size_t r = 0; r < rows.size() || r < other.size(); ++r) {
      const std::string x = r < rows.size() ? rows[r] : "(none)", y = r < other.size() ? other[r] : "(none)";
      if (x != y) return table + " row " + S(static_cast<std::int64_t>(r)) + ":\n  SQLite     " + x + "\n  PostgreSQL " + y;
    }
  }
  return "";
}

// The same seeded calls sent to the same demo books on SQLite and on
// PostgreSQL get the same answers and leave the same books, to the cent:
// positions, cash, freezes, journals and their serials.
TEST(BothBackends, TheSameCallsGiveTheSameBooks) {
  BooksServer pg(mwdb::Backend::PostgreSQL);
  if (!pg.Ready()) GTEST_SKIP() << kNoPostgres;
  BooksServer sqlite;
  std::array<std::unique_ptr<TCommClient>, 3> on = {sqlite.Client(), sqlite.Client(2001, "demo2001"),
                                                     sqlite.Client(1002, "135790")};
  std::array<std::unique_ptr<TCommClient>, 3> to = {pg.Client(), pg.Client(2001, "demo2001"),
                                                     pg.Client(1002, "135790")};
  Generator gen(LUM_PROPERTY_SEED + 1, sqlite.Db());
  gen.SetOperatorClient(on[0].get());
  std::vector<SentCall> calls;
  gen.RecordCalls(&calls);
  for (int step = 0; step < LUM_PROPERTY_SEQUENTIAL_STEPS / 8; ++step) gen.Step(*on[0], *on[1], *on[2]);

  int accepted = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const SentCall& call = calls[i];
    const auto role = static_cast<std::size_t>(std::find_if(on.begin(), on.end(), [&](const auto& c) {
                                                  return c.get() == call.client;
                                                }) - on.begin());
    ASSERT_LT(role, on.size());
    const Answer a = call.fn == 6901      ? Statement6901(*to[role], call.fields[0].second)
                     : !call.rows.empty() ? SendRows(*to[role], call.fn, call.rows, call.op, call.password)
                                          : Call(*to[role], call.fn, call.fields, call.op, call.password);
    std::string sent;
    for (const auto& [name, value] : call.fields) sent += " " + name + "=" + value;
    ASSERT_EQ(a.status, call.status) << "call " << i << " fn " << call.fn << sent << ": " << a.text;
    ASSERT_EQ(a.number, call.number) << "call " << i << " fn " << call.fn << sent << ": " << a.text;
    accepted += a.status == 0;
  }
  EXPECT_GT(accepted, static_cast<int>(calls.size()) / 2);
  EXPECT_EQ(FirstDifference(BookRows(sqlite.Db()), BookRows(pg.Db())), "");
}

// A 6901 statement batch that writes queues for the write lock with the
// server's other writers and is served in its turn. A batch that polled for
// the lock instead would lose it to every queued writer after it, and under
// a steady stream of bookings wait until its busy timeout ("database is
// locked"). SQLite only: the writer queue is that backend's.
TEST(WriterTurns, AStatementBatchGoesBeforeWritersThatCameLater) {
  BooksServer books;
  auto client = books.Client();
  const std::string account = "from viduzezad2__groupasset where l_workgroup_id = 10001";
  const double before = books.Real("select en_frozen_balance " + account);
  auto first = mwdb::Database::Open(books.Where());
  auto later = mwdb::Database::Open(books.Where());
  std::optional<mwdb::Transaction> holding(std::in_place, first.Handle());

  Answer answer;
  std::thread batch([&] {
    answer = Statement6901(*client, "begin transaction update viduzezad2..groupasset set en_frozen_balance = "
                                    "en_frozen_balance + 0.01 where l_workgroup_id = 10001 commit transaction");
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the batch waits for the lock
  double seen = 0;
  std::thread writer([&] {
    mwdb::Transaction t(later.Handle());
    mwdb::Statement q(later.Handle(), "select en_frozen_balance " + account);
    seen = q.Step() ? q.Real(0) : 0;
    t.Commit();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // and so does the later writer
  holding->Commit();
  batch.join();
  writer.join();
  EXPECT_EQ(answer.status, 0) << answer.text;
  EXPECT_NEAR(seen, before + 0.01, 1e-6) << "the writer that came after the batch went first";
}

}  // namespace
}  // namespace lum::mw::testing
