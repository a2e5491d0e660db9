// The cash freezing functions: the settlement reserve calculation 6357 of
// the reserve window (read-only: it books nothing) and the relay to the
// branch counters of the fund freezing window.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/books.h"
#include "middleware/server/functions/business_functions.h"
#include "protocol/clock.h"
#include "protocol/number.h"

namespace lum::mw {
namespace {

using namespace books;
using mwdb::Cur;
using mwdb::His;
using mwdb::RoundMoney;
using mwdb::Statement;

// The ids of a comma-separated list of whole numbers, as SQL text ("1,2");
// refuses (kBadArgument naming `what`) an empty list or any item that is not
// a whole number.
std::string IdList(const std::string& text, const char* what) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const auto id = ParseInteger(item);
    if (!id) Refuse(kBadArgument, std::string(what) + "[" + text + "]不是有效的编号列表");
    if (!out.empty()) out += ",";
    out += std::to_string(*id);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// Refuses (kUnknownProject, kNoProjectRight) the first project of the id
// list `projects` ("1,2") that the operator may not operate.
void CheckProjects(mwdb::Conn* db, std::int32_t op, const std::string& projects) {
  std::set<std::int64_t> held;
  Statement q(db, "select l_project_id from " + Cur("opprojects") + " where l_op_code = ?");
  q.Bind(1, static_cast<std::int64_t>(op));
  while (q.Step()) held.insert(q.Int(0));
  std::size_t start = 0;
  while (start <= projects.size()) {
    std::size_t comma = projects.find(',', start);
    if (comma == std::string::npos) comma = projects.size();
    const std::int64_t project = ParseInteger(projects.substr(start, comma - start)).value_or(0);
    if (!held.count(project)) {
      CheckProject(db, op, project);
      Refuse(kNoProjectRight, "操作员[" + std::to_string(op) + "]无权操作项目[" + std::to_string(project) + "]");
    }
    start = comma + 1;
  }
}

// The ids of a list IdList gave.
std::set<std::int64_t> IdSet(const std::string& list) {
  std::set<std::int64_t> ids;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    ids.insert(ParseInteger(list.substr(start, comma - start)).value_or(0));
    start = comma + 1;
  }
  return ids;
}

// 6357: the settlement reserve of every link of a ticked project and a
// ticked active account the operator may operate (other accounts left out;
// a project outside the operator's rights refuses the whole request):
// available cash of the link, the sum of the magnitudes of its history cash
// lines of flag 40001 in [l_begin_date, l_end_date], and the reserve
// round(trade / l_trade_days * en_rate, 2). One statement, so one snapshot;
// its text is the same for every request (the ticked ids are matched as its
// rows come, never written into it), so it is prepared once whatever the
// length of the lists.
Reply ReserveCalculation(CallContext& call, TUnpackSection& s) {
  const std::string projects = IdList(Text(s, "vc_validproject"), "项目");
  const std::string accounts = IdList(Text(s, "vc_validworkgroup"), "资金账号");
  const double rate = Num(s, "en_rate");
  const std::int64_t days = Int(s, "l_trade_days");
  const std::int64_t begin = Int(s, "l_begin_date"), end = Int(s, "l_end_date");
  if (!std::isfinite(rate) || rate < 0) Refuse(kBadArgument, "备付金比例不能小于0");
  if (days <= 0) Refuse(kBadArgument, "交易天数必须大于0");
  if (!IsRealDateInt(begin) || !IsRealDateInt(end)) Refuse(kBadArgument, "交易日期不是有效日期");
  CheckProjects(call.db, call.opCode, projects);

  Statement q(call.db,
              "select g.l_project_id, g.l_workgroup_id, w.vc_workgroup_name, "
              "g.en_current_balance - g.en_frozen_balance + g.en_unfrozen_balance, "
              "(select coalesce(sum(abs(c.en_occur_balance)), 0) from " + His("currents") +
                  " c where c.l_project_id = g.l_project_id and c.l_workgroup_id = g.l_workgroup_id "
                  "and c.l_busin_flag = 40001 and c.l_date >= ? and c.l_date <= ?) "
                  "from " + Cur("projectgroup") + " g, " + Cur("workgroup") + " w "
                  "where w.l_workgroup_id = g.l_workgroup_id and w.c_workgroup_status = '1' "
                  "and exists (select 1 from " + Cur("opworkgroups") +
                  " o where o.l_op_code = ? and o.l_workgroup_id = g.l_workgroup_id) "
                  "order by g.l_project_id, g.l_workgroup_id");
  q.Bind(1, begin).Bind(2, end).Bind(3, static_cast<std::int64_t>(call.opCode));
  const std::set<std::int64_t> ticked = IdSet(projects);
  const std::set<std::int64_t> tickedAccounts = IdSet(accounts);
  std::vector<std::vector<std::optional<std::string>>> rows;
  while (q.Step()) {
    if (ticked.count(q.Int(0)) == 0 || tickedAccounts.count(q.Int(1)) == 0) continue;
    const double available = RoundMoney(q.Real(3));
    const double trade = RoundMoney(q.Real(4));
    const double reserve = RoundMoney(trade / static_cast<double>(days) * rate);
    rows.push_back({q.Text(0), q.Text(1), q.Text(2), FormatNumber(available), FormatNumber(trade),
                    std::to_string(begin), std::to_string(end), FormatNumber(reserve)});
  }
  return {0, EncodeRows({"l_project_id", "l_workgroup_id", "vc_workgroup_name", "en_current_balance",
                         "en_lastmonth_trade", "l_begin_date", "l_end_date", "en_bk_fund"},
                        rows)};
}

}  // namespace

// The relay to the branch counters (cashfreeze_relay.cpp).
void RegisterCounterRelay(Server& server);

void RegisterCashFreezeFunctions(Server& server) {
  server.Register(6357, ReserveCalculation);
  RegisterCounterRelay(server);
}

}  // namespace lum::mw
