// Parser of a whole Transact-SQL batch into the batch tree.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "middleware/tsql/ast.h"
#include "middleware/tsql/lexer.h"

namespace lum::tsql {

// Parses every statement of `text`. Statements follow each other with no
// separator; each ends where its grammar ends, so the next statement keyword
// (select, insert, update, delete, set, declare, if, else, begin, end, exec,
// commit, rollback) starts the next one. Variables must be declared before
// use. Raises lum::Error for any syntax error anywhere in the batch.
Batch Parse(std::string_view text);
// The same for the tokens of a text (Tokenize), ending with the End token.
Batch Parse(std::vector<Token> tokens);

// The top-level statements of `text`, each as its own text with surrounding
// blanks trimmed. Raises lum::Error as Parse does.
std::vector<std::string> SplitStatements(std::string_view text);

}  // namespace lum::tsql
