// Business functions the server carries out itself: the operator log.
#include "middleware/db/sql.h"
#include "middleware/server/server.h"
#include "protocol/clock.h"

namespace lum::mw {
namespace {

std::int64_t IntField(TUnpackSection& s, const char* name) { return s.FieldByName(std::string(name)).AsInteger(); }
std::string TextField(TUnpackSection& s, const char* name) { return s.FieldByName(std::string(name)).AsString(); }

// 6105: one operator-log entry with the day's next serial number. The log is
// a journal of the business date, as the cash and position journals are: the
// daily close moves it to the history under that date, so two closes on one
// calendar day never meet the same (date, serial).
Reply WriteOperatorLog(CallContext& call, TUnpackSection& s) {
  mwdb::Transaction tx(call.db);
  const auto today = static_cast<std::int32_t>(
      mwdb::QueryInt(call.db, "select l_init_date from viduzezad2__systeminfo").value_or(TodayInt()));
  const std::int64_t serial = call.db->NextSerial("viduzezad2__oplog", "l_date", today);
  mwdb::Statement insert(call.db,
                         "insert into viduzezad2__oplog (l_date, l_serial_no, l_time, l_op_code, l_station_no, "
                         "l_branch_id, l_project_id, l_workgroup_id, l_busin_flag, tx_detail, vc_summary) "
                         "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  insert.Bind(1, today)
      .Bind(2, serial)
      .Bind(3, NowTimeInt())
      .Bind(4, call.opCode)
      .Bind(5, IntField(s, "l_station_no"))
      .Bind(6, IntField(s, "l_branch_id"))
      .Bind(7, IntField(s, "l_project_id"))
      .Bind(8, IntField(s, "l_workgroup_id"))
      .Bind(9, IntField(s, "l_busin_flag"))
      .Bind(10, TextField(s, "tx_detail"))
      .Bind(11, TextField(s, "vc_summary"));
  insert.Run();
  tx.Commit();
  return {0, EncodeEmpty()};
}

}  // namespace

void RegisterBuiltinFunctions(Server& server) { server.Register(6105, WriteOperatorLog); }

}  // namespace lum::mw
