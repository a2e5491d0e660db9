// The packets of the server's replies: rows, the empty answer and a
// refusal.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "middleware/server/server.h"
#include "protocol/error.h"
#include "protocol/packet.h"

namespace lum::mw {

std::string EncodeRows(const std::vector<std::string>& columns,
                       const std::vector<std::vector<std::optional<std::string>>>& rows) {
  // With no columns the reply is the empty answer. Otherwise each row must hold columns.size()
  // values, written row by row, with a missing value sent as an empty view.
  if (columns.empty()) return EncodeEmpty();
  TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(static_cast<int>(columns.size()), static_cast<int>(rows.size()));
  for (const auto& c : columns) s.AddField(c);
  for (const auto& row : rows)
    for (const auto& v : row) s.AddValue(v ? std::string_view(*v) : std::string_view());
  return std::string(p.Bytes());
}

std::string EncodeEmpty() {
  TPack p;
  // The empty answer is a single error_info column with no rows.
  p.GetSection(0).SetRange(1, 0);
  p.GetSection(0).AddField("error_info");
  return std::string(p.Bytes());
}

std::string EncodeError(const std::string& info, std::int32_t number) {
  TPack p;
  auto& s = p.GetSection(0);
  s.SetRange(2, 1);
  s.AddField("error_info");
  s.AddField("error_no");
  try {
    s.AddValue(info);
  } catch (const Error&) {
    s.AddValue("服务器错误信息无法编码");
  }
  s.AddValue(number);
  return std::string(p.Bytes());
}

}  // namespace lum::mw
