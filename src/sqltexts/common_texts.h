// The SQL texts of the common area (catalogue.h says how they are registered).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "sqltexts/framing.h"
#include "sqltexts/sql_text.h"

namespace lum {

}  // namespace lum
