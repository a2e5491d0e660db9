/*
 * Implements the edit checks declared in edit_check.h without touching any widget. The helpers in
 * the anonymous namespace trim the text, test digits and decimals, and strip currency grouping.
 * EditNumber uses them to turn a text into a double for its kind. CheckEdit runs the checks in a
 * fixed order (empty, length, kind, precision, range) and stops at the first refusal;
 * CheckEditText keeps only that refusal's message. The combo item helpers split an item at its
 * first mask character.
 */
#include "host/controls/edit_check.h"

#include <cctype>
#include <limits>

#include "protocol/number.h"

namespace lum {
namespace {

// Only space, tab, CR and LF are stripped; any other blank character stays and makes the text fail
// the digit tests.
std::string_view Trimmed(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Sign, digits and at most one point, with a digit somewhere; `decimals`
// receives the count of digits after the point.
bool IsDecimal(std::string_view s, int& decimals) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  const auto point = s.find('.');
  const std::string_view whole = s.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
  // A lone sign or "." leaves both parts empty and is refused; "1." passes with 0 decimals and
  // ".5" with 1.
  if (whole.empty() && fraction.empty()) return false;
  if (!whole.empty() && !AllDigits(whole)) return false;
  if (!fraction.empty() && !AllDigits(fraction)) return false;
  decimals = static_cast<int>(fraction.size());
  return true;
}

// The currency text without its "," grouping; nullopt when the commas are
// not in groups of three in the integer part.
std::optional<std::string> Ungrouped(std::string_view s) {
  // Text without commas comes back unchanged even when it is not a number; the later decimal test
  // refuses it.
  if (s.find(',') == std::string_view::npos) return std::string(s);
  std::string_view body = s;
  std::string sign;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    sign = std::string(1, body.front());
    body.remove_prefix(1);
  }
  const auto point = body.find('.');
  const std::string_view whole = body.substr(0, point);
  // A comma after the point is refused, since grouping is allowed only in the integer part.
  if (body.substr(whole.size()).find(',') != std::string_view::npos) return std::nullopt;
  std::string digits;
  bool first = true;
  std::size_t start = 0;
  while (start <= whole.size()) {
    const auto comma = whole.find(',', start);
    const std::string_view part = whole.substr(start, comma == std::string_view::npos ? whole.npos : comma - start);
    // Example: "1,234,567.89" splits into "1", "234" and "567" and gives "1234567.89". "12,34"
    // fails because its last group has 2 digits, and ",123" fails because its first group is
    // empty.
    if (!AllDigits(part) || (first ? part.size() > 3 : part.size() != 3)) return std::nullopt;
    digits += part;
    first = false;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return sign + digits + std::string(body.substr(whole.size()));
}

std::string Subject(const TEditRules& rules) { return rules.Caption.empty() ? "输入" : rules.Caption; }

}  // namespace

bool IsRealDate(std::int32_t yyyymmdd) {
  // A negative input or an out-of-range field is refused by the bounds test before kDays is
  // indexed.
  const int year = yyyymmdd / 10000, month = yyyymmdd / 100 % 100, day = yyyymmdd % 100;
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A year such as 1900 is divisible by 100 but not by 400, so its February keeps 28 days.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::size_t GbkLength(std::string_view text) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the UTF-8 sequence length. Every non-ASCII character counts 2 bytes,
    // whether it is 3 or 4 bytes long: "a中" measures 1+2=3. A stray continuation byte counts 2 and
    // advances by 1.
    const std::size_t seq = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    bytes += c < 0x80 ? 1 : 2;
    i += seq;
  }
  return bytes;
}

std::optional<double> EditNumber(TEditKind kind, std::string_view text) {
  std::string_view t = Trimmed(text);
  std::string plain(t);
  if (kind == TEditKind::Currency) {
    auto ungrouped = Ungrouped(t);
    if (!ungrouped) return std::nullopt;
    plain = *ungrouped;
  }
  if (kind == TEditKind::Integer || kind == TEditKind::Date) {
    std::string_view digits = plain;
    if (kind == TEditKind::Integer && !digits.empty() && (digits.front() == '+' || digits.front() == '-'))
      digits.remove_prefix(1);
    // At most 18 digits keeps stoll below the long long limit of about 9.22e18. A date takes no
    // sign.
    if (!AllDigits(digits) || digits.size() > 18) return std::nullopt;
    return static_cast<double>(std::stoll(plain));
  }
  if (kind == TEditKind::String) return ParseDouble(plain);
  int decimals = 0;
  if (!IsDecimal(plain, decimals)) return std::nullopt;
  return ParseDouble(plain);
}

bool HoldsCurrencyRange(const TEditRules& rules) {
  return rules.Kind == TEditKind::Numeric || rules.Kind == TEditKind::Currency || rules.Min || rules.Max;
}

std::string CheckEditText(const TEditRules& rules, std::string_view text) {
  const auto refusal = CheckEdit(rules, text);
  return refusal ? refusal->Message : std::string{};
}

std::optional<TEditRefusal> CheckEdit(const TEditRules& rules, std::string_view text) {
  const std::string subject = Subject(rules);
  const std::string_view t = Trimmed(text);
  if (t.empty()) {
    if (rules.AllowEmpty) return std::nullopt;
    return TEditRefusal{TEditCheck::Empty, subject + "不能为空！"};
  }
  // The length is measured on the untrimmed text, so surrounding blanks count against MaxLength.
  if (rules.MaxLength > 0 && GbkLength(text) > static_cast<std::size_t>(rules.MaxLength))
    return TEditRefusal{TEditCheck::Length, subject + "不能超过" + std::to_string(rules.MaxLength) + "个字节！"};

  std::optional<double> value;
  if (rules.Kind == TEditKind::String || !rules.CheckKind) {
    // Free text: only a number is held to the range, read as the windows
    // read it (an exponent allowed).
    value = EditNumber(rules.Kind, t);
    // Falls back to the windows' reading when the kind refuses the text, e.g. "1.5" in an Integer
    // edit whose kind check is off. A text that is not a number passes.
    if (!value) value = ParseDouble(t);
    if (!value) return std::nullopt;
  } else {
    value = EditNumber(rules.Kind, t);
    const auto kind = [&](std::string message) { return TEditRefusal{TEditCheck::Kind, std::move(message)}; };
    switch (rules.Kind) {
      case TEditKind::Integer:
        if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
            *value > std::numeric_limits<std::int32_t>::max())
          return kind(subject + "必须是整数！");
        break;
      case TEditKind::Date:
        if (t.size() != 8 || !value || !IsRealDate(static_cast<std::int32_t>(*value)))
          return kind(subject + "必须是有效日期（八位数字，年月日）！");
        break;
      case TEditKind::Numeric:
      case TEditKind::Currency: {
        if (!value) return kind(subject + "必须是数字！");
        int decimals = 0;
        // A set value for Currency means Ungrouped(t) succeeded inside EditNumber, so it holds a
        // value here too.
        IsDecimal(rules.Kind == TEditKind::Currency ? *Ungrouped(t) : std::string(t), decimals);
        // With NumericPrec of 0 or less, any digit after the point refuses, but "3." has 0
        // decimals and passes.
        if (decimals > rules.NumericPrec)
          return TEditRefusal{TEditCheck::Precision,
                              rules.NumericPrec <= 0 ? subject + "必须是整数！"
                                                     : subject + "最多" + std::to_string(rules.NumericPrec) + "位小数！"};
        break;
      }
      case TEditKind::String:
        break;
    }
  }
  // Every path that reaches this line has a value: the free-text branch returns when none was
  // read, and each kind case refuses a missing one.
  if (rules.Min && *value < *rules.Min)
    return TEditRefusal{TEditCheck::Range, subject + "不能小于" + FormatNumber(*rules.Min) + "！"};
  if (rules.Max && *value > *rules.Max)
    return TEditRefusal{TEditCheck::Range, subject + "不能大于" + FormatNumber(*rules.Max) + "！"};
  if (HoldsCurrencyRange(rules)) {
    // Example: "922337203685477.6" reads as the double ...477.625, which is above kCurrencyLimit,
    // so it is refused.
    if (*value < -kCurrencyLimit)
      return TEditRefusal{TEditCheck::Range, subject + "不能小于-" + kCurrencyLimitText + "！"};
    if (*value > kCurrencyLimit)
      return TEditRefusal{TEditCheck::Range, subject + "不能大于" + kCurrencyLimitText + "！"};
  }
  return std::nullopt;
}

std::string ItemValue(std::string_view item, char mask) {
  // Example: "01|现金" with mask '|' gives the value "01" and the caption "现金".
  const auto at = item.find(mask);
  return std::string(at == std::string_view::npos ? item : item.substr(0, at));
}

std::string ItemCaption(std::string_view item, char mask) {
  const auto at = item.find(mask);
  return std::string(at == std::string_view::npos ? item : item.substr(at + 1));
}

}  // namespace lum
