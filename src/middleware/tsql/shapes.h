// The shape of a text: its tokens with the spliced values (numbers, quoted
// strings, the items of an `in (...)` list, `top N`) replaced by
// placeholders. Texts that differ only in their values have one shape.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "middleware/tsql/lexer.h"

namespace lum::tsql {

// One placeholder of a shape and the values the text holds in its place: a
// single value, or every item of an `in (...)` list. Numbers keep a sign
// written before them ("-5"); strings are their decoded value.
struct Slot {
  std::vector<std::string> values;
  bool list = false;
};

// One unit of a shape: a token outside the values (kind 'W' word, 'Q'
// quoted name, 'V' variable, 'S' system variable, 'Y' symbol, with its text,
// lower case for words and variables) or a placeholder ('?' one value, 'L'
// a list). The text is a view into the tokens the units were made from.
struct Unit {
  char kind = '?';
  std::string_view text;
  bool operator==(const Unit&) const = default;
  // kind followed by text: the unit as one string.
  std::string Key() const { return kind + std::string(text); }
};

// The shape of a text as a sequence of units, one per token outside the
// values and one per placeholder, with the slots in order. The units view
// the tokens: they are valid while those are; the slots own their values.
struct ShapeUnits {
  std::vector<Unit> units;
  std::vector<std::size_t> tokenOfUnit;  // first token of each unit
  std::vector<Slot> slots;
  std::vector<std::size_t> slotOfUnit;  // slot index of a placeholder unit, else npos
};

inline constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

// The units of `tokens` (Tokenize's output, End token included). Words are
// compared in lower case; a sign before a number where an operand is
// expected, and parentheses around a lone value, belong to the value. Never
// raises.
ShapeUnits UnitsOf(const std::vector<Token>& tokens);

// A readable form of units [first, last): units joined by blanks, "?" for a
// placeholder and "?,..." for a list. Holds no value of the text.
std::string ShapeText(const ShapeUnits& shape, std::size_t first, std::size_t last);

// A 64-bit FNV-1a hash of a shape's readable form, as 16 hex digits.
std::string ShapeHash(std::string_view shapeText);

}  // namespace lum::tsql
