/*
 * Looks up the caption of an integer dictionary record, or falls back to the value as decimal
 * text.
 */
#include "module/refdata/int_dictionary.h"

namespace lum {

std::string TIntDictionary::Lookup(std::int32_t key, std::int32_t value, std::int32_t kind) const {
  for (const Item& item : Items)
    if (item.Kind == kind && item.Key == key && item.Value == value) return item.Caption;
  return std::to_string(value);
}

}  // namespace lum
