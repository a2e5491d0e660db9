#include "module/entry/entry.h"

#include <QWidget>
#include <vector>

#include "host/controls/grid/treelist.h"
#include "host/controls/host_ui.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/system_info.h"
#include "module/entry/dispatch.h"
#include "module/server/host_context.h"
#include "protocol/error.h"

namespace lum {
namespace {

enum class TBusinessDay { Initialised, NotInitialised, Unread };

// The business day of the host: the system information re-read from the
// server, its "l_init_date" against today; Unread when the read failed (its
// error box shown). Raises Error when the host gave no system-information
// object.
TBusinessDay BusinessDay(THostContext& context) {
  if (!context.SystemInfo) throw Error("主机未提供系统信息对象");
  if (!context.SystemInfo->Load()) return TBusinessDay::Unread;
  return GetDate() == context.SystemInfo->InitDate ? TBusinessDay::Initialised : TBusinessDay::NotInitialised;
}

std::intptr_t OpenWindow(THostContext* context) {
  HostContext = context;
  if (!context) throw Error("主机上下文未设置");
  // The grids keep their layouts for the signed-on operator.
  TdxTreeList::SetLayoutOwner(std::to_string(context->OpCode));
  switch (BusinessDay(*context)) {
    case TBusinessDay::Initialised:
      break;
    case TBusinessDay::NotInitialised:
      ShowInfoBox("系统未初始化！");
      return 0;
    case TBusinessDay::Unread:
      // The middleware cannot be reached: the read's box said so once, and
      // no window opens without its lists.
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
