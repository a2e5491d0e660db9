/*
 * Holds one lazily built instance of each module-wide reference object in a function-local static
 * struct. Every accessor hands its unique_ptr slot to Get, which default-constructs the object on
 * the first call. FreeModuleSingletons replaces the whole struct, destroying all five objects at
 * once. The securities list is not held here: it is found through the host context's exchange set
 * on each call.
 */
#include "module/refdata/singletons.h"

#include <memory>

#include "host/reference_set.h"
#include "host/securities.h"
#include "module/refdata/config.h"
#include "module/refdata/entrust.h"
#include "module/refdata/int_dictionary.h"
#include "module/refdata/project.h"
#include "module/refdata/workgroup.h"
#include "module/server/host_context.h"
#include "protocol/error.h"

namespace lum {
namespace {

struct Singletons {
  std::unique_ptr<TProjectargS> projects;
  std::unique_ptr<TWorkgroup> workgroup;
  std::unique_ptr<TEntrustInfo> entrust;
  std::unique_ptr<TIntDictionary> intDictionary;
  std::unique_ptr<TSysConfig> config;
};

Singletons& All() {
  static Singletons s;
  return s;
}

template <typename T>
T& Get(std::unique_ptr<T>& slot) {
  if (!slot) slot = std::make_unique<T>();
  return *slot;
}

}  // namespace

TProjectargS& ProjectargS() { return Get(All().projects); }
TWorkgroup& Workgroup() { return Get(All().workgroup); }
TEntrustInfo& EntrustInfo() { return Get(All().entrust); }
TIntDictionary& IntDictionary() { return Get(All().intDictionary); }
TSysConfig& SysConfig() { return Get(All().config); }

TAllStockCode& StockList() {
  // Throws instead of returning a reference when the host context or its exchanges are not set, or
  // when no reference set owns those exchanges.
  if (HostContext == nullptr || HostContext->Exchanges == nullptr) throw Error("主机上下文未设置");
  THostReferences* references = THostReferences::OwnerOf(HostContext->Exchanges);
  if (references == nullptr) throw Error("主机上下文未设置");
  return references->SecuritiesList;
}

// Any reference an accessor returned before this call refers to a destroyed object afterwards.
void FreeModuleSingletons() { All() = Singletons(); }

}  // namespace lum
