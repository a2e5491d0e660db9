// The host-owned reference objects as one set: the workstation creates it
// after sign-on, and Attach puts the objects into the host context record.
#pragma once
#include <memory>

#include "host/departments.h"
#include "host/dictionary.h"
#include "host/operators.h"
#include "host/securities.h"
#include "host/system_info.h"

namespace lum {

struct THostContext;

class THostReferences {
 public:
  // Creates every object over `context`, which must outlive the set.
  explicit THostReferences(const THostContext& context);
  ~THostReferences();
  THostReferences(const THostReferences&) = delete;
  THostReferences& operator=(const THostReferences&) = delete;

  // Stores the objects' addresses in the record's slots.
  void Attach(THostContext& context);
  // Clears the record's slots (before the set is destroyed).
  static void Detach(THostContext& context);

  TOperator Operators;
  TDictionary Dictionary;
  TBusinFlags BusinFlags;
  TExchanges Exchanges;
  TSeats Seats;
  TAllStockCode StockCodes;
  TEntrustDirections EntrustDirections;
  TDepartments Departments;
  TSystemInfo SystemInfo;
  TBranches Branches;
  TSwitches Switches;
};

}  // namespace lum
