/*
 * Builds the workstation's main window around an MDI area. It fills the operations menu from the
 * module's menu, keeping only the numbers the operator holds a right to, and adds a command box, a
 * start page, a window menu and a status bar. Every opening path, whether menu, command box or
 * start page, goes through OpenOperation. That function passes the module's window to
 * TrackWindowLayout and hides the start page, which comes back once no sub-window is visible. A
 * timer probes the middleware link and backs off while it is down. Exit and switch of operator
 * both ask before closing open windows.
 */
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
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <optional>
#include <set>

#include "host/comm_client.h"
#include "host/controls/host_ui.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/request.h"
#include "protocol/error.h"
#include "sqltexts/host_texts.h"
#include "workstation/command_box.h"
#include "workstation/layout_store.h"
#include "workstation/module_library.h"
#include "workstation/session.h"
#include "workstation/start_page.h"

// The icon's resource lives in a static library: registered by hand.
static void InitWorkstationResources() { Q_INIT_RESOURCE(workstation); }

namespace lum {
namespace {

// Permanent status-bar widgets stay visible while a temporary showMessage text, such as the
// no-match notice, is shown.
QLabel* StatusField(QStatusBar* bar, const QString& text, const char* name) {
  auto* label = new QLabel(text, bar);
  label->setObjectName(QLatin1String(name));
  label->setContentsMargins(6, 0, 6, 0);
  bar->addPermanentWidget(label);
  return label;
}

// A date that IntToDate cannot convert shows as the unknown text instead of throwing out of the
// constructor.
std::string DateText(std::int32_t date) {
  try {
    return IntToDate(date);
  } catch (const std::exception&) {
    return "未知";
  }
}

// Down, and any value the switch does not name, falls through to the disconnected text.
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

// The menu numbers `opCode` holds a right of ("oprights"), or none when
// they cannot be read: then every item shows and the middleware, which
// checks the right of each request, still refuses what is not held.
std::optional<std::set<std::int16_t>> HeldMenus(TCommClient& client, std::int32_t opCode) {
  try {
    std::set<std::int16_t> held;
    // The bounds 260 and 294 span the lowest and highest numbers listed in MenuAreas.
    auto reply = SqlQueryOn(client, MenuRightsQuery(opCode, 260, 294));
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next())
      held.insert(static_cast<std::int16_t>(s.FieldByName("l_menu_id").AsInteger()));
    return held;
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace

// Built once on first use. The order here is the order of the submenus and of the items within
// each.
const std::vector<TMenuArea>& MenuAreas() {
  static const std::vector<TMenuArea> areas = {
      {"持仓(&P)", {260, 263, 265, 274, 287, 292, 294}},
      {"资金(&F)", {264, 280, 282, 291, 293}},
      {"冻结(&Z)", {270, 271, 273, 275, 276}},
      {"复核与核对(&R)", {281, 284, 285, 288, 289, 290}},
  };
  return areas;
}

QIcon TMainWindow::Icon() {
  // The function-local static makes the resource registration run once, on the first call.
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
  // The area is registered globally; the destructor clears it only if it is still this one.
  SetMdiArea(area_);

  QMenu* system = menuBar()->addMenu(QStringLiteral("系统(&S)"));
  system->addAction(QStringLiteral("切换操作员(&U)"), this, &TMainWindow::SwitchOperator);
  system->addAction(QStringLiteral("退出(&X)"), this, &QWidget::close);

  operations_ = menuBar()->addMenu(QStringLiteral("业务操作(&O)"));
  // The result is kept in a member because the start page's predicate consults it after
  // construction.
  held_ = HeldMenus(session_.Client(), session_.Context().OpCode);
  const std::optional<std::set<std::int16_t>>& held = held_;
  std::vector<TCommandItem> commands;
  for (const TMenuArea& area : MenuAreas()) {
    QMenu* submenu = nullptr;
    for (const std::int16_t menuNo : area.MenuNos) {
      const auto item = std::find_if(module_.Menu().begin(), module_.Menu().end(),
                                     [menuNo](const TModuleMenuItem& i) { return i.MenuNo == menuNo; });
      // An item is skipped when the module lacks it or the operator lacks its right. With no
      // rights list (nullopt), no item is skipped on rights.
      if (item == module_.Menu().end() || (held && !held->count(menuNo))) continue;
      // Submenus are created lazily, so an area left with no items adds no empty submenu.
      if (!submenu) submenu = operations_->addMenu(QString::fromUtf8(area.Title));
      const TCommandItem command{menuNo, item->Caption};
      QAction* action = submenu->addAction(CommandText(command));
      action->setData(static_cast<int>(menuNo));
      // Items not built show disabled in the menu and are left out of the command box.
      action->setEnabled(item->Built);
      connect(action, &QAction::triggered, this, [this, menuNo] { OpenOperation(menuNo); });
      if (item->Built) commands.push_back(command);
    }
  }

  // Sorting by number makes the box's number-prefix matches come in ascending order, e.g. "2"
  // lists 260 before 264.
  std::sort(commands.begin(), commands.end(),
            [](const TCommandItem& a, const TCommandItem& b) { return a.MenuNo < b.MenuNo; });
  commandBox_ = new TCommandBox(std::move(commands), [this](std::int16_t menuNo) {
    // Choice yields 0 when nothing matches; the status bar says so for 5000 ms and nothing opens.
    if (menuNo == 0)
      statusBar()->showMessage(QStringLiteral("没有匹配的业务操作"), 5000);
    else
      OpenOperation(menuNo);
  });
  commandBox_->setMaximumWidth(260);
  QToolBar* tools = addToolBar(QStringLiteral("命令"));
  tools->setObjectName(QStringLiteral("commandBar"));
  tools->setMovable(false);
  tools->addWidget(commandBox_);
  auto* find = new QAction(QStringLiteral("查找业务操作"), this);
  find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  // A window-wide shortcut fires wherever the focus is in the main window, including inside MDI
  // sub-windows.
  find->setShortcutContext(Qt::WindowShortcut);
  connect(find, &QAction::triggered, this, [this] {
    commandBox_->setFocus(Qt::ShortcutFocusReason);
    commandBox_->selectAll();
  });
  addAction(find);
  startPage_ = new TStartPage(
      session_, module_, [this](std::int16_t menuNo) { OpenOperation(menuNo); },
      [this](std::int16_t menuNo) { return !held_ || held_->count(menuNo) != 0; }, area_->viewport());
  auto* start = new QToolButton(tools);
  start->setObjectName(QStringLiteral("startPageButton"));
  start->setText(QStringLiteral("开始页"));
  start->setToolTip(QStringLiteral("显示开始页（F5 刷新）"));
  connect(start, &QToolButton::clicked, this, &TMainWindow::ShowStartPage);
  tools->addWidget(start);
  connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
    // A closing window is still listed while it deactivates: look once it
    // has gone.
    QTimer::singleShot(0, this, [this, active = sub != nullptr] { FollowWindows(active); });
  });

  windows_ = menuBar()->addMenu(QStringLiteral("窗口(&W)"));
  // The menu is rebuilt each time it is about to show, so it matches the current windows; the
  // first call gives it content before it is ever opened.
  connect(windows_, &QMenu::aboutToShow, this, &TMainWindow::ListWindows);
  ListWindows();
  // Cycling works whether or not the menu was ever opened.
  auto* next = new QAction(QStringLiteral("下一个窗口"), this);
  next->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F6), QKeySequence(Qt::CTRL | Qt::Key_Tab)});
  connect(next, &QAction::triggered, area_, &QMdiArea::activateNextSubWindow);
  auto* previous = new QAction(QStringLiteral("上一个窗口"), this);
  previous->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)});
  connect(previous, &QAction::triggered, area_, &QMdiArea::activatePreviousSubWindow);
  addActions({next, previous});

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
  // The timer starts at the base interval; CheckLink changes it from then on.
  linkTimer_->start(kLinkCheckInterval);
  startPage_->ShowAndRefresh();
}

void TMainWindow::ShowStartPage() { startPage_->ShowAndRefresh(); }

// Closing the last visible window shows the start page again if it is hidden. A window becoming
// active hides the page. When windows stay visible but none is active, the page is left as it is.
void TMainWindow::FollowWindows(bool anyActive) {
  const QList<QMdiSubWindow*> open = area_->subWindowList();
  const bool none = std::none_of(open.begin(), open.end(), [](const QMdiSubWindow* w) { return w->isVisible(); });
  if (none && startPage_->isHidden())
    startPage_->ShowAndRefresh();
  else if (!none && anyActive)
    startPage_->hide();
}

TMainWindow::~TMainWindow() {
  session_.Client().SetLinkListener(nullptr);
  // Another window may have registered its own area since; that registration is left intact.
  if (MdiArea() == area_) SetMdiArea(nullptr);
}

void TMainWindow::CheckLink() {
  TCommClient& client = session_.Client();
  // The probe waits at most kLinkCheckWait, since it runs on the UI thread.
  client.CheckLink(kLinkCheckWait);
  // A middleware that stays away is tried less often (up to every 30 s), so
  // that a connect that waits does not hold the screen every few seconds.
  const bool down = client.LinkState() == TCommClient::TLinkState::Down;
  linkTimer_->setInterval(down ? std::min(linkTimer_->interval() * 2, kLinkCheckLongest) : kLinkCheckInterval);
}

// Returns true when no window is open, or when all closed after a Yes. Returns false on No, or
// when some window refused to close and is still visible.
bool TMainWindow::CloseWindows(const char* then) {
  const QList<QMdiSubWindow*> open = area_->subWindowList();
  if (open.isEmpty()) return true;
  const std::string question = "还有" + std::to_string(open.size()) + "个窗口未关闭，确定全部关闭并" + then + "吗？";
  if (Messages().Show(MsgKind::Question, question, MsgButtons::YesNo, {}) != MsgResult::Yes) return false;
  // The windows are held through QPointer because closing may delete them before the check below.
  std::vector<QPointer<QMdiSubWindow>> windows(open.begin(), open.end());
  area_->closeAllSubWindows();
  return std::none_of(windows.begin(), windows.end(),
                      [](const QPointer<QMdiSubWindow>& w) { return w && w->isVisible(); });
}

void TMainWindow::closeEvent(QCloseEvent* event) {
  // SwitchOperator has already asked and closed the windows, so a close it triggers is accepted
  // without asking twice.
  if (switchRequested_ || CloseWindows("退出"))
    event->accept();
  else
    event->ignore();
}

bool TMainWindow::SwitchOperator() {
  if (!CloseWindows("切换操作员")) return false;
  switchRequested_ = true;
  // The flag is set before close() so that closeEvent accepts at once.
  close();
  return true;
}

void TMainWindow::ListWindows() {
  windows_->clear();
  windows_->addAction(QStringLiteral("层叠(&C)"), this, &TMainWindow::CascadeWindows);
  windows_->addAction(QStringLiteral("平铺(&T)"), this, &TMainWindow::TileWindows);
  windows_->addAction(QStringLiteral("全部关闭(&A)"), area_, &QMdiArea::closeAllSubWindows);
  const QList<QMdiSubWindow*> open = area_->subWindowList();
  if (open.isEmpty()) return;
  windows_->addSeparator();
  QMdiSubWindow* active = area_->activeSubWindow();
  for (int i = 0; i < open.size(); ++i) {
    QMdiSubWindow* sub = open[i];
    // Only the first nine windows get the &1 to &9 mnemonics.
    const QString label = (i < 9 ? QStringLiteral("&%1 ").arg(i + 1) : QString()) + sub->windowTitle();
    QAction* action = windows_->addAction(label);
    action->setCheckable(true);
    action->setChecked(sub == active);
    // The QPointer guard makes an entry for a window closed since the menu was built do nothing.
    QPointer<QMdiSubWindow> target(sub);
    connect(action, &QAction::triggered, this, [this, target] {
      if (target) area_->setActiveSubWindow(target);
    });
  }
}

// Forms whose minimum size equals their maximum get back their previous size after the cascade or
// tile has resized them.
void TMainWindow::Arrange(void (QMdiArea::*arrange)()) {
  std::vector<std::pair<QPointer<QMdiSubWindow>, QSize>> fixed;
  for (QMdiSubWindow* sub : area_->subWindowList()) {
    const QWidget* form = sub->widget();
    if (form && form->minimumSize() == form->maximumSize()) fixed.emplace_back(sub, sub->size());
  }
  (area_->*arrange)();
  for (const auto& [sub, size] : fixed)
    if (sub) sub->resize(size);
}

void TMainWindow::CascadeWindows() { Arrange(&QMdiArea::cascadeSubWindows); }

void TMainWindow::TileWindows() { Arrange(&QMdiArea::tileSubWindows); }

std::intptr_t TMainWindow::OpenOperation(std::int16_t menuNo) {
  // Zero means nothing opened; otherwise the value is the form's QWidget pointer carried as an
  // integer.
  const std::intptr_t window = module_.Open(session_.Context(), menuNo);
  if (window) {
    // This runs on every open, but TrackWindowLayout leaves a window it already tracks alone.
    TrackWindowLayout(reinterpret_cast<QWidget*>(window), session_.Context().OpCode, menuNo);
    startPage_->NoteOpened(menuNo);
    startPage_->hide();
  }
  return window;
}

}  // namespace lum
