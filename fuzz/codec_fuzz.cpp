// Decodes arbitrary bytes and reads every name and value of every section.
#include <cstddef>
#include <cstdint>

#include "protocol/error.h"
#include "protocol/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lum::TUnpack u(false);
  try {
    // Open throws lum::Error on bytes it cannot decode; the outer catch ends the run for that
    // input.
    u.Open(data, static_cast<std::int64_t>(size));
    for (int i = 0; i < u.SectionCount(); ++i) {
      auto& s = u.GetSection(i);
      for (int c = 0; c < s.ColCount(); ++c) {
        std::string name = s.FieldName(c);
        // Each column's values are read by name across every record, from First to Eof, so name
        // lookup is exercised once per record.
        for (s.First(); !s.Eof(); s.Next()) {
          auto f = s.FieldByName(name);
          (void)f.AsString();
          // AsInteger and AsFloat may refuse a value that is not numeric; each is caught on its
          // own so the remaining reads of that value still run.
          try {
            (void)f.AsInteger();
          } catch (const lum::Error&) {
          }
          try {
            (void)f.AsFloat();
          } catch (const lum::Error&) {
          }
          (void)f.AsChar();
        }
      }
    }
  } catch (const lum::Error&) {
  }
  // Always 0: the input is never rejected, whatever was thrown and caught.
  return 0;
}
