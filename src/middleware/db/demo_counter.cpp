/*
 * Prepares the demo database for the branch counter. GenerateCounterDemo runs three steps in order
 * on the caller's connection: it points every department's vc_ip at kDemoCounterAddress, appends
 * "G" to the vc_property of the account that CounterDemoAccount picks, and then calls
 * PreviousMonthBuys. PreviousMonthBuys reads the project/workgroup links of kind '0' departments
 * and writes three days of history buy rows for each link in the previous calendar month, unless
 * that month already holds flag 40001 rows.
 */
#include "middleware/db/demo_counter.h"

#include <utility>
#include <vector>

#include "middleware/db/schema.h"
#include "protocol/clock.h"

namespace lum::mwdb {
namespace {

void PreviousMonthBuys(Conn* db) {
  const std::int64_t today = TodayInt();
  // Dates are YYYYMMDD integers. For 20240110 the month comes out as 0, so it wraps to December
  // 2023 and first becomes 20231201.
  std::int64_t year = today / 10000, month = today / 100 % 100 - 1;
  if (month == 0) {
    month = 12;
    --year;
  }
  const std::int64_t first = year * 10000 + month * 100 + 1;
  Statement seen(db, "select count(*) from " + His("currents") +
                         " where l_busin_flag = 40001 and l_date >= ? and l_date <= ?");
  // first + 30 is day 31 of the same month as an integer, so the range covers the whole month
  // whatever its length: 20231201 to 20231231.
  seen.Bind(1, first).Bind(2, first + 30);
  // Returns when the count can't be read or the month already holds buys, so a second run adds
  // nothing.
  if (!seen.Step() || seen.Int(0) > 0) return;
  std::vector<std::pair<std::int64_t, std::int64_t>> links;
  {
    Statement q(db, "select g.l_project_id, g.l_workgroup_id from " + Cur("projectgroup") + " g, " +
                        Cur("workgroup") + " w, " + Cur("departmentinfo") +
                        " d where w.l_workgroup_id = g.l_workgroup_id and d.l_department_no = w.l_department_no "
                        "and d.c_department_kind = '0' order by g.l_project_id, g.l_workgroup_id");
    while (q.Step()) links.emplace_back(q.Int(0), q.Int(1));
  }
  Statement insert(db, "insert into " + His("currents") +
                           " (l_date, l_serial_no, l_time, l_op_code, l_project_id, l_workgroup_id, "
                           "vc_contract_id, l_busin_flag, en_occur_balance, en_post_balance, vc_summary) "
                           "values (?, ?, 100000, 1001, ?, ?, '', 40001, ?, 0, '证券买入')");
  // Buys fall on the 5th, 12th and 19th; for example, first + 4 gives 20231205.
  for (const std::int64_t day : {4, 11, 18}) {
    // Serial numbers restart at 1 each day and follow the project/workgroup order of the query
    // above.
    std::int64_t serial = 0;
    for (const auto& [project, account] : links) {
      insert.Bind(1, first + day).Bind(2, ++serial).Bind(3, project).Bind(4, account);
      // Worked example: day 4 gives 4 % 3 + 1 = 2, and account 10005 adds 5 * 10, so the amount is
      // -20050.
      insert.Bind(5, -(10000.0 * static_cast<double>(day % 3 + 1) + static_cast<double>(account % 100) * 10)).Run();
    }
  }
}

}  // namespace

std::int64_t CounterDemoAccount(Conn* db) {
  Statement q(db, "select w.l_workgroup_id from " + Cur("workgroup") + " w, " + Cur("departmentinfo") + " d, " +
                      Cur("groupasset") +
                      " a where d.l_department_no = w.l_department_no and d.c_department_kind <> '0' "
                      "and w.c_workgroup_status = '1' and a.l_workgroup_id = w.l_workgroup_id "
                      "and a.en_frozen_balance = 0 and (select count(*) from " + Cur("projectgroup") +
                      " g where g.l_workgroup_id = w.l_workgroup_id) = 1 "
                      "order by d.c_department_kind desc, w.l_workgroup_id");
  // When no account meets every condition, 0 is returned.
  return q.Step() ? q.Int(0) : 0;
}

void GenerateCounterDemo(Conn* db) {
  Statement ip(db, "update " + Cur("departmentinfo") + " set vc_ip = ?");
  ip.Bind(1, std::string(kDemoCounterAddress)).Run();
  if (const std::int64_t account = CounterDemoAccount(db); account != 0) {
    // The not-like condition keeps "G" from being appended twice. coalesce treats a null property
    // as empty.
    Statement g(db, "update " + Cur("workgroup") +
                        " set vc_property = coalesce(vc_property, '') || 'G' where l_workgroup_id = ? "
                        "and coalesce(vc_property, '') not like '%G%'");
    g.Bind(1, account).Run();
  }
  PreviousMonthBuys(db);
}

}  // namespace lum::mwdb
