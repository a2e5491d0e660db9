/*
 * Builds the log detail: the prefix, then caption[before->after] for each figure whose texts
 * differ, compared as strings.
 */
#include "module/windows/review/asset_adjust_rules.h"

namespace lum {

std::string AssetLogDetail(const std::string& prefix, const std::vector<TLoggedFigure>& figures) {
  std::string detail = prefix;
  for (const TLoggedFigure& f : figures)
    if (f.before != f.after) detail += f.caption + "[" + f.before + "->" + f.after + "]";
  return detail;
}

}  // namespace lum
