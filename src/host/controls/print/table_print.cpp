#include "host/controls/print/table_print.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QStandardPaths>

#include "host/controls/print/page_printer.h"
#include "host/controls/print/print_preview.h"
#include "host/lumutils.h"

namespace lum {

namespace {

constexpr double kUnitsPerPixel = 7.5;  // a screen pixel (1/96 inch) in 1/720 inch

std::vector<TPageCell> Cells(const std::vector<double>& x, const std::vector<double>& w,
                             const std::vector<TPrintColumn>& columns, const QStringList& texts) {
  std::vector<TPageCell> cells;
  for (std::size_t i = 0; i < columns.size(); ++i)
    cells.push_back(TPageCell{i < static_cast<std::size_t>(texts.size()) ? texts[static_cast<int>(i)] : QString(),
                              x[i], w[i], columns[i].alignment});
  return cells;
}

QString FooterText(const QString& opCode, int page, int count) {
  QString date = QString::fromStdString(IntToDate(GetDate()));
  return QString("操作员：%1    日期：%2    第 %3 页 共 %4 页").arg(opCode, date).arg(page).arg(count);
}

// Lays the table out: title and header row on every page (the header in
// bold italic from the second page on), the rows, the footer row under a
// rule. Columns wider together than the page are narrowed in proportion.
TPageBuilder TableBuilder(const TPrintTable& table, const QString& opCode, const QString& title) {
  return [&table, opCode, title](TPagePrinter& p) {
    const auto& columns = table.columns;
    p.SetPageFooter([opCode](int page, int count) { return FooterText(opCode, page, count); });
    if (columns.empty() && title.isEmpty()) return;
    double total = 0;
    for (const auto& c : columns) total += std::max(0, c.width) * kUnitsPerPixel;
    double scale = total > p.ContentWidth() ? p.ContentWidth() / total : 1.0;
    std::vector<double> x, w;
    double at = 0;
    for (const auto& c : columns) {
      x.push_back(at);
      w.push_back(std::max(0, c.width) * kUnitsPerPixel * scale);
      at += w.back();
    }
    QStringList captions;
    for (const auto& c : columns) captions << c.caption;

    QFont base = p.BaseFont();
    QFont bold = base;
    bold.setBold(true);
    QFont titleFont = bold;
    titleFont.setPointSize(base.pointSize() + 4);
    auto writeTitle = [title, titleFont](TPagePrinter& q) {
      if (title.isEmpty()) return;
      QFont saved = q.Font();
      q.SetFont(titleFont);
      q.WriteCells({TPageCell{title, 0, q.ContentWidth(), Qt::AlignHCenter}});
      q.SetFont(saved);
    };
    p.SetFont(bold);
    writeTitle(p);
    p.WriteCells(Cells(x, w, columns, captions));
    p.WriteRule();
    RepeatHeaderOnNewPages(p, [=](TPagePrinter& q) {
      writeTitle(q);
      q.WriteCells(Cells(x, w, columns, captions));
      q.WriteRule();
    });
    p.SetFont(base);
    for (const auto& row : table.rows) p.WriteCells(Cells(x, w, columns, row));
    if (!table.footer.isEmpty()) {
      p.WriteRule();
      p.SetFont(bold);
      p.WriteCells(Cells(x, w, columns, table.footer));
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
