// The SQL texts of the module's reference objects (projects, accounts,
// system configuration) and of the business calls that still send a
// statement batch (catalogue.h says how they are registered). Texts go
// through the quoting routine; a builder raises lum::Error for a text it
// cannot quote and for a date that is not a real one.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "sqltexts/framing.h"
#include "sqltexts/sql_text.h"

namespace lum {

// ---- system configuration (sysconfig)
// One configuration row as the insert and the save write it.
struct SysConfigRow {
  std::int32_t ConfigId = 0;
  std::int32_t BranchId = 0;
  std::int32_t OpCode = 0;
  std::int32_t ProjectId = 0;
  std::string ConfigType;
  std::string KeyName;
  std::string AccessLevel;
  std::string DataType;
  std::string CharConfig;
  std::int32_t IntConfig = 0;
  std::string StrConfig;
  std::string Summary;
};
// The text value of a configuration; each key narrows the rows only when
// given (configId > 0, the others >= 0).
std::string ConfigTextQuery(std::int32_t configId, std::int32_t branchId, std::int32_t opCode, std::int32_t projectId);
// `column` ("int_config" or "char_config") of the configuration with all
// four keys.
std::string ConfigColumnQuery(std::string_view column, std::int32_t configId, std::int32_t branchId,
                              std::int32_t opCode, std::int32_t projectId);
// Adds the row unless its id exists for its branch; answers iExist 1 (it
// existed) or 0 (added).
std::string ConfigInsertQuery(const SysConfigRow& row);
// Overwrites the row of the four keys, or adds it when there is none.
std::string ConfigSaveStatement(const SysConfigRow& row);

// ---- projects
// Every project, by id.
std::string ProjectListQuery();
// The stocks (not std...) the account holds in the project, of `stockType`
// when it is given.
std::string ProjectGroupStocksQuery(std::int32_t project, std::int32_t workgroup, std::string_view stockType);
// The open accounts linked to the project.
std::string ProjectWorkgroupsQuery(std::int32_t project);
// The open accounts linked to the project: of own departments (kind 1),
// of the others (kind 2) or all; with `property` unless it is empty or " ".
std::string ProjectWorkgroupsByKindQuery(std::int32_t project, int kind, std::string_view property);
// The open accounts of own departments linked to one of the projects of
// the comma-separated `projectIds` (blanks dropped; all when empty).
std::string EmployeeWorkgroupsQuery(std::string_view projectIds);
// The balances of the project's link to the account.
std::string ProjectGroupBalancesQuery(std::int32_t project, std::int32_t workgroup);
// The amount of `code` the account holds in the project (0 when none).
std::string ProjectStockAmountQuery(std::int32_t project, std::int32_t workgroup, std::string_view code);
// The holders and bound seats holding `code` for the account in the project.
std::string StockHolderSeatsQuery(std::int32_t project, std::int32_t workgroup, std::string_view code);
// The current and the enabled amounts of `code` for the account in the
// project; of one holder and one seat when they are given.
std::string HolderStockAmountsQuery(std::int32_t project, std::int32_t workgroup, std::string_view code,
                                    std::string_view holder, std::string_view seat);

// ---- accounts (workgroups)
// The account's row.
std::string WorkgroupQuery(std::int32_t workgroup);
// The account's stock holders.
std::string WorkgroupHoldersQuery(std::int32_t workgroup);
// The account's name.
std::string WorkgroupNameQuery(std::int32_t workgroup);
// The projects linked to the account with their names, by id when `sorted`.
std::string WorkgroupProjectsQuery(std::int32_t workgroup, bool sorted);
// The accounts of a contract (guest) number, by id.
std::string GuestWorkgroupQuery(std::string_view guestNo);
// The current balance of the project's link to the account.
std::string ProjectGroupBalanceQuery(std::int32_t project, std::int32_t workgroup);

// ---- business calls
// The batch freezing (freeze) or unfreezing `amount` of the account's cash
// and recording it in the account's freeze journal under the next serial
// of `today`, by `opCode`, with the expiry and the remark.
std::string WorkgroupCashFreezeBatch(std::int64_t workgroup, double amount, bool freeze, std::int64_t expiry,
                                     std::string_view remark, std::int32_t opCode, std::int32_t today);

}  // namespace lum
