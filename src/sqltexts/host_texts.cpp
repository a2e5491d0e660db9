#include "sqltexts/host_texts.h"

#include <vector>

#include "sqltexts/catalogue.h"

namespace lum {

namespace sqltexts {

void AddHostTexts(std::vector<Entry>& out) { (void)out; }

}  // namespace sqltexts
}  // namespace lum
