/*
 * Lays text out into pages in a device-independent unit of 1/720 inch (ten per point), then draws
 * the stored pages onto any device. Between BeginDoc and EndDoc, WriteLine, WriteCells and
 * WriteRule go through Place and EnsurePage, which keep the page list and the vertical position y_
 * and open pages lazily. The pages remain after EndDoc for PageImage, Print and WritePdf, all of
 * which draw through RenderPage. Page settings live in a group of an INI file. RunPageSetUp and
 * RunPrintDialog supply the dialogs, and the print dialog can be replaced through
 * SetPrintDialogRunner.
 */
#include "host/controls/print/page_printer.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

namespace lum {

namespace {

constexpr double kUnitsPerInch = 720.0;
constexpr double kUnitsPerPoint = 10.0;

// The font as it is measured and drawn in layout units.
QFont LayoutFont(const QFont& font) {
  QFont f = font;
  // A pixel-sized font is converted at 0.75 point per pixel. The size set is in layout units, so 9
  // pt becomes 90, never below 1.
  double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(points * kUnitsPerPoint))));
  return f;
}

struct PaperChoice {
  QPageSize::PageSizeId id;
  const char* key;
};
// The keys are the names written to and read from the INI file and shown in the page set-up list.
constexpr PaperChoice kPapers[] = {{QPageSize::A4, "A4"},         {QPageSize::A3, "A3"},
                                   {QPageSize::A5, "A5"},         {QPageSize::B5, "B5"},
                                   {QPageSize::Letter, "Letter"}, {QPageSize::Legal, "Legal"}};

TPrintDialogRunner& DialogRunner() {
  static TPrintDialogRunner runner;
  return runner;
}

}  // namespace

TPageSettings LoadPageSettings(const QString& section, const QString& iniPath) {
  TPageSettings s;
  // An empty section or path returns the TPageSettings defaults untouched.
  if (iniPath.isEmpty() || section.isEmpty()) return s;
  QSettings ini(iniPath, QSettings::IniFormat);
  ini.beginGroup(section);
  QString paper = ini.value("Paper").toString();
  for (const auto& p : kPapers)
    if (paper.compare(QLatin1String(p.key), Qt::CaseInsensitive) == 0) s.paper = p.id;
  if (ini.value("Orientation").toInt() == 1) s.orientation = QPageLayout::Landscape;
  // Records whether the file set an orientation at all, apart from its value.
  s.orientationChosen = ini.contains("Orientation");
  auto margin = [&](const char* key, double fallback) {
    bool ok = false;
    double v = ini.value(key).toDouble(&ok);
    // Each margin that is not a number, or lies outside 0 to 100 mm, falls back to its own
    // default.
    return ok && v >= 0 && v <= 100 ? v : fallback;
  };
  s.margins = QMarginsF(margin("MarginLeft", s.margins.left()), margin("MarginTop", s.margins.top()),
                        margin("MarginRight", s.margins.right()), margin("MarginBottom", s.margins.bottom()));
  bool ok = false;
  int size = ini.value("FontSize").toInt(&ok);
  if (ok && size >= 5 && size <= 72) s.fontSize = size;
  return s;
}

void SavePageSettings(const QString& section, const QString& iniPath, const TPageSettings& s) {
  QSettings ini(iniPath, QSettings::IniFormat);
  ini.beginGroup(section);
  QString paper = "A4";
  for (const auto& p : kPapers)
    if (p.id == s.paper) paper = p.key;
  ini.setValue("Paper", paper);
  ini.setValue("Orientation", s.orientation == QPageLayout::Landscape ? 1 : 0);
  ini.setValue("MarginLeft", s.margins.left());
  ini.setValue("MarginTop", s.margins.top());
  ini.setValue("MarginRight", s.margins.right());
  ini.setValue("MarginBottom", s.margins.bottom());
  ini.setValue("FontSize", s.fontSize);
  ini.endGroup();
  // sync writes at once, so a failure shows in status and is raised as Error.
  ini.sync();
  if (ini.status() != QSettings::NoError)
    throw Error(("无法保存打印设置：" + iniPath).toStdString());
}

void TPagePrinter::LoadSetUp(const QString& section, const QString& iniPath) {
  section_ = section;
  // The names are kept for SaveSetUp.
  iniPath_ = iniPath;
  settings_ = LoadPageSettings(section, iniPath);
}

void TPagePrinter::SaveSetUp() const {
  // Does nothing unless LoadSetUp gave both a section and a path.
  if (!section_.isEmpty() && !iniPath_.isEmpty()) SavePageSettings(section_, iniPath_, settings_);
}

QPageLayout TPagePrinter::PageLayout() const {
  return QPageLayout(QPageSize(settings_.paper), settings_.orientation, settings_.margins,
                     QPageLayout::Millimeter);
}

double TPagePrinter::ContentWidth() const {
  // paintRect is the page inside the margins; 72 points of it give 720 units, one inch.
  return PageLayout().paintRect(QPageLayout::Point).width() * kUnitsPerPoint;
}

double TPagePrinter::ContentHeight() const {
  double h = PageLayout().paintRect(QPageLayout::Point).height() * kUnitsPerPoint;
  // Two lines of the base font are kept free at the bottom for the footer that RenderPage draws.
  if (footer_) h -= QFontMetricsF(LayoutFont(BaseFont())).height() * 2;
  return std::max(h, 1.0);
}

QFont TPagePrinter::BaseFont() const {
  QFont f;
  f.setPointSize(settings_.fontSize);
  return f;
}

// The line pitch is 1.2 times the font height, rounded up to whole units; 100 gives 120.
double TPagePrinter::LineHeight() const { return std::ceil(QFontMetricsF(LayoutFont(font_)).height() * 1.2); }

double TPagePrinter::TextWidth(const QString& text) const {
  return QFontMetricsF(LayoutFont(font_)).horizontalAdvance(text);
}

void TPagePrinter::BeginDoc() {
  pages_.clear();
  y_ = 0;
  pageOpen_ = false;
  inDoc_ = true;
  // A font with no size set takes the base font of the settings.
  if (font_.pointSizeF() <= 0 && font_.pixelSize() <= 0) font_ = BaseFont();
}

// Only ends writing; the pages are kept for rendering.
void TPagePrinter::EndDoc() { inDoc_ = false; }

// Closes the page but opens no new one until something is placed, so repeated calls add no empty
// pages.
void TPagePrinter::NewPage() { pageOpen_ = false; }

void TPagePrinter::EnsurePage(double height) {
  // A page counts as full only when it already holds something. An item taller than the page
  // therefore still lands on a fresh page instead of opening pages without end.
  bool full = pageOpen_ && y_ > 0 && y_ + height > ContentHeight();
  if (pageOpen_ && !full) return;
  bool first = pages_.empty();
  pages_.emplace_back();
  pageOpen_ = true;
  y_ = 0;
  // The callback runs for every page after the first. inNewPage_ stops lines it writes from
  // calling it again, and is reset before an exception passes on.
  if (!first && onNewPage_ && !inNewPage_) {
    inNewPage_ = true;
    try {
      onNewPage_(*this);
    } catch (...) {
      inNewPage_ = false;
      throw;
    }
    inNewPage_ = false;
  }
}

void TPagePrinter::Place(std::vector<Item> items, double height) {
  if (!inDoc_) throw Error("打印文档尚未开始");
  EnsurePage(height);
  for (auto& item : items) {
    // Item rects are relative to the line's top; this moves them down to y_ on the page.
    item.rect.moveTop(y_ + item.rect.top());
    pages_.back().push_back(std::move(item));
  }
  y_ += height;
}

void TPagePrinter::WriteLine(const QString& text) {
  WriteCells({TPageCell{text, 0, ContentWidth(), Qt::AlignLeft}});
}

void TPagePrinter::WriteCells(const std::vector<TPageCell>& cells) {
  double h = LineHeight();
  QFont f = LayoutFont(font_);
  std::vector<Item> items;
  for (const auto& c : cells) {
    Qt::Alignment horizontal = c.alignment & Qt::AlignHorizontal_Mask;
    // Only the horizontal part of the cell's alignment is kept, left when none is given; text is
    // always centred vertically.
    if (!horizontal) horizontal = Qt::AlignLeft;
    items.push_back(Item{f, QRectF(c.x, 0, c.width, h), c.text, horizontal | Qt::AlignVCenter});
  }
  Place(std::move(items), h);
}

void TPagePrinter::WriteRule() {
  // A line height of 120 gives a rule slot of 40, with the line drawn 20 units down.
  double h = std::ceil(LineHeight() / 3);
  Place({Item{QFont(), QRectF(0, h / 2, ContentWidth(), 0), {}, {}, true}}, h);
}

QStringList TPagePrinter::PageTexts(int index) const {
  QStringList out;
  if (index < 0 || index >= PageCount()) return out;
  for (const auto& item : pages_[index])
    if (!item.rule) out << item.text;
  return out;
}

bool TPagePrinter::IsBoldItalic(int index, int item) const {
  if (index < 0 || index >= PageCount()) return false;
  for (const auto& i : pages_[index]) {
    if (i.rule) continue;
    // item counts text items only, the same indexing PageTexts uses.
    if (item-- == 0) return i.font.bold() && i.font.italic();
  }
  return false;
}

QString TPagePrinter::PageFooter(int index) const {
  return footer_ && index >= 0 && index < PageCount() ? footer_(index + 1, PageCount()) : QString();
}

void TPagePrinter::RenderPage(int index, QPainter& painter, double dpi) const {
  if (index < 0 || index >= PageCount()) return;
  painter.save();
  // Scales layout units to device pixels. Drawing starts at the painter's current origin, which
  // PageImage first moves to the margin corner.
  painter.scale(dpi / kUnitsPerInch, dpi / kUnitsPerInch);
  // Pen width 0 draws cosmetic lines one device pixel wide at any scale.
  painter.setPen(QPen(Qt::black, 0));
  for (const auto& item : pages_[index]) {
    if (item.rule) {
      painter.drawLine(item.rect.topLeft(), item.rect.topRight());
      continue;
    }
    painter.setFont(item.font);
    painter.drawText(item.rect, static_cast<int>(item.alignment), item.text);
  }
  if (QString text = PageFooter(index); !text.isEmpty()) {
    QFont f = LayoutFont(BaseFont());
    double h = QFontMetricsF(f).height();
    // The footer sits at the bottom of the margin area, inside the two lines ContentHeight
    // reserves.
    double bottom = PageLayout().paintRect(QPageLayout::Point).height() * kUnitsPerPoint;
    painter.setFont(f);
    painter.drawText(QRectF(0, bottom - h, ContentWidth(), h), Qt::AlignHCenter | Qt::AlignVCenter, text);
  }
  painter.restore();
}

QImage TPagePrinter::PageImage(int index, double zoom) const {
  const double dpi = 96.0 * zoom;
  QPageLayout layout = PageLayout();
  QSizeF paper = layout.fullRectPoints().size();
  // Covers the whole paper at 96 dpi times zoom. An A4 page of about 595 by 842 points gives 793
  // by 1122 pixels at zoom 1.
  QImage image(std::max(1, static_cast<int>(paper.width() / 72.0 * dpi)),
               std::max(1, static_cast<int>(paper.height() / 72.0 * dpi)), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QRectF paint = layout.paintRect(QPageLayout::Point);
  painter.translate(paint.left() / 72.0 * dpi, paint.top() / 72.0 * dpi);
  RenderPage(index, painter, dpi);
  return image;
}

bool TPagePrinter::Print(QPrinter& printer) const {
  if (PageCount() == 0) return false;
  printer.setPageLayout(PageLayout());
  int from = 1;
  int to = PageCount();
  // A range from the printer is clamped to the existing pages; a to page of 0 means the last page.
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    from = std::max(1, printer.fromPage());
    to = std::min(PageCount(), printer.toPage() > 0 ? printer.toPage() : PageCount());
  }
  if (from > to) return false;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  for (int page = from; page <= to; ++page) {
    // newPage is called only between pages, never before the first.
    if (page > from && !printer.newPage()) return false;
    RenderPage(page - 1, painter, printer.resolution());
  }
  // Success needs a finished painter and a printer state that is neither Error nor Aborted.
  return painter.end() && printer.printerState() != QPrinter::Error &&
         printer.printerState() != QPrinter::Aborted;
}

void TPagePrinter::WritePdf(const QString& path) const {
  if (path.isEmpty()) throw Error("没有指定输出文件");
  QPdfWriter writer(path);
  writer.setResolution(600);
  writer.setPageLayout(PageLayout());
  QPainter painter;
  if (!painter.begin(&writer)) throw Error(("无法写入文件：" + path).toStdString());
  // At least one page is written. An empty document yields one blank page, since RenderPage
  // ignores an index with no page.
  for (int page = 0; page < std::max(1, PageCount()); ++page) {
    if (page > 0) writer.newPage();
    RenderPage(page, painter, writer.resolution());
  }
  if (!painter.end()) throw Error(("无法写入文件：" + path).toStdString());
}

bool RunPageSetUp(TPagePrinter& printer, QWidget* parent) {
  TPageSettings s = printer.Settings();
  QDialog dialog(parent);
  dialog.setObjectName("dlgPageSetUp");
  dialog.setWindowTitle("页面设置");
  auto* form = new QFormLayout(&dialog);
  auto* paper = new QComboBox(&dialog);
  paper->setObjectName("cboPaper");
  for (const auto& p : kPapers) {
    paper->addItem(p.key, static_cast<int>(p.id));
    // A paper not in kPapers leaves the first entry, A4, selected.
    if (p.id == s.paper) paper->setCurrentIndex(paper->count() - 1);
  }
  form->addRow("纸张：", paper);
  auto* orientation = new QComboBox(&dialog);
  orientation->setObjectName("cboOrientation");
  orientation->addItems({"纵向", "横向"});
  orientation->setCurrentIndex(s.orientation == QPageLayout::Landscape ? 1 : 0);
  form->addRow("方向：", orientation);
  auto spin = [&](const char* name, const char* caption, double value) {
    auto* box = new QDoubleSpinBox(&dialog);
    box->setObjectName(name);
    box->setRange(0, 100);
    box->setDecimals(1);
    box->setSuffix(" mm");
    box->setValue(value);
    form->addRow(caption, box);
    return box;
  };
  auto* left = spin("spnMarginLeft", "左边距：", s.margins.left());
  auto* top = spin("spnMarginTop", "上边距：", s.margins.top());
  auto* right = spin("spnMarginRight", "右边距：", s.margins.right());
  auto* bottom = spin("spnMarginBottom", "下边距：", s.margins.bottom());
  auto* fontSize = new QSpinBox(&dialog);
  fontSize->setObjectName("spnFontSize");
  fontSize->setRange(5, 72);
  fontSize->setValue(s.fontSize);
  form->addRow("字号：", fontSize);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText("确定");
  buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOk");
  buttons->button(QDialogButtonBox::Cancel)->setText("取消");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  // Cancel returns false and leaves both the printer's settings and the file alone.
  if (dialog.exec() != QDialog::Accepted) return false;
  s.paper = static_cast<QPageSize::PageSizeId>(paper->currentData().toInt());
  s.orientation = orientation->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
  // An accepted dialog marks the orientation as chosen, just as when it is read from the file.
  s.orientationChosen = true;
  s.margins = QMarginsF(left->value(), top->value(), right->value(), bottom->value());
  s.fontSize = fontSize->value();
  printer.SetSettings(s);
  // Writes only when LoadSetUp gave a section and path; a write failure raises Error from here.
  printer.SaveSetUp();
  return true;
}

bool RunPrintDialog(QPrinter& printer, QWidget* parent) {
  // A runner set through SetPrintDialogRunner replaces the dialog altogether.
  if (DialogRunner()) return DialogRunner()(printer, parent);
  QPrintDialog dialog(&printer, parent);
  // The printer's to page, when set, bounds the range the operator may enter.
  if (printer.toPage() > 0) dialog.setMinMax(1, printer.toPage());
  dialog.setOption(QAbstractPrintDialog::PrintPageRange);
  return dialog.exec() == QDialog::Accepted;
}

TPrintDialogRunner SetPrintDialogRunner(TPrintDialogRunner runner) {
  // Returns the runner that was in force so a caller can put it back; setting an empty runner
  // restores the real dialog.
  TPrintDialogRunner previous = std::move(DialogRunner());
  DialogRunner() = std::move(runner);
  return previous;
}

}  // namespace lum
