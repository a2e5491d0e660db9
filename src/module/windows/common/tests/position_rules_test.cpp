/*
 * Checks the position rules against fixed case tables: holder-map listing and resolution,
 * direction signing, the cost-price text and the stock-type tests. Each case streams its key into
 * the failure message, so a failing row names itself.
 */
#include "module/windows/common/position_rules.h"

#include <gtest/gtest.h>

namespace lum {
namespace {

// F9 appears twice, so Resolve must return the later entry, A3 with seat 31014. F7 and "" have no
// entry and give an empty holder and seat.
TEST(PositionRules, HolderMapListsByModeAndTheLastMatchWins) {
  THolderMap map;
  map.Add("A1", "F9", "31007");
  map.Add("A2", "F1", "");
  map.Add("A3", "F9", "31014");
  EXPECT_EQ(map.Entries(), (std::vector<std::string>{"A1|F9|31007", "A2|F1|", "A3|F9|31014"}));
  EXPECT_EQ(map.Values(THolderMode::StockHolder), (std::vector<std::string>{"A1", "A2", "A3"}));
  EXPECT_EQ(map.Values(THolderMode::FundHolder), (std::vector<std::string>{"F9", "F1", "F9"}));
  const struct {
    const char* fundHolder;
    THolderSeat expected;
  } cases[] = {{"F9", {"A3", "31014"}}, {"F1", {"A2", ""}}, {"F7", {"", ""}}, {"", {"", ""}}};
  for (const auto& c : cases) EXPECT_EQ(map.Resolve(c.fundHolder), c.expected) << c.fundHolder;
  map.Clear();
  EXPECT_TRUE(map.Values(THolderMode::FundHolder).empty());
}

TEST(PositionRules, DirectionSignsTheFigures) {
  const struct {
    const char* direction;
    double amount, cost, profit;
    TSignedFigures expected;
  } cases[] = {
      {"1", 100, 1000, -50, {100, 1000, 50}},    {"1", -100, -1000, 50, {100, 1000, 50}},
      {"2", 100, 1000, -50, {-100, -1000, -50}}, {"2", -100, -1000, 50, {-100, -1000, 50}},
      {"", 100, 1000, 50, {-100, -1000, 50}},  // anything but "1" decreases
  };
  // With "1", all three figures become absolute values, so a profit of -50 turns into 50. With
  // "2", amount and cost are negated while the profit keeps its sign.
  for (const auto& c : cases)
    EXPECT_EQ(SignByDirection(c.direction, c.amount, c.cost, c.profit), c.expected) << c.direction << c.amount;
}

TEST(PositionRules, CostPriceAndStockTypes) {
  EXPECT_EQ(CostPriceText(1000, 100), "10.000");
  // -1000 / 300 is -3.333…, shown with three decimals. The next case shows the thousands
  // separators.
  EXPECT_EQ(CostPriceText(-1000, 300), "-3.333");
  EXPECT_EQ(CostPriceText(1234567, 1), "1,234,567.000");
  EXPECT_EQ(CostPriceText(300, 0), "0");
  const struct {
    const char* type;
    bool fund, buySell, interest;
  } types[] = {{"0", false, false, false}, {"4", true, false, false}, {"6", false, true, false},
               {"A", false, false, true},  {"C", false, false, true},  {"", false, false, false}};
  // "0" and "" match none of the three tests, and each other type matches exactly one.
  for (const auto& t : types) {
    EXPECT_EQ(IsFundSecurity(t.type), t.fund) << t.type;
    EXPECT_EQ(NeedsBuySell(t.type), t.buySell) << t.type;
    EXPECT_EQ(HasInterestFields(t.type), t.interest) << t.type;
  }
}

}  // namespace
}  // namespace lum
