/*
 * Helpers and a shared object for talking to branch counters: a gateway call relayed through
 * function 1007, the departments' entrust ways read once through SQL service 6900, and a daily
 * text log. TTbData's constructor fills EntrustWays with "department=way" strings, which
 * GetEntrustWay later matches by prefix. TbData builds the instance it returns on the first call.
 * Relay errors are rewritten by CleanGatewayError before being raised again. WriteLog passes
 * packets through MaskedPacket, so password fields are replaced before the bytes reach the file.
 */
#include "module/windows/cash/tb_data.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "host/comm_client.h"
#include "host/message_box.h"
#include "host/request.h"
#include "sqltexts/cash_texts.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "protocol/clock.h"
#include "protocol/constants.h"
#include "protocol/error.h"
#include "protocol/gbk.h"
#include "protocol/number.h"

namespace lum {
namespace {

// Code points of a UTF-8 text, each as its bytes.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: below 0x80 is one byte, 110xxxxx two, 1110xxxx three,
    // 11110xxx four. Any other byte counts as one, so a stray continuation byte still advances the
    // loop. A length that runs past the end is cut short by substr.
    const std::size_t n = c < 0x80 ? 1 : c >> 5 == 6 ? 2 : c >> 4 == 14 ? 3 : c >> 3 == 30 ? 4 : 1;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string Join(const std::vector<std::string>& parts, std::size_t from, std::size_t count) {
  std::string out;
  // The loop stops at the end of parts, so a count past the end takes what is there, and a from
  // past the end yields an empty string.
  for (std::size_t i = from; i < parts.size() && i < from + count; ++i) out += parts[i];
  return out;
}

// The local calendar date (YYYYMMDD) of a file's last change.
std::int32_t FileDate(const std::filesystem::path& path) {
  struct stat info {};
  // A file that cannot be stat'ed reads as 0.
  if (::stat(path.c_str(), &info) != 0) return 0;
  const std::time_t t = info.st_mtime;
  std::tm local{};
  localtime_r(&t, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets before packing the parts as
  // YYYYMMDD.
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

}  // namespace

std::string CleanGatewayError(const std::string& text) {
  std::string message = text;
  // The marker may sit anywhere in the text, but the cut always drops the first 8 code points of
  // the whole text and keeps at most 512 after them.
  if (message.find("A|net|N|") != std::string::npos) message = Join(Characters(message), 8, 512);
  const std::size_t over = message.find("|over[9999]");
  // This search runs on the already shortened text, so a marker beyond the kept part is not found.
  if (over != std::string::npos) message = message.substr(0, over + 1);
  // Length is counted in code points, not bytes, so 256 three-byte characters pass even though
  // they take 768 bytes.
  if (Characters(message).size() > 256) message = "出现同步错误，可能是前置机或查询组件未开！";
  return message;
}

std::string MaskGatewayLine(const std::string& line) {
  std::size_t start = 0;
  // start ends just after the seventh '|'. A line with fewer than seven is returned unchanged.
  for (int i = 0; i < 7; ++i) {
    start = line.find('|', start);
    if (start == std::string::npos) return line;
    ++start;
  }
  const std::size_t end = line.find('|', start);
  // For example, "a|b|c|d|e|f|g|secret|x" becomes "a|b|c|d|e|f|g|******|x". Without an eighth '|',
  // the rest of the line is replaced.
  return line.substr(0, start) + "******" + (end == std::string::npos ? "" : line.substr(end));
}

std::string MaskedPacket(const TPack& pack) {
  // The first section is decoded and a one-row copy is built with the same field names. Only row 0
  // is carried over, and a section without rows gives empty values.
  TUnpack u(true);
  u.Open(pack.Data(), pack.Length());
  TUnpackSection& s = u.GetSection(0);
  TPack masked(true);
  TPackSection& m = masked.GetSection(0);
  m.SetRange(s.ColCount(), 1);
  for (int c = 0; c < s.ColCount(); ++c) m.AddField(s.FieldName(c));
  for (int c = 0; c < s.ColCount(); ++c) {
    const std::string name = s.FieldName(c);
    // Names must match exactly; other spellings are copied as they are.
    if (name == "password" || name == "vc_op_password")
      m.AddValue("******");
    else
      m.AddValue(s.RowCount() > 0 ? s.Value(0, c).AsString() : std::string());
  }
  return std::string(masked.Bytes());
}

TTbData::TTbData() {
  try {
    TPack pack(true);
    TPackSection& p = pack.GetSection(0);
    p.SetRange(1, 1);
    p.AddField("SqlStr");
    p.AddValue(DepartmentEntrustWaysSql());
    // An Error raised after some rows were read keeps the entries already added, since the catch
    // only shows the message.
    auto reply = Exchange(0, 6900, pack, kOrdinaryWait, ReplyKind::SqlService);
    TUnpackSection& s = reply->GetSection(0);
    for (s.First(); !s.Eof(); s.Next()) {
      // The way defaults to "4" when the reply has no c_entrust_way column, the same default
      // GetEntrustWay gives an unlisted department.
      std::string way = "4";
      if (s.HasField("c_entrust_way")) way = s.FieldByName("c_entrust_way").AsString();
      EntrustWays.push_back(s.FieldByName("l_department_no").AsString() + "=" + way);
    }
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
}

std::string TTbData::GetEntrustWay(std::int32_t department) const {
  const std::string key = std::to_string(department) + "=";
  for (const std::string& entry : EntrustWays)
    if (entry.rfind(key, 0) == 0) return entry.substr(key.size());
  return "4";
}

bool TTbData::Call1007(const std::string& address, std::int32_t, const std::string& request,
                       std::string& response) {
  try {
    TPack pack(true);
    TPackSection& p = pack.GetSection(0);
    p.SetRange(3, 1);
    p.AddField("version");
    p.AddField("Address");
    p.AddField("Request");
    p.AddValue(1);
    p.AddValue(address);
    p.AddValue(request);
    // true is the only value returned. Any Error from the exchange or from reading Response is
    // raised again with the cleaned text.
    auto reply = Exchange(kChannelNo, 1007, pack, kGatewayWait, ReplyKind::BusinessFunction);
    response = reply->GetSection(0).FieldByName("Response").AsString();
    return true;
  } catch (const Error& e) {
    throw Error(CleanGatewayError(e.what()));
  }
}

void TTbData::WriteLog(const std::string& title, const std::string& data, const TPack* pack) {
  const std::filesystem::path path(LogPath);
  std::error_code ignored;
  // A log last changed before today is truncated before this entry, and a missing file is created
  // by append. Either way, the file holds only entries written on its current day.
  const bool stale = std::filesystem::exists(path, ignored) && FileDate(path) < TodayInt();
  std::ofstream out(path, stale ? std::ios::binary | std::ios::trunc : std::ios::binary | std::ios::app);
  if (!out) throw Error("无法写入日志文件" + LogPath);
  // The file is GBK, as the packets it holds.
  out << ToGbk(title) << ":\r\n" << (pack != nullptr ? MaskedPacket(*pack) : ToGbk(data)) << "\r\n";
  // The stream is checked again after the write, so a failed write also raises.
  if (!out) throw Error("无法写入日志文件" + LogPath);
}

TTbData& TbData() {
  static std::unique_ptr<TTbData> shared;
  // The constructor's query runs on the first call, so the first caller bears its wait and any
  // error box.
  if (!shared) shared = std::make_unique<TTbData>();
  return *shared;
}

}  // namespace lum
