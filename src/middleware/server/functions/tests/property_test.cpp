// The reconciliation property: long random sequences of valid and invalid
// business calls, first from one client with the books checked after every
// step, then from several concurrent clients with the checks every 100
// steps. The checks are this test's own SQL (reconciliation_oracle.h), not
// the data check functions under test: every level equals the sums of the
// level below, frozen figures equal the freeze records in force, the cash
// journal carries every balance, nothing is overdrawn, and a refused call
// leaves the books as they were; every cash journal line and freeze record
// must be one whose serial a caller got back. Keyed batch bookings are drawn
// too: the repeat of a booked key leaves the books as they were and answers
// the first booking's serial.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "books_fixture.h"
#include "reconciliation_generator.h"
#include "reconciliation_oracle.h"
#include "middleware/db/schema.h"
#include "protocol/number.h"

#ifndef LUM_PROPERTY_SEQUENTIAL_STEPS
#define LUM_PROPERTY_SEQUENTIAL_STEPS 3000
#define LUM_PROPERTY_CONCURRENT_STEPS 7000
#define LUM_PROPERTY_SEED 20250110
#endif

namespace lum::mw::testing {
namespace {

class Reconciliation : public ::testing::Test {
 protected:
  BooksServer books;
  std::set<std::int64_t> toldSerials;
  std::int64_t firstSerial = books.Int("select ifnull(max(l_serial_no), 0) from viduzezad2__currents");

  // The oracle on the business date, and on an archived day a step touched.
  std::string CheckDay(std::int32_t day) {
    const std::string out = day == Days().today ? CheckBooks(books.Db()) : CheckHistoryDay(books.Db(), day);
    return out.empty() ? out : S(day) + ": " + out;
  }
  std::set<std::int64_t> toldFreezes;
  std::int64_t firstFreeze = books.Int("select ifnull(max(l_serial_no), 0) from viduzezad2__projectcashfrozendetail "
                                       "where l_date = " + S(Days().today));

  // Every journal line and freeze record after the demo's is one a caller
  // was told of, once.
  std::string CheckJournal() {
    std::set<std::int64_t> lines, freezes;
    mwdb::Statement q(books.Db(), "select l_serial_no from viduzezad2__currents where l_serial_no > " + S(firstSerial));
    while (q.Step()) lines.insert(q.Int(0));
    mwdb::Statement f(books.Db(), "select l_serial_no from viduzezad2__projectcashfrozendetail where l_date = " +
                                      S(Days().today) + " and l_serial_no > " + S(firstFreeze));
    while (f.Step()) freezes.insert(f.Int(0));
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
      EXPECT_TRUE(toldSerials.insert(s).second) << "serial " << s << " told twice: " << o.Describe();
    if (o.freezeSerial) {
      EXPECT_TRUE(toldFreezes.insert(o.freezeSerial).second)
          << "freeze " << o.freezeSerial << " told twice: " << o.Describe();
    }
  }
};

TEST_F(Reconciliation, RandomCallsKeepEveryLevelBalanced) {
  auto client = books.Client();
  auto stranger = books.Client(2001, "demo2001");
  auto reviewer = books.Client(1002, "135790");
  Generator gen(LUM_PROPERTY_SEED, books.Db());
  gen.SetOperatorClient(client.get());
  ASSERT_EQ(CheckDay(Days().today), "");
  int refused = 0, accepted = 0, interestPosted = 0, holdersMoved = 0, fundsBooked = 0;
  int accountFreezes = 0, accountFreezesRefused = 0, repeats = 0, keysRefused = 0;
  for (int step = 0; step < LUM_PROPERTY_SEQUENTIAL_STEPS; ++step) {
    const std::string before = Fingerprint(books.Db());
    Outcome o = gen.Step(*client, *stranger, *reviewer);
    ASSERT_NE(o.answer.status, -1) << "step " << step << ": " << o.Describe();
    if (o.answer.status > 0) {
      ++refused;
      ASSERT_TRUE(o.expectRefusal) << "step " << step << ": " << o.Describe();
      ASSERT_TRUE(o.answer.number > 1000 || FreezeRuleRefusal(o)) << "step " << step << ": " << o.Describe();
      ASSERT_EQ(Fingerprint(books.Db()), before) << "step " << step << " fn " << o.fn << " refused but changed";
    } else {
      ++accepted;
      ASSERT_FALSE(o.expectRefusal) << "step " << step << " not refused: " << o.Describe();
    }
    if (o.repeat) {
      ++repeats;
      ASSERT_EQ(o.answer.status, 0) << "step " << step << ": " << o.Describe();
      ASSERT_EQ(o.keyFault, "") << "step " << step << ": " << o.Describe();
      ASSERT_EQ(Fingerprint(books.Db()), before) << "step " << step << " fn " << o.fn << " repeated but changed";
    }
    if (o.answer.status > 0 && o.answer.text.find("批次键") != std::string::npos) ++keysRefused;
    if (o.fn == 6346 && !o.cashSerials.empty()) ++interestPosted;
    if (o.answer.status == 0 && o.fn == 6342) ++holdersMoved;
    if (o.answer.status == 0 && o.fn == 6355) ++fundsBooked;
    if (o.fn == 6901) ++(o.answer.status == 0 ? accountFreezes : accountFreezesRefused);
    Record(o);
    ASSERT_EQ(CheckDay(Days().today), "") << "step " << step << ": " << o.Describe();
    if (o.historyDay) {
      ASSERT_EQ(CheckDay(o.historyDay), "") << "step " << step << ": " << o.Describe();
    }
    ASSERT_EQ(CheckJournal(), "") << "step " << step;
  }
  EXPECT_GT(refused, LUM_PROPERTY_SEQUENTIAL_STEPS / 20);
  EXPECT_GT(accepted, LUM_PROPERTY_SEQUENTIAL_STEPS / 2);
  EXPECT_GT(interestPosted, 0);  // interest steps moved real money
  EXPECT_GT(holdersMoved, 0);
  EXPECT_GT(fundsBooked, 0);
  EXPECT_GT(accountFreezes, 0);
  EXPECT_GT(accountFreezesRefused, 0);
  EXPECT_GT(repeats, 0);
  EXPECT_GT(keysRefused, 0);

  // Concurrent clients, checked at a common stop every 100 steps.
  constexpr int kClients = 4;
  constexpr int kRound = 100;
  std::mutex mutex;
  std::vector<std::unique_ptr<TCommClient>> clients, strangers, reviewers;
  std::vector<std::unique_ptr<mwdb::Database>> readers;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(books.Client());
    strangers.push_back(books.Client(2001, "demo2001"));
    reviewers.push_back(books.Client(1002, "135790"));
    readers.push_back(std::make_unique<mwdb::Database>(mwdb::Database::Open(books.Dir().string())));
  }
  std::set<std::int32_t> touched;
  int failures = 0;
  for (int done = 0; done < LUM_PROPERTY_CONCURRENT_STEPS; done += kRound) {
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
      threads.emplace_back([&, i] {
        Generator g(LUM_PROPERTY_SEED + static_cast<std::uint64_t>(done * kClients + i + 1), readers[i]->Handle());
        g.SetOperatorClient(clients[i].get());
        for (int k = 0; k < kRound / kClients; ++k) {
          Outcome o = g.Step(*clients[i], *strangers[i], *reviewers[i]);
          std::lock_guard<std::mutex> lock(mutex);
          if (o.answer.status == -1 || (o.answer.status > 0 && o.answer.number <= 1000 && !FreezeRuleRefusal(o)) ||
              (o.repeat && o.answer.status != 0) || !o.keyFault.empty()) {
            ++failures;
            ADD_FAILURE() << "round at " << done << " client " << i << " step " << k << ": " << o.Describe();
          }
          Record(o);
          if (o.historyDay) touched.insert(o.historyDay);
        }
      });
    for (auto& t : threads) t.join();
    ASSERT_EQ(failures, 0) << "round at " << done;
    ASSERT_EQ(CheckDay(Days().today), "") << "round at " << done;
    for (auto d : touched) {
      ASSERT_EQ(CheckDay(d), "") << "round at " << done;
    }
    touched.clear();
    ASSERT_EQ(CheckJournal(), "") << "round at " << done;
  }
}

// A 6901 statement batch that writes queues for the write lock with the
// server's other writers and is served in its turn. A batch that polled for
// the lock instead would lose it to every queued writer after it, and under
// a steady stream of bookings wait until its busy timeout ("database is
// locked").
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
