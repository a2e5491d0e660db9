/*
 * Validates the date text of an asset record and builds its read and update statements, marking
 * the record as today's when its date equals today's date.
 */
#include "module/windows/common/asset_record.h"

#include "host/controls/edit_check.h"
#include "host/lumutils.h"
#include "sqltexts/common_texts.h"

namespace lum {
namespace {

bool IsToday(const TAssetRecord& record) { return record.date == GetDate(); }

}  // namespace

std::optional<std::int32_t> AssetDate(const std::string& text) {
  const std::string t = Trim(text);
  // Trimmed first; anything but exactly eight digits is rejected before stoi, so stoi never sees a
  // sign, letters or an empty text.
  if (t.size() != 8 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const std::int32_t date = std::stoi(t);
  // Impossible days and days after today both yield nullopt.
  if (!IsRealDate(date) || date > GetDate()) return std::nullopt;
  return date;
}

std::string AssetQuerySql(const TAssetRecord& record, const std::string& selectList) {
  return AssetRecordQuery(record.project, record.id, record.date, IsToday(record), selectList);
}

std::string AssetUpdateSql(const TAssetRecord& record, const std::string& setList) {
  return AssetRecordUpdate(record.project, record.id, record.date, IsToday(record), setList);
}

}  // namespace lum
