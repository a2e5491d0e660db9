/*
 * Reduces a token list to a shape in which every literal value is replaced by a placeholder unit
 * and kept in a slot, so texts that differ only in values give equal units. UnitsOf walks the
 * tokens once and tries, in order: a parenthesized lone value or `in` list, a signed number where
 * an operand is expected, a bare literal, and otherwise a plain unit. The helpers decide whether a
 * sign belongs to a number. ShapeText renders a range of units with placeholders in place of
 * values, and ShapeHash turns that text into a 16-digit hex key.
 */
#include "middleware/tsql/shapes.h"

#include <array>
#include <cstdio>

namespace lum::tsql {
namespace {


// Words after which an operand starts (a sign there belongs to a number).
bool IsOperatorWord(const std::string& w) {
  // The lookup is exact and case-sensitive, so callers pass the lowered text. The array size must
  // match the number of words listed.
  static constexpr std::array<std::string_view, 22> kWords = {
      "select", "where", "and", "or", "not", "then", "else", "when", "case", "in", "between",
      "like", "set", "values", "return", "by", "is", "top", "on", "having", "exists", "if"};
  for (std::string_view k : kWords)
    if (w == k) return true;
  return false;
}

// True when `t` can end an operand, so that a "-" after it subtracts.
bool EndsOperand(const Token& t) {
  switch (t.kind) {
    case TokenKind::Number:
    case TokenKind::String:
    case TokenKind::Variable:
    case TokenKind::SystemVariable: return true;
    case TokenKind::Symbol: return t.text == ")";
    // A quoted word is always a name and ends an operand; an unquoted word does unless it is one
    // of the operator words above.
    case TokenKind::Word: return t.quoted || !IsOperatorWord(t.lower);
    case TokenKind::End: return false;
  }
  return false;
}

bool IsSign(const Token& t) { return t.kind == TokenKind::Symbol && (t.text == "-" || t.text == "+"); }
bool IsSymbol(const Token& t, std::string_view s) { return t.kind == TokenKind::Symbol && t.text == s; }
bool IsLiteral(const Token& t) { return t.kind == TokenKind::Number || t.kind == TokenKind::String; }

// A value starting at tokens[*i] (an optional sign before a number, or a
// literal); advances *i past it.
bool ReadValue(const std::vector<Token>& tokens, std::size_t* i, std::string* value) {
  // The lookaheads at j and j + 1 stay inside the vector because Tokenize's output ends with the
  // End token, which is neither a sign nor a literal.
  std::size_t j = *i;
  std::string sign;
  if (IsSign(tokens[j]) && tokens[j + 1].kind == TokenKind::Number) {
    // A "+" is dropped, so "+5" gives the value "5" and "-5" gives "-5".
    if (tokens[j].text == "-") sign = "-";
    ++j;
  }
  // A sign not followed by a number fails here, because the sign itself is not a literal.
  if (!IsLiteral(tokens[j])) return false;
  *value = sign + tokens[j].text;
  *i = j + 1;
  return true;
}

}  // namespace

ShapeUnits UnitsOf(const std::vector<Token>& tokens) {
  ShapeUnits out;
  // At most one unit per token, so these reservations are upper bounds.
  out.units.reserve(tokens.size());
  out.tokenOfUnit.reserve(tokens.size());
  out.slotOfUnit.reserve(tokens.size());
  // Keeps the vectors aligned: units, tokenOfUnit and slotOfUnit grow together, and slots grows
  // only for placeholders, so slotOfUnit indexes it.
  const auto placeholder = [&](std::size_t token, Slot slot, char kind) {
    out.units.push_back(Unit{kind, {}});
    out.tokenOfUnit.push_back(token);
    out.slotOfUnit.push_back(out.slots.size());
    out.slots.push_back(std::move(slot));
  };
  std::size_t i = 0;
  // The End token yields no unit.
  while (i < tokens.size() && tokens[i].kind != TokenKind::End) {
    const Token& t = tokens[i];
    if (IsSymbol(t, "(")) {
      // Only an unquoted `in` makes a list; a quoted [in] is a name.
      const bool afterIn = i > 0 && tokens[i - 1].kind == TokenKind::Word && !tokens[i - 1].quoted &&
                           tokens[i - 1].lower == "in";
      std::size_t j = i + 1;
      Slot slot;
      std::string value;
      bool ok = ReadValue(tokens, &j, &value);
      if (ok) slot.values.push_back(value);
      // Commas are followed only after `in`. For example, "in (1, -2, 'a')" becomes one 'L' unit
      // whose slot holds 1, -2 and the string's text.
      while (ok && afterIn && IsSymbol(tokens[j], ",")) {
        ++j;
        ok = ReadValue(tokens, &j, &value);
        if (ok) slot.values.push_back(value);
      }
      // Any item that is not a value, or a missing ")", abandons the attempt. The "(" then falls
      // through and becomes a plain symbol unit, as in "(a)" or "(1+2)".
      if (ok && IsSymbol(tokens[j], ")")) {
        slot.list = afterIn;
        // "(5)" outside `in` becomes a single '?' unit covering three tokens; tokenOfUnit records
        // the "(".
        placeholder(i, std::move(slot), afterIn ? 'L' : '?');
        i = j + 1;
        continue;
      }
    }
    // "x = -5" gives one value "-5", because "=" does not end an operand. "x - 5" keeps "-" as a
    // symbol, because x ends an operand, and 5 alone becomes a literal. "select -1" gives "-1",
    // because select is an operator word.
    if (IsSign(t) && tokens[i + 1].kind == TokenKind::Number && (i == 0 || !EndsOperand(tokens[i - 1]))) {
      std::size_t j = i;
      std::string value;
      // The result is not checked, because the condition already ensured that a number follows the
      // sign.
      ReadValue(tokens, &j, &value);
      placeholder(i, Slot{{value}, false}, '?');
      i = j;
      continue;
    }
    if (IsLiteral(t)) {
      placeholder(i, Slot{{t.text}, false}, '?');
      ++i;
      continue;
    }
    Unit unit;
    switch (t.kind) {
      // Unquoted words are lowered so "SELECT" and "select" share a shape; quoted names keep their
      // case.
      case TokenKind::Word: unit = t.quoted ? Unit{'Q', t.text} : Unit{'W', t.lower}; break;
      case TokenKind::Variable: unit = {'V', t.lower}; break;
      case TokenKind::SystemVariable: unit = {'S', t.lower}; break;
      // Numbers and strings were handled above, and the loop never reaches End, so this branch
      // takes symbols.
      default: unit = {'Y', t.text}; break;
    }
    out.units.push_back(unit);
    out.tokenOfUnit.push_back(i);
    out.slotOfUnit.push_back(kNoSlot);
    ++i;
  }
  return out;
}

std::string ShapeText(const ShapeUnits& shape, std::size_t first, std::size_t last) {
  std::string out;
  // last is clamped to the number of units, and first >= last gives an empty string.
  for (std::size_t u = first; u < last && u < shape.units.size(); ++u) {
    if (!out.empty()) out += ' ';
    const Unit& unit = shape.units[u];
    if (unit.kind == 'L')
      out += "(?,...)";
    else if (unit.kind == '?')
      out += '?';
    else if (unit.kind == 'Q')
      out += "[" + std::string(unit.text) + "]";
    else
      out += unit.text;
  }
  return out;
}

std::string ShapeHash(std::string_view shapeText) {
  // The 64-bit FNV-1a offset basis and prime, applied byte by byte. The same text gives the same
  // hash in every run.
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : shapeText) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[17];
  // %016llx zero-pads to exactly 16 digits, which with the terminator fills the 17-byte buffer.
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

}  // namespace lum::tsql
