// The column manager: columns and field types as declared, rows formatted by
// kind, raw columns, cells by field name, and loads that keep the sort.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QTreeView>

#include "host/controls/grid/list_view.h"
#include "module/refdata/int_dictionary.h"
#include "module/refdata/singletons.h"
#include "module/server/host_context.h"
#include "module/util/grid/class_dx_tree.h"
#include "module/util/grid/list_row.h"
#include "protocol/packet.h"

namespace lum {
namespace {

// A reply section of the given fields and rows (all values as text).
class Reply {
 public:
  // Writes the field names and then each row's values, in order, into a TPack and reopens its
  // bytes as a TUnpack, so tests decode as from a real reply. Each row must hold one value per
  // field.
  Reply(const std::vector<std::string>& fields, const std::vector<std::vector<std::string>>& rows) {
    TPack pack;
    TPackSection& s = pack.GetSection(0);
    s.SetRange(static_cast<int>(fields.size()), static_cast<int>(rows.size()));
    for (const std::string& f : fields) s.AddField(f);
    for (const auto& row : rows)
      for (const std::string& v : row) s.AddValue(v);
    unpack_.Open(pack.Data(), pack.Length());
  }
  // The section is a reference into unpack_, so the Reply must outlive every use of it.
  TUnpackSection& Section() { return unpack_.GetSection(0); }

 private:
  TUnpack unpack_;
};

class ClassDxTree : public ::testing::Test {
 protected:
  // Clears the host context, the dx-tree defaults and the module singletons before each test, and
  // the singletons again after it, so each test starts from the same state.
  ClassDxTree() {
    HostContext = nullptr;
    ResetDxTreeDefaults();
    FreeModuleSingletons();
  }
  ~ClassDxTree() override { FreeModuleSingletons(); }
  TdxTreeList grid;
};

TEST_F(ClassDxTree, ColumnsTakeNamesFromTheTableAndDeclareTheirTypes) {
  TClassDxTree tree(&grid);
  // With no host context, amounts default to 0 decimals and prices to 3.
  EXPECT_EQ(tree.AmountDecimals, 0);
  EXPECT_EQ(tree.PriceDecimals, 3);
  // The empty field name is filled from the caption (项目编号 gives l_project_id), and the empty
  // caption at the next line from the field name. The lower-case kind n is stored as N.
  tree.AddColumn("", "项目编号", true, 0, -1, 60, 0, "n");
  tree.AddColumn("vc_stock_name", "", true, 0, -1, 80, 0, "C");
  // The -1 width makes no grid column, so six AddColumn calls give five columns, yet vc_note still
  // appears in the field types.
  tree.AddColumn("vc_note", "", true, 0, -1, -1, 0, "C");  // no grid column
  tree.AddColumn("en_balance", "余额", true, 0, -1, 80, 2, "f");
  // A price column takes the price decimals, 3, instead of the 9 passed here.
  tree.AddColumn("en_price", "价格", true, 0, -1, 80, 9, "P");
  tree.AddColumn("en_rate", "比例", true, 0, -1, 80, 0, "%");
  ASSERT_EQ(grid.ColumnCount(), 5);
  EXPECT_EQ(grid.Column(0)->FieldName(), "l_project_id");
  EXPECT_EQ(grid.Column(1)->Caption(), "证券名称");
  // Tag 3 is the place of en_balance among all declared fields, counting vc_note, which has no
  // grid column.
  EXPECT_EQ(grid.Column(2)->Tag(), 3);
  EXPECT_EQ(grid.Column(2)->Alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(grid.Column(1)->Alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  EXPECT_EQ(tree.Columns()[0].Kind, 'N');
  EXPECT_EQ(tree.Columns()[4].Decimals, 3);
  // The % column is declared as an integer field even though it is formatted as a rate.
  EXPECT_EQ(grid.FieldTypes(), (std::vector<std::string>{"ftInteger|l_project_id", "ftString|vc_stock_name",
                                                          "ftString|vc_note", "ftFloat|2|en_balance",
                                                          "ftFloat|3|en_price", "ftInteger|en_rate"}));
}

TEST_F(ClassDxTree, RowsFormatEveryKindAndRawColumnsKeepTheValues) {
  // This dictionary entry is what turns the l_level value 2 into 二级 for the column declared with
  // -7.
  IntDictionary().Items.push_back({-1, 7, 2, "二级"});
  TClassDxTree tree(&grid);
  // Scale 10 divides the amount and price values: -12345.6 shows as -1,234.56 and 3.14159 as
  // 0.314. The N value 1234.9 is not divided and only loses its fraction, and the rate 0.125 shows
  // as 12.5%.
  tree.Scale = 10;
  tree.AddColumn("l_amount", "数量", true, 0, -1, 60, 0, "N");
  tree.AddColumn("l_level", "级别", true, -7, -1, 60, 0, "C");
  tree.AddColumn("vc_hidden", "隐藏", true, 0, -1, -1, 0, "C");
  tree.AddColumn("en_balance", "余额", true, 0, -1, 80, 2, "F");
  tree.AddColumn("en_price", "价格", true, 0, -1, 80, 0, "P");
  tree.AddColumn("en_rate", "比例", true, 0, -1, 80, 1, "%");
  tree.AddRawColumns();
  // The last column added is _M_en_balance; its unscaled -12345.6 ends the formatted row.
  ASSERT_EQ(tree.Columns().back().FieldName, "_M_en_balance");
  Reply reply({"l_amount", "l_level", "vc_hidden", "en_balance", "en_price", "en_rate"},
              {{"1234.9", "2", "h", "-12345.6", "3.14159", "0.125"}});
  // FormatRow reads the section's current row, so the section is first moved to row one.
  reply.Section().First();
  EXPECT_EQ(tree.FormatRow(reply.Section()), "1,234|二级|h|-1,234.56|0.314|12.5%|-12345.6|");
  tree.LoadRows(reply.Section());
  EXPECT_EQ(grid.CellText(0, grid.Column(2)), "-1,234.56");  // the column after the hidden field
  // GetCellValueAt returns the raw value kept for the field, not the scaled, comma-grouped text.
  EXPECT_EQ(tree.GetCellValueAt(0, "en_balance"), "-12345.6");
  EXPECT_EQ(tree.GetCellValueAt(0, "vc_hidden"), "h");
  EXPECT_EQ(grid.GetFieldByName(0, "vc_hidden"), "h");
  // An unknown field name gives an empty string.
  EXPECT_EQ(tree.GetCellValue(grid.GetNode(0), "no_field"), "");
  EXPECT_TRUE(tree.Loaded);
}

TEST_F(ClassDxTree, LoadsKeepTheSortAndAnEmptySectionClearsTheGrid) {
  TClassDxTree tree(&grid);
  tree.AddColumn("vc_code", "代码", true, 0, -1, 60, 0, "C");
  tree.AddColumn("vc_raw", "原值", true, 0, -1, -1, 0, "C");
  tree.AddColumn("en_balance", "余额", true, 0, -1, 80, 2, "F");
  Reply first({"vc_code", "vc_raw", "en_balance"}, {{"a", "x", "5"}, {"b", "y", "1200"}, {"c", "z", "30"}});
  tree.LoadRows(first.Section());
  // The sort set after the first load survives the second load. Rows come back ordered by balance
  // from 1000 down to -1, and the current line returns to the top.
  grid.SetSort(2, 1);
  Reply second({"vc_code", "vc_raw", "en_balance"}, {{"d", "x", "7"}, {"e", "y", "-1"}, {"f", "z", "1000"}});
  tree.LoadRows(second.Section());
  std::vector<std::string> codes;
  for (int r = 0; r < grid.GetCount(); ++r) codes.push_back(grid.GetFieldByName(r, "vc_code"));
  EXPECT_EQ(codes, (std::vector<std::string>{"f", "d", "e"}));
  EXPECT_EQ(grid.GetCurrentLine(), 0);

  Reply empty({"vc_code", "vc_raw", "en_balance"}, {});
  // An empty reply clears the rows, the current line and the selection instead of keeping the
  // previous load.
  tree.LoadRows(empty.Section());
  EXPECT_EQ(grid.GetCount(), 0);
  EXPECT_EQ(grid.GetCurrentLine(), -1);
  EXPECT_TRUE(grid.SelectedNodes().empty());
}

TEST(AddListRow, FieldsFillTheCaptionAndOneSubItemPerColumn) {
  TLumListView list;
  list.SetColumns({"代码", "名称", "金额"});
  // The new row's index is returned. The fourth field, extra, has no column and is dropped.
  EXPECT_EQ(AddListRow(&list, "600001|甲|1,000.00|extra", '|'), 0);
  // A line with fewer fields than columns leaves the remaining cells empty.
  AddListRow(&list, "600002", '|');
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Text(0, 2), "1,000.00");
  EXPECT_EQ(list.Text(0, 3), "");
  EXPECT_EQ(list.Text(1, 0), "600002");
  EXPECT_EQ(list.Text(1, 1), "");
  EXPECT_FALSE(list.IsChecked(0));
  list.SetChecked(1, true);
  EXPECT_TRUE(list.IsChecked(1));
  // The columns widen to their widest texts once the rows are in.
  const std::string name = "一个名称很长很长很长的证券";
  AddListRow(&list, "600003|" + name + "|12,345,678,901.25", '|');
  // The width before processEvents is the baseline. After events run, the column must be at least
  // as wide and wider than its longest text.
  const int before = list.columnWidth(2);
  QApplication::processEvents();
  const QFontMetrics metrics(list.font());
  EXPECT_GT(list.columnWidth(1), metrics.horizontalAdvance(QString::fromStdString(name)));
  EXPECT_GT(list.columnWidth(2), metrics.horizontalAdvance(QStringLiteral("12,345,678,901.25")));
  EXPECT_GE(list.columnWidth(2), before);
  // Adding rows selects none, so the current row stays -1.
  EXPECT_EQ(list.CurrentRow(), -1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace lum
