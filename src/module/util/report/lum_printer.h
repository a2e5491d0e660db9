// The shared line printer: text written as a character stream (as to a
// dot-matrix printer) in the fixed-pitch face that stands in for "新宋体",
// laid out on pages and sent to the default printer or to a PDF file.
//
// The stream acts on three control characters: LF ends a line, CR returns
// to its start (what follows overwrites it), form feed starts a new page;
// every other control character is dropped. Blank lines at the end of a
// page or of the document leave no trace (no page of blank lines). In the fixed-pitch face a
// Chinese character takes two columns, so texts padded by their GBK width
// line up.
#pragma once
#include <QString>
#include <QStringList>
#include <string_view>

#include "host/controls/print/page_printer.h"

namespace lum {

class TLumPrinter {
 public:
  // Character sizes of SetMode.
  enum Mode { Normal = 0, Condensed = 1, Large = 2 };

  TLumPrinter();
  // The character size of the next document (10, 8 or 12 points).
  void SetMode(int mode);
  int GetMode() const { return mode_; }
  // Where EndDoc sends the pages: a PDF file, or (empty) the default
  // printer.
  void SetOutputFile(const QString& pdfPath) { outputFile_ = pdfPath; }
  const QString& OutputFile() const { return outputFile_; }

  // Starts a new document, discarding an unfinished one.
  void BeginDoc();
  // Writes `text` (UTF-8); starts a document when none is open.
  void lumWrite(std::string_view text);
  // Ends the document and sends it out; raises Error when that fails (no
  // printer, the file cannot be written). A document without any text
  // sends nothing.
  void EndDoc();
  bool InDoc() const { return pages_.InDoc(); }

  // The pages of the last document.
  int PageCount() const { return pages_.PageCount(); }
  QStringList PageLines(int index) const { return pages_.PageTexts(index); }
  const TPagePrinter& Pages() const { return pages_; }
  // The face the printer writes with.
  QFont Face() const;

 private:
  void FlushLine();

  TPagePrinter pages_;
  int mode_ = Normal;
  QString outputFile_;
  QString line_;
  int column_ = 0;
  bool lineOpen_ = false;
  int blankLines_ = 0;  // blank lines not yet placed: only text below them places them
};

// The printer that every voucher of the module shares.
TLumPrinter& LumPrinter();

}  // namespace lum
