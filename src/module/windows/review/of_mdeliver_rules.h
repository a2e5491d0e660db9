// The rules and texts of the open-fund money confirmation: which business
// flags each settlement action accepts, the currents it generates, and the
// statements on the delivery table and the orders. Widget-free; codes and
// holders go through the quoting routine, numbers through the number
// routines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lum {

// One current a settlement generates through 7804: its business flag and
// whether it names the security.
struct TGeneratedCurrent {
  std::int32_t flag = 0;
  bool withCode = true;
};

// A settlement action of the incoming list.
struct TDeliveryAction {
  const char* item;     // N4, N7, N1, N3, N5, N2
  const char* caption;
  std::vector<std::int32_t> accepted;
  bool dialog;   // the amount comes from the amount dialog, else the whole delivery
  bool replace;  // the delivery is removed and re-inserted, else reduced
};

// The six actions in menu order.
const std::vector<TDeliveryAction>& DeliveryActions();
// The action of a menu item; raises Error for an unknown item.
const TDeliveryAction& DeliveryAction(const std::string& item);
bool Accepts(const TDeliveryAction& action, std::int32_t flag);
// The currents an accepted delivery of `flag` generates under `action`.
std::vector<TGeneratedCurrent> GeneratedCurrents(const TDeliveryAction& action, std::int32_t flag);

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

// The refusal of a settlement amount typed in the amount dialog for a
// delivery still pending `pending`: not above 0 "调整金额必须大于0！", above
// the pending amount "调整金额不能大于发生金额【…】！"; "" when accepted.
// Both are compared in cents.
std::string SettlementAmountRefusal(double amount, double pending);

// The key of the cash deposit of one settlement (lowercase hex SHA-256 of
// the menu, the delivery's key, its pending amount and the amount), sent as
// 6356's `vc_batch_key`: a deposit repeated within the settlement (a retry
// after a lost answer) is answered, not booked again. A later settlement of
// the same delivery finds it pending less and gets another key.
std::string DepositKey(const TDelivery& d, double amount);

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

// The status 'A' of an order: the history's row of `date` when the date is
// before the business date `initDate`, else today's.
std::string OrderStatusSql(std::int64_t order, std::int32_t date, std::int32_t initDate);

}  // namespace lum
