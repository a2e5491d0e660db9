// The page printer of the control kit: lines and table rows laid out on
// pages with the page set-up (paper, orientation, margins, font size) of an
// ini section, rendered to images, to a printer or to a PDF file; the page
// set-up dialog; and the one place where the print dialog is run.
//
// Layout happens between BeginDoc and EndDoc in units of 1/720 inch; a line
// that no longer fits starts a new page, on which the OnNewPage handler runs
// first (for repeated headers). The page footer is drawn when a page is
// rendered, so that it can name the page count.
#pragma once
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

#include "protocol/error.h"

class QPainter;
class QPrinter;
class QWidget;

namespace lum {

struct TPageSettings {
  QPageSize::PageSizeId paper = QPageSize::A4;
  QPageLayout::Orientation orientation = QPageLayout::Portrait;
  QMarginsF margins{15, 15, 15, 15};  // millimetres: left, top, right, bottom
  int fontSize = 10;                  // points
  // Whether the orientation was chosen (read from the section or confirmed
  // in the page set-up); a table may turn an unchosen upright page.
  bool orientationChosen = false;
};

// The set-up of section `section` of the ini file `iniPath` (keys "Paper",
// "Orientation", "MarginLeft", "MarginTop", "MarginRight", "MarginBottom",
// "FontSize"); missing or unusable values give the defaults above. The
// orientation counts as chosen when the section names one.
TPageSettings LoadPageSettings(const QString& section, const QString& iniPath);
// Writes the set-up into that section; raises Error when the file cannot be
// written.
void SavePageSettings(const QString& section, const QString& iniPath, const TPageSettings& settings);

struct TPageCell {
  QString text;
  double x;      // from the left margin, 1/720 inch
  double width;  // 1/720 inch; the text is clipped to it
  Qt::Alignment alignment;
};

class TPagePrinter {
 public:
  TPagePrinter() = default;
  // Loads the set-up of `section` of `iniPath`; SaveSetUp writes it back.
  void LoadSetUp(const QString& section, const QString& iniPath);
  void SaveSetUp() const;
  const QString& Section() const { return section_; }
  const QString& IniPath() const { return iniPath_; }
  const TPageSettings& Settings() const { return settings_; }
  void SetSettings(const TPageSettings& settings) { settings_ = settings; }
  QPageLayout PageLayout() const;
  // Width and height of the area inside the margins, 1/720 inch.
  double ContentWidth() const;
  double ContentHeight() const;

  // The font of the lines written next; its point size is kept as given.
  void SetFont(const QFont& font) { font_ = font; }
  QFont Font() const { return font_; }
  // The set-up's font size in the default family.
  QFont BaseFont() const;
  // Text of the footer line of page `page` (1-based) of `count`; none when
  // empty.
  void SetPageFooter(std::function<QString(int page, int count)> footer) { footer_ = std::move(footer); }
  // Runs at the top of every page after the first, before the line that
  // did not fit.
  void SetOnNewPage(std::function<void(TPagePrinter&)> handler) { onNewPage_ = std::move(handler); }

  // Discards the pages of an earlier document.
  void BeginDoc();
  // One line of text across the whole width, left-aligned.
  void WriteLine(const QString& text);
  // One line of cells side by side.
  void WriteCells(const std::vector<TPageCell>& cells);
  // A horizontal rule across the whole width.
  void WriteRule();
  // Ends the current page; the next line starts a new one.
  void NewPage();
  void EndDoc();
  bool InDoc() const { return inDoc_; }
  // Pages holding anything; a document with nothing written has none.
  int PageCount() const { return static_cast<int>(pages_.size()); }
  // Height of a line in the current font, 1/720 inch.
  double LineHeight() const;
  // Width of `text` in the current font, 1/720 inch.
  double TextWidth(const QString& text) const;
  // The texts of page `index` (0-based) in reading order.
  QStringList PageTexts(int index) const;
  // Whether the text item `item` of page `index` is bold and italic.
  bool IsBoldItalic(int index, int item) const;
  // The footer line of page `index`.
  QString PageFooter(int index) const;

  // Page `index` (0-based) on paper, at `zoom` (1.0: 96 dots per inch).
  QImage PageImage(int index, double zoom) const;
  // Draws page `index` with the painter's origin at the top-left margin
  // corner of a device of `dpi` dots per inch.
  void RenderPage(int index, QPainter& painter, double dpi) const;
  // Sends the pages (the printer's page range when it has one) to
  // `printer`; false when printing did not complete.
  bool Print(QPrinter& printer) const;
  // Writes every page into a PDF file; raises Error when that fails.
  void WritePdf(const QString& path) const;

 private:
  struct Item {
    QFont font;
    QRectF rect;
    QString text;
    Qt::Alignment alignment;
    bool rule = false;
  };
  void Place(std::vector<Item> items, double height);
  void EnsurePage(double height);

  QString section_;
  QString iniPath_;
  TPageSettings settings_;
  QFont font_;
  std::function<QString(int, int)> footer_;
  std::function<void(TPagePrinter&)> onNewPage_;
  std::vector<std::vector<Item>> pages_;
  double y_ = 0;
  bool pageOpen_ = false;
  bool inDoc_ = false;
  bool inNewPage_ = false;
};

// Shows the page set-up dialog for `printer`'s settings; when the operator
// confirms, stores them in the printer and, when it has a section, in its
// ini file. True when confirmed.
bool RunPageSetUp(TPagePrinter& printer, QWidget* parent = nullptr);

// The print dialog: lets the operator choose printer and page range; true
// when confirmed. The workstation uses Qt's dialog; tests install a runner.
using TPrintDialogRunner = std::function<bool(QPrinter& printer, QWidget* parent)>;
bool RunPrintDialog(QPrinter& printer, QWidget* parent);
// Installs `runner` (empty: Qt's dialog) and returns the previous one.
TPrintDialogRunner SetPrintDialogRunner(TPrintDialogRunner runner);

}  // namespace lum
