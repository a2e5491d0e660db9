#include "sqltexts/refdata_texts.h"

#include <vector>

#include "sqltexts/catalogue.h"

namespace lum {

namespace sqltexts {

void AddRefdataTexts(std::vector<Entry>& out) { (void)out; }

}  // namespace sqltexts
}  // namespace lum
