// The workstation's main window: the MDI area the module's windows join,
// the menu of the module's operations by area (only those the operator
// holds the right of), the command box, the Window menu and the status bar,
// whose "link" field follows the connection's state. It and every window
// in its area carry the workstation's icon. Closing it with windows open
// asks once, then closes them all; a window that refuses (a run going on,
// which the close stops) keeps the workstation open.
#pragma once
#include <QIcon>
#include <QMainWindow>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QMdiArea;
class QMenu;
class QTimer;

namespace lum {

class TSession;
class TModuleLibrary;
class TCommandBox;
class TStartPage;

// The areas of the operations menu and the numbers each lists, in order.
struct TMenuArea {
  const char* Title;
  std::vector<std::int16_t> MenuNos;
};
const std::vector<TMenuArea>& MenuAreas();

class TMainWindow : public QMainWindow {
 public:
  // Registers its MDI area with the host library for its lifetime.
  TMainWindow(TSession& session, const TModuleLibrary& module, QWidget* parent = nullptr);
  ~TMainWindow() override;

  QMdiArea* Area() const { return area_; }
  // 业务操作: one submenu per area that lists any item.
  QMenu* OperationsMenu() const { return operations_; }
  QMenu* WindowMenu() const { return windows_; }
  TCommandBox* CommandBox() const { return commandBox_; }
  // The start page: shown while no window is open, and by the toolbar's
  // 开始页 button over the windows until one is opened or activated.
  TStartPage* StartPage() const { return startPage_; }
  void ShowStartPage();
  // 层叠 and 平铺: Qt's arrangement, after which a fixed-size window gets
  // its own size back (it is placed, never stretched).
  void CascadeWindows();
  void TileWindows();
  // Runs the module's Entry for `menuNo`; the window, or 0. A window it
  // opens takes the place and size the operator last left it at, and goes
  // first in the start page's windows last used.
  std::intptr_t OpenOperation(std::int16_t menuNo);
  // 系统→切换操作员: closes the windows as quitting does (asking once when
  // any is open) and then the main window, marked for a change of operator;
  // false when a window stayed open.
  bool SwitchOperator();
  // Whether the main window was closed for a change of operator.
  bool SwitchRequested() const { return switchRequested_; }
  // Finds a link the middleware has closed and connects again when the
  // link is down; the timer runs it every kLinkCheckInterval, and while the
  // link stays down at twice the last interval, up to kLinkCheckLongest.
  void CheckLink();
  static constexpr int kLinkCheckInterval = 3000;  // ms
  static constexpr int kLinkCheckLongest = 30000;  // ms
  // The workstation's icon.
  static QIcon Icon();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TSession& session_;
  const TModuleLibrary& module_;
  QMdiArea* area_;
  // Rebuilds 窗口's list of the open windows, the active one checked.
  void ListWindows();
  // Runs Qt's `arrange` of the area, keeping fixed-size windows' sizes.
  void Arrange(void (QMdiArea::*arrange)());

  // The menus the operator holds a right of; none when they could not be
  // read (every item then shows, and the middleware still refuses).
  std::optional<std::set<std::int16_t>> held_;
  QMenu* operations_;
  QMenu* windows_;
  TCommandBox* commandBox_;
  TStartPage* startPage_;
  // Shows the start page when the last window has gone, hides it when one
  // is active.
  void FollowWindows(bool anyActive);
  QLabel* link_;
  QTimer* linkTimer_;
  // Closes every window, asking once "…确定全部关闭并<then>吗？" when any
  // is open; false when the operator said no or a window refused.
  bool CloseWindows(const char* then);
  bool switchRequested_ = false;
};

}  // namespace lum
