// Shared set-up of the reference-data tests: a connection, a host context
// with the host's reference objects, and the requests sent, captured with
// their SQL texts.
#pragma once
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/comm_client.h"
#include "host/message_box.h"
#include "host/reference_set.h"
#include "host/request.h"
#include "module/refdata/singletons.h"
#include "module/server/host_context.h"
#include "protocol/packet.h"

namespace lum::testing {

struct SentRequest {
  std::int32_t functionNo = 0;
  std::vector<std::string> names;
  std::vector<std::string> values;
  // The "SqlStr" value, or "" when the request has none.
  std::string Sql() const {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == "SqlStr") return values[i];
    return {};
  }
};

// Points the module and the host objects at a server on `port`, records
// every request and every message box, and undoes all of it on destruction.
class RefdataHarness {
 public:
  RefdataHarness(std::uint16_t port, std::int32_t branchId = 0) {
    client.SetServer("127.0.0.1", port);
    client.SetCredentials(1001, "demo1001", 7);
    std::memset(&context, 0, sizeof context);
    context.ChannelNo = 1;
    context.TaggedChannelNo = 2;
    context.OpCode = 1001;
    SetHostOpPassword(context, "demo1001");
    context.StationNo = 7;
    context.BranchId = branchId;
    context.Version = 1;
    context.CommClient = &client;
    refs = std::make_unique<THostReferences>(context);
    refs->Attach(context);
    HostContext = &context;
    FreeModuleSingletons();
    previous_ = SetRequestObserver([this](std::int32_t functionNo, const TPack& request) {
      SentRequest r;
      r.functionNo = functionNo;
      TUnpack u;
      u.Open(request.Data(), request.Length());
      TUnpackSection& s = u.GetSection(0);
      for (int i = 0; i < s.ColCount(); ++i) {
        r.names.push_back(s.FieldName(i));
        r.values.push_back(s.RowCount() > 0 ? s.Value(0, i).AsString() : std::string());
      }
      sent.push_back(std::move(r));
    });
  }
  ~RefdataHarness() {
    SetRequestObserver(std::move(previous_));
    FreeModuleSingletons();
    HostContext = nullptr;
  }
  RefdataHarness(const RefdataHarness&) = delete;
  RefdataHarness& operator=(const RefdataHarness&) = delete;

  std::vector<std::string> SqlTexts() const {
    std::vector<std::string> out;
    for (const auto& r : sent) out.push_back(r.Sql());
    return out;
  }
  std::string LastSql() const { return sent.empty() ? std::string() : sent.back().Sql(); }

  TRecordingMessages messages;
  TCommClient client;
  THostContext context;
  std::unique_ptr<THostReferences> refs;
  std::vector<SentRequest> sent;

 private:
  RequestObserver previous_;
};

}  // namespace lum::testing
