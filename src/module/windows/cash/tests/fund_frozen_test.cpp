// The fund freezing window against the middleware on a fresh demo database
// and the branch counter stand-in behind its relay: the counter comparison
// and its dialog over both transports, the bookings, the limit, the cancel,
// the batch, and the gateway's refusals and log.
#include "module/windows/cash/fund_frozen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QCheckBox>
#include <QPointer>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/controls/dialogs.h"
#include "host/dictionary.h"
#include "host/lumutils.h"
#include "host/request.h"
#include "middleware/counter/counter_books.h"
#include "middleware/counter/counter_server.h"
#include "middleware/db/database.h"
#include "middleware/db/demo_counter.h"
#include "middleware/db/schema.h"
#include "middleware_fixture.h"
#include "module/server/host_context.h"
#include "module/business/business_calls.h"
#include "module/windows/cash/branch_counter.h"
#include "module/windows/cash/cash_freeze_rules.h"
#include "module/windows/cash/group_enable_show.h"
#include "module/windows/cash/tb_data.h"
#include "module/windows/tests/window_test_support.h"
#include "protocol/account_password.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {
namespace {

// One key serves both sides: the suite exports it as LUM_COUNTER_KEY and each test hands the same
// text to its counter server, so the module and the counter read the same value.
constexpr const char* kKey = "counter-test-key";

// Each test gets its own middleware directory, a harness on its port and a counter server on a
// free local port. The demo books are pointed at that address, and the gateway log is redirected
// into the directory. The window itself opens only when a test calls Open, after the test has
// changed the books.
class FundFrozen : public ::testing::Test {
 protected:
  // Runs once before any test of the suite, so the variable is in place before any counter server
  // or module code can read it; the last argument overwrites any earlier value.
  static void SetUpTestSuite() { ::setenv("LUM_COUNTER_KEY", kKey, 1); }

  // Members are built in declaration order, so mw exists before h takes its port and before
  // counter takes its directory; moving the declarations would hand them an unbuilt fixture.
  FundFrozen() : h(mw.Port()), counter(mw.Dir(), kKey) {
    // Port 0 lets the system choose a free port; the port actually bound is read back on the next
    // line.
    counter.Start("127.0.0.1", 0);
    address = "127.0.0.1:" + std::to_string(counter.Port());
    // The demo is prepared against the live address, so the departments' counter address is this
    // test's server; the account it returns is checked to be 10005 in the first test.
    demoAccount = counter::PrepareDemo(mw.Dir(), address);
    log = std::filesystem::path(mw.Dir()) / "TbData.log";
    // The gateway object is shared by the module, so its log is pointed at this test's directory;
    // the tests below read that file to check what was logged.
    TbData().LogPath = log.string();
  }
  ~FundFrozen() override {
    // form is null when Open was never called, and deleting null does nothing.
    delete form;
    FreeGroupEnableShow();
  }

  // Shows the window and waits until it is active, so the tests' simulated clicks and typing reach
  // it.
  void Open() {
    form = new TfrmFundFrozen;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  // Switch 3/13 chooses the transport: on sends packets (404 shows up in h.sent), off uses gateway
  // lines over 1007. Clearing Loaded makes the switches be read again on their next use.
  void UsePackets(bool on) {
    mw.Prepare(std::string("update viduzezad2..switchset set c_status = '") + (on ? "1" : "0") +
                    "' where l_key = 3 and l_value = 13");
    Context().Switches->Loaded = false;
  }
  // Meant for one-column selects: it returns the first entry of the first row, and at(0) throws
  // when the select gives no row.
  static std::string One(const std::string& sql) { return testing::Rows(sql).at(0).begin()->second; }
  // The ofstream truncates the file, so each call sets the counter's whole list of movements.
  // Lines are pipe-separated as in the tests below.
  void WriteMovements(const std::string& lines) {
    std::ofstream(std::filesystem::path(mw.Dir()) / counter::kMovementsFile) << lines;
  }
  // Counts every request of that function number sent since the test began, so tests compare
  // counts taken before and after a step.
  int Sent(std::int32_t function) const {
    int n = 0;
    for (const auto& r : h.sent) n += r.functionNo == function;
    return n;
  }
  // The stored password is kept encoded; this gives the decoded text, used both to fill packets
  // and to check that the log never holds it.
  std::string Password(std::int64_t account) {
    return DecodeAccountPassword(
        One("select vc_password from viduzezad2..workgroup where l_workgroup_id = " + std::to_string(account)));
  }
  void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  // The window's fund packet (405) for the demo account, as if its branch
  // were `branch` of department `department`.
  static void FundPacket(TPack& pack, const std::string& branch, const std::string& department,
                         const std::string& password) {
    // Names and values in one list keep them in the same order; the section gets one field per
    // pair and a single row.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"version", "0"},        {"op_branch_no", branch}, {"op_entrust_way", "4"},   {"op_station", "texqddft"},
        {"branch_no", branch},   {"fund_account", "C00010005"}, {"password", password}, {"money_type", "0"},
        {"sysdepartment", department}};
    TPackSection& p = pack.GetSection(0);
    p.SetRange(static_cast<int>(fields.size()), 1);
    // All field names are added before any value, so the n-th value lands under the n-th field.
    for (const auto& f : fields) p.AddField(f.first);
    for (const auto& f : fields) p.AddValue(f.second);
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  counter::CounterServer counter;
  TScriptedDialogs dialogs;
  std::string address;
  std::int64_t demoAccount = 0;
  std::filesystem::path log;
  // QPointer turns null if the window is destroyed elsewhere, so the destructor never deletes it
  // twice.
  QPointer<TfrmFundFrozen> form;
};

// The demo's account owes the counter 5,000.00: through either transport
// the dialog shows the journal and proposes freezing it, and the freeze
// books. The log holds no password afterwards.
TEST_F(FundFrozen, DifferingAccountProposesTheFreezeThroughEitherTransport) {
  // The queries and packets below name 10005 literally, so the demo account must be exactly it.
  ASSERT_EQ(demoAccount, 10005);
  // The project of 10005's first link; the window needs the project chosen before the account.
  const std::string project = One("select l_project_id from viduzezad2..projectgroup where l_workgroup_id = 10005");
  Open();
  // The whole exchange runs once over gateway lines and once over packets, so two freeze records
  // are expected at the end.
  for (const bool packets : {false, true}) {
    SCOPED_TRACE(packets ? "packets" : "gateway lines");
    UsePackets(packets);
    int shown = 0;
    // The queued answer counts the dialogs and checks that the journal grid has rows and that the
    // difference reads -5,000.00. It then presses OK, which fills the proposal checked below.
    dialogs.Answer([&](TLumDialog& d) {
      auto& show = static_cast<TfrmGroupEnableShow&>(d);
      ++shown;
      EXPECT_GE(show.dxTlGroupStockEnable->GetCount(), 1);
      EXPECT_EQ(show.Label3->text().toStdString(), "差额为：-5,000.00");
      Click(show.btnOk);
    });
    // The project is chosen and left first so that the account combo holds that project's
    // accounts.
    ASSERT_TRUE(form->cboProject->SelectValue(project));
    testing::Leave(form->cboProject);
    testing::Choose(form->cboGroup, "10005");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(form->cboDirect->GetAsString(), "20400");
    EXPECT_EQ(form->edtAmount->Text(), "5000.00");
    EXPECT_EQ(form->edtSummary->Text(), "同步营业部可用资金");
    // A negative difference proposes a freeze: flag 20400 and the amount without its sign,
    // 5000.00.
    EXPECT_EQ(form->Counter.BranchDiff, -5000);
    // Only the packet transport sends 404; over gateway lines the journal goes by 1007.
    EXPECT_EQ(Sent(404) > 0, packets);
    h.messages.Clear();
    // Calls the confirm handler directly; the fixture switched off nothing here, and the single
    // message expected is the success text.
    form->LumBitBtn1Click(form->LumBitBtn1);
    EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"操作成功！"});
  }
  EXPECT_EQ(One("select count(*) from viduzezad2..projectcashfrozendetail where l_workgroup_id = 10005 and "
                "en_bail_balance = 5000 and c_cash_back_flag = '1' and vc_summary = '同步营业部可用资金'"),
            "2");
  // The log must show the request with its function and account and a masked field, but never the
  // decoded password.
  std::stringstream text;
  text << std::ifstream(log).rdbuf();
  EXPECT_NE(text.str().find("R FuncNo:404 acco:10005"), std::string::npos);
  EXPECT_NE(text.str().find("******"), std::string::npos);
  EXPECT_EQ(text.str().find(Password(10005)), std::string::npos);
}

// An account whose counter figure equals this system's: no dialog, and the
// fund query ran (the journal had nothing to count).
TEST_F(FundFrozen, EqualAccountShowsNoDialog) {
  // Picks an active, non-employee account other than 10005, with exactly one link so its project
  // is unambiguous. Its available cash (current - frozen + unfrozen) must be the same in
  // groupasset and in that link.
  const auto rows = testing::Rows(
      "select w.l_workgroup_id, g.l_project_id from viduzezad2..workgroup w, viduzezad2..departmentinfo d, "
      "viduzezad2..projectgroup g, viduzezad2..groupasset a where d.l_department_no = w.l_department_no and "
      "d.c_department_kind <> '0' and w.c_workgroup_status = '1' and g.l_workgroup_id = w.l_workgroup_id and "
      "a.l_workgroup_id = w.l_workgroup_id and w.l_workgroup_id <> 10005 and "
      "a.en_current_balance - a.en_frozen_balance + a.en_unfrozen_balance = "
      "g.en_current_balance - g.en_frozen_balance + g.en_unfrozen_balance and "
      "(select count(*) from viduzezad2..projectgroup x where x.l_workgroup_id = w.l_workgroup_id) = 1 "
      "order by w.l_workgroup_id");
  ASSERT_FALSE(rows.empty());
  Open();
  for (const bool packets : {false, true}) {
    UsePackets(packets);
    // Resetting the project combo makes the second pass select it afresh, so the account's
    // selection runs again under the other transport.
    form->cboProject->Reset();
    ASSERT_TRUE(form->cboProject->SelectValue(rows[0].at("l_project_id")));
    testing::Leave(form->cboProject);
    testing::Choose(form->cboGroup, rows[0].at("l_workgroup_id"));
  }
  EXPECT_TRUE(dialogs.Captions().empty());
  EXPECT_TRUE(h.messages.Texts().empty());
  // One 1007 comes from the lines pass: journal and fund, each over 1007. The packets pass sends
  // two among 404, 405 and 1508.
  EXPECT_EQ(Sent(1007), 2);                           // journal and fund lines
  EXPECT_EQ(Sent(404) + Sent(405) + Sent(1508), 2);  // journal and fund packets
}

// A counter that does not answer, or this system's figure failing (8809):
// no dialog, and the operator's own freeze still books.
TEST_F(FundFrozen, CounterDownOrOwnFigureFailingSkipsTheComparison) {
  const std::string project = One("select l_project_id from viduzezad2..projectgroup where l_workgroup_id = 10005");
  // The counter is stopped before the window opens, so every request to its address goes
  // unanswered.
  counter.Stop();
  Open();
  ASSERT_TRUE(form->cboProject->SelectValue(project));
  testing::Leave(form->cboProject);
  testing::Choose(form->cboGroup, "10005");
  const auto texts = h.messages.Texts();
  // One message for the journal and one for the fund query; rfind(prefix, 0) == 0 tests that each
  // starts with the unanswered address.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].rfind("同步流水:营业部柜台[" + address + "]无应答", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1].rfind("取资金信息错:营业部柜台[" + address + "]无应答", 0), 0u) << texts[1];
  EXPECT_TRUE(dialogs.Captions().empty());
  testing::Type(form->edtAmount, "100");
  h.messages.Clear();
  form->LumBitBtn1Click(form->LumBitBtn1);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"操作成功！"});

  // The operator lost the account: the balances shown and 8809 are refused,
  // nothing is asked of the counter and no dialog appears.
  mw.Prepare("delete from viduzezad2..opworkgroups where l_op_code = 1001 and l_workgroup_id = 10005");
  h.messages.Clear();
  const int before = Sent(1007) + Sent(404) + Sent(405) + Sent(1508);
  form->cboGroup->Reset();
  testing::Leave(form->cboGroup);
  ASSERT_FALSE(h.messages.Texts().empty());
  for (const std::string& text : h.messages.Texts())
    EXPECT_NE(text.find("无权操作资金账号[10005]"), std::string::npos) << text;
  EXPECT_EQ(Sent(1007) + Sent(404) + Sent(405) + Sent(1508), before);
  EXPECT_TRUE(dialogs.Captions().empty());
}

// Unfreeze limit L of the project's branch less the branch's unfrozen cash
// U: L - U passes, one cent more is refused; a freeze passes any limit.
TEST_F(FundFrozen, UnfreezeLimitOfTheBranch) {
  // The first active employee account (department kind '0') with its project and the project's
  // branch.
  const auto row = testing::Rows(
      "select w.l_workgroup_id, g.l_project_id, p.l_branch_id from viduzezad2..workgroup w, "
      "viduzezad2..departmentinfo d, viduzezad2..projectgroup g, viduzezad2..project p where d.l_department_no = "
      "w.l_department_no and d.c_department_kind = '0' and w.c_workgroup_status = '1' and g.l_workgroup_id = "
      "w.l_workgroup_id and p.l_project_id = g.l_project_id order by w.l_workgroup_id").at(0);
  const std::string branch = row.at("l_branch_id");
  // U sums unfrozen cash over every link of every project in that branch; isnull gives 0 when
  // there is none.
  const double unfrozen = std::stod(One("select isnull(sum(g.en_unfrozen_balance), 0) from "
                                        "viduzezad2..projectgroup g, viduzezad2..project p where p.l_project_id = "
                                        "g.l_project_id and p.l_branch_id = " + branch));
  // The limit L is set to U + 1000, so L - U is 1000: 1000 must pass and 1000.01 must be refused
  // at the edit.
  mw.Prepare("update viduzezad2..sysconfig set str_config = '" + FormatNumber(unfrozen + 1000) +
                  "' where config_id = 9002 and l_branch_id = " + branch);
  Open();
  ASSERT_TRUE(form->cboProject->SelectValue(row.at("l_project_id")));
  testing::Leave(form->cboProject);
  testing::Choose(form->cboGroup, row.at("l_workgroup_id"));
  // 20402 is the unfreeze flag, the one the limit applies to.
  testing::Choose(form->cboDirect, "20402");
  h.messages.Clear();
  testing::Type(form->edtAmount, "1000");
  EXPECT_TRUE(h.messages.Texts().empty());
  testing::Type(form->edtAmount, "1000.01");
  ASSERT_EQ(h.messages.Texts().size(), 1u);
  EXPECT_EQ(h.messages.Texts()[0].rfind("超额，部门可解冻金额：", 0), 0u);
  EXPECT_TRUE(form->edtAmount->hasFocus());
  h.messages.Clear();
  // Under the freeze flag 20400 even 99999999 raises nothing; only the message for the non-number
  // text below is expected.
  form->cboDirect->SelectValue("20400");
  testing::Leave(form->cboDirect);
  testing::Type(form->edtAmount, "99999999");
  testing::Type(form->edtAmount, "abc");
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"金额输入非法！"});
  h.messages.Clear();
  // An empty amount is not refused while typing.
  testing::Type(form->edtAmount, "");
  EXPECT_TRUE(h.messages.Texts().empty());
}

// A counter holding more than this system proposes the unfreeze, which
// books on a link holding that much frozen.
TEST_F(FundFrozen, PositiveDifferenceProposesTheUnfreeze) {
  const std::string project = One("select l_project_id from viduzezad2..projectgroup where l_workgroup_id = 10005");
  // First freezes 300 on the link, so the unfreeze has frozen cash to take back.
  ASSERT_TRUE(BailFreeze(std::stoi(project), 10005, 20400, 20991231, "冻结", 300));
  // One counter deposit of 300 makes the counter hold 300 more than this system, which the dialog
  // turns into an unfreeze proposal of 300.00.
  WriteMovements("10005|0|93000|20302|300|||柜台存入\n");
  Open();
  dialogs.Answer([&](TLumDialog& d) { Click(static_cast<TfrmGroupEnableShow&>(d).btnOk); });
  ASSERT_TRUE(form->cboProject->SelectValue(project));
  testing::Leave(form->cboProject);
  testing::Choose(form->cboGroup, "10005");
  EXPECT_EQ(form->cboDirect->GetAsString(), "20402");
  EXPECT_EQ(form->edtAmount->Text(), "300.00");
  h.messages.Clear();
  form->LumBitBtn1Click(form->LumBitBtn1);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"操作成功！"});
  EXPECT_EQ(One("select en_unfrozen_balance from viduzezad2..projectgroup where l_workgroup_id = 10005"), "300");
}

// The proposal belongs to the account whose dialog filled it: choosing
// another account of the project (its own dialog answered 取消, or none)
// empties the amount and the remark, and 确定 then books nothing for it.
TEST_F(FundFrozen, AnotherAccountDropsTheProposal) {
  const std::string project = One("select l_project_id from viduzezad2..projectgroup where l_workgroup_id = 10005");
  // The smallest active account of the same project other than 10005.
  const std::string other = One("select min(a.l_workgroup_id) from viduzezad2..projectgroup a, viduzezad2..workgroup b "
                                "where a.l_workgroup_id = b.l_workgroup_id and b.c_workgroup_status = '1' and "
                                "a.l_project_id = " + project + " and a.l_workgroup_id <> 10005");
  // Both lambdas query again at each call, so the values before and after the confirm can be
  // compared.
  const auto frozen = [&] {
    return One("select en_frozen_balance from viduzezad2..projectgroup where l_project_id = " + project +
               " and l_workgroup_id = " + other);
  };
  const auto records = [&] {
    return One("select count(*) from viduzezad2..projectcashfrozendetail where l_workgroup_id = " + other);
  };
  const std::string frozenBefore = frozen(), recordsBefore = records();
  Open();
  // The queued answer reads confirm when the dialog runs: 10005's dialog confirms, and any later
  // dialog answers 取消.
  bool confirm = true;
  dialogs.Answer([&](TLumDialog& d) {
    auto& show = static_cast<TfrmGroupEnableShow&>(d);
    Click(confirm ? show.btnOk : show.btnNo);
  });
  ASSERT_TRUE(form->cboProject->SelectValue(project));
  testing::Leave(form->cboProject);
  testing::Choose(form->cboGroup, "10005");
  ASSERT_EQ(form->edtAmount->Text(), "5000.00");
  // Leaving the amount echoes it in StaticText4, which the switch of account must then empty.
  testing::Leave(form->edtAmount);
  ASSERT_EQ(form->StaticText4->Caption(), "5,000.00");
  confirm = false;
  testing::Choose(form->cboGroup, other);
  EXPECT_EQ(form->edtAmount->Text(), "");
  EXPECT_EQ(form->edtSummary->Text(), "");
  EXPECT_EQ(form->StaticText2->Caption(), "");
  EXPECT_EQ(form->StaticText4->Caption(), "");
  // Confirming now must leave the other account's frozen cash and its records unchanged.
  form->LumBitBtn1Click(form->LumBitBtn1);
  EXPECT_EQ(frozen(), frozenBefore);
  EXPECT_EQ(records(), recordsBefore);
}

// Both transports give the same figures; a page of 100 rows that does not
// end the journal asks another, the last page (ending in "EOF") does not.
TEST_F(FundFrozen, CounterPagesAndTransportsAgree) {
  // The system's initial date serves as both ends of the journal query.
  const std::int32_t date = std::stoi(One("select l_init_date from viduzezad2..systeminfo"));
  // With 100 rows the single full page already ends the journal in "EOF", so one 404 is sent; 101
  // rows need a second page.
  for (const int rows : {100, 101}) {
    std::string lines;
    for (int i = 0; i < rows; ++i) lines += "10005|0|" + std::to_string(90000 + i) + "|20302|1.5|||存入\n";
    WriteMovements(lines);
    UsePackets(true);
    TBranchCounter packets;
    std::vector<std::string> journal;
    const int before = Sent(404);
    ASSERT_TRUE(packets.QueryJournal(10005, date, date, journal));
    EXPECT_EQ(Sent(404) - before, rows == 100 ? 1 : 2) << rows;
    EXPECT_EQ(journal.size(), static_cast<std::size_t>(rows));
    ASSERT_TRUE(packets.QueryFund(10005));
    // The 1508 fund request carries the decoded password.
    EXPECT_EQ(LastRequest(h, 1508).at("password"), Password(10005));

    UsePackets(false);
    TBranchCounter gateway;
    std::vector<std::string> viaLines;
    ASSERT_TRUE(gateway.QueryJournal(10005, date, date, viaLines));
    ASSERT_TRUE(gateway.QueryFund(10005));
    // Both transports must give the same first journal line and the same branch balance.
    EXPECT_EQ(viaLines.front(), journal.front());
    EXPECT_DOUBLE_EQ(gateway.BranchBalance, packets.BranchBalance);
  }
  EXPECT_TRUE(h.messages.Texts().empty());
}

// Refusals: a branch code that is not a number sends nothing; a wrong
// password and an address outside the departments are refused.
TEST_F(FundFrozen, CounterRefusals) {
  const std::int32_t date = std::stoi(One("select l_init_date from viduzezad2..systeminfo"));
  // A non-numeric code for department 5 makes both of 10005's queries refuse before anything is
  // sent.
  mw.Prepare("update viduzezad2..departmentinfo set vc_department_no = 'A1' where l_department_no = 5");
  TBranchCounter c;
  std::vector<std::string> lines;
  EXPECT_FALSE(c.QueryJournal(10005, date, date, lines));
  EXPECT_FALSE(c.QueryFund(10005));
  EXPECT_EQ(h.messages.Texts(), (std::vector<std::string>{"同步流水:营业部代码无效", "取资金信息错:营业部代码无效"}));
  EXPECT_EQ(Sent(1007) + Sent(404) + Sent(405) + Sent(1508), 0);

  // The lines below name department 5 by its branch code, 501.
  mw.Prepare("update viduzezad2..departmentinfo set vc_department_no = '0501' where l_department_no = 5");
  std::string answer;
  // A wrong password comes back from the counter as an answer line, not as an exception.
  TbData().Call1007(address, 0, "R||405|501||KH001002|4000010005|000000|1|3|5|", answer);
  EXPECT_EQ(answer, "A||N|1|密码错误@over");
  try {
    // An address that no department holds is refused by the relay with an Error.
    TbData().Call1007("10.0.0.1:19691", 0, "R||405|501||KH001002|4000010005|000000|1|3|5|", answer);
    ADD_FAILURE() << "an address outside the departments was relayed";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "营业部地址[10.0.0.1:19691]不存在[1010]");
  }
  // The packets below go to the counter of branch code 0101 (department 1).
  TPack pack(true);
  // Channel 101 routes to branch 0101; with the wrong password the exchange throws the counter's
  // text.
  FundPacket(pack, "0101", "1", "000000");
  std::int32_t status = 0;
  try {
    ExchangeStatusOn(ContextClient(Context()), 101, 405, pack, 20, ReplyKind::SqlService, status);
    ADD_FAILURE() << "a wrong password was answered";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "密码错误");
  }

  // The counter's "no more rows" (-60) passes the relay as it is.
  TPack past(true);
  TPackSection& q = past.GetSection(0);
  // A journal page asked from position 500, past the demo journal's end.
  const std::vector<std::pair<std::string, std::string>> journal = {
      {"version", "0"},       {"op_branch_no", "0101"},    {"op_station", "texqddft"}, {"op_entrust_way", "4"},
      {"branch_no", "0101"},  {"fund_account", "C00010005"}, {"password", Password(10005)}, {"money_type", ""},
      {"query_direction", "1"}, {"request_num", "100"},    {"position_str", "500"},    {"sysdepartment", "1"}};
  q.SetRange(static_cast<int>(journal.size()), 1);
  for (const auto& f : journal) q.AddField(f.first);
  for (const auto& f : journal) q.AddValue(f.second);
  // The counter's -60 arrives as the status instead of an exception.
  ExchangeStatusOn(ContextClient(Context()), 101, 404, past, 20, ReplyKind::SqlService, status);
  EXPECT_EQ(status, -60);

  // An account the operator may not operate is refused before the counter.
  mw.Prepare("delete from viduzezad2..opworkgroups where l_op_code = 1001 and l_workgroup_id = 10005");
  try {
    TbData().Call1007(address, 0, "R||405|501||KH001002|4000010005|000000|1|3|5|", answer);
    ADD_FAILURE() << "an account outside the operator's rights was relayed";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("[1005]"), std::string::npos) << e.what();
  }
  EXPECT_THROW(ExchangeStatusOn(ContextClient(Context()), 101, 404, past, 20, ReplyKind::SqlService, status), Error);
}

// The relay goes to the counter the request's channel names (the branch
// code), whatever the account's department; a channel that names no
// department, or one without a counter address, is refused.
TEST_F(FundFrozen, RelayRoutesByTheChannel) {
  // Department 5 points at port 1, where nothing answers; department 1 points at the live counter;
  // department 2 has no address.
  mw.Prepare("update viduzezad2..departmentinfo set vc_ip = '127.0.0.1:1' where l_department_no = 5");
  mw.Prepare("update viduzezad2..departmentinfo set vc_ip = '" + address + "' where l_department_no = 1");
  mw.Prepare("update viduzezad2..departmentinfo set vc_ip = '' where l_department_no = 2");
  const struct {
    std::int16_t channel;
    const char *branch, *department;
    const char* error;  // "" when the counter answers
  } cases[] = {{101, "0101", "1", ""},
               {501, "0501", "5", "营业部柜台[127.0.0.1:1]无应答"},
               {201, "0201", "2", "营业部[0201]没有柜台地址"},
               {777, "777", "1", "营业部代码[777]不存在"}};
  // Each case either answers, with status 0 and a non-empty enable_balance, or throws exactly its
  // text. An answer where an error is expected fails on the EXPECT_STREQ.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    TPack pack(true);
    FundPacket(pack, c.branch, c.department, Password(10005));
    std::int32_t status = 0;
    try {
      auto reply = ExchangeStatusOn(ContextClient(Context()), c.channel, 405, pack, 20, ReplyKind::SqlService, status);
      EXPECT_STREQ(c.error, "");
      EXPECT_EQ(status, 0);
      EXPECT_EQ(reply->GetSection(0).FieldByName(std::string("enable_balance")).AsString().empty(), false);
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

// The page walk: another page only after a full page that moved on.
TEST(JournalPages, AsksAgainOnlyAfterAFullPageThatMoved) {
  // Each scripted page gives its row count, the position it returns and, optionally, the counter's
  // "no more rows".
  const struct {
    const char* what;
    bool onePage;
    std::vector<TJournalPage> pages;
    std::size_t asked;
    std::string error;
  } cases[] = {
      {"100 rows, not EOF", false, {{100, "100"}, {3, "EOF"}}, 2, ""},
      {"99 rows", false, {{99, "99"}}, 1, ""},
      {"100 rows ending in EOF", false, {{100, "EOF"}}, 1, ""},
      {"no more rows (-60)", false, {{100, "100"}, {0, "100", true}}, 2, ""},
      {"one page for kinds 3-6", true, {{100, "100"}}, 1, ""},
      {"position not moving", false, {{100, "7"}, {100, "7"}}, 2, "分页位置未变化"},
      {"first page leaving it empty", false, {{100, ""}}, 1, "分页位置未变化"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> positions;
    std::string error;
    try {
      // The fetcher records each position it is asked for and returns the next scripted page; at()
      // throws when the walk asks for more pages than scripted.
      WalkJournalPages(c.onePage, [&](std::string position) {
        positions.push_back(position);
        return c.pages.at(positions.size() - 1);
      });
    } catch (const Error& e) {
      error = e.what();
    }
    EXPECT_EQ(positions.size(), c.asked) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    // A second request must carry the position the first page returned.
    if (positions.size() > 1) {
      EXPECT_EQ(positions[1], c.pages[0].position) << c.what;
    }
  }
  // Full pages whose position always moves never end the walk by themselves; it stops with an
  // Error after 1000 pages.
  std::size_t pages = 0;
  EXPECT_THROW(WalkJournalPages(false, [&](std::string) { return TJournalPage{100, std::to_string(++pages), false}; }),
               Error);
  EXPECT_EQ(pages, 1000u);
}

TEST(GatewayLog, ErrorCleaningAndMasking) {
  const std::string longText(300, 'x');
  const struct {
    std::string in, out;
  } cases[] = {
      {"A|net|N|柜台拒绝|over[9999]后面", "柜台拒绝|"},
      {"A|net|N|资金不足", "资金不足"},
      {"营业部柜台[1.2.3.4:5]无应答[1013]", "营业部柜台[1.2.3.4:5]无应答[1013]"},
      {longText, "出现同步错误，可能是前置机或查询组件未开！"},
      {"A|net|N|" + std::string(200, 'y') + "|over[9999]", std::string(200, 'y') + "|"},
  };
  // Gateway answers lose the "A|net|N|" head and whatever follows "over"; text of relay errors
  // passes as it is; the 300-character text is replaced by the fixed message.
  for (const auto& c : cases) EXPECT_EQ(CleanGatewayError(c.in), c.out) << c.in;
  // The eighth field of a gateway line, the password, is replaced by asterisks and the other
  // fields are kept.
  EXPECT_EQ(MaskGatewayLine("R||404|501||KH1|4000|secret||3|1||100|5|"), "R||404|501||KH1|4000|******||3|1||100|5|");

  TPack pack(true);
  TPackSection& s = pack.GetSection(0);
  s.SetRange(3, 1);
  for (const char* f : {"fund_account", "password", "vc_op_password"}) s.AddField(f);
  for (const char* v : {"C1", "secret", "demo1001"}) s.AddValue(v);
  // Both password fields are hidden in the logged packet while the account stays readable.
  const std::string masked = MaskedPacket(pack);
  EXPECT_EQ(masked.find("secret"), std::string::npos);
  EXPECT_EQ(masked.find("demo1001"), std::string::npos);
  EXPECT_NE(masked.find("C1"), std::string::npos);
}

TEST(GatewayLog, AFileOfAnEarlierDayIsEmptiedFirst) {
  // The process id in the directory name keeps parallel runs apart.
  const auto dir = std::filesystem::temp_directory_path() / ("tbdata" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "TbData.log").string();
  std::ofstream(path) << "old entry\r\n";
  // Noon of the day before the module's today.
  std::tm day{};
  const std::int32_t today = TodayInt();
  day.tm_year = today / 10000 - 1900;
  day.tm_mon = today / 100 % 100 - 1;
  // On the first of a month tm_mday becomes 0, and mktime carries it back to the previous month's
  // last day, e.g. 20250301 gives 28 February; noon keeps the time well inside that day.
  day.tm_mday = today % 100 - 1;
  day.tm_hour = 12;
  const std::time_t yesterday = std::mktime(&day);
  // Sets both access and modification times, so the file looks written the day before.
  utimbuf times{yesterday, yesterday};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
  TTbData gateway;
  gateway.LogPath = path;
  // The first write of the day empties the file: the old entry is gone, and each entry is written
  // as "tag:\r\ntext\r\n".
  gateway.WriteLog("T", "new");
  gateway.WriteLog("T", "again");
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  EXPECT_EQ(text.str(), "T:\r\nnew\r\nT:\r\nagain\r\n");
  std::filesystem::remove_all(dir);
}

// Cancelling a freeze in force: the question lists the record, 6307 books.
TEST_F(FundFrozen, CancelsTheSelectedRecord) {
  // A freeze of 12.5 on project 11, account 10001, found below by its summary.
  ASSERT_TRUE(BailFreeze(11, 10001, 20400, 20991231, "取消测试", 12.5));
  Open();
  // The dialog that selecting the account may raise is answered 取消, so no proposal is filled.
  dialogs.Answer([&](TLumDialog& d) { Click(static_cast<TfrmGroupEnableShow&>(d).btnNo); });
  ASSERT_TRUE(form->cboProject->SelectValue("11"));
  testing::Leave(form->cboProject);
  testing::Choose(form->cboGroup, "10001");
  ASSERT_FALSE(form->StaticText5->Caption().empty());
  h.messages.Clear();
  int row = -1;
  // The row is found by summary; if several match, the last one is taken.
  for (int r = 0; r < form->dxlDJJDLst->GetCount(); ++r)
    if (form->dxlDJJDLst->GetFieldByName(r, "vc_summary") == "取消测试") row = r;
  ASSERT_GE(row, 0);
  form->dxlDJJDLst->SetCurrentLine(row);
  // Clicking a freeze in force enables the cancel button under the text 冻结取消.
  form->dxlDJJDLstClick(form->dxlDJJDLst);
  EXPECT_TRUE(form->btnCancel->isEnabled());
  EXPECT_EQ(form->btnCancel->text().toStdString(), "冻结取消");
  h.messages.Answer(MsgResult::Yes);
  Click(form->btnCancel);
  const auto texts = h.messages.Texts();
  ASSERT_EQ(texts.size(), 2u);
  // The question is built from project, account, the record's state and its amount, with the
  // project line starting after "\n\r".
  EXPECT_EQ(texts[0], CancelQuestion("11", "10001", "资金正冻结", form->dxlDJJDLst->GetFieldByName(row, "en_bail_balance")));
  EXPECT_NE(texts[0].find("\n\r项目编号：11"), std::string::npos);
  EXPECT_EQ(texts[1], "操作成功！");
  // Flag '2' marks the record as cancelled.
  EXPECT_EQ(One("select c_cash_back_flag from viduzezad2..projectcashfrozendetail where vc_summary = '取消测试'"), "2");
  // The balances shown are the books' or none.
  const testing::TRow books = testing::Rows("select en_current_balance, en_frozen_balance, en_unfrozen_balance from "
                                   "viduzezad2..projectgroup where l_project_id = 11 and l_workgroup_id = 10001")
                         .at(0);
  // Each balance label shows either nothing or the link's figure from the books, formatted with
  // commas.
  for (const auto& [figure, column] : {std::pair{form->StaticText6, "en_current_balance"},
                                       std::pair{form->StaticText5, "en_frozen_balance"},
                                       std::pair{form->StaticText8, "en_unfrozen_balance"}}) {
    const std::string shown = figure->Caption();
    EXPECT_TRUE(shown.empty() || shown == FloatAsComma(std::stod(books.at(column)))) << column << ": " << shown;
  }
}

// The batch books each row on its own account; a sheet without "KYJE"
// sends nothing; the same sheet run again books nothing and says so.
TEST_F(FundFrozen, BatchUnfreezeFromASpreadsheet) {
  // Both accounts named in the sheet get 500 frozen first, so the batch has frozen cash to
  // release.
  ASSERT_TRUE(BailFreeze(11, 10001, 20400, 20991231, "冻结", 500));
  ASSERT_TRUE(BailFreeze(22, 10005, 20400, 20991231, "冻结", 500));
  Open();
  const int sentBefore = Sent(6306);
  TScriptedFileDialogs files;
  // A sheet without the KYJE column is refused before any 6306 is sent.
  files.Answer(LUM_FIXTURE_DIR "/unfreeze_no_kyje.xlsx");
  h.messages.Clear();
  form->hbtnUnfrozenBatchClick(form->hbtnUnfrozenBatch);
  EXPECT_EQ(h.messages.Texts(), std::vector<std::string>{"没有找到列标题ZJZH/YHZH/HKFS/KYJE，请确认Excel文件！"});
  EXPECT_EQ(Sent(6306), sentBefore);

  files.Answer(LUM_FIXTURE_DIR "/unfreeze_batch.xlsx");
  h.messages.Clear();
  // The answers are used in the order the questions come.
  h.messages.Answer(MsgResult::Yes);  // start
  h.messages.Answer(MsgResult::Yes);  // go on past the unknown customer
  form->hbtnUnfrozenBatchClick(form->hbtnUnfrozenBatch);
  const auto texts = h.messages.Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "系统为你找到的第一条记录中,客户号是：KH001000\r\n对应的资金帐号是：10001,确认要批量解冻吗？");
  EXPECT_EQ(texts[1], "客户号：KH999999，资金账户：0，没有找到所属项目！要继续吗？");
  EXPECT_EQ(texts[2], "批量解冻可用金额完毕！");
  // Two rows book; the customer without a project is skipped after the second question.
  EXPECT_EQ(Sent(6306), sentBefore + 2);
  const auto rows = testing::Rows("select l_workgroup_id, l_project_id, en_bail_balance from "
                                  "viduzezad2..projectcashfrozendetail where vc_summary = '批量解冻' and "
                                  "c_cash_back_flag = '3' order by l_workgroup_id");
  ASSERT_EQ(rows.size(), 2u);
  // The amounts come from the sheet: 120.5 on 10001 and 80 on 10005, each with flag '3'.
  EXPECT_EQ(rows[0].at("l_workgroup_id") + "/" + rows[0].at("en_bail_balance"), "10001/120.5");
  EXPECT_EQ(rows[1].at("l_workgroup_id") + "/" + rows[1].at("en_bail_balance"), "10005/80");
  const auto keyOf = [](const testing::TRow& request) {
    const auto key = request.find("vc_batch_key");
    return key == request.end() ? std::string() : key->second;
  };
  const std::string firstKey = keyOf(testing::LastRequest(h, 6306));
  // Each booking carries a 64-character batch key.
  EXPECT_EQ(firstKey.size(), 64u);

  const std::string unfrozen = "select l_workgroup_id, en_unfrozen_balance from viduzezad2..projectgroup where "
                               "l_workgroup_id in (10001, 10005) order by l_workgroup_id, l_project_id";
  // The balances before the second run, to show that it changes nothing.
  const auto balances = testing::Rows(unfrozen);
  files.Answer(LUM_FIXTURE_DIR "/unfreeze_batch.xlsx");
  h.messages.Clear();
  h.messages.Answer(MsgResult::Yes);
  h.messages.Answer(MsgResult::Yes);
  form->hbtnUnfrozenBatchClick(form->hbtnUnfrozenBatch);
  ASSERT_EQ(h.messages.Texts().size(), 3u);
  // The same sheet sends the same key again; the middleware books nothing new, and the closing
  // message counts the 2 earlier bookings.
  EXPECT_EQ(h.messages.Texts()[2], "批量解冻可用金额完毕！\r\n此前已记账2笔");
  EXPECT_EQ(Sent(6306), sentBefore + 4);
  EXPECT_EQ(keyOf(testing::LastRequest(h, 6306)), firstKey);
  EXPECT_EQ(testing::Rows("select count(*) n from viduzezad2..projectcashfrozendetail where vc_summary = '批量解冻'")
                .at(0)
                .at("n"),
            "2");
  EXPECT_EQ(testing::Rows(unfrozen), balances);
}

// Ticking "先选帐号再选项目" puts the account first on screen and in tab
// order, with the operator's accounts; clearing it swaps back.
TEST_F(FundFrozen, AccountFirstSwapsTheCombos) {
  Open();
  EXPECT_LT(form->cboProject->y(), form->cboGroup->y());
  Click(form->chkgrp2prj);
  // The short wait lets the relayout after the tick settle before positions are read.
  QTest::qWait(20);
  EXPECT_GT(form->cboProject->y(), form->cboGroup->y());
  // After the swap the tab order runs from account to project.
  EXPECT_EQ(form->cboGroup->nextInFocusChain(), form->cboProject);
  EXPECT_GT(form->cboGroup->Count(), 0);
  testing::Choose(form->cboGroup, "10001");
  // Choosing an account fills its project.
  EXPECT_EQ(form->cboProject->GetAsString(), "11");
  Click(form->chkgrp2prj);
  QTest::qWait(20);
  EXPECT_LT(form->cboProject->y(), form->cboGroup->y());
}

// The demo books come ready for the counter: every department at the
// counter's address, the 1508 account marked, and last month's buys on
// every link of an employee account.
TEST(CounterDemo, BooksComeReadyForTheCounter) {
  testing::MiddlewareFixture mw;
  auto db = mwdb::Database::Open(mw.Dir());
  mwdb::Conn* c = db.Handle();
  // Every department's counter address is the demo address.
  EXPECT_EQ(mwdb::QueryInt(c, "select count(*) from " + mwdb::Cur("departmentinfo") + " where vc_ip <> '" +
                                  mwdb::kDemoCounterAddress + "'"),
            0);
  EXPECT_EQ(mwdb::CounterDemoAccount(c), 10005);
  // The fund account 10005 is marked with G in its property.
  EXPECT_EQ(mwdb::QueryInt(c, "select count(*) from " + mwdb::Cur("workgroup") +
                                  " where l_workgroup_id = 10005 and vc_property like '%G%'"),
            1);
  // The links of all accounts in employee departments (kind '0').
  const std::string employeeLinks = " from " + mwdb::Cur("projectgroup") + " g, " + mwdb::Cur("workgroup") + " w, " +
                                    mwdb::Cur("departmentinfo") +
                                    " d where w.l_workgroup_id = g.l_workgroup_id and d.l_department_no = "
                                    "w.l_department_no and d.c_department_kind = '0'";
  const TMonthRange month = PreviousMonth(TodayInt());
  const auto links = mwdb::QueryInt(c, "select count(*)" + employeeLinks);
  ASSERT_GT(links.value_or(0), 0);
  // Each such link holds exactly three 40001 entries in the previous month, so this count must
  // equal the count of all links.
  EXPECT_EQ(mwdb::QueryInt(c, "select count(*)" + employeeLinks + " and (select count(*) from " +
                                  mwdb::His("currents") +
                                  " h where h.l_workgroup_id = g.l_workgroup_id and h.l_project_id = g.l_project_id "
                                  "and h.l_busin_flag = 40001 and h.l_date >= " + std::to_string(month.first) +
                                  " and h.l_date <= " + std::to_string(month.last) + ") = 3"),
            links);
}

TEST(FundFrozenSql, TextsMatchTheCorpus) {
  const auto corpus = testing::ReadCorpus();
  // Each SQL text must match the corpus exactly.
  EXPECT_EQ(BranchHeldSql(10001), corpus.at("branch_held_test"));
  EXPECT_EQ(JournalOwnerSql(10001), corpus.at("journal_line_project"));
  TdxTreeList grid;
  // The grid's query for the freeze records of operator 1001.
  SetFundFreezeQuery(grid, 1001);
  EXPECT_EQ(grid.QueryText(), corpus.at("cash_freeze_records"));
}

}  // namespace
}  // namespace lum
