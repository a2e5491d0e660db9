/*
 * Tests the tokenizer and the forbidden-text scan. It checks how text splits into token kinds, the
 * offset, size, lowercase form and literal number recorded for each token, and which inputs are
 * refused. It also checks that FindForbidden reports stacked statements and comments only outside
 * string literals. Kinds flattens a token list into one string, so each case compares a single
 * line.
 */
#include "middleware/tsql/lexer.h"

#include <gtest/gtest.h>

#include "protocol/error.h"

namespace lum::tsql {
namespace {

// Each token is written as a kind prefix and its text, except that variables show `lower`, so "@I"
// becomes "V:@i". The End token is written as "$". A space follows every token, which is why every
// expected string ends in "$ ".
std::string Kinds(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    switch (t.kind) {
      case TokenKind::Word: out += "W:" + t.text; break;
      case TokenKind::Variable: out += "V:" + t.lower; break;
      case TokenKind::SystemVariable: out += "S:" + t.lower; break;
      case TokenKind::Number: out += "N:" + t.text; break;
      case TokenKind::String: out += "T:" + t.text; break;
      case TokenKind::Symbol: out += t.text; break;
      case TokenKind::End: out += "$"; break;
    }
    out += ' ';
  }
  return out;
}

TEST(Lexer, SplitsTheConstructsOfTheTexts) {
  struct Case {
    const char* text;
    const char* tokens;
  };
  const Case cases[] = {
      {"set rowcount 0select", "W:set W:rowcount N:0 W:select $ "},
      {"'it''s' N'x'", "T:it's T:x $ "},
      {"''''", "T:' $ "},
      {"viduzezad2..groupasset", "W:viduzezad2 . . W:groupasset $ "},
      {"departmentinfo(nolock)", "W:departmentinfo ( W:nolock ) $ "},
      {"@I=@@ERROR", "V:@i = S:@@error $ "},
      {"1.5E+15 .5 12. 2else 0x", "N:1.5E+15 N:.5 N:12. N:2 W:else N:0 W:x $ "},
      {"a<>b!=c<=d>=e!<f", "W:a <> W:b != W:c <= W:d >= W:e !< W:f $ "},
      {"[order] \"x y\"", "W:order W:x y $ "},
      {"\t\ta -300", "W:a - N:300 $ "},
  };
  // The second case shows a doubled quote read back as one quote and the N prefix dropped from the
  // literal's text.
  for (const Case& c : cases) EXPECT_EQ(Kinds(Tokenize(c.text)), c.tokens) << c.text;
}

TEST(Lexer, RecordsWhereEachTokenLiesAndNumbersTheLiterals) {
  const std::vector<Token> tokens = Tokenize("x=N'a''b'+12 [Q]");
  struct Expected {
    std::size_t offset, size;
    int literal;
    const char* lower;
  };
  // Traced from "x=N'a''b'+12 [Q]": N'a''b' starts at offset 2 with size 7 (N, quote, a, two
  // quotes, b, quote) and is literal 0. The 12 at offset 10 is literal 1. [Q] covers offsets 13 to
  // 15 with lower "q". End sits at 16 with size 0, and every non-literal token has -1.
  const Expected expected[] = {{0, 1, -1, "x"}, {1, 1, -1, ""}, {2, 7, 0, ""}, {9, 1, -1, ""},
                               {10, 2, 1, ""}, {13, 3, -1, "q"}, {16, 0, -1, ""}};
  ASSERT_EQ(tokens.size(), std::size(expected));
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    EXPECT_EQ(tokens[i].offset, expected[i].offset) << i;
    EXPECT_EQ(tokens[i].size, expected[i].size) << i;
    EXPECT_EQ(tokens[i].literal, expected[i].literal) << i;
    EXPECT_EQ(tokens[i].lower, expected[i].lower) << i;
  }
}

TEST(Lexer, RefusesWhatNoTextHolds) {
  for (const char* text : {"select 'a", "select 1; select 2", "update t set a = a --300",
                           "select /* x */ 1", "select #t", "select @", "select [a"}) {
    EXPECT_THROW(Tokenize(text), Error) << text;
  }
  // The array holds a NUL inside a quote. Passing sizeof minus one keeps every byte after it in
  // the view, so the tokenizer sees the whole text and must refuse it.
  const char withNul[] = "select 'a\0'; drop table t --'";
  EXPECT_THROW(Tokenize(std::string_view(withNul, sizeof withNul - 1)), Error);
}

TEST(Lexer, FindsStackedAndCommentedSqlOnlyOutsideLiterals) {
  EXPECT_FALSE(FindForbidden("select a = 'x;--/*''; drop' from t"));
  EXPECT_TRUE(FindForbidden("select 1; drop table t"));
  EXPECT_TRUE(FindForbidden("update t set a = a --300 where b = 1"));
  EXPECT_TRUE(FindForbidden("select 'a' /* c */"));
  EXPECT_TRUE(FindForbidden("select 'it''s';"));
  EXPECT_EQ(*FindForbidden("x --"), "comment '--' at offset 2");
}

}  // namespace
}  // namespace lum::tsql
