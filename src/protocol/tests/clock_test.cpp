/*
 * Tests how TodayInt and NowTimeInt take the date and time from the kClockVariable environment
 * variable. The fixture saves the variable before each test and afterwards restores it or unsets
 * it, so no test leaks its setting.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "protocol/clock.h"
#include "protocol/error.h"

namespace lum {
namespace {

class ClockTest : public ::testing::Test {
 protected:
  ClockTest() {
    const char* v = std::getenv(kClockVariable);
    saved_ = v ? v : "";
    had_ = v != nullptr;
  }
  ~ClockTest() override {
    if (had_)
      setenv(kClockVariable, saved_.c_str(), 1);
    else
      unsetenv(kClockVariable);
  }
  std::string saved_;
  bool had_;
};

TEST_F(ClockTest, TheVariableSetsTodayAndTheTime) {
  setenv(kClockVariable, "20240229", 1);
  EXPECT_EQ(TodayInt(), 20240229);
  EXPECT_EQ(NowTimeInt(), 0);
  setenv(kClockVariable, "20250310093005", 1);
  EXPECT_EQ(TodayInt(), 20250310);
  EXPECT_EQ(NowTimeInt(), 93005);
  // An impossible day, a short string, letters and month 13 each throw.
  for (const char* bad : {"20250230", "2025031", "abcdefgh", "20251301"}) {
    setenv(kClockVariable, bad, 1);
    EXPECT_THROW(TodayInt(), Error) << bad;
  }
  unsetenv(kClockVariable);
  EXPECT_TRUE(IsRealDateInt(TodayInt()));
}

}  // namespace
}  // namespace lum
