#include "module/windows/common/asset_record.h"

#include "host/controls/edit_check.h"
#include "host/lumutils.h"
#include "host/sql_text.h"

namespace lum {
namespace {

bool IsToday(const TAssetRecord& record) { return record.date == GetDate(); }

std::string Table(const TAssetRecord& record, bool second) {
  const char* name = record.project ? "projectasset" : "groupasset";
  if (IsToday(record)) return std::string("viduzezad2..") + name;
  return std::string("lumwinhis2..") + name + (second ? "2" : "");
}

std::string Condition(const TAssetRecord& record) {
  std::string text = std::string(record.project ? "l_project_id = " : "l_workgroup_id = ") + SqlInt(record.id);
  if (!IsToday(record)) text += " and l_date = " + SqlDate(record.date);
  return text;
}

}  // namespace

std::optional<std::int32_t> AssetDate(const std::string& text) {
  const std::string t = Trim(text);
  if (t.size() != 8 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const std::int32_t date = std::stoi(t);
  if (!IsRealDate(date) || date > GetDate()) return std::nullopt;
  return date;
}

std::string AssetQuerySql(const TAssetRecord& record, const std::string& selectList) {
  return " SET transaction isolation level read uncommitted  Select " + selectList + " from " + Table(record, false) +
         " where " + Condition(record) + " SET transaction isolation level read committed ";
}

std::string AssetUpdateSql(const TAssetRecord& record, const std::string& setList) {
  std::string sql = " SET transaction isolation level read uncommitted  begin transaction  Update " +
                    Table(record, false) + setList + " Where " + Condition(record);
  if (!IsToday(record)) sql += " Update " + Table(record, true) + setList + " Where " + Condition(record);
  return sql + " commit transaction " + " SET transaction isolation level read committed ";
}

}  // namespace lum
