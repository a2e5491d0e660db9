#include "host/reference_set.h"

#include "host/host_context.h"

namespace lum {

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
      Switches(context) {}

THostReferences::~THostReferences() = default;

void THostReferences::Attach(THostContext& context) {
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
