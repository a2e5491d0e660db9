#include "module/windows/position/stock_cb_rules.h"

#include <cmath>

#include "host/controls/edit_check.h"
#include "module/server/sql.h"

namespace lum {
namespace {

// The history table and key column of a level.
struct TLevelTable {
  const char* table;
  const char* keyColumn;
};

TLevelTable TableOf(TCBLevel level) {
  switch (level) {
    case TCBLevel::Project: return {"projectstock", "l_project_id"};
    case TCBLevel::Group: return {"groupstock", "l_workgroup_id"};
    case TCBLevel::Holder: return {"groupholderstock", "l_workgroup_id"};
    case TCBLevel::Year: return {"projectstockyear", "l_project_id"};
    case TCBLevel::AssetGroup: return {"assetgroupstock", "l_assetgroup_id"};
  }
  return {"", ""};
}

constexpr const char* kSelectHead =
    " SET transaction isolation level read uncommitted  Select l_current_amount = ISNULL(l_current_amount,0),  "
    "en_untransfered_invest = ISNULL(en_untransfered_invest,0),  en_transfered_invest = "
    "ISNULL(en_transfered_invest,0),  en_profit = en_stock_profit + en_bond_profit + en_fund_profit + en_hg_profit + "
    "en_totoal_stock_profit + en_totoal_bond_profit + en_totoal_fund_profit , en_interest_untransfered = "
    "en_reserve,  en_interest_profit = en_reserve2,  ";

// The new-issue columns of the select list, as each level writes them.
const char* NewIssueColumns(TCBLevel level) {
  switch (level) {
    case TCBLevel::Project:
      return "l_newstock_amount = ISNULL(l_newstock_amount, 0),  en_newstock_untransfered = "
             "ISNULL(en_newstock_untransfered, 0),  en_newstock_profit = ISNULL(en_newstock_profit, 0)  ";
    case TCBLevel::Group:
    case TCBLevel::Holder: return "l_newstock_amount,en_newstock_untransfered, en_newstock_profit  ";
    case TCBLevel::Year:
    case TCBLevel::AssetGroup: return "l_newstock_amount, en_newstock_untransfered, en_newstock_profit  ";
  }
  return "";
}

std::string BsCondition(bool withBs, const std::string& bs) {
  return withBs ? " and c_bs = " + QuoteStr(bs) : std::string();
}

std::string Framed(const std::string& body) {
  return " set transaction isolation level read uncommitted  " + body + " set transaction isolation level read committed ";
}

}  // namespace

const char* CBColumn(TCBFigure figure) {
  static const char* const kColumns[kCBFigureCount] = {
      "en_untransfered_invest", "en_interest_untransfered", "en_profit",
      "en_interest_profit",     "l_current_amount",         "en_transfered_invest",
      "l_newstock_amount",      "en_newstock_untransfered", "en_newstock_profit"};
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
  if (!value) value = EditNumber(TEditKind::Numeric, text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  if (figure == kCBNewAmount && *value != std::trunc(*value)) return std::nullopt;
  return value;
}

std::string CBSecurityListSql(TCBLevel level, std::int32_t key, std::int32_t date) {
  const TLevelTable t = TableOf(level);
  return Framed(std::string("select distinct a.vc_stock_code, b.vc_stock_name, a.c_exchange_type from lumwinhis2..") +
                t.table +
                " a left join lumwinhis2..stockcodes b  on (a.vc_stock_code = b.vc_stock_code  and a.c_exchange_type "
                "= b.c_exchange_type  and a.l_date = b.l_date) where a." + t.keyColumn + " = " + SqlInt(key) +
                " and a.l_date = " + SqlDate(date) + " order by a.vc_stock_code ");
}

std::string CBStoredValuesSql(TCBLevel level, std::int32_t key, const std::string& code, std::int32_t date,
                              bool withBs, const std::string& bs) {
  const TLevelTable t = TableOf(level);
  const std::string day = level == TCBLevel::AssetGroup ? SqlDate(date) : QuoteStr(SqlDate(date));
  return std::string(kSelectHead) + NewIssueColumns(level) + "from lumwinhis2.." + t.table + "  where " +
         t.keyColumn + " = " + SqlInt(key) + " and vc_stock_code = " + QuoteStr(code) + " and l_date = " + day +
         BsCondition(withBs, bs) + kReadCommittedUpper;
}

std::string CBHolderSecurityListSql(std::int32_t account, std::int32_t date, std::int32_t project) {
  return Framed(
      "select distinct a.vc_stock_code, b.vc_stock_name, a.c_exchange_type from lumwinhis2..groupholderstock a left "
      "join lumwinhis2..stockcodes b  on (a.vc_stock_code = b.vc_stock_code  and a.c_exchange_type = "
      "b.c_exchange_type  and a.l_date = b.l_date) where a.l_workgroup_id = " + SqlInt(account) +
      " and a.l_date = " + SqlDate(date) + " and a.l_project_id = " + SqlInt(project) + " order by a.vc_stock_code ");
}

std::string CBHolderListSql(std::int32_t account, std::int32_t date, std::int32_t project, const std::string& code) {
  return Framed("select distinct a.vc_stockholder_id from lumwinhis2..groupholderstock a where a.l_workgroup_id = " +
                SqlInt(account) + " and a.l_date = " + SqlDate(date) + " and a.l_project_id = " + SqlInt(project) +
                " and a.vc_stock_code = " + QuoteStr(code) + " order by a.vc_stockholder_id ");
}

std::string CBHolderSeatListSql(std::int32_t account, std::int32_t date, std::int32_t project,
                                const std::string& code, const std::string& holder) {
  return Framed("select distinct a.vc_bind_seat from lumwinhis2..groupholderstock a where a.l_workgroup_id = " +
                SqlInt(account) + " and a.l_date = " + SqlDate(date) + " and a.l_project_id = " + SqlInt(project) +
                " and a.vc_stock_code = " + QuoteStr(code) + " and a.vc_stockholder_id = " + QuoteStr(holder) +
                " order by a.vc_bind_seat ");
}

std::string CBHolderStoredValuesSql(std::int32_t account, const std::string& code, std::int32_t project,
                                    std::int32_t date, const std::string& seat, const std::string& holder,
                                    bool withBs, const std::string& bs) {
  return std::string(kSelectHead) + NewIssueColumns(TCBLevel::Holder) +
         "from lumwinhis2..groupholderstock  where l_workgroup_id = " + SqlInt(account) +
         " and vc_stock_code = " + QuoteStr(code) + " and l_project_id = " + SqlInt(project) +
         " and l_date = " + SqlDate(date) + " and vc_bind_seat = " + QuoteStr(seat) +
         " and vc_stockholder_id = " + QuoteStr(holder) + BsCondition(withBs, bs) + kReadCommittedUpper;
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
  return ("," + menuRights).find(",1,") != std::string::npos;
}

std::string FirstBuyDateRefusal(const std::string& text, std::int32_t today, const std::string& tooLate) {
  if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos ||
      !IsRealDate(std::stoi(text)))
    return "首次买入日期应为日期！";
  if (std::stoi(text) > today) return tooLate;
  return {};
}

}  // namespace lum
