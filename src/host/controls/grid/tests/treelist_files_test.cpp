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
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <tuple>

#include "host/controls/controls.h"
#include "host/controls/grid/treelist.h"
#include "module/util/sheet/sheetreader.h"
#include "protocol/error.h"

namespace lum {
namespace {

// Points QSettings' user scope at a temporary directory.
class ConfigDir {
 public:
  // The environment variable and the QSettings paths are both redirected. XDG_CONFIG_HOME is where
  // Qt looks for user settings on Linux, and setPath covers the native and INI formats, so nothing
  // reaches the real user configuration.
  ConfigDir() {
    old_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
  }
  // Restores the variable. The next ConfigDir calls setPath again, so each test gets its own
  // directory.
  ~ConfigDir() { qputenv("XDG_CONFIG_HOME", old_); }
  QString Path(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
  QByteArray old_;
};

// Tags count from 1 in field order. Each column is declared a string field, so its values are not
// reformatted.
void Columns(TdxTreeList& grid, const std::vector<std::string>& fields) {
  int tag = 0;
  for (const std::string& field : fields) {
    grid.CreateColumn(field, "列" + field, 60, ++tag);
    grid.AddFieldType("ftString|" + field);
  }
}

// VisibleColumns is in on-screen order and leaves hidden columns out, so this reads the order the
// header shows.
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
    // visualIndex(3) is where column d sits; moving it to position 0 gives the order d a b c.
    header->moveSection(header->visualIndex(3), 0);  // d a b c
    grid.Column(1)->SetWidth(111);
    grid.Column(2)->SetVisible(false);
    grid.SetSort(1, 1);
    // The layout, the width, the hidden column and the sort are all saved under the key.
    grid.SaveToRegistry(key);
  }
  // The key's first two backslash parts become the QSettings organization and application, and the
  // third part becomes a group, which is checked here.
  QSettings settings(QStringLiteral("Kestova"), QStringLiteral("Veltrane2.0"));
  EXPECT_TRUE(settings.childGroups().contains(QStringLiteral("frmFundCQ")));

  TdxTreeList grid;
  // The new grid has columns a, b, e and d. Saved column c no longer exists, and e was never
  // saved.
  Columns(grid, {"a", "b", "e", "d"});  // c vanished, e is new
  grid.AddMyItems({"1|x|3|4", "2|y|1|5"});
  grid.LoadFromRegistry(key);
  // Worked order: d, a and b take their saved order. e, unknown to the saved layout, stays at its
  // own position 2, which gives d a e b.
  EXPECT_EQ(Order(grid), (std::vector<std::string>{"d", "a", "e", "b"}));
  EXPECT_EQ(grid.Column(1)->Width(), 111);
  EXPECT_EQ(grid.SortColumn(), 1);
  EXPECT_EQ(grid.SortState(), 1);
  // Sort column 1 with state 1 sorts b descending, so the row holding y comes first.
  EXPECT_EQ(grid.Line(0), "2|y|1|5");
}

// A window whose code keeps no layout of its grid.
class TLayoutForm : public TLumForm {
 public:
  // The grid has an object name inside a window, and nothing in the window saves or loads a
  // layout. The widths are still expected to come back, per operator.
  TLayoutForm() {
    grid = new TdxTreeList(this);
    grid->setObjectName(QStringLiteral("dxGrid"));
    Columns(*grid, {"a", "b"});
    grid->AddMyItems({"1|2"});
  }
  TdxTreeList* grid;
};

// A width the operator drags is kept for that operator when the window
// opens again, and for no other; widths nobody chose fit the rows again.
TEST(TreeListLayout, GridsKeepTheOperatorsWidthsPerOperator) {
  ConfigDir config;
  struct Owner {
    // The layout owner is set for the scope and reset to empty afterwards, so no owner leaks into
    // later code.
    explicit Owner(const char* op) { TdxTreeList::SetLayoutOwner(op); }
    ~Owner() { TdxTreeList::SetLayoutOwner(""); }
  };
  auto open = [](const char* op) {
    Owner owner(op);
    // The form is shown inside the owner's scope, because the grid loads its layout when it is
    // first shown.
    auto form = std::make_unique<TLayoutForm>();
    form->show();
    return form;
  };
  {
    auto form = open("1001");
    // resizeSection acts as the operator's drag, and it marks the column as having a fixed width.
    form->grid->View()->header()->resizeSection(1, 150);  // the operator drags
    EXPECT_TRUE(form->grid->Column(1)->FixedWidth());
    // The owner is set again around form.reset(), because the grid saves its layout when it is
    // destroyed, under the owner current at that moment.
    Owner owner("1001");
    form.reset();
  }
  auto again = open("1001");
  EXPECT_EQ(again->grid->Column(1)->Width(), 150);
  EXPECT_TRUE(again->grid->Column(1)->FixedWidth());
  // Column 0 was never resized, so it is not fixed and still fits its rows.
  EXPECT_FALSE(again->grid->Column(0)->FixedWidth());
  auto other = open("1002");
  // Operator 1002 has no saved layout, so column 1 keeps the width 60 it was created with.
  EXPECT_EQ(other->grid->Column(1)->Width(), 60);
  EXPECT_FALSE(other->grid->Column(1)->FixedWidth());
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
  // Reads the print set-up from one INI section and writes it to another, without changing the
  // values.
  grid.LoadSetUpToIni("frmFundCQ", ini);
  grid.SaveSetUpToIni("frmFundNZ", ini);
  QSettings s(QString::fromStdString(ini), QSettings::IniFormat);
  EXPECT_EQ(s.value(QStringLiteral("frmFundNZ/Orientation")).toInt(), 1);
  EXPECT_EQ(s.value(QStringLiteral("frmFundNZ/FontSize")).toInt(), 10);
  // A grid that loaded nothing does not empty a section.
  TdxTreeList other;
  // A grid that never loaded a set-up writes nothing, so the FontSize of 10 written above stays.
  other.SaveSetUpToIni("frmFundNZ", ini);
  EXPECT_EQ(s.value(QStringLiteral("frmFundNZ/FontSize")).toInt(), 10);
}

// The cells of the first sheet as openpyxl reads them: "type:value" joined
// by "|", one line a row.
std::string OpenpyxlCells(const std::string& path) {
  // Runs python3 with openpyxl on the file. Each cell prints as its Python type name and value, so
  // number cells show as int or float and text cells as str.
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import openpyxl,sys\n"
                               "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                               "for row in ws.iter_rows(values_only=True):\n"
                               "    print('|'.join(type(v).__name__ + ':' + str(v) for v in row))\n"),
                QString::fromStdString(path)});
  // A failure or a 30-second timeout returns the error text, so the comparison fails with a
  // readable message.
  if (!python.waitForFinished(30000) || python.exitCode() != 0)
    return "openpyxl failed: " + python.readAllStandardError().toStdString();
  return QString::fromUtf8(python.readAllStandardOutput()).toStdString();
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
    // The first name holds a comma and quotes, and the amounts carry thousands separators, so both
    // CSV quoting and numeric conversion are exercised.
    grid.AddMyItems({"甲,\"乙\"|1,200|h|1,234.50", "000123|7|h|-0.25"});
    QHeaderView* header = grid.View()->header();
    // Moves the amount column to the front. The hidden column is left out of every export, so each
    // file has three columns in the order the header shows.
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
  // Fields with commas or quotes are wrapped in quotes, and inner quotes are doubled. -0.25 and
  // 000123 need no quoting.
  EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF"
                                       "金额,名称,数量\r\n"
                                       "\"1,234.50\",\"甲,\"\"乙\"\"\",\"1,200\"\r\n"
                                       "-0.25,000123,7\r\n"));
  // A missing directory raises Error rather than quietly writing nothing.
  EXPECT_THROW(grid.SaveAllToFile(Path("no/such/dir/out.csv").toStdString()), Error);
}

TEST_F(TreeListExport, XlsxHasNumericAmountCellsAndReadsBack) {
  const std::string path = Path("out.xlsx").toStdString();
  grid.SaveAllToFile(path);
  TSheetReader sheet;
  sheet.Open(path);
  // Three rows means the header and two data rows. There are three columns because the hidden one
  // is skipped.
  EXPECT_EQ(sheet.RowCount(), 3);
  EXPECT_EQ(sheet.ColumnCount(), 3);
  EXPECT_EQ(sheet.Cell(1, 1), "金额");
  // Typed values become numbers: 1,234.50 reads back as 1234.5 and 1,200 as 1200, while the string
  // 000123 keeps its leading zeros.
  EXPECT_EQ(sheet.Cell(2, 1), "1234.5");
  EXPECT_EQ(sheet.Cell(2, 2), "甲,\"乙\"");
  EXPECT_EQ(sheet.Cell(2, 3), "1200");
  EXPECT_EQ(sheet.Cell(3, 2), "000123");

  EXPECT_EQ(OpenpyxlCells(path),
            "str:金额|str:名称|str:数量\n"
            "float:1234.5|str:甲,\"乙\"|int:1200\n"
            "float:-0.25|str:000123|int:7\n");
}

// A grid whose query declares every field as text, as the journal of the
// cash windows does: its amounts, dates and numbers are still number cells;
// codes with leading zeros and signed texts stay text.
TEST_F(TreeListExport, XlsxWritesNumbersOfTextFieldsAsNumbers) {
  // Every field is declared as text here, so numbers have to be recognized from the text itself.
  TdxTreeList journal;
  int tag = 0;
  for (const char* field : {"l_date", "en_occur_balance", "vc_stock_code", "vc_summary"}) {
    journal.CreateColumn(field, field, 60, ++tag);
    journal.AddFieldType(std::string("ftString|") + field);
  }
  journal.AddMyItems({"20250110|1,000.50|000123|+5", "20250111|-12|600000|7"});
  const std::string path = Path("journal.xlsx").toStdString();
  journal.SaveAllToFile(path);
  // Worked cells: 20250110 becomes int, 1,000.50 becomes float 1000.5 and -12 becomes int. 000123
  // and +5 stay text, and so do the plain digits 600000 and 7 in the code and summary columns.
  EXPECT_EQ(OpenpyxlCells(path),
            "str:l_date|str:en_occur_balance|str:vc_stock_code|str:vc_summary\n"
            "int:20250110|float:1000.5|str:000123|str:+5\n"
            "int:20250111|int:-12|str:600000|str:7\n");
}

TEST_F(TreeListExport, TheDialogPathPicksTheFormatAndCancelWritesNothing) {
  // SetFileChooser replaces the save dialog and returns the previous chooser. It is put back at
  // the end, so later tests are not affected.
  auto previous = TdxTreeList::SetFileChooser([&](QWidget*, const QString& filter) {
    EXPECT_TRUE(filter.contains(QLatin1String("*.xlsx")));
    return Path("chosen.xlsx");
  });
  grid.SaveAllToFile();
  EXPECT_TRUE(QFile::exists(Path("chosen.xlsx")));
  // An empty path means the dialog was cancelled. Nothing is written, so chosen.xlsx is the only
  // file in the directory.
  TdxTreeList::SetFileChooser([](QWidget*, const QString&) { return QString(); });
  grid.SaveAllToFile();
  TdxTreeList::SetFileChooser(previous);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// Pages of a PDF file: its page objects.
int PdfPageCount(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  // Counts /Type /Page objects. The lookahead rejects /Pages, the page tree node, and any longer
  // name. The function returns -1 when the file cannot be opened.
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
  // Only en_occur has a footer cell, so the en_post footer text is empty.
  grid.IsExistFooterCell = [](TdxTreeListColumn* column) { return column->FieldName() == "en_occur"; };
  std::vector<std::string> lines;
  // Row i has the date 202501 followed by 10 + i % 20, and the amount i*100 plus .50. For three
  // rows the footer is 100.50 + 200.50 + 300.50 = 601.50.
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
  // LumPrintToFile returns the number of pages it wrote. Three rows fit on one page, and the PDF's
  // page objects must agree.
  EXPECT_EQ(small.LumPrintToFile(onePage.toStdString(), "1001", "资金流水", "frmFundCQ", ini), 1);
  EXPECT_EQ(PdfPageCount(onePage), 1);

  TdxTreeList grid;
  BandedGrid(grid, 200);
  grid.resize(480, 300);
  grid.show();
  const QString pdf = out + QStringLiteral("/printed_grid.pdf");
  const int pages = grid.LumPrintToFile(pdf.toStdString(), "1001", "资金流水", "frmFundCQ", ini);
  // 200 rows need at least three pages, and the page objects in the PDF must match the reported
  // count.
  EXPECT_GE(pages, 3);
  EXPECT_EQ(PdfPageCount(pdf), pages);
  // Hiding a column narrows the table, never adds pages.
  grid.Column(1)->SetVisible(false);
  EXPECT_LE(grid.LumPrintToFile(config.Path(QStringLiteral("narrow.pdf")).toStdString(), "1001", "", "frmFundCQ", ini),
            pages);
  grid.Column(1)->SetVisible(true);
  // A missing directory raises Error.
  EXPECT_THROW(grid.LumPrintToFile("/no/such/dir/x.pdf", "1001", "", "frmFundCQ", ini), Error);
  EXPECT_TRUE(grid.grab().save(out + QStringLiteral("/banded_grid.png")));
}

// One word of a PDF page as pdftotext reads it, in points from the top left.
struct PdfWord {
  // Positions are in points, measured from the top left of the page.
  double left, top, right;
  QString text;
};
struct PdfPage {
  double width = 0, height = 0;
  std::vector<std::vector<PdfWord>> lines;  // top to bottom, each left to right
};

// The words of every page of a PDF file with their boxes (pdftotext -bbox
// of poppler-utils), gathered into lines by their top.
std::vector<PdfPage> PdfLines(const QString& path) {
  // pdftotext -bbox prints XHTML with one element per page and one per word. A failure records a
  // test failure and returns no pages.
  QProcess tool;
  tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
  if (!tool.waitForFinished(30000) || tool.exitCode() != 0) {
    ADD_FAILURE() << "pdftotext (poppler-utils) did not read " << path.toStdString() << ": "
                  << tool.readAllStandardError().toStdString();
    return {};
  }
  const QString xml = QString::fromUtf8(tool.readAllStandardOutput());
  // One pattern matches both a page element (groups 1 and 2) and a word element (groups 3 to 6).
  // The word's bottom edge is matched but not captured.
  static const QRegularExpression item(
      R"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re");
  std::vector<PdfPage> pages;
  for (auto it = item.globalMatch(xml); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // A page match opens a new page. Words seen before any page are skipped.
    if (!m.captured(1).isEmpty()) {
      pages.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), {}});
      continue;
    }
    if (pages.empty()) continue;
    QString text = m.captured(6);
    // Undoes the XML escapes. &amp; is replaced last, so an escaped "&lt;" in the text is not
    // turned into "<".
    text.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&amp;"), QLatin1String("&"));
    const PdfWord word{m.captured(3).toDouble(), m.captured(4).toDouble(), m.captured(5).toDouble(), text};
    auto& lines = pages.back().lines;
    // A word joins a line when its top is within 2 points of the top of that line's first word;
    // otherwise it starts a new line.
    auto line = std::find_if(lines.begin(), lines.end(),
                             [&](const auto& l) { return std::abs(l.front().top - word.top) < 2; });
    if (line == lines.end()) lines.push_back({word});
    else line->push_back(word);
  }
  // Lines are sorted top to bottom and words left to right, so the checks do not depend on the
  // order pdftotext writes them in.
  for (PdfPage& page : pages) {
    std::sort(page.lines.begin(), page.lines.end(), [](const auto& a, const auto& b) { return a.front().top < b.front().top; });
    for (auto& line : page.lines)
      std::sort(line.begin(), line.end(), [](const PdfWord& a, const PdfWord& b) { return a.left < b.left; });
  }
  return pages;
}

// A journal grid as the cash windows show it: `columns` of {field, caption,
// on-screen width}, amounts right-aligned, `rows` lines; the names column
// narrower on screen than its names.
void JournalGrid(TdxTreeList& grid, const std::vector<std::tuple<std::string, std::string, int>>& columns, int rows) {
  int tag = 0;
  for (const auto& [field, caption, width] : columns) {
    // Fields starting with en_ are right-aligned amounts, and every field is declared text.
    const bool amount = field.rfind("en_", 0) == 0;
    grid.CreateColumn(field, caption, width, ++tag, -1, amount ? Qt::AlignRight : Qt::AlignLeft,
                      amount ? Qt::AlignRight : Qt::AlignLeft);
    grid.AddFieldType("ftString|" + field);
  }
  std::vector<std::string> lines;
  for (int i = 1; i <= rows; ++i) {
    std::string line;
    for (const auto& [field, caption, width] : columns) {
      if (!line.empty()) line += "|";
      // Worked values: row 3 has the date 20250113, the amount 3,000,000.50, the post balance
      // -3.25, and a name that alternates between a short and a long text.
      if (field == "l_date") line += "202501" + std::to_string(10 + i % 20);
      else if (field == "l_serial_no") line += std::to_string(i);
      else if (field == "vc_workgroup_name") line += i % 2 ? "郭强资金帐户" : "稳健增长一号资金帐户";
      else if (field == "en_occur_balance") line += std::to_string(i) + ",000,000.50";
      else if (field == "en_post_balance") line += "-" + std::to_string(i) + ".25";
      else line += "复核柜员100" + std::to_string(i % 10) + ":";
    }
    lines.push_back(line);
  }
  grid.AddMyItems(lines);
}

// Printed to PDF, every page holds the header and then rows in the grid's
// order, each header and cell a whole word that stands apart from its
// neighbours, left to right in column order, in its column (flush with its
// header on the side of its alignment); the columns fill the page's width,
// and a grid wider than an upright page turns it.
TEST(TreeListPrint, EveryColumnStandsApartInOrderAcrossThePageAndItsHeaderRepeats) {
  ConfigDir config;
  const std::string ini = config.Path(QStringLiteral("RorIvude.ini")).toStdString();
  struct Case {
    const char* name;
    std::vector<std::tuple<std::string, std::string, int>> columns;
    bool landscape;
  } cases[] = {
      {"narrow",
       {{"l_date", "日期", 80}, {"vc_workgroup_name", "帐号名称", 40}, {"en_occur_balance", "发生金额", 60}},
       false},
      {"wide",
       {{"l_date", "日期", 80}, {"l_op_code", "操作员", 80}, {"l_workgroup_id", "资金帐号", 80},
        {"l_busin_flag", "业务标志", 80}, {"en_occur_balance", "发生金额", 80}, {"en_post_balance", "后资金额", 80},
        {"vc_summary", "备注", 120}, {"vc_workgroup_name", "帐号名称", 40}, {"l_serial_no", "流水号", 80}},
       true},
  };
  // 90 rows give at least two pages in both cases. The nine wide columns need a landscape page,
  // while the narrow case stays upright.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TdxTreeList grid;
    JournalGrid(grid, c.columns, 90);
    const QString pdf = config.Path(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
    const int pageCount = grid.LumPrintToFile(pdf.toStdString(), "1001", "资金流水", "frmFundCQ", ini);
    const std::vector<PdfPage> pages = PdfLines(pdf);
    // pdftotext must see as many pages as LumPrintToFile reports.
    ASSERT_EQ(static_cast<int>(pages.size()), pageCount);
    ASSERT_GE(pageCount, 2);
    const std::size_t count = c.columns.size();
    int row = 0;
    for (const PdfPage& page : pages) {
      EXPECT_EQ(page.width > page.height, c.landscape);
      // The header line is the one whose first word is the first caption, 日期. Finding it on every
      // page shows that the header repeats.
      auto header = std::find_if(page.lines.begin(), page.lines.end(),
                                 [](const auto& line) { return line.front().text == QStringLiteral("日期"); });
      ASSERT_NE(header, page.lines.end());
      ASSERT_EQ(header->size(), count);
      for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(header->at(k).text.toStdString(), std::get<1>(c.columns[k]));
      // The table spans the page inside its 15 mm margins.
      const double margin = 15 / 25.4 * 72;
      // 15 mm is about 42.5 points. The first header word must start within 12 points of that
      // margin, and the last must end past the middle of the page.
      EXPECT_NEAR(header->front().left, margin, 12);
      EXPECT_GT(header->back().right, page.width / 2);
      // Rows run from the line after the header to a line starting with 操作员, where the rows end.
      // Each cell is compared with the grid's row, counted across pages.
      for (auto line = header + 1; line != page.lines.end() && !line->front().text.startsWith(QStringLiteral("操作员")); ++line) {
        ASSERT_EQ(line->size(), count) << "row " << row;
        for (std::size_t k = 0; k < count; ++k) {
          const PdfWord& cell = line->at(k);
          EXPECT_EQ(cell.text.toStdString(), grid.CellText(row, grid.Column(static_cast<int>(k)))) << "row " << row;
          if (k + 1 < count) {
            // Each cell and each header must end more than 2 points before the next column's cell
            // and header begin, so no two columns touch.
            EXPECT_LT(cell.right + 2, line->at(k + 1).left) << "row " << row << " column " << k;
            EXPECT_LT(header->at(k).right + 2, line->at(k + 1).left) << "row " << row << " column " << k;
            EXPECT_LT(cell.right + 2, header->at(k + 1).left) << "row " << row << " column " << k;
          }
          // Right-aligned cells end within 1 point of their header's right edge; other cells start
          // within 1 point of its left edge.
          if (grid.Column(static_cast<int>(k))->Alignment() & Qt::AlignRight)
            EXPECT_NEAR(cell.right, header->at(k).right, 1) << "row " << row << " column " << k;
          else
            EXPECT_NEAR(cell.left, header->at(k).left, 1) << "row " << row << " column " << k;
        }
        ++row;
      }
    }
    // The rows counted over all pages equal the grid's row count, so no row was lost or printed
    // twice.
    EXPECT_EQ(row, grid.GetCount());
  }
}

}  // namespace
}  // namespace lum
