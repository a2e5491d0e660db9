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

// Waits up to 20 s for the answer to the request just put and decodes it.
inline Answer Await(TCommClient& c) {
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

// Sends the packet on `channel` as function `fn`, waits up to 20 s and
// decodes the answer.
inline Answer Exchange(TCommClient& c, std::int16_t channel, std::int16_t fn, TPack& p) {
  c.Put(channel, fn, p.Data(), p.Length(), 5);
  return Await(c);
}

// Sends function `fn` on `channel` with `fields` and waits up to 20 s.
inline Answer Send(TCommClient& c, std::int16_t channel, std::int16_t fn, const Fields& fields) {
  TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(static_cast<int>(fields.size()), 1);
  for (const auto& f : fields) s.AddField(f.first);
  for (const auto& f : fields) s.AddValue(f.second);
  return Exchange(c, channel, fn, p);
}

// Sends business function `fn` on channel 1 with one request row per element
// of `rows` (every row has the same fields), each with the business header of
// operator `op` and password `pw` first.
inline Answer SendRows(TCommClient& c, std::int16_t fn, const std::vector<Fields>& rows, std::int32_t op = 1001,
                       const std::string& pw = "demo1001") {
  const Fields header = {{"version", "1"}, {"l_op_code", std::to_string(op)}, {"vc_op_password", pw},
                         {"l_station_no", "1"}};
  TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(static_cast<int>(header.size() + rows.front().size()), static_cast<int>(rows.size()));
  for (const auto& f : header) s.AddField(f.first);
  for (const auto& f : rows.front()) s.AddField(f.first);
  for (const auto& row : rows) {
    for (const auto& f : header) s.AddValue(f.second);
    for (const auto& f : row) s.AddValue(f.second);
  }
  return Exchange(c, 1, fn, p);
}

}  // namespace lum::testing
