// Tokenizes, splits, parses and translates arbitrary text. Every failure must
// be a lum::Error, and the translated texts must hold no stacked or commented
// SQL outside their literals.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "middleware/tsql/interpreter.h"
#include "middleware/tsql/lexer.h"
#include "middleware/tsql/parser.h"
#include "middleware/tsql/sqlite_backend.h"
#include "protocol/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)lum::tsql::FindForbidden(text);
  try {
    (void)lum::tsql::Tokenize(text);
  } catch (const lum::Error&) {
  }
  try {
    (void)lum::tsql::SplitStatements(text);
  } catch (const lum::Error&) {
  }
  try {
    const auto program = lum::tsql::Compile(text, lum::tsql::SqliteDialect::Instance());
    for (const std::string& sql : program->texts) {
      if (sql.find('\0') == std::string::npos && sql.find('"') == std::string::npos &&
          lum::tsql::FindForbidden(sql)) {
        std::abort();
      }
    }
  } catch (const lum::Error&) {
  }
  return 0;
}
