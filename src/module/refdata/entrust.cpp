/*
 * Gives the business date from the host's system information, and reads the enabled, current and
 * held-profit balances of a workgroup through function 8809. GetEnableBalance wraps
 * ReadEnableBalance and turns a failure into 0.
 */
#include "module/refdata/entrust.h"

#include "host/message_box.h"
#include "host/system_info.h"
#include "host/request.h"
#include "module/server/func_base.h"
#include "module/server/host_context.h"
#include "protocol/error.h"

namespace lum {

std::int32_t GetBusinDate() {
  if (HostContext == nullptr || HostContext->SystemInfo == nullptr) throw Error("主机上下文未设置");
  return HostContext->SystemInfo->GetInitDate();
}

double GetEnableBalance(std::int32_t project, std::int32_t workgroup, const std::string& exchangeType,
                        double& currentBalance, double& holdProfit) {
  double enable = 0;
  return ReadEnableBalance(project, workgroup, exchangeType, enable, currentBalance, holdProfit) ? enable : 0;
}

bool ReadEnableBalance(std::int32_t project, std::int32_t workgroup, const std::string& exchangeType,
                       double& enableBalance, double& currentBalance, double& holdProfit) {
  // Cleared first, so both a failure and a reply without a row leave 0. The other two outputs are
  // written only when a row comes back.
  enableBalance = 0;
  try {
    THostContext& c = Context();
    TFuncBase f;
    f.FuncNo = 8809;
    TPackSection& p = f.Request->GetSection(0);
    p.SetRange(12, 1);
    for (const char* name : {"version", "l_op_code", "vc_op_password", "l_station_no", "l_project_id",
                             "l_workgroup_id", "c_stock_type", "c_exchange_type", "invald_workgroupid",
                             "en_enable_balance", "en_current_balance", "error_info"})
      p.AddField(name);
    AddHeaderValues(p, c);
    // The values after the header ones follow the field list from l_project_id on: project,
    // workgroup, an empty stock type, the exchange type, an empty invald_workgroupid, two zero
    // balances and an empty error text.
    p.AddValue(project);
    p.AddValue(workgroup);
    p.AddValue("");
    p.AddValue(exchangeType);
    p.AddValue("");
    p.AddValue(0);
    p.AddValue(0);
    p.AddValue("");
    if (!f.Execute()) throw Error(f.ErrorText);
    TUnpackSection& s = f.Reply->GetSection(0);
    if (s.Eof()) return true;
    enableBalance = s.FieldByName("en_enable_balance").AsFloat();
    currentBalance = s.FieldByName("en_current_balance").AsFloat();
    if (s.HasField("en_hold_profit")) holdProfit = s.FieldByName("en_hold_profit").AsFloat();
    return true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

}  // namespace lum
