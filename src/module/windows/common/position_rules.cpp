/*
 * Implements the widget-free position rules. The holder map stores each entry as one '|'-joined
 * text and splits it again with fmt::GetField on every read. The sign, cost-price and stock-type
 * rules are plain functions of their arguments.
 */
#include "module/windows/common/position_rules.h"

#include <cmath>

#include "module/util/format/format.h"

namespace lum {

void THolderMap::Add(const std::string& stockHolder, const std::string& fundHolder, const std::string& seat) {
  entries_.push_back(stockHolder + "|" + fundHolder + "|" + seat);
}

std::vector<std::string> THolderMap::Values(THolderMode mode) const {
  // Entries read "stock holder|fund holder|seat", so field 1 is the fund holder and field 0 the
  // stock holder.
  const int field = mode == THolderMode::FundHolder ? 1 : 0;
  std::vector<std::string> values;
  for (const std::string& entry : entries_) values.push_back(fmt::GetField(entry, field, '|'));
  return values;
}

THolderSeat THolderMap::Resolve(const std::string& fundHolder) const {
  THolderSeat found;
  // The scan never stops early, so a later match overwrites an earlier one: with A1|F9|31007 then
  // A3|F9|31014, F9 resolves to A3 and 31014.
  for (const std::string& entry : entries_) {
    if (fmt::GetField(entry, 1, '|') != fundHolder) continue;
    found.holder = fmt::GetField(entry, 0, '|');
    found.seat = fmt::GetField(entry, 2, '|');
  }
  return found;
}

TSignedFigures SignByDirection(const std::string& direction, double amount, double cost, double profit) {
  if (direction == "1") return {std::fabs(amount), std::fabs(cost), std::fabs(profit)};
  // A decrease negates amount and cost but passes the profit through with the sign it was entered
  // with.
  return {-std::fabs(amount), -std::fabs(cost), profit};
}

std::string CostPriceText(double cost, double amount) {
  // The zero check keeps a zero amount from dividing, giving "0" instead.
  return amount != 0 ? fmt::FormatAmount(cost / amount, true) : "0";
}

bool IsFundSecurity(const std::string& stockType) { return stockType == "4"; }

bool NeedsBuySell(const std::string& stockType) { return stockType == "6"; }

bool HasInterestFields(const std::string& stockType) { return stockType == "A" || stockType == "C"; }

}  // namespace lum
