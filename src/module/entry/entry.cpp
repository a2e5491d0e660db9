#include "module/entry/entry.h"

#include <QWidget>
#include <vector>

#include "host/controls/host_ui.h"
#include "host/message_box.h"
#include "host/system_info.h"
#include "module/entry/dispatch.h"
#include "module/server/host_context.h"
#include "protocol/error.h"

namespace lum {
namespace {

// Whether the business day of the host is initialised: the system
// information re-read from the server, its "l_init_date" against today.
// Raises Error when the host gave no system-information object.
bool BusinessDayInitialised(THostContext& context) {
  if (!context.SystemInfo) throw Error("主机未提供系统信息对象");
  return context.SystemInfo->IsInitialised();
}

std::intptr_t OpenWindow(THostContext* context) {
  HostContext = context;
  if (!context) throw Error("主机上下文未设置");
  if (!BusinessDayInitialised(*context)) {
    ShowInfoBox("系统未初始化！");
    return 0;
  }
  const TFormEntry* entry = FindForm(context->MenuNo);
  if (!entry || !entry->Create) return 0;
  QWidget* form = entry->Create();
  ShowAsMdiChild(form);
  return reinterpret_cast<std::intptr_t>(form);
}

}  // namespace
}  // namespace lum

extern "C" std::intptr_t Entry(lum::THostContext* context) {
  std::intptr_t window = 0;
  lum::InvokeSafely([&] { window = lum::OpenWindow(context); });
  return window;
}

extern "C" int LumMenuItems(const LumMenuItem** items) {
  static const std::vector<LumMenuItem> menu = [] {
    std::vector<LumMenuItem> list;
    for (const lum::TFormEntry& entry : lum::FormTable())
      list.push_back({entry.MenuNo, entry.Caption, entry.Create != nullptr ? 1 : 0});
    return list;
  }();
  *items = menu.data();
  return static_cast<int>(menu.size());
}
