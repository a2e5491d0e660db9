#include "workstation/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

#include "host/comm_client.h"
#include "host/controls/host_ui.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "workstation/layout_store.h"
#include "workstation/module_library.h"
#include "workstation/session.h"

// The icon's resource lives in a static library: registered by hand.
static void InitWorkstationResources() { Q_INIT_RESOURCE(workstation); }

namespace lum {
namespace {

QLabel* StatusField(QStatusBar* bar, const QString& text, const char* name) {
  auto* label = new QLabel(text, bar);
  label->setObjectName(QLatin1String(name));
  label->setContentsMargins(6, 0, 6, 0);
  bar->addPermanentWidget(label);
  return label;
}

std::string DateText(std::int32_t date) {
  try {
    return IntToDate(date);
  } catch (const std::exception&) {
    return "未知";
  }
}

QString LinkText(TCommClient::TLinkState state) {
  switch (state) {
    case TCommClient::TLinkState::Connected:
      return QStringLiteral("连接：已连接");
    case TCommClient::TLinkState::Reconnecting:
      return QStringLiteral("连接：正在重新连接…");
    case TCommClient::TLinkState::Down:
      break;
  }
  return QStringLiteral("连接：已断开");
}

// How long a reconnect from the timer may hold the screen.
constexpr std::int32_t kLinkCheckWait = 2;

}  // namespace

QIcon TMainWindow::Icon() {
  static const bool registered = (InitWorkstationResources(), true);
  (void)registered;
  return QIcon(QStringLiteral(":/workstation/workstation.png"));
}

TMainWindow::TMainWindow(TSession& session, const TModuleLibrary& module, QWidget* parent)
    : QMainWindow(parent), session_(session), module_(module), area_(new QMdiArea(this)) {
  setWindowTitle(QStringLiteral("委托资产管理工作站"));
  setWindowIcon(Icon());  // the windows of its area take it from here
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(area_);
  SetMdiArea(area_);

  QMenu* system = menuBar()->addMenu(QStringLiteral("系统(&S)"));
  system->addAction(QStringLiteral("切换操作员(&U)"), this, &TMainWindow::SwitchOperator);
  system->addAction(QStringLiteral("退出(&X)"), this, &QWidget::close);

  operations_ = menuBar()->addMenu(QStringLiteral("业务操作(&O)"));
  for (const TModuleMenuItem& item : module_.Menu()) {
    QAction* action = operations_->addAction(ToQ(std::to_string(item.MenuNo) + "  " + item.Caption));
    action->setData(static_cast<int>(item.MenuNo));
    action->setEnabled(item.Built);
    const std::int16_t menuNo = item.MenuNo;
    connect(action, &QAction::triggered, this, [this, menuNo] { OpenOperation(menuNo); });
  }

  QMenu* windows = menuBar()->addMenu(QStringLiteral("窗口(&W)"));
  windows->addAction(QStringLiteral("层叠(&C)"), area_, &QMdiArea::cascadeSubWindows);
  windows->addAction(QStringLiteral("平铺(&T)"), area_, &QMdiArea::tileSubWindows);
  windows->addAction(QStringLiteral("全部关闭(&A)"), area_, &QMdiArea::closeAllSubWindows);

  const THostContext& context = session_.Context();
  QStatusBar* bar = statusBar();
  StatusField(bar, ToQ("操作员：" + std::to_string(context.OpCode) + " " + session_.OperatorName()), "operator");
  StatusField(bar, ToQ("营业部：" + std::to_string(context.BranchId) + " " + session_.BranchName()), "branch");
  StatusField(bar, ToQ("业务日期：" + DateText(session_.BusinessDate())), "date");
  StatusField(bar,
              ToQ("中间件：" + session_.Server().Host + ":" + std::to_string(session_.Server().Port)),
              "server");
  TCommClient& client = session_.Client();
  link_ = StatusField(bar, LinkText(client.LinkState()), "link");
  client.SetLinkListener([this](TCommClient::TLinkState state) {
    link_->setText(LinkText(state));
    link_->repaint();  // a reconnect holds the event loop: show it now
  });
  linkTimer_ = new QTimer(this);
  connect(linkTimer_, &QTimer::timeout, this, &TMainWindow::CheckLink);
  linkTimer_->start(kLinkCheckInterval);
}

TMainWindow::~TMainWindow() {
  session_.Client().SetLinkListener(nullptr);
  if (MdiArea() == area_) SetMdiArea(nullptr);
}

void TMainWindow::CheckLink() {
  TCommClient& client = session_.Client();
  client.CheckLink(kLinkCheckWait);
  // A middleware that stays away is tried less often (up to every 30 s), so
  // that a connect that waits does not hold the screen every few seconds.
  const bool down = client.LinkState() == TCommClient::TLinkState::Down;
  linkTimer_->setInterval(down ? std::min(linkTimer_->interval() * 2, kLinkCheckLongest) : kLinkCheckInterval);
}

bool TMainWindow::CloseWindows(const char* then) {
  const QList<QMdiSubWindow*> open = area_->subWindowList();
  if (open.isEmpty()) return true;
  const std::string question = "还有" + std::to_string(open.size()) + "个窗口未关闭，确定全部关闭并" + then + "吗？";
  if (Messages().Show(MsgKind::Question, question, MsgButtons::YesNo, {}) != MsgResult::Yes) return false;
  std::vector<QPointer<QMdiSubWindow>> windows(open.begin(), open.end());
  area_->closeAllSubWindows();
  return std::none_of(windows.begin(), windows.end(),
                      [](const QPointer<QMdiSubWindow>& w) { return w && w->isVisible(); });
}

void TMainWindow::closeEvent(QCloseEvent* event) {
  if (switchRequested_ || CloseWindows("退出"))
    event->accept();
  else
    event->ignore();
}

bool TMainWindow::SwitchOperator() {
  if (!CloseWindows("切换操作员")) return false;
  switchRequested_ = true;
  close();
  return true;
}

std::intptr_t TMainWindow::OpenOperation(std::int16_t menuNo) {
  const std::intptr_t window = module_.Open(session_.Context(), menuNo);
  if (window) TrackWindowLayout(reinterpret_cast<QWidget*>(window), session_.Context().OpCode, menuNo);
  return window;
}

}  // namespace lum
