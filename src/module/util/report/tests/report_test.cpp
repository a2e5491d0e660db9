/*
 * Tests TReportPrt and the shared line printer: template expansion, the limits of the value table,
 * layout queries on a GBK ini file, block output captured in output mode 4 or drawn to a PDF, and
 * a sample voucher. The fixture writes a fresh ini into a temporary directory before each test.
 * TearDown frees the module printer and resets the line printer's output file and mode, so the
 * module-wide state does not carry from one test into the next. PdfPageCount checks the PDF bytes
 * themselves, apart from the printer's own page list.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "module/util/report/lum_printer.h"
#include "module/util/report/report_prt.h"

namespace lum {
namespace {

// The printer reads its ini as GBK, so the text is encoded to GBK here. A failing ASSERT_TRUE
// returns from this helper only, not from the test.
void WriteGbk(const QString& path, const QString& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QStringEncoder gbk("GBK");
  file.write(gbk(text));
}

// Latin-1 keeps each byte as one character. The lookahead skips "/Pages", the page-tree node, so
// only page objects are counted; -1 means the file could not be opened.
int PdfPageCount(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return static_cast<int>(
      QString::fromLatin1(file.readAll()).count(QRegularExpression("/Type\\s*/Page(?![s\\w])")));
}

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ini_ = dir_.filePath("vouchers.ini");
    // Slip declares two header lines but defines only H1, so its second header line comes out
    // empty. NoCR spells "count" in lower case to show that keys are matched without regard to
    // case, and sets DefaultCR=0.
    WriteGbk(ini_,
             "[Slip]\r\nHeaderCount=2\r\nCount=2\r\nFooterCount=1\r\nH1=head &who(S,6,0)\r\n"
             "L1=  body one  \r\nL2=body two\r\nF1=foot\r\n"
             "[NoCR]\r\ncount=2\r\nDefaultCR=0\r\nL1=ab\r\nL2=cd\r\nFileType=3\r\nStyle=2\r\n"
             "HEADLINE=top\r\n");
  }
  void TearDown() override {
    FreeReportPrt();
    LumPrinter().SetOutputFile({});
    LumPrinter().SetMode(TLumPrinter::Normal);
  }
  QTemporaryDir dir_;
  QString ini_;
};

TEST_F(ReportTest, TemplateExpansion) {
  TReportPrt r("");
  r.SetValue("amt", "1234.5");
  r.SetValue(" name ", "longvalue");
  r.SetValue("code", "123456");
  r.SetValue("short", "42");
  r.SetValue("text", "abc");
  r.SetValue("cn", "资金");
  r.SetValue("money", "100");
  r.SetValue("letters", "ABCDEFG");
  r.SetValue("half", "2.675");
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"#065#066", "AB"},
      {"##1", "#1"},
      {"#06x", "#06x"},
      {"a&&b", "a&b"},
      {"  [&amt(F,12,2)]  ", "[  1234.50   ]"},
      {"[&amt(-F,12,2)]", "[  1234.50   ]"},
      {"[&amt(f,3,1)]", "[1234.5]"},
      {"[&name(S,4,0)]", "[longvalue]"},
      {"[&name(C,13,0)]", "[  longvalue  ]"},
      {"[&code(Z,4,0)]", "[1234]"},
      {"[&short(Z,6,0)]", "[000042]"},
      {"[&short(N,6,0)]", "[  42  ]"},
      {"[&text(D,5,0)]", "[  0  ]"},
      {"[&cn(S,8,0)]", "[  资金  ]"},
      {"[&cn(S,3,0)]", "[资金]"},
      {"[&money(B,12,0)]", "[    壹佰元整]"},
      {"[&money(-B,12,0)]", "[壹佰元整    ]"},
      {"[&money(B,2,0)]", "[壹佰元整]"},
      {"[&letters(I,3,4)]", "[CDEF]"},
      {"[&letters(I,6,4)]", "[  FG]"},
      {"[&letters(-I,6,4)]", "[FG  ]"},
      {"[&cn(I,2,2)]", "[  ]"},
      {"[& name ( s , 11 , 0 )]", "[ longvalue ]"},
      {"[&amt(Q,5,0)]", "[]"},
      {"[&amt(-Z,5,0)]", "[]"},
      {"[&missing(S,5,0)]", "[]"},
      {"[&AMT(F,12,2)]", "[]"},
      {"[&amt]", "["},
      {"a&amt(F,8,2", "a1234.50 "},
      {"[&amt(F,x,y)]", "[1235]"},
      {"[&half(F,0,2)]", "[2.68]"},
  };
  // Streaming the template names the failing case in the report.
  for (const auto& c : cases) EXPECT_EQ(r.ExpandLine(c.line), c.expected) << c.line;
}

// Names are trimmed, so " v" replaces "v". Once 500 names exist, a new name is dropped, but an
// existing one can still be replaced.
TEST_F(ReportTest, NamedValuesReplaceCutAndStopAt500) {
  TReportPrt r("");
  r.SetValue("v", "first");
  r.SetValue(" v", "second");
  EXPECT_EQ(r.ValueCount(), 1);
  EXPECT_EQ(r.ExpandLine("&v(S,0,0)"), "second");
  r.SetValue("long", std::string(150, 'x'));
  EXPECT_EQ(r.ExpandLine("&long(S,0,0)"), std::string(100, 'x'));
  // Fills the table from its present size up to exactly kMaxValues.
  for (int i = r.ValueCount(); i < TReportPrt::kMaxValues; ++i) r.SetValue("n" + std::to_string(i), "1");
  r.SetValue("over", "dropped");
  EXPECT_EQ(r.ValueCount(), TReportPrt::kMaxValues);
  EXPECT_EQ(r.ExpandLine("&over(S,0,0)"), "");
  r.SetValue("v", "third");
  EXPECT_EQ(r.ExpandLine("&v(S,0,0)"), "third");
}

// Section names match without regard to case and after trimming; a blank name, a missing section
// or a missing file all answer false.
TEST_F(ReportTest, LayoutQueries) {
  TReportPrt r(ini_.toStdString());
  EXPECT_TRUE(r.SectionExists("Slip"));
  EXPECT_TRUE(r.SectionExists("slip"));
  EXPECT_FALSE(r.SectionExists("XJCQ"));
  EXPECT_TRUE(r.HasHeader("Slip"));
  EXPECT_TRUE(r.HasBody("Slip"));
  EXPECT_TRUE(r.HasFooter("Slip"));
  EXPECT_FALSE(r.HasFileType("Slip"));
  EXPECT_TRUE(r.HasFileType(" NoCR "));
  EXPECT_FALSE(r.HasHeader("NoCR"));
  EXPECT_FALSE(r.HasBody("  "));
  EXPECT_FALSE(r.HasBody("Missing"));
  EXPECT_FALSE(TReportPrt(dir_.filePath("absent.ini").toStdString()).SectionExists("Slip"));
}

// Header, body and footer of one section cost one read of the file, and an empty section name
// writes nothing. "who" fills six columns as "  me  " after "head ".
TEST_F(ReportTest, BlocksInOrderFromOneReadOfTheSection) {
  TReportPrt& r = CreateReportPrt(ini_.toStdString());
  EXPECT_EQ(ReportPrt(), &r);
  r.SetOutputMode(TReportPrt::kToLines);
  r.SetValue("who", "me");
  r.PrintHeader("Slip");
  r.PrintBody(" Slip ");
  r.PrintFooter("Slip");
  r.PrintFooter("");
  EXPECT_EQ(r.Lines(), (std::vector<std::string>{"head   me  ", "", "body one", "body two", "foot"}));
  EXPECT_EQ(r.SectionReads(), 1);
  EXPECT_TRUE(r.Layout().defaultInit);
  EXPECT_TRUE(r.Layout().defaultCR);

  // The cached layout is used until another section is printed.
  WriteGbk(ini_, "[Slip]\r\nCount=1\r\nL1=changed\r\n[NoCR]\r\nCount=1\r\nL1=x\r\n");
  // The ini on disk has changed, yet Slip still prints from the cached layout; only switching to
  // NoCR and back forces the two further reads.
  r.Lines().clear();
  r.PrintBody("Slip");
  EXPECT_EQ(r.Lines(), (std::vector<std::string>{"body one", "body two"}));
  r.PrintBody("NoCR");
  r.PrintBody("Slip");
  EXPECT_EQ(r.Lines(), (std::vector<std::string>{"body one", "body two", "x", "changed"}));
  EXPECT_EQ(r.SectionReads(), 3);

  // A new printer forgets the values and the layout.
  TReportPrt& fresh = CreateReportPrt(ini_.toStdString());
  EXPECT_EQ(ReportPrt(), &fresh);
  EXPECT_EQ(fresh.ValueCount(), 0);
  EXPECT_EQ(fresh.SectionReads(), 0);
}

// "Count=x" reads as 0, so the body writes nothing. The missing H2 gives the empty line between
// the header and the footer.
TEST_F(ReportTest, LayoutKeysAndCountsBeyondTheLines) {
  WriteGbk(ini_, "[S]\r\nHeaderCount=2\r\nCount=x\r\nFooterCount=1\r\nH1=only\r\nF1=end\r\nDefaultInit=0\r\n"
                 "DefaultEnd=0\r\nStyle=2\r\nHEADLINE=top\r\nENDLINE=bottom\r\nFileType=5\r\n");
  TReportPrt r(ini_.toStdString());
  r.SetOutputMode(TReportPrt::kToLines);
  r.PrintHeader("S");
  r.PrintBody("S");
  r.PrintFooter("S");
  EXPECT_EQ(r.Lines(), (std::vector<std::string>{"only", "", "end"}));
  const auto& l = r.Layout();
  EXPECT_EQ(l.count, 0);
  EXPECT_FALSE(l.defaultInit);
  EXPECT_FALSE(l.defaultEnd);
  EXPECT_EQ(l.style, 2);
  EXPECT_EQ(l.headLine, "top");
  EXPECT_EQ(l.endLine, "bottom");
  EXPECT_EQ(l.fileType, 5);
}

// CR returns to the line start, so "X" overwrites "a". Bell, tab and escape leave no mark, two LFs
// leave one empty line, and form feed starts page two. The font must be the monospaced one for GBK
// columns to line up.
TEST_F(ReportTest, LinePrinterActsOnCrLfAndFormFeedOnly) {
  TLumPrinter& p = LumPrinter();
  EXPECT_EQ(QFontInfo(p.Face()).family(), "WenQuanYi Micro Hei Mono");
  p.SetOutputFile(dir_.filePath("lines.pdf"));
  p.BeginDoc();
  p.lumWrite("abc\rX\r\n");
  p.lumWrite("\x07""bell\ttab\x1b\n\n");
  p.lumWrite("资金\fpage two");
  p.EndDoc();
  ASSERT_EQ(p.PageCount(), 2);
  EXPECT_EQ(p.PageLines(0), QStringList({"Xbc", "belltab", "", "资金"}));
  EXPECT_EQ(p.PageLines(1), QStringList({"page two"}));
  EXPECT_EQ(PdfPageCount(dir_.filePath("lines.pdf")), 2);

  // An unwritable output path is reported when EndDoc writes the file, as lum::Error.
  p.SetOutputFile(dir_.filePath("no/such/dir.pdf"));
  p.lumWrite("x");
  EXPECT_THROW(p.EndDoc(), Error);
}

// NoCR's DefaultCR=0 writes "ab", "cd" and the "ef" of PrintLines with no line end. Slip's body
// then continues the same printed line before its own CR LF, and "gh" follows under Slip's
// DefaultCR.
TEST_F(ReportTest, DefaultCrDecidesTheLineEnds) {
  TReportPrt& r = CreateReportPrt(ini_.toStdString());
  LumPrinter().SetOutputFile(dir_.filePath("cr.pdf"));
  r.BeginDoc();
  r.PrintBody("NoCR");
  r.PrintLines({"ef"});
  r.PrintBody("Slip");
  r.PrintLines({"gh"});
  r.EndDoc();
  EXPECT_EQ(LumPrinter().PageLines(0), QStringList({"abcdefbody one", "body two", "gh"}));
}

// Prints the shipped XJCQ voucher to a PDF and a PNG under LUM_REPORT_OUT. The company name, 16
// GBK columns, is centred with 24 blanks on each side.
TEST_F(ReportTest, SampleCashVoucher) {
  TReportPrt& r = CreateReportPrt(LUM_VOUCHER_SAMPLE);
  ASSERT_TRUE(r.SectionExists("XJCQ"));
  const std::pair<const char*, const char*> values[] = {
      {"space", " "}, {"project", "1001"}, {"workgroup", "300001"}, {"workgroup_name", "稳健一号"},
      {"serial_no", "57"}, {"occur_balance", "10000"}, {"balance_capital", "壹万元整"},
      {"pre_balance", "2500.5"}, {"post_balance", "12500.5"}, {"remark", "客户存入"},
      {"operator_no", "8"}, {"check_operator", "9"}, {"time", "93015"}, {"date", "20250110"},
      {"company_name", "示范资产管理公司"}, {"busin_caption", "增加资金"}};
  for (const auto& [name, value] : values) r.SetValue(name, value);
  const QString pdf = QString(LUM_REPORT_OUT) + "/sample_voucher.pdf";
  QFile::remove(pdf);
  LumPrinter().SetOutputFile(pdf);
  r.SetMode(TLumPrinter::Normal);
  r.BeginDoc();
  r.PrintHeader("XJCQ");
  r.PrintBody("XJCQ");
  r.PrintFooter("XJCQ");
  r.EndDoc();
  EXPECT_EQ(PdfPageCount(pdf), 1);
  EXPECT_TRUE(LumPrinter().Pages().PageImage(0, 1.0).save(QString(LUM_REPORT_OUT) + "/sample_voucher.png"));
  QStringList lines = LumPrinter().PageLines(0);
  ASSERT_EQ(lines.size(), 14);
  EXPECT_EQ(lines[0], QString(24, ' ') + "示范资产管理公司" + QString(24, ' '));
  EXPECT_EQ(lines[6], "发生金额：    10000.00    ");
  EXPECT_EQ(lines[8], "存取前可用：    2500.50       存取后余额：    12500.50    ");
}

}  // namespace
}  // namespace lum
