// The lines of the server's log as JSON objects, one a line, for
// `middleware serve --log-format json`. They hold what the text lines hold
// and nothing more: never a password, a field value or an SQL text.
#pragma once
#include <cstdint>
#include <string>

namespace lum::mw {

// One answered request or sign-on.
struct RequestRecord {
  std::int32_t connection = 0;
  std::int32_t op = 0;
  std::string function;     // the function number, or "signon"
  int channel = -1;         // -1: none (a sign-on)
  int status = 0;
  std::string outcome;      // "ok", "business error" or "refused"
  double durationMs = 0;
  std::string note;         // the log's note of a failure; empty when none
  bool closed = false;      // the connection closes after the reply
};

// The record as one JSON object with time, level, connection, operator,
// function, channel, status, outcome, duration_ms and, when set, note and
// closed. Never throws.
std::string RequestJson(const RequestRecord& r);

// A text line of the log as one JSON object: a leading "YYYY-MM-DD HH:MM:SS"
// gives way to the present time, as in RequestJson; a following
// "conn=N op=N" its connection and operator, and the rest its message; the
// level is "warning" for a line that says WARNING, else "info". Never throws.
std::string TextLineJson(const std::string& line);

// The log's note for a failed request's error `message`: the kind of error
// and, for a field, its name; never a value or an SQL token, which may be a
// password typed into the wrong field. 6900 and 6901 notes begin "sql ".
std::string LogText(const std::string& message, std::int32_t function);

}  // namespace lum::mw
