/*
 * Shows a page printer's pages one at a time in a window of its own. The builder runs between
 * BeginDoc and EndDoc on construction and again after every confirmed page set-up. Each page
 * change or zoom change redraws the page as an image at the current zoom. Zoom changes also
 * restart a 50 ms single-shot timer, which then rewrites the zoom box's text as the rounded
 * percent.
 */
#include "host/controls/print/print_preview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "host/message_box.h"

namespace lum {

// The lambda runs on the page printer's new-page path. It restores the font that was current when
// the page broke, so the lines that follow the header keep their own font.
void RepeatHeaderOnNewPages(TPagePrinter& printer, std::function<void(TPagePrinter&)> writeHeader) {
  printer.SetOnNewPage([writeHeader = std::move(writeHeader)](TPagePrinter& p) {
    QFont saved = p.Font();
    QFont header = saved;
    header.setBold(true);
    header.setItalic(true);
    p.SetFont(header);
    writeHeader(p);
    p.SetFont(saved);
  });
}

// The header goes onto page 1 in the base font and is repeated in bold italic on later pages. With
// an empty header no handler is set. With no lines as well, nothing is written, so the document
// has no pages.
TPageBuilder LinesBuilder(const QString& header, const QStringList& lines) {
  return [header, lines](TPagePrinter& p) {
    p.SetFont(p.BaseFont());
    if (!header.isEmpty()) {
      p.WriteLine(header);
      RepeatHeaderOnNewPages(p, [header](TPagePrinter& q) { q.WriteLine(header); });
    }
    for (const auto& line : lines) p.WriteLine(line);
  };
}

TfrmPrintPrvCJD::TfrmPrintPrvCJD(TPageBuilder build, const QString& formName, const QString& iniPath,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), build_(std::move(build)) {
  setObjectName("frmPrintPrvCJD");
  setWindowTitle("打印预览");
  // The window deletes itself on close, so a preview opened with new and no owner is freed when
  // the operator closes it.
  setAttribute(Qt::WA_DeleteOnClose);
  printer_.LoadSetUp(formName, iniPath);

  auto* bar = new QHBoxLayout;
  // Each button is added to the bar in the order of these calls and is connected to its member
  // handler.
  auto button = [&](const char* name, const char* caption, void (TfrmPrintPrvCJD::*handler)()) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, handler);
    bar->addWidget(b);
    return b;
  };
  button("btnFirst", "首页", &TfrmPrintPrvCJD::FirstClick);
  button("btnPrior", "上页", &TfrmPrintPrvCJD::PriorClick);
  button("btnNext", "下页", &TfrmPrintPrvCJD::NextClick);
  button("btnLast", "末页", &TfrmPrintPrvCJD::LastClick);
  cboZoom_ = new QComboBox(this);
  cboZoom_->setObjectName("cboZoom");
  cboZoom_->setEditable(true);
  // Typed percents are never added to the list, so the item indices keep matching ZoomItem.
  cboZoom_->setInsertPolicy(QComboBox::NoInsert);
  cboZoom_->addItems({"200%", "175%", "150%", "125%", "100%", "50%", "页宽", "页高", "整页"});
  bar->addWidget(cboZoom_);
  button("btnPrint", "打印", &TfrmPrintPrvCJD::PrintClick);
  button("btnSetUp", "设置", &TfrmPrintPrvCJD::SetUpClick);
  button("btnExit", "退出", &TfrmPrintPrvCJD::ExitClick);
  lblPage_ = new QLabel(this);
  lblPage_->setObjectName("lblPage");
  bar->addWidget(lblPage_);
  bar->addStretch();

  imgPage_ = new QLabel;
  imgPage_->setObjectName("imgPage");
  scroll_ = new QScrollArea(this);
  // The scroll area takes ownership of the page label.
  scroll_->setWidget(imgPage_);
  scroll_->setAlignment(Qt::AlignHCenter);
  scroll_->setBackgroundRole(QPalette::Dark);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(scroll_, 1);
  resize(900, 700);

  zoomTimer_.setSingleShot(true);
  zoomTimer_.setInterval(50);
  connect(&zoomTimer_, &QTimer::timeout, this,
          [this] { cboZoom_->setEditText(QString::number(std::lround(zoom_)) + "%"); });
  connect(cboZoom_, qOverload<int>(&QComboBox::activated), this, &TfrmPrintPrvCJD::ZoomSelect);
  connect(cboZoom_->lineEdit(), &QLineEdit::returnPressed, this, &TfrmPrintPrvCJD::ZoomEntered);

  // Lays out at construction; an exception from the builder leaves the constructor.
  Rebuild();
  // Only shows "100%": setCurrentIndex does not emit activated, and zoom_ already starts at 100.
  cboZoom_->setCurrentIndex(Zoom100);
}

// BeginDoc discards the earlier pages. EndDoc also runs when the builder throws, so the printer is
// not left inside a document. The current page is kept where it can be: for example, page 5 of a
// layout that now has 4 pages becomes page 4.
void TfrmPrintPrvCJD::Rebuild() {
  printer_.BeginDoc();
  try {
    if (build_) build_(printer_);
  } catch (...) {
    printer_.EndDoc();
    throw;
  }
  printer_.EndDoc();
  SetPage(std::clamp(pageNo_, 1, std::max(1, PageCount())));
}

void TfrmPrintPrvCJD::SetPage(int page) {
  // An empty document gives page 0, which Repaint shows as a blank 1×1 picture.
  pageNo_ = PageCount() == 0 ? 0 : std::clamp(page, 1, PageCount());
  lblPage_->setText(QString("第 %1 页 共 %2 页").arg(pageNo_).arg(PageCount()));
  Repaint();
}

void TfrmPrintPrvCJD::Repaint() {
  if (pageNo_ == 0) {
    imgPage_->setPixmap(QPixmap());
    imgPage_->resize(1, 1);
    return;
  }
  QImage image = printer_.PageImage(pageNo_ - 1, zoom_ / 100.0);
  imgPage_->setPixmap(QPixmap::fromImage(image));
  imgPage_->resize(image.size());
}

void TfrmPrintPrvCJD::FirstClick() { SetPage(1); }
void TfrmPrintPrvCJD::PriorClick() { SetPage(std::max(1, pageNo_ - 1)); }
void TfrmPrintPrvCJD::NextClick() { SetPage(std::min(PageCount(), pageNo_ + 1)); }
void TfrmPrintPrvCJD::LastClick() { SetPage(PageCount()); }

void TfrmPrintPrvCJD::PrintClick() {
  if (PageCount() == 0) {
    ShowInfoBox("没有可打印的内容！");
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(printer_.PageLayout());
  printer.setFromTo(1, PageCount());
  // Print runs only when the dialog is confirmed. A cancelled dialog and an unfinished print both
  // give the same message.
  bool done = RunPrintDialog(printer, this) && printer_.Print(printer);
  if (!done) ShowInfoBox("你取消了打印");
}

void TfrmPrintPrvCJD::SetUpClick() {
  // Rebuilds only on confirmation; RunPageSetUp has then stored the new set-up in printer_.
  if (!RunPageSetUp(printer_, this)) return;
  Rebuild();
}

void TfrmPrintPrvCJD::ExitClick() { close(); }

void TfrmPrintPrvCJD::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    ExitClick();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TfrmPrintPrvCJD::SetZoom(double percent) {
  // Typed or fitted values outside 10–500 % are held at the nearest bound, so 1000 gives 500.
  zoom_ = std::clamp(percent, 10.0, 500.0);
  Repaint();
  zoomTimer_.start();
}

void TfrmPrintPrvCJD::ZoomSelect(int item) {
  static const double fixed[] = {200, 175, 150, 125, 100, 50};
  // fixed[] follows the order of Zoom200…Zoom50. Indices outside the enum, such as -1, fall
  // through every branch and change nothing.
  if (item >= Zoom200 && item <= Zoom50) {
    SetZoom(fixed[item]);
    return;
  }
  // Converts the page size in points into pixels at 100 %, 96 per inch. A4 portrait (595×842 pt)
  // is about 794×1123. In an 800×600 viewport the 4-pixel slack gives 796/794 ≈ 100 % by width and
  // 596/1123 ≈ 53 % by height.
  QSizeF paper = printer_.PageLayout().fullRectPoints().size() / 72.0 * 96.0;  // at 100 %
  QSize view = scroll_->viewport()->size();
  double byWidth = (view.width() - 4) / paper.width() * 100;
  double byHeight = (view.height() - 4) / paper.height() * 100;
  if (item == FitWidth) SetZoom(byWidth);
  else if (item == FitHeight) SetZoom(byHeight);
  else if (item == FitPage) SetZoom(std::min(byWidth, byHeight));
}

void TfrmPrintPrvCJD::ZoomEntered() {
  QString text = cboZoom_->currentText().trimmed();
  // Accepts "80", "80%" and "80 %". Zero, negative or non-numeric text keeps the zoom, and the
  // timer writes its percent back over the typed text.
  if (text.endsWith('%')) text.chop(1);
  bool ok = false;
  double percent = text.trimmed().toDouble(&ok);
  if (ok && percent > 0) SetZoom(percent);
  else zoomTimer_.start();
}

}  // namespace lum
