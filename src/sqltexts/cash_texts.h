// The SQL texts of the cash area (catalogue.h says how they are registered):
// the deposit and withdrawal window (280) with its cash journal and voucher,
// the second-operator review of 280 and 293, the fund freezing window (271)
// with its branch counter, the reserve freezing window (276) and the
// interest adjustment window (291).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sqltexts/framing.h"
#include "sqltexts/sql_text.h"

namespace lum {

// A grid's own query in the pieces the grid takes (table, select lines,
// condition, order fields); the grid sends select + " from " + table +
// " where " + condition + " order by " + the fields joined by ", ".
struct CashGridQuery {
  std::string table;
  std::vector<std::string> select;
  std::string condition;
  std::vector<std::string> order;
};
// The text a grid sends for `query`, blanks at the ends of the pieces aside.
std::string CashGridText(const CashGridQuery& query);

// ---- deposit and withdrawal (280)

// Whether `account` is a bank depository account (a row with l_flag).
std::string BankDepositorySql(std::int32_t account);
// The voucher figures of today's journal line `serialNo`, which booked on
// `account`.
std::string CashVoucherSql(std::int32_t serialNo, std::int32_t account);

// The cash journal of the operator's accounts: today's (`from` == `today`)
// or the history between `from` and `to`; `accounts` and `flags` the ticked
// values joined by "," (empty: no account condition, `allFlags` instead of
// the flags); `ownOnly` keeps the operator's own lines. Ids and flags go
// through the id list routine, which raises Error for a value that is not a
// whole number.
struct CashJournalFilter {
  std::int32_t opCode = 0;
  std::int32_t today = 0;
  std::int32_t from = 0;
  std::int32_t to = 0;
  std::string accounts;
  std::string flags;
  std::string allFlags;
  bool ownOnly = false;
};
CashGridQuery CashJournalQuery(const CashJournalFilter& filter);

// ---- the second-operator review (280, 293)

// The password test of operator `opCode` (the password quoted by the
// quoting routine, which raises Error for a text it cannot quote). Never
// logged or shown.
std::string ReviewPasswordSql(std::int32_t opCode, std::string_view password);

// ---- freeze records (271, 276)

// The freeze records of the run-time table or of its history twin under
// `condition`, unordered.
CashGridQuery FreezeRecordQuery(bool history, std::string condition);
// The records of the projects and accounts of operator `opCode` (271).
CashGridQuery FundFreezeQuery(std::int32_t opCode);
// The reserve freezes operator `opCode` may see (276): with `history` false
// those expiring on or before `date`, with `history` true the archived ones
// expiring or booked in [`date`, `end`].
CashGridQuery ReserveFreezeQuery(std::int32_t opCode, bool history, std::int32_t date, std::int32_t end);

// ---- the fund freezing window's branch checks (271)

// The count of `account`'s rows in a branch-held department (l_count).
std::string BranchHeldSql(std::int32_t account);
// The account's project row that journal lines name.
std::string JournalOwnerSql(std::int32_t account);
// Every department with its entrust way, for the counter packets.
std::string DepartmentEntrustWaysSql();

// ---- interest adjustment (291)

// The read of the interest (column en_interest) of the asset record of a
// project (or of an account when `project` is false) for `date`: today's
// run-time record when `today`, else the history record of the date.
std::string InterestRecordQuery(bool project, std::int32_t id, std::int32_t date, bool today);
// The batch writing `interest` into that record (both history tables for an
// earlier day). Raises Error for an interest that is not a finite number.
std::string InterestRecordUpdate(bool project, std::int32_t id, std::int32_t date, bool today, double interest);

// ---- reserve freezing (276)

// The remark of every reserve freeze, by which the window lists them.
inline constexpr const char* kReserveFreezeRemark = "备付金冻结";

// The trading days of a month ("YYYYMM") in the calendar of trading days.
std::string TradingDaysSql(std::string_view yearMonth);

}  // namespace lum
