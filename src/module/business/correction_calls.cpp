#include "module/business/correction_calls.h"

#include <cmath>
#include <initializer_list>

#include "host/message_box.h"
#include "module/server/exchange.h"
#include "module/server/func_base.h"
#include "protocol/error.h"

namespace lum {
namespace {

// True when the correction changes nothing worth sending.
bool Negligible(double balance, double amount) { return std::fabs(balance) < 0.001 && std::fabs(amount) <= 0.001; }

// Fills section 0 of `pack`: the business header, then the correction's
// fields with the key field `keyName` = `key`.
void FillCorrection(TPack& pack, const char* keyName, std::int32_t businDate, std::int32_t key,
                    const std::string& exchangeType, const std::string& stockCode, std::int32_t businFlag,
                    double balance, const std::string& summary, double amount, const std::string& bs) {
  TPackSection& s = pack.GetSection(0);
  const std::initializer_list<const char*> names = {"l_busin_date", keyName,      "c_exchange_type",
                                                    "vc_stock_code", "l_busin_flag", "en_balance",
                                                    "vc_summary",   "l_amount",   "c_bs"};
  BeginBusinessRequest(s, static_cast<int>(names.size()));
  for (const char* n : names) s.AddField(n);
  AddHeaderValues(s);
  s.AddValue(businDate);
  s.AddValue(key);
  s.AddValue(exchangeType);
  s.AddValue(stockCode);
  s.AddValue(businFlag);
  s.AddValue(balance, 2);
  s.AddValue(summary);
  s.AddValue(amount, 2);
  s.AddValue(bs);
}

}  // namespace

bool AdjustProjectYearStock(std::int32_t businDate, std::int32_t project, const std::string& exchangeType,
                            const std::string& stockCode, std::int32_t businFlag, double balance,
                            const std::string& summary, double amount, const std::string& bs) {
  if (Negligible(balance, amount)) return true;
  try {
    TPack pack;
    FillCorrection(pack, "l_project_id", businDate, project, exchangeType, stockCode, businFlag, balance, summary,
                   amount, bs);
    CallBusiness(6358, pack);
    return true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

bool AdjustAssetGroupStock(std::int32_t businDate, std::int32_t assetGroup, const std::string& exchangeType,
                           const std::string& stockCode, std::int32_t businFlag, double balance,
                           const std::string& summary, double amount, const std::string& bs) {
  if (Negligible(balance, amount)) return true;
  try {
    TFuncBase f;
    f.FuncNo = 6360;
    FillCorrection(*f.Request, "l_assetgroup_id", businDate, assetGroup, exchangeType, stockCode, businFlag,
                   balance, summary, amount, bs);
    if (f.Execute()) return true;
    ShowErrorBox(f.ErrorText);
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
  return false;
}

}  // namespace lum
