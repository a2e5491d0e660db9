// What the start page reads, and the worker that reads it on a connection of
// its own, so that the frame never waits for a panel. Widget-free: the
// results are plain values handed to a callback in the worker thread; the
// page posts them to its own thread.
//
// Every read is a registered 6900 text the middleware's statement gate
// confines as for the windows that send it: the bookings are 280's journal
// text, the deliveries 290's list text, the freezes texts of 271 and 273
// confined to the operator's projects; the page asks only those whose
// window the operator holds.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lum {

class TCommClient;

enum class TStartPanel { Day, Backups, Bookings, Deliveries, Freezes, Done };

// The state row of one backup job type.
struct TBackupJob {
  bool Recorded = false;  // the table has a row of the type
  std::string Flag;       // first character of the trimmed flag, "" for none
  std::int32_t Date = 0;  // when the job started (YYYYMMDD, HHMMSS)
  std::int32_t Time = 0;
};

struct TBookingRow {
  std::int64_t Serial = 0;
  std::int32_t Flag = 0;
  std::int32_t Account = 0;
  double Amount = 0;
};

struct TDeliveryRow {
  std::int32_t Project = 0;
  std::int32_t Account = 0;
  std::string Code;
  std::int32_t Flag = 0;
  std::string Caption;  // of the business flag
  double Amount = 0;
};

struct TFreezeRow {
  bool Stock = false;  // a stock freeze (273), else a cash freeze (271)
  std::int32_t Project = 0;
  std::string ProjectName;
  std::int32_t Account = 0;
  std::string Code;     // stock only
  double Figure = 0;    // the amount of cash, or the quantity of stock
  std::int32_t Expiry = 0;
  std::string Flag;     // '1' freeze or '3' unfreeze in force
};

// One panel's outcome; Error is "" when it was read.
struct TPanelResult {
  TStartPanel Panel = TStartPanel::Done;
  std::uint64_t Batch = 0;  // the request's

  std::string Error;
  std::int32_t InitDate = 0;  // Day
  std::array<TBackupJob, 4> Backups;  // Backups: types 1..4
  std::vector<TBookingRow> Bookings;
  std::vector<TDeliveryRow> Deliveries;
  std::vector<TFreezeRow> Freezes;
};

// What to read: the operator, the business day to use when the day cannot
// be read, and which rights-bound panels the operator may see.
struct TStartRequest {
  std::uint64_t Batch = 0;  // given back in each outcome
  std::int32_t OpCode = 0;
  std::int32_t BusinessDate = 0;
  bool Bookings = false;      // holds 280
  bool Deliveries = false;    // holds 290
  bool CashFreezes = false;   // holds 271
  bool StockFreezes = false;  // holds 273
};

// Reads every panel of `request` on `client`, in order (the business day
// first: the later reads use the day just read), and hands each outcome to
// `deliver` as soon as it is read; a read that fails gives its reason and
// the next one still runs. Stops early when `deliver` returns false. Gives
// no Done. Errors never leave it.
void ReadStartPanels(TCommClient& client, const TStartRequest& request,
                     const std::function<bool(TPanelResult)>& deliver);

// The menu of the window that books a cash business flag of the journal:
// 293 the internal transfers (20310, 20311), 282 interest (20306), 280 the
// others.
std::int16_t BookingMenu(std::int32_t flag);

// A worker thread with its own connection that runs ReadStartPanels for
// one request at a time.
class TStartReader {
 public:
  // `client` is the page's own connection (TSession::NewCompanionClient);
  // `deliver` is called in the worker thread with each outcome and, after
  // the last, with one of panel Done.
  TStartReader(std::unique_ptr<TCommClient> client, std::function<void(TPanelResult)> deliver);
  // Stops after the request in progress (at most one reply wait), waits for
  // the worker, and closes the connection.
  ~TStartReader();
  TStartReader(const TStartReader&) = delete;
  TStartReader& operator=(const TStartReader&) = delete;

  // Starts reading `request` in the worker; false (and nothing started)
  // while an earlier request is still being read.
  bool Start(const TStartRequest& request);
  bool Busy() const { return busy_; }

  // How long the worker waits to connect and sign on, in seconds.
  static constexpr std::int32_t kConnectWait = 5;

 private:
  void Run(TStartRequest request);

  std::unique_ptr<TCommClient> client_;
  std::function<void(TPanelResult)> deliver_;
  std::thread worker_;
  std::atomic<bool> busy_{false};
  std::atomic<bool> stop_{false};
};

}  // namespace lum
