// The grid's lines, fields, footer, sorting and selection order, and its own
// query against the middleware on the demo database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>
#include <QTest>
#include <QTreeView>
#include <cstring>
#include <fstream>
#include <map>

#include "host/comm_client.h"
#include "host/controls/grid/treelist.h"
#include "host/message_box.h"
#include "middleware_fixture.h"
#include "protocol/error.h"

namespace lum {
namespace {

// Tests for the TdxTreeList grid, driven through its public calls and through real Qt mouse, key
// and paint events. Rows are pipe-separated lines; columns and field types map positions in a line
// to shown cells and to names. Sorting, selection and cell fitting are checked on what the view
// shows. The query tests build each window's table, select list, condition and order through the
// setters and compare QueryText with a corpus file. Last, a grid loads through a middleware
// fixture, and the test checks per-row calc callbacks and a failing reload.
std::vector<std::string> ShownColumn(const TdxTreeList& grid, int column) {
  std::vector<std::string> out;
  for (int r = 0; r < grid.GetCount(); ++r) out.push_back(grid.CellText(r, grid.Column(column)));
  return out;
}

// A grid as the column manager sets it up: a hidden raw field between two
// columns, and a field after the last column.
struct ManagedGrid {
  TdxTreeList grid;
  // Field types are registered in line order, so each line's five pipe-separated parts map to
  // l_project_id, _M_l_busin_flag, en_balance, vc_name and ml_op_code. Only three of these have
  // columns, so Column(1) shows the third part of a line.
  ManagedGrid() {
    grid.CreateColumn("l_project_id", "项目编号", 60, 1);
    grid.AddFieldType("ftInteger|l_project_id");
    grid.AddFieldType("ftString|_M_l_busin_flag");  // width -1: no column
    grid.CreateColumn("en_balance", "金额", 80, 2, -1, Qt::AlignRight, Qt::AlignRight);
    grid.AddFieldType("ftFloat|2|en_balance");
    grid.CreateColumn("vc_name", "名称", 80, 3);
    grid.AddFieldType("ftString|vc_name");
    grid.AddFieldType("ftString|ml_op_code");
    // The amounts carry thousands separators and a negative value; the footer and sort tests below
    // depend on these exact values.
    grid.AddMyItems({"11|20301|1,000.50|甲|1001", "12|20300|-0.25|乙|1002", "13|20300|2.00|丙|1003"});
  }
};

TEST(TreeList, LineModeFieldsByPositionAndByName) {
  TdxTreeList grid;
  grid.CreateColumn("", "A", 50, 1);
  // The trailing false makes B a column that is not shown, which is why VisibleColumns reports two
  // below while Column(2) still reaches C.
  grid.CreateColumn("", "B", 50, 2, -1, Qt::AlignLeft, Qt::AlignLeft, false);
  grid.CreateColumn("", "C", 50, 3);
  grid.AddMyItems({"a1|b1|c1", "a2|b2|c2"});
  EXPECT_EQ(grid.GetCount(), 2);
  // ShownColumn takes a 0-based column index, so 2 is the third column, C.
  EXPECT_EQ(ShownColumn(grid, 2), (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(grid.Line(1), "a2|b2|c2");
  EXPECT_EQ(grid.VisibleColumns().size(), 2u);
  EXPECT_THROW(grid.Line(2), Error);

  ManagedGrid m;
  // Column 1 skips the hidden _M_l_busin_flag field between l_project_id and en_balance, so it
  // shows the third part of each line.
  EXPECT_EQ(ShownColumn(m.grid, 1), (std::vector<std::string>{"1,000.50", "-0.25", "2.00"}));
  EXPECT_EQ(ShownColumn(m.grid, 2), (std::vector<std::string>{"甲", "乙", "丙"}));
  // Fields with no column stay readable by name, whether they sit between columns or after the
  // last one.
  EXPECT_EQ(m.grid.GetFieldByName(0, "_M_l_busin_flag"), "20301");
  EXPECT_EQ(m.grid.GetFieldByName(2, "ml_op_code"), "1003");
  // An unknown name reads as an empty string, but writing to one throws below, so a misspelt name
  // on write fails loudly.
  EXPECT_EQ(m.grid.GetFieldByName(2, "no_such_field"), "");
  m.grid.SetFieldByName(1, "vc_name", "丁");
  EXPECT_EQ(m.grid.Line(1), "12|20300|-0.25|丁|1002");
  // The write goes back into the stored line at vc_name's position; every other part of the line
  // is kept.
  EXPECT_THROW(m.grid.SetFieldByName(1, "no_such_field", "x"), Error);

  // Clearing columns also drops the registered field types, so a grid set up again cannot inherit
  // stale name-to-position mappings.
  m.grid.ClearColumns();
  EXPECT_TRUE(m.grid.FieldTypes().empty());
  EXPECT_EQ(m.grid.ColumnCount(), 0);
}

TEST(TreeList, FooterSumsAmountColumnsWhereACellExists) {
  ManagedGrid m;
  m.grid.SetShowFooter(true);
  // Only the float column is summed: 1,000.50 + (-0.25) + 2.00 = 1002.25, shown with a thousands
  // separator and two decimals.
  EXPECT_EQ(m.grid.FooterText(m.grid.Column(1)), "1,002.25");
  EXPECT_EQ(m.grid.FooterText(m.grid.Column(0)), "");  // an integer column
  EXPECT_EQ(m.grid.FooterText(m.grid.Column(2)), "");
  // The IsExistFooterCell hook can veto a column's footer cell; a vetoed column shows an empty
  // footer even though it holds amounts.
  m.grid.IsExistFooterCell = [](TdxTreeListColumn* column) { return column->FieldName() != "en_balance"; };
  EXPECT_EQ(m.grid.FooterText(m.grid.Column(1)), "");
}

TEST(TreeList, HeaderClicksCycleNoneDescendingAscendingAndLoadsKeepTheSort) {
  ManagedGrid m;
  QHeaderView* header = m.grid.View()->header();
  // The header click is emitted directly as a signal, so no window has to be shown for this test.
  auto clickAmount = [&] { emit header->sectionClicked(1); };
  clickAmount();
  // SortColumn is 1-based (0 means no sort), so header section 1 is column 2. SortState 1 is the
  // first click, which sorts descending by numeric value.
  EXPECT_EQ(m.grid.SortColumn(), 2);
  EXPECT_EQ(m.grid.SortState(), 1);
  EXPECT_EQ(ShownColumn(m.grid, 1), (std::vector<std::string>{"1,000.50", "2.00", "-0.25"}));
  clickAmount();
  EXPECT_EQ(m.grid.SortState(), 2);
  // The second click flips to ascending: -0.25, 2.00, 1,000.50, compared as numbers and not as
  // text.
  EXPECT_EQ(ShownColumn(m.grid, 1), (std::vector<std::string>{"-0.25", "2.00", "1,000.50"}));
  m.grid.AddMyItems({"14|20300|0.5|戊|1004"});
  // Rows added later are placed in order under the current sort: 0.5 lands between -0.25 and 2.00.
  EXPECT_EQ(ShownColumn(m.grid, 1), (std::vector<std::string>{"-0.25", "0.5", "2.00", "1,000.50"}));
  clickAmount();
  // The third click clears the sort, and the rows return to load order 11 to 14.
  EXPECT_EQ(m.grid.SortColumn(), 0);
  EXPECT_EQ(ShownColumn(m.grid, 0), (std::vector<std::string>{"11", "12", "13", "14"}));
  // A text key among numbers sorts the column as text.
  m.grid.AddMyItems({"15|20300|abc|己|1005"});
  // SetSort takes the same 1-based column and state as the header cycle: column 2, ascending. With
  // "abc" present, the column compares as text, so "-0.25" sorts first and "abc" last.
  m.grid.SetSort(2, 2);
  EXPECT_EQ(ShownColumn(m.grid, 1).front(), "-0.25");
  EXPECT_EQ(ShownColumn(m.grid, 1).back(), "abc");
}

TEST(TreeList, SelectedNodesComeInTheOrderTheOperatorSelected) {
  TdxTreeList grid;
  // Multi-select must be switched on before Ctrl-clicks can build up a selection of several rows.
  grid.SetMultiSelect(true);
  grid.CreateColumn("", "A", 50, 1);
  grid.AddMyItems({"r0", "r1", "r2", "r3"});
  grid.resize(300, 200);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  QTreeView* view = grid.View();
  auto click = [&](int row) {
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
  };
  // Rows are clicked out of display order, so the order of the result can only come from the order
  // of the clicks.
  click(3);
  click(1);
  click(2);
  std::vector<std::string> lines;
  for (const TdxTreeListNode& node : grid.SelectedNodes()) lines.push_back(node.Line);
  EXPECT_EQ(lines, (std::vector<std::string>{"r3", "r1", "r2"}));
  // The current line follows the last row clicked, here row 2.
  EXPECT_EQ(grid.GetCurrentLine(), 2);
  // A Ctrl-click on a row that is already selected removes it, leaving r3 then r2.
  click(1);  // deselects
  EXPECT_EQ(grid.SelectedNodes().size(), 2u);
  // Sorting keeps the selection on the same rows.
  grid.SetSort(1, 1);
  ASSERT_EQ(grid.SelectedNodes().size(), 2u);
  EXPECT_EQ(grid.SelectedNodes()[0].Line, "r3");
  // Index is the row's position after the sort: descending on column 1 puts r3 at 0, and the
  // selection follows the row, not its old position.
  EXPECT_EQ(grid.SelectedNodes()[0].Index, 0);
  grid.SelectAll();
  EXPECT_EQ(grid.SelectedNodes().size(), 4u);
  // Clearing the rows empties the selection and sets the current line to -1 (no row).
  grid.ClearMyItems();
  EXPECT_TRUE(grid.SelectedNodes().empty());
  EXPECT_EQ(grid.GetCurrentLine(), -1);
}

// A handler that swallows every key (window 271's record grid) still lets
// Tab and Shift+Tab leave the grid and the arrows move in it; other keys
// (here the letter that would search the rows) are swallowed.
TEST(TreeList, AHandlerSwallowingEveryKeyKeepsTabAndTheArrows) {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* before = new QLineEdit(&form);
  auto* grid = new TdxTreeList(&form);
  auto* after = new QLineEdit(&form);
  for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(grid), static_cast<QWidget*>(after)})
    layout->addWidget(w);
  grid->CreateColumn("", "A", 50, 1);
  grid->AddMyItems({"a0", "b1", "c2"});
  grid->SelectFirst();
  std::vector<int> keys;
  // The handler gets the key by reference, and setting it to 0 swallows it; every key code is
  // recorded first, so the test can show which keys reached the handler.
  grid->OnKeyDown = [&](QWidget*, int& key) {
    keys.push_back(key);
    key = 0;
  };
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

  grid->View()->setFocus();
  // An unswallowed letter would jump to the row starting with "b" (row 1), so staying on row 0
  // proves the letter was swallowed.
  QTest::keyClick(grid->View(), Qt::Key_B);
  EXPECT_EQ(grid->GetCurrentLine(), 0) << "a swallowed letter searched the rows";
  QTest::keyClick(grid->View(), Qt::Key_Down);
  EXPECT_EQ(grid->GetCurrentLine(), 1);
  QTest::keyClick(grid->View(), Qt::Key_Up);
  EXPECT_EQ(grid->GetCurrentLine(), 0);
  QTest::keyClick(grid->View(), Qt::Key_Tab);
  EXPECT_TRUE(after->hasFocus()) << "Tab stayed in the grid";
  grid->View()->setFocus();
  // Qt delivers Shift+Tab as Key_Backtab, and the Shift press itself also reaches the handler.
  QTest::keyClick(grid->View(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(before->hasFocus()) << "Shift+Tab stayed in the grid";
  // The Shift press is dropped, so the recorded keys can be compared exactly with the keys the
  // test sent.
  std::erase(keys, static_cast<int>(Qt::Key_Shift));
  EXPECT_EQ(keys, (std::vector<int>{Qt::Key_B, Qt::Key_Down, Qt::Key_Up, Qt::Key_Tab, Qt::Key_Backtab}));
}

// Filling the grid widens each column to its header and its widest value
// (up to the cap), but never one whose width the window fixed; a number too
// wide for its cell shows "###", a text is cut.
TEST(TreeList, FilledColumnsShowWholeFiguresAndNumbersNeverCut) {
  TdxTreeList grid;
  grid.CreateColumn("", "资产总额", 40, 1, -1, Qt::AlignRight, Qt::AlignRight);
  grid.CreateColumn("", "名称", 30, 2);
  grid.CreateColumn("", "备注", 30, 3);
  grid.CreateColumn("", "日期", 30, 4);
  // SetWidth fixes this column's width, so filling the grid must leave it at 30 even though its
  // values are wider.
  grid.Column(3)->SetWidth(30);
  const std::string longText(200, 'W');
  grid.AddMyItems({"1,234,567,396.98|郭强资金帐户|" + longText + "|20261010", "-5.00|甲|x|20261011"});
  grid.resize(900, 200);
  grid.show();
  QApplication::processEvents();
  const QFontMetrics metrics(grid.View()->font());
  // The text area of a cell is taken as the column width minus the view style's focus-frame margin
  // plus one pixel, on each side.
  const int margins = 2 * (grid.View()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid.View()) + 1);
  for (int c : {0, 1}) {
    const int room = grid.Column(c)->Width() - margins;
    for (int r = 0; r < grid.GetCount(); ++r) {
      const QString text = QString::fromStdString(grid.CellText(r, grid.Column(c)));
      // FitCellText returns the text unchanged when it fits, so equality proves that the widened
      // columns show every value whole.
      EXPECT_EQ(FitCellText(text, metrics, room, grid.Column(c)->Alignment()), text) << "column " << c;
    }
    EXPECT_GE(grid.Column(c)->Width(), QFontMetrics(grid.View()->header()->font())
                                           .horizontalAdvance(QString::fromStdString(grid.Column(c)->Caption())));
  }
  // The 200-character text would need far more room than the cap, so the column stops at
  // kMaxFitWidth.
  EXPECT_EQ(grid.Column(2)->Width(), TdxTreeList::kMaxFitWidth);
  EXPECT_EQ(grid.Column(3)->Width(), 30);

  // What a cell shows: whole, "###" for a number (a percentage too), the
  // text cut on the side away from its alignment.
  const int narrow = metrics.horizontalAdvance(QStringLiteral("12345"));
  struct Case {
    const char* text;
    Qt::Alignment alignment;
    const char* shown;
  } cases[] = {{"123", Qt::AlignRight, "123"},
               {"1,234,567,396.98", Qt::AlignRight, "###"},
               {"-425464.123", Qt::AlignLeft, "###"},
               {"20261010", Qt::AlignLeft, "###"},
               {"1234567.25%", Qt::AlignRight, "###"}};
  for (const Case& c : cases)
    EXPECT_EQ(FitCellText(QString::fromUtf8(c.text), metrics, narrow, c.alignment), QString::fromUtf8(c.shown))
        << c.text;
  const QString name = QStringLiteral("郭强资金帐户一号");
  // A left-aligned text is cut at its end and a right-aligned one at its start, marked by the
  // ellipsis character U+2026.
  EXPECT_TRUE(FitCellText(name, metrics, narrow, Qt::AlignLeft).endsWith(QChar(0x2026)));
  EXPECT_TRUE(FitCellText(name, metrics, narrow, Qt::AlignRight).startsWith(QChar(0x2026)));

  // The painted cell of a number too wide is the painted "###".
  auto painted = [](const char* text) {
    TdxTreeList g;
    g.CreateColumn("", "A", 40, 1, -1, Qt::AlignRight, Qt::AlignRight);
    g.Column(0)->SetWidth(40);
    g.AddMyItems({text});
    g.resize(200, 100);
    g.show();
    QApplication::processEvents();
    return g.View()->viewport()->grab(g.View()->visualRect(g.View()->model()->index(0, 0))).toImage();
  };
  // Pixel equality with a cell that really holds "###" proves that the painter draws the fitted
  // text and not the raw number.
  EXPECT_TRUE(painted("1,234,567,396.98") == painted("###"));
}

// A cell too narrow for its text cuts it on the side away from its
// alignment (a centred one as a left-aligned one), so texts that agree on
// the kept side show alike: a right-aligned column (window 271's names)
// shows the ends of its long texts at its right edge instead of their
// starts flush left.
TEST(TreeList, ANarrowCellKeepsTheSideItIsAlignedTo) {
  auto shown = [](Qt::Alignment alignment, const char* text) {
    TdxTreeList grid;
    grid.CreateColumn("", "A", 60, 1, -1, alignment, alignment);
    // The width is fixed at 60, so filling cannot widen the column to fit the ten-character texts,
    // and they must be cut.
    grid.Column(0)->SetWidth(60);
    grid.AddMyItems({text});
    grid.resize(200, 100);
    grid.show();
    QApplication::processEvents();
    const QRect cell = grid.View()->visualRect(grid.View()->model()->index(0, 0));
    return grid.View()->viewport()->grab(cell).toImage();
  };
  // The two texts of sameEnd share their last five characters, and the two of sameStart their
  // first five, so only the side that is kept decides whether two cells paint alike.
  const char* sameEnd[] = {"甲乙丙丁戊己庚辛壬癸", "子丑寅卯辰己庚辛壬癸"};
  const char* sameStart[] = {"甲乙丙丁戊己庚辛壬癸", "甲乙丙丁戊子丑寅卯辰"};
  EXPECT_TRUE(shown(Qt::AlignRight, sameEnd[0]) == shown(Qt::AlignRight, sameEnd[1])) << "right: the ends differ";
  EXPECT_FALSE(shown(Qt::AlignRight, sameStart[0]) == shown(Qt::AlignRight, sameStart[1])) << "right: starts shown";
  EXPECT_TRUE(shown(Qt::AlignLeft, sameStart[0]) == shown(Qt::AlignLeft, sameStart[1])) << "left: the starts differ";
  EXPECT_FALSE(shown(Qt::AlignLeft, sameEnd[0]) == shown(Qt::AlignLeft, sameEnd[1])) << "left: ends shown";
  // A centred cell is cut like a left-aligned one, at its end.
  EXPECT_EQ(ElideModeFor(Qt::AlignHCenter | Qt::AlignVCenter), Qt::ElideRight);
}

// ---- own query

std::map<std::string, std::string> ReadCorpus() {
  std::map<std::string, std::string> corpus;
  // If the corpus file cannot be opened, the map stays empty and the query test fails on its
  // presence check, not on a text compare.
  std::ifstream in(LUM_SQL_CORPUS);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Each entry is name, tab, a second field, tab, SQL; the second field is not used, and lines
    // without two tabs are skipped.
    const std::size_t a = line.find('\t');
    const std::size_t b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    std::string sql = line.substr(b + 1);
    // A literal backslash-t in the file becomes a real tab, so the expected SQL can contain tabs
    // while each entry stays on one line.
    for (std::size_t p = 0; (p = sql.find("\\t", p)) != std::string::npos;) sql.replace(p, 2, "\t");
    // A name that appears again replaces the earlier entry.
    corpus[line.substr(0, a)] = sql;
  }
  return corpus;
}

// The query parts the cash windows give their grids.
void CashJournal(TdxTreeList& grid, bool today) {
  // The query text is compared exactly with the corpus, so the leading spaces and odd spacing in
  // these parts must be kept as they are.
  grid.SetTableName(today ? " viduzezad2..currents" : " lumwinhis2..currents");
  grid.SetSelectList({std::string(" select l_date = ") + (today ? "20250110" : " l_date ") +
                      " ,l_op_code,l_workgroup_id ,l_busin_flag,en_occur_balance,en_post_balance, " +
                      "vc_summary = Ltrim(RTrim(vc_summary)), vc_workgroup_name = '', " + "l_serial_no, " +
                      "ml_op_code = l_op_code,ml_workgroup_id = l_workgroup_id ,ml_busin_flag= l_busin_flag"});
  // The today and history lists differ only in the first field's spec, one with a "?" suffix and
  // one with an empty third part.
  grid.SetFieldList({today ? "l_date|ftString|?" : "l_date|ftString|", "l_op_code|ftString", "l_workgroup_id|ftString",
                     "l_busin_flag|ftString", "en_occur_balance|ftString", "en_post_balance|ftString",
                     "vc_summary|ftString", "vc_workgroup_name|ftString", "l_serial_no|ftString",
                     "ml_op_code|ftString", "ml_workgroup_id|ftString", "ml_busin_flag|ftString"});
  std::string condition =
      "l_workgroup_id in (select distinct l_workgroup_id from viduzezad2..opworkgroups where l_op_code = 1001)";
  // Only the history query limits the date range and the workgroups; the two cases differ again in
  // which business flags they keep.
  if (!today) condition += " and l_date >= 20250102 and l_date <= 20250108 and l_workgroup_id in(10016,10022)";
  condition += today ? " and l_busin_flag in (20300,20301,20304,20305,20306,20310,20311,20312,20313,20323)"
                     : " and l_busin_flag in (20300,20301) and l_op_code = 1001";
  grid.SetCondition({condition});
  // The history query orders by date and then by serial number; today's query, which holds one
  // fixed date, orders by serial number alone.
  grid.SetOrderFields(today ? std::vector<std::string>{"l_serial_no"}
                            : std::vector<std::string>{"l_date", "l_serial_no"});
}

void CashFreezes(TdxTreeList& grid) {
  grid.SetTableName(" viduzezad2..projectcashfrozendetail");
  grid.SetSelectList({"select l_date , l_op_code ,l_workgroup_id , l_project_id , en_bail_balance ,"
                      "l_cash_expire_date , c_cash_back_flag , vc_summary , ml_op_code = l_op_code , "
                      "ml_project_id = l_project_id,"
                      "ml_workgroup_id = l_workgroup_id , mc_cash_back_flag = c_cash_back_flag , l_serial_no"});
  // The condition is split over parts, and the second starts with " or", so the parts must be
  // joined in order to give valid SQL.
  grid.SetCondition({"l_project_id in (select distinct l_project_id from viduzezad2..opprojects where l_op_code = 1001)",
                     " or l_workgroup_id in (select l_workgroup_id from viduzezad2..opworkgroups where l_op_code = 1001)"});
}

void StockFreezes(TdxTreeList& grid) {
  grid.SetTableName(" viduzezad2..projectstockfrozendetail a ");
  grid.SetSelectList({" select l_date,              op_name = isnull((select vc_op_name from viduzezad2..operators m "
                      "where m.l_op_code = a.l_op_code), '未知账号'),              project_name = isnull((select "
                      "vc_project_name from viduzezad2..project n where n.l_project_id = a.l_project_id), "
                      "'未知项目'),              group_name = isnull((select vc_workgroup_name from "
                      "viduzezad2..workgroup o where o.l_workgroup_id = a.l_workgroup_id), '未知账号'),      "
                      "        vc_stockholder_id, vc_stock_code, vc_seat_no, l_bail_amount,             "
                      "l_stock_expire_date,              flag_name = case when c_stock_back_flag = '1' then "
                      "'股票正冻结'                               when c_stock_back_flag = '2' then '冻结已取消'   "
                      "                            when c_stock_back_flag = '3' then '股票正解冻'                  "
                      "             when c_stock_back_flag = '4' then '解冻已取消'                               "
                      "when c_stock_back_flag = '5' then '配售暂缓流通'                               when "
                      "c_stock_back_flag = '6' then '配售已流通'                               else "
                      "c_stock_back_flag                           end,              vc_summary, "
                      "l_serial_no,c_stock_back_flag  "});
}

void BondWarehouse(TdxTreeList& grid) {
  grid.SetTableName(" viduzezad2..stockfrozensummary a ");
  grid.SetSelectList({" select a.l_project_id,              a.l_workgroup_id, a.vc_stockholder_id,              "
                      "a.vc_stock_code, a.vc_seat_no,               a.l_current_frozen_amount, a.vc_reserve  "});
  // The opening parenthesis in the first part is closed only at the end of the second, so neither
  // part is valid SQL on its own.
  grid.SetCondition({"  l_busin_flag = 40057 and (l_project_id in (select distinct l_project_id from "
                     "viduzezad2..opprojects where l_op_code = 1001)",
                     " or l_workgroup_id in (select l_workgroup_id from viduzezad2..opworkgroups where l_op_code = "
                     "1001))"});
}

void BondProfit(TdxTreeList& grid) {
  grid.SetTableName("viduzezad2..tempdatonggz2 a ,viduzezad2..stockcodes b,viduzezad2..bondproperty c ");
  grid.SetSelectList({"select a.vc_stock_code , b.vc_stock_name, en_nbsyl = a.en_nbsyl,en_bzc = a.en_bzc*100 ,",
                      "jingjia = b.en_last_price , lx = c.en_interest , quanjia = b.en_last_price + c.en_interest , ",
                      " jujxr = convert(numeric(5,2),datediff(day,getdate(),",
                      "        convert(datetime,convert(varchar(8),c.l_end_date)))*1.0/365) "});
  // The three parts join three tables on stock code and exchange type; every part after the first
  // carries its own " and".
  grid.SetCondition({"a.vc_stock_code = b.vc_stock_code", " and a.vc_stock_code = c.vc_stock_code ",
                     " and c.c_exchange_type = b.c_exchange_type "});
}

void GrantJournal(TdxTreeList& grid, bool accounts) {
  grid.SetTableName(" viduzezad2..impowerjour a ");
  grid.SetSelectList(
      {" select l_date, l_time, l_be_impower_operator, ",
       accounts ? " vc_account_name = isnull( (select vc_workgroup_name from viduzezad2..workgroup m where "
                  "m.l_workgroup_id = a.l_be_impower_operator), '未知帐号'), "
                : " vc_account_name = isnull( (select vc_op_name from viduzezad2..operators m where m.l_op_code = "
                  "a.l_be_impower_operator), '未知帐号'), ",
       " en_ext_value, l_begin_date, l_end_date, l_impower_operator, vc_operator_name = isnull((select vc_op_name "
       "from viduzezad2..operators m where m.l_op_code = a.l_impower_operator), '未知帐号')"});
  // The accounts flag picks the watch id, the watch type and the operator being granted, as well
  // as which name lookup the select list uses.
  grid.SetCondition({std::string("     a.l_watch_id = ") + (accounts ? "1" : "5") + " and a.c_watch_type = '" +
                     (accounts ? "1" : "3") + "' ", std::string(" and a.l_be_impower_operator = ") +
                     (accounts ? "10001" : "1001")});
}

TEST(TreeListQuery, ComposedTextsEqualTheCorpus) {
  auto corpus = ReadCorpus();
  // Each case names a corpus entry and the setup that should compose exactly that text on a new
  // grid.
  const std::pair<const char*, std::function<void(TdxTreeList&)>> cases[] = {
      {"cash_journal_today", [](TdxTreeList& g) { CashJournal(g, true); }},
      {"cash_journal_history", [](TdxTreeList& g) { CashJournal(g, false); }},
      {"cash_freeze_records", CashFreezes},
      {"stock_freeze_records", StockFreezes},
      {"bond_warehouse_grid", BondWarehouse},
      {"bond_profit_grid", BondProfit},
      {"grant_journal", [](TdxTreeList& g) { GrantJournal(g, true); }},
      {"grant_journal_operator", [](TdxTreeList& g) { GrantJournal(g, false); }},
  };
  for (const auto& [name, setUp] : cases) {
    TdxTreeList grid;
    setUp(grid);
    // This is an ASSERT, so a missing corpus entry ends the test before operator[] could add an
    // empty entry and compare against it.
    ASSERT_TRUE(corpus.count(name)) << name;
    EXPECT_EQ(grid.QueryText(), corpus[name]) << name;
  }
}

class TreeListMiddleware : public ::testing::Test {
 protected:
  TreeListMiddleware() {
    // The client points at the fixture's local port and signs in as operator 1001, the same
    // operator the CashFreezes condition filters on.
    client.SetServer("127.0.0.1", mw.Port());
    client.SetCredentials(1001, "demo1001", 7);
  }
  testing::MiddlewareFixture mw;
  TCommClient client;
  TRecordingMessages messages;
};

TEST_F(TreeListMiddleware, OwnQueryLoadsEveryListedFieldAndCalcsEachRow) {
  TdxTreeList grid;
  grid.CreateColumn("", "日期", 60, 1);
  grid.CreateColumn("", "操作员", 60, 2);
  grid.CreateColumn("", "资金账号", 60, 3);
  grid.CreateColumn("", "金额", 60, 4);
  CashFreezes(grid);
  grid.SetFieldList({"l_date|ftString|?", "l_op_code|ftString", "l_workgroup_id|ftString", "en_bail_balance|ftFloat|2",
                     "ml_op_code|ftString"});
  int calcs = 0;
  // The callback runs once per loaded row, and rewrites that row's l_op_code from its ml_op_code
  // field.
  grid.OnCalcFields = [&](QWidget*, int row) {
    ++calcs;
    grid.SetFieldByName(row, "l_op_code", "操作员" + grid.GetFieldByName(row, "ml_op_code"));
  };
  grid.SetClientConnection(&client);
  grid.SetActive(true);
  ASSERT_TRUE(messages.Entries().empty()) << messages.Texts().front();
  ASSERT_TRUE(grid.Active());
  ASSERT_GT(grid.GetCount(), 0);
  // Equal counts show that the calc ran once for each row, neither skipping rows nor repeating
  // them.
  EXPECT_EQ(calcs, grid.GetCount());
  for (int r = 0; r < grid.GetCount(); ++r) {
    EXPECT_EQ(grid.CellText(r, grid.Column(1)), "操作员" + grid.GetFieldByName(r, "ml_op_code"));
    // The two-decimal float format always puts a decimal point in the cell, even for whole
    // amounts.
    EXPECT_NE(grid.CellText(r, grid.Column(3)).find('.'), std::string::npos);  // two decimals
    EXPECT_FALSE(grid.GetFieldByName(r, "ml_op_code").empty());
  }
  const int loaded = grid.GetCount();
  const std::string first = grid.Line(0);
  grid.resize(320, 240);
  grid.show();
  QDir().mkpath(QStringLiteral(LUM_PICTURES));
  // The picture is only saved for viewing; the test asserts only that the save succeeds.
  EXPECT_TRUE(grid.grab().save(QStringLiteral(LUM_PICTURES "/own_query_grid.png")));

  // Activating an active grid sends nothing; deactivating and activating
  // reloads. A failing query keeps the rows and leaves the grid inactive.
  grid.SetActive(false);
  grid.SetTableName(" viduzezad2..no_such_table");
  grid.SetActive(true);
  EXPECT_FALSE(grid.Active());
  ASSERT_EQ(messages.Entries().size(), 1u);
  EXPECT_EQ(messages.Entries()[0].kind, MsgKind::Error);
  // rfind with position 0 can only match at the start, so this checks that the error text starts
  // with the grid's query-error prefix.
  EXPECT_EQ(messages.Texts()[0].rfind("表格查询出错：", 0), 0u) << messages.Texts()[0];
  // The rows and the first line from the last good load are still there after the failed reload.
  EXPECT_EQ(grid.GetCount(), loaded);
  EXPECT_EQ(grid.Line(0), first);
}

}  // namespace
}  // namespace lum
