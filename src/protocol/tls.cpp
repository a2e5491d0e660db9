#include "tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "error.h"

namespace lum {
namespace {

// OpenSSL's reason for the last failure, and clears the queue.
std::string LastReason() {
  std::string reason = "unknown reason";
  if (unsigned long code = ERR_get_error(); code != 0) {
    const char* why = ERR_reason_error_string(code);
    if (why != nullptr) reason = why;
  }
  ERR_clear_error();
  return reason;
}

// A context of TLS 1.2 or later with the settings both sides share: frames
// are length-prefixed, so a peer that closes without TLS's closing alert
// cannot cut one short unnoticed, and reads see it as an ordinary close.
std::shared_ptr<ssl_ctx_st> NewContext(bool server) {
  ERR_clear_error();
  SSL_CTX* ctx = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
  if (ctx == nullptr) throw Error("TLS: " + LastReason());
  std::shared_ptr<ssl_ctx_st> owned(ctx, SSL_CTX_free);
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return owned;
}

}  // namespace

TlsContext TlsContext::Server(const std::string& certFile, const std::string& keyFile) {
  TlsContext tls;
  tls.ctx_ = NewContext(true);
  tls.server_ = true;
  SSL_CTX* ctx = tls.ctx_.get();
  if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1)
    throw Error("TLS: 无法读取证书 " + certFile + ": " + LastReason());
  if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
    throw Error("TLS: 无法读取私钥 " + keyFile + ": " + LastReason());
  if (SSL_CTX_check_private_key(ctx) != 1)
    throw Error("TLS: 私钥 " + keyFile + " 与证书 " + certFile + " 不匹配");
  // No session tickets or cache: each connection runs its own handshake.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_num_tickets(ctx, 0);
  return tls;
}

TlsContext TlsContext::Client(const std::string& caFile) {
  TlsContext tls;
  tls.ctx_ = NewContext(false);
  SSL_CTX* ctx = tls.ctx_.get();
  if (SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) != 1)
    throw Error("TLS: 无法读取CA证书 " + caFile + ": " + LastReason());
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  return tls;
}

}  // namespace lum
