/*
 * Implements the client's connect, sign-on and request/reply cycle. EnsureConnected walks the
 * server list from its first entry, and ConnectTo opens a socket and calls SignOn on it: a
 * SignOnRefused ends the walk, while any other Error moves on to the next server. Put takes a
 * fresh request id, connects if needed and sends, and Get waits for the Reply frame that carries
 * that id. Fail is the common failure path: it closes the socket, marks the link Down and leaves
 * status -1 with the text as both error and reply. awaiting_ lies between Put and Get and keeps
 * CheckLink idle, and putFailed_ carries a Put failure over to Get.
 */
#include "host/comm_client.h"

#include <poll.h>

#include "protocol/error.h"
#include "protocol/gbk.h"
#include "protocol/packet.h"

namespace lum {
namespace {

// True when the server has ended the connection (its idle limit, a restart).
bool PeerClosed(int fd) {
  // A zero timeout makes this a non-blocking check; data merely waiting to be read does not count,
  // only hang-up or error flags.
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The server answered the sign-on and said no: another server would say the
// same, so the list is not walked further.
struct SignOnRefused : Error {
  using Error::Error;
};

}  // namespace

void TCommClient::SetServer(const std::string& host, std::uint16_t port) {
  // The list shrinks to this one server, and current_ is reset so Host and Port keep indexing a
  // valid entry.
  servers_.assign(1, TServer{host, port});
  current_ = 0;
}

void TCommClient::AddServer(const std::string& host, std::uint16_t port) {
  // A lone entry with port 0 (the default placeholder, or a SetServer with port 0) is dropped so
  // it is never tried after the real servers.
  if (servers_.size() == 1 && servers_[0].Port == 0) servers_.clear();
  servers_.push_back(TServer{host, port});
  current_ = 0;
}

void TCommClient::SetCredentials(std::int32_t opCode, const std::string& password, std::int32_t stationNo) {
  opCode_ = opCode;
  password_ = password;
  stationNo_ = stationNo;
}

void TCommClient::Disconnect() {
  socket_.Close();
  SetLinkState(TLinkState::Down);
}

void TCommClient::SetLinkState(TLinkState state) {
  // The listener hears only real changes, so repeated Fail calls while already Down notify
  // nothing.
  if (state == linkState_) return;
  linkState_ = state;
  if (listener_) listener_(state);
}

void TCommClient::CheckLink(std::int32_t wait) {
  // A first server with port 0 means no address was set; the check is skipped silently rather than
  // failing.
  if (awaiting_ || servers_.front().Port == 0) return;
  try {
    EnsureConnected(DeadlineIn(wait));
  } catch (const Error&) {
    socket_.Close();
    SetLinkState(TLinkState::Down);
  }
}

// The reply tag is reset to 0 and the text is kept in reply_ as well, so ReplyData reads the
// failure text just as it reads a server's -1 reply.
void TCommClient::Fail(const std::string& text) {
  socket_.Close();
  SetLinkState(TLinkState::Down);
  status_ = -1;
  replyTag_ = 0;
  error_ = text;
  reply_ = text;
}

void TCommClient::SignOn(Deadline deadline) {
  TPack pack;
  TPackSection& s = pack.GetSection(0);
  s.SetRange(3, 1);
  s.AddField("l_op_code");
  s.AddField("vc_op_password");
  s.AddField("l_station_no");
  s.AddValue(opCode_);
  s.AddValue(password_);
  s.AddValue(stationNo_);
  FrameHeader h;
  h.kind = FrameKind::SignOn;
  // The sign-on draws from the same id counter as requests, so no two frames of one client share
  // an id.
  h.requestId = nextId_++;
  socket_.Send(h, pack.Bytes(), deadline);
  Frame reply;
  // Receive returns false when the deadline passes with no frame.
  if (!socket_.Receive(reply, deadline)) throw Error("签到超时");
  if (reply.header.kind != FrameKind::SignOnReply) throw Error("签到应答格式错误");
  // Status 0 accepts the sign-on; any other status is a refusal, whose reason is read from the
  // reply's error_info field, or a fixed text when the payload cannot be unpacked.
  if (reply.header.status == 0) return;
  std::string why;
  try {
    TUnpack u;
    u.Open(reply.payload.data(), static_cast<std::int64_t>(reply.payload.size()));
    why = u.GetSection(0).FieldByName("error_info").AsString();
  } catch (const Error&) {
    why = "服务器拒绝签到";
  }
  // This type, not a plain Error, tells EnsureConnected to stop walking the server list.
  throw SignOnRefused("签到失败: " + why);
}

void TCommClient::EnsureConnected(Deadline deadline) {
  // A link the server has ended is closed here so that the code below reconnects, instead of a
  // later send failing.
  if (socket_.IsOpen() && PeerClosed(socket_.Fd())) socket_.Close();  // connect and sign on again
  if (socket_.IsOpen()) return;
  if (servers_.front().Port == 0) throw Error("未设置服务器地址");
  SetLinkState(TLinkState::Reconnecting);
  // Every connect starts again at the first server; current_ is left on the server that connected,
  // or on the last one tried.
  for (current_ = 0;; ++current_) {
    try {
      ConnectTo(servers_[current_], deadline);
      SetLinkState(TLinkState::Connected);
      return;
    } catch (const SignOnRefused&) {
      throw;
    } catch (const Error&) {
      // Any other failure moves on to the next server; at the last server that server's error is
      // rethrown.
      if (current_ + 1 == servers_.size()) throw;  // the last server's reason stands
    }
  }
}

void TCommClient::ConnectTo(const TServer& server, Deadline deadline) {
  socket_ = FrameSocket::Connect(server.Host, server.Port, deadline, tls_);
  try {
    SignOn(deadline);
  } catch (...) {
    socket_.Close();
    throw;
  }
}

std::int32_t TCommClient::Connect(std::int32_t wait) {
  // An open link is dropped first, so Connect always connects and signs on afresh.
  socket_.Close();
  try {
    EnsureConnected(DeadlineIn(wait));
    error_.clear();
    return 0;
  } catch (const Error& e) {
    // The failure goes through Fail, so ErrorText and ReplyData both hold its text, and -1 is
    // returned.
    Fail(e.what());
    return -1;
  }
}

void TCommClient::Put(std::int16_t channel, std::int16_t functionNo, const void* data, std::int32_t size,
                      std::int32_t sendWait) {
  Put(channel, functionNo, 0, data, size, sendWait);
}

void TCommClient::Put(std::int16_t channel, std::int16_t functionNo, std::int32_t tag, const void* data,
                      std::int32_t size, std::int32_t sendWait) {
  // awaiting_ is set before anything can fail, so CheckLink stays idle until the matching Get,
  // even after a failed Put.
  putFailed_ = false;
  awaiting_ = true;
  // The id is taken before connecting, so a failed Put still uses one up, and a sign-on inside
  // EnsureConnected takes the id after it.
  lastId_ = nextId_++;
  try {
    // A negative size is reported the same way as a connection failure: status -1 on the next Get.
    if (size < 0) throw Error("请求数据长度非法");
    // One deadline covers connecting, signing on and sending.
    Deadline deadline = DeadlineIn(sendWait);
    EnsureConnected(deadline);
    FrameHeader h;
    h.kind = FrameKind::Request;
    h.requestId = lastId_;
    h.function = functionNo;
    h.tag = tag;
    h.channel = channel;
    socket_.Send(h, std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size)), deadline);
  } catch (const Error& e) {
    // putFailed_ lets Get report this failure at once instead of waiting on a closed socket.
    putFailed_ = true;
    Fail(e.what());
  }
}

void TCommClient::Get(std::int32_t wait) {
  // Cleared first, so CheckLink works again whatever Get's outcome.
  awaiting_ = false;
  if (putFailed_) {
    // The socket is already closed; Fail runs again with the Put's own text so the status, tag and
    // reply are reset.
    Fail(error_);
    return;
  }
  if (!socket_.IsOpen()) {
    Fail("通讯连接已断开");
    return;
  }
  Deadline deadline = DeadlineIn(wait);
  try {
    for (;;) {
      Frame frame;
      if (!socket_.Receive(frame, deadline)) {
        Fail("等待应答超时");
        return;
      }
      // Other frame kinds and replies to earlier ids (for example, a late answer to a timed-out
      // request) are skipped, all within the same deadline.
      if (frame.header.kind != FrameKind::Reply || frame.header.requestId != lastId_) continue;
      replyTag_ = frame.header.tag;
      status_ = frame.header.status;
      if (status_ == -1) {
        // A -1 payload is GBK text cut at its first zero byte (the whole payload when there is
        // none), then converted to UTF-8.
        std::string text = FromGbk(frame.payload.substr(0, frame.payload.find('\0')));
        error_ = text;
        reply_ = text;
      } else {
        error_.clear();
        // Any other payload is kept byte for byte, zero bytes included, and ReplySize counts them
        // all.
        reply_ = std::move(frame.payload);
      }
      return;
    }
  } catch (const Error& e) {
    // A receive error such as a broken connection closes the link and reports status -1.
    Fail(e.what());
  }
}

}  // namespace lum
