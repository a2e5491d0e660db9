// Translation of a batch into a program and the interpreter that runs it.
#pragma once
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "middleware/tsql/ast.h"
#include "middleware/tsql/backend.h"
#include "middleware/tsql/lexer.h"
#include "middleware/tsql/objects.h"
#include "middleware/tsql/session.h"

namespace lum::tsql {

// A literal of the batch that the texts read from a parameter.
struct LiteralParameter {
  int literal = -1;  // ordinal among the text's literals (Token::literal)
  std::string name;  // parameter name in the texts
};

// A parsed batch with each statement's translated text (Statement::sql
// indexes `texts`).
struct Program {
  Batch batch;
  std::vector<std::string> texts;
  // Literals written as parameters: each run binds them from its own text.
  std::vector<LiteralParameter> parameters;
  // `in` lists written as one parameter each (Dialect::LiteralParameter of
  // their first literal), bound from the text's literals as well.
  std::vector<LiteralList> lists;
  // Ordinals of the literals only ever read from parameters (sorted): texts
  // of one shape share the program when all other literals are equal.
  std::vector<int> bound;
  // One read-only text and no explicit transaction: it runs on its own,
  // without an enclosing transaction.
  bool single = false;
  // The objects the batch names, for the allow-list.
  std::vector<ObjectUse> objects;
};

// Parses `text` and translates every statement with `dialect`, every literal
// written into the texts. Raises lum::Error for a syntax error or a construct
// the dialect cannot write.
std::shared_ptr<const Program> Compile(std::string_view text, const Dialect& dialect);
// The same for the tokens of a text; with `parameters` the dialect writes
// literals as parameters where it can (Program::parameters).
std::shared_ptr<const Program> Compile(std::vector<Token> tokens, const Dialect& dialect,
                                       bool parameters);

// A program with the values of its literal parameters for one text, indexed
// by literal ordinal (entries of literals not bound are NULL).
struct Compiled {
  std::shared_ptr<const Program> program;
  std::vector<Value> literals;
};

// Thread-safe LRU of compiled programs keyed by the shape of the text: its
// tokens, with literals the program binds as parameters left out. Texts that
// differ only in such literals share one program (and so one prepared
// statement per session). Bounded in entries and in the estimated bytes of
// the entries; the least recently used go first.
class ProgramCache {
 public:
  ProgramCache(std::size_t entries, std::size_t bytes) : entries_(entries), bytes_(bytes) {}
  // The program for `text`, compiled on a miss. Raises as Compile; failures
  // are not cached.
  Compiled Get(std::string_view text, const Dialect& dialect);
  // The same, with the tokens of `text` already made (Tokenize); they are
  // used on a miss instead of tokenizing again.
  Compiled Get(std::string_view text, const Dialect& dialect, std::vector<Token> tokens);
  CacheStats Stats() const;
  void Clear();
  // New bounds; entries beyond them are dropped at once. 0 entries turns
  // the cache off (every text compiled anew).
  void SetLimits(std::size_t entries, std::size_t bytes);

 private:
  struct Item {
    std::string key;        // shape, '#', the literals not bound
    std::size_t shapeSize;  // the shape is key's prefix of this size
    std::size_t bytes;      // estimate of what the entry holds
    std::shared_ptr<const Program> program;
    std::string text;             // the last text that used the entry
    std::vector<Value> literals;  // and its literal values, for that text again
  };
  struct Shape {
    std::vector<int> bound;    // of the program compiled last for this shape
    std::size_t variants = 0;  // items of this shape
  };
  void Trim();                                                     // needs mutex_
  void Remember(std::list<Item>::iterator item, std::string_view text,  // needs mutex_
                const std::vector<Value>& literals);
  mutable std::mutex mutex_;
  std::size_t entries_;
  std::size_t bytes_;
  std::size_t used_ = 0;
  std::list<Item> order_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Item>::iterator> index_;
  std::unordered_map<std::string, Shape> shapes_;
  // The last text of each entry: a text sent again skips tokenizing.
  std::unordered_map<std::string_view, std::list<Item>::iterator> texts_;
  std::uint64_t hits_ = 0;
  std::uint64_t misses_ = 0;
};

// Runs `program` atomically on `connection`: every text is prepared before
// anything runs; the batch runs in one transaction (write when the batch
// changes data) that commits at its end; any failure rolls it back and
// raises. `literals` holds the values of the program's literal parameters
// (Compiled::literals); a program without parameters needs none. Returns the
// last result set.
std::optional<ResultSet> Run(const Program& program, const Dialect& dialect,
                             Connection& connection, const Hooks& hooks,
                             const std::vector<Value>& literals = {});

}  // namespace lum::tsql
