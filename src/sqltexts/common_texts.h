// The SQL texts of the parts the windows share (catalogue.h says how they
// are registered). Texts go through the quoting routine; a builder raises
// lum::Error for a text it cannot quote and for a date that is not a real
// one.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "sqltexts/framing.h"
#include "sqltexts/sql_text.h"

namespace lum {

// The holder map: the active holders of the account (every account of the
// project when `account` is 0) on `exchangeType` with their fund holder ids
// and bound seats, first those not yet holding `stockCode` in the project,
// then those that do, ordered by fund holder id.
std::string HolderMapQuery(std::int32_t project, std::int32_t account, std::string_view exchangeType,
                           std::string_view stockCode);
// The fund accounts of `account` in `project` with their fund companies and
// stock holders, for the open-ended fund `stockCode`.
std::string FundHoldersQuery(std::int32_t project, std::int32_t account, std::string_view stockCode);
// The stock holder's row (its account).
std::string HolderWorkgroupQuery(std::string_view holder);
// The account's project links; the id written as a quoted text when `quoted`.
std::string AccountProjectQuery(std::int32_t account, bool quoted);

// The asset record of a project (or of an account when `project` is false)
// for one day: today's run-time table (viduzezad2..projectasset or
// groupasset) when `today`, else the first history table keyed by `date`.
// The read of `selectList`:
std::string AssetRecordQuery(bool project, std::int32_t id, std::int32_t date, bool today, std::string_view selectList);
// One statement batch setting `setList` (" set  col = value, ...") on the
// record: today the run-time table, an earlier day both history tables.
std::string AssetRecordUpdate(bool project, std::int32_t id, std::int32_t date, bool today, std::string_view setList);

}  // namespace lum
