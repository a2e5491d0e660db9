#include "sqltexts/cash_texts.h"

#include <vector>

#include "sqltexts/catalogue.h"

namespace lum {

namespace sqltexts {

void AddCashTexts(std::vector<Entry>& out) { (void)out; }

}  // namespace sqltexts
}  // namespace lum
