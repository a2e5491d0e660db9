// The built-in checks of the host input controls, free of widgets: the
// value rules of an edit (kind, emptiness, length, precision, range, real
// date) and the value|caption convention of combo items.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lum {

// What an edit holds. Date text is YYYYMMDD.
enum class TEditKind { String, Integer, Numeric, Currency, Date };

// The layout settings of an edit that its built-in check reads.
struct TEditRules {
  TEditKind Kind = TEditKind::String;
  bool AllowEmpty = true;
  // Largest length in bytes of the GBK form (ASCII one byte, any other
  // character two); 0 = no limit.
  int MaxLength = 0;
  // Most decimals accepted by the numeric and currency kinds.
  int NumericPrec = 2;
  // Bounds of the value (numbers, or the date as YYYYMMDD); unset = none.
  std::optional<double> Min;
  std::optional<double> Max;
  // Subject of the messages ("发生数量"); empty reads "输入".
  std::string Caption;
  // False: the text need not be of the kind (nor keep its precision); the
  // range still applies to a text that is a number.
  bool CheckKind = true;
};

// The kit's currency range: the 64-bit currency holds ten-thousandths, so
// no amount beyond +-922337203685477.5807 fits it. An edit reads its number
// as a double, whose nearest values there are ...477.5 and ...477.625, so
// the check accepts |v| <= kCurrencyLimit (922337203685477.5): exactly the
// values whose conversion to ten-thousandths does not overflow. Its
// refusals name the currency's own bound, kCurrencyLimitText.
inline constexpr double kCurrencyLimit = 922337203685477.5;
inline constexpr const char* kCurrencyLimitText = "922337203685477.5807";

// Whether the edit's number is an amount held to the currency range: the
// numeric and currency kinds always; any other kind while it has a Min or
// a Max (a string edit used for an amount).
bool HoldsCurrencyRange(const TEditRules& rules);

// The built-in checks, in the order they run.
enum class TEditCheck { Empty, Length, Kind, Precision, Range };

// A refusal of the built-in check: which check refused and its message.
struct TEditRefusal {
  TEditCheck Check;
  std::string Message;
};

// Checks `text` against `rules`, in this order: emptiness (blank text is
// empty; an empty text allowed to be empty passes every other check), length,
// kind (integer: optional sign and digits within 32 bits; numeric: sign,
// digits, one point; currency: the same with "," grouping; date: eight digits
// of a real day), precision, range (Min, Max, then the currency range where
// it holds). Returns the message of the first refusal, or "" when the text is
// accepted.
// The string kind, and any kind whose kind check is off, applies the range
// only to a text that is a number, read as the windows read it: a decimal
// number, an exponent allowed ("1e20" is 1e20 and is held to Max).
std::string CheckEditText(const TEditRules& rules, std::string_view text);
// The same check, naming the check that refused; nullopt when accepted.
std::optional<TEditRefusal> CheckEdit(const TEditRules& rules, std::string_view text);

// The number an accepted text of the numeric kinds stands for (surrounding
// blanks ignored; "," removed for the currency kind); nullopt when the text
// is not such a number. Integer and date kinds read as their integer value.
// The string kind reads any decimal number, an exponent allowed.
std::optional<double> EditNumber(TEditKind kind, std::string_view text);

// True when `yyyymmdd` is a day of the calendar (years 1..9999).
bool IsRealDate(std::int32_t yyyymmdd);

// Length of `text` (UTF-8) in bytes of its GBK form.
std::size_t GbkLength(std::string_view text);

// The value part of a combo item: the text before the first `mask`, or the
// whole item when it has none.
std::string ItemValue(std::string_view item, char mask);
// The caption part: the text after the first `mask`, or the whole item when
// it has none.
std::string ItemCaption(std::string_view item, char mask);

}  // namespace lum
