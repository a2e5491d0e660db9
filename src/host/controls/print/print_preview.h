// The print preview window: shows the pages of a page printer one at a
// time, pages through them, zooms, prints them through the print dialog and
// opens the page set-up, after which the pages are laid out again.
#pragma once
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "host/controls/print/page_printer.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace lum {

// Writes the document's lines into the page printer, between BeginDoc and
// EndDoc, which the caller runs.
using TPageBuilder = std::function<void(TPagePrinter&)>;

// Makes `writeHeader` run again at the top of every page after the first,
// in the bold italic form of the printer's font; the font is restored after.
void RepeatHeaderOnNewPages(TPagePrinter& printer, std::function<void(TPagePrinter&)> writeHeader);

// A builder for a header line above plain lines.
TPageBuilder LinesBuilder(const QString& header, const QStringList& lines);

class TfrmPrintPrvCJD : public QWidget {
  Q_OBJECT

 public:
  enum ZoomItem { Zoom200, Zoom175, Zoom150, Zoom125, Zoom100, Zoom50, FitWidth, FitHeight, FitPage };

  // Lays the pages out with `build` and the set-up of section `formName` of
  // `iniPath` and shows page 1 at 100 %.
  TfrmPrintPrvCJD(TPageBuilder build, const QString& formName, const QString& iniPath,
                  QWidget* parent = nullptr);

  TPagePrinter& PagePrinter() { return printer_; }
  int PageNo() const { return pageNo_; }
  int PageCount() const { return printer_.PageCount(); }
  double Zoom() const { return zoom_; }  // percent
  QComboBox* ZoomBox() const { return cboZoom_; }

  // The button handlers.
  void FirstClick();
  void PriorClick();
  void NextClick();
  void LastClick();
  void PrintClick();
  void SetUpClick();
  void ExitClick();
  // Chooses an item of the zoom list.
  void ZoomSelect(int item);
  // Applies the number typed into the zoom list's edit field.
  void ZoomEntered();

 protected:
  // Esc closes the window, as 退出 does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Rebuild();
  void SetPage(int page);
  void Repaint();
  void SetZoom(double percent);

  TPageBuilder build_;
  TPagePrinter printer_;
  int pageNo_ = 0;
  double zoom_ = 100;
  QTimer zoomTimer_;
  QLabel* lblPage_;
  QLabel* imgPage_;
  QScrollArea* scroll_;
  QComboBox* cboZoom_;
};

}  // namespace lum
