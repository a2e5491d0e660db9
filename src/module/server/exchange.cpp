/*
 * Connects the host library's request calls to the module-wide HostContext. Each function gets the
 * context through Context(), which raises Error when either the context or its CommClient is not
 * set, and then passes on that connection and, for CallBusiness, the context's ChannelNo.
 * DirectQuery and DirectStatement send SQL text as functions 6900 and 6901.
 */
#include "module/server/exchange.h"

#include "host/comm_client.h"
#include "module/server/host_context.h"
#include "protocol/error.h"

namespace lum {

THostContext* HostContext = nullptr;

THostContext& Context() {
  if (HostContext == nullptr || HostContext->CommClient == nullptr) throw Error("主机上下文未设置");
  return *HostContext;
}

void AddHeaderValues(TPackSection& section) { AddHeaderValues(section, Context()); }

std::unique_ptr<TUnpack> Exchange(std::int16_t channel, std::int16_t functionNo, const TPack& request,
                                  std::int32_t wait, ReplyKind kind) {
  return ExchangeOn(*Context().CommClient, channel, functionNo, request, wait, kind);
}

std::unique_ptr<TUnpack> CallBusiness(std::int16_t functionNo, const TPack& request, std::int32_t wait) {
  return Exchange(static_cast<std::int16_t>(Context().ChannelNo), functionNo, request, wait,
                  ReplyKind::BusinessFunction);
}

std::unique_ptr<TUnpack> DirectQuery(const std::string& sql) {
  return SqlRequestOn(*Context().CommClient, 6900, sql, 0);
}

void DirectStatement(const std::string& sql, std::int16_t channel) {
  SqlRequestOn(*Context().CommClient, 6901, sql, channel);
}

}  // namespace lum
