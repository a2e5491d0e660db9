// The cash business functions: asset query 6304, project cash freezes 6306
// and their cancel 6307, interest settlement 6345 and posting 6346, cash
// movements 6356 (several in one request: 6368, cash_lines_functions.cpp)
// and the enabled balance 8809. Each runs in one write transaction (all of
// its effects or none).
#include <optional>
#include <vector>

#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/batch_keys.h"
#include "middleware/server/functions/books.h"
#include "middleware/server/functions/business_functions.h"
#include "middleware/server/functions/freeze_days.h"
#include "protocol/clock.h"
#include "protocol/number.h"

namespace lum::mw {
namespace {

using namespace books;
using mwdb::Cur;
using mwdb::RoundMoney;
using mwdb::Statement;
using mwdb::Transaction;

std::string Money(double v) { return FormatFixed(RoundMoney(v), 2); }
Reply SerialReply(std::int64_t serial) { return {0, EncodeRows({"l_serial_no"}, {{std::to_string(serial)}})}; }

// The least, over the business date and every later day, of the link's
// freezes in force less its unfreezes in force, with one more record of
// `flag` ('1' or '3') of `amount` and expiry `expire` counted (a negative
// amount takes a freeze out). A record counts on a day exactly while the
// daily close has not released it (CashDays: on the business date every
// record in force, on a later day d those expiring on or after d and those
// without an expiry). Below 0 means that some day unfrozen cash would not
// be covered by frozen cash.
double LeastCover(mwdb::Conn* db, std::int64_t project, std::int64_t account, char flag, double amount,
                  std::int64_t expire) {
  CashDays days = CashDays::OfLink(db, project, account);
  days.Add({flag == '1', amount, Expiry(expire)});
  double least = 0;
  bool first = true;
  for (const std::int64_t day : days.Days(days.Today(), kNever)) {
    const double cover = days.Cover(day);
    if (first || cover < least) least = cover;
    first = false;
  }
  return least;
}

// Refuses an unfreeze of the link beyond what is frozen there and not yet
// unfrozen, on the business date and on every day until it expires, and
// beyond the branch's unfreeze limit (configuration 9002 of
// the project's branch, else of every branch, -1; none or 0: no limit).
void CheckUnfreeze(mwdb::Conn* db, std::int64_t project, std::int64_t account, double amount, std::int64_t expire) {
  if (LeastCover(db, project, account, '3', amount, expire) < -0.001) {
    const LinkCash link = ReadLink(db, project, account);
    Refuse(kUnfreezeBeyondFrozen, "资金账号[" + std::to_string(account) + "]在项目[" + std::to_string(project) +
                                      "]的解冻金额超过冻结金额(到期日前): 冻结" + Money(link.frozen) + ", 已解冻" +
                                      Money(link.unfrozen) + ", 解冻" + Money(amount));
  }
  const std::int64_t branch = BranchOf(db, project);
  std::optional<double> limit;
  for (std::int64_t scope : {branch, std::int64_t{-1}}) {
    Statement q(db, "select str_config from " + Cur("sysconfig") + " where config_id = 9002 and l_branch_id = ? "
                    "order by l_op_code, l_project_id limit 1");
    q.Bind(1, scope);
    if (q.Step() && !q.Text(0).empty()) {
      limit = ParseDouble(q.Text(0));
      break;
    }
  }
  if (!limit || *limit == 0) return;
  Statement u(db, "select coalesce(sum(g.en_unfrozen_balance), 0) from " + Cur("projectgroup") + " g join " + Cur("project") +
                      " p on p.l_project_id = g.l_project_id where p.l_branch_id = ?");
  u.Bind(1, branch);
  const double used = u.Step() ? RoundMoney(u.Real(0)) : 0;
  if (amount + used > *limit + 0.001)
    Refuse(kUnfreezeBeyondFrozen, "超额，部门可解冻金额：" + Money(*limit) + ",已解冻：" + Money(used) +
                                      ",还可解冻：" + Money(*limit - used) + "！");
}

// 6304: the account's asset figures, one row, or no row for an unknown
// account. Read-only.
Reply AssetQuery(CallContext& call, TUnpackSection& s) {
  const std::int64_t account = Int(s, "l_workgroup_id");
  CheckAccount(call.db, call.opCode, account);
  Statement q(call.db,
              "select en_begin_balance, en_current_balance, en_prebuy_balance, en_buy_balance, en_sale_balance, "
              "en_frozen_balance, en_unfrozen_balance, en_interest, en_stock_asset, en_newstock_asset, en_fund_asset, "
              "en_bond_asset, en_unreturn_asset, en_transfered_invest, en_untransfered_invest, en_transfered_profit, "
              "en_integral, en_other_profit, en_other_expense, 0, 0, "
              "en_current_balance - en_frozen_balance + en_unfrozen_balance - en_prebuy_balance - en_buy_balance, "
              "en_begin_invest, en_total_asset from " + Cur("groupasset") + " where l_workgroup_id = ?");
  q.Bind(1, account);
  const std::vector<std::string> cols = {
      "en_begin_balance",     "en_current_balance",   "en_prebuy_balance",      "en_buy_balance",
      "en_sale_balance",      "en_frozen_balance",    "en_unfrozen_balance",    "en_interest",
      "en_stock_asset",       "en_newstock_asset",    "en_fund_asset",          "en_bond_asset",
      "en_unreturn_asset",    "en_transfered_invest", "en_untransfered_invest", "en_transfered_profit",
      "en_invest_integral",   "en_other_profit",      "en_other_expense",       "en_temp_profit",
      "en_temp_expense",      "enable_balance",       "fetch_balance",          "en_begin_invest",
      "en_total_asset"};
  std::vector<std::vector<std::optional<std::string>>> rows;
  if (q.Step()) {
    std::vector<std::optional<std::string>> row;
    for (int i = 0; i < 22; ++i) row.push_back(FormatNumber(RoundMoney(q.Real(i))));
    const double enable = RoundMoney(q.Real(21));
    row.push_back(FormatNumber(enable < 0 ? 0 : enable));  // fetch_balance: what can leave today
    row.push_back(FormatNumber(RoundMoney(q.Real(22))));
    row.push_back(FormatNumber(RoundMoney(q.Real(23))));
    rows.push_back(std::move(row));
  }
  return {0, EncodeRows(cols, rows)};
}

// 6306: a project cash freeze (20400) or unfreeze (20402) record; the amount
// goes into the frozen or unfrozen figure on every level. The expiry must be
// a real date on or after the business date (1010), so that the record
// counts from today until the close releases it; an unfreeze is refused
// (1016) when on some day before it ends the link's unfrozen cash would
// exceed its frozen cash; a freeze is refused (1007) beyond the least
// available cash of the link or the account on the days through its expiry.
// A stored batch key is answered only to an operator whom the link's rights
// checks let through.
Reply BailRecord(CallContext& call, TUnpackSection& s) {
  const std::int64_t project = Int(s, "l_project_id"), account = Int(s, "l_workgroup_id");
  const std::int64_t flag = Int(s, "l_busin_flag"), expire = Int(s, "l_expire_date");
  const double amount = RoundMoney(Amount(s, "en_bail_balance"));
  const std::string remark = Text(s, "vc_remark");
  Transaction tx(call.db);
  BatchKey batch(call, s, 6306);
  CheckLink(call.db, call.opCode, project, account);
  LockLink(call.db, project, account);
  if (auto repeat = batch.Repeat()) return *repeat;
  CheckActive(call.db, project, account);
  if (flag != 20400 && flag != 20402) Refuse(kBadArgument, "业务标志[" + std::to_string(flag) + "]不是冻结或解冻");
  if (!(amount > 0)) Refuse(kBadArgument, "冻结金额必须大于0");
  const std::int32_t today = BusinessDate(call.db);
  if (!IsRealDateInt(expire) || expire < today)
    Refuse(kBadArgument, "到期日期[" + std::to_string(expire) + "]无效或早于业务日期");
  const bool freeze = flag == 20400;
  if (freeze) CheckAvailable(call.db, project, account, amount, expire);  // tied up through its expiry
  else CheckUnfreeze(call.db, project, account, amount, expire);
  TieUpCash(call.db, project, account, !freeze, amount);
  const std::int64_t serial = call.db->NextSerial(Cur("projectcashfrozendetail"), "l_date", today);
  Statement ins(call.db, "insert into " + Cur("projectcashfrozendetail") +
                             " (l_date, l_serial_no, l_op_code, l_workgroup_id, l_project_id, en_bail_balance, "
                             "l_cash_expire_date, c_cash_back_flag, vc_summary) values (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  ins.Bind(1, today).Bind(2, serial).Bind(3, call.opCode).Bind(4, account).Bind(5, project).Bind(6, amount);
  ins.Bind(7, expire).Bind(8, freeze ? "1" : "3").Bind(9, remark);
  ins.Run();
  batch.Store(serial, today);
  tx.Commit();
  return SerialReply(serial);
}

// 6307: cancels a project cash freeze ('1' -> '2') or unfreeze ('3' -> '4')
// record and takes its amount back out of the figures. Refused when what
// stays unfrozen would not be covered on some day (a freeze, 1016), or when
// the cash an unfreeze let go is no longer available on some day through its
// expiry (1007).
Reply CancelBail(CallContext& call, TUnpackSection& s) {
  const std::int64_t date = Int(s, "l_old_date"), serial = Int(s, "l_old_serialno");
  Transaction tx(call.db);
  Statement q(call.db, "select l_project_id, l_workgroup_id, en_bail_balance, c_cash_back_flag, l_cash_expire_date "
                       "from " + Cur("projectcashfrozendetail") + " where l_date = ? and l_serial_no = ?");
  q.Bind(1, date).Bind(2, serial);
  const std::string id = std::to_string(date) + "/" + std::to_string(serial);
  if (!q.Step()) Refuse(kNoSuchRecord, "冻结记录[" + id + "]不存在");
  const std::int64_t project = q.Int(0), account = q.Int(1);
  q.Reset();
  CheckProject(call.db, call.opCode, project);
  CheckAccount(call.db, call.opCode, account);
  // The record's state is read again under its link's locks: a cancel side
  // by side has either committed by then or waits for this one.
  LockLink(call.db, project, account);
  if (!q.Step()) Refuse(kNoSuchRecord, "冻结记录[" + id + "]不存在");
  const double amount = q.Real(2);
  const std::string flag = q.Text(3);
  const std::int64_t expire = q.Int(4);
  q.Reset();
  if (flag == "2" || flag == "4") Refuse(kAlreadyCancelled, "冻结记录[" + id + "]已撤销");
  if (flag != "1" && flag != "3") Refuse(kBadArgument, "冻结记录[" + id + "]的标志[" + flag + "]不能撤销");
  const bool unfreeze = flag == "3";
  // The unfrozen cash leaves again, on the days the unfreeze would have lasted.
  if (unfreeze) CheckAvailable(call.db, project, account, amount, Expiry(expire));
  if (!unfreeze) {
    // What stays unfrozen must still be covered by what stays frozen.
    if (LeastCover(call.db, project, account, '1', -amount, expire) < -0.001) {
      const LinkCash link = ReadLink(call.db, project, account);
      Refuse(kUnfreezeBeyondFrozen, "冻结记录[" + id + "]撤销后冻结金额" + Money(link.frozen - amount) +
                                        "少于已解冻金额" + Money(link.unfrozen));
    }
  }
  Statement up(call.db, "update " + Cur("projectcashfrozendetail") +
                            " set c_cash_back_flag = ? where l_date = ? and l_serial_no = ?");
  up.Bind(1, unfreeze ? "4" : "2").Bind(2, date).Bind(3, serial);
  up.Run();
  TieUpCash(call.db, project, account, unfreeze, -amount);
  WriteLog(call.db, call.opCode, call.stationNo, project, account, unfreeze ? 20402 : 20400,
           "撤销冻结记录[" + id + "] " + (unfreeze ? "解冻" : "冻结") + "金额" + Money(amount), "冻结撤销");
  tx.Commit();
  return SerialReply(serial);
}

// The daily interest rate: the "interest rate" configuration in percent a
// year over 360 days, 0.35 % without one (or with an empty value, as the
// other configurations read). A configured rate that is not a
// number or lies outside 0..100 % a year is refused (kOutOfRange) with the
// configuration named, so that no interest is settled or posted from it.
double DailyRate(mwdb::Conn* db) {
  Statement q(db, "select str_config from " + Cur("sysconfig") + " where key_name = '活期利率' limit 1");
  double yearly = 0.35;
  if (q.Step() && !q.Text(0).empty()) {
    const std::string text = q.Text(0);
    const auto v = ParseDouble(text);
    if (!v || !(*v >= 0 && *v <= 100))
      Refuse(kOutOfRange, "系统配置[活期利率]的值[" + text + "]不是0到100之间的年利率(%)");
    yearly = *v;
  }
  return yearly / 100.0 / 360.0;
}

// Moves `integral` and `interest` into the link's interest figures and the
// sums its account and project carry.
void AddInterestFigures(mwdb::Conn* db, std::int64_t project, std::int64_t account, double integral, double interest) {
  Statement a(db, "update " + Cur("projectgroup") + " set en_integral = en_integral + ?1, en_interest = en_interest "
                  "+ ?2 where l_project_id = ?3 and l_workgroup_id = ?4");
  a.Bind(1, integral).Bind(2, interest).Bind(3, project).Bind(4, account);
  a.Run();
  Statement b(db, "update " + Cur("groupasset") + " set en_integral = en_integral + ?1, en_interest = en_interest + "
                  "?2 where l_workgroup_id = ?3");
  b.Bind(1, integral).Bind(2, interest).Bind(3, account);
  b.Run();
  Statement c(db, "update " + Cur("projectasset") + " set en_integral = en_integral + ?1 where l_project_id = ?2");
  c.Bind(1, integral).Bind(2, project);
  c.Run();
}

// 6345: settles the link's interest accumulation into its interest to post
// (en_interest) and clears the accumulation; l_insert_show 1 previews.
Reply SettleInterest(CallContext& call, TUnpackSection& s) {
  const std::int64_t project = Int(s, "l_project_id"), account = Int(s, "l_workgroup_id");
  const std::int64_t mode = Int(s, "l_insert_show");
  Transaction tx(call.db);
  CheckLink(call.db, call.opCode, project, account);
  if (mode != 0 && mode != 1) Refuse(kBadArgument, "结息方式[" + std::to_string(mode) + "]无效");
  if (mode == 0) LockLink(call.db, project, account);
  Statement q(call.db, "select en_integral from " + Cur("projectgroup") + " where l_project_id = ? and "
                       "l_workgroup_id = ?");
  q.Bind(1, project).Bind(2, account);
  const double integral = q.Step() ? q.Real(0) : 0;
  const double interest = RoundMoney(integral * DailyRate(call.db));
  if (mode == 0) {
    CheckActive(call.db, project, account);
    AddInterestFigures(call.db, project, account, -integral, interest);
    CheckLevelBounds(call.db, project, account);
  }
  tx.Commit();
  return {0, EncodeRows({"en_interest_balance", "en_lxjs"}, {{FormatNumber(interest), FormatNumber(integral)}})};
}

// 6346: posts the link's settled interest (en_interest) to its cash with
// flag 20306 and clears it; mode 2 also clears the accumulation; mode 1
// previews. Refused like 6345 while the configured rate is out of bounds.
// Interest below zero takes cash out and is refused beyond the
// available cash like any cash line (CheckCashLeaves).
Reply PostInterest(CallContext& call, TUnpackSection& s) {
  const std::int64_t project = Int(s, "l_project_id"), account = Int(s, "l_workgroup_id");
  const std::int64_t mode = Int(s, "l_insert_show");
  const std::string remark = Text(s, "vc_remark");
  Transaction tx(call.db);
  CheckLink(call.db, call.opCode, project, account);
  if (mode < 0 || mode > 2) Refuse(kBadArgument, "入帐方式[" + std::to_string(mode) + "]无效");
  if (mode != 1) LockLink(call.db, project, account);
  const std::int32_t reviewer = WitnessedReviewer(call, {remark});
  DailyRate(call.db);  // no interest is posted while the configured rate is out of bounds
  Statement q(call.db, "select en_interest, en_integral from " + Cur("projectgroup") + " where l_project_id = ? and "
                       "l_workgroup_id = ?");
  q.Bind(1, project).Bind(2, account);
  double interest = 0, integral = 0;
  if (q.Step()) interest = RoundMoney(q.Real(0)), integral = q.Real(1);
  std::int64_t serial = 0;
  if (mode != 1) {
    CheckActive(call.db, project, account);
    CheckCashLeaves(call.db, project, account, interest);
    if (interest != 0)
      serial = BookCash(call.db, call.opCode, project, account, 20306, interest, remark.empty() ? "利息收入" : remark,
                        reviewer);
    AddInterestFigures(call.db, project, account, mode == 2 ? -integral : 0, -interest);
  }
  tx.Commit();
  if (mode != 1) ReviewCommitted(call, {remark});
  return {0, EncodeRows({"en_interest_balance", "l_serial_no"}, {{FormatNumber(interest), std::to_string(serial)}})};
}

// 6356: one cash movement of the link under a business flag; the decreasing
// flags take the amount out. The line is checked and booked by
// BookCashLine, so a line that lowers the balance is refused beyond the
// available cash unless switch (1, 15) allows the balance below zero. A
// stored batch key is answered only to an operator whom the link's rights
// checks let through. A remark that claims a reviewer needs the
// connection's review grant (1023), which the booking uses up; the line
// records the reviewer.
Reply CashMovement(CallContext& call, TUnpackSection& s) {
  CashLine line = ReadCashLine(s);
  Transaction tx(call.db);
  BatchKey batch(call, s, 6356);
  CheckLink(call.db, call.opCode, line.project, line.account);
  LockLink(call.db, line.project, line.account);
  if (auto repeat = batch.Repeat()) return *repeat;
  line.reviewer = WitnessedReviewer(call, {line.remark});
  const std::int64_t serial = BookCashLine(call.db, call.opCode, line);
  batch.Store(serial);
  tx.Commit();
  ReviewCommitted(call, {line.remark});
  return SerialReply(serial);
}

// 8809: current and enabled balance of the link; zeros without it.
Reply EnableBalance(CallContext& call, TUnpackSection& s) {
  const std::int64_t project = Int(s, "l_project_id"), account = Int(s, "l_workgroup_id");
  CheckProject(call.db, call.opCode, project);
  CheckAccount(call.db, call.opCode, account);
  const LinkCash link = ReadLink(call.db, project, account);
  return {0, EncodeRows({"en_enable_balance", "en_current_balance"},
                        {{FormatNumber(RoundMoney(link.Available())), FormatNumber(RoundMoney(link.current))}})};
}

}  // namespace

void RegisterCashFunctions(Server& server) {
  server.Register(6304, AssetQuery);
  server.Register(6306, BailRecord);
  server.Register(6307, CancelBail);
  server.Register(6345, SettleInterest);
  server.Register(6346, PostInterest);
  server.Register(6356, CashMovement);
  server.Register(8809, EnableBalance);
  RegisterCashLinesFunctions(server);
}

}  // namespace lum::mw
