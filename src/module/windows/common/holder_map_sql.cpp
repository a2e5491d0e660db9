/*
 * Passes project, account, exchange type and stock code unchanged to HolderMapQuery and returns
 * its statement text.
 */
#include "module/windows/common/holder_map_sql.h"

#include "sqltexts/common_texts.h"

namespace lum {

std::string HolderMapSql(std::int32_t project, std::int32_t account, const std::string& exchangeType,
                         const std::string& stockCode) {
  return HolderMapQuery(project, account, exchangeType, stockCode);
}

}  // namespace lum
