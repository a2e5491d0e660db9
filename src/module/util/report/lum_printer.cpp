/*
 * Turns a UTF-8 character stream into lines and pages. lumWrite keeps one line in progress with a
 * cursor column, so a CR followed by text overwrites that line in place. FlushLine hands the line
 * to the TPagePrinter. Blank lines are only counted, and are written when a non-blank line
 * follows, which is how trailing blanks vanish. EndDoc closes the document and prints it or writes
 * a PDF; one process-wide instance is reached through LumPrinter.
 */
#include "module/util/report/lum_printer.h"

#include <QFont>
#include <QPrinter>
#include <QPrinterInfo>

namespace lum {

namespace {

// The voucher layouts name "新宋体"; the installed fixed-pitch CJK face
// stands in for it.
const char* kVoucherFace = "新宋体";
const char* kInstalledFace = "WenQuanYi Micro Hei Mono";

}  // namespace

TLumPrinter::TLumPrinter() {
  // The substitution lets Face ask for the layouts' face name while text is drawn with the
  // installed fixed-pitch face.
  QFont::insertSubstitution(kVoucherFace, kInstalledFace);
  TPageSettings s;
  s.margins = QMarginsF(10, 10, 10, 10);
  pages_.SetSettings(s);
}

// Any value other than Condensed or Large falls back to Normal.
void TLumPrinter::SetMode(int mode) { mode_ = mode == Condensed || mode == Large ? mode : Normal; }

QFont TLumPrinter::Face() const {
  QFont f(kVoucherFace);
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  f.setPointSize(mode_ == Condensed ? 8 : mode_ == Large ? 12 : 10);
  return f;
}

void TLumPrinter::BeginDoc() {
  pages_.SetFont(Face());
  pages_.BeginDoc();
  line_.clear();
  column_ = 0;
  lineOpen_ = false;
  blankLines_ = 0;
}

void TLumPrinter::FlushLine() {
  // A line of only blanks is counted, not written. For example, two blank lines and then x write
  // two empty lines before x.
  if (line_.trimmed().isEmpty()) {
    ++blankLines_;
  } else {
    for (; blankLines_ > 0; --blankLines_) pages_.WriteLine({});
    pages_.WriteLine(line_);
  }
  line_.clear();
  column_ = 0;
  lineOpen_ = false;
}

void TLumPrinter::lumWrite(std::string_view text) {
  if (!InDoc()) BeginDoc();
  const QString chars = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  for (QChar c : chars) {
    if (c == '\n') {
      FlushLine();
    } else if (c == '\r') {
      column_ = 0;
    } else if (c == '\f') {
      // A form feed drops pending blank lines, so blanks at the end of a page leave nothing.
      if (lineOpen_) FlushLine();
      blankLines_ = 0;
      pages_.NewPage();
    } else if (c.category() == QChar::Other_Control) {
      continue;
    } else {
      // After a CR the column restarts at 0, so abc, then CR, then X leaves Xbc.
      if (column_ < line_.size()) line_[column_] = c;
      else line_.append(c);
      ++column_;
      lineOpen_ = true;
    }
  }
}

void TLumPrinter::EndDoc() {
  if (!InDoc()) return;
  if (lineOpen_) FlushLine();
  pages_.EndDoc();
  // A document in which no line was written has no pages and is sent nowhere, without error.
  if (PageCount() == 0) return;
  if (!outputFile_.isEmpty()) {
    pages_.WritePdf(outputFile_);
    return;
  }
  QPrinterInfo info = QPrinterInfo::defaultPrinter();
  // Both failures surface as Error to the caller of EndDoc.
  if (info.isNull()) throw Error("没有可用的打印机");
  QPrinter printer(info, QPrinter::HighResolution);
  if (!pages_.Print(printer)) throw Error("打印没有完成");
}

TLumPrinter& LumPrinter() {
  static TLumPrinter printer;
  return printer;
}

}  // namespace lum
