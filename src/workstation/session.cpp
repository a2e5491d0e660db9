/*
 * Owns the workstation's one connection and the host context record that the module reads. SignOn
 * first signs off, then sets the password and TLS, connects through the server list and fills the
 * context. It then reads the operator's branch and name, and last creates and attaches the
 * reference objects, whose presence is what SignedOn tests. SignOff undoes each of these steps and
 * zeroes the record. NewCompanionClient builds a fresh client with the current server, credentials
 * and CA file.
 */
#include "workstation/session.h"

#include <cstring>

#include "host/reference_set.h"
#include "host/request.h"
#include "protocol/constants.h"
#include "protocol/error.h"
#include "sqltexts/host_texts.h"

namespace lum {
namespace {

constexpr std::int32_t kSignOnWait = 10;

}  // namespace

// The record is zeroed byte by byte, so every field is zero before the first sign-on.
TSession::TSession() { std::memset(&context_, 0, sizeof context_); }

TSession::~TSession() { SignOff(); }

void TSession::SignOff() {
  // Detach is called only when reference objects exist, and before they are freed.
  if (references_) THostReferences::Detach(context_);
  references_.reset();
  client_.Disconnect();
  client_.SetCredentials(0, std::string(), 0);
  std::memset(&context_, 0, sizeof context_);
  operatorName_.clear();
  branchName_.clear();
  businessDate_ = 0;
}

std::unique_ptr<TCommClient> TSession::NewCompanionClient() const {
  if (!SignedOn()) throw Error("未签到");
  auto client = std::make_unique<TCommClient>();
  // An empty CA path gives a default TlsContext, meaning plain TCP; a CA file that cannot be read
  // raises Error here.
  client->SetTls(tlsCa_.empty() ? TlsContext{} : TlsContext::Client(tlsCa_));
  client->SetServer(client_.Host(), client_.Port());
  client->SetCredentials(context_.OpCode, HostOpPassword(context_), context_.StationNo);
  return client;
}

std::string TSession::SignOn(const std::vector<TServerAddress>& servers, std::int32_t opCode, const std::string& password,
                             std::int32_t stationNo) {
  // Signing off first means a failed attempt never leaves the previous operator's connection or
  // password behind.
  SignOff();
  try {
    SetHostOpPassword(context_, password);
    // Errors from storing the password or reading the CA file are returned as the reason before
    // any connection is tried.
    client_.SetTls(tlsCa_.empty() ? TlsContext{} : TlsContext::Client(tlsCa_));
  } catch (const Error& e) {
    return e.what();
  }
  if (servers.empty()) return "未设置服务器地址";
  client_.SetServer(servers.front().Host, servers.front().Port);
  for (std::size_t i = 1; i < servers.size(); ++i) client_.AddServer(servers[i].Host, servers[i].Port);
  client_.SetCredentials(opCode, password, stationNo);
  // On failure the reason is copied before SignOff, because SignOff disconnects and clears the
  // client.
  if (client_.Connect(kSignOnWait) != 0) {
    std::string reason = client_.ErrorText().empty() ? "签到失败" : client_.ErrorText();
    SignOff();
    return reason;
  }
  context_.ChannelNo = static_cast<std::uint16_t>(kChannelNo);
  context_.TaggedChannelNo = static_cast<std::uint16_t>(kTaggedChannelNo);
  context_.OpCode = static_cast<std::int16_t>(opCode);
  context_.CommClient = &client_;
  context_.StationNo = stationNo;
  context_.Version = kVersion;
  try {
    auto reply = SqlQueryOn(client_, SignOnOperatorQuery(opCode));
    TUnpackSection& row = reply->GetSection(0);
    if (!row.Eof()) {
      context_.BranchId = static_cast<std::int32_t>(row.FieldByName("l_branch_id").AsInteger());
      operatorName_ = row.FieldByName("vc_op_name").AsString();
    }
  } catch (const Error& e) {
    std::string reason = std::string("读取操作员信息出错：") + e.what();
    SignOff();
    return reason;
  }
  // Setting references_ is what makes SignedOn true, so it happens only after both the connection
  // and the operator read have succeeded.
  references_ = std::make_unique<THostReferences>(context_);
  references_->Attach(context_);
  references_->Branches.LoadBranches();
  branchName_.clear();
  // When the operator's branch is not among the loaded branches, the branch name stays empty.
  for (const TBranchRec& branch : references_->Branches.Items)
    if (branch.l_branch_id == context_.BranchId) branchName_ = branch.vc_branch_name;
  businessDate_ = references_->SystemInfo.GetInitDate();
  return {};
}

}  // namespace lum
