// The relay to the branch counters: 1007 carries one gateway text line to
// the counter at a department's address; 404, 405 and 1508 carry a request
// packet to the counter the request's channel names (the branch code, the
// integer value of a department's vc_department_no). The counter's status
// (0, -60, above 0) and answer pass through unchanged. The sign-on of the
// connection authorises the operator; the account must be one the operator
// may operate. Nothing is written.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/books.h"
#include "middleware/server/functions/business_functions.h"
#include "protocol/error.h"
#include "protocol/number.h"
#include "protocol/packet.h"
#include "protocol/socket.h"

namespace lum::mw {
namespace {

using namespace books;
using mwdb::Cur;
using mwdb::Statement;

constexpr double kConnectSeconds = 5;
constexpr double kAnswerSeconds = 60;

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return text.substr(i);
}

// Field `index` of a "|"-separated line, "" past its end.
std::string LineField(const std::string& line, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    start = line.find('|', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  return line.substr(start, line.find('|', start) - start);
}

bool IsDepartmentAddress(mwdb::Conn* db, const std::string& address) {
  Statement q(db, "select vc_ip from " + Cur("departmentinfo"));
  while (q.Step())
    if (!address.empty() && Trimmed(q.Text(0)) == address) return true;
  return false;
}

// Whether an account of `column` = `value` is one the operator may operate.
bool OperableAccount(CallContext& call, const char* column, const std::string& value) {
  Statement q(call.db, std::string("select w.l_workgroup_id from ") + Cur("workgroup") + " w where w." + column +
                           " = ? and exists (select 1 from " + Cur("opworkgroups") +
                           " o where o.l_op_code = ? and o.l_workgroup_id = w.l_workgroup_id)");
  q.Bind(1, value).Bind(2, static_cast<std::int64_t>(call.opCode));
  return !value.empty() && q.Step();
}

// The counter address of the department whose vc_department_no, read as an
// integer, is `channel` (the first by l_department_no). Refuses (1010) when
// no department has that code or it has no counter address.
std::string ChannelAddress(mwdb::Conn* db, std::int16_t channel) {
  Statement q(db, "select vc_department_no, vc_ip from " + Cur("departmentinfo") + " order by l_department_no");
  while (q.Step()) {
    const std::string code = Trimmed(q.Text(0));
    const auto number = ParseInteger(code);
    if (!number || *number != channel || code.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string address = Trimmed(q.Text(1));
    if (address.empty()) Refuse(kBadArgument, "营业部[" + code + "]没有柜台地址");
    return address;
  }
  Refuse(kBadArgument, "营业部代码[" + std::to_string(channel) + "]不存在");
}

// One exchange with the counter at `address`: sign-on as operator 0 with the
// key of LUM_COUNTER_KEY, then the request. Refuses (kOutOfRange) when the
// counter cannot be reached, refuses the sign-on or does not answer in time.
Reply Relay(const std::string& address, std::int32_t function, std::int16_t channel, const std::string& payload) {
  const std::string unreachable = "营业部柜台[" + address + "]无应答";
  try {
    std::string host;
    std::uint16_t port = 0;
    ParseAddress(address, host, port);
    FrameSocket socket = FrameSocket::Connect(host, port, DeadlineIn(kConnectSeconds));
    const char* key = std::getenv("LUM_COUNTER_KEY");
    FrameHeader signOn;
    signOn.kind = FrameKind::SignOn;
    signOn.requestId = 1;
    socket.Send(signOn, EncodeRows({"l_op_code", "vc_op_password", "l_station_no"}, {{"0", key ? key : "", "0"}}),
                DeadlineIn(kConnectSeconds));
    Frame answer;
    if (!socket.Receive(answer, DeadlineIn(kConnectSeconds)) || answer.header.kind != FrameKind::SignOnReply ||
        answer.header.status != 0)
      Refuse(kOutOfRange, unreachable);
    FrameHeader request;
    request.requestId = 2;
    request.function = function;
    request.channel = channel;
    socket.Send(request, payload, DeadlineIn(kAnswerSeconds));
    const Deadline deadline = DeadlineIn(kAnswerSeconds);
    while (socket.Receive(answer, deadline))
      if (answer.header.kind == FrameKind::Reply && answer.header.requestId == 2)
        return {answer.header.status, std::move(answer.payload)};
  } catch (const BusinessError&) {
    throw;
  } catch (const Error&) {
  }
  Refuse(kOutOfRange, unreachable);
}

// The request's first row as a packet of its own.
std::string Repacked(TUnpackSection& s) {
  std::vector<std::string> names;
  std::vector<std::optional<std::string>> row;
  for (int c = 0; c < s.ColCount(); ++c) {
    names.push_back(s.FieldName(c));
    row.push_back(s.RowCount() > 0 ? std::optional<std::string>(s.Value(0, c).AsString()) : std::nullopt);
  }
  return EncodeRows(names, {row});
}

// The line names its account by guest number (field 5) and l_depgroup_id
// (field 6), as the counter finds it; a guest number may have several
// accounts, so both must name one the operator may operate.
bool OperableGuestAccount(CallContext& call, const std::string& guestNo, const std::string& depgroup) {
  const auto id = ParseInteger(depgroup);
  if (guestNo.empty() || !id) return false;
  Statement q(call.db, "select w.l_workgroup_id from " + Cur("workgroup") +
                           " w where w.vc_guest_no = ? and w.l_depgroup_id = ? and exists (select 1 from " +
                           Cur("opworkgroups") + " o where o.l_op_code = ? and o.l_workgroup_id = w.l_workgroup_id)");
  q.Bind(1, guestNo).Bind(2, *id).Bind(3, static_cast<std::int64_t>(call.opCode));
  return q.Step();
}

// 1007: "Address" must be a department's counter address, the line's fields
// 5 and 6 an account the operator may operate.
Reply GatewayLine(CallContext& call, TUnpackSection& s) {
  const std::string address = Trimmed(Text(s, "Address"));
  const std::string line = Text(s, "Request");
  if (!IsDepartmentAddress(call.db, address)) Refuse(kBadArgument, "营业部地址[" + address + "]不存在");
  if (!OperableGuestAccount(call, LineField(line, 5), LineField(line, 6)))
    Refuse(kNoAccountRight, "无权查询客户[" + LineField(line, 5) + "]");
  return Relay(address, 1007, 0, EncodeRows({"Request"}, {{line}}));
}

// 404, 405, 1508: "fund_account" must be the client number of an account the
// operator may operate; the packet goes to the counter the channel names.
Reply CounterPacket(std::int32_t function, CallContext& call, TUnpackSection& s) {
  const std::string client = Text(s, "fund_account");
  if (!OperableAccount(call, "vc_client_no", client)) Refuse(kNoAccountRight, "无权查询客户[" + client + "]");
  return Relay(ChannelAddress(call.db, call.channel), function, call.channel, Repacked(s));
}

}  // namespace

void RegisterCounterRelay(Server& server) {
  server.Register(1007, GatewayLine);
  for (std::int32_t function : {404, 405, 1508})
    server.Register(function, [function](CallContext& call, TUnpackSection& s) {
      return CounterPacket(function, call, s);
    });
}

}  // namespace lum::mw
