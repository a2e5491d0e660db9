// The relay to the branch counters: 1007 carries one gateway text line to
// the counter at a department's address; 404, 405 and 1508 carry a request
// packet to the counter the request's channel names (the branch code, the
// integer value of a department's vc_department_no). Only the requests of
// the fund freezing window pass: the journal (404) and available-cash (405)
// lines, and the 404, 405 and 1508 packets with the window's fields, whose
// function_id (when they carry one) is the frame's function and whose
// branch is the one the request goes to; anything else is refused (1010)
// and reaches no counter. The sign-on of the connection authorises the
// operator; the account must be one the operator may operate. The books
// are read first and the database connection goes back to the pool before
// the counter is asked, so a silent counter holds none; the wait ends at
// the request's budget. The counter's status (0, -60, above 0) and answer
// pass through unchanged. Nothing is written. The link to a counter runs
// TLS when the middleware trusts counter authorities (--counter-tls-ca): the
// counter's certificate must name the host of the department's address
// before the key or any request is sent. Without them only a counter on
// loopback is reached, unless the middleware serves --insecure-plaintext.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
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
// How often a wait for the counter looks whether the request must stop,
// and the longest single connect attempt.
constexpr double kWaitSlice = 0.1;
constexpr double kConnectAttempt = 1;

// The request must stop (server stopping, client gone) while the relay
// waits: raised past the relay's own refusals, so that the server answers
// for the reason it stopped.
class RelayStopped : public Error {
 public:
  RelayStopped() : Error("柜台等待已中止") {}
};

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return text.substr(i);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

bool HasControl(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

// A branch code or department number: digits only, as an integer.
std::optional<std::int64_t> Number(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return ParseInteger(text);
}

// How the relay reaches the counters: the middleware's options.
struct CounterLink {
  TlsContext tls;                  // set: TLS with these authorities
  bool insecurePlaintext = false;  // plain TCP beyond loopback allowed
};

// What the relay sends, decided while the books are held.
struct Outgoing {
  std::string address;
  std::int32_t function = 0;
  std::int16_t channel = 0;
  std::string payload;
};

// Waits for the next frame from the counter until `until`, in slices that
// look whether the request must stop. False when `until` passes first (the
// budget's end included, which ends no later); raises RelayStopped when the
// request must stop for another reason.
bool ReceiveBy(CallContext& call, FrameSocket& socket, Frame& out, Deadline until) {
  for (;;) {
    if (Clock::now() >= until) return false;
    if (call.StopRequested()) {
      if (Clock::now() >= until) return false;
      throw RelayStopped();
    }
    if (socket.WaitReadable(std::min(until, DeadlineIn(kWaitSlice)))) return socket.Receive(out, until);
  }
}

// Connects to the counter by `until`, in attempts of at most a second that
// look whether the request must stop in between (an attempt that timed out
// is made again; a refusal or an unreachable address ends it at once).
// Raises lum::Error when it cannot connect, RelayStopped when the request
// must stop for another reason than `until`.
FrameSocket ConnectBy(CallContext& call, const std::string& host, std::uint16_t port, Deadline until) {
  for (;;) {
    const Deadline attempt = std::min(until, DeadlineIn(kConnectAttempt));
    try {
      return FrameSocket::Connect(host, port, attempt);
    } catch (const Error&) {
      // A failure well before the attempt's end was no time-out.
      if (Clock::now() + std::chrono::milliseconds(50) < attempt || Clock::now() >= until) throw;
    }
    if (call.StopRequested() && Clock::now() < until) throw RelayStopped();
  }
}

// One exchange with the counter: gives the database connection back,
// connects (by TLS when `link` has authorities, verifying the counter's
// certificate for the address's host), signs on as operator 0 with the key
// of LUM_COUNTER_KEY, sends the request and waits for its answer, all before
// the request's budget ends (connect, handshake and sign-on 5 s each, answer
// 60 s at most). Refuses (kOutOfRange) when the counter cannot be reached,
// fails the TLS handshake or its verification (the text names the reason),
// refuses the sign-on or does not answer in time, and a plain link beyond
// loopback unless allowed; raises RelayStopped when the request must stop
// meanwhile.
Reply Relay(CallContext& call, const CounterLink& link, const Outgoing& out) {
  call.ReleaseDb();
  const std::string unreachable = "营业部柜台[" + out.address + "]无应答";
  const auto by = [&call](double seconds) { return std::min(call.deadline, DeadlineIn(seconds)); };
  std::string host;
  std::uint16_t port = 0;
  try {
    ParseAddress(out.address, host, port);
  } catch (const Error&) {
    Refuse(kOutOfRange, unreachable);
  }
  if (!link.tls.IsSet() && !link.insecurePlaintext && !IsLoopbackHost(host))
    Refuse(kOutOfRange, "营业部柜台[" + out.address + "]不在本机, 须以TLS连接: 请给中间件 --counter-tls-ca");
  try {
    FrameSocket socket = ConnectBy(call, host, port, by(kConnectSeconds));
    if (link.tls.IsSet()) {
      try {
        socket.StartTls(link.tls, host, by(kConnectSeconds));
      } catch (const Error& e) {
        Refuse(kOutOfRange, "营业部柜台[" + out.address + "]TLS连接失败: " + e.what());
      }
    }
    const char* key = std::getenv("LUM_COUNTER_KEY");
    FrameHeader signOn;
    signOn.kind = FrameKind::SignOn;
    signOn.requestId = 1;
    socket.Send(signOn, EncodeRows({"l_op_code", "vc_op_password", "l_station_no"}, {{"0", key ? key : "", "0"}}),
                by(kConnectSeconds));
    Frame answer;
    if (!ReceiveBy(call, socket, answer, by(kConnectSeconds)) || answer.header.kind != FrameKind::SignOnReply ||
        answer.header.status != 0)
      Refuse(kOutOfRange, unreachable);
    FrameHeader request;
    request.requestId = 2;
    request.function = out.function;
    request.channel = out.channel;
    const Deadline until = by(kAnswerSeconds);
    socket.Send(request, out.payload, until);
    while (ReceiveBy(call, socket, answer, until))
      if (answer.header.kind == FrameKind::Reply && answer.header.requestId == 2)
        return {answer.header.status, std::move(answer.payload)};
  } catch (const BusinessError&) {
    throw;
  } catch (const RelayStopped&) {
    throw;
  } catch (const Error&) {
  }
  Refuse(kOutOfRange, unreachable);
}

// The gateway lines of the window: field 2 the function; the fields
// `fixed` name hold those texts; `branch` and `department` the branch code
// and department number; 5 and 6 the guest number and l_depgroup_id; the
// password (7) and, for the journal, the paging position (11) are free.
struct LineShape {
  const char* function;
  std::size_t fields;
  std::size_t branch, department;
  std::vector<std::pair<std::size_t, const char*>> fixed;
};
const LineShape kLineShapes[] = {
    {"404", 15, 3, 13, {{0, "R"}, {1, ""}, {4, ""}, {8, ""}, {9, "3"}, {10, "1"}, {12, "100"}, {14, ""}}},
    {"405", 12, 3, 10, {{0, "R"}, {1, ""}, {4, ""}, {8, "1"}, {9, "3"}, {11, ""}}},
};

// The shape of `fields`; refuses (1010) a line the window does not send.
const LineShape& LineShapeOf(const std::string& line, const std::vector<std::string>& fields) {
  const LineShape* shape = nullptr;
  for (const LineShape& s : kLineShapes)
    if (fields.size() > 2 && fields[2] == s.function) shape = &s;
  if (shape == nullptr) Refuse(kBadArgument, "网关请求不是资金流水(404)或资金查询(405)，不予转发");
  bool ok = fields.size() == shape->fields && !HasControl(line) && !fields[5].empty() &&
            ParseInteger(fields[6]).has_value() && Number(fields[shape->branch]) &&
            Number(fields[shape->department]);
  for (const auto& [index, text] : shape->fixed) ok = ok && index < fields.size() && fields[index] == text;
  if (!ok) Refuse(kBadArgument, std::string("网关请求[") + shape->function + "]格式不符，不予转发");
  return *shape;
}

bool IsDepartmentAddress(mwdb::Conn* db, const std::string& address) {
  Statement q(db, "select vc_ip from " + Cur("departmentinfo"));
  while (q.Step())
    if (!address.empty() && Trimmed(q.Text(0)) == address) return true;
  return false;
}

// Whether department `department` has the branch code `branch` (as
// integers) and, unless `address` is empty, the counter address `address`.
bool DepartmentMatches(mwdb::Conn* db, std::int64_t department, std::int64_t branch, const std::string& address) {
  Statement q(db, "select vc_department_no, vc_ip from " + Cur("departmentinfo") + " where l_department_no = ?");
  q.Bind(1, department);
  if (!q.Step()) return false;
  const auto code = Number(Trimmed(q.Text(0)));
  return code && *code == branch && (address.empty() || Trimmed(q.Text(1)) == address);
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
    const auto number = Number(code);
    if (!number || *number != channel) continue;
    const std::string address = Trimmed(q.Text(1));
    if (address.empty()) Refuse(kBadArgument, "营业部[" + code + "]没有柜台地址");
    return address;
  }
  Refuse(kBadArgument, "营业部代码[" + std::to_string(channel) + "]不存在");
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

// 1007: "Request" must be a journal or available-cash line of the window;
// "Address" a department's counter address, the line's branch code and
// department number that department's; its fields 5 and 6 an account the
// operator may operate.
Reply GatewayLine(CallContext& call, const CounterLink& link, TUnpackSection& s) {
  const std::string address = Trimmed(Text(s, "Address"));
  const std::string line = Text(s, "Request");
  const std::vector<std::string> fields = Split(line, '|');
  const LineShape& shape = LineShapeOf(line, fields);
  if (!IsDepartmentAddress(call.db, address)) Refuse(kBadArgument, "营业部地址[" + address + "]不存在");
  if (!DepartmentMatches(call.db, *Number(fields[shape.department]), *Number(fields[shape.branch]), address))
    Refuse(kBadArgument, "网关请求的营业部不是地址[" + address + "]的营业部，不予转发");
  if (!OperableGuestAccount(call, fields[5], fields[6])) Refuse(kNoAccountRight, "无权查询客户[" + fields[5] + "]");
  return Relay(call, link, {address, 1007, 0, EncodeRows({"Request"}, {{line}})});
}

// The window's packets, field by field in its order: 404 with and without
// "identity_type"/"function_id" (accounts marked "G" or not), 1508 for the
// fund query of a "G" account, 405 for the others.
struct PacketShape {
  std::int32_t function;
  std::vector<std::string> fields;
};
const PacketShape kPacketShapes[] = {
    {404,
     {"version", "identity_type", "op_branch_no", "op_entrust_way", "op_station", "function_id", "branch_no",
      "fund_account", "password", "money_type", "query_direction", "request_num", "position_str", "sysdepartment"}},
    {404,
     {"version", "op_branch_no", "op_station", "op_entrust_way", "branch_no", "fund_account", "password",
      "money_type", "query_direction", "request_num", "position_str", "sysdepartment"}},
    {1508,
     {"version", "op_branch_no", "op_entrust_way", "identity_type", "op_station", "function_id", "branch_no",
      "fund_account", "password", "money_type", "sysdepartment"}},
    {405,
     {"version", "op_branch_no", "op_entrust_way", "op_station", "branch_no", "fund_account", "password",
      "money_type", "sysdepartment"}},
};

// Whether `value` of field `name` is one the window sends in a packet of
// `function` on `channel`.
bool WindowValue(const std::string& name, const std::string& value, std::int32_t function, std::int16_t channel) {
  if (HasControl(value)) return false;
  if (name == "version") return value == "0";
  if (name == "identity_type") return value.empty();
  if (name == "op_station") return value == "texqddft";
  if (name == "function_id") return value == std::to_string(function);
  if (name == "query_direction") return value == "1";
  if (name == "request_num") return value == "100";
  if (name == "money_type") return function == 404 ? value.empty() : value == "0" || value == "1" || value == "2";
  if (name == "op_branch_no" || name == "branch_no") return Number(value) == std::optional<std::int64_t>(channel);
  if (name == "sysdepartment") return Number(value).has_value();
  return true;  // op_entrust_way, fund_account, password, position_str
}

// Refuses (1010) a packet that is not one the window sends as `function`
// on `channel`: one row of a field list above, with the window's values.
void CheckPacket(std::int32_t function, std::int16_t channel, TUnpackSection& s) {
  const std::string what = "柜台请求[功能号" + std::to_string(function) + "]";
  bool listed = false;
  for (const PacketShape& shape : kPacketShapes) {
    if (shape.function != function || static_cast<int>(shape.fields.size()) != s.ColCount()) continue;
    bool same = true;
    for (int c = 0; c < s.ColCount() && same; ++c) same = s.FieldName(c) == shape.fields[static_cast<std::size_t>(c)];
    listed = listed || same;
  }
  if (!listed || s.RowCount() != 1) Refuse(kBadArgument, what + "的字段不符，不予转发");
  for (int c = 0; c < s.ColCount(); ++c) {
    const std::string name = s.FieldName(c);
    if (!WindowValue(name, s.Value(0, c).AsString(), function, channel))
      Refuse(kBadArgument, what + "的" + name + "不符，不予转发");
  }
}

// The request's only row as a packet of its own.
std::string Repacked(TUnpackSection& s) {
  std::vector<std::string> names;
  std::vector<std::optional<std::string>> row;
  for (int c = 0; c < s.ColCount(); ++c) {
    names.push_back(s.FieldName(c));
    row.push_back(s.Value(0, c).AsString());
  }
  return EncodeRows(names, {row});
}

// 404, 405, 1508: the packet must be one the window sends as this function
// on this channel; "fund_account" the client number of an account the
// operator may operate; "sysdepartment" a department of the branch code
// the channel names. The packet goes to the counter the channel names.
Reply CounterPacket(std::int32_t function, const CounterLink& link, CallContext& call, TUnpackSection& s) {
  CheckPacket(function, call.channel, s);
  const std::string client = Text(s, "fund_account");
  if (!OperableAccount(call, "vc_client_no", client)) Refuse(kNoAccountRight, "无权查询客户[" + client + "]");
  const std::string address = ChannelAddress(call.db, call.channel);
  if (!DepartmentMatches(call.db, *Number(Text(s, "sysdepartment")), call.channel, ""))
    Refuse(kBadArgument, "柜台请求[功能号" + std::to_string(function) + "]的sysdepartment不是营业部代码[" +
                             std::to_string(call.channel) + "]的营业部，不予转发");
  return Relay(call, link, {address, function, call.channel, Repacked(s)});
}

}  // namespace

void RegisterCounterRelay(Server& server) {
  const CounterLink link{server.Options().counterTls, server.Options().insecurePlaintext};
  server.Register(1007, [link](CallContext& call, TUnpackSection& s) { return GatewayLine(call, link, s); });
  for (std::int32_t function : {404, 405, 1508})
    server.Register(function, [function, link](CallContext& call, TUnpackSection& s) {
      return CounterPacket(function, link, call, s);
    });
}

}  // namespace lum::mw
