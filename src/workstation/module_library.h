// The module as the workstation loads it: the shared library opened with
// dlopen, its Entry and its menu.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "module/entry/entry.h"

namespace lum {

struct TModuleMenuItem {
  std::int16_t MenuNo = 0;
  std::string Caption;
  bool Built = false;
};

class TModuleLibrary {
 public:
  TModuleLibrary() = default;
  // Leaves the library loaded: its windows live until the application ends.
  ~TModuleLibrary() = default;
  TModuleLibrary(const TModuleLibrary&) = delete;
  TModuleLibrary& operator=(const TModuleLibrary&) = delete;

  // Opens the library at `path` and finds its exports; "" on success, else
  // the reason (the library is then not loaded).
  std::string Load(const std::string& path);
  bool Loaded() const { return entry_ != nullptr; }
  // The module's menu in number order; empty when not loaded.
  const std::vector<TModuleMenuItem>& Menu() const { return menu_; }
  // Calls Entry with `context` for `menuNo`; the window, or 0.
  std::intptr_t Open(THostContext& context, std::int16_t menuNo) const;

 private:
  void* handle_ = nullptr;
  LumEntryFn entry_ = nullptr;
  std::vector<TModuleMenuItem> menu_;
};

}  // namespace lum
