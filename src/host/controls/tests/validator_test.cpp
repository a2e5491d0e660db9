/*
 * Tests TValidator without widgets. Script's hooks append to a log, so the order of built-in
 * check, refusal, OnValidate and OnExit can be compared step by step. builtIn and accept set each
 * step's outcome. inHandler lets the OnValidate hook call back into the same validator while a
 * leave runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/controls/validator.h"

namespace lum {
namespace {

// Hooks that log what ran; the built-in message and the handler's answer
// are set per step.
struct Script {
  std::vector<std::string> log;
  std::string builtIn;
  bool accept = true;
  std::function<void()> inHandler;

  TValidator::Hooks Hooks() {
    TValidator::Hooks h;
    h.BuiltIn = [this] {
      log.push_back("builtin");
      return builtIn;
    };
    h.Refuse = [this](const std::string& m) { log.push_back("refuse:" + m); };
    h.OnValidate = [this](bool& a) {
      log.push_back("validate");
      if (inHandler) inHandler();
      a = accept;
    };
    h.OnExit = [this] { log.push_back("exit"); };
    return h;
  }
};

using Log = std::vector<std::string>;

TEST(Validator, LeaveRunsBuiltInThenHandlerThenExit) {
  TValidator v;
  Script s;
  s.builtIn = "数量不能为空！";
  // A new validator is pending, so its first leave runs the built-in check. A non-empty message
  // refuses before OnValidate is reached.
  EXPECT_FALSE(v.Leave(s.Hooks()));
  EXPECT_EQ(s.log, (Log{"builtin", "refuse:数量不能为空！"}));

  s.log.clear();
  s.builtIn.clear();
  s.accept = false;
  // A handler refusal runs no OnExit and leaves the value pending.
  EXPECT_FALSE(v.Leave(s.Hooks()));
  EXPECT_EQ(s.log, (Log{"builtin", "validate"}));
  EXPECT_TRUE(v.Pending());

  s.log.clear();
  s.accept = true;
  EXPECT_TRUE(v.Leave(s.Hooks()));
  EXPECT_EQ(s.log, (Log{"builtin", "validate", "exit"}));
  EXPECT_FALSE(v.Pending());
}

TEST(Validator, AcceptedUnchangedIsNotValidatedAgainUntilChangedOrReset) {
  TValidator v;
  Script s;
  ASSERT_TRUE(v.Leave(s.Hooks()));
  s.log.clear();
  // Accepted and unchanged, the second leave skips both checks and runs only OnExit.
  EXPECT_TRUE(v.Leave(s.Hooks()));
  EXPECT_EQ(s.log, (Log{"exit"}));

  // Changed and Reset each make the value pending again, so every check runs once more.
  for (auto make_pending : {+[](TValidator& x) { x.Changed(); }, +[](TValidator& x) { x.Reset(); }}) {
    make_pending(v);
    s.log.clear();
    EXPECT_TRUE(v.Leave(s.Hooks()));
    EXPECT_EQ(s.log, (Log{"builtin", "validate", "exit"}));
  }
}

TEST(Validator, ChangesByOwnHandlerDoNotReopenButResetDoes) {
  TValidator v;
  Script s;
  // Changed inside the handler is ignored because the leave is running. A Reset inside it survives
  // the acceptance.
  s.inHandler = [&] { v.Changed(); };
  ASSERT_TRUE(v.Leave(s.Hooks()));
  EXPECT_FALSE(v.Pending());

  v.Changed();
  s.inHandler = [&] { v.Reset(); };
  ASSERT_TRUE(v.Leave(s.Hooks()));
  EXPECT_TRUE(v.Pending());
}

TEST(Validator, NoLeaveStartsWhileOneRuns) {
  TValidator v;
  Script s;
  bool nested = true;
  s.inHandler = [&] {
    Script inner;
    // Nested Leave and Check must both return false and log nothing for nested to stay false.
    nested = v.Leave(inner.Hooks()) || v.Check(inner.Hooks()) || !inner.log.empty();
  };
  ASSERT_TRUE(v.Leave(s.Hooks()));
  EXPECT_FALSE(nested);
  EXPECT_EQ(s.log, (Log{"builtin", "validate", "exit"}));
}

TEST(Validator, CheckRunsOnlyTheBuiltInPendingOrNot) {
  TValidator v;
  Script s;
  // After an accepted leave the value is not pending, yet Check still runs the built-in check and
  // refuses.
  ASSERT_TRUE(v.Leave(s.Hooks()));
  s.log.clear();
  s.builtIn = "超出范围";
  EXPECT_FALSE(v.Check(s.Hooks()));
  EXPECT_EQ(s.log, (Log{"builtin", "refuse:超出范围"}));
}

}  // namespace
}  // namespace lum
