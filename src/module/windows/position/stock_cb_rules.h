// The rules of the cost-basis modification window (menu 287) that are not
// about widgets: the nine corrections a confirmation sends, the question,
// and the checks of the first-buy-date tabs. The levels and their query
// texts are in sqltexts/position_texts.h.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sqltexts/position_texts.h"

namespace lum {

// The nine figures, in the order of their correction flags 20600..20608.
enum TCBFigure {
  kCBUntransfered,          // 资金占用, en_untransfered_invest
  kCBInterestUntransfered,  // 利息占用, en_reserve
  kCBProfit,                // 证券收益, the seven profit columns
  kCBInterestProfit,        // 利息收益, en_reserve2
  kCBAmount,                // 持仓量, l_current_amount (a quantity)
  kCBTransfered,            // 已转成本, en_transfered_invest
  kCBNewAmount,             // 新股数量, l_newstock_amount (a whole quantity)
  kCBNewCost,               // 新股成本, en_newstock_untransfered
  kCBNewProfit,             // 新股收益, en_newstock_profit
  kCBFigureCount
};
constexpr std::int32_t kCBFirstFlag = 20600;

using TCBFigures = std::array<double, kCBFigureCount>;

// The columns of the stored-values answer, by figure.
const char* CBColumn(TCBFigure figure);
// The caption of a figure ("持仓量", "资金占用", ...).
const char* CBCaption(TCBFigure figure);

// One correction call: its flag and the difference sent in en_balance
// (money) or l_amount (quantities; the other field 0).
struct TCBCorrection {
  std::int32_t flag = 0;
  double balance = 0;
  double amount = 0;
  bool operator==(const TCBCorrection&) const = default;
};

// The nine corrections taking `stored` to `target`, in flag order: target -
// stored; the new-issue quantity as the difference of whole numbers.
std::vector<TCBCorrection> CBCorrections(const TCBFigures& stored, const TCBFigures& target);

// The first target the correction calls would have refused, so that a
// confirmation sends none of its calls rather than stopping part-way: a
// quantity (持仓量, 新股数量) not whole ("…必须为整数！") or below 0
// ("…不能小于0！"), a difference beyond the bounds of a single amount or
// quantity (1e12, "…调整数额超出范围！"), a figure beyond the bounds of a
// stored balance (9e13, "…超出范围！"). Checked in flag order; nullopt when
// every target is accepted.
struct TCBRefusal {
  TCBFigure figure;
  std::string message;
};
std::optional<TCBRefusal> CBTargetRefusal(const TCBFigures& stored, const TCBFigures& target);

// A figure as typed: a decimal number, "," grouping allowed, surrounding
// blanks ignored; the new-issue quantity must be whole. nullopt otherwise.
std::optional<double> CBFigureValue(TCBFigure figure, const std::string& text);

// The message of a stored-values read that found no single row.
std::string CBReadMessage(TCBLevel level);

// The texts the confirmation question shows.
struct TCBQuestion {
  std::string keyText;      // project, account or asset group
  std::string accountText;  // holder level: the account
  std::string code;
  std::string amount, untransfered, interest, profit, interestProfit;
};
std::string CBQuestionText(TCBLevel level, const TCBQuestion& q);

// The first-buy-date tabs are shown when the sub-rights of menu 2871 (as
// the operator object gives them, "1,") hold right 1.
bool FirstBuyTabsVisible(const std::string& menuRights);

// The refusal of a first-buy date (or a start date) typed as `text` on
// `today`: not 8 digits of a real date "首次买入日期应为日期！", later than
// today `tooLate`; "" when accepted.
std::string FirstBuyDateRefusal(const std::string& text, std::int32_t today, const std::string& tooLate);

}  // namespace lum
