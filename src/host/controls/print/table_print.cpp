#include "host/controls/print/table_print.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QStandardPaths>
#include <algorithm>

#include "host/controls/print/page_printer.h"
#include "host/controls/print/print_preview.h"
#include "host/lumutils.h"

namespace lum {

namespace {

constexpr double kUnitsPerPixel = 7.5;  // a screen pixel (1/96 inch) in 1/720 inch
constexpr double kUnitsPerPoint = 10.0;
constexpr double kMinPoints = 5.0;      // the smallest print a wide table shrinks to
constexpr int kWidestTextChars = 40;    // a column widens for its texts up to this many wide characters

// Where the columns stand on the page and the size their texts print at.
struct TTableLayout {
  std::vector<double> x, w;  // each column's text box: the column less its padding
  double points = 0;         // of the header and the rows
};

// A cheap width estimate in half-width characters: wide characters count two.
int Span(const QString& text) {
  int span = 0;
  for (QChar c : text) span += c.unicode() >= 0x2E80 ? 2 : 1;
  return span;
}

QString TextAt(const QStringList& texts, std::size_t column) {
  return column < static_cast<std::size_t>(texts.size()) ? texts[static_cast<int>(column)] : QString();
}

// The width each column's texts need in the set-up's font: its header and
// footer cell in bold, its widest cell. Only the cells whose estimate comes
// near the column's longest are measured.
std::vector<double> TextWidths(TPagePrinter& p, const TPrintTable& table) {
  const std::size_t count = table.columns.size();
  std::vector<int> longest(count, 0);
  for (const QStringList& row : table.rows)
    for (std::size_t c = 0; c < count; ++c) longest[c] = std::max(longest[c], Span(TextAt(row, c)));
  std::vector<double> widths(count, 0);
  p.SetFont(p.BaseFont());
  for (const QStringList& row : table.rows)
    for (std::size_t c = 0; c < count; ++c) {
      const QString text = TextAt(row, c);
      if (!text.isEmpty() && Span(text) * 4 >= longest[c] * 3) widths[c] = std::max(widths[c], p.TextWidth(text));
    }
  QFont bold = p.BaseFont();
  bold.setBold(true);
  p.SetFont(bold);
  for (std::size_t c = 0; c < count; ++c)
    widths[c] = std::max({widths[c], p.TextWidth(table.columns[c].caption), p.TextWidth(TextAt(table.footer, c))});
  return widths;
}

// Lays the columns across the page: each at its on-screen width, widened
// to hold its texts (up to a cap), all scaled together to the page's
// width. A table wider than an upright page whose orientation is open turns
// the page; one wider than the page prints its texts smaller in the same
// proportion, so that every text still fits its column.
TTableLayout LayOut(TPagePrinter& p, const TPrintTable& table) {
  const double basePoints = p.BaseFont().pointSizeF();
  const double pad = basePoints * kUnitsPerPoint * 0.3;
  p.SetFont(p.BaseFont());
  const double cap = p.TextWidth(QString(kWidestTextChars / 2, QChar(0x4E2D)));
  const std::vector<double> need = TextWidths(p, table);
  std::vector<double> natural;
  double total = 0;
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    natural.push_back(std::max(std::max(0, table.columns[c].width) * kUnitsPerPixel, std::min(need[c], cap) + 2 * pad));
    total += natural.back();
  }
  TPageSettings settings = p.Settings();
  if (!settings.orientationChosen && settings.orientation == QPageLayout::Portrait && total > p.ContentWidth()) {
    settings.orientation = QPageLayout::Landscape;
    p.SetSettings(settings);
  }
  const double scale = total > 0 ? p.ContentWidth() / total : 1.0;
  const double shrink = std::min(1.0, scale);
  TTableLayout layout;
  layout.points = std::max(kMinPoints, basePoints * shrink);
  double at = 0;
  for (double width : natural) {
    layout.x.push_back(at + pad * shrink);
    layout.w.push_back(std::max(0.0, width * scale - 2 * pad * shrink));
    at += width * scale;
  }
  return layout;
}

std::vector<TPageCell> Cells(const TTableLayout& layout, const std::vector<TPrintColumn>& columns,
                             const QStringList& texts) {
  std::vector<TPageCell> cells;
  for (std::size_t i = 0; i < columns.size(); ++i)
    cells.push_back(TPageCell{TextAt(texts, i), layout.x[i], layout.w[i], columns[i].alignment});
  return cells;
}

QString FooterText(const QString& opCode, int page, int count) {
  QString date = QString::fromStdString(IntToDate(GetDate()));
  return QString("操作员：%1    日期：%2    第 %3 页 共 %4 页").arg(opCode, date).arg(page).arg(count);
}

// Lays the table out: title and header row on every page (the header in
// bold italic from the second page on), the rows, the footer row under a
// rule; the columns as LayOut places them.
TPageBuilder TableBuilder(const TPrintTable& table, const QString& opCode, const QString& title) {
  return [&table, opCode, title](TPagePrinter& p) {
    const auto& columns = table.columns;
    p.SetPageFooter([opCode](int page, int count) { return FooterText(opCode, page, count); });
    if (columns.empty() && title.isEmpty()) return;
    const TTableLayout layout = LayOut(p, table);
    QStringList captions;
    for (const auto& c : columns) captions << c.caption;

    QFont titleFont = p.BaseFont();
    titleFont.setBold(true);
    titleFont.setPointSize(titleFont.pointSize() + 4);
    QFont body = p.BaseFont();
    body.setPointSizeF(layout.points);
    QFont bold = body;
    bold.setBold(true);
    auto writeTitle = [title, titleFont](TPagePrinter& q) {
      if (title.isEmpty()) return;
      QFont saved = q.Font();
      q.SetFont(titleFont);
      q.WriteCells({TPageCell{title, 0, q.ContentWidth(), Qt::AlignHCenter}});
      q.SetFont(saved);
    };
    p.SetFont(bold);
    writeTitle(p);
    p.WriteCells(Cells(layout, columns, captions));
    p.WriteRule();
    RepeatHeaderOnNewPages(p, [=](TPagePrinter& q) {
      writeTitle(q);
      q.WriteCells(Cells(layout, columns, captions));
      q.WriteRule();
    });
    p.SetFont(body);
    for (const auto& row : table.rows) p.WriteCells(Cells(layout, columns, row));
    if (!table.footer.isEmpty()) {
      p.WriteRule();
      p.SetFont(bold);
      p.WriteCells(Cells(layout, columns, table.footer));
    }
  };
}

}  // namespace

int PrintTable(const TPrintTable& table, const QString& opCode, const QString& title, const QString& formName,
               const QString& iniPath, TPrintTarget target, const QString& pdfPath, QWidget* parent) {
  if (target == TPrintTarget::Preview) {
    // The preview keeps its own copy of the table: it lays the pages out
    // again after a page set-up.
    auto copy = std::make_shared<TPrintTable>(table);
    TPageBuilder build = [copy, opCode, title](TPagePrinter& p) { TableBuilder(*copy, opCode, title)(p); };
    auto* preview = new TfrmPrintPrvCJD(build, formName, iniPath, parent);
    preview->show();
    preview->raise();
    preview->activateWindow();  // the operator's keys page the preview, Esc closes it
    return preview->PageCount();
  }
  if (target == TPrintTarget::Pdf && pdfPath.isEmpty()) throw Error("没有指定输出文件");
  TPagePrinter printer;
  printer.LoadSetUp(formName, iniPath);
  printer.BeginDoc();
  TableBuilder(table, opCode, title)(printer);
  printer.EndDoc();
  if (printer.PageCount() == 0) throw Error("没有可打印的内容！");
  if (target == TPrintTarget::Pdf) {
    printer.WritePdf(pdfPath);
    return printer.PageCount();
  }
  QPrinter device(QPrinter::HighResolution);
  device.setPageLayout(printer.PageLayout());
  device.setFromTo(1, printer.PageCount());
  if (!RunPrintDialog(device, parent)) return 0;
  if (!printer.Print(device)) throw Error("打印没有完成");
  return printer.PageCount();
}

bool RunPrintSetUp(const QString& formName, const QString& iniPath, QWidget* parent) {
  TPagePrinter printer;
  printer.LoadSetUp(formName, iniPath);
  return RunPageSetUp(printer, parent);
}

QString HostIniPath() {
  static const QString path = [] {
    const QString name = "RorIvude.ini";
    QString dir = QCoreApplication::applicationDirPath();
    QFileInfo dirInfo(dir);
    QFileInfo file(QDir(dir).filePath(name));
    if (!dir.isEmpty() && dirInfo.isWritable() && (!file.exists() || file.isWritable()))
      return file.absoluteFilePath();
    QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(config);
    return QDir(config).filePath(name);
  }();
  return path;
}

}  // namespace lum
