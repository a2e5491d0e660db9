#include "workstation/main_window.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>

#include "host/controls/host_ui.h"
#include "host/lumutils.h"
#include "workstation/module_library.h"
#include "workstation/session.h"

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

}  // namespace

TMainWindow::TMainWindow(TSession& session, const TModuleLibrary& module, QWidget* parent)
    : QMainWindow(parent), session_(session), module_(module), area_(new QMdiArea(this)) {
  setWindowTitle(QStringLiteral("委托资产管理工作站"));
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(area_);
  SetMdiArea(area_);

  QMenu* system = menuBar()->addMenu(QStringLiteral("系统(&S)"));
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
}

TMainWindow::~TMainWindow() {
  if (MdiArea() == area_) SetMdiArea(nullptr);
}

std::intptr_t TMainWindow::OpenOperation(std::int16_t menuNo) {
  return module_.Open(session_.Context(), menuNo);
}

}  // namespace lum
