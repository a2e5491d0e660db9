// TLS for the frame stream: the configuration one side of a link shares
// between its sockets. FrameSocket::StartTls runs the handshake over an open
// socket; from then on the socket's frames travel encrypted, unchanged
// otherwise (see docs/protocol.md, "TLS").
#pragma once
#include <memory>
#include <string>

struct ssl_ctx_st;

namespace lum {

// One side's TLS settings: a server's certificate chain and key, or a
// client's trusted certificate authorities. A cheap, shareable handle; an
// empty context (the default) means plain TCP.
class TlsContext {
 public:
  TlsContext() = default;

  // A server presenting the certificate chain of `certFile` (PEM, leaf
  // first) with the private key of `keyFile`. Raises Error naming the file
  // when either cannot be read or they do not belong together.
  static TlsContext Server(const std::string& certFile, const std::string& keyFile);
  // A client that accepts only a server certificate issued by an authority
  // of `caFile` (PEM) and naming the host it connects to. Raises Error when
  // the file holds no certificate.
  static TlsContext Client(const std::string& caFile);

  bool IsSet() const { return ctx_ != nullptr; }
  bool IsServer() const { return server_; }
  ssl_ctx_st* Native() const { return ctx_.get(); }

 private:
  std::shared_ptr<ssl_ctx_st> ctx_;
  bool server_ = false;
};

}  // namespace lum
