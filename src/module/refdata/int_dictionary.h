// The module's integer dictionary: (kind, key, value, caption) records.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lum {

class TIntDictionary {
 public:
  struct Item {
    std::int32_t Kind = 0;
    std::int32_t Key = 0;
    std::int32_t Value = 0;
    std::string Caption;
  };

  // Caption of the first record with this kind, key and value; otherwise
  // the value as decimal text.
  std::string Lookup(std::int32_t key, std::int32_t value, std::int32_t kind) const;

  std::vector<Item> Items;
  bool Loaded = false;
};

// The module's shared integer dictionary, created empty on first use.
TIntDictionary& IntDictionary();

}  // namespace lum
