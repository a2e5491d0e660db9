/*
 * Turns texts, integers, numbers, dates and id lists into SQL literal text, raising Error for a
 * value it cannot write as given: a control byte, a non-finite number, an impossible date or a
 * non-integer id.
 */
#include "sqltexts/sql_text.h"

#include <cmath>

#include "protocol/clock.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {

std::string StrToSQLStr(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (char c : text) {
    if (c == '\0' || c == '\x01') throw Error("SQL文本不能含有字节0x00或0x01");
    out += c;
    // The doubled quote keeps the literal open, so O'Brien gives 'O''Brien'.
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

std::string SqlInt(std::int64_t value) { return std::to_string(value); }

std::string SqlIntAfterSign(std::int64_t value) {
  return value < 0 ? "(" + SqlInt(value) + ")" : SqlInt(value);
}

std::string SqlNumber(double value) {
  if (!std::isfinite(value)) throw Error("数值无效，不能写入SQL");
  return FormatNumber(value);
}

std::string SqlNumberAfterSign(double value) {
  std::string s = SqlNumber(value);
  // After a "-" in the text, "-2.5" alone would form "--", which SQL reads as a comment start; in
  // parentheses it gives "-(-2.5)".
  return s[0] == '-' ? "(" + s + ")" : s;
}

std::string SqlDate(std::int64_t yyyymmdd) {
  if (!IsRealDateInt(yyyymmdd)) throw Error("日期[" + std::to_string(yyyymmdd) + "]无效");
  return SqlInt(yyyymmdd);
}

std::string SqlIdList(std::string_view ids) {
  std::string out;
  // Only an empty or all-blank list gives ""; an empty item inside, as in "1,,2", reaches
  // ParseInteger and raises.
  if (ids.find_first_not_of(" \t") == std::string_view::npos) return out;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = ids.find(',', start);
    std::string_view item = ids.substr(start, comma == std::string_view::npos ? ids.npos : comma - start);
    auto v = ParseInteger(item);
    if (!v || item.find('.') != std::string_view::npos)
      throw Error("编号列表[" + std::string(ids) + "]含有非数字的编号");
    if (!out.empty()) out += ',';
    out += SqlInt(*v);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace lum
