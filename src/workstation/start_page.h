// The start page: what the MDI area shows when no window is open, and what
// the toolbar's 开始页 button brings back over the windows. Its panels read
// through the same session and 6900 texts the windows use, so the middleware
// answers within the operator's rights:
//   - the business day and whether it is initialised;
//   - the middleware and the state of the link;
//   - today's cash bookings of the signed-on operator (serial, function,
//     account, amount);
//   - the windows last used, each a button that opens it again.
// F5 reads every panel again. A read that fails shows its reason in its own
// panel; the others still read.
#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace lum {

class TSession;
class TModuleLibrary;

class TStartPage : public QWidget {
 public:
  // Fills the rect of `viewport` (the MDI area's) and follows its size.
  // `open` opens a window by its menu number.
  TStartPage(TSession& session, const TModuleLibrary& module, std::function<void(std::int16_t)> open,
             QWidget* viewport);

  // Shows the page above the windows and queues a read of every panel: the
  // page paints first, then each panel reads in its own turn of the event
  // loop.
  void ShowAndRefresh();
  // Queues a read of every panel.
  void Refresh();
  // Puts `menuNo` first in the windows last used (at most kRecentCount).
  void NoteOpened(std::int16_t menuNo);
  static constexpr std::size_t kRecentCount = 8;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReadDay();
  void ReadServer();
  void ReadBookings();
  void ListRecent();

  TSession& session_;
  const TModuleLibrary& module_;
  std::function<void(std::int16_t)> open_;
  QLabel* day_;
  QLabel* server_;
  QLabel* bookings_;
  QWidget* recentBox_;
  QVBoxLayout* recent_;
  std::vector<std::int16_t> recentMenus_;
};

}  // namespace lum
