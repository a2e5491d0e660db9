// The SQL texts of the host area (catalogue.h says how they are registered):
// the host's reference loaders, the operator's rights lists, the sign-on
// read of the workstation, and the composition of a grid's own query.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sqltexts/framing.h"
#include "sqltexts/sql_text.h"

namespace lum {

// ---- departments and branches
// The department `number`.
std::string DepartmentQuery(std::int32_t number);
// Every branch, by id.
std::string BranchListQuery();
// The sums of the project links' balances of the projects of `branch`.
std::string BranchBalancesQuery(std::int32_t branch);

// ---- dictionaries
// The whole dictionary, by key.
std::string DictionaryQuery();
// The entries of one key (no catalogue line), at most 1000.
std::string DictionaryKeyQuery(std::int32_t key);
// The business flags, at most 1000.
std::string BusinFlagsQuery();
// The entrust directions, at most 1000.
std::string EntrustDirectionsQuery();
// The switches, and the branches' switches with the switches' captions.
std::string SwitchSetQuery();
std::string BranchSwitchSetQuery();

// ---- operators and their rights
// The operators with their branch names; those of `branchId` only unless it
// is 0.
std::string OperatorListQuery(std::int32_t branchId);
// The accounts `opCode` may operate: from the account view (sourceFlag 0)
// or the account table (otherwise).
std::string OpWorkgroupsQuery(std::int32_t opCode, int sourceFlag);
// The accounts `opCode` may operate that are linked to `projectId`; with a
// status set and a property when they are given (a property of " " counts
// as none). Texts through the quoting routine (raises Error).
std::string OpProjectWorkgroupsQuery(std::int32_t opCode, std::int32_t projectId, std::string_view statusSet,
                                     std::string_view property);
// The accounts `opCode` may operate linked to one of the projects of the
// comma-separated `projectIds` (to any project when it is blank): from the
// account table (sourceFlag 0) or the account view (otherwise). Raises
// Error when an id is not an integer.
std::string OpWorkgroupsOfProjectsQuery(std::int32_t opCode, std::string_view projectIds, int sourceFlag);
// The projects `opCode` may operate: from the project view (sourceFlag 0)
// or the project table (otherwise).
std::string OpProjectsQuery(std::int32_t opCode, int sourceFlag);
// The asset groups `opCode` may operate.
std::string OpAssetGroupsQuery(std::int32_t opCode);
// The menu rights of `opCode`: those of the group firstMenuId*10..+9 when
// lastMenuId is 0, else those between firstMenuId and lastMenuId.
std::string MenuRightsQuery(std::int32_t opCode, std::int32_t firstMenuId, std::int32_t lastMenuId);
// The branch and name of the operator signing on.
std::string SignOnOperatorQuery(std::int32_t opCode);

// ---- the workstation's start page
// Every backup job's state row: type, flag, and the date and time it
// started.
std::string BackupJobsQuery();
// The cash (projectcashfrozendetail) and stock (projectstockfrozendetail)
// freezes and unfreezes still in force on the projects of `opCode` that
// expire on `date` or on the next trading day after it ("jyr"; `date` alone
// when the calendar holds none), by expiry date, project and serial.
std::string ExpiringCashFreezesQuery(std::int32_t opCode, std::int32_t date);
std::string ExpiringStockFreezesQuery(std::int32_t opCode, std::int32_t date);

// ---- securities
std::string ExchangesQuery();
// The seats with their departments' kinds, at most 1000.
std::string SeatsQuery();
// The stock `code` with its repurchase days. Raises Error for a code the
// quoting routine refuses.
std::string StockQuery(std::string_view code);
// The stock list of the exchanges in `exchangeTypes` (all when empty); for
// "5" the futures not expired on `today`. Raises Error unless `today` is a
// real date (futures) or for a text the quoting routine refuses.
std::string StockListQuery(std::string_view exchangeTypes, std::int32_t today);

// ---- system
std::string SystemInfoQuery();
std::string BackupStateQuery();

// ---- grids
// The query of a grid: its select list, table, condition and order fields
// as the window set them (each trimmed; blank order fields dropped; no
// where or order by clause when there is nothing to put in it).
std::string GridQuery(std::string_view selectList, std::string_view table, std::string_view condition,
                      const std::vector<std::string>& orderFields);

}  // namespace lum
