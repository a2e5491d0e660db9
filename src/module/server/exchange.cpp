#include "module/server/exchange.h"

#include "host/comm_client.h"
#include "module/server/host_context.h"
#include "protocol/error.h"

namespace lum {

THostContext* HostContext = nullptr;

namespace {

THostContext& Context() {
  if (HostContext == nullptr || HostContext->CommClient == nullptr) throw Error("主机上下文未设置");
  return *HostContext;
}

std::unique_ptr<TUnpack> OpenReply(TCommClient& client) {
  auto reply = std::make_unique<TUnpack>(true);
  reply->Open(client.ReplyData(), client.ReplySize());
  return reply;
}

std::unique_ptr<TUnpack> SqlRequest(std::int16_t functionNo, const std::string& sql, std::int16_t channel) {
  TPack pack(true);
  TPackSection& s = pack.GetSection(0);
  s.SetRange(1, 1);
  s.AddField("SqlStr");
  s.AddValue(sql);
  return Exchange(channel, functionNo, pack, kOrdinaryWait, ReplyKind::SqlService);
}

}  // namespace

void BeginBusinessRequest(TPackSection& section, int ownFields) {
  section.SetRange(4 + ownFields, 1);
  section.AddField("version");
  section.AddField("l_op_code");
  section.AddField("vc_op_password");
  section.AddField("l_station_no");
}

void AddHeaderValues(TPackSection& section) {
  THostContext& c = Context();
  section.AddValue(1);
  section.AddValue(static_cast<std::int32_t>(c.OpCode));
  section.AddValue(HostOpPassword(c));
  section.AddValue(c.StationNo);
}

std::unique_ptr<TUnpack> Exchange(std::int16_t channel, std::int16_t functionNo, const TPack& request,
                                  std::int32_t wait, ReplyKind kind) {
  TCommClient& client = *Context().CommClient;
  client.Put(channel, functionNo, request.Data(), request.Length(), kDirectSendWait);
  client.Get(wait);
  if (client.Status() == -1) throw Error(client.ReplyData());
  auto reply = OpenReply(client);
  if (client.Status() > 0) {
    TUnpackSection& s = reply->GetSection(0);
    std::string text = s.FieldByName("error_info").AsString();
    if (kind == ReplyKind::BusinessFunction) text += "[" + s.FieldByName("error_no").AsString() + "]";
    throw Error(text);
  }
  return reply;
}

std::unique_ptr<TUnpack> CallBusiness(std::int16_t functionNo, const TPack& request, std::int32_t wait) {
  return Exchange(static_cast<std::int16_t>(Context().ChannelNo), functionNo, request, wait,
                  ReplyKind::BusinessFunction);
}

std::unique_ptr<TUnpack> DirectQuery(const std::string& sql) { return SqlRequest(6900, sql, 0); }

void DirectStatement(const std::string& sql, std::int16_t channel) { SqlRequest(6901, sql, channel); }

}  // namespace lum
