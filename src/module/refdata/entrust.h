// Entrust information, the module's full list of securities, the business
// date and the enabled balance of a workgroup (function 8809).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace lum {

class TAllStockCode;

struct TEntrustProp {
  std::string vc_stock_code;
  std::string c_exchange_type;
  std::string c_entrust_direction;
  std::string vc_stockholder_id;
  std::string vc_seat_no;
  double en_entrust_price = 0;
  double l_entrust_amount = 0;
  double en_entrust_balance = 0;
};

// The module-wide entrust information record: everything zero or empty
// after creation.
class TEntrustInfo {
 public:
  TEntrustInfo() : Prop(std::make_unique<TEntrustProp>()) {}
  std::unique_ptr<TEntrustProp> Prop;
  TEntrustProp Properties;
};

// The module's shared entrust information, created on first use.
TEntrustInfo& EntrustInfo();

// The module's own securities list object (FillStockList): the
// SecuritiesList of the host reference set that owns HostContext's
// Exchanges object, so it lives and dies with the objects it points to.
// Raises Error "主机上下文未设置" without a context, an exchange object or
// a set owning it.
TAllStockCode& StockList();

// The business date: GetInitDate of the host's SystemInfo object. Raises
// Error "主机上下文未设置" without it.
std::int32_t GetBusinDate();

// The enabled balance of `workgroup` in `project` on `exchangeType`
// (function 8809 through the generic wrapper). Returns the enabled balance;
// `currentBalance` gets en_current_balance and `holdProfit` en_hold_profit
// when the answer carries it (otherwise it is left as it was). On any
// failure the error is shown and the result is 0.
double GetEnableBalance(std::int32_t project, std::int32_t workgroup, const std::string& exchangeType,
                        double& currentBalance, double& holdProfit);
// The same request, reporting a failure: false after the error was shown
// (`enableBalance` then 0), true with the answer (0 without a row).
bool ReadEnableBalance(std::int32_t project, std::int32_t workgroup, const std::string& exchangeType,
                       double& enableBalance, double& currentBalance, double& holdProfit);

}  // namespace lum
