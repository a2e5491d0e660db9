// One request over a signed-on TCommClient, for tests: the fields go out in
// the order given as one row of text values; the answer comes back decoded.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/comm_client.h"
#include "protocol/packet.h"

namespace lum::testing {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Answer {
  std::int32_t status = 0;
  std::unique_ptr<TUnpack> reply;  // null for status -1
  std::string text;                // error_info, or the connection's text for -1
  std::int64_t number = 0;         // error_no when the refusal carries one
  // A field of the first row ("" when the reply lacks it or has no row).
  std::string Get(const std::string& name) const {
    if (!reply) return "";
    auto& s = reply->GetSection(0);
    if (!s.HasField(name) || s.RowCount() == 0) return "";
    return s.FieldByName(name).AsString();
  }
};

// Sends function `fn` on `channel` with `fields` and waits up to 20 s.
inline Answer Send(TCommClient& c, std::int16_t channel, std::int16_t fn, const Fields& fields) {
  TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(static_cast<int>(fields.size()), 1);
  for (const auto& f : fields) s.AddField(f.first);
  for (const auto& f : fields) s.AddValue(f.second);
  c.Put(channel, fn, p.Data(), p.Length(), 5);
  c.Get(20);
  Answer a;
  a.status = c.Status();
  if (a.status == -1) {
    a.text = c.ReplyData();
    return a;
  }
  a.reply = std::make_unique<TUnpack>();
  a.reply->Open(c.ReplyData(), c.ReplySize());
  if (a.status > 0) {
    auto& r = a.reply->GetSection(0);
    a.text = r.FieldByName(std::string("error_info")).AsString();
    if (r.HasField("error_no")) a.number = r.FieldByName(std::string("error_no")).AsInteger();
  }
  return a;
}

}  // namespace lum::testing
