#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "middleware/db/database.h"
#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "protocol/number.h"
#include "temp_dir.h"

namespace lum::mwdb {
namespace {

using testing::TempDir;

TEST(Money, RoundsHalfAwayFromZeroOnTheDecimalValue) {
  struct Case {
    double in, out;
  } cases[] = {
      {1.005, 1.01},   {-1.005, -1.01}, {2.675, 2.68},          {-2.675, -2.68},
      {0.125, 0.13},   {0.1244, 0.12},   {0.005, 0.01},         {0.0044, 0},
      {-0.004, 0},     {1.0 / 3, 0.33},  {100000000000.125, 100000000000.13},
      {123.45, 123.45}, {1e-300, 0},     {4999999999999.995, 5000000000000.0},
      {0.1 + 0.2, 0.3}, {-0.0, 0},     {0.12499, 0.12},       {12.3446, 12.34},
      {-12.3446, -12.34}, {0.12501, 0.13},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundMoney(c.in), c.out) << c.in;
  EXPECT_FALSE(std::signbit(RoundMoney(-0.001)));
  EXPECT_TRUE(std::isnan(RoundMoney(std::nan(""))));
  EXPECT_EQ(RoundMoney(HUGE_VAL), HUGE_VAL);
}

// splitmix64: a fixed generator so the run is the same everywhere.
struct Rng {
  std::uint64_t s;
  std::uint64_t Next() {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::int64_t Range(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
};

// Half away from zero of mills / 10, in integers.
std::int64_t MillsToCents(std::int64_t mills) {
  std::int64_t q = mills / 10, r = mills % 10;
  if (r >= 5) ++q;
  if (r <= -5) --q;
  return q;
}

// 100,000 bookings of up to 1e11 in magnitude on balances up to 1e12, half through SQL text (the
// triggers round) and half in code (RoundMoney), some with sub-cent amounts
// rounded to the cent first: every balance and every sum stays exact at the
// cent.
TEST(Money, HundredThousandBookingsStayExactToTheCent) {
  TempDir dir;
  auto db = Database::Open(dir.path(), true);
  CreateSchema(db);
  Conn* h = db.Handle();
  constexpr int kAccounts = 200;
  constexpr std::int64_t kMaxMills = 100000000000LL * 1000;  // 1e11
  std::vector<std::int64_t> cents(kAccounts + 1, 0);
  Transaction tx(h);
  Statement insert(h, "INSERT INTO viduzezad2__groupasset (l_workgroup_id) VALUES (?)");
  for (int i = 1; i <= kAccounts; ++i) insert.Bind(1, i).Run();
  Statement read(h, "SELECT en_current_balance FROM viduzezad2__groupasset WHERE l_workgroup_id = ?");
  Statement write(h, "UPDATE viduzezad2__groupasset SET en_current_balance = ? WHERE l_workgroup_id = ?");
  Rng rng{42};
  for (int n = 0; n < 100000; ++n) {
    int account = static_cast<int>(rng.Range(1, kAccounts));
    // Whole cents mostly; every fourth booking carries a tenth of a cent. A
    // booking that would take the balance beyond 1e12 goes the other way.
    std::int64_t mills = rng.Range(-kMaxMills, kMaxMills);
    if (n % 4 != 0) mills -= mills % 10;
    if (std::llabs(cents[account] * 10 + mills) > 10 * kMaxMills) mills = -mills;
    // An amount is rounded to the cent before it is booked (a sum of cent
    // amounts never lands on a tie that binary noise could decide).
    const double amount = RoundMoney(static_cast<double>(mills) / 1000.0);
    cents[account] += MillsToCents(mills);
    if (n % 2 == 0) {
      Exec(h, "UPDATE viduzezad2__groupasset SET en_current_balance = en_current_balance + " +
                  FormatNumber(amount) + " WHERE l_workgroup_id = " + std::to_string(account));
    } else {
      read.Bind(1, account);
      ASSERT_TRUE(read.Step());
      double balance = read.Real(0);
      read.Reset();
      write.Bind(1, RoundMoney(balance + amount)).Bind(2, account).Run();
    }
  }
  tx.Commit();
  std::int64_t total = 0;
  Statement all(h, "SELECT l_workgroup_id, en_current_balance FROM viduzezad2__groupasset");
  while (all.Step()) {
    auto account = all.Int(0);
    EXPECT_EQ(all.Real(1), static_cast<double>(cents[account]) / 100.0)
        << account << " " << FormatFixed(all.Real(1), 4) << " " << cents[account];
    total += cents[account];
  }
  Statement sum(h, "SELECT sum(en_current_balance) FROM viduzezad2__groupasset");
  ASSERT_TRUE(sum.Step());
  EXPECT_EQ(RoundMoney(sum.Real(0)), static_cast<double>(total) / 100.0);
  EXPECT_EQ(FormatFixed(sum.Real(0), 2), FormatFixed(static_cast<double>(total) / 100.0, 2));
}

}  // namespace
}  // namespace lum::mwdb
