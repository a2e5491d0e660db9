/*
 * Checks the SQL literal writers against fixed expected texts: quoting, refused control bytes,
 * integer and number forms, calendar checks of dates and the rewriting of id lists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "sqltexts/sql_text.h"
#include "protocol/error.h"

namespace lum {
namespace {

TEST(SqlText, QuotingDoublesQuotesAndRefusesControlBytes) {
  struct Case {
    std::string text;
    const char* literal;
  } cases[] = {
      {"600000", "'600000'"},
      {"", "''"},
      {"O'Brien", "'O''Brien'"},
      {"''", "''''''"},
      {"x' or '1'='1", "'x'' or ''1''=''1'"},
      {"资金帐号", "'资金帐号'"},
      {"a--b", "'a--b'"},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToSQLStr(c.text), c.literal) << c.text;
  // The length 3 is needed: built from the literal alone, the string would stop at the 0x00 and
  // hold only "a".
  EXPECT_THROW(StrToSQLStr(std::string("a\0b", 3)), Error);
  EXPECT_THROW(StrToSQLStr("a\x01"), Error);
}

TEST(SqlText, NumbersAndDates) {
  EXPECT_EQ(SqlInt(-1), "-1");
  EXPECT_EQ(SqlInt(20250310), "20250310");
  EXPECT_EQ(SqlIntAfterSign(-1), "(-1)");
  EXPECT_EQ(SqlIntAfterSign(5), "5");
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},           {-0.0, "0"},          {1.5, "1.5"},
      {100, "100"},       {0.1 + 0.2, "0.3"},   {-1234.56, "-1234.56"},
      {1e14, "100000000000000"},                {123456789.123456789, "123456789.123457"},
      {0.000001, "0.000001"},
  };
  for (const auto& c : cases) EXPECT_EQ(SqlNumber(c.value), c.text) << c.value;
  EXPECT_EQ(SqlNumberAfterSign(-2.5), "(-2.5)");
  EXPECT_THROW(SqlNumber(std::nan("")), Error);
  EXPECT_THROW(SqlNumber(std::numeric_limits<double>::infinity()), Error);

  EXPECT_EQ(SqlDate(20240229), "20240229");
  // Refused here: 29 February of a non-leap year, month 13, seven and nine digits, zero and a
  // negative value.
  for (std::int64_t bad : {20230229LL, 20241301LL, 2024031LL, 0LL, -20240101LL, 202403011LL})
    EXPECT_THROW(SqlDate(bad), Error) << bad;
}

TEST(SqlText, IdListsAreRewrittenAsIntegers) {
  EXPECT_EQ(SqlIdList("1,2,30"), "1,2,30");
  EXPECT_EQ(SqlIdList(" 1, 2 "), "1,2");
  EXPECT_EQ(SqlIdList(""), "");
  EXPECT_EQ(SqlIdList("  "), "");
  // Each bad list has an item that is not a whole integer: a letter, a text with parentheses, an
  // empty item or a decimal.
  for (const char* bad : {"1,x", "1) or (1=1", "1,,2", "1.5"}) EXPECT_THROW(SqlIdList(bad), Error) << bad;
}

}  // namespace
}  // namespace lum
