/*
 * Turns T-SQL text into tokens and provides a lowercase helper, a quick scan for separators and
 * comments, and a per-thread cancellation brake. Tokenize walks the bytes once and produces words,
 * quoted identifiers, numbers, strings, variables and symbols. It numbers each string and number
 * literal in order and always ends with an End token. It refuses ';', comments, characters it does
 * not know and NUL inside strings, raising an error that carries the offset. A Brake installs a
 * stop callback for its thread while it lives; CheckBrake consults that callback on each call, and
 * BrakeStep only on every 4096th call.
 */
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
// '$' may appear in a name, but only after its first character.
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c) || c == '$'; }

[[noreturn]] void Fail(const std::string& what, std::size_t offset) {
  throw Error(what + " (at offset " + std::to_string(offset) + ")");
}

}  // namespace

// Only ASCII letters are changed; every other byte is copied as it is.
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
    // Reaching the end of the text means nothing forbidden was found.
    if (i >= n) return std::nullopt;
    const char c = text[i];
    if (c == '\'') {
      // Skip the literal; '' inside it is a quote, and the scan resumes after it.
      const std::size_t close = text.find('\'', i + 1);
      // An unclosed literal ends the scan, and nothing is reported.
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

namespace {

// The stop callback of the innermost live Brake on this thread, or null when there is none.
thread_local const std::function<bool()>* tBrake = nullptr;
thread_local unsigned tBrakeSteps = 0;
constexpr unsigned kBrakeEvery = 4096;

}  // namespace

// A Brake with an empty callback installs nothing and leaves the outer brake in force. A non-empty
// one saves the outer brake and restarts the step count.
Brake::Brake(std::function<bool()> stop) : stop_(std::move(stop)), outer_(tBrake) {
  if (stop_) {
    tBrake = &stop_;
    tBrakeSteps = 0;
  }
}

Brake::~Brake() {
  if (stop_) tBrake = outer_;
}

void CheckBrake() {
  if (tBrake != nullptr && (*tBrake)()) throw Error(kStopped);
}

void BrakeStep() {
  // With kBrakeEvery at 4096, the callback runs on the 4096th, 8192nd and later calls, which keeps
  // tight loops cheap.
  if (++tBrakeSteps % kBrakeEvery == 0) CheckBrake();
}

std::vector<Token> Tokenize(std::string_view text) {
  std::vector<Token> out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  out.reserve(n / 6 + 4);  // about one token in six bytes: most texts never grow the vector
  int literals = 0;
  // Each token is made in place in `out`; push finishes it once `i` is past it.
  auto make = [&](TokenKind kind, std::size_t at) -> Token& {
    Token& t = out.emplace_back();
    t.kind = kind;
    // Literal ordinals count strings and numbers together, in order of appearance.
    if (kind == TokenKind::Number || kind == TokenKind::String) t.literal = literals++;
    t.offset = at;
    return t;
  };
  auto lower = [](Token& t) {
    t.lower = t.text;
    for (char& c : t.lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  };
  while (i < n) {
    const char c = text[i];
    const std::size_t start = i;
    BrakeStep();
    if (IsSpace(c)) {
      ++i;
      continue;
    }
    // N'...' is read like '...'. For example, 'it''s' gives the text it's with size 7, because
    // size covers the raw span including the quotes.
    if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < n && text[i + 1] == '\'')) {
      i += (c == '\'') ? 1 : 2;
      std::string value;
      bool closed = false;
      while (i < n) {
        // The run up to the next quote is taken whole; a NUL inside it fails.
        std::size_t quote = text.find('\'', i);
        const std::size_t runEnd = quote == std::string_view::npos ? n : quote;
        const std::size_t nul = text.substr(i, runEnd - i).find('\0');
        if (nul != std::string_view::npos) Fail("NUL character in a string literal", i + nul);
        value.append(text.data() + i, runEnd - i);
        i = runEnd;
        if (quote == std::string_view::npos) break;
        if (i + 1 < n && text[i + 1] == '\'') {
          value += '\'';
          i += 2;
          continue;
        }
        ++i;
        closed = true;
        break;
      }
      if (!closed) Fail("Unclosed quotation mark after the character string", start);
      Token& t = make(TokenKind::String, start);
      t.text = std::move(value);
      t.size = i - start;
      continue;
    }
    if (IsIdentStart(c)) {
      while (i < n && IsIdentChar(text[i])) ++i;
      Token& t = make(TokenKind::Word, start);
      t.text.assign(text.data() + start, i - start);
      t.size = i - start;
      lower(t);
      continue;
    }
    // [a]]b] gives the word a]b. An empty or unclosed identifier is refused.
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
      Token& t = make(TokenKind::Word, start);
      t.text = std::move(value);
      t.size = i - start;
      t.quoted = true;
      lower(t);
      continue;
    }
    // A leading dot is accepted, as in ".5". An exponent is taken only when a digit follows it, so
    // "1e" gives the number "1" followed by the word "e".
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
      Token& t = make(TokenKind::Number, start);
      t.text.assign(text.data() + start, i - start);
      t.size = i - start;
      continue;
    }
    // The token text keeps its '@' or '@@' prefix, and a prefix with no name after it fails.
    if (c == '@') {
      const bool system = i + 1 < n && text[i + 1] == '@';
      i += system ? 2 : 1;
      const std::size_t nameStart = i;
      while (i < n && IsIdentChar(text[i])) ++i;
      if (i == nameStart) Fail("Incorrect syntax near '@'", start);
      Token& t = make(system ? TokenKind::SystemVariable : TokenKind::Variable, start);
      t.text.assign(text.data() + start, i - start);
      t.size = i - start;
      lower(t);
      continue;
    }
    if (c == ';') Fail("Stacked statements (';') are refused", start);
    if (c == '-' && i + 1 < n && text[i + 1] == '-') Fail("Comments ('--') are refused", start);
    if (c == '/' && i + 1 < n && text[i + 1] == '*') Fail("Comments ('/*') are refused", start);
    const char next = (i + 1 < n) ? text[i + 1] : '\0';
    std::size_t length = 0;
    // Two-character operators are matched before one-character ones, so "<=" becomes one token and
    // not '<' followed by '='.
    if ((c == '<' && (next == '>' || next == '=')) || (c == '>' && next == '=') ||
        (c == '!' && (next == '=' || next == '<' || next == '>'))) {
      length = 2;
    } else if (c == '(' || c == ')' || c == ',' || c == '.' || c == '=' || c == '<' ||
               c == '>' || c == '+' || c == '-' || c == '*' || c == '/' || c == '%' ||
               c == '&' || c == '|' || c == '^' || c == '~') {
      length = 1;
    } else {
      Fail("Incorrect syntax: unexpected character", start);
    }
    i += length;
    Token& t = make(TokenKind::Symbol, start);
    t.text.assign(text.data() + start, length);
    t.size = length;
  }
  // The End token carries the text length as its offset and has no literal ordinal.
  Token& end = out.emplace_back();
  end.kind = TokenKind::End;
  end.offset = n;
  return out;
}

}  // namespace lum::tsql
