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
  // Unregisters the set (see OwnerOf); objects that point into it, such as
  // SecuritiesList, die with it.
  ~THostReferences();
  THostReferences(const THostReferences&) = delete;
  THostReferences& operator=(const THostReferences&) = delete;

  // Stores the objects' addresses in the record's slots.
  void Attach(THostContext& context);
  // Clears the record's slots (before the set is destroyed).
  static void Detach(THostContext& context);
  // The living set whose Exchanges object is `exchanges`; nullptr when no
  // set owns it (it was destroyed, or never part of a set).
  static THostReferences* OwnerOf(const TExchanges* exchanges);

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
  // The module's own securities list (FillStockList) over this set's
  // context and Exchanges: it lives and dies with the objects it points to,
  // so a second sign-on in one process leaves nothing dangling.
  TAllStockCode SecuritiesList;
};

}  // namespace lum
