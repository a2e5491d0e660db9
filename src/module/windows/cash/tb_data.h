// The table-data gateway to the branch counters: the departments' entrust
// ways, the relay of one text line through function 1007, and the day's log
// "TbData.log" of what was sent and received. Passwords never reach the log:
// packet fields "password" and "vc_op_password" and field 7 of a gateway
// line are written as "******".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/packet.h"

namespace lum {

class TTbData {
 public:
  // Loads the departments' entrust ways (a failure is shown in an error box;
  // the list keeps what was read).
  TTbData();

  // The entrust way of department `department`, "4" when it is not listed.
  std::string GetEntrustWay(std::int32_t department) const;
  // Relays `request` to the counter at `address` (function 1007, reply wait
  // 70 s; `wait` is not used) and puts the counter's answer into `response`.
  // Raises Error with the cleaned text (CleanGatewayError) on any failure.
  bool Call1007(const std::string& address, std::int32_t wait, const std::string& request, std::string& response);
  // Appends one entry to the log: `title` + ":" CR LF, the bytes, CR LF.
  // With `pack`, its first row in packet form with the passwords masked;
  // otherwise `data`. Raises Error when the file cannot be written.
  void WriteLog(const std::string& title, const std::string& data, const TPack* pack = nullptr);

  // The log file; "TbData.log" in the working directory.
  std::string LogPath = "TbData.log";
  // Unused, kept as the gateway has always carried them.
  bool Flag1 = false;
  bool Flag2 = false;
  // "l_department_no=c_entrust_way" per department.
  std::vector<std::string> EntrustWays;
};

// The shared gateway, created on first use.
TTbData& TbData();

// The text a relay error reaches the caller with: after "A|net|N|" only the
// text from its ninth character on (at most 512 characters), cut after the
// "|" of a following "|over[9999]"; longer than 256 characters reads
// "出现同步错误，可能是前置机或查询组件未开！".
std::string CleanGatewayError(const std::string& text);
// A gateway line with its field 7 (the password) shown as "******".
std::string MaskGatewayLine(const std::string& line);
// The bytes of the first row of an encoded packet with every "password" and
// "vc_op_password" value replaced by "******".
std::string MaskedPacket(const TPack& pack);

}  // namespace lum
