/*
 * Builds one 6342 request record with the header first and then the five own fields. It sends the
 * record and turns any Error thrown while building or calling into an error box and a false
 * result.
 */
#include "module/business/holder_calls.h"

#include "host/message_box.h"
#include "module/server/exchange.h"
#include "protocol/error.h"

namespace lum {

bool TransferGroupHolder(std::int32_t sourceWorkgroup, std::int32_t destWorkgroup, const std::string& holder,
                         std::int32_t sourceProject, std::int32_t destProject) {
  try {
    TPack pack;
    TPackSection& s = pack.GetSection(0);
    BeginBusinessRequest(s, 5);
    // Names are declared before any value, so the values below must follow exactly this order.
    for (const char* name : {"l_source_workgroup_id", "l_dest_workgroup_id", "vc_stockholder_id",
                             "l_project_id_source", "l_project_id_dest"})
      s.AddField(name);
    AddHeaderValues(s);
    s.AddValue(sourceWorkgroup);
    s.AddValue(destWorkgroup);
    s.AddValue(holder);
    s.AddValue(sourceProject);
    s.AddValue(destProject);
    CallBusiness(6342, pack);
    return true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

}  // namespace lum
