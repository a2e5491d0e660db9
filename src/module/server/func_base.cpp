/*
 * Runs tagged exchanges on the context's TaggedChannelNo. TFuncBase::Execute builds the request,
 * runs it, and turns any Error into a false result with ErrorText, so callers test the bool.
 * TFunc6900 builds a request holding the version and the SQL text, which ExecStatement sends as
 * 6901. TFunc6355 builds its own 16-field request and, depending on Mode, raises on failure or
 * returns the status.
 */
#include "module/server/func_base.h"

#include "host/comm_client.h"
#include "host/lumutils.h"
#include "host/request.h"
#include "module/server/host_context.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {

std::int32_t TaggedExchange(TCommClient& client, std::int32_t functionNo, std::int32_t tag, const TPack& request,
                            std::int32_t sendWait, std::int32_t replyWait) {
  // Takes the tagged channel from the context and passes it to the overload that needs one.
  return TaggedExchange(client, Context().TaggedChannelNo, functionNo, tag, request, sendWait, replyWait);
}

TFuncBase::TFuncBase() : Request(std::make_unique<TPack>(true)), Reply(std::make_unique<TUnpack>(true)) {}

bool TFuncBase::Execute() {
  ErrorText.clear();
  // -2 means no status has arrived; it stays -2 when building or sending raises.
  ReturnCode = -2;
  try {
    BuildRequest();
    THostContext& c = Context();
    TaggedOutcome r = RunTagged(*c.CommClient, c.TaggedChannelNo, FuncNo, *Request, SendWait, ReplyWait, *Reply);
    ReturnCode = r.returnCode;
    ErrorText = r.errorText;
    return r.ok;
  } catch (const Error& e) {
    // The function number goes into the text; ReturnCode keeps -2.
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
  // Adds "set rowcount 0 " in front unless "set rowcount" already appears anywhere in the text;
  // "select 1" becomes "set rowcount 0 select 1", while text that sets its own rowcount is sent
  // unchanged.
  if (SqlText.find("set rowcount") == std::string::npos)
    s.AddValue("set rowcount 0 " + SqlText);
  else
    s.AddValue(SqlText);
}

bool ExecStatement(const std::string& sql, std::string& error) {
  TFunc6900 f;
  // Uses the 6900 request layout under function number 6901.
  f.FuncNo = 6901;
  f.SqlText = sql;
  if (f.Execute()) return true;
  error = f.ErrorText;
  return false;
}

TFunc6355::TFunc6355() : Request(std::make_unique<TPack>(true)), Reply(std::make_unique<TUnpack>(true)) {}

std::int32_t TFunc6355::Execute() {
  // Building the request raises whatever the mode (a text GBK cannot hold):
  // nothing was sent, so there is no status to return.
  Request = std::make_unique<TPack>(true);
  TPackSection& s = Request->GetSection(0);
  s.SetRange(16, 1);
  for (const char* name : {"version", "l_op_code", "vc_op_password", "l_station_no", "l_menu_id", "l_action_in",
                           "l_project_id", "l_workgroup_id", "vc_stockholder_id", "vc_stock_code", "c_exchange_type",
                           "vc_ta_no", "l_amount", "en_stock_bala", "en_profit", "vc_summary"})
    s.AddField(name);
  s.AddValue(Context().Version);
  s.AddValue(OpCode);
  s.AddValue(CutGbk(OpPassword, 256));
  s.AddValue(StationNo);
  s.AddValue(MenuId);
  s.AddValue(ActionIn);
  s.AddValue(ProjectId);
  s.AddValue(WorkgroupId);
  s.AddValue(CutGbk(StockholderId, 255));
  s.AddValue(CutGbk(StockCode, 16));
  s.AddChar(ExchangeType);
  s.AddValue(CutGbk(TaNo, 24));
  s.AddGeneral(Amount);
  s.AddGeneral(StockBala);
  s.AddGeneral(Profit);
  s.AddValue(CutGbk(Summary, 36));

  // status stays -2 when the exchange raises before returning a status; outside modes '0' and '1'
  // that case returns -1.
  std::int32_t status = -2;
  std::string error;
  bool failed = false;
  try {
    status = TaggedExchange(*Context().CommClient, 6355, 6355, *Request, SendWait, ReplyWait);
  } catch (const Error& e) {
    failed = true;
    error = Trim(e.what());
  }
  if (failed) {
    // Modes '0' and '1' raise the trimmed exchange text; other modes return a status instead.
    if (Mode == '0' || Mode == '1') throw Error(error);
    return status == -2 ? -1 : status;
  }
  TCommClient& client = *Context().CommClient;
  // The reply is opened from the client's buffer only after the exchange has finished without
  // raising.
  Reply->Open(client.ReplyData(), client.ReplySize());
  // Only mode '0' raises on a non-zero status, using the reply's error_no and error_info; other
  // modes return the status and leave Reply open for the caller.
  if (status != 0 && Mode == '0') {
    TUnpackSection& r = Reply->GetSection(0);
    throw Error("错误号:" + r.FieldByName("error_no").AsString() + "\r\n" + "错误信息:" +
                r.FieldByName("error_info").AsString());
  }
  return status;
}

}  // namespace lum
