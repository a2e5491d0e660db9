// The business call of the holder transfer: 6342 moves a stock holder, with
// its positions in the source project, from one account to another.
#pragma once
#include <cstdint>
#include <string>

namespace lum {

// 6342: header, then l_source_workgroup_id, l_dest_workgroup_id,
// vc_stockholder_id, l_project_id_source, l_project_id_dest. A failure
// (link error, business error as error_info[error_no]) is shown in an error
// box and gives false.
bool TransferGroupHolder(std::int32_t sourceWorkgroup, std::int32_t destWorkgroup, const std::string& holder,
                         std::int32_t sourceProject, std::int32_t destProject);

}  // namespace lum
