/*
 * Reads the start page's panels over one connection, in a worker thread. ReadStartPanels reads the
 * business day first and passes that date to the bookings, deliveries and freezes reads. When the
 * day cannot be read it passes the request's date instead. Each read is wrapped by Panel, so an
 * exception becomes that panel's Error rather than ending the batch. TStartReader::Start runs Run
 * on a new thread for each request; Run checks or reopens the link, then either gives the link's
 * failure to each asked panel or calls ReadStartPanels, tagging every outcome with the request's
 * Batch and ending with a Done result. The atomic stop_, set by the destructor, cuts delivery
 * short between panels.
 */
#include "workstation/start_reads.h"

#include <exception>
#include <utility>

#include "host/comm_client.h"
#include "host/request.h"
#include "protocol/error.h"
#include "sqltexts/cash_texts.h"
#include "sqltexts/host_texts.h"
#include "sqltexts/review_texts.h"

namespace lum {
namespace {

// The cash functions the deposit window's journal lists.
constexpr const char* kCashFlags = "20300,20301,20304,20305,20306,20310,20311,20312,20313,20323";

// Strips spaces, tabs, CR and LF from both ends; an empty or all-blank text gives "". For "  2
// \r\n" b is 2 and the last non-blank is also 2, so substr(2, 1) gives "2".
std::string Trim(const std::string& text) {
  const auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

// Narrows the field's integer to 32 bits with a plain cast; a value outside the int32 range is not
// checked.
std::int32_t Int(const TUnpackSection& s, const char* field) {
  return static_cast<std::int32_t>(s.FieldByName(field).AsInteger());
}

// Runs `read` for `result`; a failure becomes its Error.
template <typename Read>
TPanelResult Panel(TStartPanel panel, Read read) {
  // Panel defaults to Done, so it is set before the read; when the read throws, rows it already
  // pushed stay in the result beside the Error.
  TPanelResult result;
  result.Panel = panel;
  try {
    read(result);
  } catch (const std::exception& e) {
    result.Error = e.what();
    // An empty Error means the panel was read, so an exception with an empty message still gets a
    // non-empty reason.
    if (result.Error.empty()) result.Error = "未知错误";
  }
  return result;
}

void ReadDay(TCommClient& client, TPanelResult& r) {
  auto reply = SqlQueryOn(client, SystemInfoQuery());
  // Only the first row of the first section is used; an empty section throws, which Panel turns
  // into the Day panel's Error and which makes ReadStartPanels fall back to the sign-on date.
  TUnpackSection& s = reply->GetSection(0);
  if (s.Eof()) throw Error("系统信息不存在");
  r.InitDate = Int(s, "l_init_date");
}

// As the system information reads the backup state: the type trimmed, the
// first character of the trimmed flag, types other than 1-4 ignored, the
// last row of a type winning.
void ReadBackups(TCommClient& client, TPanelResult& r) {
  auto reply = SqlQueryOn(client, BackupJobsQuery());
  for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
    const std::string type = Trim(s.FieldByName("c_backup_type").AsString());
    // Only a single character '1' to '4' picks a slot, e.g. type "3" lands in Backups[2]; longer
    // or other types are skipped, and a later row of the same type overwrites an earlier one.
    if (type.size() != 1 || type[0] < '1' || type[0] > '4') continue;
    TBackupJob& job = r.Backups[static_cast<std::size_t>(type[0] - '1')];
    job.Recorded = true;
    // An all-blank flag trims to "", and substr(0, 1) of "" is "" rather than a throw.
    job.Flag = Trim(s.FieldByName("c_backup_flag").AsString()).substr(0, 1);
    job.Date = Int(s, "l_date");
    job.Time = Int(s, "l_time");
  }
}

void ReadBookings(TCommClient& client, const TStartRequest& q, std::int32_t date, TPanelResult& r) {
  CashJournalFilter filter;
  // The journal is pinned to the one day for today, from and to, limited to the listed cash
  // functions and to the operator's own bookings.
  filter.opCode = q.OpCode;
  filter.today = filter.from = filter.to = date;
  filter.allFlags = kCashFlags;
  filter.ownOnly = true;
  auto reply = SqlQueryOn(client, CashGridText(CashJournalQuery(filter)));
  // Rows are appended in the reply's order; nothing here sorts them.
  for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next())
    r.Bookings.push_back({s.FieldByName("l_serial_no").AsInteger(), Int(s, "l_busin_flag"), Int(s, "l_workgroup_id"),
                          s.FieldByName("en_occur_balance").AsFloat()});
}

void ReadDeliveries(TCommClient& client, const TStartRequest& q, std::int32_t date, TPanelResult& r) {
  auto reply = SqlQueryOn(client, DeliveryListSql(date, 0, 0, q.OpCode));
  for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next())
    r.Deliveries.push_back({Int(s, "l_project_id"), Int(s, "l_workgroup_id"), s.FieldByName("vc_stock_code").AsString(),
                            Int(s, "l_busin_flag"), s.FieldByName("vc_busin_caption").AsString(),
                            s.FieldByName("en_occur_balance").AsFloat()});
}

void ReadFreezes(TCommClient& client, bool stock, std::int32_t opCode, std::int32_t date, TPanelResult& r) {
  // `stock` picks both the query and the field names: cash rows read en_bail_balance and
  // l_cash_expire_date, stock rows l_bail_amount, l_stock_expire_date and the stock code.
  auto reply = SqlQueryOn(client, stock ? ExpiringStockFreezesQuery(opCode, date)
                                        : ExpiringCashFreezesQuery(opCode, date));
  for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
    TFreezeRow row;
    row.Stock = stock;
    row.Project = Int(s, "l_project_id");
    row.ProjectName = Trim(s.FieldByName("vc_project_name").AsString());
    row.Account = Int(s, "l_workgroup_id");
    if (stock) row.Code = s.FieldByName("vc_stock_code").AsString();
    row.Figure = s.FieldByName(stock ? "l_bail_amount" : "en_bail_balance").AsFloat();
    row.Expiry = Int(s, stock ? "l_stock_expire_date" : "l_cash_expire_date");
    row.Flag = Trim(s.FieldByName(stock ? "c_stock_back_flag" : "c_cash_back_flag").AsString());
    r.Freezes.push_back(std::move(row));
  }
}

}  // namespace

void ReadStartPanels(TCommClient& client, const TStartRequest& q, const std::function<bool(TPanelResult)>& deliver) {
  // The day is read first and kept until its date is taken, since moving it into deliver leaves it
  // unusable for that.
  TPanelResult day = Panel(TStartPanel::Day, [&](TPanelResult& r) { ReadDay(client, r); });
  // The day just read; the sign-on's when it cannot be read.
  const std::int32_t date = day.Error.empty() ? day.InitDate : q.BusinessDate;
  // A false return from deliver stops every later read; the freezes result at the end is delivered
  // without checking, as nothing follows it.
  if (!deliver(std::move(day))) return;
  if (!deliver(Panel(TStartPanel::Backups, [&](TPanelResult& r) { ReadBackups(client, r); }))) return;
  // A panel the request does not ask for is skipped entirely, so no result of that panel is
  // delivered.
  if (q.Bookings &&
      !deliver(Panel(TStartPanel::Bookings, [&](TPanelResult& r) { ReadBookings(client, q, date, r); })))
    return;
  if (q.Deliveries &&
      !deliver(Panel(TStartPanel::Deliveries, [&](TPanelResult& r) { ReadDeliveries(client, q, date, r); })))
    return;
  if (q.CashFreezes || q.StockFreezes) {
    // Both kinds in one panel; the reason of a kind that fails is kept while
    // the other kind still shows.
    TPanelResult freezes;
    freezes.Panel = TStartPanel::Freezes;
    // Cash is read before stock; when both fail the reasons join cash first, separated by "；", and
    // the panel still carries whichever kind's rows were read.
    for (const bool stock : {false, true}) {
      if (!(stock ? q.StockFreezes : q.CashFreezes)) continue;
      // Each kind gets its own Panel wrapper, so a failing cash read does not stop the stock read.
      TPanelResult kind = Panel(TStartPanel::Freezes, [&](TPanelResult& r) { ReadFreezes(client, stock, q.OpCode, date, r); });
      if (!kind.Error.empty()) freezes.Error += (freezes.Error.empty() ? "" : "；") + kind.Error;
      for (TFreezeRow& row : kind.Freezes) freezes.Freezes.push_back(std::move(row));
    }
    deliver(std::move(freezes));
  }
}

std::int16_t BookingMenu(std::int32_t flag) {
  switch (flag) {
    case 20310:
    case 20311:
      return 293;
    case 20306:
      return 282;
    default:
      // Any flag not listed, including one outside kCashFlags, opens 280.
      return 280;
  }
}

TStartReader::TStartReader(std::unique_ptr<TCommClient> client, std::function<void(TPanelResult)> deliver)
    : client_(std::move(client)), deliver_(std::move(deliver)) {}

TStartReader::~TStartReader() {
  // stop_ is set before the join so a Run in progress quits at its next delivery check and skips
  // Done; the join still waits out the reply under way.
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

bool TStartReader::Start(const TStartRequest& request) {
  // Run clears busy_ just before its last delivery, so its thread may still be running; the join
  // waits for it, since assigning to a joinable std::thread would call std::terminate.
  if (busy_) return false;
  if (worker_.joinable()) worker_.join();  // it has finished: busy_ is false
  busy_ = true;
  // The request is captured by value, so the caller's object may go as soon as Start returns.
  worker_ = std::thread([this, request] { Run(request); });
  return true;
}

void TStartReader::Run(TStartRequest request) {
  // A link the middleware closed meanwhile (its idle limit) is found and
  // opened again before the first read; a middleware that cannot be reached
  // or refuses the sign-on gives its reason to every panel.
  client_->CheckLink(kConnectWait);
  // Connect is tried only when CheckLink left the state not Connected, and any nonzero return
  // counts as failure.
  if (client_->LinkState() != TCommClient::TLinkState::Connected && client_->Connect(kConnectWait) != 0) {
    // The client's own error text is preferred; an empty one gets the generic reason.
    const std::string reason = client_->ErrorText().empty() ? "无法连接中间件" : client_->ErrorText();
    // Day and Backups need no right and are always listed; the others follow the request's flags,
    // matching the panels ReadStartPanels would have delivered.
    const std::pair<TStartPanel, bool> panels[] = {
        {TStartPanel::Day, true},
        {TStartPanel::Backups, true},
        {TStartPanel::Bookings, request.Bookings},
        {TStartPanel::Deliveries, request.Deliveries},
        {TStartPanel::Freezes, request.CashFreezes || request.StockFreezes}};
    for (const auto& [panel, asked] : panels) {
      if (stop_) break;
      if (!asked) continue;
      TPanelResult failed;
      failed.Panel = panel;
      failed.Batch = request.Batch;
      failed.Error = reason;
      deliver_(std::move(failed));
    }
  } else {
    ReadStartPanels(*client_, request, [this, &request](TPanelResult result) {
      // Checked on both sides of the delivery: a stop seen first drops the result, and one seen
      // after tells ReadStartPanels to read no further.
      if (stop_) return false;
      result.Batch = request.Batch;
      deliver_(std::move(result));
      return !stop_.load();
    });
  }
  // busy_ is cleared before Done is delivered, so a Start made once Done is seen is accepted and
  // joins this finishing thread.
  busy_ = false;
  TPanelResult done;
  done.Batch = request.Batch;
  // done keeps Panel's default Done; it is dropped once stop_ is set.
  if (!stop_) deliver_(std::move(done));
}

}  // namespace lum
