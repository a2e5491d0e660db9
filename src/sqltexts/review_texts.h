// The SQL texts of the review area (catalogue.h says how they are registered):
// the asset adjustment (menu 281), the bond yields (284), the extra volume
// grants (285), the asset groups (289) and the open-fund money confirmation
// (290). Every value goes out through the quoting routine or the number and
// date routines of sql_text.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sqltexts/framing.h"
#include "sqltexts/sql_text.h"

namespace lum {

// The parts of a grid's own query as a window sets them; the grid sends
// GridQuery (host_texts.h) of them.
struct TReviewGridQuery {
  std::string table;
  std::vector<std::string> select;
  std::vector<std::string> condition;
};

// ------------------------------------------------------------ asset adjustment

enum class TAssetLevel { Account, Project };

// The figures of one level in the order the query returns them and the
// window shows them.
const std::vector<std::string>& AssetColumns(TAssetLevel level);

// The figure query of an account or project; `historyDate` 0 reads today's
// table, any other date the history table of that day.
std::string AssetQuerySql(TAssetLevel level, std::int32_t id, std::int32_t historyDate);

// The overwrite of every figure of an account or project, `values` in the
// order of AssetColumns. A project's cost and profit figures also set their
// en_begin_* twins. Raises Error when a value count does not match or a
// value is not finite.
std::string AssetModifySql(TAssetLevel level, std::int32_t id, std::int32_t historyDate,
                           const std::vector<double>& values);

// The department's four figures, and their overwrite (an insert when the
// department has no row yet): current, frozen, unfrozen, begin invest.
std::string DepartmentAssetQuerySql(std::int32_t branch);
std::string DepartmentAssetUpsertSql(std::int32_t branch, double current, double frozen, double unfrozen,
                                     double beginInvest);

// ------------------------------------------------------------ bond yields

// The list texts of both bond lists and the parts of the yield grid's query.
std::string BondListSql();
std::string RatedBondListSql();
TReviewGridQuery BondProfitGridQuery();

// ------------------------------------------------------------ extra volume grants

// The current control row query of control point `watchId` (1: an
// account, else a trader), control type `watchType` and `account`. The type
// goes through the quoting routine; raises Error for a text it refuses.
std::string RiskControlRowSql(std::int32_t watchId, const std::string& watchType, std::int32_t account);
// The parts of the grant journal's query for the same key.
TReviewGridQuery GrantJournalQuery(std::int32_t watchId, const std::string& watchType, std::int32_t account);

// ------------------------------------------------------------ asset groups

// The group list query of operator `opCode`.
std::string AssetGroupListSql(std::int32_t opCode);

// ------------------------------------------------------------ open-fund money confirmation

// One delivery as listed, with the record's further fields the
// re-insertion needs.
struct TDelivery {
  std::int32_t date = 0;  // l_ls_date
  std::int32_t project = 0, account = 0, flag = 0, department = 0;
  std::int64_t reportNo = 0;
  std::string holder, code;
  double amount = 0;  // en_occur_balance
  // Read from the record itself before it is replaced.
  std::int32_t recordDate = 0, backDate = 0;
  std::int64_t entrustNo = 0, businAmount = 0, occurAmount = 0, count = 0;
  std::string direction;
  double businBalance = 0;
};

// The day's deliveries of a project and account. "全部" (0) keeps only the
// deliveries of a project AND an account the operator `opCode` may operate,
// as the delivery's currents (7804) and deposit (6356) require both.
std::string DeliveryListSql(std::int32_t date, std::int32_t project, std::int32_t account, std::int32_t opCode);
// The fields of the record the re-insertion copies.
std::string DeliveryRecordSql(const TDelivery& d);
// Takes `amount` off the delivery.
std::string DeliveryReductionSql(const TDelivery& d, double amount);
// The three parts of an early redemption's replacement and the one
// framed batch that runs them together: the record removed, re-inserted
// under flag 60054 with `amount` and the next serial of its day, and the
// auxiliary currents of 60054 removed.
std::string DeliveryRemovalSql(const TDelivery& d);
std::string DeliveryReinsertSql(const TDelivery& d, double amount);
std::string TempCurrentsRemovalSql(const TDelivery& d);
std::string DeliveryReplacementSql(const TDelivery& d, double amount);

// The status 'A' of an order of `project` and `account`: the history's row
// of `date` when the date is before the business date `initDate`, else
// today's. The order's project and account are part of the condition, so
// the statement changes no order outside them.
std::string OrderStatusSql(std::int64_t order, std::int32_t date, std::int32_t initDate, std::int32_t project,
                           std::int32_t account);

}  // namespace lum
