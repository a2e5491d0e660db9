#include "module/server/func_base.h"

#include <chrono>
#include <cmath>

#include "host/comm_client.h"
#include "module/server/host_context.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {
namespace {

THostContext& Context() {
  if (HostContext == nullptr || HostContext->CommClient == nullptr) throw Error("主机上下文未设置");
  return *HostContext;
}

std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::int32_t TaggedExchange(TCommClient& client, std::int32_t functionNo, std::int32_t tag, const TPack& request,
                            std::int32_t sendWait, std::int32_t replyWait) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(replyWait);
  client.Put(static_cast<std::int16_t>(Context().TaggedChannelNo), static_cast<std::int16_t>(functionNo), tag,
             request.Data(), request.Length(), sendWait);
  for (;;) {
    auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    client.Get(static_cast<std::int32_t>(std::max(1.0, std::ceil(left))));
    if (client.Status() == -1) throw Error(client.ReplyData());
    if (client.ReplyTag() == tag) return client.Status();
    if (std::chrono::steady_clock::now() >= deadline) throw Error("等待应答超时");
  }
}

TFuncBase::TFuncBase() : Request(std::make_unique<TPack>(true)), Reply(std::make_unique<TUnpack>(true)) {}

bool TFuncBase::Execute() {
  ErrorText.clear();
  ReturnCode = -2;
  bool sent = false;
  try {
    BuildRequest();
    sent = true;
    std::int32_t status = TaggedExchange(*Context().CommClient, FuncNo, FuncNo, *Request, SendWait, ReplyWait);
    ReturnCode = status;
    TCommClient& client = *Context().CommClient;
    Reply->Open(client.ReplyData(), client.ReplySize());
    if (ReturnCode > 0) {
      std::string text = Reply->GetSection(0).FieldByName("error_info").AsString();
      if (text.empty() || text[0] != '[') text = "[" + std::to_string(ReturnCode) + "]" + text;
      ErrorText = text;
      throw Error(text);
    }
    ReturnCode = 0;
    ErrorText.clear();
    return true;
  } catch (const Error& e) {
    if (sent && ReturnCode == -2 && Context().CommClient->Status() == -1) ReturnCode = -1;
    ErrorText = "执行" + std::to_string(FuncNo) + "错" + e.what();
    return false;
  }
}

void TFunc6900::BuildRequest() {
  Request = std::make_unique<TPack>(true);
  TPackSection& s = Request->GetSection(0);
  s.SetRange(2, 1);
  s.AddField("version");
  s.AddField("SqlStr");
  s.AddValue(Context().Version);
  if (SqlText.find("set rowcount") == std::string::npos)
    s.AddValue("set rowcount 0 " + SqlText);
  else
    s.AddValue(SqlText);
}

bool ExecStatement(const std::string& sql, std::string& error) {
  TFunc6900 f;
  f.FuncNo = 6901;
  f.SqlText = sql;
  if (f.Execute()) return true;
  error = f.ErrorText;
  return false;
}

TFunc6355::TFunc6355() : Request(std::make_unique<TPack>(true)), Reply(std::make_unique<TUnpack>(true)) {}

std::int32_t TFunc6355::Execute() {
  std::int32_t status = -2;
  std::string error;
  bool failed = false;
  try {
    Request = std::make_unique<TPack>(true);
    TPackSection& s = Request->GetSection(0);
    s.SetRange(16, 1);
    for (const char* name : {"version", "l_op_code", "vc_op_password", "l_station_no", "l_menu_id", "l_action_in",
                             "l_project_id", "l_workgroup_id", "vc_stockholder_id", "vc_stock_code",
                             "c_exchange_type", "vc_ta_no", "l_amount", "en_stock_bala", "en_profit", "vc_summary"})
      s.AddField(name);
    s.AddValue(Context().Version);
    s.AddValue(OpCode);
    s.AddValue(OpPassword);
    s.AddValue(StationNo);
    s.AddValue(MenuId);
    s.AddValue(ActionIn);
    s.AddValue(ProjectId);
    s.AddValue(WorkgroupId);
    s.AddValue(StockholderId);
    s.AddValue(StockCode);
    s.AddChar(ExchangeType);
    s.AddValue(TaNo);
    s.AddGeneral(Amount);
    s.AddGeneral(StockBala);
    s.AddGeneral(Profit);
    s.AddValue(Summary);
    status = TaggedExchange(*Context().CommClient, 6355, 6355, *Request, SendWait, ReplyWait);
  } catch (const Error& e) {
    failed = true;
    error = Trim(e.what());
  }
  if (failed) {
    if (Mode == '0' || Mode == '1') throw Error(error);
    return status == -2 ? -1 : status;
  }
  TCommClient& client = *Context().CommClient;
  Reply->Open(client.ReplyData(), client.ReplySize());
  if (status != 0 && Mode == '0') {
    TUnpackSection& r = Reply->GetSection(0);
    throw Error("错误号:" + r.FieldByName("error_no").AsString() + "\r\n" + "错误信息:" +
                r.FieldByName("error_info").AsString());
  }
  return status;
}

}  // namespace lum
