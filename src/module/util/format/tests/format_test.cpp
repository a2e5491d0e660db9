/*
 * Checks the lum::fmt helpers, and the host routines the header re-exports, with table-driven
 * cases. It covers capital-numeral and comma formatting with their shared rounding, the text and
 * field helpers, line sorting, GBK cutting, the password codec against an external vector file,
 * and the message boxes. Each table loop streams its input after a failed expectation, so the
 * failing case is named.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "host/message_box.h"
#include "module/util/format/format.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum::fmt {
namespace {

// Above 100,000,000,000 the words give way to the FormatAmount digits of the magnitude, so the
// negative case loses its sign. Amounts that round to 0.00 give "零" whatever their sign.
TEST(Format, AmountInWords) {
  struct Case {
    double amount;
    const char* words;
  } cases[] = {
      {100, "壹佰元整"},
      {1.50, "壹元伍角"},
      {10000.05, "壹万元零伍分"},
      {-3, "负叁元整"},
      {0.004, "零"},
      {-0.004, "零"},
      {0.01, "壹分"},
      {0.5, "伍角"},
      {10.3, "壹拾元叁角"},
      {1001, "壹仟零壹元整"},
      {100000000, "壹亿元整"},
      {100010000, "壹亿零壹万元整"},
      {1234567.89, "壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分"},
      {20000000.5, "贰仟万元伍角"},
      {100000000000.0, "壹仟亿元整"},
      {123456789012.0, "123,456,789,012.00"},
      {-123456789012.0, "123,456,789,012.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(AmountInWords(c.amount), c.words) << c.amount;
}

// Every formatter rounds ties away from zero after reading 15 significant
// digits, so binary noise (1.005 is stored as 1.00499999...) never decides.
TEST(Format, RoundingTiesAndNoiseAgreeAcrossFormatters) {
  struct Case {
    double amount;
    const char* fixed;
    const char* words;
  } cases[] = {
      {0.125, "0.13", "壹角叁分"},  {2.5, "2.50", "贰元伍角"},       {1.005, "1.01", "壹元零壹分"},
      {0.12499, "0.12", "壹角贰分"}, {-0.125, "-0.13", "负壹角叁分"}, {2.675, "2.68", "贰元陆角捌分"},
      {0.005, "0.01", "壹分"},
  };
  // The same table runs through the host's FormatFixed, both fmt formatters, FloatAsComma and
  // AmountInWords, so any one of them rounding differently fails here.
  for (const auto& c : cases) {
    EXPECT_EQ(lum::FormatFixed(c.amount, 2), c.fixed) << c.amount;
    EXPECT_EQ(FormatFixed(2, c.amount), c.fixed) << c.amount;
    EXPECT_EQ(FormatAmount(c.amount, false), c.fixed) << c.amount;
    EXPECT_EQ(lum::FloatAsComma(c.amount), c.fixed) << c.amount;
    EXPECT_EQ(AmountInWords(c.amount), c.words) << c.amount;
  }
  // Ties also round away from zero at 0 and at 3 decimals: 2.5 becomes "3" and 0.0005 becomes
  // "0.001".
  EXPECT_EQ(FormatFixed(0, 2.5), "3");
  EXPECT_EQ(FormatAmount(0.0005, true), "0.001");
}

TEST(Format, AmountInWordsRefusesNonFiniteAmounts) {
  // NaN and both infinities must raise Error instead of producing words.
  for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) EXPECT_THROW(AmountInWords(v), Error) << v;
}

TEST(Format, AmountsAndIntegers) {
  EXPECT_EQ(FormatAmount(1234567.891, false), "1,234,567.89");
  EXPECT_EQ(FormatAmount(-1234.5, true), "-1,234.500");
  // -0.0005 lies above the -0.001 threshold, so no sign is printed. 999.995 rounds up into a new
  // comma group.
  EXPECT_EQ(FormatAmount(-0.0005, false), "0.00");
  EXPECT_EQ(FormatAmount(999.995, false), "1,000.00");
  EXPECT_EQ(FormatFixed(0, 1234.6), "1,235");
  EXPECT_EQ(FormatFixed(3, -1234.5), "-1,234.500");
  EXPECT_EQ(FormatInteger(1234.99), "1,234");
  EXPECT_EQ(FormatInteger(-1234567.5), "-1,234,567");
  EXPECT_EQ(InsertCommas("123"), "123");
  EXPECT_EQ(InsertCommas("1234"), "1,234");
  EXPECT_EQ(InsertCommas("123456"), "123,456");
  EXPECT_EQ(RemoveCommas("1,234,567.5"), "1234567.5");
}

TEST(Format, TextHelpers) {
  // Padding counts characters. "abab7" passes the width of 4 because whole copies of a
  // two-character pad are added, and the Chinese case cuts after two characters, which are six
  // bytes.
  EXPECT_EQ(PadLeft("7", "0", 3), "007");
  EXPECT_EQ(PadLeft("12345", "0", 3), "123");
  EXPECT_EQ(PadLeft("7", "", 3), "  7");
  EXPECT_EQ(PadLeft("7", "ab", 4), "abab7");
  EXPECT_EQ(PadLeft("股票名称", "0", 2), "股票");
  // GetField is 0-based, unlike FieldN. It gives "" when the index is out of range or negative,
  // and for an empty field.
  EXPECT_EQ(GetField("a|b|c", 1, '|'), "b");
  EXPECT_EQ(GetField("a|b|c", 5, '|'), "");
  EXPECT_EQ(GetField("a|b|c", -1, '|'), "");
  EXPECT_EQ(GetField("a||c", 1, '|'), "");
  EXPECT_EQ(TextBefore("12|name", '|'), "12");
  EXPECT_EQ(TextAfter("12|name|x", '|'), "name|x");
  EXPECT_EQ(TextBefore("12", '|'), "");
  EXPECT_EQ(TextAfter("12", '|'), "");
  EXPECT_EQ(FieldN("a,b,c", ',', 1), "a");
  EXPECT_EQ(FieldN("a,b,c", ',', 3), "c");
  EXPECT_EQ(FieldN("a,b,c", ',', 4), "");
  EXPECT_EQ(Choose(true, "a", "b"), "a");
  EXPECT_EQ(FirstChar("项目"), U'项');
  EXPECT_EQ(FirstChar(""), U'\0');
  EXPECT_EQ(AppDir().back(), '/');
}

TEST(Format, SortLines) {
  struct Case {
    std::vector<std::string> lines;
    const char* order;
    std::vector<std::string> sorted;
  } cases[] = {
      {{"10|b", "9|a", "1,000|c"}, "0", {"9|a", "10|b", "1,000|c"}},
      {{"10|b", "9|a", "1,000|c"}, "1", {"1,000|c", "10|b", "9|a"}},
      {{"10|b", "9|a", "1,000|c", "abc|d"}, "0", {"1,000|c", "10|b", "9|a", "abc|d"}},
      {{"3|小计", "1|累计", "2|x"}, "0", {"1|累计", "2|x", "3|小计"}},
      {{"B|1", "a|2", "A|3"}, "0", {"A|3", "B|1", "a|2"}},
      // GBK order, not the order of the Unicode code points (张 < 李 < 王 < 赵).
      {{"赵|1", "张|2", "王|3", "李|4"}, "0", {"李|4", "王|3", "张|2", "赵|1"}},
      {{"赵|1", "张|2", "王|3", "李|4"}, "1", {"赵|1", "张|2", "王|3", "李|4"}},
      {{}, "0", {}},
  };
  for (auto& c : cases) {
    SortLines(c.lines, 0, '|', c.order);
    EXPECT_EQ(c.lines, c.sorted);
  }
  std::vector<std::string> byName = {"1|x|30", "2|y|4", "3|z|100"};
  // Sorting on field 2 compares 30, 4 and 100 as numbers, which gives 4, 30, 100.
  SortLines(byName, 2, '|', "0");
  EXPECT_EQ(byName, (std::vector<std::string>{"2|y|4", "1|x|30", "3|z|100"}));
}

TEST(Format, NamesAreCutToTheirGbkWidth) {
  struct Case {
    const char* text;
    std::size_t width;
    const char* cut;
  } cases[] = {
      {"ABCDEFGHIJKL", 10, "ABCDEFGHIJ"},
      {"资金帐号一二三", 10, "资金帐号一"},
      {"A资金帐号一二", 10, "A资金帐号"},  // 9 bytes: the next character would split
      {"股东名称测试", 8, "股东名称"},
      {"short", 16, "short"},
      {"", 8, ""},
  };
  // CutGbk counts GBK bytes, two per Chinese character: "A" plus four characters fills 9 of the 10
  // bytes, and a fifth character would need 11.
  for (const auto& c : cases) EXPECT_EQ(CutGbk(c.text, c.width), c.cut) << c.text;
}

TEST(Format, PasswordVectorsOfTheIndependentScript) {
  // LUM_PASSWORD_VECTORS names a file of tab-separated lines holding a seed, a plain password and
  // its stored form. Each line must round-trip in both directions, and the file must have at least
  // five lines.
  std::ifstream in(LUM_PASSWORD_VECTORS);
  ASSERT_TRUE(in) << LUM_PASSWORD_VECTORS;
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    std::size_t a = line.find('\t');
    std::size_t b = line.find('\t', a + 1);
    std::uint32_t seed = static_cast<std::uint32_t>(std::stoul(line.substr(0, a)));
    std::string plain = line.substr(a + 1, b - a - 1);
    std::string stored = line.substr(b + 1);
    EXPECT_EQ(DecodePassword(stored), plain) << line;
    EXPECT_EQ(EncodePassword(plain, seed), stored) << line;
    ++count;
  }
  EXPECT_GE(count, 5);
}

TEST(Format, PasswordEdgeForms) {
  EXPECT_EQ(DecodePassword("12345"), "~!@#$%^&*()_+|}{:?><,./;'[]");
  EXPECT_EQ(DecodePassword("12345").size(), 27u);
  EXPECT_EQ(DecodePassword("0000000490"), "");  // 4 digits after the seed: no bytes
  // A non-digit inside the seed raises Error.
  EXPECT_THROW(DecodePassword("12a456049"), Error);
  try {
    // A bad digit group after the seed must raise an Error whose message does not contain the
    // stored text.
    DecodePassword("000000049x46");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).find("049x46"), std::string::npos);
  }
  EXPECT_THROW(EncodePassword("x", 1000000), Error);
}

TEST(Format, MessageBoxesGoThroughTheService) {
  // Boxes shown while `messages` exists are read back from it in order, each with its kind and
  // text.
  TRecordingMessages messages;
  ShowInfo("操作成功！");
  ShowWarning("请注意");
  ASSERT_EQ(messages.Entries().size(), 2u);
  EXPECT_EQ(messages.Entries()[0].kind, MsgKind::Information);
  EXPECT_EQ(messages.Entries()[1].kind, MsgKind::Warning);
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"操作成功！", "请注意"}));
}

}  // namespace
}  // namespace lum::fmt
