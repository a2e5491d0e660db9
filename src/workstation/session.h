// The signed-on session of the workstation: the one connection, the host
// context record the module reads and the host-owned reference objects.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/comm_client.h"
#include "host/host_context.h"
#include "workstation/options.h"

namespace lum {

class THostReferences;

class TSession {
 public:
  TSession();
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // Connects to the first of `servers` that takes the connection (in order;
  // a reconnect after a lost link walks the list again) and signs on as
  // `opCode`; on success fills the host context record (operator, password,
  // station, channels, branch, version, connection, reference objects) and
  // returns "". On failure returns the reason and leaves the session signed
  // off.
  std::string SignOn(const std::vector<TServerAddress>& servers, std::int32_t opCode, const std::string& password,
                     std::int32_t stationNo);
  std::string SignOn(const TServerAddress& server, std::int32_t opCode, const std::string& password,
                     std::int32_t stationNo) {
    return SignOn(std::vector<TServerAddress>{server}, opCode, password, stationNo);
  }
  bool SignedOn() const { return references_ != nullptr; }
  // Closes the connection and forgets the operator: the host context record
  // (password included) is zeroed, the reference objects and their caches
  // are freed, the connection keeps no credentials and the status texts are
  // cleared. A session signed off already stays so.
  void SignOff();
  // The CA file (PEM) of the middlewares' certificates from the next
  // sign-on on: with one, every server of the list is reached over TLS and
  // must present a certificate of its authorities naming the host it is
  // reached by, before the password is sent; "" means plain TCP.
  void SetTlsCa(std::string caFile) { tlsCa_ = std::move(caFile); }

  THostContext& Context() { return context_; }
  // The one connection (its link state for the status bar).
  TCommClient& Client() { return client_; }
  // The middleware of the current connection.
  TServerAddress Server() const { return {client_.Host(), client_.Port()}; }
  // A second connection to that middleware, which signs on as the same
  // operator (password, station, CA file) at its first request: for reads
  // made in a worker thread, which must neither wait for nor hold the one
  // connection. It keeps the password while it lives: its owner frees it
  // before the sign-off. Raises Error when signed off or when the CA file
  // cannot be read.
  std::unique_ptr<TCommClient> NewCompanionClient() const;
  // What the status bar shows; read at sign-on.
  const std::string& OperatorName() const { return operatorName_; }
  const std::string& BranchName() const { return branchName_; }
  std::int32_t BusinessDate() const { return businessDate_; }

 private:
  std::string tlsCa_;
  TCommClient client_;
  THostContext context_;
  std::unique_ptr<THostReferences> references_;
  std::string operatorName_;
  std::string branchName_;
  std::int32_t businessDate_ = 0;
};

}  // namespace lum
