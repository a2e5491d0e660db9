// SQL functions that the translated texts call, with Transact-SQL semantics.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "middleware/tsql/lexer.h"
#include "middleware/tsql/session.h"
#include "middleware/tsql/sqlite_backend.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "protocol/gbk.h"
#include "protocol/number.h"

namespace lum::tsql {
namespace {

// Renders any SQLite value as text: integers in decimal, reals through FormatNumber, NULL as the
// empty string, and text or blob as their bytes. Callers that must tell NULL from empty test the
// type first.
std::string Text(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return std::to_string(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return FormatNumber(sqlite3_value_double(v));
    case SQLITE_NULL: return {};
    default: {
      const unsigned char* p = sqlite3_value_text(v);
      // A null text pointer gives an empty string instead of reading a length for it.
      return std::string(reinterpret_cast<const char*>(p), p ? sqlite3_value_bytes(v) : 0);
    }
  }
}

// Only values stored as integer or real count; numeric-looking text is not numeric here.
bool IsNumeric(sqlite3_value* v) {
  const int t = sqlite3_value_type(v);
  return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}

void ResultText(sqlite3_context* ctx, const std::string& s) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be destroyed as soon as this
  // returns.
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Number of UTF-8 characters in s[0, bytes).
std::size_t CharCount(const std::string& s, std::size_t bytes) {
  // Counts lead bytes, that is, every byte whose top two bits are not 10. "aé" (3 bytes) counted
  // to 3 gives 2; a `bytes` past the end of the string is clamped.
  std::size_t n = 0;
  for (std::size_t i = 0; i < bytes && i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Byte offset of character `index` (0-based) in s, or s.size().
std::size_t ByteOfChar(const std::string& s, std::size_t index) {
  // Walks lead bytes: in "aéb" index 2 gives byte 3. An index past the last character gives
  // s.size(), which callers use to mean the end of the text.
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == index) return i;
      ++n;
    }
  }
  return s.size();
}

// text + text concatenates; otherwise both are numbers and add (text converted).
void AddFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* a = argv[0];
  sqlite3_value* b = argv[1];
  // NULL on either side wins before any type test.
  if (sqlite3_value_type(a) == SQLITE_NULL || sqlite3_value_type(b) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  // Two texts (or blobs) concatenate. If only one side is a number, the text side must convert, so
  // '12' + 3 gives 15.
  if (!IsNumeric(a) && !IsNumeric(b)) {
    ResultText(ctx, Text(a) + Text(b));
    return;
  }
  struct Num {
    bool integer;
    std::int64_t i;
    double d;
  };
  // Converts one operand. Stored numbers pass through. Text without '.', 'e' or 'E' tries
  // ParseInteger first, so '12' stays an integer; anything else tries ParseDouble. nullopt means
  // neither parser accepted it.
  auto number = [](sqlite3_value* v) -> std::optional<Num> {
    if (sqlite3_value_type(v) == SQLITE_INTEGER) return Num{true, sqlite3_value_int64(v), 0};
    if (sqlite3_value_type(v) == SQLITE_FLOAT) return Num{false, 0, sqlite3_value_double(v)};
    const std::string s = Text(v);
    if (s.find_first_of(".eE") == std::string::npos) {
      if (auto i = ParseInteger(s)) return Num{true, *i, 0};
    }
    if (auto d = ParseDouble(s)) return Num{false, 0, *d};
    return std::nullopt;
  };
  const auto x = number(a);
  const auto y = number(b);
  if (!x || !y) {
    sqlite3_result_error(ctx, "Conversion failed when converting a character value to a number", -1);
    return;
  }
  if (x->integer && y->integer) {
    std::int64_t sum = 0;
    // Integer sums stay integers unless they overflow int64; control then falls through to the
    // real sum below, so 9223372036854775807 + 1 gives about 9.223372036854776e18.
    if (!__builtin_add_overflow(x->i, y->i, &sum)) {
      sqlite3_result_int64(ctx, sum);
      return;
    }
  }
  // Any real operand makes the sum real.
  const double dx = x->integer ? static_cast<double>(x->i) : x->d;
  const double dy = y->integer ? static_cast<double>(y->i) : y->d;
  sqlite3_result_double(ctx, dx + dy);
}

// charindex(needle, haystack [, start]): 1-based character position, 0 when
// absent or when the needle is empty; NULL when either is NULL. Case-sensitive.
void CharindexFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  // Both operands are taken as text, so charindex(1, 'a1') finds '1' at 2.
  const std::string needle = Text(argv[0]);
  const std::string haystack = Text(argv[1]);
  std::int64_t start = 1;
  // A NULL start keeps the default 1. A start of 0 or below also searches from the first
  // character.
  if (argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL) start = sqlite3_value_int64(argv[2]);
  if (needle.empty()) {
    sqlite3_result_int64(ctx, 0);
    return;
  }
  // The search is byte-wise from the byte of the start character, and the byte hit is turned back
  // into a character position: 'b' in 'aéb' sits at byte 3, and CharCount gives 2, so the result
  // is 3. A start past the end gives from = size, where a non-empty needle is never found, so the
  // result is 0.
  const std::size_t from = ByteOfChar(haystack, start > 1 ? static_cast<std::size_t>(start - 1) : 0);
  const std::size_t at = haystack.find(needle, from);
  sqlite3_result_int64(ctx, at == std::string::npos ? 0 : static_cast<std::int64_t>(CharCount(haystack, at) + 1));
}

// Days since 1970-01-01 of a civil date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so the leap day falls at the end of the computed year and January and
  // February belong to the year before. For 1970-01-01: y=1969, era 4, yoe 369, doy 306, doe
  // 135080, and 4*146097+135080-719468 = 0.
  y -= m <= 2;
  // Floor division for negative years, so each era stays a 400-year block of 146097 days.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // (153*m'+2)/5 gives the days before month m' of a March-based year; January is m'=10, which
  // gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A parsed date and time in whole seconds; ReadDateTime drops any fraction.
struct DateTime {
  int year, month, day, hour, minute, second;
};

// Reads exactly `count` decimal digits from `at` into *out. It returns false when the string is
// too short or a character is not a digit, and *out is then left as it was.
bool Digits(const std::string& s, std::size_t at, std::size_t count, int* out) {
  if (at + count > s.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

// Reads YYYYMMDD (integer or text), 'YYYY-MM-DD', 'YYYY/MM/DD', each
// optionally followed by ' HH:MM[:SS[.fff]]'.
std::optional<DateTime> ReadDateTime(sqlite3_value* v) {
  // The time fields stay at midnight when the input holds only a date.
  DateTime t{0, 0, 0, 0, 0, 0};
  std::string s;
  // A number must be a whole value in 10000101..99991231, so that its decimal digits form
  // YYYYMMDD; 20240105.5 and 2024 are refused.
  if (sqlite3_value_type(v) == SQLITE_INTEGER || sqlite3_value_type(v) == SQLITE_FLOAT) {
    const double d = sqlite3_value_double(v);
    if (d != std::floor(d) || d < 10000101 || d > 99991231) return std::nullopt;
    s = std::to_string(static_cast<std::int64_t>(d));
  } else {
    s = Text(v);
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  std::size_t pos = 0;
  // The compact YYYYMMDD form is tried first. For '2024-01-05' it fails on the '-', and the dashed
  // or slashed form below is tried. That form needs the same separator in both places, so
  // '2024-01/05' fails.
  if (s.size() >= 8 && Digits(s, 0, 4, &t.year) && Digits(s, 4, 2, &t.month) &&
      Digits(s, 6, 2, &t.day)) {
    pos = 8;
  } else if (s.size() >= 10 && Digits(s, 0, 4, &t.year) && (s[4] == '-' || s[4] == '/') &&
             Digits(s, 5, 2, &t.month) && s[7] == s[4] && Digits(s, 8, 2, &t.day)) {
    pos = 10;
  } else {
    return std::nullopt;
  }
  // Anything after the date must be a blank or 'T' followed by a two-digit hour and minute, as in
  // ' 09:30'; '9:30' is refused.
  if (pos < s.size()) {
    if (s[pos] != ' ' && s[pos] != 'T') return std::nullopt;
    ++pos;
    // The `pos + 2 >= s.size()` test also refuses an hour with nothing after it.
    if (!Digits(s, pos, 2, &t.hour) || pos + 2 >= s.size() || s[pos + 2] != ':' ||
        !Digits(s, pos + 3, 2, &t.minute)) {
      return std::nullopt;
    }
    pos += 5;
    if (pos < s.size()) {
      // Seconds are optional. Digits after a '.' are checked and then ignored.
      if (s[pos] != ':' || !Digits(s, pos + 1, 2, &t.second)) return std::nullopt;
      pos += 3;
      if (pos < s.size()) {
        if (s[pos] != '.') return std::nullopt;
        for (++pos; pos < s.size(); ++pos) {
          if (s[pos] < '0' || s[pos] > '9') return std::nullopt;
        }
      }
    }
    // Time ranges are checked only when a time was given; the date must still pass IsRealDate
    // below.
    if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  }
  if (!IsRealDate(t.year, t.month, t.day)) return std::nullopt;
  return t;
}

std::string FormatDateTime(const DateTime& t) {
  char buf[32];
  // Every date function here returns text in this fixed 'YYYY-MM-DD HH:MM:SS' form.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

const char* const kDateError =
    "Conversion failed when converting date and/or time from character string";

void DatetimeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // NULL passes through. Any other input must parse, or the call fails with the conversion
  // message.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto t = ReadDateTime(argv[0]);
  if (!t) {
    sqlite3_result_error(ctx, kDateError, -1);
    return;
  }
  ResultText(ctx, FormatDateTime(*t));
}

// getdate(): now, from the system's one clock.
void GetdateFunction(sqlite3_context* ctx, int, sqlite3_value**) {
  // Splits today's integer as YYYYMMDD and the time integer as HHMMSS. The function is registered
  // as non-deterministic, so each call reads the clock.
  const std::int32_t today = TodayInt();
  const std::int32_t now = NowTimeInt();
  const DateTime t{today / 10000, today / 100 % 100, today % 100, now / 10000, now / 100 % 100,
                   now % 100};
  ResultText(ctx, FormatDateTime(t));
}

// datediff(part, a, b): the number of `part` boundaries crossed from a to b.
void DatediffFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Only the two dates may be NULL. The part is always read, and a part that matches no name below
  // ends in the invalid datepart error.
  if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const std::string part = Lower(Text(argv[0]));
  const auto a = ReadDateTime(argv[1]);
  const auto b = ReadDateTime(argv[2]);
  if (!a || !b) {
    sqlite3_result_error(ctx, kDateError, -1);
    return;
  }
  const std::int64_t da = DaysFromCivil(a->year, a->month, a->day);
  const std::int64_t db = DaysFromCivil(b->year, b->month, b->day);
  // Rounds toward negative infinity, so days before 1970 fall into the right week: floorDiv(-1, 7)
  // is -1, not 0.
  auto floorDiv = [](std::int64_t x, std::int64_t y) { return (x >= 0) ? x / y : -((-x + y - 1) / y); };
  std::int64_t r = 0;
  // Each part counts boundaries, not elapsed time: 2023-12-31 to 2024-01-01 is 1 year and 1 month.
  // A later a gives a negative count.
  if (part == "year" || part == "yy" || part == "yyyy") {
    r = b->year - a->year;
  } else if (part == "quarter" || part == "qq" || part == "q") {
    r = (b->year * 4 + (b->month - 1) / 3) - (a->year * 4 + (a->month - 1) / 3);
  } else if (part == "month" || part == "mm" || part == "m") {
    r = (b->year * 12 + b->month) - (a->year * 12 + a->month);
  } else if (part == "day" || part == "dd" || part == "d" || part == "dayofyear" ||
             part == "dy" || part == "y") {
    r = db - da;
  } else if (part == "week" || part == "wk" || part == "ww") {
    // Adding 4 shifts day 0 (1970-01-01, a Thursday) so that weeks begin on Sunday: 1970-01-03
    // (day 2) falls in week 0 and 1970-01-04 (day 3) in week 1.
    r = floorDiv(db + 4, 7) - floorDiv(da + 4, 7);
  } else if (part == "hour" || part == "hh") {
    // Smaller parts scale the day count and add the time fields, so 23:59 to 00:00 the next day is
    // 1 hour.
    r = (db * 24 + b->hour) - (da * 24 + a->hour);
  } else if (part == "minute" || part == "mi" || part == "n") {
    r = (db * 1440 + b->hour * 60 + b->minute) - (da * 1440 + a->hour * 60 + a->minute);
  } else if (part == "second" || part == "ss" || part == "s") {
    r = (db * 86400 + b->hour * 3600 + b->minute * 60 + b->second) -
        (da * 86400 + a->hour * 3600 + a->minute * 60 + a->second);
  } else {
    sqlite3_result_error(ctx, "Invalid datepart in datediff", -1);
    return;
  }
  sqlite3_result_int64(ctx, r);
}

// tsql_varchar(x [, n]): x as text; numbers in their general form. With n, a
// text longer than n characters is cut, a number that does not fit is "*".
void VarcharFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  // Numbers are written by Text, so a real takes its FormatNumber form.
  std::string s = Text(argv[0]);
  if (argc > 1) {
    const std::int64_t n = sqlite3_value_int64(argv[1]);
    // Length is measured in characters, and an n of 0 or less leaves the text whole. ('abcdef', 3)
    // gives 'abc' and (12345, 3) gives '*'.
    if (n > 0 && CharCount(s, s.size()) > static_cast<std::size_t>(n)) {
      s = IsNumeric(argv[0]) ? "*" : s.substr(0, ByteOfChar(s, static_cast<std::size_t>(n)));
    }
  }
  ResultText(ctx, s);
}

const char* const kNumberError = "Conversion failed when converting a value to a number";

// Integers pass unchanged, reals truncate toward zero (-2.7 gives -2), and text must be accepted
// by ParseInteger.
void IntFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: sqlite3_result_null(ctx); return;
    case SQLITE_INTEGER: sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0])); return;
    case SQLITE_FLOAT: {
      const double d = std::trunc(sqlite3_value_double(argv[0]));
      // The bound sits just inside the int64 range, so the cast below is defined; NaN also fails
      // this test.
      if (!(d >= -9.2e18 && d <= 9.2e18)) {
        sqlite3_result_error(ctx, "Arithmetic overflow error converting to int", -1);
        return;
      }
      sqlite3_result_int64(ctx, static_cast<std::int64_t>(d));
      return;
    }
    default: {
      const auto i = ParseInteger(Text(argv[0]));
      if (!i) {
        sqlite3_result_error(ctx, kNumberError, -1);
        return;
      }
      sqlite3_result_int64(ctx, *i);
    }
  }
}

// Numbers widen to real; text goes through ParseDouble.
void FloatFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  if (IsNumeric(argv[0])) {
    sqlite3_result_double(ctx, sqlite3_value_double(argv[0]));
    return;
  }
  const auto d = ParseDouble(Text(argv[0]));
  if (!d) {
    sqlite3_result_error(ctx, kNumberError, -1);
    return;
  }
  sqlite3_result_double(ctx, *d);
}

// tsql_numeric(x, p, s): x rounded half away from zero to s decimals (as the
// value's 15-digit decimal form reads); overflow when it needs more than p-s
// integer digits.
void NumericFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  double x = 0;
  if (IsNumeric(argv[0])) {
    x = sqlite3_value_double(argv[0]);
  } else if (const auto d = ParseDouble(Text(argv[0]))) {
    x = *d;
  } else {
    sqlite3_result_error(ctx, kNumberError, -1);
    return;
  }
  const int p = sqlite3_value_int(argv[1]);
  const int s = sqlite3_value_int(argv[2]);
  // Rounding works on the decimal text of x, not its binary value. 2.675 is stored slightly below
  // 2.675, but its text '2.675' with s = 2 keeps '2.67', sees the '5', and adds 0.01 to give 2.68.
  const std::string text = FormatNumber(x);
  double rounded = x;
  const std::size_t point = text.find('.');
  // Only a text with more than s decimals needs rounding; otherwise x is kept as it is.
  if (point != std::string::npos && text.size() - point - 1 > static_cast<std::size_t>(s)) {
    std::string kept = text.substr(0, point + 1 + s);
    // With s = 0 the kept text ends in the point, which is dropped before parsing: '2.5' keeps '2'
    // and rounds up to 3.
    if (kept.back() == '.') kept.pop_back();
    const bool up = text[point + 1 + s] >= '5';
    rounded = ParseDouble(kept).value_or(0);
    // The step goes away from zero, so -2.675 also becomes -2.68.
    if (up) rounded += (x < 0 ? -1 : 1) * std::pow(10.0, -s);
    const double f = std::pow(10.0, s);
    // Rounding the scaled value clears the binary error left by adding the step.
    rounded = std::round(rounded * f) / f;
  }
  // p - s integer digits are allowed: numeric(5, 2) accepts 999.99 but fails on 1000.
  if (std::fabs(rounded) >= std::pow(10.0, p - s)) {
    sqlite3_result_error(ctx, "Arithmetic overflow error converting to data type numeric", -1);
    return;
  }
  // Scale 0 gives an integer result; any other scale gives a real.
  if (s == 0) {
    sqlite3_result_int64(ctx, static_cast<std::int64_t>(rounded));
  } else {
    sqlite3_result_double(ctx, rounded);
  }
}

// An integer comes back unchanged. A real or numeric text comes back as a real.
void FloorFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: sqlite3_result_null(ctx); return;
    case SQLITE_INTEGER: sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0])); return;
    case SQLITE_FLOAT: sqlite3_result_double(ctx, std::floor(sqlite3_value_double(argv[0]))); return;
    default: {
      const auto d = ParseDouble(Text(argv[0]));
      if (!d) {
        sqlite3_result_error(ctx, kNumberError, -1);
        return;
      }
      sqlite3_result_double(ctx, std::floor(*d));
    }
  }
}


// Longest text the string builders (space, replicate, str) answer, as T-SQL
// caps a varchar that is not varchar(max).
constexpr std::int64_t kMaxBuiltText = 8000;

// True when any of the first argc arguments is NULL.
bool AnyNull(int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
  }
  return false;
}

// An integer argument (numbers truncate, numeric text converts); nullopt
// after reporting a conversion error.
std::optional<std::int64_t> IntArgument(sqlite3_context* ctx, sqlite3_value* v) {
  // Integers pass as they are. Reals and numeric text truncate toward zero, so '3.7' gives 3 and
  // -3.7 gives -3.
  if (sqlite3_value_type(v) == SQLITE_INTEGER) return sqlite3_value_int64(v);
  double d = 0;
  if (sqlite3_value_type(v) == SQLITE_FLOAT) {
    d = sqlite3_value_double(v);
  } else if (const auto p = ParseDouble(Text(v))) {
    d = *p;
  } else {
    // The error is already set on ctx when nullopt returns, so callers return at once without
    // setting another result.
    sqlite3_result_error(ctx, "Conversion failed when converting a value to int", -1);
    return std::nullopt;
  }
  if (!(d >= -9.2e18 && d <= 9.2e18)) {
    sqlite3_result_error(ctx, "Arithmetic overflow error converting to int", -1);
    return std::nullopt;
  }
  return static_cast<std::int64_t>(std::trunc(d));
}

std::optional<double> RealArgument(sqlite3_context* ctx, sqlite3_value* v) {
  // Numbers and any text ParseDouble accepts become a real; otherwise the conversion error is set
  // and nullopt is returned.
  if (IsNumeric(v)) return sqlite3_value_double(v);
  if (const auto d = ParseDouble(Text(v))) return *d;
  sqlite3_result_error(ctx, kNumberError, -1);
  return std::nullopt;
}

// left(s, n) / right(s, n): the first or last n characters.
template <bool kFromLeft>
void EdgeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // A NULL string or NULL length gives NULL before the length is checked.
  if (AnyNull(argc, argv)) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto n = IntArgument(ctx, argv[1]);
  if (!n) return;
  if (*n < 0) {
    sqlite3_result_error(ctx, kFromLeft ? "Invalid length parameter passed to the left function"
                                        : "Invalid length parameter passed to the right function", -1);
    return;
  }
  const std::string s = Text(argv[0]);
  const std::size_t chars = CharCount(s, s.size());
  // A length beyond the string keeps all of it. For right('héllo', 2): 5 characters, keep 2, cut
  // at character 3, giving 'lo'.
  const std::size_t keep = static_cast<std::size_t>(std::min<std::int64_t>(*n, static_cast<std::int64_t>(chars)));
  ResultText(ctx, kFromLeft ? s.substr(0, ByteOfChar(s, keep)) : s.substr(ByteOfChar(s, chars - keep)));
}

// s cut to at most kMaxBuiltText bytes, on a character boundary.
std::string CapText(std::string s) {
  if (static_cast<std::int64_t>(s.size()) <= kMaxBuiltText) return s;
  std::size_t end = static_cast<std::size_t>(kMaxBuiltText);
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  s.resize(end);
  return s;
}

// space(n): n blanks; NULL for a negative n.
void SpaceFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  // An n of 0 gives an empty text; an n above kMaxBuiltText is cut to that many blanks.
  const auto n = IntArgument(ctx, argv[0]);
  if (!n) return;
  if (*n < 0) {
    sqlite3_result_null(ctx);
    return;
  }
  ResultText(ctx, std::string(static_cast<std::size_t>(std::min(*n, kMaxBuiltText)), ' '));
}

// replicate(s, n): s repeated n times; NULL for a negative n.
void ReplicateFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto n = IntArgument(ctx, argv[1]);
  if (!n) return;
  if (*n < 0) {
    sqlite3_result_null(ctx);
    return;
  }
  const std::string unit = Text(argv[0]);
  std::string out;
  // The loop stops once the text passes the cap or when the unit is empty, so a huge n costs only
  // about kMaxBuiltText bytes of work. replicate('ab', 1000000000) appends 4001 times (8002
  // bytes), and CapText cuts that to 8000.
  for (std::int64_t i = 0; i < *n && static_cast<std::int64_t>(out.size()) <= kMaxBuiltText && !unit.empty(); ++i) {
    out += unit;
  }
  ResultText(ctx, CapText(std::move(out)));
}

// str(x [, length [, decimals]]): x right-aligned in `length` characters
// (default 10) with `decimals` places (default 0), fewer places when they do
// not fit, and `length` asterisks when the integer part does not fit.
void StrFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto x = RealArgument(ctx, argv[0]);
  if (!x) return;
  std::int64_t length = 10;
  std::int64_t decimals = 0;
  if (argc > 1) {
    const auto l = IntArgument(ctx, argv[1]);
    if (!l) return;
    length = *l;
  }
  if (argc > 2) {
    const auto d = IntArgument(ctx, argv[2]);
    if (!d) return;
    decimals = *d;
  }
  // A length outside 1..kMaxBuiltText, a negative decimals, or an infinite or NaN x gives NULL
  // instead of an error.
  if (length < 1 || length > kMaxBuiltText || decimals < 0 || !std::isfinite(*x)) {
    sqlite3_result_null(ctx);
    return;
  }
  decimals = std::min<std::int64_t>(decimals, 15);
  std::string text;
  // Tries fewer places until FormatFixed's text fits: str(123.456, 5, 2) first gives '123.46' (6
  // characters), then '123.5', which fits.
  for (std::int64_t d = decimals; d >= 0; --d) {
    text = FormatFixed(*x, static_cast<int>(d));
    if (static_cast<std::int64_t>(text.size()) <= length) break;
  }
  // If even 0 places is too wide, the field is all asterisks: str(123456, 4) gives '****'.
  if (static_cast<std::int64_t>(text.size()) > length) text = std::string(static_cast<std::size_t>(length), '*');
  // Left-pads with blanks to exactly `length` characters.
  ResultText(ctx, std::string(static_cast<std::size_t>(length) - text.size(), ' ') + text);
}

// datalength(x): bytes of the value as the server stores it: texts in GBK
// (UTF-8 when they hold a character GBK lacks), 4 or 8 for integers, 8 for
// reals.
void DatalengthFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: sqlite3_result_null(ctx); return;
    case SQLITE_INTEGER: {
      const std::int64_t i = sqlite3_value_int64(v);
      sqlite3_result_int64(ctx, (i >= INT32_MIN && i <= INT32_MAX) ? 4 : 8);
      return;
    }
    case SQLITE_FLOAT: sqlite3_result_int64(ctx, 8); return;
    case SQLITE_BLOB: sqlite3_result_int64(ctx, sqlite3_value_bytes(v)); return;
    default: {
      const std::string s = Text(v);
      // ToGbk raising Error means the text holds a character GBK lacks, so the UTF-8 byte count is
      // given instead.
      try {
        sqlite3_result_int64(ctx, static_cast<std::int64_t>(ToGbk(s).size()));
      } catch (const Error&) {
        sqlite3_result_int64(ctx, static_cast<std::int64_t>(s.size()));
      }
    }
  }
}

// round(x, n [, f]): x rounded half away from zero to n places (n may be
// negative); truncated instead when f is not 0. Integers stay integers.
void RoundFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // Only x and n decide NULL; a NULL third argument just means round, not truncate.
  if (AnyNull(2, argv)) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto n = IntArgument(ctx, argv[1]);
  if (!n) return;
  bool truncate = false;
  if (argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
    const auto f = IntArgument(ctx, argv[2]);
    if (!f) return;
    truncate = *f != 0;
  }
  // An integer rounded to zero or more places is already exact and keeps its type.
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && *n >= 0) {
    sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    return;
  }
  const auto x = RealArgument(ctx, argv[0]);
  if (!x) return;
  double r = *x;
  // A negative n rounds at the scale 10^-n: round(1250, -2) divides by 100 to 12.5, rounds that
  // half away from zero to 13, and multiplies back to 1300. The exponent is capped at 308 so the
  // unit stays finite.
  if (*n < 0) {
    const double unit = std::pow(10.0, static_cast<double>(std::min<std::int64_t>(-*n, 308)));
    r = (truncate ? std::trunc(*x / unit) : RoundDecimal(*x / unit, 0)) * unit;
  } else if (*n <= 15) {
    const double unit = std::pow(10.0, static_cast<double>(*n));
    r = truncate ? std::trunc(*x * unit) / unit : RoundDecimal(*x, static_cast<int>(*n));
  }
  // An integer x rounded at a negative n comes back as an integer when it fits, so round(1250, -2)
  // yields the integer 1300.
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && std::fabs(r) < 9.2e18) {
    sqlite3_result_int64(ctx, static_cast<std::int64_t>(r));
  } else {
    sqlite3_result_double(ctx, r);
  }
}

// One-argument real functions (ceiling, sqrt, sign) and power.
template <double (*kFn)(double)>
void RealFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto x = RealArgument(ctx, argv[0]);
  if (!x) return;
  const double r = kFn(*x);
  // A NaN result, such as sqrt(-1) gives, is reported as an error instead of being returned.
  if (std::isnan(r)) {
    sqlite3_result_error(ctx, "An invalid floating point operation occurred", -1);
    return;
  }
  // An integer argument with a whole result keeps the integer type: sign(-5) gives -1 and sqrt(4)
  // gives 2, while sqrt(2) gives a real.
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && std::fabs(r) < 9.2e18 && r == std::trunc(r)) {
    sqlite3_result_int64(ctx, static_cast<std::int64_t>(r));
  } else {
    sqlite3_result_double(ctx, r);
  }
}

// Plain one-overload wrappers, so each has a single address to pass as RealFunction's template
// argument.
double Sign(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }
double Ceiling(double x) { return std::ceil(x); }
double Sqrt(double x) { return std::sqrt(x); }

void PowerFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(argc, argv)) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto x = RealArgument(ctx, argv[0]);
  if (!x) return;
  const auto y = RealArgument(ctx, argv[1]);
  if (!y) return;
  const double r = std::pow(*x, *y);
  // Overflow to infinity and NaN, as from power(-8, 0.5), both raise the invalid operation error.
  // Any finite result is returned as a real.
  if (!std::isfinite(r)) {
    sqlite3_result_error(ctx, "An invalid floating point operation occurred", -1);
    return;
  }
  sqlite3_result_double(ctx, r);
}

}  // namespace

// Registers every function on the one connection given. Texts that call these names can be
// prepared on a connection only after this has run on it.
void RegisterFunctions(sqlite3* db) {
  struct Def {
    const char* name;
    int args;
    bool deterministic;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
  };
  // Each entry fixes an argument count. A name listed more than once (charindex, tsql_varchar,
  // tsql_str, tsql_round) gets one registration per count, and SQLite picks the one matching the
  // call.
  static const Def defs[] = {
      {"tsql_add", 2, true, AddFunction},
      {"charindex", 2, true, CharindexFunction},
      {"charindex", 3, true, CharindexFunction},
      {"datediff", 3, true, DatediffFunction},
      {"getdate", 0, false, GetdateFunction},
      {"tsql_varchar", 1, true, VarcharFunction},
      {"tsql_varchar", 2, true, VarcharFunction},
      {"tsql_int", 1, true, IntFunction},
      {"tsql_float", 1, true, FloatFunction},
      {"tsql_numeric", 3, true, NumericFunction},
      {"tsql_datetime", 1, true, DatetimeFunction},
      {"floor", 1, true, FloorFunction},
      {"tsql_left", 2, true, EdgeFunction<true>},
      {"tsql_right", 2, true, EdgeFunction<false>},
      {"tsql_space", 1, true, SpaceFunction},
      {"tsql_replicate", 2, true, ReplicateFunction},
      {"tsql_str", 1, true, StrFunction},
      {"tsql_str", 2, true, StrFunction},
      {"tsql_str", 3, true, StrFunction},
      {"tsql_datalength", 1, true, DatalengthFunction},
      {"tsql_round", 2, true, RoundFunction},
      {"tsql_round", 3, true, RoundFunction},
      {"tsql_ceiling", 1, true, RealFunction<Ceiling>},
      {"tsql_sqrt", 1, true, RealFunction<Sqrt>},
      {"tsql_sign", 1, true, RealFunction<Sign>},
      {"tsql_power", 2, true, PowerFunction},
  };
  // Extensions are never loaded into a session's connection.
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr) != SQLITE_OK) {
    throw Error(std::string("Cannot turn off extension loading: ") + sqlite3_errmsg(db));
  }
  // A failed registration throws, and the functions registered before it stay on the connection.
  for (const Def& d : defs) {
    // SQLITE_DETERMINISTIC lets SQLite treat calls with equal arguments as equal values. getdate
    // is left out so that each call reads the clock.
    const int flags = SQLITE_UTF8 | (d.deterministic ? SQLITE_DETERMINISTIC : 0);
    if (sqlite3_create_function_v2(db, d.name, d.args, flags, nullptr, d.fn, nullptr, nullptr,
                                   nullptr) != SQLITE_OK) {
      throw Error(std::string("Cannot register SQL function ") + d.name + ": " + sqlite3_errmsg(db));
    }
  }
}

}  // namespace lum::tsql
