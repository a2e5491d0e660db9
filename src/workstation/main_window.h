// The workstation's main window: the MDI area the module's windows join,
// the menu of the module's operations, the Window menu and the status bar.
#pragma once
#include <QMainWindow>
#include <cstdint>

class QMdiArea;
class QMenu;

namespace lum {

class TSession;
class TModuleLibrary;

class TMainWindow : public QMainWindow {
 public:
  // Registers its MDI area with the host library for its lifetime.
  TMainWindow(TSession& session, const TModuleLibrary& module, QWidget* parent = nullptr);
  ~TMainWindow() override;

  QMdiArea* Area() const { return area_; }
  QMenu* OperationsMenu() const { return operations_; }
  // Runs the module's Entry for `menuNo`; the window, or 0.
  std::intptr_t OpenOperation(std::int16_t menuNo);

 private:
  TSession& session_;
  const TModuleLibrary& module_;
  QMdiArea* area_;
  QMenu* operations_;
};

}  // namespace lum
