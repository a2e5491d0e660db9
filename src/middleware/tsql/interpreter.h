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
#include "middleware/tsql/objects.h"
#include "middleware/tsql/session.h"

namespace lum::tsql {

// A parsed batch with each statement's translated text (Statement::sql
// indexes `texts`).
struct Program {
  Batch batch;
  std::vector<std::string> texts;
  // One read-only text and no explicit transaction: it runs on its own,
  // without an enclosing transaction.
  bool single = false;
  // The objects the batch names, for the allow-list.
  std::vector<ObjectUse> objects;
};

// Parses `text` and translates every statement with `dialect`. Raises
// lum::Error for a syntax error or a construct the dialect cannot write.
std::shared_ptr<const Program> Compile(std::string_view text, const Dialect& dialect);

// Thread-safe LRU of compiled programs keyed by batch text.
class ProgramCache {
 public:
  explicit ProgramCache(std::size_t capacity) : capacity_(capacity) {}
  // The program for `text`, compiled on a miss. Raises as Compile; failures
  // are not cached.
  std::shared_ptr<const Program> Get(std::string_view text, const Dialect& dialect);
  CacheStats Stats() const;
  void Clear();

 private:
  using Item = std::pair<std::string, std::shared_ptr<const Program>>;
  mutable std::mutex mutex_;
  std::size_t capacity_;
  std::list<Item> order_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Item>::iterator> index_;
  std::uint64_t hits_ = 0;
  std::uint64_t misses_ = 0;
};

// Runs `program` atomically on `connection`: every text is prepared before
// anything runs; the batch runs in one transaction (write when the batch
// changes data) that commits at its end; any failure rolls it back and
// raises. Returns the last result set.
std::optional<ResultSet> Run(const Program& program, const Dialect& dialect,
                             Connection& connection, const Hooks& hooks);

}  // namespace lum::tsql
