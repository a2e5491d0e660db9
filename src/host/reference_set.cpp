/*
 * Bundles the host's reference objects into one set built over one context. A mutex-guarded
 * registry of live sets lets OwnerOf map an Exchanges object back to the set that holds it. Attach
 * and Detach write or clear the objects' addresses in a context record.
 */
#include "host/reference_set.h"

#include "host/host_context.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace lum {
namespace {

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}

std::vector<THostReferences*>& Registry() {
  static std::vector<THostReferences*> sets;
  return sets;
}

}  // namespace

// Members are built in declaration order, so Exchanges exists before StockCodes and
// SecuritiesList, which receive it.
THostReferences::THostReferences(const THostContext& context)
    : Operators(context),
      Dictionary(context),
      BusinFlags(context),
      Exchanges(context),
      Seats(context),
      StockCodes(context, Exchanges),
      EntrustDirections(context),
      Departments(context),
      SystemInfo(context),
      Branches(context),
      Switches(context),
      SecuritiesList(context, Exchanges) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // Registered only after every member was built, so OwnerOf never finds a set whose constructor
  // threw.
  Registry().push_back(this);
}

THostReferences::~THostReferences() {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // Removal by address under the lock keeps OwnerOf from returning a destroyed set.
  std::erase(Registry(), this);
}

THostReferences* THostReferences::OwnerOf(const TExchanges* exchanges) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto& sets = Registry();
  // Matches by address only, without dereferencing `exchanges`.
  auto it = std::find_if(sets.begin(), sets.end(), [&](THostReferences* r) { return &r->Exchanges == exchanges; });
  return it == sets.end() ? nullptr : *it;
}

void THostReferences::Attach(THostContext& context) {
  // SecuritiesList gets no slot; only the eleven shared objects are exposed through the context.
  context.Operators = &Operators;
  context.Dictionary = &Dictionary;
  context.BusinFlags = &BusinFlags;
  context.Exchanges = &Exchanges;
  context.Seats = &Seats;
  context.StockCodes = &StockCodes;
  context.EntrustDirections = &EntrustDirections;
  context.Departments = &Departments;
  context.SystemInfo = &SystemInfo;
  context.Branches = &Branches;
  context.Switches = &Switches;
}

void THostReferences::Detach(THostContext& context) {
  // Static, so it clears the slots whichever set filled them.
  context.Operators = nullptr;
  context.Dictionary = nullptr;
  context.BusinFlags = nullptr;
  context.Exchanges = nullptr;
  context.Seats = nullptr;
  context.StockCodes = nullptr;
  context.EntrustDirections = nullptr;
  context.Departments = nullptr;
  context.SystemInfo = nullptr;
  context.Branches = nullptr;
  context.Switches = nullptr;
}

}  // namespace lum
