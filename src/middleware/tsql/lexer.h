// Tokenizer of the Transact-SQL texts the module sends.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lum::tsql {

enum class TokenKind {
  Word,            // identifier or keyword; `quoted` for [name] and "name"
  Variable,        // @name
  SystemVariable,  // @@name
  Number,          // 12, 1.5, 1.5E+15, .5
  String,          // '...' with '' doubled (text holds the value), N'...'
  Symbol,          // ( ) , . = <> != <= >= !< !> < > + - * / % & | ^ ~
  End,
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;    // as written; for String the decoded value
  std::string lower;   // lower-case text of Word, Variable, SystemVariable
  std::size_t offset = 0;
  std::size_t size = 0;     // bytes of the token in the text
  bool quoted = false;  // Word written as [name] or "name"
  int literal = -1;     // Number and String: ordinal among the text's literals
};

// Where `text` holds `;`, `--` or `/*` outside string literals (stacked or
// commented SQL, which no text of the module contains): a short description
// of the first occurrence with its byte offset, never any of the text itself.
std::optional<std::string> FindForbidden(std::string_view text);

// Splits `text` into tokens ending with one End token. Numbers end where a
// letter follows ("0select" is 0 and select). Raises lum::Error for an
// unclosed string, a character that cannot start a token, and for `;`,
// `--` and `/*`, and for a NUL byte anywhere.
std::vector<Token> Tokenize(std::string_view text);

// The running request's brake on this thread. While a Brake lives, the long
// loops of the layer (tokenizing, parsing, translating, binding) ask its
// check every few thousand steps, and the session between the phases of a
// batch; when the check says stop they raise lum::Error(kStopped), so a
// request over its budget, whose client left or whose server stops ends in
// every phase, not only while a statement steps. Without a Brake the loops
// run to their end.
inline constexpr const char* kStopped = "The request was stopped";
class Brake {
 public:
  explicit Brake(std::function<bool()> stop);
  ~Brake();
  Brake(const Brake&) = delete;
  Brake& operator=(const Brake&) = delete;

 private:
  std::function<bool()> stop_;
  const std::function<bool()>* outer_;
};
// Asks the brake now (between phases). Raises lum::Error(kStopped).
void CheckBrake();
// Counts one step of a long loop; every few thousand steps asks the brake.
void BrakeStep();

// Lower-case ASCII copy.
std::string Lower(std::string_view text);

}  // namespace lum::tsql
