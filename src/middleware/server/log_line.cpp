/*
 * Turns the server's log output into one-line JSON objects, and turns error messages into short
 * notes that name only the kind of error. RequestJson builds an object from a RequestRecord.
 * TextLineJson reparses a finished text line: it replaces the leading timestamp with the present
 * time from IsoNow and lifts a "conn= op=" prefix into fields. LogText matches a message first by
 * prefix against a table of field errors, then by substring against a table of kinds, and falls
 * back to "error". Nothing here keeps state between calls, and every text value placed in the JSON
 * passes through JsonQuoted.
 */
#include "middleware/server/log_line.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "protocol/json.h"

namespace lum::mw {
namespace {

// Local time in ISO 8601 with its offset, to the millisecond.
std::string IsoNow() {
  // Wall-clock time rather than a monotonic clock, since the value is printed as a time of day.
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  // localtime_r fills the caller's `tm` instead of the shared static buffer that localtime uses.
  localtime_r(&ts.tv_sec, &tm);
  char day[32], zone[8];
  std::strftime(day, sizeof day, "%Y-%m-%dT%H:%M:%S", &tm);
  // %z gives the offset as +hhmm, for example +0800.
  std::strftime(zone, sizeof zone, "%z", &tm);
  char out[64];
  // Milliseconds come from the nanoseconds, and a colon is put into the offset. For example,
  // 09:05:03 with 123456789 ns in zone "+0800" prints as "...T09:05:03.123+08:00".
  std::snprintf(out, sizeof out, "%s.%03ld%.3s:%.2s", day, ts.tv_nsec / 1000000, zone, zone + 3);
  return out;
}

bool Digits(const std::string& s, std::size_t from, std::size_t count) {
  // The length is checked first, so the loop never reads past the end.
  if (s.size() < from + count) return false;
  for (std::size_t i = from; i < from + count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Takes the number after `key` at the start of `rest`, and the blank after it.
bool TakeNumber(std::string& rest, const std::string& key, std::string& number) {
  // rfind at position 0 only tests whether `rest` starts with `key`.
  if (rest.rfind(key, 0) != 0) return false;
  std::size_t end = key.size();
  // One leading minus is allowed, so "op=-1" yields "-1".
  if (end < rest.size() && rest[end] == '-') ++end;
  while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end]))) ++end;
  // Fails when neither a minus nor a digit follows the key; `rest` is then left as it was.
  if (end == key.size()) return false;
  number = rest.substr(key.size(), end - key.size());
  // Drops the key, the number and at most one blank after them. For example, "conn=3 op=7 msg"
  // becomes "op=7 msg" after the first call.
  rest.erase(0, end < rest.size() && rest[end] == ' ' ? end + 1 : end);
  return true;
}

}  // namespace

std::string RequestJson(const RequestRecord& r) {
  // "ok" and "business error" both log as info; any other outcome, such as "refused", logs as
  // warning.
  const bool ok = r.outcome == "ok" || r.outcome == "business error";
  char duration[32];
  // Two decimals, so 3.14159 ms prints as 3.14.
  std::snprintf(duration, sizeof duration, "%.2f", r.durationMs);
  // Numbers go in unquoted; each text goes through JsonQuoted.
  std::string out = "{\"time\":" + JsonQuoted(IsoNow()) + ",\"level\":" + JsonQuoted(ok ? "info" : "warning") +
                    ",\"connection\":" + std::to_string(r.connection) + ",\"operator\":" + std::to_string(r.op) +
                    ",\"function\":" + JsonQuoted(r.function);
  // A negative channel, as the sign-on's -1, leaves the key out.
  if (r.channel >= 0) out += ",\"channel\":" + std::to_string(r.channel);
  out += ",\"status\":" + std::to_string(r.status) + ",\"outcome\":" + JsonQuoted(r.outcome) +
         ",\"duration_ms\":" + duration;
  // note and closed appear only when set, so an ordinary request's object ends at duration_ms.
  if (!r.note.empty()) out += ",\"note\":" + JsonQuoted(r.note);
  if (r.closed) out += ",\"closed\":true";
  return out + "}";
}

std::string TextLineJson(const std::string& line) {
  std::string rest = line;
  // "YYYY-MM-DD HH:MM:SS " as the server's text lines begin: the line is
  // written as it is made, so the present time stands for it, in the form of
  // the request records.
  if (Digits(rest, 0, 4) && rest.size() > 19 && rest[4] == '-' && rest[10] == ' ' && rest[13] == ':' &&
      rest[19] == ' ')
    rest.erase(0, 20);
  // WARNING is looked for in the whole original line, not just the part left after the timestamp.
  std::string out = "{\"time\":" + JsonQuoted(IsoNow()) + ",\"level\":" +
                    JsonQuoted(line.find("WARNING") != std::string::npos ? "warning" : "info");
  std::string conn, op;
  // Parsing runs on a copy, so a line with conn= but no following op= keeps its whole text in the
  // message.
  std::string probe = rest;
  if (TakeNumber(probe, "conn=", conn) && TakeNumber(probe, "op=", op)) {
    // conn and op are inserted unquoted; TakeNumber lets only an optional minus and digits into
    // them.
    out += ",\"connection\":" + conn + ",\"operator\":" + op;
    rest = probe;
  }
  return out + ",\"message\":" + JsonQuoted(rest) + "}";
}

// Only table entries and a field name of at most 40 letters, digits or underscores can reach the
// note; no other byte of the message is copied.
std::string LogText(const std::string& message, std::int32_t function) {
  // Reads the name at the start of `rest`, stopping at the first other character or at 40. It
  // returns "?" when the first character already stops it.
  auto fieldName = [](const std::string& rest) {
    std::string name;
    for (char c : rest) {
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_') || name.size() >= 40) break;
      name += c;
    }
    return name.empty() ? std::string("?") : name;
  };
  struct Field {
    const char* prefix;
    const char* marker;  // after the name; empty when the name ends the message
    const char* kind;
  };
  static const Field fields[] = {
      {"字段 ", " 的值不是整数", "not an integer"},
      {"字段 ", " 的值不是数字", "not a number"},
      {"找不到列 ", "", "missing"},
      {"没有当前记录: ", "", "has no row"},
  };
  for (const Field& f : fields) {
    if (message.rfind(f.prefix, 0) != 0) continue;
    const std::string rest = message.substr(std::strlen(f.prefix));
    // An empty marker accepts any rest. A message that has the prefix but not the marker falls
    // through to the next row, and finally to the substring table.
    if (*f.marker != '\0' && rest.find(f.marker) == std::string::npos) continue;
    return std::string("field ") + fieldName(rest) + " " + f.kind;
  }
  struct Kind {
    const char* contains;
    const char* kind;
  };
  // The first row whose text occurs anywhere in the message wins. A message containing both
  // "Conversion failed" and "overflow" is therefore noted as a conversion error.
  static const Kind kinds[] = {
      {"Incorrect syntax", "syntax error"},
      {"nested too deeply", "nested too deeply"},
      {"Refused: the object", "object outside the allow-list"},
      {"Refused: the text", "stacked or commented text"},
      {"Must declare", "undeclared variable"},
      {"not a recognized built-in function", "unknown function"},
      {"function requires", "wrong number of arguments"},
      {"no such table", "unknown table"},
      {"no such column", "unknown column"},
      {"constraint failed", "constraint violated"},
      {"Conversion failed", "conversion error"},
      {"overflow", "arithmetic overflow"},
      {"database is locked", "database busy"},
      {"通讯帧格式错误", "malformed frame"},
      {"数据包", "malformed packet"},
  };
  // Functions 6900 and 6901 get "sql " before every note from here on, the fallback included;
  // field notes above return before this and never get it.
  const std::string area = (function == 6900 || function == 6901) ? "sql " : "";
  for (const Kind& k : kinds) {
    if (message.find(k.contains) != std::string::npos) return area + k.kind;
  }
  return area + "error";
}

}  // namespace lum::mw
