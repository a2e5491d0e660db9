/*
 * Tests the page printer, the table printing and the preview window through their public calls.
 * Each test fixture works in its own temporary directory, so every test starts without an ini
 * file. Print dialogs are replaced by a scripted runner that either cancels or prints into a PDF
 * file. Modal set-up dialogs are driven by a script queued on the event loop before the call that
 * opens them. Previews that PrintTable leaves open are deleted in TearDown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "host/controls/print/page_printer.h"
#include "host/controls/print/print_preview.h"
#include "host/controls/print/table_print.h"
#include "host/message_box.h"
#include "protocol/clock.h"

namespace lum {
namespace {

// Pages of a PDF file: its page objects.
int PdfPageCount(const QString& path) {
  // Gives -1 when the file cannot be opened.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  QByteArray data = file.readAll();
  // Reading as Latin-1 keeps one character per byte. The lookahead counts "/Type /Page" but not
  // "/Type /Pages", so only single pages are counted.
  return static_cast<int>(QString::fromLatin1(data).count(QRegularExpression("/Type\\s*/Page(?![s\\w])")));
}

TPrintTable SampleTable(int rows) {
  TPrintTable t;
  t.columns = {{"日期", 80, Qt::AlignLeft}, {"资金帐号", 80, Qt::AlignLeft}, {"发生金额", 100, Qt::AlignRight}};
  for (int i = 1; i <= rows; ++i)
    t.rows.push_back({"20250110", QString("1%1").arg(i, 4, 10, QChar('0')), QString("%1.00").arg(i * 100)});
  t.footer = {"合计", "", QString::number(rows)};
  return t;
}

// Runs `script` on the modal dialog that the next statement opens.
void OnModal(std::function<void(QDialog*)> script) {
  // The zero-delay timer fires inside the event loop of the modal dialog that the next statement
  // opens. If no modal dialog is active by then, the assertion fails.
  QTimer::singleShot(0, [script] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    script(dialog);
  });
}

// A print dialog that prints into a PDF file, or is cancelled.
class ScriptedPrintDialog {
 public:
  // previous_ is declared first and is therefore initialised first. The installed runner reads
  // pdf_ only when it is called, after construction. An empty path makes the runner report a
  // cancelled dialog.
  explicit ScriptedPrintDialog(QString pdf)
      : previous_(SetPrintDialogRunner([this](QPrinter& printer, QWidget*) {
          ++runs_;
          if (pdf_.isEmpty()) return false;
          printer.setOutputFormat(QPrinter::PdfFormat);
          printer.setOutputFileName(pdf_);
          return true;
        })),
        pdf_(std::move(pdf)) {}
  // Reinstalls the runner that was active before, so the next scope sees the earlier dialog again.
  ~ScriptedPrintDialog() { SetPrintDialogRunner(previous_); }
  int Runs() const { return runs_; }

 private:
  TPrintDialogRunner previous_;
  QString pdf_;
  int runs_ = 0;
};

TfrmPrintPrvCJD* OpenPreview() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TfrmPrintPrvCJD*>(w); p && p->isVisible()) return p;
  return nullptr;
}

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  void TearDown() override {
    // Collects first and deletes afterwards. QPointer turns null for a widget that is already
    // gone, and deleting null does nothing.
    std::vector<QPointer<QWidget>> previews;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TfrmPrintPrvCJD*>(w)) previews.emplace_back(w);
    for (auto& w : previews) delete w.data();
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QString Ini() const { return Path("RorIvude.ini"); }
  QTemporaryDir dir_;
};

TEST_F(PrintTest, PageSettingsRoundTripAndFallBackOnBadValues) {
  TPageSettings s;
  s.paper = QPageSize::A3;
  s.orientation = QPageLayout::Landscape;
  s.margins = QMarginsF(10, 12.5, 8, 20);
  s.fontSize = 12;
  SavePageSettings("frmFundCQ", Ini(), s);
  TPageSettings back = LoadPageSettings("frmFundCQ", Ini());
  EXPECT_EQ(back.paper, QPageSize::A3);
  EXPECT_EQ(back.orientation, QPageLayout::Landscape);
  EXPECT_EQ(back.margins, s.margins);
  EXPECT_EQ(back.fontSize, 12);

  {
    // The QSettings object is destroyed at the end of the block, which writes the bad values to
    // the file before LoadPageSettings reads it.
    QSettings ini(Ini(), QSettings::IniFormat);
    ini.beginGroup("frmBad");
    ini.setValue("Paper", "Napkin");
    ini.setValue("MarginLeft", "-3");
    ini.setValue("MarginTop", "abc");
    ini.setValue("FontSize", 500);
  }
  TPageSettings bad = LoadPageSettings("frmBad", Ini());
  TPageSettings defaults;
  EXPECT_EQ(bad.paper, defaults.paper);
  // Margins are compared as a whole. The unusable left (-3) and top ("abc") values fall back to
  // 15, and right and bottom are unset.
  EXPECT_EQ(bad.margins, defaults.margins);
  EXPECT_EQ(bad.fontSize, defaults.fontSize);
  EXPECT_EQ(LoadPageSettings("frmNone", Ini()).paper, QPageSize::A4);
}

TEST_F(PrintTest, TableToPdfRepeatsHeaderOnEveryPage) {
  TPrintTable table = SampleTable(150);
  int pages = PrintTable(table, "1001", "资金流水", "frmFundCQ", Ini(), TPrintTarget::Pdf, Path("table.pdf"));
  ASSERT_GE(pages, 3);
  EXPECT_EQ(PdfPageCount(Path("table.pdf")), pages);
  // QFile::copy does not overwrite, so any earlier copy in the output directory is removed first.
  QFile::remove(QString(LUM_PRINT_OUT) + "/printed_table.pdf");
  EXPECT_TRUE(QFile::copy(Path("table.pdf"), QString(LUM_PRINT_OUT) + "/printed_table.pdf"));

  // The same table in the preview: same pages, title and header on each,
  // every row exactly once and in order, the footer row at the end.
  ASSERT_EQ(PrintTable(table, "1001", "资金流水", "frmFundCQ", Ini(), TPrintTarget::Preview), pages);
  TfrmPrintPrvCJD* preview = OpenPreview();
  ASSERT_NE(preview, nullptr);
  TPagePrinter& p = preview->PagePrinter();
  QStringList accounts;
  const int day = lum::TodayInt();
  // Formats a yyyymmdd day number as the footer date: for example, 20250110 gives "2025-01-10".
  const QString today = QString("%1-%2-%3")
                            .arg(day / 10000)
                            .arg(day / 100 % 100, 2, 10, QChar('0'))
                            .arg(day % 100, 2, 10, QChar('0'));
  for (int i = 0; i < pages; ++i) {
    QStringList texts = p.PageTexts(i);
    ASSERT_GE(texts.size(), 4);
    EXPECT_EQ(texts.mid(0, 4), QStringList({"资金流水", "日期", "资金帐号", "发生金额"})) << i;
    EXPECT_EQ(p.IsBoldItalic(i, 1), i > 0) << i;
    // After the title and the three captions, the rows follow as triples of date, account and
    // amount. Only triples starting with the sample date contribute, so the footer triple is left
    // out.
    for (int k = 4; k + 2 < texts.size(); k += 3)
      if (texts[k] == "20250110") accounts << texts[k + 1];
    EXPECT_EQ(p.PageFooter(i), QString("操作员：1001    日期：%1    第 %2 页 共 %3 页").arg(today).arg(i + 1).arg(pages));
  }
  ASSERT_EQ(accounts.size(), 150);
  for (int i = 0; i < 150; ++i) EXPECT_EQ(accounts[i], QString("1%1").arg(i + 1, 4, 10, QChar('0')));
  EXPECT_EQ(p.PageTexts(pages - 1).mid(p.PageTexts(pages - 1).size() - 3), QStringList({"合计", "", "150"}));

  // A landscape set-up of the same form holds fewer rows on a page.
  TPageSettings landscape;
  // The section now names an orientation, and a landscape page holds fewer rows, so the same table
  // needs more pages.
  landscape.orientation = QPageLayout::Landscape;
  SavePageSettings("frmFundCQ", Ini(), landscape);
  EXPECT_GT(PrintTable(table, "1001", "", "frmFundCQ", Ini(), TPrintTarget::Pdf, Path("wide.pdf")), pages);
}

TEST_F(PrintTest, TableTargetsAndFailures) {
  TPrintTable table = SampleTable(3);
  {
    ScriptedPrintDialog cancelled{QString()};
    // A cancelled dialog returns 0 pages, and the runner was asked exactly once.
    EXPECT_EQ(PrintTable(table, "1001", "", "f", Ini(), TPrintTarget::Printer), 0);
    EXPECT_EQ(cancelled.Runs(), 1);
  }
  {
    ScriptedPrintDialog confirmed(Path("printer.pdf"));
    EXPECT_EQ(PrintTable(table, "1001", "", "f", Ini(), TPrintTarget::Printer), 1);
    EXPECT_EQ(PdfPageCount(Path("printer.pdf")), 1);
  }
  // The PDF target fails without a path, into a directory that does not exist, and for a table
  // with neither columns nor a title.
  EXPECT_THROW(PrintTable(table, "1001", "", "f", Ini(), TPrintTarget::Pdf), Error);
  EXPECT_THROW(PrintTable(table, "1001", "", "f", Ini(), TPrintTarget::Pdf, Path("missing/dir/x.pdf")), Error);
  EXPECT_THROW(PrintTable(TPrintTable{}, "1001", "", "f", Ini(), TPrintTarget::Pdf, Path("none.pdf")), Error);
}

TEST_F(PrintTest, PrintSetUpDialogSavesOnlyWhenConfirmed) {
  OnModal([](QDialog* d) {
    d->findChild<QComboBox*>("cboOrientation")->setCurrentIndex(1);
    d->reject();
  });
  EXPECT_FALSE(RunPrintSetUp("frmA", Ini()));
  // A rejected dialog writes nothing, so the section still loads the default orientation.
  EXPECT_EQ(LoadPageSettings("frmA", Ini()).orientation, QPageLayout::Portrait);

  OnModal([](QDialog* d) {
    d->findChild<QComboBox*>("cboOrientation")->setCurrentIndex(1);
    // Index 1 of the orientation box is landscape, as the loaded settings show.
    d->findChild<QComboBox*>("cboPaper")->setCurrentText("B5");
    d->findChild<QPushButton*>("btnOk")->click();
  });
  EXPECT_TRUE(RunPrintSetUp("frmA", Ini()));
  TPageSettings s = LoadPageSettings("frmA", Ini());
  EXPECT_EQ(s.orientation, QPageLayout::Landscape);
  EXPECT_EQ(s.paper, QPageSize::B5);
}

QStringList NumberedLines(int n) {
  QStringList lines;
  for (int i = 1; i <= n; ++i) lines << QString("line %1").arg(i);
  return lines;
}

TEST_F(PrintTest, PreviewPagesThroughAndClampsAtBothEnds) {
  TfrmPrintPrvCJD preview(LinesBuilder("header", NumberedLines(200)), "frmP", Ini());
  const int last = preview.PageCount();
  ASSERT_GE(last, 3);
  EXPECT_EQ(preview.PageNo(), 1);
  struct Step {
    const char* button;
    int expected;
  } steps[] = {{"btnPrior", 1}, {"btnNext", 2}, {"btnLast", last}, {"btnNext", last},
               {"btnPrior", last - 1}, {"btnFirst", 1}, {"btnPrior", 1}};
  for (const auto& s : steps) {
    preview.findChild<QPushButton*>(s.button)->click();
    EXPECT_EQ(preview.PageNo(), s.expected) << s.button;
  }
  // The header line opens every page; from the second page on in bold italic.
  for (int i = 0; i < last; ++i) {
    EXPECT_EQ(preview.PagePrinter().PageTexts(i).value(0), "header");
    // Item 1 is the first numbered line, which stays in the base font on every page.
    EXPECT_EQ(preview.PagePrinter().IsBoldItalic(i, 0), i > 0);
    EXPECT_FALSE(preview.PagePrinter().IsBoldItalic(i, 1));
  }
}

TEST_F(PrintTest, PreviewPrintMessages) {
  // Records the message boxes instead of showing them.
  TRecordingMessages messages;
  TfrmPrintPrvCJD empty(LinesBuilder({}, {}), "frmP", Ini());
  EXPECT_EQ(empty.PageCount(), 0);
  empty.findChild<QPushButton*>("btnPrint")->click();
  ASSERT_EQ(messages.Entries().size(), 1u);
  EXPECT_EQ(messages.Entries()[0].kind, MsgKind::Information);
  EXPECT_EQ(messages.Entries()[0].text, "没有可打印的内容！");
  messages.Clear();

  TfrmPrintPrvCJD preview(LinesBuilder("header", NumberedLines(120)), "frmP", Ini());
  {
    ScriptedPrintDialog cancelled{QString()};
    preview.findChild<QPushButton*>("btnPrint")->click();
    // The cancelling runner goes out of scope before the confirming one is installed.
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"你取消了打印"});
  }
  messages.Clear();
  ScriptedPrintDialog confirmed(Path("preview.pdf"));
  preview.findChild<QPushButton*>("btnPrint")->click();
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_EQ(PdfPageCount(Path("preview.pdf")), preview.PageCount());
}

TEST_F(PrintTest, PreviewSetUpRebuildsPages) {
  TfrmPrintPrvCJD preview(LinesBuilder("header", NumberedLines(120)), "frmP", Ini());
  int portrait = preview.PageCount();
  preview.findChild<QPushButton*>("btnLast")->click();
  // A rejected set-up leaves the layout untouched.
  OnModal([](QDialog* d) { d->reject(); });
  preview.findChild<QPushButton*>("btnSetUp")->click();
  EXPECT_EQ(preview.PageCount(), portrait);

  OnModal([](QDialog* d) {
    d->findChild<QComboBox*>("cboOrientation")->setCurrentIndex(1);
    d->findChild<QPushButton*>("btnOk")->click();
  });
  preview.findChild<QPushButton*>("btnSetUp")->click();
  EXPECT_GT(preview.PageCount(), portrait);
  // The preview was on the last portrait page; after the rebuild the page number stays within the
  // new count.
  EXPECT_LE(preview.PageNo(), preview.PageCount());
  EXPECT_EQ(LoadPageSettings("frmP", Ini()).orientation, QPageLayout::Landscape);
}

TEST_F(PrintTest, PreviewZoom) {
  TfrmPrintPrvCJD preview(LinesBuilder("header", NumberedLines(30)), "frmP", Ini());
  preview.resize(800, 600);
  // The window must be shown and exposed so that the viewport has its real size for the fit zooms.
  preview.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
  QComboBox* zoom = preview.ZoomBox();
  struct Case {
    int item;
    double percent;
  } fixed[] = {{0, 200}, {1, 175}, {2, 150}, {3, 125}, {4, 100}, {5, 50}};
  for (const auto& c : fixed) {
    preview.ZoomSelect(c.item);
    EXPECT_EQ(preview.Zoom(), c.percent);
    // Waits for the timer that rewrites the box's text as the rounded percent.
    QTRY_COMPARE(zoom->currentText(), QString::number(c.percent) + "%");
  }
  preview.ZoomSelect(TfrmPrintPrvCJD::FitWidth);
  double width = preview.Zoom();
  preview.ZoomSelect(TfrmPrintPrvCJD::FitHeight);
  double height = preview.Zoom();
  preview.ZoomSelect(TfrmPrintPrvCJD::FitPage);
  // A portrait page in a wide window fits by width at a larger zoom than by height.
  EXPECT_GT(width, height);  // a portrait page in a wide window
  EXPECT_EQ(preview.Zoom(), std::min(width, height));
  QTRY_COMPARE(zoom->currentText(), QString::number(std::lround(preview.Zoom())) + "%");

  zoom->lineEdit()->setText("80");
  QTest::keyClick(zoom->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(preview.Zoom(), 80);
  QTRY_COMPARE(zoom->currentText(), QString("80%"));
  zoom->lineEdit()->setText("abc");
  QTest::keyClick(zoom->lineEdit(), Qt::Key_Return);
  // Text that does not parse as a number leaves the zoom at 80, and the timer restores "80%".
  EXPECT_EQ(preview.Zoom(), 80);
  QTRY_COMPARE(zoom->currentText(), QString("80%"));
}

TEST_F(PrintTest, PreviewPicture) {
  TPrintTable table = SampleTable(60);
  ASSERT_GE(PrintTable(table, "1001", "资金流水", "frmPic", Ini(), TPrintTarget::Preview), 2);
  TfrmPrintPrvCJD* preview = OpenPreview();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
  preview->findChild<QPushButton*>("btnNext")->click();
  preview->ZoomSelect(TfrmPrintPrvCJD::FitWidth);
  QTRY_COMPARE(preview->ZoomBox()->currentText(), QString::number(std::lround(preview->Zoom())) + "%");
  EXPECT_TRUE(preview->grab().save(QString(LUM_PRINT_OUT) + "/print_preview.png"));
  // The Escape press on a button reaches the window's keyPressEvent, which closes the window, so
  // no visible preview remains.
  QTest::keyClick(preview->findChild<QPushButton*>("btnNext"), Qt::Key_Escape);  // as 退出
  QTRY_VERIFY(OpenPreview() == nullptr);
}

TEST(HostIniPath, BesideTheWritableExecutableAndComputedOnce) {
  QString path = HostIniPath();
  // Expects the test executable's directory to be writable; the second call returns the path
  // computed on the first.
  EXPECT_EQ(path, QCoreApplication::applicationDirPath() + "/RorIvude.ini");
  EXPECT_EQ(HostIniPath(), path);
}

}  // namespace
}  // namespace lum
