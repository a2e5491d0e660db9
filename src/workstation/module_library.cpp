/*
 * Loads the module's shared library with dlopen, keeps its Entry and a copy of its menu, and
 * passes each Open call to that Entry with the menu number set in the host context.
 */
#include "workstation/module_library.h"

#include <dlfcn.h>

#include "host/host_context.h"

namespace lum {

std::string TModuleLibrary::Load(const std::string& path) {
  // RTLD_NOW resolves every symbol while loading, so a library that lacks a dependency fails here
  // and not at a later call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    return "无法加载业务模块 " + path + "：" + (reason ? reason : "");
  }
  auto entry = reinterpret_cast<LumEntryFn>(dlsym(handle, kLumEntryName));
  auto menu = reinterpret_cast<LumMenuItemsFn>(dlsym(handle, kLumMenuItemsName));
  if (!entry || !menu) {
    dlclose(handle);
    return "业务模块 " + path + " 缺少导出函数 Entry 或 LumMenuItems";
  }
  handle_ = handle;
  entry_ = entry;
  const LumMenuItem* items = nullptr;
  const int count = menu(&items);
  menu_.clear();
  for (int i = 0; i < count; ++i) menu_.push_back({items[i].MenuNo, items[i].Caption, items[i].Built != 0});
  return {};
}

std::intptr_t TModuleLibrary::Open(THostContext& context, std::int16_t menuNo) const {
  if (!entry_) return 0;
  context.MenuNo = menuNo;
  return entry_(&context);
}

}  // namespace lum
