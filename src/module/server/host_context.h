// The module-wide pointer to the host context record last passed to Entry.
#pragma once
#include "host/host_context.h"

namespace lum {

// Set by Entry before anything else; never cleared.
extern THostContext* HostContext;

// The record HostContext points to; raises Error "主机上下文未设置" when
// there is none or it has no connection.
THostContext& Context();

}  // namespace lum
