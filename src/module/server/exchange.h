// The direct exchange of the module: one request, one reply, over the
// connection of the module-wide HostContext. The cycle itself lives in the
// host library (host/request.h); these forms fill in the context.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/request.h"
#include "protocol/packet.h"

namespace lum {

// Adds the header values of HostContext: 1, OpCode (sign-extended),
// OpPassword (up to its zero), StationNo.
void AddHeaderValues(TPackSection& section);

// Sends `request` as function `functionNo` on `channel` (Put wait 5), waits
// `wait` seconds and returns the opened reply. Raises Error: for status -1
// with the connection's text; for a status above 0 with the text `kind`
// gives; "主机上下文未设置" without a connection.
std::unique_ptr<TUnpack> Exchange(std::int16_t channel, std::int16_t functionNo, const TPack& request,
                                  std::int32_t wait, ReplyKind kind);

// A business function on the host's ChannelNo, Get(wait).
std::unique_ptr<TUnpack> CallBusiness(std::int16_t functionNo, const TPack& request,
                                      std::int32_t wait = kOrdinaryWait);
// A direct 6900 query: one field "SqlStr", channel 0, Get(20).
std::unique_ptr<TUnpack> DirectQuery(const std::string& sql);
// A direct 6901 statement batch: one field "SqlStr", channel 0 unless the
// caller names another, Get(20).
void DirectStatement(const std::string& sql, std::int16_t channel = 0);

}  // namespace lum
