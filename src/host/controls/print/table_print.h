// Printing of tables (the contents of a grid): page layout with a repeated
// header row, output to a printer, the preview window or a PDF file, the page
// set-up dialog, and the path of the host's ini file that keeps the set-ups.
#pragma once
#include <QString>
#include <QStringList>
#include <Qt>
#include <vector>

#include "protocol/error.h"

class QWidget;

namespace lum {

struct TPrintColumn {
  QString caption;
  int width;  // on screen, in pixels
  Qt::Alignment alignment;
};

struct TPrintTable {
  std::vector<TPrintColumn> columns;
  std::vector<QStringList> rows;
  QStringList footer;  // empty: no footer row
};

enum class TPrintTarget { Printer, Preview, Pdf };

// Lays the table out on pages (header row on each page, the title above it
// when not empty, a footer line with operator code, date and
// "第 n 页 共 m 页") with the set-up of section `formName` of `iniPath`, and
// sends it to the target (Printer: through Qt's print dialog; Preview: pages
// shown in TfrmPrintPrvCJD; Pdf: written to pdfPath without a dialog).
// The columns keep their on-screen proportions, each widened first to hold
// its header and widest text, and are scaled to fill the page's width; a
// table too wide for the page is printed smaller (font and columns alike)
// rather than cut, and turns an upright page whose orientation the set-up
// leaves open to landscape.
// Returns the page count, 0 when the operator cancelled. Raises lum::Error on
// failure.
int PrintTable(const TPrintTable& table, const QString& opCode, const QString& title,
               const QString& formName, const QString& iniPath, TPrintTarget target,
               const QString& pdfPath = {}, QWidget* parent = nullptr);

// The page set-up dialog for section `formName` of `iniPath`; true when saved.
bool RunPrintSetUp(const QString& formName, const QString& iniPath, QWidget* parent = nullptr);

// "RorIvude.ini" in the executable's directory when writable, else in the
// user's configuration directory; computed once.
QString HostIniPath();

}  // namespace lum
