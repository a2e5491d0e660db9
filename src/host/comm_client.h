// TCommClient: the workstation's one connection to the middleware.
//
// Put sends a request frame, Get waits for its reply; afterwards the caller
// reads the reply tag, status (-1 communication failure, 0 success, above 0
// business error), data and size. Waits are in seconds. For status -1 the
// reply data is a zero-terminated UTF-8 error text.
//
// The connection signs on once, as the operator, before its first request.
// Several servers may be given: each connect tries them in order and takes
// the next one when a server refuses the connection or the link fails before
// sign-on is answered (a refused sign-on is final). After a time-out or a
// broken connection the socket is closed; the next Put connects and signs on
// again with the kept credentials, through the same ordered list. Each Put carries a
// new request id and Get drops any reply with another id, so a late reply to
// an earlier request never answers a later one.
//
// The link's state (connected, reconnecting, down) is reported to one
// listener whenever it changes; CheckLink lets a caller find a link the
// server has closed, and bring it back, between requests.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocol/socket.h"

namespace lum {

class TCommClient {
 public:
  TCommClient() = default;
  TCommClient(const TCommClient&) = delete;
  TCommClient& operator=(const TCommClient&) = delete;

  // Where to connect; takes effect on the next connect. SetServer replaces
  // the list with one server, AddServer appends one to try after the others.
  void SetServer(const std::string& host, std::uint16_t port);
  void AddServer(const std::string& host, std::uint16_t port);
  // The server of the open connection (or of the last one tried).
  const std::string& Host() const { return servers_[current_].Host; }
  std::uint16_t Port() const { return servers_[current_].Port; }
  // Who signs on (password UTF-8); takes effect on the next connect.
  void SetCredentials(std::int32_t opCode, const std::string& password, std::int32_t stationNo);
  // TLS from the next connect on: every server must present a certificate
  // of the context's authorities naming the host it is reached by, before
  // the sign-on (and its password) is sent. An empty context: plain TCP.
  void SetTls(TlsContext tls) { tls_ = std::move(tls); }

  // Connects and signs on now, within `wait` seconds. Returns 0, -1 for a
  // communication failure or the refusal's status; ErrorText says why.
  std::int32_t Connect(std::int32_t wait);
  void Disconnect();
  bool IsConnected() const { return socket_.IsOpen(); }

  // Connected: signed on and open; Reconnecting: connecting again after the
  // link was lost or closed; Down: the last connect failed, or the link
  // failed and no connect was tried since.
  enum class TLinkState { Connected, Reconnecting, Down };
  TLinkState LinkState() const { return linkState_; }
  // Called with the new state on every change (no listener: nullptr).
  void SetLinkListener(std::function<void(TLinkState)> listener) { listener_ = std::move(listener); }
  // Between requests only (does nothing while a Put waits for its Get):
  // closes a link the server has ended, and connects and signs on again,
  // within `wait` seconds, when the link is not open. Leaves the last
  // reply, status and error text as they were.
  void CheckLink(std::int32_t wait);

  // Sends one request (untagged: tag 0). A failure to connect or send is
  // reported by the next Get as status -1.
  void Put(std::int16_t channel, std::int16_t functionNo, const void* data, std::int32_t size, std::int32_t sendWait);
  void Put(std::int16_t channel, std::int16_t functionNo, std::int32_t tag, const void* data, std::int32_t size,
           std::int32_t sendWait);
  // Waits up to `wait` seconds for the reply to the last Put.
  void Get(std::int32_t wait);

  std::int32_t ReplyTag() const { return replyTag_; }
  std::int32_t Status() const { return status_; }
  const char* ReplyData() const { return reply_.c_str(); }
  std::int32_t ReplySize() const { return static_cast<std::int32_t>(reply_.size()); }
  // The text of the last communication failure or sign-on refusal.
  const std::string& ErrorText() const { return error_; }

 private:
  struct TServer {
    std::string Host;
    std::uint16_t Port = 0;
  };

  void EnsureConnected(Deadline deadline);
  void ConnectTo(const TServer& server, Deadline deadline);
  void SignOn(Deadline deadline);
  void Fail(const std::string& text);
  void SetLinkState(TLinkState state);

  std::vector<TServer> servers_{TServer{"127.0.0.1", 0}};
  std::size_t current_ = 0;
  std::int32_t opCode_ = 0;
  std::string password_;
  std::int32_t stationNo_ = 0;
  TlsContext tls_;

  FrameSocket socket_;
  std::uint32_t nextId_ = 1;
  std::uint32_t lastId_ = 0;
  bool putFailed_ = false;
  bool awaiting_ = false;  // a Put waits for its Get
  std::string error_;
  TLinkState linkState_ = TLinkState::Down;
  std::function<void(TLinkState)> listener_;

  std::int32_t replyTag_ = 0;
  std::int32_t status_ = -1;
  std::string reply_;
};

}  // namespace lum
