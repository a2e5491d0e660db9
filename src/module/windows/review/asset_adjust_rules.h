// The texts of the asset adjustment window: the figure queries and
// overwrites of an account, a project and a department, and the detail line
// its operator log carries. Widget-free; every number goes out through the
// number routine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lum {

enum class TAssetLevel { Account, Project };

// The figures of one level in the order the query returns them and the
// window shows them.
const std::vector<std::string>& AssetColumns(TAssetLevel level);

// The figure query of an account or project; `historyDate` 0 reads today's
// table, any other date the history table of that day.
std::string AssetQuerySql(TAssetLevel level, std::int32_t id, std::int32_t historyDate);

// The overwrite of every figure of an account or project, `values` in the
// order of AssetColumns. A project's cost and profit figures also set their
// en_begin_* twins. Raises Error when a value count does not match or a
// value is not finite.
std::string AssetModifySql(TAssetLevel level, std::int32_t id, std::int32_t historyDate,
                           const std::vector<double>& values);

// The department's four figures, and their overwrite (an insert when the
// department has no row yet): current, frozen, unfrozen, begin invest.
std::string DepartmentAssetQuerySql(std::int32_t branch);
std::string DepartmentAssetUpsertSql(std::int32_t branch, double current, double frozen, double unfrozen,
                                     double beginInvest);

// One figure as the log sees it: its caption ("当前现金"), the value shown
// and the value typed.
struct TLoggedFigure {
  std::string caption;
  std::string before;
  std::string after;
};

// The log's detail: `prefix` followed by caption + "[" + before + "->" +
// after + "]" for each figure whose text changed, nothing between them.
std::string AssetLogDetail(const std::string& prefix, const std::vector<TLoggedFigure>& figures);

}  // namespace lum
