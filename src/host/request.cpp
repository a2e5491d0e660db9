/*
 * Carries out the request-reply cycle on a TCommClient. Direct exchanges Put one request, Get one
 * reply and turn status -1 or a positive status into an Error. The tagged path repeats Get until
 * the reply with its tag arrives or time runs out, and RunTagged folds every failure into a
 * TaggedOutcome. Every path calls Notify first, so an installed observer sees each request before
 * it is sent.
 */
#include "host/request.h"

#include <algorithm>
#include <chrono>
#include <algorithm>
#include <cmath>

#include "host/comm_client.h"
#include "host/host_context.h"
#include "protocol/error.h"

namespace lum {
namespace {

RequestObserver& Observer() {
  static RequestObserver observer;
  return observer;
}

void Notify(std::int32_t functionNo, const TPack& request) {
  // Checked first because calling an empty std::function throws std::bad_function_call.
  if (Observer()) Observer()(functionNo, request);
}

}  // namespace

RequestObserver SetRequestObserver(RequestObserver observer) {
  RequestObserver previous = std::move(Observer());
  Observer() = std::move(observer);
  return previous;
}

void BeginBusinessRequest(TPackSection& section, int ownFields) {
  // The field count includes the four header fields added here, so a request with 6 fields of its
  // own declares 10.
  section.SetRange(4 + ownFields, 1);
  section.AddField("version");
  section.AddField("l_op_code");
  section.AddField("vc_op_password");
  section.AddField("l_station_no");
}

void AddHeaderValues(TPackSection& section, const THostContext& context) {
  // The values follow the field order set by BeginBusinessRequest: version 1, operator code,
  // password, station.
  section.AddValue(1);
  section.AddValue(static_cast<std::int32_t>(context.OpCode));
  section.AddValue(HostOpPassword(context));
  section.AddValue(context.StationNo);
}

TCommClient& ContextClient(const THostContext& context) {
  if (context.CommClient == nullptr) throw Error("主机上下文未设置");
  return *context.CommClient;
}

std::unique_ptr<TUnpack> ExchangeOn(TCommClient& client, std::int16_t channel, std::int16_t functionNo,
                                    const TPack& request, std::int32_t wait, ReplyKind kind) {
  Notify(functionNo, request);
  client.Put(channel, functionNo, request.Data(), request.Length(), kDirectSendWait);
  client.Get(wait);
  // Status -1 carries the connection's error text in the reply data instead of a packet, so it is
  // checked before decoding.
  if (client.Status() == -1) throw Error(client.ReplyData());
  auto reply = std::make_unique<TUnpack>(true);
  reply->Open(client.ReplyData(), client.ReplySize());
  if (client.Status() > 0) {
    TUnpackSection& s = reply->GetSection(0);
    std::string text = s.FieldByName("error_info").AsString();
    // With error_info "x" and error_no 12, the text reads "x[12]" for a business function and "x"
    // for the SQL service.
    if (kind == ReplyKind::BusinessFunction) text += "[" + s.FieldByName("error_no").AsString() + "]";
    throw Error(text);
  }
  return reply;
}

std::unique_ptr<TUnpack> ExchangeStatusOn(TCommClient& client, std::int16_t channel, std::int16_t functionNo,
                                          const TPack& request, std::int32_t wait, ReplyKind kind,
                                          std::int32_t& status) {
  auto reply = ExchangeOn(client, channel, functionNo, request, wait, kind);
  // ExchangeOn has already thrown for -1 and for positive statuses, so only 0 or another negative
  // status such as -60 reaches here.
  status = client.Status();
  return reply;
}

std::unique_ptr<TUnpack> SqlRequestOn(TCommClient& client, std::int16_t functionNo, const std::string& sql,
                                      std::int16_t channel) {
  TPack pack(true);
  TPackSection& s = pack.GetSection(0);
  s.SetRange(1, 1);
  s.AddField("SqlStr");
  s.AddValue(sql);
  return ExchangeOn(client, channel, functionNo, pack, kOrdinaryWait, ReplyKind::SqlService);
}

std::int32_t TaggedExchange(TCommClient& client, std::uint16_t channel, std::int32_t functionNo, std::int32_t tag,
                            const TPack& request, std::int32_t sendWait, std::int32_t replyWait) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(replyWait);
  Notify(functionNo, request);
  client.Put(static_cast<std::int16_t>(channel), static_cast<std::int16_t>(functionNo), tag, request.Data(),
             request.Length(), sendWait);
  for (;;) {
    auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    // Each Get waits the remaining time rounded up and never less than 1 second: with 0.3 s left
    // it waits 1 s, so the total may run past replyWait by up to a second.
    client.Get(static_cast<std::int32_t>(std::max(1.0, std::ceil(left))));
    if (client.Status() == -1) throw Error(client.ReplyData());
    // A matching tag returns even past the deadline; only a stale tag leads to the timeout check.
    if (client.ReplyTag() == tag) return client.Status();
    if (std::chrono::steady_clock::now() >= deadline) throw Error("等待应答超时");
  }
}

TaggedOutcome RunTagged(TCommClient& client, std::uint16_t channel, std::int32_t functionNo, const TPack& request,
                        std::int32_t sendWait, std::int32_t replyWait, TUnpack& reply) {
  TaggedOutcome out;
  // -2 stands for no reply and survives only when the exchange failed without reaching a reply
  // status.
  out.returnCode = -2;
  try {
    out.returnCode = TaggedExchange(client, channel, functionNo, functionNo, request, sendWait, replyWait);
    reply.Open(client.ReplyData(), client.ReplySize());
    if (out.returnCode > 0) {
      std::string text = reply.GetSection(0).FieldByName("error_info").AsString();
      // Status 7 with "no rows" becomes "[7]no rows"; a text that already starts with "[" is kept
      // as it is.
      if (text.empty() || text[0] != '[') text = "[" + std::to_string(out.returnCode) + "]" + text;
      throw Error(text);
    }
    out.ok = true;
    out.returnCode = 0;
  } catch (const Error& e) {
    // A positive business status was already stored and stays. -1 is set only when the connection
    // itself failed, while a timeout leaves -2.
    if (out.returnCode == -2 && client.Status() == -1) out.returnCode = -1;
    // The result reads like "执行6900错[7]no rows".
    out.errorText = "执行" + std::to_string(functionNo) + "错" + e.what();
  }
  return out;
}

std::unique_ptr<TUnpack> WrapperQuery(const THostContext& context, const std::string& sql) {
  TPack pack(true);
  TPackSection& s = pack.GetSection(0);
  s.SetRange(1, 1);
  s.AddField("SqlStr");
  s.AddValue(sql);
  auto reply = std::make_unique<TUnpack>(true);
  // The function number doubles as the tag; the send wait is 20 and the reply wait is
  // kWrapperWait.
  TaggedOutcome r = RunTagged(ContextClient(context), context.TaggedChannelNo, 6900, pack, 20, kWrapperWait, *reply);
  if (!r.ok) throw Error(r.errorText);
  return reply;
}

}  // namespace lum
