/*
 * Builds and sends the freeze (6339), freeze change (6340) and bond warehousing (6363) requests.
 * Each call declares its field names, then appends the header values and its own values in the
 * same order, and sends the pack with CallBusiness. Guarded wraps each body so that an Error
 * becomes an error box, shown after an optional prefix, and a false result. Only the 6339 call
 * reads its answer, for the serial number and the repeat flag.
 */
#include "module/business/stock_freeze_calls.h"

#include <initializer_list>
#include <vector>

#include "host/message_box.h"
#include "module/server/exchange.h"
#include "protocol/error.h"

namespace lum {
namespace {

// Declares `names` after the header fields and appends the header values. The caller must then add
// exactly one value per name, in the same order.
TPackSection& BeginRequest(TPack& pack, std::initializer_list<const char*> names) {
  TPackSection& s = pack.GetSection(0);
  BeginBusinessRequest(s, static_cast<int>(names.size()));
  for (const char* n : names) s.AddField(n);
  AddHeaderValues(s);
  return s;
}

// Runs `call`; an error is shown in an error box after `prefix` and gives
// false.
template <typename F>
bool Guarded(const std::string& prefix, F&& call) {
  try {
    call();
    return true;
  } catch (const Error& e) {
    ShowErrorBox(prefix + e.what());
    return false;
  }
}

}  // namespace

bool FreezeProjectStock(const StockFreezeRequest& r, const std::string& errorPrefix, std::int32_t* serialNo) {
  // Passes no batch, so no vc_batch_key is sent and the reply's c_repeated is never read.
  return FreezeProjectStock(r, errorPrefix, serialNo, nullptr);
}

bool FreezeProjectStock(const StockFreezeRequest& r, const std::string& errorPrefix, std::int32_t* serialNo,
                        TBatchKey* batch) {
  return Guarded(errorPrefix, [&] {
    // A batch with an empty key is not sent, yet it still receives the repeat flag from the reply
    // below.
    const bool keyed = batch && !batch->key.empty();
    std::vector<const char*> names = {"c_frozen_type", "c_operate_type", "l_project_id",  "l_workgroup_id",
                                      "c_exchange_type", "vc_stock_holder", "vc_seat_no", "vc_stock_code",
                                      "l_occur_amount", "l_end_date",    "vc_summary"};
    // Optional fields go at the end, c_bs before vc_batch_key, so the conditional values added
    // below line up with them.
    if (r.bs) names.push_back("c_bs");
    if (keyed) names.push_back("vc_batch_key");
    TPack pack;
    TPackSection& s = pack.GetSection(0);
    BeginBusinessRequest(s, static_cast<int>(names.size()));
    for (const char* n : names) s.AddField(n);
    AddHeaderValues(s);
    // c_frozen_type is always sent as "2", whatever the request holds.
    s.AddValue("2");
    s.AddValue(r.operate);
    s.AddValue(r.project);
    s.AddValue(r.workgroup);
    s.AddValue(r.exchange);
    s.AddValue(r.holder);
    s.AddValue(r.seat);
    s.AddValue(r.code);
    s.AddValue(r.amount);
    s.AddValue(r.endDate);
    s.AddValue(r.summary);
    if (r.bs) s.AddValue(*r.bs);
    if (keyed) s.AddValue(batch->key);
    auto reply = CallBusiness(6339, pack);
    if (batch) {
      TUnpackSection& a = reply->GetSection(0);
      // Gives false when the reply lacks the column or has no rows, so a missing flag reads as no
      // repeat.
      batch->repeated = a.HasField("c_repeated") && a.RowCount() > 0 &&
                        a.FieldByName(std::string("c_repeated")).AsString() == "1";
    }
    if (serialNo) {
      TUnpackSection& a = reply->GetSection(0);
      *serialNo = a.HasField("l_serial_no") && a.RowCount() > 0
                      ? static_cast<std::int32_t>(a.FieldByName(std::string("l_serial_no")).AsInteger())
                      : 0;
    }
  });
}

bool ChangeProjectStockFreeze(std::int32_t date, std::int32_t serialNo, std::int32_t endDate) {
  return Guarded("", [&] {
    TPack pack;
    TPackSection& s = BeginRequest(pack, {"c_operate_type", "l_occur_date", "l_serial_no", "l_end_date"});
    // c_operate_type is fixed at "0" for this call.
    s.AddValue("0");
    s.AddValue(date);
    s.AddValue(serialNo);
    s.AddValue(endDate);
    CallBusiness(6340, pack);
  });
}

bool AdjustBondWarehouse(std::int32_t operate, std::int32_t project, std::int32_t workgroup,
                         const std::string& exchange, const std::string& holder, const std::string& seat,
                         const std::string& code, std::int32_t amount, const std::string& summary) {
  return Guarded("债券入库数量调整出错！\r\n", [&] {
    TPack pack;
    TPackSection& s = BeginRequest(pack, {"c_operate_type", "l_project_id", "l_workgroup_id", "c_exchange_type",
                                          "vc_stock_holder", "vc_seat_no", "vc_stock_code", "l_occur_amount",
                                          "vc_summary"});
    s.AddValue(operate);
    s.AddValue(project);
    s.AddValue(workgroup);
    s.AddValue(exchange);
    s.AddValue(holder);
    s.AddValue(seat);
    s.AddValue(code);
    s.AddValue(amount);
    s.AddValue(summary);
    CallBusiness(6363, pack);
  });
}

}  // namespace lum
