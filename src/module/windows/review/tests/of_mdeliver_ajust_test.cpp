// The open-fund money confirmation against the middleware on a fresh demo
// database: the texts, which action takes which delivery, the settlements
// with their currents, the early redemption's replacement as a whole, and
// the confirmation of an order's money.
#include <gtest/gtest.h>

#include <QAction>
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QTest>

#include "host/controls/dialogs.h"
#include "host/message_box.h"
#include "middleware_fixture.h"
#include "module/business/business_calls.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/server/sql.h"
#include "module/windows/review/adjust_balance_set.h"
#include "module/windows/review/of_mdeliver_ajust.h"
#include "module/windows/review/tests/books_support.h"
#include "module/windows/tests/window_test_support.h"
#include "protocol/clock.h"

namespace lum {
namespace {

// The recording boxes, with a hook that runs on each box before it is
// answered (to change the books while a question is open).
class THookedMessages : public TMessageService {
 public:
  explicit THookedMessages(TRecordingMessages& recording) : recording_(recording) {
    previous_ = SetMessageService(this);
  }
  ~THookedMessages() override { SetMessageService(previous_); }
  MsgResult Show(MsgKind kind, const std::string& text, MsgButtons buttons, const std::string& caption) override {
    if (hook) hook(text);
    return recording_.Show(kind, text, buttons, caption);
  }
  std::function<void(const std::string&)> hook;

 private:
  TRecordingMessages& recording_;
  TMessageService* previous_;
};

// The corpus's sample delivery (an early redemption of 9,100 units).
TDelivery Sample() {
  TDelivery d;
  d.date = 20250109;
  d.project = 11;
  d.account = 10001;
  d.flag = 43130;
  d.department = 1;
  d.reportNo = 8001;
  d.holder = "F100000043";
  d.code = "160177";
  d.recordDate = 20250109;
  d.backDate = 20250110;
  d.entrustNo = 5002;
  d.businAmount = 9100;
  d.occurAmount = -9100;
  d.count = 1;
  d.direction = "4";
  d.businBalance = 13267.8;
  return d;
}

TEST(OfMdeliverSql, TextsMatchTheCorpus) {
  auto corpus = testing::ReadCorpus();
  const TDelivery d = Sample();
  EXPECT_EQ(DeliveryListSql(20250109, 11, 10001, 1001), corpus["delivery_list"]);
  EXPECT_EQ(DeliveryListSql(20250109, 0, 0, 1001), corpus["delivery_list_all"]);
  EXPECT_EQ(DeliveryRecordSql(d), corpus["delivery_record"]);
  EXPECT_EQ(DeliveryReductionSql(d, 100.5), corpus["delivery_reduction"]);
  EXPECT_EQ(DeliveryRemovalSql(d), corpus["delivery_removal"]);
  EXPECT_EQ(DeliveryReinsertSql(d, 13267.8), corpus["delivery_reinsert"]);
  EXPECT_EQ(TempCurrentsRemovalSql(d), corpus["tempcurrents_removal"]);
  EXPECT_EQ(DeliveryReplacementSql(d, 13267.8), corpus["delivery_replacement"]);
  EXPECT_EQ(DeliveryReplacementSql(d, 13267.8),
            FrameBatch(corpus["delivery_removal"] + " " + corpus["delivery_reinsert"] + " " +
                       corpus["tempcurrents_removal"]));
  // The order's project and account confine the status change to it.
  EXPECT_EQ(OrderStatusSql(1, 20250102, 20250110, 11, 10001),
            corpus["order_status_history"] + " and l_project_id = 11 and l_workgroup_id = 10001");
  EXPECT_EQ(OrderStatusSql(76, 20250110, 20250110, 11, 10001),
            corpus["order_status_today"] + " and l_project_id = 11 and l_workgroup_id = 10001");
  // A negative amount cannot turn the reduction into a comment.
  EXPECT_NE(DeliveryReductionSql(d, -300).find("en_occur_balance -(-300)"), std::string::npos);
  TDelivery quoted = d;
  quoted.code = "1' or '1'='1";
  EXPECT_NE(DeliveryRemovalSql(quoted).find("'1'' or ''1''=''1'"), std::string::npos);
}

TEST(OfMdeliverRules, EachActionTakesItsFlagsAndGeneratesItsCurrents) {
  const std::int32_t flags[] = {40093, 40096, 40097, 60015, 60055};
  const struct {
    const char* item;
    std::vector<std::int32_t> accepted;
  } table[] = {{"N4", {40096, 60015}}, {"N7", {60055}}, {"N1", {40096, 60015}},
               {"N3", {40093}},        {"N5", {40097}}, {"N2", {40093}}};
  for (const auto& row : table)
    for (std::int32_t flag : flags)
      EXPECT_EQ(Accepts(DeliveryAction(row.item), flag),
                std::find(row.accepted.begin(), row.accepted.end(), flag) != row.accepted.end())
          << row.item << " " << flag;
  auto currents = [](const char* item, std::int32_t flag) {
    std::vector<std::pair<std::int32_t, bool>> out;
    for (const auto& c : GeneratedCurrents(DeliveryAction(item), flag)) out.emplace_back(c.flag, c.withCode);
    return out;
  };
  using V = std::vector<std::pair<std::int32_t, bool>>;
  EXPECT_EQ(currents("N4", 40096), (V{{40086, true}}));
  EXPECT_EQ(currents("N4", 60015), (V{{60037, true}}));
  EXPECT_EQ(currents("N7", 60055), (V{{20300, true}, {60056, true}}));
  EXPECT_EQ(currents("N1", 60015), (V{{20300, false}, {60057, true}}));
  EXPECT_EQ(currents("N3", 40093), (V{{40099, true}}));
  EXPECT_EQ(currents("N2", 40093), (V{{40099, true}}));
  EXPECT_EQ(currents("N5", 40097), (V{{60054, true}}));
}

TEST(OfMdeliverRules, SettlementAmountsAndDepositKeys) {
  const struct {
    double amount, pending;
    const char* refusal;
  } amounts[] = {{300, 1000, ""},
                 {1000, 1000, ""},
                 {0.01, 1000, ""},
                 {0, 1000, "调整金额必须大于0！"},
                 {0.004, 1000, "调整金额必须大于0！"},
                 {-5, 1000, "调整金额必须大于0！"},
                 {1000.01, 1000, "调整金额不能大于发生金额【1000.00】！"},
                 {1, 0, "调整金额不能大于发生金额【0.00】！"}};
  for (const auto& c : amounts)
    EXPECT_EQ(SettlementAmountRefusal(c.amount, c.pending), c.refusal) << c.amount << " " << c.pending;

  // One key per settlement: the same again gives the same key; another
  // amount, or the delivery pending less after a first settlement, another.
  const TDelivery d = Sample();
  TDelivery later = d;
  later.amount -= 300;
  const std::string key = DepositKey(d, 300);
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(key, DepositKey(d, 300));
  EXPECT_NE(key, DepositKey(d, 200));
  EXPECT_NE(key, DepositKey(later, 300));
}

class OfMdeliver : public ::testing::Test {
 protected:
  OfMdeliver() : h(mw.Port()) { Open(); }
  ~OfMdeliver() override { delete form; }

  void Open() {
    delete form;
    form = new TfrmOfMdeliverAjust;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  std::vector<testing::TRow> Books(const std::string& sql) { return testing::BookRows(mw.Dir(), sql); }
  // The list row of the first delivery of `flag`; -1 without one.
  int RowOf(std::int32_t flag) {
    for (std::size_t i = 0; i < form->Deliveries().size(); ++i)
      if (form->Deliveries()[i].flag == flag) return static_cast<int>(i);
    return -1;
  }
  TDelivery Tick(std::int32_t flag) {
    const int row = RowOf(flag);
    EXPECT_GE(row, 0) << flag;
    form->lvMdeliverCurrent->SetChecked(row, true);
    return form->Deliveries()[static_cast<std::size_t>(row)];
  }
  std::string Key(const TDelivery& d) {
    return " where l_ls_date = " + std::to_string(d.date) + " and l_project_id = " + std::to_string(d.project) +
           " and l_workgroup_id = " + std::to_string(d.account) + " and l_report_no = " + std::to_string(d.reportNo);
  }
  std::vector<testing::TRow> Currents(const TDelivery& d) {
    return Books("select l_busin_flag, l_reserve, en_occur_balance, vc_stock_code, vc_remark from "
                 "viduzezad2__tempcurrents where l_project_id = " + std::to_string(d.project) +
                 " and l_workgroup_id = " + std::to_string(d.account) + " and l_reserve <> 60054 order by l_serial_no");
  }
  // Answers the amount dialog with `amount`, ticking "是否增加资金" when asked.
  void AnswerAmount(const std::string& amount, bool addMoney) {
    dialogs.Answer([amount, addMoney](TLumDialog& dialog) {
      auto& set = static_cast<TfrmAdjustBalanceSet&>(dialog);
      EXPECT_TRUE(set.chkUnfrozen->isVisibleTo(&set));
      set.edtBanace->SetText(amount);
      set.chkUnfrozen->setChecked(addMoney);
      QTest::mouseClick(set.btnOk, Qt::LeftButton);
    });
  }
  // An open-fund subscription of 5,000.00 of the business date awaiting its
  // money (order 900001), on the account of the demo's first such order.
  void AddOrder() {
    const auto order = Books("select * from lumwinhis2__entrusts where c_exchange_type = '4' and "
                             "c_entrust_direction = '3' and c_entrust_status = '7' order by l_entrust_serial_no");
    ASSERT_FALSE(order.empty());
    const auto& o = order[0];
    mw.Prepare("insert into viduzezad2..entrusts (l_date, l_entrust_serial_no, l_entrust_time, l_op_code, "
               "l_project_id, l_workgroup_id, vc_stockholder_id, vc_seat_no, c_exchange_type, vc_stock_code, "
               "c_entrust_direction, c_bs, l_entrust_amount, en_entrust_price, en_prefrozen_balance, "
               "l_business_amount, en_business_balance, c_entrust_status) values (" +
               std::to_string(TodayInt()) + ", 900001, 93000, 1001, " + o.at("l_project_id") + ", " +
               o.at("l_workgroup_id") + ", " + QuoteStr(o.at("vc_stockholder_id")) + ", '', '4', " +
               QuoteStr(o.at("vc_stock_code")) + ", '3', '1', 5000, 1, 5000, 0, 0, '7')");
  }
  // The deposits of a settlement of 300 on the delivery's account.
  std::size_t Deposits(const TDelivery& d) {
    return Books("select 1 from viduzezad2__currents where l_busin_flag = 20300 and en_occur_balance = 300 and "
                 "vc_summary = '认购部分退款' and l_workgroup_id = " + std::to_string(d.account))
        .size();
  }
  std::size_t Sent(std::int32_t functionNo) const {
    std::size_t n = 0;
    for (const auto& r : h.sent) n += r.functionNo == functionNo;
    return n;
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  TScriptedDialogs dialogs;
  QPointer<TfrmOfMdeliverAjust> form;
};

TEST_F(OfMdeliver, OpensOnTheDaysDeliveriesOfEveryFlag) {
  EXPECT_EQ(form->cboProject->GetAsString(), "0");
  EXPECT_EQ(form->edtOccurDate->Text(), std::to_string(TodayInt()));
  for (std::int32_t flag : {40096, 60015, 60055, 40093, 40097}) EXPECT_GE(RowOf(flag), 0) << flag;
  EXPECT_EQ(form->lvMdeliverCurrent->Text(0, 0), std::to_string(TodayInt()));
  EXPECT_EQ(form->dxTLEntrusts->ColumnCount() > 30, true);
  EXPECT_TRUE(h.messages.Texts().empty()) << h.messages.Texts()[0];

  // A project lists its accounts; "全部" only itself.
  const std::string project = std::to_string(form->Deliveries()[0].project);
  testing::Choose(form->cboProject, project);
  EXPECT_NE(form->cboGroup->GetAsString(), "0");
  testing::Choose(form->cboProject, "0");
  EXPECT_EQ(form->cboGroup->Items(), std::vector<std::string>{"0|全部"});
}

// "全部" lists only deliveries whose project AND account the operator may
// operate: one whose account right is gone, and one whose project right is
// gone, are no longer listed.
TEST_F(OfMdeliver, AllMeansTheOperatorsProjectsAndAccounts) {
  const TDelivery noAccount = form->Deliveries()[static_cast<std::size_t>(RowOf(60055))];
  std::optional<TDelivery> noProject;
  for (const TDelivery& d : form->Deliveries())
    if (d.project != noAccount.project && d.account != noAccount.account) noProject = d;
  testing::BookExec(mw.Dir(), "delete from viduzezad2__opworkgroups where l_op_code = 1001 and l_workgroup_id = " +
                                  std::to_string(noAccount.account));
  if (noProject)
    testing::BookExec(mw.Dir(), "delete from viduzezad2__opprojects where l_op_code = 1001 and l_project_id = " +
                                    std::to_string(noProject->project));
  form->LumBitBtn3->OnClick(form->LumBitBtn3);
  const auto settleable =
      Books("select a.l_report_no from viduzezad2__mdeliver a where a.l_ls_date = " + std::to_string(TodayInt()) +
            " and a.l_project_id in (select l_project_id from viduzezad2__opprojects where l_op_code = 1001)"
            " and a.l_workgroup_id in (select l_workgroup_id from viduzezad2__opworkgroups where l_op_code = 1001)");
  ASSERT_FALSE(settleable.empty());
  EXPECT_EQ(form->Deliveries().size(), settleable.size());
  for (const TDelivery& d : form->Deliveries()) {
    EXPECT_NE(d.account, noAccount.account);
    if (noProject) {
      EXPECT_NE(d.project, noProject->project);
    }
  }
}

TEST_F(OfMdeliver, AMismatchedOrMissingTickSendsNothing) {
  form->N4->trigger();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"您没有选中任何记录，请确认！"});
  h.messages.Clear();
  Tick(40096);
  Tick(40093);  // N4 takes 40096 but not 40093: nothing at all is sent
  const std::size_t before = h.sent.size();
  form->N4->trigger();
  ASSERT_EQ(h.messages.Entries().size(), 1u);
  EXPECT_EQ(h.messages.Entries()[0].kind, MsgKind::Error);
  EXPECT_EQ(h.messages.Texts()[0], "您选择的业务类型和你的操作类型不符！请确认！");
  EXPECT_EQ(h.sent.size(), before);
}

// A refund of 300 on 1,000 leaves 700, books the 300 and generates the two
// currents of 300; the list is read again.
TEST_F(OfMdeliver, APartialRefundAfterConfirmation) {
  const TDelivery d = Tick(60055);
  ASSERT_DOUBLE_EQ(d.amount, 1000);
  AnswerAmount("300", true);
  form->N7->trigger();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"开基辅助流水调整完成"});
  EXPECT_DOUBLE_EQ(std::stod(Books("select en_occur_balance from viduzezad2__mdeliver" + Key(d))[0].at(
                       "en_occur_balance")),
                   700);
  const auto currents = Currents(d);
  ASSERT_EQ(currents.size(), 2u);
  EXPECT_EQ(currents[0].at("l_busin_flag"), "20300");
  EXPECT_EQ(currents[1].at("l_busin_flag"), "60056");
  for (const auto& c : currents) {
    EXPECT_DOUBLE_EQ(std::stod(c.at("en_occur_balance")), 300);
    EXPECT_EQ(c.at("vc_stock_code"), d.code);
    EXPECT_EQ(c.at("vc_remark"), "银行余额划转生成流水");
  }
  EXPECT_EQ(Books("select 1 from viduzezad2__currents where l_busin_flag = 20300 and en_occur_balance = 300 and "
                  "vc_summary = '认购部分退款' and l_workgroup_id = " + std::to_string(d.account))
                .size(),
            1u);
  const auto sent = testing::LastRequest(h, 7804);
  EXPECT_EQ(sent.size(), 53u);  // version, operator and the 51 fields of a current
  EXPECT_EQ(sent.at("l_entrust_no"), std::to_string(d.reportNo));
  EXPECT_EQ(sent.at("l_reserve"), "60056");
  EXPECT_EQ(sent.count("vc_op_password"), 0u);
  EXPECT_EQ(form->lvMdeliverCurrent->Text(RowOf(60055), 7).substr(0, 3), "700");
}

// Without "是否增加资金" no cash moves; the refund before confirmation
// names no security in its 20300 current.
TEST_F(OfMdeliver, ARefundWithoutMoneyBooksNoCash) {
  const TDelivery d = Tick(60015);
  const std::size_t cash = Books("select 1 from viduzezad2__currents where l_busin_flag = 20300").size();
  AnswerAmount("500", false);
  form->N1->trigger();
  EXPECT_EQ(Sent(6356), 0u);
  EXPECT_EQ(Books("select 1 from viduzezad2__currents where l_busin_flag = 20300").size(), cash);
  const auto currents = Currents(d);
  ASSERT_EQ(currents.size(), 2u);
  EXPECT_EQ(currents[0].at("vc_stock_code"), "");
  EXPECT_EQ(currents[1].at("l_busin_flag"), "60057");
}

// The early redemption goes as one batch: a failing insert leaves the
// delivery and its currents; then the whole replacement.
TEST_F(OfMdeliver, AnEarlyRedemptionIsReplacedAsAWhole) {
  const TDelivery d = Tick(40097);
  const std::string early = "select l_busin_flag, en_occur_balance from viduzezad2__mdeliver where l_ls_date = " +
                            std::to_string(d.date) + " and l_report_no = " + std::to_string(d.reportNo);
  const std::string waiting = "select en_occur_balance from viduzezad2__tempcurrents where l_reserve = 60054 and "
                              "l_workgroup_id = " + std::to_string(d.account) + " and l_business_date = " +
                              std::to_string(d.date);
  ASSERT_EQ(Books(waiting).size(), 1u);
  testing::BookExec(mw.Dir(), "CREATE TRIGGER refuse_insert BEFORE INSERT ON viduzezad2__mdeliver "
                              "BEGIN SELECT RAISE(ABORT, 'insert refused'); END;");
  AnswerAmount("2800", false);
  h.messages.Answer(MsgResult::No);
  form->N5->trigger();
  ASSERT_EQ(h.messages.Texts().size(), 2u);
  EXPECT_NE(h.messages.Texts()[0].find("insert refused"), std::string::npos);
  EXPECT_EQ(h.messages.Texts()[1].rfind("该比业务调整失败,项目编号【", 0), 0u);
  EXPECT_EQ(Books(early).at(0).at("l_busin_flag"), "40097");
  EXPECT_EQ(Books(waiting).size(), 1u);
  EXPECT_EQ(Sent(7804), 0u);

  testing::BookExec(mw.Dir(), "DROP TRIGGER refuse_insert");
  h.messages.Clear();
  form->lvMdeliverCurrent->SetChecked(RowOf(40097), true);
  AnswerAmount("2800", false);
  form->N5->trigger();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"开基辅助流水调整完成"});
  const auto replaced = Books(early);
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(replaced[0].at("l_busin_flag"), "60054");
  EXPECT_DOUBLE_EQ(std::stod(replaced[0].at("en_occur_balance")), 2800);
  const auto generated = Books(waiting);
  ASSERT_EQ(generated.size(), 1u);  // the old current removed, the new one generated
  EXPECT_DOUBLE_EQ(std::stod(generated[0].at("en_occur_balance")), 2800);
}

// The amount dialog keeps a refused amount on the screen: not above 0, or
// above what the delivery still waits for; then 300 goes through once.
TEST_F(OfMdeliver, TheAmountDialogRefusesNothingAndMoreThanPending) {
  const TDelivery d = Tick(60055);
  ASSERT_DOUBLE_EQ(d.amount, 1000);
  dialogs.Answer([this](TLumDialog& dialog) {
    auto& set = static_cast<TfrmAdjustBalanceSet&>(dialog);
    for (const char* amount : {"0", "-5", "1000.01", "300"}) {
      set.edtBanace->SetText(amount);
      QTest::mouseClick(set.btnOk, Qt::LeftButton);
      EXPECT_EQ(dialog.Result() == TModalResult::Ok, std::string(amount) == "300") << amount;
    }
  });
  form->N7->trigger();
  EXPECT_EQ(h.messages.Texts(), (std::vector<std::string>{"调整金额必须大于0！", "调整金额必须大于0！",
                                                          "调整金额不能大于发生金额【1000.00】！",
                                                          "开基辅助流水调整完成"}));
  EXPECT_DOUBLE_EQ(std::stod(Books("select en_occur_balance from viduzezad2__mdeliver" + Key(d))[0].at(
                       "en_occur_balance")),
                   700);
  EXPECT_EQ(Currents(d).size(), 2u);
}

// The deposit is booked only after the delivery change: a refused change
// books no money, and settling the item again books it once.
TEST_F(OfMdeliver, ARefusedDeliveryChangeBooksNoDeposit) {
  const TDelivery d = Tick(60055);
  testing::BookExec(mw.Dir(), "CREATE TRIGGER refuse_change BEFORE UPDATE ON viduzezad2__mdeliver "
                              "BEGIN SELECT RAISE(ABORT, 'change refused'); END;");
  AnswerAmount("300", true);
  h.messages.Answer(MsgResult::No);
  form->N7->trigger();
  ASSERT_EQ(h.messages.Texts().size(), 2u);
  EXPECT_NE(h.messages.Texts()[0].find("change refused"), std::string::npos);
  EXPECT_EQ(h.messages.Texts()[1].rfind("该比业务调整失败,项目编号【", 0), 0u);
  EXPECT_EQ(Sent(6356), 0u);
  EXPECT_EQ(Deposits(d), 0u);
  EXPECT_TRUE(Currents(d).empty());

  testing::BookExec(mw.Dir(), "DROP TRIGGER refuse_change");
  h.messages.Clear();
  Tick(60055);
  AnswerAmount("300", true);
  form->N7->trigger();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"开基辅助流水调整完成"});
  EXPECT_EQ(Deposits(d), 1u);
  EXPECT_DOUBLE_EQ(std::stod(Books("select en_occur_balance from viduzezad2__mdeliver" + Key(d))[0].at(
                       "en_occur_balance")),
                   700);
}

// A deposit refused after the delivery change: the operator is told the
// delivery is settled and may try again. The retry goes under the first
// attempt's key, so a deposit that got through with its answer lost (here
// booked under that key while the question is open) is not booked twice.
TEST_F(OfMdeliver, AFailedDepositIsTriedAgainUnderItsKey) {
  const TDelivery d = Tick(60055);
  const std::string account = std::to_string(d.account);
  testing::BookExec(mw.Dir(), "update viduzezad2__workgroup set c_workgroup_status = '0' where l_workgroup_id = " +
                                  account);
  THookedMessages hooked(h.messages);
  hooked.hook = [&](const std::string& text) {
    if (text.rfind("该比业务已调整，但资金存取失败", 0) != 0) return;
    testing::BookExec(mw.Dir(), "update viduzezad2__workgroup set c_workgroup_status = '1' where l_workgroup_id = " +
                                    account);
    TBatchKey key{testing::LastRequest(h, 6356).at("vc_batch_key")};
    EXPECT_TRUE(BookCashMovement(d.project, d.account, "", "认购部分退款", 20300, d.date, 300 * kCurrencyScale, 1,
                                 &key));
    h.messages.Answer(MsgResult::Yes);
  };
  AnswerAmount("300", true);
  form->N7->trigger();
  const auto texts = h.messages.Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NE(texts[0].find("状态不正常"), std::string::npos);
  EXPECT_EQ(texts[1], "该比业务已调整，但资金存取失败,项目编号【" + std::to_string(d.project) + "】资金帐号【" +
                          account + "】业务标志【 20300 】金额【300.00】\r\n是否重新存入？");
  EXPECT_EQ(texts[2], "开基辅助流水调整完成");
  EXPECT_EQ(Deposits(d), 1u);
  std::set<std::string> keys;
  for (const auto& r : h.sent)
    if (r.functionNo == 6356)
      for (std::size_t i = 0; i < r.names.size(); ++i)
        if (r.names[i] == "vc_batch_key") keys.insert(r.values[i]);
  EXPECT_EQ(Sent(6356), 3u);  // the refused attempt, the one booked meanwhile, the retry
  EXPECT_EQ(keys.size(), 1u);
  EXPECT_DOUBLE_EQ(std::stod(Books("select en_occur_balance from viduzezad2__mdeliver" + Key(d))[0].at(
                       "en_occur_balance")),
                   700);
  EXPECT_EQ(Currents(d).size(), 2u);
}

// Given up, the deposit is named as missing; the delivery and its currents
// stay settled.
TEST_F(OfMdeliver, AGivenUpDepositIsNamedAsMissing) {
  const TDelivery d = Tick(60055);
  const std::string account = std::to_string(d.account);
  testing::BookExec(mw.Dir(), "update viduzezad2__workgroup set c_workgroup_status = '0' where l_workgroup_id = " +
                                  account);
  AnswerAmount("300", true);
  h.messages.Answer(MsgResult::No);   // no second attempt
  h.messages.Answer(MsgResult::Yes);  // go on
  form->N7->trigger();
  const auto texts = h.messages.Texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[2], "项目编号【" + std::to_string(d.project) + "】资金帐号【" + account +
                          "】的资金300.00未存入，该比业务已调整，请另行存入资金，不要再次调整该比业务。\r\n"
                          "您是否继续调整？");
  EXPECT_EQ(texts[3], "开基辅助流水调整完成");
  EXPECT_EQ(Deposits(d), 0u);
  EXPECT_DOUBLE_EQ(std::stod(Books("select en_occur_balance from viduzezad2__mdeliver" + Key(d))[0].at(
                       "en_occur_balance")),
                   700);
  EXPECT_EQ(Currents(d).size(), 2u);
}

// The money of an order of the business date: status "7" only; 7804 and
// the status 'A', then the orders are read again.
TEST_F(OfMdeliver, AnOrdersMoneyIsConfirmed) {
  AddOrder();
  form->lumbtnQuery->OnClick(form->lumbtnQuery);
  ASSERT_EQ(form->dxTLEntrusts->GetCount(), 1);
  EXPECT_EQ(form->OrderColumns().GetCellValueAt(0, "l_entrust_serial_no"), "900001");
  EXPECT_EQ(testing::LastRequest(h, 6579).at("vc_entrust_status"), "7");

  // A row whose status is not "7" is refused before anything is sent.
  form->dxTLEntrusts->SetFieldByName(0, "c_entrust_status", "8");
  form->N6->trigger();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"请确认委托状态正确"});
  EXPECT_EQ(Sent(7804), 0u);

  h.messages.Clear();
  form->lumbtnQuery->OnClick(form->lumbtnQuery);
  form->N6->trigger();
  ASSERT_EQ(h.messages.Entries().size(), 1u);
  EXPECT_EQ(h.messages.Entries()[0].kind, MsgKind::Question);
  EXPECT_EQ(h.messages.Entries()[0].buttons, MsgButtons::Ok);
  EXPECT_EQ(h.messages.Texts()[0], "操做完成！");
  EXPECT_EQ(Books("select c_entrust_status from viduzezad2__entrusts where l_entrust_serial_no = 900001")[0].at(
                "c_entrust_status"),
            "A");
  const auto current = Books("select l_reserve, en_occur_balance, vc_remark from viduzezad2__tempcurrents where "
                             "l_reserve = 20301");
  ASSERT_EQ(current.size(), 1u);
  EXPECT_DOUBLE_EQ(std::stod(current[0].at("en_occur_balance")), 5000);
  EXPECT_EQ(current[0].at("vc_remark"), "划款确认");
  EXPECT_EQ(form->dxTLEntrusts->GetCount(), 0);
}

// A status that cannot be set after the current was generated is named in
// its own box.
TEST_F(OfMdeliver, AFailedStatusUpdateIsShown) {
  AddOrder();
  testing::BookExec(mw.Dir(), "CREATE TRIGGER refuse_status BEFORE UPDATE ON viduzezad2__entrusts "
                              "BEGIN SELECT RAISE(ABORT, 'status refused'); END;");
  form->lumbtnQuery->OnClick(form->lumbtnQuery);
  ASSERT_EQ(form->dxTLEntrusts->GetCount(), 1);
  form->N6->trigger();
  ASSERT_EQ(h.messages.Texts().size(), 2u);
  EXPECT_EQ(h.messages.Texts()[0].rfind("委托号900001已生成流水，但委托状态更新失败：", 0), 0u);
  EXPECT_NE(h.messages.Texts()[0].find("status refused"), std::string::npos);
  EXPECT_EQ(h.messages.Texts()[1], "操做完成！");
  EXPECT_EQ(form->dxTLEntrusts->GetCount(), 1);
}

}  // namespace
}  // namespace lum
