#include "module/windows/review/asset_adjust_rules.h"

#include <algorithm>

#include "module/server/sql.h"
#include "protocol/error.h"

namespace lum {
namespace {

const std::vector<std::string> kAccountColumns = {
    "en_current_balance", "en_frozen_balance", "en_unfrozen_balance", "en_stock_asset",       "en_bond_asset",
    "en_fund_asset",      "en_other_asset",    "en_begin_invest",     "en_begin_share_amount", "en_net_asset",
    "en_invest_asset1",   "en_integral",       "en_negative_integral", "en_begin_balance"};

const std::vector<std::string> kProjectColumns = {
    "en_current_balance", "en_frozen_balance",  "en_unfrozen_balance",    "en_stock_asset",   "en_bond_asset",
    "en_fund_asset",      "en_other_asset",     "en_begin_invest",        "en_begin_share_amount", "en_net_asset",
    "en_invest_asset1",   "en_transfered_invest", "en_untransfered_invest", "en_stock_profit",  "en_bond_profit",
    "en_fund_profit",     "en_hg_profit",       "en_bonus_profit",        "en_integral",      "en_negative_integral",
    "en_begin_balance"};

std::string Table(TAssetLevel level, std::int32_t historyDate) {
  const char* name = level == TAssetLevel::Account ? "groupasset" : "projectasset";
  return std::string(historyDate != 0 ? " lumwinhis2.." : " viduzezad2..") + name;
}

std::string Where(TAssetLevel level, std::int32_t id, std::int32_t historyDate) {
  std::string where = level == TAssetLevel::Account ? " where l_workgroup_id = " : " where l_project_id = ";
  where += SqlInt(id);
  if (historyDate != 0) where += " and l_date = " + SqlDate(historyDate);
  return where;
}

}  // namespace

const std::vector<std::string>& AssetColumns(TAssetLevel level) {
  return level == TAssetLevel::Account ? kAccountColumns : kProjectColumns;
}

std::string AssetQuerySql(TAssetLevel level, std::int32_t id, std::int32_t historyDate) {
  std::string body =
      " select  en_current_balance,en_frozen_balance,en_unfrozen_balance ,en_stock_asset, en_bond_asset,en_fund_asset, "
      "en_other_asset,  en_begin_invest, en_begin_share_amount, en_net_asset, en_invest_asset1 ";
  if (level == TAssetLevel::Project)
    body += ",en_transfered_invest,en_untransfered_invest,en_stock_profit,en_bond_profit,en_fund_profit,en_hg_profit,"
            "en_bonus_profit";
  body += ",en_integral = isnull(en_integral, 0),en_negative_integral,en_begin_balance from ";
  body += Table(level, historyDate) + Where(level, id, historyDate);
  return FrameQuery(body);
}

std::string AssetModifySql(TAssetLevel level, std::int32_t id, std::int32_t historyDate,
                           const std::vector<double>& values) {
  const std::vector<std::string>& columns = AssetColumns(level);
  if (values.size() != columns.size()) throw Error("资产调整的数值个数不符");
  auto value = [&](const char* column) {
    const auto at = std::find(columns.begin(), columns.end(), column) - columns.begin();
    return SqlNumber(values[static_cast<std::size_t>(at)]);
  };
  std::string set = " en_current_balance = " + value("en_current_balance");
  for (const char* c : {"en_frozen_balance", "en_unfrozen_balance", "en_stock_asset", "en_bond_asset",
                        "en_fund_asset", "en_other_asset"})
    set += std::string(" ,") + c + " = " + value(c);
  if (level == TAssetLevel::Project) {
    const std::pair<const char*, const char*> twins[] = {{"en_transfered_invest", "en_begin_transfered"},
                                                         {"en_untransfered_invest", "en_begin_untransfered"},
                                                         {"en_stock_profit", "en_begin_stock_profit"},
                                                         {"en_bond_profit", "en_begin_bond_profit"},
                                                         {"en_fund_profit", "en_begin_fund_profit"}};
    for (const auto& [column, twin] : twins) {
      set += std::string(" ,") + column + " = " + value(column);
      set += std::string(" ,") + twin + " = " + value(column);
    }
    for (const char* c : {"en_hg_profit", "en_bonus_profit"}) set += std::string(" ,") + c + " = " + value(c);
  }
  for (const char* c : {"en_begin_invest", "en_begin_share_amount", "en_integral", "en_negative_integral",
                        "en_begin_balance", "en_net_asset", "en_invest_asset1"})
    set += std::string(" ,") + c + " = " + value(c);
  return FrameBatch(" update " + Table(level, historyDate) + " set " + set + Where(level, id, historyDate));
}

std::string DepartmentAssetQuerySql(std::int32_t branch) {
  return FrameQuery(
      " select  en_begin_invest, en_current_balance,en_frozen_balance,en_unfrozen_balance  from "
      "viduzezad2..branchasset  where l_branch_id = " +
      SqlInt(branch));
}

std::string DepartmentAssetUpsertSql(std::int32_t branch, double current, double frozen, double unfrozen,
                                     double beginInvest) {
  const std::string id = SqlInt(branch);
  const std::string c = SqlNumber(current), f = SqlNumber(frozen), u = SqlNumber(unfrozen),
                    b = SqlNumber(beginInvest);
  return FrameBatch(" if exists(select 1 from viduzezad2..branchasset where l_branch_id = " + id + ")" + " begin " +
                    " update viduzezad2..branchasset" + " set " + "   en_current_balance = " + c +
                    "  ,en_frozen_balance = " + f + "  ,en_unfrozen_balance = " + u + "  ,en_begin_invest = " + b +
                    " where l_branch_id = " + id + " end else begin " +
                    "   insert viduzezad2..branchasset (l_branch_id, en_current_balance, en_frozen_balance, " +
                    "en_unfrozen_balance, en_begin_invest) " + "   values (" + id + "," + c + "," + f + "," + u +
                    " ," + b + ")" + " end ");
}

std::string AssetLogDetail(const std::string& prefix, const std::vector<TLoggedFigure>& figures) {
  std::string detail = prefix;
  for (const TLoggedFigure& f : figures)
    if (f.before != f.after) detail += f.caption + "[" + f.before + "->" + f.after + "]";
  return detail;
}

}  // namespace lum
