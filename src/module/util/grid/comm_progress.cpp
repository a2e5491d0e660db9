/*
 * Keeps one non-modal progress dialog in a function-local QPointer, so every free function here
 * finds the same box and sees nullptr once it has been deleted. ShowProgress builds the box on its
 * first call and centres it over the active window. It then lets pending events run before
 * updating the panel, the second caption, the count and the bar. HideProgress deletes the box,
 * which resets the pointer. The stop button and Esc both go through StopClick; after a confirmed
 * question it sets the box's stopped flag and asks every TRunGuard to stop. ProgressStopped reads
 * that flag, so it starts false again with each new box.
 */
#include "module/util/grid/comm_progress.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "host/controls/grid/run_guard.h"
#include "host/controls/host_ui.h"
#include "host/lumutils.h"
#include "host/message_box.h"

namespace lum {

namespace {
// The QPointer clears itself when the dialog is destroyed, by HideProgress or by deleteLater at
// quit, so callers test it instead of holding a raw pointer.
QPointer<TfrmCommProgressX>& Instance() {
  static QPointer<TfrmCommProgressX> instance;
  return instance;
}
}  // namespace

// Builds the widgets in display order. The count and the bar start hidden and are shown only when
// ShowProgress is given a count. The stop button is the default button, so Return presses it.
TfrmCommProgressX::TfrmCommProgressX(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("通讯状态显示"));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  panel_ = new QLabel(QStringLiteral("正在与中间件通讯，请稍候..."), this);
  panel_->setFrameShape(QFrame::Panel);
  panel_->setFrameShadow(QFrame::Sunken);
  panel_->setAlignment(Qt::AlignCenter);
  panel_->setMinimumSize(280, 40);
  panel_->setObjectName(QStringLiteral("lblProgress"));
  caption2_ = new QLabel(this);
  caption2_->setAlignment(Qt::AlignCenter);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("lblCount"));
  count_->setAlignment(Qt::AlignCenter);
  count_->hide();
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("pbProgress"));
  bar_->setTextVisible(false);
  bar_->hide();
  stop_ = new QPushButton(QStringLiteral("停止"), this);
  stop_->setObjectName(QStringLiteral("btnStop"));
  stop_->setDefault(true);
  layout->addWidget(panel_);
  layout->addWidget(caption2_);
  layout->addWidget(count_);
  layout->addWidget(bar_);
  layout->addWidget(stop_, 0, Qt::AlignHCenter);
  connect(stop_, &QPushButton::clicked, this, [this] { StopClick(); });
}

void TfrmCommProgressX::StopClick() {
  // After a confirmed stop, further clicks ask nothing. A cancelled question leaves the flag
  // false, so the button can be pressed again.
  if (stopped_ || !AskOkCancel("确定要停止吗")) return;
  stopped_ = true;
  // The request goes to every running TRunGuard, not only to one tied to this box.
  TRunGuard::RequestStopOfAll();
}

void ShowProgress(const std::string& text1, const std::string& text2, std::int64_t done, std::int64_t total) {
  bool first = false;
  if (!Instance()) {
    first = true;
    // A window of the active window, so that the window system keeps it
    // above the workstation: a click on the workstation never hides it.
    Instance() = new TfrmCommProgressX(QApplication::activeWindow());
    // Closing the box only hides it and keeps the pointer valid; only HideProgress or quitting the
    // application deletes it.
    Instance()->setAttribute(Qt::WA_DeleteOnClose, false);
    // Owned by the application: freed when it ends, if not hidden before.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, Instance().data(), &QObject::deleteLater);
    // Sized with the lines it is going to show.
    Instance()->Count()->setVisible(done >= 0);
    Instance()->Bar()->setVisible(done >= 0 && total > 0);
    Instance()->adjustSize();
    QWidget* owner = QApplication::activeWindow();
    // Centres on the active window if there is one, else on the primary screen, else on a fixed
    // 800x600 area.
    const QRect area = owner ? owner->frameGeometry()
                             : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                                 : QRect(0, 0, 800, 600));
    Instance()->move(area.center() - Instance()->rect().center());
  }
  // Letting events run keeps the box painted and lets a pending stop click be handled during a
  // long loop. That can also delete the box, hence the check that follows.
  QCoreApplication::processEvents();
  TfrmCommProgressX* box = Instance();
  if (!box) return;  // freed while the messages ran
  // Once a stop is confirmed, the panel keeps the text it last had.
  if (!box->Stopped()) box->Panel()->setText(ToQ(text1));
  if (!text2.empty()) box->Caption2()->setText(ToQ(text2));
  if (done >= 0) {
    box->Count()->setText(ToQ(total > 0 ? IntAsComma(done) + " / " + IntAsComma(total) : IntAsComma(done)));
    box->Count()->show();
    if (total > 0) {
      // The bar counts in thousandths, whatever the run's length.
      box->Bar()->setRange(0, 1000);
      // Done is capped at total and scaled to thousandths in 64 bits. For example, 8600 of 46368
      // gives 8600000 / 46368 = 185.
      box->Bar()->setValue(static_cast<int>(std::min<std::int64_t>(done, total) * 1000 / total));
      box->Bar()->show();
    }
  }
  box->show();
  box->raise();
  // Focus is taken only on the first show, so later updates leave the keyboard where it is.
  if (first) {
    box->activateWindow();
    box->StopButton()->setFocus(Qt::ActiveWindowFocusReason);
  }
}

void HideProgress() {
  // Deleting rather than hiding clears the QPointer, so ProgressBox returns nullptr and the next
  // ShowProgress makes a fresh box with its stop flag cleared.
  if (Instance()) delete Instance().data();
}

// False when no box exists, so a confirmed stop is forgotten once the box is freed.
bool ProgressStopped() { return Instance() && Instance()->Stopped(); }

TfrmCommProgressX* ProgressBox() { return Instance(); }

}  // namespace lum
