// The module-wide pointer to the host context record last passed to Entry.
#pragma once
#include "host/host_context.h"

namespace lum {

// Set by Entry before anything else; never cleared.
extern THostContext* HostContext;

}  // namespace lum
