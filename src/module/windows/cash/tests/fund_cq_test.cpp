// The deposit and withdrawal window against the middleware on a fresh demo
// database: review, overdraft and depository rules, bookings on the account
// shown, the journal and the cash voucher.
#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

#include "host/controls/grid/treelist.h"
#include "host/lumutils.h"
#include "middleware/db/database.h"
#include "middleware/db/sql.h"
#include "middleware_fixture.h"
#include "module/util/report/lum_printer.h"
#include "module/util/report/report_prt.h"
#include "module/windows/cash/fund_cq.h"
#include "module/windows/cash/fund_cq_check.h"
#include "module/windows/tests/window_test_support.h"
#include "protocol/number.h"

namespace lum {
namespace {

using testing::TRow;

TEST(FundCQSql, TextsMatchTheCorpus) {
  auto corpus = testing::ReadCorpus();
  EXPECT_EQ(BankDepositorySql(10003), corpus["bank_depository_test"]);
  EXPECT_EQ(CashVoucherSql(1, 10001), corpus["cash_voucher"]);
  TdxTreeList grid;
  TCashJournalQuery q;
  q.opCode = 1001;
  q.today = q.from = q.to = 20250110;
  SetCashJournalQuery(grid, q);
  EXPECT_EQ(grid.QueryText(), corpus["cash_journal_today"]);
  q.from = 20250102;
  q.to = 20250108;
  q.accounts = "10016,10022";
  q.flags = "20300,20301";
  q.ownOnly = true;
  SetCashJournalQuery(grid, q);
  EXPECT_EQ(grid.QueryText(), corpus["cash_journal_history"]);
  q.accounts = "10016) or (1=1";
  EXPECT_THROW(SetCashJournalQuery(grid, q), Error);
}

// The layout is checked before anything is printed.
TEST(FundCQVoucher, LayoutRefusals) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("uservouczc.ini").toStdString();
  const struct {
    const char* ini;
    const char* refusal;
  } cases[] = {
      {"[XJCQ]\nCount=2\nL1=a\nL2=b\n", ""},
      {"[XJCQ]\nCount=zwei\nL1=a\n", "读取打印功能项数目出错！(zwei)"},
      {"[OTHER]\nCount=1\n", "读取打印功能项数目出错！()"},
      {"[XJCQ]\nCount=3\nL1=a\nL3=c\n", "配置文件中找不到配置字段：L2"},
  };
  for (const auto& c : cases) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.ini);
    file.close();
    EXPECT_EQ(CashVoucherLayoutRefusal(TReportPrt(path)), c.refusal) << c.ini;
  }
}

class FundCQ : public ::testing::Test {
 protected:
  FundCQ() : h(mw.Port()) {
    // Most cases book without review and voucher; the cases that need them
    // turn them on.
    SetSwitch(1, 9, false);
    SetSwitch(1, 13, false);
    LumPrinter().SetOutputFile(dir.filePath("voucher.pdf"));
    form = new TfrmFundCQ;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  ~FundCQ() override {
    delete form;
    LumPrinter().SetOutputFile({});
  }

  void Exec(const std::string& sql) {
    if (!db) db = std::make_unique<mwdb::Database>(mwdb::Database::Open(mw.Dir()));
    mwdb::Exec(db->Handle(), sql);
  }
  // Sets a system-wide switch in the books and makes the host read the
  // switches again.
  void SetSwitch(int key, int value, bool on) {
    Exec("update viduzezad2__switchset set c_status = '" + std::string(on ? "1" : "0") + "' where l_key = " +
         std::to_string(key) + " and l_value = " + std::to_string(value));
    h.refs->Switches.Loaded = false;
    h.refs->Switches.Items.clear();
  }
  // Chooses project, account and flag and types the amount, each left as
  // the operator does.
  void Fill(const std::string& project, const std::string& account, const std::string& flag,
            const std::string& amount) {
    testing::Choose(form->cboProject, project);
    testing::Choose(form->cboWorkgroup, account);
    testing::Choose(form->cboDirect, flag);
    testing::Type(form->edtAmount, amount);
  }
  void Book() { QTest::mouseClick(form->LumBitBtn1, Qt::LeftButton); }
  int Sent(std::int32_t functionNo) const {
    int n = 0;
    for (const auto& r : h.sent) n += r.functionNo == functionNo;
    return n;
  }
  double Available() const { return ParseDouble(RemoveCommas(form->stxtEnableBala->Caption())).value(); }
  std::string Balance(const std::string& account) {
    return testing::Rows("select en_current_balance from viduzezad2..groupasset where l_workgroup_id = " +
                         account)[0]
        .at("en_current_balance");
  }
  // Queues the review dialog's answer.
  void Review(const std::string& code, const std::string& password) {
    dialogs.Answer([code, password](TLumDialog& d) {
      auto& check = dynamic_cast<TfrmFundCQCheck&>(d);
      check.LumedtPass->setFocus(Qt::OtherFocusReason);
      check.LumedtOpCode->SetText(code);
      check.LumedtPass->SetText(password);
      QTest::mouseClick(check.btnOK, Qt::LeftButton);
    });
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  std::unique_ptr<mwdb::Database> db;
  TScriptedDialogs dialogs;
  QTemporaryDir dir;
  QPointer<TfrmFundCQ> form;
};

TEST_F(FundCQ, OpensWithFlagsRemarksAndTodaysJournal) {
  EXPECT_EQ(form->Caption(), "帐号资金存取");
  EXPECT_EQ(form->cboDirect->Items(), CashBusinessFlags());
  EXPECT_EQ(form->chkBusinFlag->Items(), CashBusinessFlags());
  EXPECT_EQ(form->cboDirect->GetAsString(), "20300");
  EXPECT_EQ(form->edtAmount->Text(), "0");
  const std::string today = std::to_string(GetDate());
  EXPECT_EQ(form->LumEdit1->Text(), today);
  EXPECT_EQ(form->lumcboremark->Items().front(), "1|客户存入资金");
  form->lumcboremark->SetItemIndex(1);
  form->lumcboremarkChange(form->lumcboremark);
  EXPECT_EQ(form->edtSummary->Text(), "2客户提取资金");
  // The corpus text is of the day 20250110.
  std::string journal = testing::ReadCorpus()["cash_journal_today"];
  journal.replace(journal.find("20250110"), 8, today);
  EXPECT_EQ(form->dxTlZJCQPrint->QueryText(), journal);
  EXPECT_TRUE(h.messages.Texts().empty());
}

// Each failed review step stops with its message before any booking; the
// right reviewer books with the review prefix.
TEST_F(FundCQ, ReviewStopsBeforeBooking) {
  SetSwitch(1, 9, true);
  // A reviewer is an operator of the sender's branch (a signed-on operator's
  // list holds no other), so 2001 without the review right joins branch 1.
  mw.Prepare("update viduzezad2..operators set l_branch_id = 1 where l_op_code = 2001");
  Fill("11", "10001", "20300", "10");
  const struct {
    const char *code, *password, *message;
  } cases[] = {
      {"1001", "1001", "资金复核功能不能复核自己"},      {"2001", "2001", "该柜员没有复核权限"},
      {"1002", "135791", "复核柜员1002密码不正确"},     {"1009", "1009", "柜员[1009]状态[注销]不正常!"},
      {"8888", "8888", "柜员[8888]不允许复核!"},        {"4321", "1", "柜员[4321]不存在!"},
  };
  for (const auto& c : cases) {
    h.messages.Clear();
    Review(c.code, c.password);
    Book();
    EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{c.message}) << c.code;
    EXPECT_EQ(Sent(6356), 0) << c.code;
  }
  h.messages.Clear();
  Review("1002", "135790");
  Book();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"操作成功！"});
  const TRow sent = testing::LastRequest(h, 6356);
  EXPECT_EQ(sent.at("vc_remark"), "复核柜员1002:");
  EXPECT_EQ(sent.at("l_insert_flag"), "1");
  EXPECT_EQ(sent.at("en_occur_balance"), "10.00");
  EXPECT_EQ(form->ReviewerCode(), 1002);
}

// A withdrawal up to 0.005 above the available cash is not tested; above
// it the switch decides between a question and a refusal.
TEST_F(FundCQ, OverdraftFollowsTheSwitch) {
  Fill("11", "10001", "20301", "1");
  const double available = Available();
  h.messages.Clear();
  testing::Type(form->edtAmount, FormatFixed(available + 0.005, 3));
  EXPECT_TRUE(h.messages.Texts().empty());

  testing::Type(form->edtAmount, FormatFixed(available + 0.006, 3));
  EXPECT_EQ(h.messages.Texts(),
            std::vector<std::string>{"资金发生额大于资金余额，系统开关控制资金余额不能变成负数!"});
  EXPECT_TRUE(form->edtAmount->hasFocus());

  SetSwitch(1, 15, true);
  h.messages.Clear();
  h.messages.Answer(MsgResult::No);
  testing::Type(form->edtAmount, "5000000");
  EXPECT_EQ(h.messages.Texts(),
            std::vector<std::string>{"资金发生额大于资金余额，将使资金余额变成负数，确认该操作吗？"});
  EXPECT_TRUE(form->edtAmount->hasFocus());
  h.messages.Clear();
  h.messages.Answer(MsgResult::Yes);
  testing::Type(form->edtAmount, "5000000");
  Book();
  EXPECT_EQ(h.messages.Texts().back(), "操作成功！");
  EXPECT_LT(std::stod(Balance("10001")), 0);

  // Increasing flags are never tested.
  SetSwitch(1, 15, false);
  h.messages.Clear();
  testing::Choose(form->cboDirect, "20300");
  testing::Type(form->edtAmount, "99999999");
  EXPECT_TRUE(h.messages.Texts().empty());
}

// With the depository switch off only the branch fee books on a "Q"
// account; an amount that is no number is refused.
TEST_F(FundCQ, DepositoryAccountsTakeOnlyTheBranchFee) {
  SetSwitch(4, 21, false);
  Fill("13", "10003", "20300", "5");
  Book();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"三方存管帐户不允许资金类操作,请确认！"});
  EXPECT_EQ(Sent(6356), 0);
  h.messages.Clear();
  Fill("13", "10003", "20323", "5");
  Book();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"操作成功！"});
  EXPECT_EQ(testing::LastRequest(h, 6356).at("l_busin_flag"), "20323");

  h.messages.Clear();
  testing::Type(form->edtAmount, "12a");
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"金额输入非法！"});
}

// After a booking the inputs are validated anew at the next one: the same
// account books again; a project whose first account is frozen is refused.
TEST_F(FundCQ, EveryBookingIsOnTheAccountShown) {
  Fill("11", "10007", "20300", "100");
  const std::string before = Balance("10007");
  Book();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"操作成功！"});
  EXPECT_EQ(form->edtAmount->Text(), "0");
  EXPECT_EQ(form->stxtEnableBala->Caption(), "");
  h.messages.Clear();
  testing::Type(form->edtAmount, "50");
  Book();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"操作成功！"});
  EXPECT_EQ(testing::LastRequest(h, 6356).at("l_workgroup_id"), "10007");
  EXPECT_EQ(testing::LastRequest(h, 6356).at("l_project_id"), "11");
  EXPECT_NEAR(std::stod(Balance("10007")) - std::stod(before), 150, 1e-6);
  // The journal shows both lines with names.
  ASSERT_GE(form->dxTlZJCQPrint->GetCount(), 2);
  const int last = form->dxTlZJCQPrint->GetCount() - 1;
  EXPECT_EQ(form->dxTlZJCQPrint->GetFieldByName(last, "l_busin_flag"), "增加资金");
  EXPECT_EQ(form->dxTlZJCQPrint->GetFieldByName(last, "l_op_code"), "演示员");
  EXPECT_EQ(form->dxTlZJCQPrint->GetFieldByName(last, "ml_workgroup_id"), "10007");
  EXPECT_FALSE(form->dxTlZJCQPrint->GetFieldByName(last, "vc_workgroup_name").empty());

  Exec("update viduzezad2__workgroup set c_workgroup_status = '2' where l_workgroup_id = 10002");
  h.messages.Clear();
  testing::Choose(form->cboProject, "12");
  const int sent = Sent(6356);
  Book();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"资金帐号状态为\"冻结\", 不允该业务操作!"});
  EXPECT_EQ(Sent(6356), sent);
  EXPECT_TRUE(form->cboWorkgroup->hasFocus());
}

// The flag gives the direction: an amount not above 0 is refused under
// every flag, when it is left and again at the booking.
TEST_F(FundCQ, AnAmountNotAboveZeroIsRefused) {
  const std::string before = Balance("10001");
  for (const char* flag : {"20300", "20301"}) {
    for (const char* amount : {"-100", "0", "0.004"}) {
      h.messages.Clear();
      Fill("11", "10001", flag, amount);
      EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"发生金额必须大于0"}) << flag << " " << amount;
      EXPECT_TRUE(form->edtAmount->hasFocus());
      h.messages.Clear();
      Book();
      EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"发生金额必须大于0"}) << flag << " " << amount;
    }
  }
  EXPECT_EQ(Sent(6356), 0);
  EXPECT_EQ(Balance("10001"), before);
}

// An amount beyond 发生金额's Max (an exponent text included) or beyond the
// currency range is refused at the edit: no echo, and the confirm sends
// nothing.
TEST_F(FundCQ, AnAmountBeyondTheRangeIsRefusedAtTheEdit) {
  const std::string before = Balance("10001");
  const struct {
    const char* amount;
    const char* shown;
  } cases[] = {{"1e20", "发生金额不能大于10000000000.01！"},
               {"10000000000.02", "发生金额不能大于10000000000.01！"},
               {"-1e20", "发生金额不能小于-922337203685477.5807！"}};
  for (const auto& c : cases) {
    h.messages.Clear();
    Fill("11", "10001", "20300", c.amount);
    EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{c.shown}) << c.amount;
    EXPECT_TRUE(form->edtAmount->hasFocus()) << c.amount;
    EXPECT_EQ(form->StaticText4->Caption(), "") << c.amount;
    h.messages.Clear();
    Book();
    EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{c.shown}) << c.amount;
  }
  EXPECT_EQ(Sent(6356), 0);
  EXPECT_EQ(Balance("10001"), before);
}

// An amount accepted under an increasing flag, or under an account with
// more cash, is tested again when the flag or the account changes before
// the booking: refused with 1/15 off, asked with it on.
TEST_F(FundCQ, AChangedFlagOrAccountTestsTheAmountAgain) {
  const std::string before = Balance("10001");
  Fill("11", "10001", "20301", "1");
  const std::string over = FormatFixed(Available() + 100, 2);
  Fill("11", "10001", "20300", over);
  EXPECT_TRUE(h.messages.Texts().empty());
  testing::Choose(form->cboDirect, "20301");
  h.messages.Clear();
  Book();
  EXPECT_EQ(h.messages.Texts(),
            std::vector<std::string>{"资金发生额大于资金余额，系统开关控制资金余额不能变成负数!"});
  EXPECT_TRUE(form->edtAmount->hasFocus());
  EXPECT_EQ(Sent(6356), 0);

  SetSwitch(1, 15, true);
  h.messages.Clear();
  h.messages.Answer(MsgResult::No);
  Book();
  EXPECT_EQ(h.messages.Texts(),
            std::vector<std::string>{"资金发生额大于资金余额，将使资金余额变成负数，确认该操作吗？"});
  EXPECT_EQ(Sent(6356), 0);
  EXPECT_EQ(Balance("10001"), before);
  SetSwitch(1, 15, false);

  // The account: an amount the richer account can give, booked on the
  // poorer one.
  Fill("11", "10007", "20301", "1");
  const double rich = Available();
  Fill("11", "10001", "20301", "1");
  const double poor = Available();
  const bool firstRicher = poor < rich;
  const std::string richer = firstRicher ? "10007" : "10001", poorer = firstRicher ? "10001" : "10007";
  ASSERT_GT(std::abs(rich - poor), 1);
  const std::string poorBefore = Balance(poorer);
  Fill("11", richer, "20301", FormatFixed(std::max(rich, poor), 2));
  testing::Choose(form->cboWorkgroup, poorer);
  h.messages.Clear();
  Book();
  EXPECT_EQ(h.messages.Texts(),
            std::vector<std::string>{"资金发生额大于资金余额，系统开关控制资金余额不能变成负数!"});
  EXPECT_EQ(Sent(6356), 0);
  EXPECT_EQ(Balance(poorer), poorBefore);
}

TEST_F(FundCQ, JournalOfHistoryWithTickedAccountsAndFlags) {
  auto tick = [](TLumCheckCombo* combo, const std::vector<std::string>& values) {
    const auto items = combo->Items();
    for (std::size_t i = 0; i < items.size(); ++i)
      for (const std::string& v : values)
        if (items[i].rfind(v + "|", 0) == 0) combo->SetChecked(static_cast<int>(i), true);
  };
  form->LumEdit1->SetText("20250102");
  form->LumEdit2->SetText("20250108");
  tick(form->chkGroup, {"10016", "10022"});
  tick(form->chkBusinFlag, {"20300", "20301"});
  form->cboOp->SelectValue("1");
  QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);
  EXPECT_EQ(form->dxTlZJCQPrint->QueryText(), testing::ReadCorpus()["cash_journal_history"]);
  const auto rows = testing::Rows(
      "select count(*) n from lumwinhis2..currents where l_workgroup_id in (10016,10022) and l_busin_flag in "
      "(20300,20301) and l_op_code = 1001 and l_date >= 20250102 and l_date <= 20250108");
  EXPECT_EQ(std::to_string(form->dxTlZJCQPrint->GetCount()), rows[0].at("n"));
  EXPECT_TRUE(h.messages.Texts().empty());
}

// The voucher after a reviewed withdrawal: the layout's lines with the
// booking's values, written to the printer's file.
TEST_F(FundCQ, ReviewedWithdrawalPrintsTheVoucher) {
  SetSwitch(1, 9, true);
  SetSwitch(1, 13, true);
  Fill("11", "10001", "20301", "1234.5");
  const double pre = Available();
  form->edtSummary->SetText("取现");
  Review("1002", "135790");
  Book();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"操作成功！"});
  ASSERT_TRUE(QFile::exists(dir.filePath("voucher.pdf")));
  ASSERT_GT(LumPrinter().PageCount(), 0);
  const QString page = LumPrinter().PageLines(0).join('\n');
  const auto has = [&](const std::string& text) { return page.contains(QString::fromStdString(text)); };
  EXPECT_TRUE(has("现金存取凭证"));
  EXPECT_TRUE(has("流水号")) << page.toStdString();
  EXPECT_TRUE(has(std::to_string(form->SerialNo())));
  EXPECT_TRUE(has("-1234.50"));
  EXPECT_TRUE(has(FormatFixed(pre, 2)));
  EXPECT_TRUE(has(FormatFixed(pre - 1234.5, 2)));
  EXPECT_TRUE(has("壹仟贰佰叁拾肆元伍角"));
  EXPECT_TRUE(has("取现"));
  EXPECT_TRUE(has("减少资金"));
  EXPECT_TRUE(has("1002"));
}

}  // namespace
}  // namespace lum
