// The asset record of a project or of a fund account (workgroup) for one
// day, as the share and interest adjustment windows read and overwrite it:
// today's figures in the run-time asset table, an earlier day's in the two
// history asset tables.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace lum {

struct TAssetRecord {
  bool project = true;    // project (l_project_id) or account (l_workgroup_id)
  std::int32_t id = 0;
  std::int32_t date = 0;  // YYYYMMDD
};

// The date of a date edit's text: eight digits of a real day, not after
// today; nullopt otherwise (an empty text included).
std::optional<std::int32_t> AssetDate(const std::string& text);

// The read of `selectList` from the record: the run-time table when the
// date is today, else the first history table keyed by the date too.
// Raises Error unless the date is a real date.
std::string AssetQuerySql(const TAssetRecord& record, const std::string& selectList);

// One statement batch setting `setList` (" set  col = value, ...") on the
// record: today the run-time table, an earlier day both history tables,
// in one transaction. Raises Error unless the date is a real date.
std::string AssetUpdateSql(const TAssetRecord& record, const std::string& setList);

}  // namespace lum
