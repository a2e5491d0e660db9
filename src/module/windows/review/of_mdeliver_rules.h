// The rules of the open-fund money confirmation: which business
// flags each settlement action accepts, the currents it generates, the
// amount check and the deposit key. The statements on the delivery table and
// the orders are in sqltexts/review_texts.h. Widget-free.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sqltexts/review_texts.h"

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

}  // namespace lum
