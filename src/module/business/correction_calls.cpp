/*
 * Sends stock corrections keyed by project or asset group, and queries and updates of first-buy
 * dates keyed by project or workgroup. Shared fill helpers put the business header and then a
 * fixed field list into section 0; the variants differ only in the key field name and the function
 * number. Two ways of sending are used: CallBusiness reports failure by throwing Error, and
 * TFuncBase's Execute reports it through its result and ErrorText. Both paths end in an error box
 * and false.
 */
#include "module/business/correction_calls.h"

#include <cmath>
#include <initializer_list>

#include "host/message_box.h"
#include "module/server/exchange.h"
#include "module/server/func_base.h"
#include "module/server/host_context.h"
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
  // keyName takes the second place, so one list serves both l_project_id and l_assetgroup_id; the
  // values below follow the same order.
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

// Fills section 0 of `pack` with a first-buy request: the business header,
// l_menu_id, l_action_in, the owner, exchange and code, and the date when
// `withDate`.
void FillFirstBuy(TPack& pack, const char* ownerField, std::int32_t action, std::int32_t owner,
                  const std::string& exchangeType, const std::string& stockCode, const std::string* date) {
  TPackSection& s = pack.GetSection(0);
  // For example, a query declares these five fields, while an update adds l_first_buy_date as a
  // sixth field and adds its value last.
  std::vector<const char*> names = {"l_menu_id", "l_action_in", ownerField, "c_exchange_type", "vc_stock_code"};
  if (date) names.push_back("l_first_buy_date");
  BeginBusinessRequest(s, static_cast<int>(names.size()));
  for (const char* n : names) s.AddField(n);
  AddHeaderValues(s);
  // l_menu_id is taken from the host context's MenuNo, cast to 32 bits.
  s.AddValue(static_cast<std::int32_t>(Context().MenuNo));
  s.AddValue(action);
  s.AddValue(owner);
  s.AddValue(exchangeType);
  s.AddValue(stockCode);
  if (date) s.AddValue(*date);
}

bool QueryFirstBuy(std::int16_t fn, const char* ownerField, std::int32_t action, std::int32_t owner,
                   const std::string& exchangeType, const std::string& stockCode, std::vector<TFirstBuyRow>& rows) {
  // rows is cleared first, so a failed call leaves it empty.
  rows.clear();
  try {
    TPack pack;
    FillFirstBuy(pack, ownerField, action, owner, exchangeType, stockCode, nullptr);
    auto reply = CallBusiness(fn, pack);
    TUnpackSection& a = reply->GetSection(0);
    for (a.First(); !a.Eof(); a.Next()) {
      TFirstBuyRow row;
      // Each column is read only when the reply has it; a missing column leaves that member at its
      // default.
      if (a.HasField("vc_stock_code")) row.stockCode = a.FieldByName(std::string("vc_stock_code")).AsString();
      if (a.HasField("vc_stock_name")) row.stockName = a.FieldByName(std::string("vc_stock_name")).AsString();
      if (a.HasField("l_first_buy_date"))
        row.firstBuyDate = a.FieldByName(std::string("l_first_buy_date")).AsString();
      // Each reply row adds one row, in reply order.
      rows.push_back(row);
    }
    return true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

bool UpdateFirstBuy(std::int16_t fn, const char* ownerField, std::int32_t action, std::int32_t owner,
                    const std::string& exchangeType, const std::string& stockCode, const std::string& date) {
  try {
    TFuncBase f;
    f.FuncNo = fn;
    FillFirstBuy(*f.Request, ownerField, action, owner, exchangeType, stockCode, &date);
    // When Execute returns false, ErrorText is shown; a thrown Error shows its message. Both paths
    // then return false.
    if (f.Execute()) return true;
    ShowErrorBox(f.ErrorText);
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
  return false;
}

}  // namespace

bool AdjustProjectYearStock(std::int32_t businDate, std::int32_t project, const std::string& exchangeType,
                            const std::string& stockCode, std::int32_t businFlag, double balance,
                            const std::string& summary, double amount, const std::string& bs) {
  // For example, balance 0.0005 with amount 0.001 is negligible, while amount 0.002 is sent.
  if (Negligible(balance, amount)) return true;
  try {
    TPack pack;
    FillCorrection(pack, "l_project_id", businDate, project, exchangeType, stockCode, businFlag, balance, summary,
                   amount, bs);
    // CallBusiness reports failure by throwing, so reaching the next line means the call
    // succeeded.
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
    // Unlike AdjustProjectYearStock, this sends through TFuncBase, so a failure may come back as a
    // false result rather than an exception.
    if (f.Execute()) return true;
    ShowErrorBox(f.ErrorText);
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
  return false;
}

bool QueryProjectFirstBuy(std::int32_t action, std::int32_t project, const std::string& exchangeType,
                          const std::string& stockCode, std::vector<TFirstBuyRow>& rows) {
  return QueryFirstBuy(6364, "l_project_id", action, project, exchangeType, stockCode, rows);
}

bool QueryGroupFirstBuy(std::int32_t action, std::int32_t workgroup, const std::string& exchangeType,
                        const std::string& stockCode, std::vector<TFirstBuyRow>& rows) {
  return QueryFirstBuy(6366, "l_workgroup_id", action, workgroup, exchangeType, stockCode, rows);
}

bool UpdateProjectFirstBuy(std::int32_t action, std::int32_t project, const std::string& exchangeType,
                           const std::string& stockCode, const std::string& date) {
  return UpdateFirstBuy(6365, "l_project_id", action, project, exchangeType, stockCode, date);
}

bool UpdateGroupFirstBuy(std::int32_t action, std::int32_t workgroup, const std::string& exchangeType,
                         const std::string& stockCode, const std::string& date) {
  return UpdateFirstBuy(6367, "l_workgroup_id", action, workgroup, exchangeType, stockCode, date);
}

}  // namespace lum
