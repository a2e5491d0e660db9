// The internal transfer window against the middleware on a fresh demo
// database: the source limit, the transfer as two lines of one transaction,
// and the two spreadsheet batches from .xls and .xlsx files.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <map>
#include <memory>
#include <tuple>

#include "host/controls/grid/xlsx_writer.h"
#include "host/lumutils.h"
#include "middleware/db/database.h"
#include "middleware/db/sql.h"
#include "middleware_fixture.h"
#include "module/windows/cash/fund_cq_check.h"
#include "module/windows/cash/fund_nz.h"
#include "module/windows/cash/fund_nz_batch.h"
#include "module/windows/tests/window_test_support.h"
#include "protocol/number.h"

namespace lum {
namespace {

using testing::TRow;

TEST(FundNZBatch, HeaderAndRowRules) {
  const std::vector<std::vector<std::string>> sheet = {
      {"标题"}, {"", " zjzh ", "YhZh", "HKJE", "hkfs", "YYBYE"}, {"", "KH1"}};
  auto cell = [&](int r, int c) {
    return r <= static_cast<int>(sheet.size()) && c <= static_cast<int>(sheet[r - 1].size()) ? sheet[r - 1][c - 1]
                                                                                              : std::string();
  };
  const TNZHeader h = FindNZHeader(cell);
  EXPECT_EQ(h.row, 2);
  EXPECT_EQ(std::make_tuple(h.zjzh, h.yhzh, h.hkje, h.hkfs, h.yybye), std::make_tuple(2, 3, 4, 5, 6));
  EXPECT_TRUE(h.Complete(TNZBatch::In));
  TNZHeader partial = h;
  partial.yybye = 0;
  EXPECT_TRUE(partial.Complete(TNZBatch::Out));
  EXPECT_FALSE(partial.Complete(TNZBatch::In));
  EXPECT_EQ(NZAmountColumn(TNZBatch::Out, "4", h), 0);
  EXPECT_EQ(NZAmountColumn(TNZBatch::In, "6", h), 4);
  EXPECT_EQ(NZAmountColumn(TNZBatch::In, "5", h), 6);

  using L = TNZLeg;
  const struct {
    TNZBatch batch;
    const char* kind;
    double amount;
    std::vector<TNZLeg> legs;
  } cases[] = {
      {TNZBatch::Out, "3", 10, {L{true, 20311, "批量划转划出", 10}, L{false, 20310, "批量划转划入", 10}}},
      {TNZBatch::Out, "3", -10, {L{true, 20310, "批量划转划出", 10}, L{false, 20311, "批量划转划入", 10}}},
      {TNZBatch::Out, "4", 10, {}},
      {TNZBatch::Out, "3", 0.001, {}},
      {TNZBatch::In, "6", 10, {L{true, 20311, "批量划转划入", 10}, L{false, 20310, "批量划转划出", 10}}},
      {TNZBatch::In, "3", -10, {L{true, 20310, "批量划转划入", 10}, L{false, 20311, "批量划转划出", 10}}},
      {TNZBatch::In, "4", 10, {L{true, 20311, "批量划转划出", 10}, L{false, 20310, "批量划转划入", 10}}},
      {TNZBatch::In, "4", -10, {L{true, 20310, "批量划转划出", 10}, L{false, 20311, "批量划转划入", 10}}},
      {TNZBatch::In, "5", 10, {L{false, 20310, "批量划转划入", 10}}},
      {TNZBatch::In, "5", -10, {L{false, 20311, "批量划转划入", 10}}},
      {TNZBatch::In, "7", 10, {}},
      {TNZBatch::In, "4", -0.0009, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(NZRowLegs(c.batch, c.kind, c.amount), c.legs) << c.kind << " " << c.amount;
  EXPECT_EQ(NZAmount(" -12.5 "), -12.5);
  EXPECT_FALSE(NZAmount("12\x01"));
  EXPECT_FALSE(NZAmount("abc"));
}

class FundNZ : public ::testing::Test {
 protected:
  FundNZ() : h(mw.Port()) {
    // Every cash line sent, one per row of a 6368 request or per 6356.
    previous_ = SetRequestObserver([this](std::int32_t functionNo, const TPack& request) {
      if (previous_) previous_(functionNo, request);
      if (functionNo != 6368 && functionNo != 6356) return;
      TUnpack u;
      u.Open(request.Data(), request.Length());
      TUnpackSection& s = u.GetSection(0);
      for (int r = 0; r < s.RowCount(); ++r) {
        TRow f;
        for (int c = 0; c < s.ColCount(); ++c) f[s.FieldName(c)] = s.Value(r, c).AsString();
        lines.push_back(f["l_project_id"] + "/" + f["l_workgroup_id"] + " " + f["l_busin_flag"] + " " +
                        f["en_occur_balance"] + " " + f["vc_remark"]);
      }
    });
    SetSwitch(1, 9, false);
    form = new TfrmFundNZ;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  ~FundNZ() override {
    delete form;
    SetRequestObserver(std::move(previous_));
  }

  void Exec(const std::string& sql) {
    if (!db) db = std::make_unique<mwdb::Database>(mwdb::Database::Open(mw.Dir()));
    mwdb::Exec(db->Handle(), sql);
  }
  void SetSwitch(int key, int value, bool on) {
    Exec("update viduzezad2__switchset set c_status = '" + std::string(on ? "1" : "0") + "' where l_key = " +
         std::to_string(key) + " and l_value = " + std::to_string(value));
    h.refs->Switches.Loaded = false;
    h.refs->Switches.Items.clear();
  }
  void Fill(const std::string& projectOut, const std::string& out, const std::string& projectIn,
            const std::string& in) {
    testing::Choose(form->cboProjectout, projectOut);
    testing::Choose(form->cboWorkgroupout, out);
    testing::Choose(form->cboprojectin, projectIn);
    testing::Choose(form->cboworkgroupin, in);
  }
  void Transfer() { QTest::mouseClick(form->LumBitBtn1, Qt::LeftButton); }
  // Every cash line sent: project, account, flag, amount, remark.
  std::vector<std::string> Bookings() const { return lines; }
  // The current balances of the accounts in the books.
  std::map<std::string, double> Balances(const std::vector<std::string>& accounts) {
    std::map<std::string, double> out;
    for (const std::string& a : accounts)
      out[a] = std::stod(
          testing::Rows("select en_current_balance from viduzezad2..groupasset where l_workgroup_id = " + a)[0].at(
              "en_current_balance"));
    return out;
  }
  // The balances of `before`'s accounts less their values there.
  std::map<std::string, double> Moved(const std::map<std::string, double>& before) {
    std::map<std::string, double> out;
    for (const auto& [account, balance] : before)
      out[account] = RoundDecimal(Balances({account})[account] - balance, 2);
    return out;
  }
  int JournalLines(const std::string& account) {
    return std::stoi(
        testing::Rows("select count(*) n from viduzezad2..currents where l_workgroup_id = " + account)[0].at("n"));
  }
  int Sent(std::int32_t functionNo) const {
    int n = 0;
    for (const auto& r : h.sent) n += r.functionNo == functionNo;
    return n;
  }
  static std::string Fixture(const std::string& name) { return std::string(LUM_NZ_FIXTURES) + "/" + name; }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  std::unique_ptr<mwdb::Database> db;
  TScriptedDialogs dialogs;
  TScriptedFileDialogs files;
  QPointer<TfrmFundNZ> form;
  std::vector<std::string> lines;
  RequestObserver previous_;
};

// The limit is the link's current balance with switch 1/15 off and the
// available balance with it on; the limit itself passes, a cent more not.
TEST_F(FundNZ, TransferUpToTheSourceLimit) {
  EXPECT_EQ(form->Caption(), "资金内部划转");
  Fill("11", "10007", "22", "10011");
  const auto link = testing::Rows(
      "select en_current_balance from viduzezad2..projectgroup where l_project_id = 11 and l_workgroup_id = 10007");
  EXPECT_NEAR(form->SourceLimit(), std::stod(link[0].at("en_current_balance")), 1e-6);

  SetSwitch(1, 15, true);
  testing::Choose(form->cboWorkgroupout, "10013");
  const double limit = form->SourceLimit();
  EXPECT_EQ(RemoveCommas(form->stbalanceout->Caption()), RemoveCommas(form->stxtEnableBalaOut->Caption()));
  testing::Type(form->edtBalance, FormatFixed(limit + 0.01, 2));
  EXPECT_EQ(form->stbalance->Caption(), FloatAsComma(limit + 0.01));
  Transfer();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"转出帐户资金余额不足，操作失败！"});
  EXPECT_EQ(Sent(6356), 0);

  h.messages.Clear();
  form->edtsummary->SetText("调拨");
  testing::Type(form->edtBalance, FormatFixed(limit, 2));
  Transfer();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"操作成功！"});
  const std::string amount = FormatFixed(limit, 2);
  EXPECT_EQ(Bookings(), (std::vector<std::string>{"11/10013 20311 " + amount + " 调拨",
                                                  "22/10011 20310 " + amount + " 调拨"}));
  EXPECT_EQ(form->edtBalance->Text(), "");
  EXPECT_EQ(form->stworkgroupout->Caption(), "");
  EXPECT_TRUE(form->cboProjectout->hasFocus());

  // The next transfer validates the reset project and the source again:
  // its limit is read anew and the account has nothing left to give.
  h.messages.Clear();
  testing::Type(form->edtBalance, "1");
  Transfer();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"转出帐户资金余额不足，操作失败！"});
  EXPECT_NEAR(form->SourceLimit(), 0, 0.005);
  EXPECT_EQ(form->cboWorkgroupout->GetAsString(), "10013");
  EXPECT_EQ(Bookings().size(), 2u);
}

TEST_F(FundNZ, FrozenSourceAndReviewedTransfer) {
  // Frozen after the list was read: the check reads the account anew.
  testing::Choose(form->cboProjectout, "11");
  Exec("update viduzezad2__workgroup set c_workgroup_status = '2' where l_workgroup_id = 10013");
  form->cboWorkgroupout->SelectValue("10013");
  testing::Leave(form->cboWorkgroupout);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"资金帐号状态为\"冻结\", 不允该业务操作!"});
  EXPECT_TRUE(form->cboWorkgroupout->hasFocus());

  h.messages.Clear();
  SetSwitch(1, 9, true);
  testing::Choose(form->cboWorkgroupout, "10007");
  Fill("11", "10007", "11", "10018");
  // An amount beyond the source's limit is refused before the reviewer is
  // asked.
  testing::Type(form->edtBalance, "999999999");
  Transfer();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"转出帐户资金余额不足，操作失败！"});
  EXPECT_TRUE(dialogs.Captions().empty());
  h.messages.Clear();
  testing::Type(form->edtBalance, "25");
  dialogs.Answer([](TLumDialog& d) {
    auto& check = dynamic_cast<TfrmFundCQCheck&>(d);
    check.LumedtPass->setFocus(Qt::OtherFocusReason);
    check.LumedtOpCode->SetText("1002");
    check.LumedtPass->SetText("135790");
    QTest::mouseClick(check.btnOK, Qt::LeftButton);
  });
  Transfer();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"操作成功！"});
  EXPECT_EQ(Bookings(), (std::vector<std::string>{"11/10007 20311 25.00 ", "11/10018 20310 25.00 复核柜员1002:"}));
}

// Both batches from both file forms give the same bookings; the closing
// message and 5175 follow.
TEST_F(FundNZ, BatchesBookEveryKindAndSign) {
  const std::vector<std::string> out = {
      "11/10001 20311 100.00 批量划转划出", "11/10007 20310 100.00 批量划转划入",
      "22/10011 20310 50.50 批量划转划出", "22/10017 20311 50.50 批量划转划入"};
  const std::vector<std::string> in = {
      "11/10001 20311 100.00 批量划转划入", "11/10007 20310 100.00 批量划转划出",
      "22/10011 20310 20.00 批量划转划入",  "22/10017 20311 20.00 批量划转划出",
      "11/10013 20311 30.00 批量划转划出",  "22/10023 20310 30.00 批量划转划入",
      "22/10023 20311 40.00 批量划转划入"};
  // A negative row moves cash the other way from a positive one: into the
  // branch account; the kind "5" row below zero takes cash from the bank
  // account.
  const std::map<std::string, double> outMoved = {
      {"10001", -100}, {"10007", 100}, {"10011", 50.5}, {"10017", -50.5}};
  const std::map<std::string, double> inMoved = {{"10001", -100}, {"10007", 100}, {"10011", 20},
                                                 {"10017", -20},  {"10013", -30}, {"10023", -10}};
  for (const char* suffix : {".xlsx", ".xls"}) {
    SCOPED_TRACE(suffix);
    h.sent.clear();
    lines.clear();
    h.messages.Clear();
    auto before = Balances({"10001", "10007", "10011", "10017"});
    files.Answer(Fixture(std::string("nz_out") + suffix));
    h.messages.Answer(MsgResult::Yes);  // the first row
    h.messages.Answer(MsgResult::Yes);  // the row without a project: skipped
    QTest::mouseClick(form->hbtnFundOutBatch, Qt::LeftButton);
    EXPECT_EQ(Bookings(), out);
    EXPECT_EQ(Sent(6368), 2);
    EXPECT_EQ(Moved(before), outMoved);
    EXPECT_EQ(h.messages.Texts(),
              (std::vector<std::string>{
                  "系统为你找到的第一条记录中,客户号是:KH001000\r\n对应的资金帐号是:10001,确认要批量划转吗？",
                  "营业部帐号的客户号:KH009999,资金账户:0,没有找到所属项目！要继续吗？", "批量内部资金划转完毕！"}));
    EXPECT_EQ(Sent(5175), 1);

    h.sent.clear();
    lines.clear();
    h.messages.Clear();
    before = Balances({"10001", "10007", "10011", "10017", "10013", "10023"});
    files.Answer(Fixture(std::string("nz_in") + suffix));
    h.messages.Answer(MsgResult::Yes);
    QTest::mouseClick(form->hbtnFundInBatch, Qt::LeftButton);
    EXPECT_EQ(Bookings(), in);
    EXPECT_EQ(Moved(before), inMoved);
    EXPECT_EQ(h.messages.Texts(),
              (std::vector<std::string>{
                  "系统为你找到的第一条记录中,客户号是：KH001000\r\n对应的资金帐号是：10001,确认要批量划转吗？",
                  "批量内部资金划转完毕！"}));
    EXPECT_EQ(Sent(5175), 1);
  }
  EXPECT_EQ(files.Requests().back().filter, "电子表格 (*.xls *.xlsx)");
  // 5175 left the day's group figures equal to their members' sums.
  if (!db) db = std::make_unique<mwdb::Database>(mwdb::Database::Open(mw.Dir()));
  mwdb::Statement groups(db->Handle(),
                         "select a.l_assetgroup_id, a.en_current_balance, coalesce((select sum(g.en_current_balance) "
                         "from viduzezad2__assetgroupmember m, viduzezad2__groupasset g where m.l_assetgroup_id = "
                         "a.l_assetgroup_id and g.l_workgroup_id = m.l_workgroup_id), 0) from "
                         "viduzezad2__assetgroupasset a");
  int count = 0;
  while (groups.Step()) {
    ++count;
    EXPECT_NEAR(groups.Real(1), groups.Real(2), 0.005) << groups.Int(0);
  }
  EXPECT_GT(count, 0);
}

// A close asked for during a batch ends it after the row in hand, with the
// closing message and 5175; the window closes after the run.
TEST_F(FundNZ, ACloseDuringABatchEndsItAfterTheRow) {
  files.Answer(Fixture("nz_out.xlsx"));
  h.messages.Answer(MsgResult::Yes);
  QTimer::singleShot(0, form, [this] { form->close(); });
  QTest::mouseClick(form->hbtnFundOutBatch, Qt::LeftButton);
  EXPECT_EQ(Bookings().size(), 2u);
  EXPECT_EQ(h.messages.Texts().back(), "批量内部资金划转完毕！\r\n已停止：已完成1 / 5，最后完成：第3行");
  EXPECT_EQ(Sent(5175), 1);
  QTRY_VERIFY(form.isNull());
}

// A missing header, a refused first row and an unreadable file send
// nothing; with 1/9 on a batch starts only after the review, and the rows
// keep their remarks.
TEST_F(FundNZ, BatchesThatSendNothingAndTheReview) {
  files.Answer(Fixture("nz_out.xlsx"));
  QTest::mouseClick(form->hbtnFundInBatch, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts(),
            std::vector<std::string>{"没有找到列标题ZJZH/YHZH/HKJE/HKFS/iYYBYECol，请确认Excel文件！"});
  h.messages.Clear();
  files.Answer(Fixture("nz_out.xls"));
  h.messages.Answer(MsgResult::No);
  QTest::mouseClick(form->hbtnFundOutBatch, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts().size(), 1u);
  h.messages.Clear();
  files.Answer(Fixture("make_nz_batches.py"));
  QTest::mouseClick(form->hbtnFundOutBatch, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"打开文件失败:" + Fixture("make_nz_batches.py")});
  EXPECT_EQ(Sent(6356), 0);
  EXPECT_EQ(Sent(5175), 0);

  SetSwitch(1, 9, true);
  h.messages.Clear();
  const std::size_t asked = files.Requests().size();
  dialogs.Answer([](TLumDialog& d) { d.CloseWith(TModalResult::Cancel); });
  QTest::mouseClick(form->hbtnFundOutBatch, Qt::LeftButton);
  EXPECT_EQ(files.Requests().size(), asked);
  EXPECT_EQ(dialogs.Captions().back(), "操作员复核");
  EXPECT_EQ(Sent(6356), 0);

  dialogs.Answer([](TLumDialog& d) {
    auto& check = dynamic_cast<TfrmFundCQCheck&>(d);
    check.LumedtPass->setFocus(Qt::OtherFocusReason);
    check.LumedtOpCode->SetText("1002");
    check.LumedtPass->SetText("135790");
    QTest::mouseClick(check.btnOK, Qt::LeftButton);
  });
  files.Answer(Fixture("nz_out.xls"));
  h.messages.Answer(MsgResult::Yes);
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->hbtnFundOutBatch, Qt::LeftButton);
  ASSERT_EQ(Bookings().size(), 4u);
  EXPECT_EQ(Bookings().front(), "11/10001 20311 100.00 复核柜员1002:批量划转划出");
  // The books carry the reviewer on every line of the run.
  const auto remarks = testing::Rows(
      "select vc_summary from viduzezad2..currents where vc_summary like '%批量划转%' order by l_serial_no");
  ASSERT_EQ(remarks.size(), 4u);
  for (const TRow& r : remarks) EXPECT_EQ(r.at("vc_summary").rfind("复核柜员1002:批量划转", 0), 0u);
}

// The deposit refused by the server leaves the withdrawal unbooked too: one
// error and "操作失败！", balances and journals as before; confirmed again
// once the target is active, the transfer books exactly once.
TEST_F(FundNZ, ARefusedDepositBooksNeitherLeg) {
  Fill("11", "10007", "11", "10018");
  testing::Type(form->edtBalance, "25");
  // The target is closed after the window checked it; the server refuses.
  Exec("update viduzezad2__workgroup set c_workgroup_status = '2' where l_workgroup_id = 10018");
  const auto before = Balances({"10007", "10018"});
  const int journal[2] = {JournalLines("10007"), JournalLines("10018")};
  Transfer();
  const auto texts = h.messages.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("10018"), std::string::npos) << texts[0];
  EXPECT_EQ(texts[1], "操作失败！");
  EXPECT_EQ(Moved(before), (std::map<std::string, double>{{"10007", 0}, {"10018", 0}}));
  EXPECT_EQ(JournalLines("10007"), journal[0]);
  EXPECT_EQ(JournalLines("10018"), journal[1]);
  EXPECT_EQ(form->edtBalance->Text(), "25");

  Exec("update viduzezad2__workgroup set c_workgroup_status = '1' where l_workgroup_id = 10018");
  h.messages.Clear();
  Transfer();
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"操作成功！"});
  EXPECT_EQ(Moved(before), (std::map<std::string, double>{{"10007", -25}, {"10018", 25}}));
  EXPECT_EQ(Sent(6356), 0);
}

// An amount that moves nothing, or would move cash backwards, is refused
// before the review and before anything is sent.
TEST_F(FundNZ, AnAmountNotAboveZeroIsRefused) {
  Fill("11", "10001", "11", "10007");
  const auto before = Balances({"10001", "10007"});
  for (const char* amount : {"-500", "0", ""}) {
    h.messages.Clear();
    testing::Type(form->edtBalance, amount);
    Transfer();
    EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"划转金额必须大于0"}) << amount;
    EXPECT_TRUE(form->edtBalance->hasFocus()) << amount;
  }
  EXPECT_EQ(Sent(6368) + Sent(6356), 0);
  EXPECT_EQ(Moved(before), (std::map<std::string, double>{{"10001", 0}, {"10007", 0}}));
}

// A source balance that cannot be read refuses the account instead of
// taking 0 as its limit.
TEST_F(FundNZ, AFailedBalanceReadRefusesTheSource) {
  testing::Choose(form->cboProjectout, "11");
  Exec("alter table viduzezad2__projectgroup rename to viduzezad2__projectgroup_away");
  form->cboWorkgroupout->SelectValue("10007");
  testing::Leave(form->cboWorkgroupout);
  Exec("alter table viduzezad2__projectgroup_away rename to viduzezad2__projectgroup");
  ASSERT_EQ(h.messages.Texts().size(), 1u);
  EXPECT_EQ(h.messages.Texts()[0].rfind("取资金帐号信息出错：", 0), 0u) << h.messages.Texts()[0];
  EXPECT_TRUE(form->cboWorkgroupout->hasFocus());
}

// A sheet whose first data row is empty ends as every run does.
TEST_F(FundNZ, ASheetWithoutRowsEndsWithTheClosingMessage) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("empty.xlsx").toStdString();
  WriteXlsx(path, {{{"ZJZH"}, {"YHZH"}, {"HKJE"}, {"HKFS"}}});
  files.Answer(path);
  QTest::mouseClick(form->hbtnFundOutBatch, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"批量内部资金划转完毕！"});
  EXPECT_EQ(Sent(5175), 1);
  EXPECT_TRUE(Bookings().empty());
}

}  // namespace
}  // namespace lum
