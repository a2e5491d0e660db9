// The holder-map query shared by the windows that translate a fund holder
// into its stock holder and bound seat (260 and the holder tab of 287).
#pragma once
#include <cstdint>
#include <string>

namespace lum {

// The holder-map query: the active holders of the account (every account of
// the project when `account` is 0) on `exchangeType` with their fund holder
// ids and bound seats, first those not yet holding `stockCode` in the
// project, then those that do, ordered by fund holder id. Texts go through
// the quoting routine; raises Error for a text that cannot be quoted.
std::string HolderMapSql(std::int32_t project, std::int32_t account, const std::string& exchangeType,
                         const std::string& stockCode);

}  // namespace lum
