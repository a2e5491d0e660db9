// The operator's tools of the grids: a header click orders dates and
// numbers by value, the filter hides rows from view, totals, copy, print and
// export while the window still reads them all, and Ctrl+C copies the
// selected shown rows with the captions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "host/controls/grid/list_tools.h"
#include "host/controls/grid/list_view.h"
#include "host/controls/grid/treelist.h"
#include "host/controls/host_ui.h"

namespace lum {
namespace {

// SortedOrder returns the indices of the texts in sorted order. Worked case: the ascending amounts
// compare as 1000.5, 999, -2 and 20.5, giving 2, 3, 1, 0. An empty amount sorts lowest, equal
// values such as 2.00 and 2 keep their input order, and an impossible date such as 2025-02-30
// compares as text.
TEST(GridLists, HeaderOrderByKind) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    bool descending;
    std::vector<int> order;
  };
  const Case cases[] = {
      {"amounts with commas by value", {"1,000.50", "999", "-2", "20.5"}, false, {2, 3, 1, 0}},
      {"percentages", {"12.5%", "3%", "100%"}, true, {2, 0, 1}},
      {"empty amount lowest", {"5", "", "1,200"}, false, {1, 0, 2}},
      {"dates of any separator", {"2025-01-10", "2024/12/31", "2025年1月9日"}, false, {1, 2, 0}},
      {"equal values keep their order", {"2.00", "1", "2", "1.0"}, true, {0, 2, 1, 3}},
      {"text stays text", {"b10", "b9", "a"}, false, {2, 0, 1}},
      {"impossible date is text", {"2025-02-30", "2025-01-01"}, false, {1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(SortedOrder(c.texts, c.descending), c.order) << c.name;
}

// A journal as line-mode windows fill it: amounts as shown texts, no field
// types, the amount column marked summable.
struct Journal {
  TdxTreeList grid;
  // The serial column is created hidden (last argument false). Its values can be read by field
  // name, but they are neither shown nor matched by the filter.
  Journal() {
    grid.CreateColumn("l_date", "日期", 60, 1);
    grid.CreateColumn("vc_name", "名称", 60, 2);
    grid.CreateColumn("en_amount", "金额", 60, 3, -1, Qt::AlignRight, Qt::AlignRight);
    grid.CreateColumn("l_serial_no", "流水号", 60, 4, -1, Qt::AlignLeft, Qt::AlignLeft, false);
    grid.SetMultiSelect(true);
    grid.AddMyItems({"2025-01-10|甲存入|1,000.50|11", "2025-01-09|乙取出|-20.25|12", "2024-12-31|甲取出|999|13",
                     "2025-01-08|丙|7|14"});
    // Marking the amount column summable gives it the footer total that FooterText reads.
    grid.ColumnByField("en_amount")->SetSummable(true);
  }
  std::vector<std::string> Shown(const char* field) const {
    std::vector<std::string> out;
    for (int r : grid.ShownRows()) out.push_back(grid.GetFieldByName(r, field));
    return out;
  }
};

// Each case builds a fresh journal, because sort and filter stay set on a grid. Worked totals:
// 1,000.50 - 20.25 + 999 + 7 = 1,986.25 for all rows. The filter 甲 keeps 1,000.50 + 999 =
// 1,999.50, so the footer sums only the shown rows.
TEST(GridLists, FilterSortTotalsAndCopyOfAJournal) {
  struct Case {
    const char* filter;
    int sortTag, sortState;
    std::vector<std::string> serials;  // shown, top to bottom
    std::string total;
  };
  const Case cases[] = {
      {"", 0, 0, {"11", "12", "13", "14"}, "1,986.25"},
      {"甲", 0, 0, {"11", "13"}, "1,999.50"},
      {"", 3, 2, {"12", "14", "13", "11"}, "1,986.25"},      // amounts ascending by value
      {"取出", 1, 1, {"12", "13"}, "978.75"},                // dates descending
      {"2025-01", 1, 2, {"14", "12", "11"}, "987.25"},       // filter on a date's text
      {"13", 0, 0, {}, ""},                                  // a hidden column's text matches nothing
  };
  for (const Case& c : cases) {
    Journal j;
    // Tag 3 is the amount column and tag 1 the date column. State 0 leaves the rows in the order
    // they were added.
    j.grid.SetSort(c.sortTag, c.sortState);
    j.grid.SetFilter(c.filter);
    EXPECT_EQ(j.Shown("l_serial_no"), c.serials) << c.filter;
    EXPECT_EQ(j.grid.FooterText(j.grid.ColumnByField("en_amount")), c.total) << c.filter;
    EXPECT_EQ(j.grid.GetCount(), 4) << "the window still reads every row";
  }
}

// Drives the grid through key events. Ctrl+F shows the filter field, its text filters the rows, a
// header click sorts, Ctrl+A selects only shown rows and Ctrl+C copies them. The CSV export then
// writes the same rows with a UTF-8 byte order mark and CRLF line ends.
TEST(GridLists, OperatorKeysFilterSortCopyAndExportTheShownRows) {
  Journal j;
  j.grid.resize(400, 300);
  j.grid.show();
  QTreeView* view = j.grid.View();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(j.grid.FilterEdit()->isVisible());
  j.grid.FilterEdit()->setText(QStringLiteral("取出"));
  QTest::keyClick(j.grid.FilterEdit(), Qt::Key_Return);
  // Emitting the header's sectionClicked signal runs the same handler a click on the amount header
  // would. The first click sorts descending, so 999 comes before -20.25.
  emit view->header()->sectionClicked(j.grid.ColumnByField("en_amount")->Index());  // descending first
  EXPECT_EQ(j.Shown("l_serial_no"), (std::vector<std::string>{"13", "12"}));
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(j.grid.SelectedNodes().size(), 2u) << "a hidden row is never selected";
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  // The hidden serial column is left out of the copy, and the rows come in their sorted, shown
  // order.
  EXPECT_EQ(ToStd(QApplication::clipboard()->text()),
            "日期\t名称\t金额\n2024-12-31\t甲取出\t999\n2025-01-09\t乙取出\t-20.25\n");

  QTemporaryDir dir;
  const std::string csv = ToStd(dir.filePath(QStringLiteral("out.csv")));
  j.grid.SaveAllToFile(csv);
  QFile file(ToQ(csv));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF日期,名称,金额\r\n2024-12-31,甲取出,999\r\n2025-01-09,乙取出,-20.25\r\n"));

  // Escape in the filter field hides it and clears the filter, so all four rows show again.
  QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
  QTest::keyClick(j.grid.FilterEdit(), Qt::Key_Escape);
  EXPECT_FALSE(j.grid.FilterEdit()->isVisible());
  EXPECT_EQ(j.grid.ShownRows().size(), 4u);
}

// Two clicks on the amount header sort it descending, then ascending. topLevelItem follows the
// order on screen, while Text and IsChecked keep using the numbers the rows were added with.
TEST(GridLists, ListViewSortsAndFiltersWithoutRenumberingRows) {
  TLumListView list;
  list.SetColumns({"发生日期", "证券代码", "发生金额"});
  list.AddRow({"2025-01-10", "600000", "1,000.50"});
  list.AddRow({"2025-01-09", "000001", "999.00"});
  list.AddRow({"2025-01-08", "600036", "-5.00"});
  list.SetChecked(0, true);
  emit list.header()->sectionClicked(2);
  emit list.header()->sectionClicked(2);  // ascending
  EXPECT_EQ(ToStd(list.topLevelItem(0)->text(1)), "600036");
  EXPECT_EQ(list.Text(0, 1), "600000");
  EXPECT_TRUE(list.IsChecked(0));
  // The filter "600" matches 600000 and 600036 but not 000001, which is row 1.
  list.SetFilter("600");
  EXPECT_FALSE(list.RowShown(1));
  list.setSelectionMode(QAbstractItemView::ExtendedSelection);
  list.selectAll();
  // CopyText lists the selected shown rows in their sorted order, so -5.00 comes before 1,000.50.
  EXPECT_EQ(list.CopyText(), "发生日期\t证券代码\t发生金额\n2025-01-08\t600036\t-5.00\n2025-01-10\t600000\t1,000.50\n");
  list.Clear();
  EXPECT_EQ(list.SortState(), 0);
}

}  // namespace
}  // namespace lum
