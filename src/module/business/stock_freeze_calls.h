// The module's stock freezing calls: freezes and unfreezes of a position
// (6339), the change of expiry or cancel of such a record (6340) and the
// bond warehousing adjustment (6363). Like the other business calls, each
// builds one request record, sends it over the host connection and shows a
// failure in an error box (returning false).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "module/business/business_calls.h"

namespace lum {

// One freeze or unfreeze of a position.
struct StockFreezeRequest {
  std::int32_t operate = 1;  // 1 freeze, 2 unfreeze
  std::int32_t project = 0, workgroup = 0;
  std::string exchange, holder, seat, code;
  std::int32_t amount = 0;
  std::int32_t endDate = 0;
  std::string summary;
  // The buy/sell value, sent as the last field `c_bs` when present.
  std::optional<std::string> bs;
};

// 6339. The error box shows `errorPrefix` before the error text
// ("error_info[error_no]"). `serialNo` receives the answer's l_serial_no;
// `batch`, when it carries a key, is sent as the last field and receives
// whether the server answered a repeat.
bool FreezeProjectStock(const StockFreezeRequest& request, const std::string& errorPrefix,
                        std::int32_t* serialNo, TBatchKey* batch);

// 6339. The error box shows `errorPrefix` before the error text
// ("error_info[error_no]"). `serialNo` receives the answer's l_serial_no.
bool FreezeProjectStock(const StockFreezeRequest& request, const std::string& errorPrefix = "",
                        std::int32_t* serialNo = nullptr);

// 6340: a new expiry `endDate` for the record (date, serial); a date not
// after the business date cancels the record.
bool ChangeProjectStockFreeze(std::int32_t date, std::int32_t serialNo, std::int32_t endDate);

// 6363: `operate` 1 puts `amount` of a bond into the warehouse, 2 takes it
// out. Errors show as "债券入库数量调整出错！" + CR LF + text.
bool AdjustBondWarehouse(std::int32_t operate, std::int32_t project, std::int32_t workgroup,
                         const std::string& exchange, const std::string& holder, const std::string& seat,
                         const std::string& code, std::int32_t amount, const std::string& summary);

}  // namespace lum
