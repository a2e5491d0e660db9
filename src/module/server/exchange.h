// The direct exchange: one request, one reply, over the host's connection.
#pragma once
#include <cstdint>
#include <memory>

#include "protocol/packet.h"

namespace lum {

// Waits of Get, in seconds.
inline constexpr std::int32_t kOrdinaryWait = 20;
inline constexpr std::int32_t kWrapperWait = 60;
inline constexpr std::int32_t kDataCheckWait = 180;
inline constexpr std::int32_t kBondProfitWait = 6000;
inline constexpr std::int32_t kGatewayWait = 70;
// Last argument of Put in the direct exchange.
inline constexpr std::int32_t kDirectSendWait = 5;

// How a business error (status above 0) reads.
enum class ReplyKind {
  SqlService,        // the "error_info" text alone
  BusinessFunction,  // "error_info" + "[" + "error_no" + "]"
};

// Starts a business request: section 0 with SetRange(4 + ownFields, 1) and
// the header fields "version", "l_op_code", "vc_op_password",
// "l_station_no". The caller then adds its own field names and calls
// AddHeaderValues before its own values.
void BeginBusinessRequest(TPackSection& section, int ownFields);
// Adds the header values: 1, OpCode (sign-extended), OpPassword (up to its
// zero), StationNo, all from HostContext.
void AddHeaderValues(TPackSection& section);

// Sends `request` as function `functionNo` on `channel` (Put wait 5), waits
// `wait` seconds and returns the opened reply. Raises Error: for status -1
// with the connection's text; for a status above 0 with the text `kind`
// gives. A reply that cannot be decoded raises the codec's error.
std::unique_ptr<TUnpack> Exchange(std::int16_t channel, std::int16_t functionNo, const TPack& request,
                                  std::int32_t wait, ReplyKind kind);

// A business function on the host's ChannelNo, Get(wait).
std::unique_ptr<TUnpack> CallBusiness(std::int16_t functionNo, const TPack& request,
                                      std::int32_t wait = kOrdinaryWait);
// A direct 6900 query: one field "SqlStr", channel 0, Get(20).
std::unique_ptr<TUnpack> DirectQuery(const std::string& sql);
// A direct 6901 statement batch: one field "SqlStr", channel 0, Get(20).
void DirectStatement(const std::string& sql, std::int16_t channel = 0);

}  // namespace lum
