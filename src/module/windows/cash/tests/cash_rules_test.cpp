// The widget-free rules of the cash windows.
#include <gtest/gtest.h>

#include "module/windows/cash/cash_rules.h"
#include "protocol/error.h"

namespace lum {
namespace {

// Every calendar day from the begin date is listed, one more day than the distance between the
// dates. A reversed pair still runs forward, so 20250103 to 20250101, two days apart, gives three
// days starting on the 3rd.
TEST(TransferDays, RunsForwardFromTheBeginDateOverTheDistance) {
  const struct {
    std::int32_t begin, end;
    std::vector<std::int32_t> days;
  } cases[] = {
      {20250110, 20250110, {20250110}},
      {20241230, 20250102, {20241230, 20241231, 20250101, 20250102}},  // year end, no day skipped
      {20240228, 20240301, {20240228, 20240229, 20240301}},            // leap day
      {20250103, 20250101, {20250103, 20250104, 20250105}},            // reversed: forward from the begin date
  };
  for (const auto& c : cases) EXPECT_EQ(TransferDays(c.begin, c.end), c.days) << c.begin << ".." << c.end;
}

TEST(TransferDays, RefusesAValueThatIsNoCalendarDate) {
  // February 30, month 13, a seven-digit value and zero are all refused, and the end date is
  // checked too.
  for (const std::int32_t bad : {20250230, 20251301, 2025011, 0}) EXPECT_THROW(TransferDays(bad, 20250110), Error) << bad;
  EXPECT_THROW(TransferDays(20250110, 20250132), Error);
}

TEST(CashRules, DecreasingFlagsStatusAndCurrency) {
  for (const std::int32_t flag : {20301, 20305, 20311, 20313, 20323, 20325}) EXPECT_TRUE(IsDecreasingFlag(flag)) << flag;
  for (const std::int32_t flag : {20300, 20304, 20306, 20310, 20312, 20326}) EXPECT_FALSE(IsDecreasingFlag(flag)) << flag;
  // Any status other than '1' is refused, including the empty one.
  EXPECT_EQ(AccountStatusRefusal("1"), "");
  EXPECT_EQ(AccountStatusRefusal("2"), "资金帐号状态为\"冻结\", 不允该业务操作!");
  EXPECT_EQ(AccountStatusRefusal("3"), "资金帐号状态为\"注销\", 不允该业务操作!");
  EXPECT_EQ(AccountStatusRefusal(""), "资金帐号状态为\"未知\", 不允该业务操作!");
  // ToCurrency scales by 10000 and rounds: −0.00005 gives −0.5 and becomes −1, and 0.1 + 0.2
  // becomes exactly 3000 despite the float noise.
  EXPECT_EQ(ToCurrency(1234.56), 12345600);
  EXPECT_EQ(ToCurrency(-0.00005), -1);
  EXPECT_EQ(ToCurrency(0.1 + 0.2), 3000);
}

}  // namespace
}  // namespace lum
