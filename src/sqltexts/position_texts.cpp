#include "sqltexts/position_texts.h"

#include <vector>

#include "sqltexts/catalogue.h"

namespace lum {

namespace sqltexts {

void AddPositionTexts(std::vector<Entry>& out) { (void)out; }

}  // namespace sqltexts
}  // namespace lum
