// The review of cash bookings against the middleware on a fresh demo
// database: the dialog's operator check and the checks after its OK.
#include <gtest/gtest.h>

#include <QTest>

#include "middleware_fixture.h"
#include "module/windows/cash/fund_cq_check.h"
#include "module/windows/tests/window_test_support.h"

namespace lum {
namespace {

TEST(FundCQCheckSql, PasswordTextMatchesTheCorpusAndIsQuoted) {
  auto corpus = testing::ReadCorpus();
  EXPECT_EQ(ReviewPasswordSql(1002, "135790"), corpus["review_password_check"]);
  EXPECT_NE(ReviewPasswordSql(1002, "1' or '1'='1").find("'1'' or ''1''=''1'"), std::string::npos);
}

class FundCQCheck : public ::testing::Test {
 protected:
  FundCQCheck() : h(mw.Port()) {}

  // Queues a dialog answer: the code and the password typed (the code set
  // while the focus is on the password, so that only OK's checks run), OK.
  void Answer(const std::string& code, const std::string& password) {
    dialogs.Answer([this, code, password](TLumDialog& d) {
      auto& check = dynamic_cast<TfrmFundCQCheck&>(d);
      check.LumedtPass->setFocus(Qt::OtherFocusReason);
      check.LumedtOpCode->SetText(code);
      check.LumedtPass->SetText(password);
      QTest::mouseClick(check.btnOK, Qt::LeftButton);
      lastPassword = &check;
    });
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  TScriptedDialogs dialogs;
  TfrmFundCQCheck* lastPassword = nullptr;
};

// Every refusal stops the review with its message; only a right reviewer
// with the right password passes. The password never stays in the dialog.
TEST_F(FundCQCheck, ReviewRefusesAndPasses) {
  // A reviewer is an operator of the sender's branch (a signed-on operator's
  // list holds no other), so 2001 without the review right joins branch 1.
  mw.Prepare("update viduzezad2..operators set l_branch_id = 1 where l_op_code = 2001");
  const struct {
    const char *code, *password, *message;
  } cases[] = {
      {"1001", "1001", "资金复核功能不能复核自己"},
      {"2001", "2001", "该柜员没有复核权限"},
      {"1002", "135791", "复核柜员1002密码不正确"},
      {"1009", "1009", "柜员[1009]状态[注销]不正常!"},
      {"8888", "8888", "柜员[8888]不允许复核!"},
      {"4321", "1", "柜员[4321]不存在!"},
  };
  for (const auto& c : cases) {
    h.messages.Clear();
    Answer(c.code, c.password);
    std::int32_t reviewer = -1;
    std::string prefix = "x";
    EXPECT_FALSE(RunCashReview(reviewer, prefix)) << c.code;
    EXPECT_EQ(reviewer, 0);
    EXPECT_EQ(prefix, "");
    EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{c.message}) << c.code;
    ASSERT_NE(lastPassword, nullptr);
    EXPECT_EQ(lastPassword->LumedtPass->Text(), "");
  }

  h.messages.Clear();
  Answer("1002", "135790");
  std::int32_t reviewer = 0;
  std::string prefix;
  EXPECT_TRUE(RunCashReview(reviewer, prefix));
  EXPECT_TRUE(h.messages.Texts().empty());
  EXPECT_EQ(reviewer, 1002);
  EXPECT_EQ(prefix, "复核柜员1002:");

  // Cancel stops without a message.
  dialogs.Answer([](TLumDialog& d) { d.CloseWith(TModalResult::Cancel); });
  EXPECT_FALSE(RunCashReview(reviewer, prefix));
  EXPECT_TRUE(h.messages.Texts().empty());
  EXPECT_EQ(dialogs.Captions().back(), "操作员复核");
}

// Leaving the code shows name and status, or refuses with a warning.
TEST_F(FundCQCheck, TheCodeIsCheckedWhenLeft) {
  TfrmFundCQCheck dialog;
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  testing::Type(dialog.LumedtOpCode, "1002");
  EXPECT_EQ(dialog.stOpName->Caption(), "复核员甲");
  EXPECT_EQ(dialog.stOpStatus->Caption(), "正常");
  EXPECT_TRUE(h.messages.Texts().empty());
  testing::Type(dialog.LumedtOpCode, "1009");
  EXPECT_EQ(dialog.stOpStatus->Caption(), "注销");
  ASSERT_EQ(h.messages.Entries().size(), 1u);
  EXPECT_EQ(h.messages.Entries()[0].kind, MsgKind::Warning);
  EXPECT_EQ(h.messages.Entries()[0].text, "柜员[1009]状态[注销]不正常!");
  EXPECT_TRUE(dialog.LumedtOpCode->hasFocus());
}

// No row, no l_ok field or a failed call is a wrong password.
TEST_F(FundCQCheck, OnlyAnAnswerOfZeroIsARightPassword) {
  EXPECT_TRUE(ReviewPasswordRight(1002, "135790"));
  EXPECT_FALSE(ReviewPasswordRight(1002, "0"));
  EXPECT_FALSE(ReviewPasswordRight(4321, "0"));
}

}  // namespace
}  // namespace lum
