/*
 * Keeps the six settlement actions in one function-local static table, built on first use, and
 * derives the rules from it: the lookup by menu item, the accepted business flags, the 7804
 * currents each action generates, the check of a typed amount and the deposit key.
 */
#include "module/windows/review/of_mdeliver_rules.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cmath>

#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {

const std::vector<TDeliveryAction>& DeliveryActions() {
  static const std::vector<TDeliveryAction> actions = {
      {"N4", "申购/认购失败全额退款", {40096, 60015}, false, false},
      {"N7", "认购确认后部分退款", {60055}, true, false},
      {"N1", "认购确认前部分退款", {40096, 60015}, true, false},
      {"N3", "赎回款部份到帐", {40093}, true, false},
      {"N5", "赎回款先于赎回确认到帐", {40097}, true, true},
      {"N2", "开基赎回款全额到账", {40093}, false, false},
  };
  return actions;
}

const TDeliveryAction& DeliveryAction(const std::string& item) {
  for (const TDeliveryAction& a : DeliveryActions())
    if (item == a.item) return a;
  throw Error("没有操作 " + item);
}

bool Accepts(const TDeliveryAction& action, std::int32_t flag) {
  return std::find(action.accepted.begin(), action.accepted.end(), flag) != action.accepted.end();
}

std::vector<TGeneratedCurrent> GeneratedCurrents(const TDeliveryAction& action, std::int32_t flag) {
  const std::string item = action.item;
  // Worked case: a delivery of flag 60015 settled by N4 gets the single current 60037 with the
  // code; only flag 40096 gets 40086.
  if (item == "N4") return {{flag == 40096 ? 40086 : 60037, true}};
  if (item == "N7") return {{20300, true}, {60056, true}};
  if (item == "N1") return {{20300, false}, {60057, true}};
  if (item == "N3" || item == "N2") return {{40099, true}};
  // Reached by every item not named above; in the table that is only N5.
  return {{60054, true}};
}

std::string SettlementAmountRefusal(double amount, double pending) {
  // Rounding both to whole cents makes 100.1 typed against a pending 100.10 equal at 10010, rather
  // than differing in their binary fractions.
  const long long cents = std::llround(amount * 100), pendingCents = std::llround(pending * 100);
  if (cents <= 0) return "调整金额必须大于0！";
  if (cents > pendingCents) return "调整金额不能大于发生金额【" + FormatFixed(pending, 2) + "】！";
  return {};
}

std::string DepositKey(const TDelivery& d, double amount) {
  // The unit separator keeps fields from merging: holder "ab" with code "c" and holder "a" with
  // code "bc" hash differently.
  const char sep = '\x1f';
  const std::string data = std::string("290") + sep + std::to_string(d.date) + sep + std::to_string(d.project) + sep +
                           std::to_string(d.account) + sep + d.holder + sep + d.code + sep + std::to_string(d.flag) +
                           sep + std::to_string(d.reportNo) + sep + FormatFixed(d.amount, 2) + sep +
                           FormatFixed(amount, 2);
  const QByteArray digest = QCryptographicHash::hash(QByteArray(data.data(), static_cast<qsizetype>(data.size())),
                                                     QCryptographicHash::Sha256);
  return digest.toHex().toStdString();
}

}  // namespace lum
