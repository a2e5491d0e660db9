// The start page: what the MDI area shows when no window is open, and what
// the toolbar's 开始页 button brings back over the windows. Its panels:
//   - the business day and whether it is initialised;
//   - the middleware and the state of the link;
//   - the backup jobs' state, each type and flag with its meaning;
//   - today's cash bookings of the signed-on operator (serial, function,
//     account, amount), the newest first; a double click (or Enter) on one
//     opens the window that books its kind;
//   - the open-fund deliveries of the day still to settle (290);
//   - the freezes of the operator's projects that expire today or on the
//     next trading day (cash 271, stock 273);
//   - the windows last used, each a button that opens it again.
// The panels read through the same 6900 texts the windows use, within the
// operator's rights (a panel whose window the operator does not hold reads
// nothing and says so), on a connection of the page's own in a worker
// thread (start_reads.h): the frame never waits for them. F5 reads every
// panel again. A read that fails shows its reason in its own panel; the
// others still read.
#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "workstation/options.h"
#include "workstation/start_reads.h"

class QLabel;
class QVBoxLayout;

namespace lum {

class TSession;
class TModuleLibrary;
class TLumListView;

class TStartPage : public QWidget {
 public:
  // Fills the rect of `viewport` (the MDI area's) and follows its size.
  // `open` opens a window by its menu number; `holds` says whether the
  // operator holds a menu's right.
  TStartPage(TSession& session, const TModuleLibrary& module, std::function<void(std::int16_t)> open,
             std::function<bool(std::int16_t)> holds, QWidget* viewport);
  // Waits for a read in progress (at most one reply wait) before the page
  // and its connection go.
  ~TStartPage() override;

  // Shows the page above the windows and reads every panel again.
  void ShowAndRefresh();
  // Reads every panel again in the worker; a refresh asked while a read is
  // going on runs when it ends.
  void Refresh();
  // Whether a read is going on or queued.
  bool Reading() const { return reading_; }
  // Processes events until no read is going on, at most `ms` milliseconds;
  // false when it was still reading (the tour waits so before its picture).
  bool WaitForReads(int ms);
  // Puts `menuNo` first in the windows last used (at most kRecentCount).
  void NoteOpened(std::int16_t menuNo);
  static constexpr std::size_t kRecentCount = 8;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows one panel's outcome (in the page's thread).
  void Show(const TPanelResult& result);
  void ShowBackups(const TPanelResult& result);
  void ShowBookings(const TPanelResult& result);
  void ShowDeliveries(const TPanelResult& result);
  void ShowFreezes(const TPanelResult& result);
  void ReadServer();
  void ListRecent();
  // The module's title of `menuNo` ("资金存取"; "" for none), and with its
  // number ("280 资金存取").
  std::string Caption(std::int16_t menuNo) const;
  std::string MenuCaption(std::int16_t menuNo) const;
  // Opens the window of the list's current row, by the menu it keeps.
  void OpenRow(TLumListView* list);
  // Puts `note` above `list` and shows the list only when it has rows.
  static void SetListNote(QLabel* note, TLumListView* list, const QString& text);

  TSession& session_;
  const TModuleLibrary& module_;
  std::function<void(std::int16_t)> open_;
  std::function<bool(std::int16_t)> holds_;
  // "正在读取…" while a read is going on, then when the last one ended.
  QLabel* stamp_;
  QLabel* day_;
  QLabel* server_;
  QLabel* backups_;
  QLabel* bookingsNote_;
  TLumListView* bookings_;
  QLabel* deliveriesNote_;
  TLumListView* deliveries_;
  QLabel* freezesNote_;
  TLumListView* freezes_;
  QWidget* recentBox_;
  QVBoxLayout* recent_;
  std::vector<std::int16_t> recentMenus_;
  // The page's own connection and its worker, made by the first refresh;
  // null, with the reason, while it cannot be made.
  std::unique_ptr<TStartReader> reader_;
  TServerAddress readerServer_;
  std::string readerError_;
  bool reading_ = false;
  bool again_ = false;
  // The last request started; only its end ends the reading.
  std::uint64_t batch_ = 0;
};

}  // namespace lum
