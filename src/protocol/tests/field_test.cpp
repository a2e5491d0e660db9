/*
 * Checks RoundDecimal, TField's typed reads of raw text, and FormatNumber/FormatFixed output, each
 * against a table of inputs and expected results. A refused read must throw Error whose text names
 * the field and quotes the value.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "protocol/error.h"
#include "protocol/number.h"
#include "protocol/packet.h"

namespace lum {
namespace {

TEST(RoundDecimal, TiesGoAwayFromZeroAfterNoiseIsRemoved) {
  // 1.005 and 2.675 are stored just below their ties yet are expected to round up, so the value is
  // read at its decimal digits before a tie goes away from zero; 0.12499 is no tie and stays 0.12.
  struct Case {
    double in;
    int decimals;
    double out;
  } cases[] = {
      {0.12499, 2, 0.12}, {12.3446, 2, 12.34}, {1.005, 2, 1.01},   {2.675, 2, 2.68},
      {-2.675, 2, -2.68}, {0.125, 2, 0.13},    {2.5, 0, 3},        {-2.5, 0, -3},
      {0.1 + 0.2, 2, 0.3}, {1234567.895, 2, 1234567.9}, {0.004, 2, 0}, {0.005, 2, 0.01},
      {99.995, 2, 100},   {12.3445, 3, 12.345}, {1e20, 2, 1e20},    {0.0005, 3, 0.001},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RoundDecimal(c.in, c.decimals), c.out) << c.in << " to " << c.decimals;
  EXPECT_TRUE(std::isnan(RoundDecimal(std::nan(""), 2)));
  // -0.001 rounds to zero; EXPECT_EQ compares with ==, so a result of -0.0 also passes.
  EXPECT_EQ(RoundDecimal(-0.001, 2), 0.0);
}

// A value already at its decimal place comes back as it is, and the doubles
// either side of it (noise from arithmetic) round to it, across magnitudes up
// to 15 significant digits and for every place.
TEST(RoundDecimal, ValuesAtTheirPlaceStayAndTheirNeighboursComeBack) {
  // Unit counts of up to 15 digits; divided by 10^decimals they sit exactly at their place, e.g.
  // 12345 at 2 decimals is 123.45.
  const long long units[] = {1, 5, 7, 10, 49, 99, 12345, 1000001, 999999999, 123456789012345, 999999999999999};
  for (int decimals = 0; decimals <= 6; ++decimals) {
    const double scale = std::pow(10.0, decimals);
    for (long long n : units) {
      for (double sign : {1.0, -1.0}) {
        const double v = sign * static_cast<double>(n) / scale;
        EXPECT_EQ(RoundDecimal(v, decimals), v) << v << " to " << decimals;
        // nextafter moves one double up or down, the smallest noise arithmetic can add.
        EXPECT_EQ(RoundDecimal(std::nextafter(v, 1e300), decimals), v) << v << " up, to " << decimals;
        EXPECT_EQ(RoundDecimal(std::nextafter(v, -1e300), decimals), v) << v << " down, to " << decimals;
      }
    }
  }
  // Places finer than the value's 15 digits: read to 15 digits, not kept.
  EXPECT_EQ(RoundDecimal(0.1 + 0.2, 15), 0.3);
  // 1.0000000000000002 is the double just above 1; its last digit lies past 15 significant digits,
  // so it reads as 1.
  EXPECT_EQ(RoundDecimal(1.0000000000000002, 15), 1.0);
}

TEST(FieldTypedReads, TableOfCases) {
  // Integer reads accept whole text such as "12.0" or " 42 ", and empty reads as 0; fractions,
  // exponents, letters and 2^63 are refused. Float reads refuse trailing letters, overflow and
  // values below the smallest normal double, but "0e-400" is exactly zero and is accepted.
  struct Case {
    const char* raw;
    bool intOk;
    std::int64_t asInt;
    bool floatOk;
    double asFloat;
  } cases[] = {
      {"", true, 0, true, 0},
      {"12", true, 12, true, 12},
      {"-7", true, -7, true, -7},
      {"12.0", true, 12, true, 12},
      {" 42 ", true, 42, true, 42},
      {"12.5", false, 0, true, 12.5},
      {"1e3", false, 0, true, 1000},
      {"abc", false, 0, false, 0},
      {"12a", false, 0, false, 0},
      {"9223372036854775808", false, 0, true, 9223372036854775808.0},
      {"2.2250738585072014e-308", false, 0, true, 2.2250738585072014e-308},
      {"1e-320", false, 0, false, 0},
      {"1e-400", false, 0, false, 0},
      {"1e400", false, 0, false, 0},
      {"0e-400", false, 0, true, 0},
  };
  for (const auto& c : cases) {
    TField f("l_amount", c.raw);
    if (c.intOk) {
      EXPECT_EQ(f.AsInteger(), c.asInt) << c.raw;
    } else {
      try {
        f.AsInteger();
        ADD_FAILURE() << c.raw;
      } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("l_amount"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find(c.raw), std::string::npos);
      }
    }
    if (c.floatOk)
      EXPECT_DOUBLE_EQ(f.AsFloat(), c.asFloat) << c.raw;
    else
      EXPECT_THROW(f.AsFloat(), Error) << c.raw;
  }
  EXPECT_EQ(TField("c", "").AsChar(), char32_t{0});
  EXPECT_EQ(TField("c", "1").AsChar(), U'1');
}

// A number beyond the doubles, or below the smallest normal one, is read
// as out of range (not as 0, not as a subnormal that no text gives back),
// and a refused value is quoted without bytes a message cannot carry.
TEST(FieldTypedReads, OutOfRangeAndMalformedValuesReadAsClearErrors) {
  const struct {
    std::string raw;
    bool integer;
    const char* expected;
  } cases[] = {
      {"1e-320", false, "字段 en_x 的值超出范围: 1e-320"},
      {"-1e400", false, "字段 en_x 的值超出范围: -1e400"},
      {"99999999999999999999", true, "字段 en_x 的值超出范围: 99999999999999999999"},
      {std::string("1\0" "2", 3), false, "字段 en_x 的值不是数字: 1?2"},
      {"\xFF\xFF" "5", true, "字段 en_x 的值不是整数: ??5"},
      {std::string(100, '7') + "x", false, "字段 en_x 的值不是数字: 77777777777777777777777777777777…"},
  };
  // Messages must match exactly: a NUL and invalid bytes show as '?', and a long value is quoted
  // only in part, ending in an ellipsis.
  for (const auto& c : cases) {
    const TField f("en_x", c.raw);
    std::string message;
    try {
      if (c.integer)
        f.AsInteger();
      else
        f.AsFloat();
    } catch (const Error& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.expected);
  }
  // 4.9e-324, the smallest subnormal, must still format as text beginning "0.000".
  EXPECT_EQ(FormatNumber(4.9e-324).rfind("0.000", 0), 0u);
}

TEST(NumberText, GeneralFormTableOfCases) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {0, "0"},          {-0.0, "0"},          {-1, "-1"},
      {0.1, "0.1"},      {1234.5, "1234.5"},    {100, "100"},
      {1e-5, "0.00001"}, {0.1 + 0.2, "0.3"},    {123456789012.34, "123456789012.34"},
      {1e14, "100000000000000"},                {-2.50, "-2.5"},
  };
  // Negative zero prints "0", trailing zeros drop, and 1e-5 and 1e14 print without an exponent.
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.v), c.text) << c.v;
  EXPECT_EQ(FormatFixed(-0.001, 2), "0.00");
  // 1.005 at two places gives four characters: one digit, the point and two places.
  EXPECT_EQ(FormatFixed(1.005, 2).size(), 4u);
}

}  // namespace
}  // namespace lum
