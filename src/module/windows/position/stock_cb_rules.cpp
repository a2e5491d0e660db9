/*
 * Turns a security's nine cost-basis figures into the correction calls that move stored values to
 * typed targets, and vets every target first so that a confirmation sends all of its calls or
 * none. CBFigureValue parses each typed figure. CBTargetRefusal builds the corrections with
 * CBCorrections and checks them in flag order. The text helpers and the first-buy-date checks
 * stand on their own.
 */
#include "module/windows/position/stock_cb_rules.h"

#include <cmath>

#include "host/controls/edit_check.h"

namespace lum {

const char* CBColumn(TCBFigure figure) {
  static const char* const kColumns[kCBFigureCount] = {
      "en_untransfered_invest", "en_interest_untransfered", "en_profit",
      "en_interest_profit",     "l_current_amount",         "en_transfered_invest",
      "l_newstock_amount",      "en_newstock_untransfered", "en_newstock_profit"};
  // Indexed by the enum value, so the table's order must follow TCBFigure.
  return kColumns[figure];
}

const char* CBCaption(TCBFigure figure) {
  static const char* const kCaptions[kCBFigureCount] = {"资金占用", "利息占用", "证券收益", "利息收益", "持仓量",
                                                        "已转成本", "新股数量", "新股成本", "新股收益"};
  return kCaptions[figure];
}

std::optional<TCBRefusal> CBTargetRefusal(const TCBFigures& stored, const TCBFigures& target) {
  // The bounds the correction calls hold a request and a stored figure to.
  constexpr double kMaxDifference = 1e12;
  constexpr double kMaxFigure = 9e13;
  const std::vector<TCBCorrection> calls = CBCorrections(stored, target);
  for (int f = 0; f < kCBFigureCount; ++f) {
    const auto figure = static_cast<TCBFigure>(f);
    const std::string caption = CBCaption(figure);
    const bool quantity = figure == kCBAmount || figure == kCBNewAmount;
    // Each figure is checked for wholeness, then sign, then difference, then magnitude; e.g.
    // stored 0 and target 2e12 fails the 1e12 difference bound before the 9e13 one.
    if (quantity && target[f] != std::trunc(target[f])) return TCBRefusal{figure, caption + "必须为整数！"};
    if (quantity && target[f] < 0) return TCBRefusal{figure, caption + "不能小于0！"};
    if (std::fabs(quantity ? calls[f].amount : calls[f].balance) > kMaxDifference)
      return TCBRefusal{figure, caption + "调整数额超出范围！"};
    if (std::fabs(target[f]) > kMaxFigure) return TCBRefusal{figure, caption + "超出范围！"};
  }
  return std::nullopt;
}

std::vector<TCBCorrection> CBCorrections(const TCBFigures& stored, const TCBFigures& target) {
  std::vector<TCBCorrection> calls;
  for (int f = 0; f < kCBFigureCount; ++f) {
    TCBCorrection c{kCBFirstFlag + f, 0, 0};
    // The new-issue quantity is rounded before subtracting: stored 2.6 and target 5 give 5 - 3 =
    // 2, not 2.4. Every other difference is plain.
    if (f == kCBAmount)
      c.amount = target[f] - stored[f];
    else if (f == kCBNewAmount)
      c.amount = static_cast<double>(std::llround(target[f]) - std::llround(stored[f]));
    else
      c.balance = target[f] - stored[f];
    calls.push_back(c);
  }
  return calls;
}

std::optional<double> CBFigureValue(TCBFigure figure, const std::string& text) {
  auto value = EditNumber(TEditKind::Currency, text);
  // Numeric is tried only when the Currency reading fails. Here only the new-issue quantity must
  // be whole; a fractional holding is left to CBTargetRefusal.
  if (!value) value = EditNumber(TEditKind::Numeric, text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  if (figure == kCBNewAmount && *value != std::trunc(*value)) return std::nullopt;
  return value;
}

std::string CBReadMessage(TCBLevel level) {
  return level == TCBLevel::AssetGroup ? "取资产组证券信息错误" : "取项目证券信息错误！";
}

std::string CBQuestionText(TCBLevel level, const TCBQuestion& q) {
  std::string text = "是否要进行该调整：\r\n";
  switch (level) {
    case TCBLevel::Group: text += "帐号名称：" + q.keyText + "\r\n"; break;
    case TCBLevel::AssetGroup: text += "资产组名：" + q.keyText + "\r\n"; break;
    case TCBLevel::Holder: text += "项目名称：" + q.keyText + "\r\n帐号名称：" + q.accountText + "\r\n"; break;
    default: text += "项目名称：" + q.keyText + "\r\n"; break;
  }
  return text + "证券代码：" + q.code + "\r\n" + "持仓量：" + q.amount + "\r\n" + "资金占用：" + q.untransfered +
         "\r\n" + "利息占用：" + q.interest + "\r\n" + "证券收益：" + q.profit + "\r\n" + "利息收益：" +
         q.interestProfit;
}

bool FirstBuyTabsVisible(const std::string& menuRights) {
  // The leading comma lets the first item match: "1," and "2,1," hold right 1, while "11," and a
  // bare "1" without its comma do not.
  return ("," + menuRights).find(",1,") != std::string::npos;
}

std::string FirstBuyDateRefusal(const std::string& text, std::int32_t today, const std::string& tooLate) {
  if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos ||
      !IsRealDate(std::stoi(text)))
    return "首次买入日期应为日期！";
  // The digit check keeps std::stoi from throwing. Dates compare as integers, so today needs the
  // same eight-digit form.
  if (std::stoi(text) > today) return tooLate;
  return {};
}

}  // namespace lum
