/*
 * Gathers every area's entries into one vector in a fixed area order, built once on the first call
 * and then shared.
 */
#include "sqltexts/catalogue.h"

namespace lum::sqltexts {

const std::vector<Entry>& Catalogue() {
  static const std::vector<Entry> all = [] {
    std::vector<Entry> out;
    AddFramingTexts(out);
    AddHostTexts(out);
    AddRefdataTexts(out);
    AddCashTexts(out);
    AddPositionTexts(out);
    AddReviewTexts(out);
    AddCommonTexts(out);
    return out;
  }();
  return all;
}

}  // namespace lum::sqltexts
