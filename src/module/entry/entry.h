// The module's interface to the host: the exported entry point and the menu
// the host shows. Plain C, so the host loads both with dlsym.
#pragma once
#include <cstdint>

namespace lum {
struct THostContext;
}

extern "C" {

// One menu command of the host. Stores `context` as the module-wide
// HostContext, checks that the business day is initialised ("系统未初始化！"
// information box when not) and opens the window of context->MenuNo as a
// child of the host's MDI area. Returns the window, or 0 when none was opened
// (a number without a built window, no initialised day, or a failure, which
// is shown in an error box). When the system information cannot be read
// (the middleware away) the read's error box is the only message and
// nothing opens. Never raises.
std::intptr_t Entry(lum::THostContext* context);

// One item of the module's menu: the number, the caption (UTF-8) and whether
// its window is built.
struct LumMenuItem {
  std::int16_t MenuNo;
  const char* Caption;
  int Built;
};

// Points `items` at the module's menu in number order and returns its length.
int LumMenuItems(const LumMenuItem** items);

// The exported names, for dlsym.
using LumEntryFn = std::intptr_t (*)(lum::THostContext*);
using LumMenuItemsFn = int (*)(const LumMenuItem**);
inline constexpr const char* kLumEntryName = "Entry";
inline constexpr const char* kLumMenuItemsName = "LumMenuItems";
}
