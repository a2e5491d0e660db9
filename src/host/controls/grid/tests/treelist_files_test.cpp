// Layouts and print set-ups round trip in a private configuration directory;
// CSV and xlsx files read back by the sheet reader and by openpyxl.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdlib>

#include "host/controls/grid/treelist.h"
#include "module/util/sheet/sheetreader.h"
#include "protocol/error.h"

namespace lum {
namespace {

// Points QSettings' user scope at a temporary directory.
class ConfigDir {
 public:
  ConfigDir() {
    old_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
  }
  ~ConfigDir() { qputenv("XDG_CONFIG_HOME", old_); }
  QString Path(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
  QByteArray old_;
};

void Columns(TdxTreeList& grid, const std::vector<std::string>& fields) {
  int tag = 0;
  for (const std::string& field : fields) {
    grid.CreateColumn(field, "列" + field, 60, ++tag);
    grid.AddFieldType("ftString|" + field);
  }
}

std::vector<std::string> Order(const TdxTreeList& grid) {
  std::vector<std::string> out;
  for (TdxTreeListColumn* column : grid.VisibleColumns()) out.push_back(column->FieldName());
  return out;
}

TEST(TreeListLayout, RoundTripIgnoresVanishedFieldsAndLeavesNewColumnsInPlace) {
  ConfigDir config;
  const std::string key = "Kestova\\Veltrane2.0\\frmFundCQ\\dxTlZJCQ";
  {
    TdxTreeList grid;
    Columns(grid, {"a", "b", "c", "d"});
    grid.AddMyItems({"1|x|3|4", "2|y|1|5"});
    QHeaderView* header = grid.View()->header();
    header->moveSection(header->visualIndex(3), 0);  // d a b c
    grid.Column(1)->SetWidth(111);
    grid.Column(2)->SetVisible(false);
    grid.SetSort(1, 1);
    grid.SaveToRegistry(key);
  }
  QSettings settings(QStringLiteral("Kestova"), QStringLiteral("Veltrane2.0"));
  EXPECT_TRUE(settings.childGroups().contains(QStringLiteral("frmFundCQ")));

  TdxTreeList grid;
  Columns(grid, {"a", "b", "e", "d"});  // c vanished, e is new
  grid.AddMyItems({"1|x|3|4", "2|y|1|5"});
  grid.LoadFromRegistry(key);
  EXPECT_EQ(Order(grid), (std::vector<std::string>{"d", "a", "e", "b"}));
  EXPECT_EQ(grid.Column(1)->Width(), 111);
  EXPECT_EQ(grid.SortColumn(), 1);
  EXPECT_EQ(grid.SortState(), 1);
  EXPECT_EQ(grid.Line(0), "2|y|1|5");
}

TEST(TreeListLayout, PrintSetUpRoundTripsThroughTheIniSection) {
  ConfigDir config;
  const std::string ini = config.Path(QStringLiteral("RorIvude.ini")).toStdString();
  {
    QSettings s(QString::fromStdString(ini), QSettings::IniFormat);
    s.setValue(QStringLiteral("frmFundCQ/Orientation"), 1);
    s.setValue(QStringLiteral("frmFundCQ/FontSize"), 10);
  }
  TdxTreeList grid;
  grid.LoadSetUpToIni("frmFundCQ", ini);
  grid.SaveSetUpToIni("frmFundNZ", ini);
  QSettings s(QString::fromStdString(ini), QSettings::IniFormat);
  EXPECT_EQ(s.value(QStringLiteral("frmFundNZ/Orientation")).toInt(), 1);
  EXPECT_EQ(s.value(QStringLiteral("frmFundNZ/FontSize")).toInt(), 10);
  // A grid that loaded nothing does not empty a section.
  TdxTreeList other;
  other.SaveSetUpToIni("frmFundNZ", ini);
  EXPECT_EQ(s.value(QStringLiteral("frmFundNZ/FontSize")).toInt(), 10);
}

class TreeListExport : public ::testing::Test {
 protected:
  TreeListExport() {
    grid.CreateColumn("vc_name", "名称", 80, 1);
    grid.AddFieldType("ftString|vc_name");
    grid.CreateColumn("l_amount", "数量", 60, 2);
    grid.AddFieldType("ftInteger|l_amount");
    grid.CreateColumn("vc_hidden", "隐藏", 60, 3, -1, Qt::AlignLeft, Qt::AlignLeft, false);
    grid.AddFieldType("ftString|vc_hidden");
    grid.CreateColumn("en_balance", "金额", 80, 4);
    grid.AddFieldType("ftFloat|2|en_balance");
    grid.AddMyItems({"甲,\"乙\"|1,200|h|1,234.50", "000123|7|h|-0.25"});
    QHeaderView* header = grid.View()->header();
    header->moveSection(header->visualIndex(3), 0);  // 金额 名称 数量
  }
  QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir;
  TdxTreeList grid;
};

TEST_F(TreeListExport, CsvIsUtf8WithBomQuotedAndCrLf) {
  grid.SaveAllToFile(Path("out.csv").toStdString());
  QFile file(Path("out.csv"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF"
                                       "金额,名称,数量\r\n"
                                       "\"1,234.50\",\"甲,\"\"乙\"\"\",\"1,200\"\r\n"
                                       "-0.25,000123,7\r\n"));
  EXPECT_THROW(grid.SaveAllToFile(Path("no/such/dir/out.csv").toStdString()), Error);
}

TEST_F(TreeListExport, XlsxHasNumericAmountCellsAndReadsBack) {
  const std::string path = Path("out.xlsx").toStdString();
  grid.SaveAllToFile(path);
  TSheetReader sheet;
  sheet.Open(path);
  EXPECT_EQ(sheet.RowCount(), 3);
  EXPECT_EQ(sheet.ColumnCount(), 3);
  EXPECT_EQ(sheet.Cell(1, 1), "金额");
  EXPECT_EQ(sheet.Cell(2, 1), "1234.5");
  EXPECT_EQ(sheet.Cell(2, 2), "甲,\"乙\"");
  EXPECT_EQ(sheet.Cell(2, 3), "1200");
  EXPECT_EQ(sheet.Cell(3, 2), "000123");

  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import openpyxl,sys\n"
                               "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                               "for row in ws.iter_rows(values_only=True):\n"
                               "    print('|'.join(type(v).__name__ + ':' + str(v) for v in row))\n"),
                QString::fromStdString(path)});
  ASSERT_TRUE(python.waitForFinished(30000));
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).toStdString(),
            "str:金额|str:名称|str:数量\n"
            "float:1234.5|str:甲,\"乙\"|int:1200\n"
            "float:-0.25|str:000123|int:7\n");
}

TEST_F(TreeListExport, TheDialogPathPicksTheFormatAndCancelWritesNothing) {
  auto previous = TdxTreeList::SetFileChooser([&](QWidget*, const QString& filter) {
    EXPECT_TRUE(filter.contains(QLatin1String("*.xlsx")));
    return Path("chosen.xlsx");
  });
  grid.SaveAllToFile();
  EXPECT_TRUE(QFile::exists(Path("chosen.xlsx")));
  TdxTreeList::SetFileChooser([](QWidget*, const QString&) { return QString(); });
  grid.SaveAllToFile();
  TdxTreeList::SetFileChooser(previous);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// Pages of a PDF file: its page objects.
int PdfPageCount(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return static_cast<int>(QString::fromLatin1(file.readAll()).count(QRegularExpression("/Type\\s*/Page(?![s\\w])")));
}

// A banded line grid with a footer, as the cash windows show it.
void BandedGrid(TdxTreeList& grid, int rows) {
  grid.SetShowFooter(true);
  const int day = grid.CreateBand("流水", 160);
  const int money = grid.CreateBand("金额", 200);
  grid.CreateColumn("l_date", "日期", 80, 1, day);
  grid.AddFieldType("ftInteger|l_date");
  grid.CreateColumn("vc_summary", "摘要", 80, 2, day);
  grid.AddFieldType("ftString|vc_summary");
  grid.CreateColumn("en_occur", "发生金额", 100, 3, money, Qt::AlignRight, Qt::AlignRight);
  grid.AddFieldType("ftFloat|2|en_occur");
  grid.CreateColumn("en_post", "后资金额", 100, 4, money, Qt::AlignRight, Qt::AlignRight);
  grid.AddFieldType("ftFloat|2|en_post");
  grid.IsExistFooterCell = [](TdxTreeListColumn* column) { return column->FieldName() == "en_occur"; };
  std::vector<std::string> lines;
  for (int i = 1; i <= rows; ++i)
    lines.push_back("202501" + std::to_string(10 + i % 20) + "|存入第" + std::to_string(i) + "笔|" +
                    std::to_string(i * 100) + ".50|" + std::to_string(i * 1000) + ".00");
  grid.AddMyItems(lines);
}

TEST(TreeListPrint, APdfHasThePagesTheGridReportsAndThePicturesAreWritten) {
  ConfigDir config;
  const QString out = QStringLiteral(LUM_PICTURES);
  QDir().mkpath(out);
  const std::string ini = config.Path(QStringLiteral("RorIvude.ini")).toStdString();

  TdxTreeList small;
  BandedGrid(small, 3);
  EXPECT_EQ(small.FooterText(small.Column(2)), "601.50");
  EXPECT_EQ(small.FooterText(small.Column(3)), "");
  const QString onePage = config.Path(QStringLiteral("one.pdf"));
  EXPECT_EQ(small.LumPrintToFile(onePage.toStdString(), "1001", "资金流水", "frmFundCQ", ini), 1);
  EXPECT_EQ(PdfPageCount(onePage), 1);

  TdxTreeList grid;
  BandedGrid(grid, 200);
  grid.resize(480, 300);
  grid.show();
  const QString pdf = out + QStringLiteral("/printed_grid.pdf");
  const int pages = grid.LumPrintToFile(pdf.toStdString(), "1001", "资金流水", "frmFundCQ", ini);
  EXPECT_GE(pages, 3);
  EXPECT_EQ(PdfPageCount(pdf), pages);
  // Hiding a column narrows the table, never adds pages.
  grid.Column(1)->SetVisible(false);
  EXPECT_LE(grid.LumPrintToFile(config.Path(QStringLiteral("narrow.pdf")).toStdString(), "1001", "", "frmFundCQ", ini),
            pages);
  grid.Column(1)->SetVisible(true);
  EXPECT_THROW(grid.LumPrintToFile("/no/such/dir/x.pdf", "1001", "", "frmFundCQ", ini), Error);
  EXPECT_TRUE(grid.grab().save(out + QStringLiteral("/banded_grid.png")));
}

}  // namespace
}  // namespace lum
