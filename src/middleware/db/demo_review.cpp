/*
 * Adds open-fund money records to a demo database that already holds fund positions: extra
 * business flags, today's fund deliveries and pending fund orders on the business date.
 * GenerateOpenFundMoney drives the work. It calls Flags once, then FundPositions reads one fund
 * position per account, and those positions are split into branch 1 and the other branches.
 * Delivery rows go to mdeliver, and to tempcurrents as well for flag 40097. Order rows go to
 * entrusts. Delivery and order serial numbers carry on from the current maxima, so new rows follow
 * any that are already stored.
 */
#include "middleware/db/demo_review.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "middleware/db/schema.h"
#include "protocol/clock.h"

namespace lum::mwdb {
namespace {

// One fund position the deliveries and orders are made on.
struct FundPosition {
  // Copied from the query row: project, account, department, branch, stockholder id and fund code.
  std::int64_t project = 0, account = 0, department = 0, branch = 0;
  std::string holder, code;
};

// The first fund position of each account, accounts in id order.
std::vector<FundPosition> FundPositions(Conn* db) {
  // Covers only exchange-4 holdings with a positive current amount. The rows are ordered by
  // account first, so the first row of each account has its lowest project, then code, then
  // holder.
  Statement q(db, "select h.l_project_id, h.l_workgroup_id, w.l_department_no, p.l_branch_id, h.vc_stockholder_id, "
                  "h.vc_stock_code from " + Cur("groupholderstock") + " h join " + Cur("workgroup") +
                      " w on w.l_workgroup_id = h.l_workgroup_id join " + Cur("project") +
                      " p on p.l_project_id = h.l_project_id where h.c_exchange_type = '4' and h.l_current_amount > 0 "
                      "order by h.l_workgroup_id, h.l_project_id, h.vc_stock_code, h.vc_stockholder_id");
  std::vector<FundPosition> out;
  while (q.Step()) {
    // Skips later rows of an account that is already taken.
    if (!out.empty() && out.back().account == q.Int(1)) continue;
    out.push_back({q.Int(0), q.Int(1), q.Int(2), q.Int(3), q.Text(4), q.Text(5)});
  }
  return out;
}

void Flags(Conn* db) {
  const std::pair<std::int64_t, const char*> flags[] = {
      {40086, "申购失败退款"},   {40093, "开基赎回款"},     {40096, "开基申购款"},
      {40097, "货币基金赎回款"}, {40099, "开基赎回款到帐"}, {60015, "开基认购款"},
      {60037, "认购失败退款"},   {60055, "认购确认"},       {60056, "认购确认后退款"},
      {60057, "认购确认前退款"}};
  // Every added flag gets type '1'. One prepared statement is rebound and run for each flag.
  Statement ins(db, "insert into " + Cur("businflags") + " (l_busin_flag, c_busin_type, vc_busin_caption) "
                    "values (?, '1', ?)");
  for (const auto& [flag, caption] : flags) ins.Bind(1, flag).Bind(2, caption).Run();
}

// One delivery of `flag` dated `today`; a money-fund redemption (40097)
// also leaves the auxiliary current its early arrival replaces.
void Delivery(Conn* db, std::int32_t today, std::int64_t serial, const FundPosition& p, std::int64_t flag,
              double money) {
  Statement ins(db, "insert into " + Cur("mdeliver") +
                        " (l_date, l_ls_date, l_serial_no, l_department_no, l_project_id, l_workgroup_id, "
                        "vc_stockholder_id, l_entrust_no, l_report_no, c_exchange_type, vc_stock_code, "
                        "c_entrust_direction, l_busin_flag, vc_seat_no, l_busin_amount, en_busin_balance, "
                        "l_occur_amount, en_occur_balance, en_fare1, en_fare2, en_fare3, en_fare4, en_fare5, en_fare6, "
                        "en_fare7, en_farex, l_count, l_back_date, c_status, vc_remark) values (?, ?, ?, ?, ?, ?, ?, ?, "
                        "?, '4', ?, ?, ?, '', ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 1, ?, '0', ?)");
  // Flags 40093 and 40097 count as redemptions: direction "4" with a negative occurring amount.
  // All other flags use direction "3" with a positive amount.
  const bool redemption = flag == 40093 || flag == 40097;
  // The amount is money truncated toward zero, for example 2500.0 becomes 2500. The balance fields
  // keep the double value.
  const auto amount = static_cast<std::int64_t>(money);
  ins.Bind(1, today).Bind(2, today).Bind(3, serial).Bind(4, p.department).Bind(5, p.project).Bind(6, p.account);
  ins.Bind(7, p.holder).Bind(8, 6000 + serial).Bind(9, 9000 + serial).Bind(10, p.code);
  ins.Bind(11, redemption ? "4" : "3").Bind(12, flag).Bind(13, amount).Bind(14, money);
  ins.Bind(15, redemption ? -amount : amount).Bind(16, money).Bind(17, today);
  ins.Bind(18, redemption ? "基金赎回" : "基金申购");
  ins.Run();
  if (flag != 40097) return;
  // Serial numbers in tempcurrents restart per business date: the date's maximum plus 1, or 1 when
  // the date has no rows.
  const std::int64_t next =
      QueryInt(db, "select coalesce(max(l_serial_no), 0) + 1 from " + Cur("tempcurrents") +
                       " where l_business_date = " + std::to_string(today))
          .value_or(1);
  Statement temp(db, "insert into " + Cur("tempcurrents") +
                         " (l_business_date, l_serial_no, l_project_id, l_workgroup_id, vc_stockholder_id, "
                         "c_exchange_type, vc_stock_code, l_busin_flag, en_occur_balance, l_reserve, vc_remark) "
                         "values (?, ?, ?, ?, ?, '4', ?, 60054, ?, 60054, '货币基金赎回到帐')");
  temp.Bind(1, today).Bind(2, next).Bind(3, p.project).Bind(4, p.account).Bind(5, p.holder).Bind(6, p.code);
  temp.Bind(7, money).Run();
}

// A fund order of the business date whose money is still to be confirmed
// (status '7').
void Order(Conn* db, std::int32_t date, std::int64_t serial, const FundPosition& p, const char* direction,
           double money) {
  Statement ins(db, "insert into " + Cur("entrusts") +
                        " (l_date, l_entrust_serial_no, l_entrust_time, l_op_code, l_project_id, l_workgroup_id, "
                        "vc_stockholder_id, vc_seat_no, c_exchange_type, vc_stock_code, c_entrust_direction, c_bs, "
                        "l_entrust_amount, en_entrust_price, en_prefrozen_balance, l_business_amount, "
                        "en_business_balance, c_entrust_status) values (?, ?, ?, 1001, ?, ?, ?, '', '4', ?, ?, '1', ?, "
                        "1, ?, 0, 0, '7')");
  // The entrust time is 100000 plus the serial. Amount and prefrozen balance both come from money,
  // with the price fixed at 1.
  ins.Bind(1, date).Bind(2, serial).Bind(3, 100000 + serial).Bind(4, p.project).Bind(5, p.account);
  ins.Bind(6, p.holder).Bind(7, p.code).Bind(8, direction).Bind(9, static_cast<std::int64_t>(money)).Bind(10, money);
  ins.Run();
}

}  // namespace

void GenerateOpenFundMoney(Conn* db) {
  Flags(db);
  const std::int32_t today = TodayInt();
  // Orders use the systeminfo init date. Today is used only when the query returns no value.
  const auto business = static_cast<std::int32_t>(
      QueryInt(db, "select l_init_date from " + Cur("systeminfo")).value_or(today));
  std::vector<FundPosition> first, second;  // branch 1 and the other branches
  for (const FundPosition& p : FundPositions(db)) (p.branch == 1 ? first : second).push_back(p);
  // Without a branch-1 fund position, only the flags are written.
  if (first.empty()) return;
  // Wraps around the branch-1 positions, so with a single position all five deliveries and both
  // first orders use it.
  auto at = [&first](std::size_t i) -> const FundPosition& { return first[i % first.size()]; };
  // Delivery serials go on from the highest one already filed under today's l_ls_date, starting at
  // 1 when there is none.
  std::int64_t serial = QueryInt(db, "select coalesce(max(l_serial_no), 0) from " + Cur("mdeliver") +
                                         " where l_ls_date = " + std::to_string(today))
                            .value_or(0);
  const std::pair<std::int64_t, double> deliveries[] = {
      {40096, 1000}, {60015, 1500}, {60055, 1000}, {40093, 2500}, {40097, 3000}};
  for (std::size_t i = 0; i < std::size(deliveries); ++i)
    Delivery(db, today, ++serial, at(i), deliveries[i].first, deliveries[i].second);
  // One redemption of 1200 on the first position outside branch 1, if such a position exists.
  if (!second.empty()) Delivery(db, today, ++serial, second.front(), 40093, 1200);

  // Order serials go on from the highest serial over all dates.
  std::int64_t order = QueryInt(db, "select coalesce(max(l_entrust_serial_no), 0) from " + Cur("entrusts")).value_or(0);
  Order(db, business, ++order, at(0), "3", 20000);
  Order(db, business, ++order, at(1), "5", 15000);
  if (!second.empty()) Order(db, business, ++order, second.front(), "3", 8000);
}

}  // namespace lum::mwdb
