/*
 * Tests host utilities: the date taken from LUM_TODAY, comma formatting of figures, lookups in
 * "key|text" item lists, and the message services. The recording service replays queued answers
 * and is installed only for its own scope. The console service writes lines and reads its answers
 * from streams.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host/lumutils.h"
#include "host/message_box.h"
#include "protocol/error.h"

namespace lum {
namespace {

TEST(HostUtils, DatesFollowTheOneClock) {
  // Saves and restores LUM_TODAY so the override to 20240229 does not leak into other tests.
  const char* old = std::getenv("LUM_TODAY");
  std::string saved = old ? old : "";
  setenv("LUM_TODAY", "20240229", 1);
  EXPECT_EQ(GetDate(), 20240229);
  if (old) setenv("LUM_TODAY", saved.c_str(), 1); else unsetenv("LUM_TODAY");
  EXPECT_EQ(IntToDate(20240229), "2024-02-29");
  // 2023 is not a leap year, so 29 February is rejected with Error.
  EXPECT_THROW(IntToDate(20230229), Error);
}

TEST(HostUtils, CommaFigures) {
  EXPECT_EQ(FloatAsComma(1234567.891), "1,234,567.89");
  EXPECT_EQ(FloatAsComma(-1234.5, 3), "-1,234.500");
  // -0.001 rounds to zero and prints without a minus sign.
  EXPECT_EQ(FloatAsComma(-0.001), "0.00");
  // With no decimals, 999.5 rounds up to 1000, which gains a separator.
  EXPECT_EQ(FloatAsComma(999.5, 0), "1,000");
  EXPECT_EQ(IntAsComma(-1234567), "-1,234,567");
  EXPECT_EQ(IntAsComma(999), "999");
  EXPECT_EQ(CommaTrim(" 1,234.50 "), "1234.50");
  EXPECT_EQ(FloatToCCurrency(10000.05), "壹万元零伍分");
}

TEST(HostUtils, ItemTexts) {
  std::vector<std::string> items = {"1|上海", "10|深圳", "2"};
  // Matching uses the part before '|', so "10" finds the second item, while the whole text "1|上海"
  // finds nothing.
  EXPECT_EQ(GetIndexByStr(items, "10"), 1);
  EXPECT_EQ(GetIndexByStr(items, "2"), 2);
  EXPECT_EQ(GetIndexByStr(items, "1|上海"), -1);
  EXPECT_EQ(GetIndexByStr(items, "3"), -1);
  // Columns count from zero, so column 2 of "a|b|c" is "c".
  EXPECT_EQ(GetCol("a|b|c", 2, '|'), "c");
  EXPECT_EQ(SelectStr(false, "a", "b"), "b");
}

TEST(MessageService, RecordingScriptsAnswersAndRestoresTheService) {
  TMessageService* before = &Messages();
  {
    TRecordingMessages messages;
    messages.Answer(MsgResult::Yes);
    EXPECT_TRUE(AskYesNo("确认转帐吗？"));
    EXPECT_FALSE(AskYesNo("再次确认？"));  // nothing queued: No
    messages.Answer(MsgResult::Ok);
    EXPECT_TRUE(AskOkCancel("继续？"));
    ShowErrorBox("余额不足");
    // Four entries: three questions and the error box.
    ASSERT_EQ(messages.Entries().size(), 4u);
    EXPECT_EQ(messages.Entries()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(messages.Entries()[2].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(messages.Entries()[3].kind, MsgKind::Error);
    EXPECT_EQ(&Messages(), &messages);
  }
  // Leaving the scope puts back the service that was active before.
  EXPECT_EQ(&Messages(), before);
}

TEST(MessageService, ConsoleWritesLinesAndReadsAnswers) {
  std::istringstream in("y\nn\n");
  std::ostringstream out;
  TConsoleMessages console(in, out);
  EXPECT_EQ(console.Show(MsgKind::Question, "确认？", MsgButtons::YesNo, ""), MsgResult::Yes);
  // The second input line "n" answers OkCancel as Cancel.
  EXPECT_EQ(console.Show(MsgKind::Question, "确认？", MsgButtons::OkCancel, ""), MsgResult::Cancel);
  // With the input exhausted, a YesNo question reads as No.
  EXPECT_EQ(console.Show(MsgKind::Question, "确认？", MsgButtons::YesNo, ""), MsgResult::No);  // end of input
  EXPECT_EQ(console.Show(MsgKind::Error, "出错了", MsgButtons::Ok, "标题"), MsgResult::Ok);
  EXPECT_NE(out.str().find("[错误] 标题: 出错了\n"), std::string::npos);
}

}  // namespace
}  // namespace lum
