// Rules of the position windows, free of widgets: the holder map that pairs
// fund holder ids with stock holders and seats, the signs a direction gives
// the figures, the cost-price echo and what a security's stock type opens.
#pragma once
#include <string>
#include <vector>

namespace lum {

// What the holder combo lists: stock holder ids, or fund holder ids that the
// holder map translates.
enum class THolderMode { StockHolder, FundHolder };

// The holder and seat a booking is sent for.
struct THolderSeat {
  std::string holder;
  std::string seat;
  bool operator==(const THolderSeat&) const = default;
};

// Entries "stock holder|fund holder|bound seat", in the order read.
class THolderMap {
 public:
  void Clear() { entries_.clear(); }
  void Add(const std::string& stockHolder, const std::string& fundHolder, const std::string& seat);
  const std::vector<std::string>& Entries() const { return entries_; }
  // The holder combo's values in `mode`: the stock holder (or fund holder)
  // of every entry, in map order.
  std::vector<std::string> Values(THolderMode mode) const;
  // The stock holder and seat of `fundHolder`: those of the last entry with
  // that fund holder; both empty when there is none.
  THolderSeat Resolve(const std::string& fundHolder) const;

 private:
  std::vector<std::string> entries_;
};

// The figures of a position change as sent.
struct TSignedFigures {
  double amount;
  double cost;
  double profit;
  bool operator==(const TSignedFigures&) const = default;
};

// Direction "1" (increase) books |amount|, |cost| and |profit|; any other
// direction (decrease) -|amount|, -|cost| and the profit as entered.
TSignedFigures SignByDirection(const std::string& direction, double amount, double cost, double profit);

// The cost-price echo: cost / amount in the three-decimal amount format, or
// "0" for a zero amount.
std::string CostPriceText(double cost, double amount);

// Stock types: "4" a fund security (fund holders), "6" a security booked
// with a buy/sell direction, "A" and "C" securities with interest fields.
bool IsFundSecurity(const std::string& stockType);
bool NeedsBuySell(const std::string& stockType);
bool HasInterestFields(const std::string& stockType);

}  // namespace lum
