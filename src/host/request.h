// The request cycle over a TCommClient, written once for the host's own
// reference objects and for the module: the direct exchange (Put, Get, the
// three status classes), the business-function header, and the tagged
// exchange of the generic wrappers.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "protocol/packet.h"

namespace lum {

class TCommClient;
struct THostContext;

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

// Called with the function number and the request before every Put of this
// file's exchanges; empty by default. The request log and the tests use it.
using RequestObserver = std::function<void(std::int32_t functionNo, const TPack& request)>;
// Installs `observer` (an empty one removes it) and returns the previous one.
RequestObserver SetRequestObserver(RequestObserver observer);

// Starts a business request: section 0 with SetRange(4 + ownFields, 1) and
// the header fields "version", "l_op_code", "vc_op_password",
// "l_station_no". The caller then adds its own field names and calls
// AddHeaderValues before its own values.
void BeginBusinessRequest(TPackSection& section, int ownFields);
// Adds the header values of `context`: 1, OpCode (sign-extended), OpPassword
// (up to its zero), StationNo.
void AddHeaderValues(TPackSection& section, const THostContext& context);

// The connection of `context`; raises Error "主机上下文未设置" when there is
// none.
TCommClient& ContextClient(const THostContext& context);

// Sends `request` as function `functionNo` on `channel` (Put wait 5), waits
// `wait` seconds and returns the opened reply. Raises Error: for status -1
// with the connection's text; for a status above 0 with the text `kind`
// gives. A reply that cannot be decoded raises the codec's error.
std::unique_ptr<TUnpack> ExchangeOn(TCommClient& client, std::int16_t channel, std::int16_t functionNo,
                                    const TPack& request, std::int32_t wait, ReplyKind kind);

// ExchangeOn for peers that answer with statuses of their own (the branch
// counters' -60 "no more rows"): raises Error for -1 with the connection's
// text and for a status above 0 with the text `kind` gives; any other status
// is stored in `status` and the opened reply returned.
std::unique_ptr<TUnpack> ExchangeStatusOn(TCommClient& client, std::int16_t channel, std::int16_t functionNo,
                                          const TPack& request, std::int32_t wait, ReplyKind kind,
                                          std::int32_t& status);

// A direct SQL request (6900 query or 6901 statement batch): one field
// "SqlStr", Get(20); errors read as the "error_info" text alone.
std::unique_ptr<TUnpack> SqlRequestOn(TCommClient& client, std::int16_t functionNo, const std::string& sql,
                                      std::int16_t channel = 0);
// A direct 6900 query on channel 0.
inline std::unique_ptr<TUnpack> SqlQueryOn(TCommClient& client, const std::string& sql) {
  return SqlRequestOn(client, 6900, sql, 0);
}

// Sends the tagged request and waits for the reply whose tag is `tag`,
// repeating Get while stale tags arrive, for at most `replyWait` seconds in
// all. Returns the status; raises Error with the connection's text for -1
// and "等待应答超时" when no reply with the tag came in time.
std::int32_t TaggedExchange(TCommClient& client, std::uint16_t channel, std::int32_t functionNo, std::int32_t tag,
                            const TPack& request, std::int32_t sendWait, std::int32_t replyWait);

// The outcome of the generic wrapper's exchange.
struct TaggedOutcome {
  bool ok = false;
  std::int32_t returnCode = 0;  // 0, -2 (no reply), -1 or the business status
  std::string errorText;        // "执行" + function + "错" + reason when not ok
};

// The generic wrapper's exchange: tagged Put with `functionNo` as the tag,
// Get until that tag, `reply` opened on the answer. A business error reads
// "error_info", with "[" + status + "]" in front unless it starts with "[".
// Never raises.
TaggedOutcome RunTagged(TCommClient& client, std::uint16_t channel, std::int32_t functionNo, const TPack& request,
                        std::int32_t sendWait, std::int32_t replyWait, TUnpack& reply);

// A 6900 query through the generic wrapper's exchange with the single field
// "SqlStr" (channel TaggedChannelNo, waits 20/60). Returns the opened reply;
// raises Error with the wrapper's error text on failure.
std::unique_ptr<TUnpack> WrapperQuery(const THostContext& context, const std::string& sql);

}  // namespace lum
