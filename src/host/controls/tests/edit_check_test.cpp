/*
 * Checks the edit-validation functions against tables of rules and texts. CheckEditText gives the
 * refusal message, or "" when the text is accepted, and CheckEdit gives the refusal together with
 * the check that made it. EditNumber reads the number of an accepted text, and ItemValue and
 * ItemCaption split "value|caption" items. The builders Rules, With and NoKindCheck compose
 * TEditRules so that each case states only what it varies.
 */
#include <gtest/gtest.h>

#include "host/controls/edit_check.h"

namespace lum {
namespace {

struct Case {
  const char* name;
  TEditRules rules;
  const char* text;
  const char* message;  // "" = accepted
};

// The caption stays empty, so messages begin with 输入 rather than a subject.
TEditRules Rules(TEditKind kind, bool allowEmpty = true) {
  TEditRules r;
  r.Kind = kind;
  r.AllowEmpty = allowEmpty;
  return r;
}

// All five fields are overwritten, so a case that passes only min and max also resets precision to
// 2 and length to 0.
TEditRules With(TEditRules r, std::optional<double> min, std::optional<double> max, int prec = 2, int len = 0,
                std::string caption = {}) {
  r.Min = min;
  r.Max = max;
  r.NumericPrec = prec;
  r.MaxLength = len;
  r.Caption = std::move(caption);
  return r;
}

// Turning CheckKind off skips the kind's syntax test but keeps the range, as the last two table
// rows show.
TEditRules NoKindCheck(TEditRules r) {
  r.CheckKind = false;
  return r;
}

TEST(EditCheck, TableOfKindsAndRules) {
  // Integers must fit 32 bits, so 2147483648 is refused as no integer. Numeric accepts a leading
  // point but no exponent and no lone point, and precision 0 turns the decimals message into the
  // integer one. Dates are eight digits forming a real day: 20240229 passes, 20230229 fails.
  // Length counts GBK bytes: 证券 is four, and one more letter makes five.
  const Case cases[] = {
      {"blank allowed", Rules(TEditKind::Integer), "  ", ""},
      {"blank refused", Rules(TEditKind::String, false), "  ", "输入不能为空！"},
      {"caption names the subject", With(Rules(TEditKind::Numeric, false), {}, {}, 2, 0, "发生数量"), "",
       "发生数量不能为空！"},
      {"integer", Rules(TEditKind::Integer), " -12 ", ""},
      {"integer with point", Rules(TEditKind::Integer), "12.0", "输入必须是整数！"},
      {"integer beyond 32 bits", Rules(TEditKind::Integer), "2147483648", "输入必须是整数！"},
      {"integer letters", Rules(TEditKind::Integer), "12a", "输入必须是整数！"},
      {"numeric", Rules(TEditKind::Numeric), "-0.5", ""},
      {"numeric leading point", Rules(TEditKind::Numeric), ".25", ""},
      {"numeric lone point", Rules(TEditKind::Numeric), ".", "输入必须是数字！"},
      {"numeric exponent refused", Rules(TEditKind::Numeric), "1e5", "输入必须是数字！"},
      {"numeric two points", Rules(TEditKind::Numeric), "1.2.3", "输入必须是数字！"},
      {"numeric precision", With(Rules(TEditKind::Numeric), {}, {}, 8), "0.123456789", "输入最多8位小数！"},
      {"numeric at precision", With(Rules(TEditKind::Numeric), {}, {}, 8), "0.12345678", ""},
      {"precision 0 means whole", With(Rules(TEditKind::Currency), {}, {}, 0), "10.5", "输入必须是整数！"},
      {"currency grouped", Rules(TEditKind::Currency), "-1,234,567.89", ""},
      {"currency bad grouping", Rules(TEditKind::Currency), "12,34", "输入必须是数字！"},
      {"currency three decimals", Rules(TEditKind::Currency), "1.234", "输入最多2位小数！"},
      {"above maximum", With(Rules(TEditKind::Numeric), {}, 1000000000.0, 8), "1000000000.01",
       "输入不能大于1000000000！"},
      {"at maximum", With(Rules(TEditKind::Numeric), {}, 1000000000.0, 8), "1000000000", ""},
      {"no minimum set: negative passes", With(Rules(TEditKind::Numeric), {}, 100.0), "-5", ""},
      {"below minimum", With(Rules(TEditKind::Integer), 1.0, {}), "0", "输入不能小于1！"},
      {"date", Rules(TEditKind::Date), "20240229", ""},
      {"date not a leap year", Rules(TEditKind::Date), "20230229", "输入必须是有效日期（八位数字，年月日）！"},
      {"date month 13", Rules(TEditKind::Date), "20241301", "输入必须是有效日期（八位数字，年月日）！"},
      {"date with dashes", Rules(TEditKind::Date), "2024-02-01", "输入必须是有效日期（八位数字，年月日）！"},
      {"date before minimum", With(Rules(TEditKind::Date), 20250310.0, {}), "20250309", "输入不能小于20250310！"},
      {"length in GBK bytes", With(Rules(TEditKind::String), {}, {}, 2, 4), "证券", ""},
      {"length exceeded", With(Rules(TEditKind::String), {}, {}, 2, 4), "证券a", "输入不能超过4个字节！"},
      {"string takes anything", Rules(TEditKind::String, false), "abc", ""},
      {"string number above maximum", With(Rules(TEditKind::String), {}, 100.0), " 100.5 ", "输入不能大于100！"},
      {"string number below minimum", With(Rules(TEditKind::String), 0.0, {}), "-1", "输入不能小于0！"},
      {"string text ignores the range", With(Rules(TEditKind::String), 0.0, 100.0), "abc", ""},
      {"kind check off: any text", NoKindCheck(Rules(TEditKind::Date)), "2025-01-01", ""},
      {"kind check off: range kept", NoKindCheck(With(Rules(TEditKind::Integer), {}, 9.0)), "12", "输入不能大于9！"},
  };
  // Each row's name is printed on failure so rows can be told apart.
  for (const Case& c : cases) EXPECT_EQ(CheckEditText(c.rules, c.text), c.message) << c.name;
}

// The currency range: the 64-bit currency of ten-thousandths ends at
// 922337203685477.5807; the largest double read at or below it is
// 922337203685477.5, the next (…477.625) would overflow the conversion.
TEST(EditCheck, AmountsStayInTheCurrencyRange) {
  const TEditRules currency = Rules(TEditKind::Currency);
  const TEditRules numeric = With(Rules(TEditKind::Numeric), {}, {}, 4);
  // A String edit with a max also gains the currency bound as its lower limit, so -1e20 is refused
  // at -922337203685477.5807. Without any range (plainText), no bound applies.
  const TEditRules amount = With(Rules(TEditKind::String), {}, 10000000000.01, 2, 0, "发生金额");
  const TEditRules plainText = Rules(TEditKind::String);
  const char* const above = "输入不能大于922337203685477.5807！";
  const char* const below = "输入不能小于-922337203685477.5807！";
  // An explicit max is tested first and wins when it is below the bound. A wider max or min leaves
  // the currency bound to refuse. 1e400 is too large to read, so that text counts as no number and
  // passes.
  const Case cases[] = {
      {"currency at the bound", currency, "922,337,203,685,477.5", ""},
      {"currency beyond: reads above the bound", currency, "922337203685477.58", above},
      {"currency just beyond", currency, "922337203685478", above},
      {"currency negative at the bound", currency, "-922337203685477.5", ""},
      {"currency negative beyond", currency, "-922337203685478", below},
      {"numeric bound text itself reads beyond", numeric, "922337203685477.5807", above},
      {"numeric far beyond", numeric, "100000000000000000000", above},
      {"max refuses first", With(currency, {}, 1000.0), "922337203685478", "输入不能大于1000！"},
      {"max above the bound: the bound refuses", With(currency, {}, 1e18), "1000000000000000", above},
      {"min below the bound: the bound refuses", With(currency, -1e18, {}), "-1000000000000000", below},
      {"string amount 1e20 held to max", amount, "1e20", "发生金额不能大于10000000000.01！"},
      {"string amount -1e20 held to the bound", amount, "-1e20", "发生金额不能小于-922337203685477.5807！"},
      {"string amount exponent in range", amount, "1e3", ""},
      {"string amount at max", amount, "10000000000.01", ""},
      {"string amount beyond max", amount, "10000000000.02", "发生金额不能大于10000000000.01！"},
      {"string amount too large to read is no number", amount, "1e400", ""},
      {"string without a range: no bound", plainText, "1e20", ""},
      {"string without a range: long digits", plainText, "99999999999999999999", ""},
      {"kind check off with a max", NoKindCheck(With(Rules(TEditKind::Numeric), {}, 100.0)), "1e20",
       "输入不能大于100！"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckEditText(c.rules, c.text), c.message) << c.name;
  // Currency takes no exponent, so 1e20 is refused by the Kind check, not by the range. The
  // conditional avoids dereferencing an empty result.
  EXPECT_EQ(CheckEdit(currency, "1e20") ? CheckEdit(currency, "1e20")->Check : TEditCheck::Empty, TEditCheck::Kind);
  // The String kind reads exponents and ignores surrounding spaces.
  EXPECT_EQ(EditNumber(TEditKind::String, " 1e20 "), 1e20);
  // The largest accepted amount, 922337203685477.5, reads exactly as kCurrencyLimit.
  EXPECT_EQ(EditNumber(TEditKind::Currency, "922,337,203,685,477.5"), kCurrencyLimit);
}

TEST(EditCheck, RefusalsNameTheirCheck) {
  const struct {
    TEditRules rules;
    const char* text;
    TEditCheck check;
  } cases[] = {{Rules(TEditKind::Integer, false), "", TEditCheck::Empty},
               {With(Rules(TEditKind::String), {}, {}, 2, 2), "abc", TEditCheck::Length},
               {Rules(TEditKind::Date), "2025", TEditCheck::Kind},
               {With(Rules(TEditKind::Numeric), {}, {}, 1), "1.25", TEditCheck::Precision},
               {With(Rules(TEditKind::Numeric), 5.0, {}), "1", TEditCheck::Range}};
  // For each refusal, CheckEdit's message matches CheckEditText, so the two functions agree. An
  // accepted text gives an empty result.
  for (const auto& c : cases) {
    const auto refusal = CheckEdit(c.rules, c.text);
    ASSERT_TRUE(refusal) << c.text;
    EXPECT_EQ(refusal->Check, c.check) << c.text;
    EXPECT_EQ(refusal->Message, CheckEditText(c.rules, c.text));
  }
  EXPECT_FALSE(CheckEdit(Rules(TEditKind::Integer), "7"));
}

TEST(EditCheck, NumbersOfAcceptedTexts) {
  EXPECT_EQ(EditNumber(TEditKind::Currency, " 1,234.5 "), 1234.5);
  EXPECT_EQ(EditNumber(TEditKind::Numeric, "-0.25"), -0.25);
  EXPECT_EQ(EditNumber(TEditKind::Date, "20250310"), 20250310.0);
  // Numeric has no grouping, so "1,234" yields no number, and a lone sign yields none either.
  EXPECT_FALSE(EditNumber(TEditKind::Numeric, "1,234"));
  EXPECT_FALSE(EditNumber(TEditKind::Integer, "+"));
}

TEST(EditCheck, ItemValueAndCaption) {
  // ItemValue takes the part before the first separator and ItemCaption everything after it, so
  // "a|b|c" has caption "b|c". With no separator, both return the whole text.
  EXPECT_EQ(ItemValue("1|买入", '|'), "1");
  EXPECT_EQ(ItemCaption("1|买入", '|'), "买入");
  EXPECT_EQ(ItemValue("|无", '|'), "");
  EXPECT_EQ(ItemCaption("a|b|c", '|'), "b|c");
  EXPECT_EQ(ItemValue("A123456789", '|'), "A123456789");
  EXPECT_EQ(ItemCaption("A123456789", '|'), "A123456789");
}

}  // namespace
}  // namespace lum
