// Opens arbitrary bytes as a table and reads every field of every record,
// also writing a text into each field of the record buffer.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "module/util/dbf/lumdbfx.h"
#include "protocol/error.h"

namespace {

// One in-memory file reused for every input, reached by a path.
int MemoryFile() {
  static const int fd = ::memfd_create("dbf_fuzz", 0);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = MemoryFile();
  if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  lum::TLumDBFx t;
  t.SetLockTimeout(0);
  t.SetFileName("/proc/self/fd/" + std::to_string(fd));
  try {
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
      for (int i = 0; i < t.FieldCount(); ++i) {
        auto& f = t.Field(i);
        (void)f.AsString();
        (void)f.AsInteger();
        try {
          (void)f.AsFloat();
        } catch (const lum::Error&) {
        }
        f.SetAsString("12.5中文");
      }
    }
  } catch (const lum::Error&) {
  }
  return 0;
}
