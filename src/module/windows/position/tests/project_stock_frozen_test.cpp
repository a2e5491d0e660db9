// The project stock freezing window against the middleware on a fresh demo
// database, driven through the control kit: freezes with their records,
// change of expiry and cancel, the holder kinds, and the bond warehouse
// page. Positions and holders come from the demo database itself.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <chrono>

#include "host/message_box.h"
#include "middleware_fixture.h"
#include "module/business/stock_freeze_calls.h"
#include "module/refdata/tests/refdata_support.h"
#include "module/windows/position/project_stock_frozen.h"
#include "module/windows/tests/window_test_support.h"
#include "protocol/clock.h"

namespace lum {
namespace {

using testing::TRow;

// `date` (YYYYMMDD) moved by `days` calendar days, as text.
std::string AddDays(std::int32_t date, int days) {
  using namespace std::chrono;
  // The date is split by division: 20250130 gives year 2025, month 1, day 30. Adding days on
  // sys_days rolls the month and year over, so 20250130 plus 5 gives 20250204.
  const year_month_day ymd{sys_days{year_month_day{year{date / 10000}, month{static_cast<unsigned>(date / 100 % 100)},
                                                   day{static_cast<unsigned>(date % 100)}}} +
                           std::chrono::days{days}};
  // Rebuilt as year*10000 + month*100 + day, which keeps eight digits for four-digit years.
  return std::to_string(static_cast<int>(ymd.year()) * 10000 +
                        static_cast<int>(static_cast<unsigned>(ymd.month())) * 100 +
                        static_cast<int>(static_cast<unsigned>(ymd.day())));
}

// Beyond the corpus texts, each quote in a text argument must come back doubled inside a quoted
// literal. For example, "x' or '1'='1" appears as 'x'' or ''1''=''1'.
TEST(ProjectStockFrozenSql, TextsMatchTheCorpusAndQuoteEveryText) {
  auto corpus = testing::ReadCorpus();
  EXPECT_EQ(StockFreezePositionSql(11, 10001, "600231", "31007", "A100000037", false, ""),
            corpus["stock_freeze_position"]);
  EXPECT_EQ(StockFreezePositionSql(13, 10002, "204003", "31014", "A100000074", true, "2"),
            corpus["stock_freeze_position_bs"]);
  EXPECT_EQ(BondFiguresSql(12, 10002, "120103", "31014", "A100000074"), corpus["bond_position_figures_held"]);
  EXPECT_EQ(FundHoldersSql(11, 10001, "160177"), corpus["fund_holders"]);
  TdxTreeList records;
  // The grid queries are set on bare TdxTreeList objects for operator 1001 and read back through
  // QueryText.
  SetStockFreezeRecordQuery(records, 1001);
  EXPECT_EQ(records.QueryText(), corpus["stock_freeze_records_own"]);
  TdxTreeList bonds;
  SetBondWarehouseQuery(bonds, 1001);
  EXPECT_EQ(bonds.QueryText(), corpus["bond_warehouse_grid"]);
  EXPECT_NE(StockFreezePositionSql(1, 2, "6'0", "s'", "x' or '1'='1", true, "'").find("'x'' or ''1''=''1'"),
            std::string::npos);
  EXPECT_NE(BondFiguresSql(1, 2, "1'2", "", "h").find("'1''2'"), std::string::npos);
  EXPECT_NE(FundHoldersSql(1, 2, "16'").find("'16'''"), std::string::npos);
}

class ProjectStockFrozen : public ::testing::Test {
 protected:
  // h takes mw.Port(), so mw must stay declared before h.
  ProjectStockFrozen() : h(mw.Port()) { Open(); }
  ~ProjectStockFrozen() override { delete form; }

  void Open() {
    // form starts as nullptr, so the first delete does nothing. Later calls replace the window,
    // e.g. after a change of operator.
    delete form;
    form = new TfrmProjectStockFrozen;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  // The first position of an active account of project 11..13 and an
  // active holder on a security of `stockType` matching `condition`.
  TRow FindPosition(const std::string& stockType, const std::string& condition = "1 = 1") {
    // Requires a stock code of the given type, an active workgroup ('1'), an active holder on the
    // same seat and exchange, and at least 1000 free (current minus frozen). The ordering makes
    // rows[0] repeatable. condition is spliced in as raw SQL.
    auto rows = testing::Rows(
        " select a.l_project_id, a.l_workgroup_id, a.vc_stock_code, a.vc_bind_seat, a.vc_stockholder_id, a.c_bs, "
        "a.l_current_amount, a.l_frozen_amount, a.l_unfrozen_amount from viduzezad2..groupholderstock a, "
        "viduzezad2..stockcodes b, viduzezad2..workgroup w, viduzezad2..stockholder c where b.vc_stock_code = "
        "a.vc_stock_code and b.c_exchange_type = a.c_exchange_type and b.c_stock_type = '" + stockType + "' and "
        "w.l_workgroup_id = a.l_workgroup_id and w.c_workgroup_status = '1' and c.vc_stockholder_id = "
        "a.vc_stockholder_id and c.c_exchange_type = a.c_exchange_type and c.c_stockholder_status = '1' and "
        "c.vc_bind_seat = a.vc_bind_seat and a.l_current_amount - a.l_frozen_amount >= 1000 and " + condition +
        " order by a.l_project_id, a.l_workgroup_id, a.vc_stock_code");
    EXPECT_FALSE(rows.empty()) << "no position of type " << stockType;
    return rows.empty() ? TRow{} : rows[0];
  }
  std::string Figure(const TRow& p, const std::string& column) {
    // The position is keyed by all six fields, c_bs included, so a repo's other direction is not
    // read. Returns empty text when no row matches.
    auto rows = testing::Rows(" select " + column + " from viduzezad2..groupholderstock where l_project_id = " +
                              p.at("l_project_id") + " and l_workgroup_id = " + p.at("l_workgroup_id") +
                              " and vc_stock_code = '" + p.at("vc_stock_code") + "' and vc_stockholder_id = '" +
                              p.at("vc_stockholder_id") + "' and vc_bind_seat = '" + p.at("vc_bind_seat") +
                              "' and c_bs = '" + p.at("c_bs") + "'");
    return rows.empty() ? "" : rows[0][column];
  }
  // After a booking each position figure shows what the books hold now, or
  // nothing.
  void ExpectFiguresOfTheBooks(const TRow& p) {
    // Each figure is either empty or equal to the books now; both states pass.
    for (const auto& [figure, column] : {std::pair{form->stxtCurAmount, "l_current_amount"},
                                         std::pair{form->stxtFrozenAmount, "l_frozen_amount"},
                                         std::pair{form->stxtUnFrozenAmount, "l_unfrozen_amount"}}) {
      const std::string shown = figure->Caption();
      EXPECT_TRUE(shown.empty() || shown == Figure(p, column)) << column << ": " << shown;
    }
  }
  void Select(const TRow& p) {
    testing::Choose(form->cboProject, p.at("l_project_id"));
    testing::Choose(form->cboGroup, p.at("l_workgroup_id"));
    testing::Type(form->edtStockCode, p.at("vc_stock_code"));
    testing::Choose(form->cboSeatNo, p.at("vc_bind_seat"));
  }
  void Freeze(const TRow& p, const std::string& amount, const std::string& expiry) {
    Select(p);
    // A direction is chosen only for a position whose c_bs is not empty.
    if (!p.at("c_bs").empty()) testing::Choose(form->hcmbBS, p.at("c_bs"));
    testing::Choose(form->cboStockHolder, p.at("vc_stockholder_id"));
    testing::Type(form->edtAmount, amount);
    testing::Type(form->edtDQDate, expiry);
    // Yes is queued before the click so the confirmation question is answered.
    h.messages.Answer(MsgResult::Yes);
    QTest::mouseClick(form->hbtnOK, Qt::LeftButton);
  }
  // Selects the grid row of the record (date, serial); -1 when missing.
  int SelectRecord(const std::string& serial) {
    TdxTreeList* g = form->dxtlFrozenDetail;
    for (int r = 0; r < g->GetCount(); ++r) {
      // Only records of the book date (systeminfo's l_init_date) match.
      if (g->GetFieldByName(r, "l_date") != std::to_string(Today()) || g->GetFieldByName(r, "l_serial_no") != serial)
        continue;
      g->SetCurrentLine(r);
      // Calls the grid's OnClick handler, when set, after moving the current line, so the window
      // loads the selected record.
      if (g->OnClick) g->OnClick(g);
      return r;
    }
    return -1;
  }
  // Today here is the book date from systeminfo, not the clock; expiries are computed from it.
  std::int32_t Today() { return std::stoi(testing::Rows(" select l_init_date from viduzezad2..systeminfo")[0]["l_init_date"]); }
  bool Shown(const std::string& text) {
    // Searches substrings in every box shown since the last Clear.
    for (const auto& t : h.messages.Texts())
      if (t.find(text) != std::string::npos) return true;
    return false;
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
  TfrmProjectStockFrozen* form = nullptr;
};

TEST_F(ProjectStockFrozen, FreezeShowsInTheGridAndIsChangedAndCancelled) {
  EXPECT_EQ(form->Caption(), "项目股票冻结解冻");
  // Change and cancel stay disabled until a record is selected.
  EXPECT_FALSE(form->hbtnConfirm->isEnabled());
  EXPECT_FALSE(form->lumbtnCancelFrozen->isEnabled());
  // Opening leaves every control that takes typed text without a preset
  // input mode.
  int typed = 0;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    // Only widgets that accept an input method are checked. typed > 0 proves the loop checked at
    // least one.
    if (!w->testAttribute(Qt::WA_InputMethodEnabled)) continue;
    ++typed;
    EXPECT_EQ(w->inputMethodHints(), Qt::ImhPreferLatin) << w->objectName().toStdString();
  }
  EXPECT_GT(typed, 0);
  // The expiry is 50 days after the book date; the later expiry is 80.
  const std::string expiry = AddDays(Today(), 50), later = AddDays(Today(), 80);
  // Stock type "0" with an empty c_bs, so no direction is chosen.
  const TRow p = FindPosition("0", "a.c_bs = ''");
  const long frozen = std::stol(Figure(p, "l_frozen_amount"));
  const int rows = form->dxtlFrozenDetail->GetCount();
  Freeze(p, "100", expiry);
  // The last request numbered 6339 carries the holder, an empty direction and the expiry.
  const TRow sent = testing::LastRequest(h, 6339);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.at("vc_stock_holder"), p.at("vc_stockholder_id"));
  EXPECT_EQ(sent.at("c_bs"), "");
  EXPECT_EQ(sent.at("l_end_date"), expiry);
  ASSERT_TRUE(Shown("操作成功")) << h.messages.Texts().back();
  // The frozen quantity grows by exactly the 100 frozen. The grid gains one row, and the amount
  // edit is cleared.
  EXPECT_EQ(std::stol(Figure(p, "l_frozen_amount")), frozen + 100);
  EXPECT_EQ(form->dxtlFrozenDetail->GetCount(), rows + 1);
  EXPECT_EQ(form->edtAmount->Text(), "");
  ExpectFiguresOfTheBooks(p);

  // The newest serial of the book date identifies the freeze just made.
  const std::string serial =
      testing::Rows(" select max(l_serial_no) as s from viduzezad2..projectstockfrozendetail where l_date = " +
                    std::to_string(Today()))[0]["s"];
  ASSERT_GE(SelectRecord(serial), 0);
  EXPECT_TRUE(form->hbtnConfirm->isEnabled());
  EXPECT_EQ(form->hedtDQDate->Text(), expiry);

  // Today is refused as a new expiry; a later one is sent.
  form->hedtDQDate->SetText(std::to_string(TodayInt()));
  QTest::mouseClick(form->hbtnConfirm, Qt::LeftButton);
  EXPECT_TRUE(Shown("到期日期早于或等于今天，请使用冻结取消功能"));
  h.messages.Answer(MsgResult::Yes);
  // Selecting a record loads its expiry into hedtDQDate (as checked above), so the later date is
  // typed again after selecting.
  form->hedtDQDate->SetText(later);
  ASSERT_GE(SelectRecord(serial), 0);
  form->hedtDQDate->SetText(later);
  QTest::mouseClick(form->hbtnConfirm, Qt::LeftButton);
  EXPECT_EQ(testing::LastRequest(h, 6340).at("l_end_date"), later);
  EXPECT_TRUE(Shown("操作成功！"));

  // The cancel sends today and lowers the frozen quantity.
  ASSERT_GE(SelectRecord(serial), 0);
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->lumbtnCancelFrozen, Qt::LeftButton);
  // Cancel sends request 6340 with today as the end date. The frozen quantity returns to its value
  // before the freeze.
  EXPECT_EQ(testing::LastRequest(h, 6340).at("l_end_date"), std::to_string(TodayInt()));
  EXPECT_EQ(std::stol(Figure(p, "l_frozen_amount")), frozen);
  ExpectFiguresOfTheBooks(p);
  // The cancelled record disables both buttons.
  ASSERT_GE(SelectRecord(serial), 0);
  // A cancelled record has c_stock_back_flag "2", and selecting it disables both buttons.
  EXPECT_EQ(form->dxtlFrozenDetail->GetFieldByName(SelectRecord(serial), "c_stock_back_flag"), "2");
  EXPECT_FALSE(form->hbtnConfirm->isEnabled());
  EXPECT_FALSE(form->lumbtnCancelFrozen->isEnabled());
}

// The record grid lists only records of projects or accounts the operator
// has a right to: operator 2001 (one branch) sees fewer than 1001 (all).
TEST_F(ProjectStockFrozen, RecordGridKeepsToTheOperatorsRights) {
  auto visible = [&](std::int32_t op) {
    // Builds a standalone grid with one column, sets the query for operator op and activates it on
    // the harness client. It returns each row's project_name.
    TdxTreeList grid;
    grid.CreateColumn("l_date", "日期", 55, 1);
    SetStockFreezeRecordQuery(grid, op);
    grid.SetClientConnection(&h.client);
    grid.SetActive(true);
    std::vector<std::string> projects;
    for (int r = 0; r < grid.GetCount(); ++r) projects.push_back(grid.GetFieldByName(r, "project_name"));
    return projects;
  };
  const auto all = visible(1001);
  const auto own = visible(2001);
  // Operator 1001 sees every record in the table.
  EXPECT_EQ(std::to_string(all.size()),
            testing::Rows(" select count(*) as n from viduzezad2..projectstockfrozendetail")[0]["n"]);
  EXPECT_LT(own.size(), all.size());
  // These are records whose project and account are both outside operator 2001's rights. own plus
  // these equals all, so a record is visible when either its project or its account is granted.
  auto outside = testing::Rows(
      " select count(*) as n from viduzezad2..projectstockfrozendetail a where a.l_project_id not in (select "
      "l_project_id from viduzezad2..opprojects where l_op_code = 2001) and a.l_workgroup_id not in (select "
      "l_workgroup_id from viduzezad2..opworkgroups where l_op_code = 2001)");
  EXPECT_EQ(own.size() + std::stoul(outside[0]["n"]), all.size());
}

TEST_F(ProjectStockFrozen, RefusalsSendNothing) {
  const TRow p = FindPosition("0", "a.c_bs = ''");
  // An amount never visited is caught by the confirm.
  Select(p);
  testing::Choose(form->cboStockHolder, p.at("vc_stockholder_id"));
  // The amount edit was never typed into; the confirm catches it and no 6339 request is sent.
  QTest::mouseClick(form->hbtnOK, Qt::LeftButton);
  EXPECT_TRUE(Shown("调整数量不能为空"));
  EXPECT_TRUE(testing::LastRequest(h, 6339).empty());
  // A server refusal shows its text and changes nothing.
  h.messages.Clear();
  // The amount exceeds the free quantity, so the server's refusal text, containing [1006], is
  // shown and no success follows.
  Freeze(p, "999999999", AddDays(Today(), 50));
  EXPECT_TRUE(Shown("[1006]"));
  EXPECT_FALSE(Shown("操作成功"));
}

TEST_F(ProjectStockFrozen, BuySellTypeSendsItsDirection) {
  // Stock type "6" with a direction: the direction combo shows, and its value goes into c_bs and
  // into the question text.
  const TRow p = FindPosition("6", "a.c_bs <> ''");
  Freeze(p, "10", AddDays(Today(), 50));
  EXPECT_TRUE(form->hcmbBS->isVisible());
  EXPECT_EQ(testing::LastRequest(h, 6339).at("c_bs"), p.at("c_bs"));
  EXPECT_TRUE(Shown("买卖方向：" + p.at("c_bs")));
  EXPECT_TRUE(Shown("操作成功")) << h.messages.Texts().back();
}

TEST_F(ProjectStockFrozen, FundTypeSendsTheFundAccountsHolder) {
  auto funds = testing::Rows(
      " select x.vc_fundholder_id, x.vc_stockholder_id, x.l_workgroup_id, g.l_project_id, s.vc_stock_code from "
      "viduzezad2..stockholderx x, viduzezad2..stockcodesx s, viduzezad2..projectgroup g, viduzezad2..workgroup w "
      "where x.l_fund_company = s.l_fund_company and x.c_exchange_type = '4' and x.vc_fundholder_id <> '' and "
      "g.l_workgroup_id = x.l_workgroup_id and w.l_workgroup_id = x.l_workgroup_id and w.c_workgroup_status = '1' "
      "order by g.l_project_id, x.l_workgroup_id");
  ASSERT_FALSE(funds.empty());
  const TRow f = funds[0];
  testing::Choose(form->cboProject, f.at("l_project_id"));
  testing::Choose(form->cboGroup, f.at("l_workgroup_id"));
  testing::Type(form->edtStockCode, f.at("vc_stock_code"));
  EXPECT_EQ(form->Label11->text().toStdString(), "基金帐号");
  // The holder combo lists fund accounts, and FundHolders maps each one to its stock holder.
  ASSERT_TRUE(form->cboStockHolder->SelectValue(f.at("vc_fundholder_id")));
  EXPECT_EQ(form->FundHolders().HolderOf(f.at("vc_fundholder_id")), f.at("vc_stockholder_id"));
  // Leaving the combo lets the window take the holder. The request must carry the stock holder,
  // not the fund account.
  testing::Leave(form->cboStockHolder);
  testing::Type(form->edtAmount, "1");
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->hbtnOK, Qt::LeftButton);
  const TRow sent = testing::LastRequest(h, 6339);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.at("vc_stock_holder"), f.at("vc_stockholder_id"));
}

TEST_F(ProjectStockFrozen, BondPageMovesTheWarehouseAndShowsTheFigures) {
  // A held bond that was never warehoused still shows its figures.
  const TRow b = FindPosition("A", "not exists (select 1 from viduzezad2..stockfrozensummary s where s.l_project_id "
                                   "= a.l_project_id and s.l_workgroup_id = a.l_workgroup_id and s.vc_stock_code = "
                                   "a.vc_stock_code and s.vc_stockholder_id = a.vc_stockholder_id)");
  // The second page has its own set of controls, all suffixed 2.
  form->PageControl->SetActivePage(1);
  testing::Choose(form->cboProject2, b.at("l_project_id"));
  testing::Choose(form->cboGroup2, b.at("l_workgroup_id"));
  testing::Type(form->edtStockCode2, b.at("vc_stock_code"));
  testing::Choose(form->cboSeatNo2, b.at("vc_bind_seat"));
  testing::Choose(form->cboStockHolder2, b.at("vc_stockholder_id"));
  EXPECT_EQ(form->txtCurAmount->Caption(), b.at("l_current_amount"));
  EXPECT_EQ(form->txtKN->Caption(), "0");
  const int rows = form->dxtlBondSummary->GetCount();

  // Direction 1 adds 300 (0 to 300); direction 2 takes out 200 (300 to 100). Each adds a summary
  // row, and the net 100 shows in the frozen quantity.
  for (const auto& [direction, kn] : {std::pair{"1", "300"}, std::pair{"2", "100"}}) {
    SCOPED_TRACE(direction);
    testing::Choose(form->cboDirect2, direction);
    testing::Type(form->edtAmount2, direction == std::string("1") ? "300" : "200");
    h.messages.Answer(MsgResult::Yes);
    QTest::mouseClick(form->hbtnOK2, Qt::LeftButton);
    EXPECT_TRUE(Shown("操作成功")) << h.messages.Texts().back();
    EXPECT_EQ(form->txtKN->Caption(), kn);
    EXPECT_EQ(form->dxtlBondSummary->GetCount(), rows + 1);
  }
  EXPECT_EQ(std::stol(Figure(b, "l_frozen_amount")), std::stol(b.at("l_frozen_amount")) + 100);
  // Out beyond the warehouse: the server's refusal with the tab's prefix.
  testing::Type(form->edtAmount2, "1000");
  h.messages.Answer(MsgResult::Yes);
  QTest::mouseClick(form->hbtnOK2, Qt::LeftButton);
  EXPECT_EQ(h.messages.Texts().back().rfind("债券入库数量调整出错！\r\n", 0), 0u) << h.messages.Texts().back();
}

// The figures of a repo position are read for its buy/sell direction only.
TEST_F(ProjectStockFrozen, BuySellFiguresAreThoseOfTheDirection) {
  const TRow p = FindPosition("6", "a.c_bs <> ''");
  Select(p);
  testing::Choose(form->hcmbBS, p.at("c_bs"));
  testing::Choose(form->cboStockHolder, p.at("vc_stockholder_id"));
  // The direction-specific read must be among the SQL texts sent, and the shown figures are those
  // of that direction's row.
  const auto sql = h.SqlTexts();
  EXPECT_NE(std::find(sql.begin(), sql.end(),
                      StockFreezePositionSql(std::stoi(p.at("l_project_id")), std::stoi(p.at("l_workgroup_id")),
                                             p.at("vc_stock_code"), p.at("vc_bind_seat"), p.at("vc_stockholder_id"),
                                             true, p.at("c_bs"))),
            sql.end());
  EXPECT_EQ(form->stxtCurAmount->Caption(), p.at("l_current_amount"));
  EXPECT_EQ(form->stxtFrozenAmount->Caption(), p.at("l_frozen_amount"));
}

// Operator 2001 does not see a record outside its projects and accounts,
// and a change of one is refused by the server with the call's box.
TEST_F(ProjectStockFrozen, OtherOperatorsRecordIsHiddenAndItsChangeRefused) {
  // Open records (flag '1') outside operator 2001's projects and accounts, earliest first.
  auto outside = testing::Rows(
      " select a.l_date, a.l_serial_no from viduzezad2..projectstockfrozendetail a where a.c_stock_back_flag = '1' "
      "and a.l_project_id not in (select l_project_id from viduzezad2..opprojects where l_op_code = 2001) and "
      "a.l_workgroup_id not in (select l_workgroup_id from viduzezad2..opworkgroups where l_op_code = 2001) "
      "order by a.l_date, a.l_serial_no");
  ASSERT_FALSE(outside.empty());
  const TRow r = outside[0];
  // The window is destroyed and the client dropped before the credentials and operator change;
  // then Open builds the window again as 2001.
  delete form;
  form = nullptr;
  h.client.Disconnect();
  h.client.SetCredentials(2001, "demo2001", 7);
  h.context.OpCode = 2001;
  SetHostOpPassword(h.context, "demo2001");
  Open();
  // No row of 2001's grid has both the record's date and serial.
  for (int row = 0; row < form->dxtlFrozenDetail->GetCount(); ++row)
    EXPECT_FALSE(form->dxtlFrozenDetail->GetFieldByName(row, "l_date") == r.at("l_date") &&
                 form->dxtlFrozenDetail->GetFieldByName(row, "l_serial_no") == r.at("l_serial_no"));
  h.messages.Clear();
  // Calling the change directly bypasses the grid. The server refuses it with [1004] in a box, and
  // the record's flag stays '1'.
  EXPECT_FALSE(ChangeProjectStockFreeze(std::stoi(r.at("l_date")), std::stoi(r.at("l_serial_no")), TodayInt()));
  EXPECT_TRUE(Shown("[1004]")) << ::testing::PrintToString(h.messages.Texts());
  EXPECT_EQ(testing::Rows(" select c_stock_back_flag from viduzezad2..projectstockfrozendetail where l_date = " +
                          r.at("l_date") + " and l_serial_no = " + r.at("l_serial_no"))[0]["c_stock_back_flag"],
            "1");
}

}  // namespace
}  // namespace lum
