#include "module/util/grid/comm_progress.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "host/controls/grid/run_guard.h"
#include "host/controls/host_ui.h"
#include "host/message_box.h"

namespace lum {

namespace {
QPointer<TfrmCommProgressX>& Instance() {
  static QPointer<TfrmCommProgressX> instance;
  return instance;
}
}  // namespace

TfrmCommProgressX::TfrmCommProgressX(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("通讯状态显示"));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  panel_ = new QLabel(QStringLiteral("正在与中间件通讯，请稍候..."), this);
  panel_->setFrameShape(QFrame::Panel);
  panel_->setFrameShadow(QFrame::Sunken);
  panel_->setAlignment(Qt::AlignCenter);
  panel_->setMinimumSize(280, 40);
  caption2_ = new QLabel(this);
  caption2_->setAlignment(Qt::AlignCenter);
  stop_ = new QPushButton(QStringLiteral("停止"), this);
  layout->addWidget(panel_);
  layout->addWidget(caption2_);
  layout->addWidget(stop_, 0, Qt::AlignHCenter);
  connect(stop_, &QPushButton::clicked, this, [this] { StopClick(); });
}

void TfrmCommProgressX::StopClick() {
  if (!AskOkCancel("确定要停止吗")) return;
  stopped_ = true;
  TRunGuard::RequestStopOfAll();
}

void ShowProgress(const std::string& text1, const std::string& text2) {
  if (!Instance()) {
    Instance() = new TfrmCommProgressX;
    Instance()->setAttribute(Qt::WA_DeleteOnClose, false);
    // Owned by the application: freed when it ends, if not hidden before.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, Instance().data(), &QObject::deleteLater);
    Instance()->adjustSize();
    QWidget* owner = QApplication::activeWindow();
    const QRect area = owner ? owner->frameGeometry()
                             : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                                 : QRect(0, 0, 800, 600));
    Instance()->move(area.center() - Instance()->rect().center());
  }
  QCoreApplication::processEvents();
  TfrmCommProgressX* box = Instance();
  if (!box) return;  // freed while the messages ran
  if (!box->Stopped()) box->Panel()->setText(ToQ(text1));
  if (!text2.empty()) box->Caption2()->setText(ToQ(text2));
  box->show();
  box->raise();
}

void HideProgress() {
  if (Instance()) delete Instance().data();
}

bool ProgressStopped() { return Instance() && Instance()->Stopped(); }

TfrmCommProgressX* ProgressBox() { return Instance(); }

}  // namespace lum
