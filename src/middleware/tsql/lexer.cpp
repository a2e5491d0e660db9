#include "middleware/tsql/lexer.h"

#include <array>

#include "protocol/error.h"

namespace lum::tsql {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsIdentStart(char c) { return IsLetter(c) || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c) || c == '$'; }

[[noreturn]] void Fail(const std::string& what, std::size_t offset) {
  throw Error(what + " (at offset " + std::to_string(offset) + ")");
}

}  // namespace

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<std::string> FindForbidden(std::string_view text) {
  // Only these bytes matter; the scan skips every other byte in a tight loop.
  static constexpr auto kInteresting = [] {
    std::array<bool, 256> table{};
    table[static_cast<unsigned char>('\'')] = true;
    table[static_cast<unsigned char>(';')] = true;
    table[static_cast<unsigned char>('-')] = true;
    table[static_cast<unsigned char>('/')] = true;
    return table;
  }();
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (true) {
    while (i < n && !kInteresting[static_cast<unsigned char>(text[i])]) ++i;
    if (i >= n) return std::nullopt;
    const char c = text[i];
    if (c == '\'') {
      // Skip the literal; '' inside it is a quote, and the scan resumes after it.
      const std::size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      i = close + 1;
      continue;
    }
    if (c == ';') return "statement separator ';' at offset " + std::to_string(i);
    if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      return "comment '--' at offset " + std::to_string(i);
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      return "comment '/*' at offset " + std::to_string(i);
    }
    ++i;
  }
}

std::vector<Token> Tokenize(std::string_view text) {
  std::vector<Token> out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  int literals = 0;
  auto push = [&](TokenKind kind, std::string value, std::size_t at) {
    Token t;
    t.kind = kind;
    if (kind == TokenKind::Number || kind == TokenKind::String) t.literal = literals++;
    t.text = std::move(value);
    t.offset = at;
    t.size = i - at;
    if (kind == TokenKind::Word || kind == TokenKind::Variable ||
        kind == TokenKind::SystemVariable) {
      t.lower = Lower(t.text);
    }
    out.push_back(std::move(t));
  };
  while (i < n) {
    const char c = text[i];
    const std::size_t start = i;
    if (IsSpace(c)) {
      ++i;
      continue;
    }
    if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < n && text[i + 1] == '\'')) {
      i += (c == '\'') ? 1 : 2;
      std::string value;
      bool closed = false;
      while (i < n) {
        if (text[i] == '\'') {
          if (i + 1 < n && text[i + 1] == '\'') {
            value += '\'';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        if (text[i] == '\0') Fail("NUL character in a string literal", i);
        value += text[i++];
      }
      if (!closed) Fail("Unclosed quotation mark after the character string", start);
      push(TokenKind::String, std::move(value), start);
      continue;
    }
    if (IsIdentStart(c)) {
      while (i < n && IsIdentChar(text[i])) ++i;
      push(TokenKind::Word, std::string(text.substr(start, i - start)), start);
      continue;
    }
    if (c == '[' || c == '"') {
      const char close = (c == '[') ? ']' : '"';
      ++i;
      std::string value;
      bool closed = false;
      while (i < n) {
        if (text[i] == close) {
          if (i + 1 < n && text[i + 1] == close) {
            value += close;
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        value += text[i++];
      }
      if (!closed || value.empty()) Fail("Incorrect quoted identifier", start);
      push(TokenKind::Word, value, start);
      out.back().quoted = true;
      out.back().lower = Lower(value);
      continue;
    }
    if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(text[i + 1]))) {
      while (i < n && IsDigit(text[i])) ++i;
      if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) ++i;
      }
      if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < n && IsDigit(text[j])) {
          i = j;
          while (i < n && IsDigit(text[i])) ++i;
        }
      }
      push(TokenKind::Number, std::string(text.substr(start, i - start)), start);
      continue;
    }
    if (c == '@') {
      const bool system = i + 1 < n && text[i + 1] == '@';
      i += system ? 2 : 1;
      const std::size_t nameStart = i;
      while (i < n && IsIdentChar(text[i])) ++i;
      if (i == nameStart) Fail("Incorrect syntax near '@'", start);
      push(system ? TokenKind::SystemVariable : TokenKind::Variable,
           std::string(text.substr(start, i - start)), start);
      continue;
    }
    if (c == ';') Fail("Stacked statements (';') are refused", start);
    if (c == '-' && i + 1 < n && text[i + 1] == '-') Fail("Comments ('--') are refused", start);
    if (c == '/' && i + 1 < n && text[i + 1] == '*') Fail("Comments ('/*') are refused", start);
    const char next = (i + 1 < n) ? text[i + 1] : '\0';
    std::string op;
    if ((c == '<' && (next == '>' || next == '=')) || (c == '>' && next == '=') ||
        (c == '!' && (next == '=' || next == '<' || next == '>'))) {
      op = std::string{c, next};
    } else if (c == '(' || c == ')' || c == ',' || c == '.' || c == '=' || c == '<' ||
               c == '>' || c == '+' || c == '-' || c == '*' || c == '/' || c == '%' ||
               c == '&' || c == '|' || c == '^' || c == '~') {
      op = std::string(1, c);
    } else {
      Fail("Incorrect syntax: unexpected character", start);
    }
    i += op.size();
    push(TokenKind::Symbol, std::move(op), start);
  }
  Token end;
  end.kind = TokenKind::End;
  end.offset = n;
  out.push_back(std::move(end));
  return out;
}

}  // namespace lum::tsql
