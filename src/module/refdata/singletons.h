// The module-wide singletons: created by their accessors on first use and
// freed together when the library is unloaded (or a test starts afresh).
#pragma once

namespace lum {

// Frees the shared project list, workgroup, entrust information, integer
// dictionary and configuration object; the next accessor call creates a
// fresh one. (The securities list belongs to the host's reference set.)
void FreeModuleSingletons();

}  // namespace lum
