/*
 * Table tests for the cash freeze rules: the refusal text returned for a freeze or unfreeze
 * amount, and the plain formatting of a float.
 */
#include "module/windows/cash/cash_freeze_rules.h"

#include <gtest/gtest.h>

namespace lum {
namespace {

TEST(CashFreezeRules, AccountFreezeRefusals) {
  // An empty refusal means accepted. A freeze may take current minus frozen, here 1000 − 400 =
  // 600, so 600.00 passes and 600.01 is refused.
  struct Case {
    const char* direction;
    double amount, current, frozen;
    const char* refusal;
  } cases[] = {
      {"1", 600.00, 1000.00, 400.00, ""},
      {"1", 600.01, 1000.00, 400.00, "冻结金额超过可冻结金额！"},
      {"1", 0.3, 0.1 + 0.2, 0, ""},  // float noise does not refuse the exact limit
      {"1", 0, 1000, 0, "金额输入非法！"},
      {"1", -5, 1000, 0, "金额输入非法！"},
      {"2", 5000, 1000, 400, ""},  // unfreezes are limited by the server only
      {"2", -0.01, 1000, 400, "金额输入非法！"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AccountFreezeRefusal(c.direction, c.amount, c.current, c.frozen), c.refusal)
        << c.direction << " " << c.amount;
}

TEST(CashFreezeRules, GeneralFloatText) {
  EXPECT_EQ(GeneralFloatText(600), "600");
  EXPECT_EQ(GeneralFloatText(600.01), "600.01");
  EXPECT_EQ(GeneralFloatText(-3.5), "-3.5");
}

}  // namespace
}  // namespace lum
