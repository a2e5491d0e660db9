// The rules of the asset adjustment window: the detail line its operator
// log carries. Its statements are in sqltexts/review_texts.h. Widget-free.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sqltexts/review_texts.h"

namespace lum {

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
