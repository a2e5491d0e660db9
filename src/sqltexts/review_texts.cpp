#include "sqltexts/review_texts.h"

#include <vector>

#include "sqltexts/catalogue.h"

namespace lum {

namespace sqltexts {

void AddReviewTexts(std::vector<Entry>& out) { (void)out; }

}  // namespace sqltexts
}  // namespace lum
