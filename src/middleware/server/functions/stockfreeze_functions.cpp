// The stock freezing functions: stock freezes and unfreezes of a position
// 6339, the change of expiry or cancel of such a record 6340, and the bond
// warehousing adjustment 6363. Each runs in one write transaction (all of
// its effects or none). A position's frozen quantity is the sum of its
// freezes in force plus what it holds in the bond warehouse; its unfrozen
// quantity is the sum of its unfreezes in force. Each of them keeps, on the
// business date and on every later day until the records it touches end
// (as the daily close will release them), the unfrozen quantity within the
// frozen one and the frozen less the unfrozen within what the position
// holds (current less presold and sold).
#include <algorithm>
#include <chrono>
#include <vector>

#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/batch_keys.h"
#include "middleware/server/functions/books.h"
#include "middleware/server/functions/business_functions.h"
#include "middleware/server/functions/freeze_days.h"
#include "protocol/clock.h"

namespace lum::mw {
namespace {

using namespace books;
using mwdb::Cur;
using mwdb::Statement;
using mwdb::Transaction;

constexpr std::int64_t kWarehouseIn = 40056;    // 债券入库 (stored rows)
constexpr std::int64_t kWarehouseAdjust = 40057; // 债券入库调整

std::string N(std::int64_t v) { return std::to_string(v); }

// True when `d` is a real calendar day written YYYYMMDD.
bool IsRealDate(std::int64_t d) {
  if (d < 19000101 || d > 99991231) return false;
  const std::chrono::year_month_day ymd{std::chrono::year{static_cast<int>(d / 10000)},
                                        std::chrono::month{static_cast<unsigned>(d / 100 % 100)},
                                        std::chrono::day{static_cast<unsigned>(d % 100)}};
  return ymd.ok();
}

const char* kPositionWhere =
    " where l_project_id = ? and l_workgroup_id = ? and vc_stockholder_id = ? and vc_bind_seat = ? and "
    "c_exchange_type = ? and vc_stock_code = ? and c_bs = ?";

void BindPosition(Statement& s, int first, const PositionKey& k) {
  s.Bind(first, k.project).Bind(first + 1, k.account).Bind(first + 2, k.holder).Bind(first + 3, k.seat);
  s.Bind(first + 4, k.exchange).Bind(first + 5, k.code).Bind(first + 6, k.bs);
}

// Adds to the frozen and unfrozen quantities of an existing position row.
void AddFrozen(mwdb::Conn* db, const PositionKey& k, std::int64_t frozen, std::int64_t unfrozen) {
  static const std::string sql = "update " + Cur("groupholderstock") +
                                 " set l_frozen_amount = l_frozen_amount + ?, l_unfrozen_amount = l_unfrozen_amount "
                                 "+ ?" + kPositionWhere;
  Statement up(db, sql);
  up.Bind(1, frozen).Bind(2, unfrozen);
  BindPosition(up, 3, k);
  up.Run();
}

std::string Describe(const PositionKey& k) { return "持仓[" + k.holder + "/" + k.seat + "/" + k.code + "]"; }

// Refuses (kNotEnoughHeld) when, on a day of [from, to], the outlook's
// unfrozen quantity would exceed its frozen quantity.
void CheckCover(const FreezeOutlook& o, std::int64_t from, std::int64_t to, const std::string& what) {
  const FreezeOutlook::Least l = o.Over(from, to);
  if (l.cover < 0)
    Refuse(kNotEnoughHeld, what + "冻结数量少于解冻数量: " + o.From(l.coverDay) + "冻结" + N(l.coverFrozen) + ", 解冻" +
                               N(l.coverUnfrozen));
}

// Refuses (kNotEnoughHeld) when, on a day of [from, to], the outlook would
// tie up more than the position holds; `need` is the quantity the change
// ties up, named in the text with the enabled quantity it found.
void CheckEnabled(const FreezeOutlook& o, std::int64_t from, std::int64_t to, std::int64_t need,
                  const std::string& what, const std::string& verb) {
  const FreezeOutlook::Least l = o.Over(from, to);
  if (l.enabled < 0)
    Refuse(kNotEnoughHeld, what + "可用数量不足: " + o.From(l.enabledDay) + "可用" + N(l.enabled + need) + ", " + verb +
                               N(need));
}

// What 6339 reads before it books, in one statement: the business date and
// whether every check of CheckLink, CheckActive, FindSecurity and
// CheckHolderAndSeat passes. Marks: ?1 project, ?2 operator, ?3 account,
// ?4 exchange, ?5 code, ?6 holder, ?7 seat.
const std::string& FreezeChecksSql() {
  static const std::string sql =
      "select (select l_init_date from " + Cur("systeminfo") + "), case when "
      "exists (select 1 from " + Cur("project") + " where l_project_id = ?1 and c_project_status = '1') and "
      "exists (select 1 from " + Cur("opprojects") + " where l_op_code = ?2 and l_project_id = ?1) and "
      "exists (select 1 from " + Cur("workgroup") + " where l_workgroup_id = ?3 and c_workgroup_status = '1') and "
      "exists (select 1 from " + Cur("opworkgroups") + " where l_op_code = ?2 and l_workgroup_id = ?3) and "
      "exists (select 1 from " + Cur("projectgroup") + " where l_project_id = ?1 and l_workgroup_id = ?3) and "
      "exists (select 1 from " + Cur("stockcodes") + " where c_exchange_type = ?4 and vc_stock_code = ?5) and "
      "exists (select 1 from " + Cur("stockholder") + " h where h.vc_stockholder_id = ?6 and h.c_exchange_type = ?4 "
      "and h.l_workgroup_id = ?3 and (coalesce(h.vc_bind_seat, '') = '' or h.vc_bind_seat = ?7)) and "
      "(?7 = '' or exists (select 1 from " + Cur("seats") + " where c_exchange_type = ?4 and vc_seat_no = ?7)) "
      "then 1 else 0 end";
  return sql;
}

// The position a 6339 names with its frozen figures: the row of the sent
// `c_bs`, or without one the first of the position's rows by `c_bs`.
Frozen ReadFreezePosition(mwdb::Conn* db, TUnpackSection& s, PositionKey& k) {
  static const std::string figures =
      "select c_bs, l_current_amount, l_current_amount + l_unfrozen_amount - l_frozen_amount - l_presale_amount - "
      "l_sale_amount, l_frozen_amount, l_unfrozen_amount from " + Cur("groupholderstock") +
      " where l_project_id = ? and l_workgroup_id = ? and vc_stockholder_id = ? and vc_bind_seat = ? and "
      "c_exchange_type = ? and vc_stock_code = ?";
  static const std::string byBs = figures + " and c_bs = ?";
  static const std::string first = figures + " order by c_bs limit 1";
  const std::string sent = TextOr(s, "c_bs", "\x7f");
  const bool hasBs = sent != "\x7f";
  Statement q(db, hasBs ? byBs : first);
  q.Bind(1, k.project).Bind(2, k.account).Bind(3, k.holder).Bind(4, k.seat).Bind(5, k.exchange).Bind(6, k.code);
  if (hasBs) q.Bind(7, BsKey(sent));
  Frozen f;
  if (q.Step()) {
    k.bs = q.Text(0);
    f = {q.Int(1), q.Int(2), q.Int(3), q.Int(4), true};
  } else {
    k.bs = hasBs ? BsKey(sent) : std::string();
  }
  return f;
}

// 6339: records a freeze ('1') or an unfreeze ('3') of a quantity of one
// position until an expiry date and adds it to the position's frozen or
// unfrozen quantity. On the business date and every later day through the
// expiry, a freeze takes at most the enabled quantity, an unfreeze at most
// what is frozen and not yet unfrozen (records ending earlier released as
// the daily close releases them). One statement reads the checks; only when
// one fails do the separate checks run, in their order, to name the
// refusal. A batch key is looked up once the operator's rights, the link
// and the holder have passed: a repeat is answered without the quantity
// checks, which the first booking changed.
Reply StockFreeze(CallContext& call, TUnpackSection& s) {
  const std::string kind = Text(s, "c_frozen_type");
  const std::int64_t operate = Int(s, "c_operate_type");
  PositionKey key;
  key.project = Int(s, "l_project_id");
  key.account = Int(s, "l_workgroup_id");
  key.exchange = Text(s, "c_exchange_type");
  key.holder = Text(s, "vc_stock_holder");
  key.seat = Text(s, "vc_seat_no");
  key.code = Text(s, "vc_stock_code");
  const std::int64_t amount = WholeQuantity(Num(s, "l_occur_amount"), "冻结数量");
  const std::int64_t expire = Int(s, "l_end_date");
  const std::string summary = Text(s, "vc_summary");
  Transaction tx(call.db);
  BatchKey batch(call, s, 6339);
  if (kind != "2") Refuse(kBadArgument, "冻结类型[" + kind + "]不是股票冻结");
  if (operate != 1 && operate != 2) Refuse(kBadArgument, "操作方向[" + N(operate) + "]不是冻结或解冻");
  if (amount <= 0) Refuse(kBadArgument, "冻结数量必须大于0");
  Statement checks(call.db, FreezeChecksSql());
  checks.Bind(1, key.project).Bind(2, call.opCode).Bind(3, key.account).Bind(4, key.exchange).Bind(5, key.code);
  checks.Bind(6, key.holder).Bind(7, key.seat);
  checks.Step();
  const auto today = static_cast<std::int32_t>(checks.Int(0));
  const bool checked = checks.Int(1) == 1;
  checks.Reset();
  if (!checked) {
    CheckLink(call.db, call.opCode, key.project, key.account);
    CheckActive(call.db, key.project, key.account);
    FindSecurity(call.db, key.exchange, key.code);
    CheckHolderAndSeat(call.db, key.account, key.holder, key.exchange, key.seat);
  }
  LockLink(call.db, key.project, key.account);
  if (auto repeat = batch.Repeat()) return *repeat;
  if (!IsRealDate(expire) || expire < today) Refuse(kBadArgument, "到期日期[" + N(expire) + "]无效或早于业务日期");
  const Frozen f = ReadFreezePosition(call.db, s, key);
  if (!f.exists) Refuse(kNoSuchRecord, Describe(key) + "不存在");
  const bool freeze = operate == 1;
  FreezeOutlook outlook(call.db, key, f);
  outlook.Add({freeze, amount, expire});
  if (freeze) {
    CheckEnabled(outlook, today, expire, amount, Describe(key), "冻结");
  } else {
    const FreezeOutlook::Least l = outlook.Over(today, expire);
    if (l.cover < 0)
      Refuse(kNotEnoughHeld, Describe(key) + "可解冻数量不足: " + outlook.From(l.coverDay) + "可解冻" +
                                 N(l.cover + amount) + ", 解冻" + N(amount));
  }
  static const std::string detail = Cur("projectstockfrozendetail");
  static const std::string insert =
      "insert into " + detail +
      " (l_date, l_serial_no, l_op_code, l_project_id, l_workgroup_id, vc_stockholder_id, vc_seat_no, "
      "c_exchange_type, vc_stock_code, c_bs, l_bail_amount, l_stock_expire_date, c_stock_back_flag, vc_summary) "
      "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  const std::int64_t serial = call.db->NextSerial(detail, "l_date", today);
  Statement ins(call.db, insert);
  ins.Bind(1, today).Bind(2, serial).Bind(3, call.opCode).Bind(4, key.project).Bind(5, key.account);
  ins.Bind(6, key.holder).Bind(7, key.seat).Bind(8, key.exchange).Bind(9, key.code).Bind(10, key.bs);
  ins.Bind(11, amount).Bind(12, expire).Bind(13, freeze ? "1" : "3").Bind(14, summary);
  ins.Run();
  AddFrozen(call.db, key, freeze ? amount : 0, freeze ? 0 : amount);
  batch.Store(serial, today);
  tx.Commit();
  return {0, EncodeRows({"l_serial_no"}, {{N(serial)}})};
}

// 6340: changes the expiry of a stock freeze or unfreeze record in force
// when the new date lies after the business date and after the calendar
// day (the windows send the calendar day to cancel); otherwise cancels it
// ('1' -> '2', '3' -> '4') and takes its quantity back out of the position.
// Refused when, on a day the change touches, what stays unfrozen would no
// longer be covered by what stays frozen (a freeze shortened or cancelled,
// an unfreeze lengthened) or the position would tie up more than it holds
// (a freeze lengthened, an unfreeze shortened or cancelled).
Reply ChangeStockFreeze(CallContext& call, TUnpackSection& s) {
  const std::string operate = Text(s, "c_operate_type");
  const std::int64_t date = Int(s, "l_occur_date"), serial = Int(s, "l_serial_no");
  const std::int64_t expire = Int(s, "l_end_date");
  Transaction tx(call.db);
  if (operate != "0") Refuse(kBadArgument, "操作类型[" + operate + "]无效");
  const std::string id = N(date) + "/" + N(serial);
  Statement q(call.db, "select l_project_id, l_workgroup_id, vc_stockholder_id, vc_seat_no, c_exchange_type, "
                       "vc_stock_code, c_bs, l_bail_amount, c_stock_back_flag, l_stock_expire_date from " +
                           Cur("projectstockfrozendetail") + " where l_date = ? and l_serial_no = ?");
  q.Bind(1, date).Bind(2, serial);
  if (!q.Step()) Refuse(kNoSuchRecord, "股票冻结记录[" + id + "]不存在");
  const PositionKey key{q.Int(0), q.Int(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5), q.Text(6)};
  q.Reset();
  CheckProject(call.db, call.opCode, key.project);
  CheckAccount(call.db, call.opCode, key.account);
  // The record's state is read again under its link's locks: a change side
  // by side has either committed by then or waits for this one.
  LockLink(call.db, key.project, key.account);
  if (!q.Step()) Refuse(kNoSuchRecord, "股票冻结记录[" + id + "]不存在");
  const std::int64_t amount = q.Int(7);
  const std::string flag = q.Text(8);
  const std::int64_t oldExpire = Expiry(q.Int(9));
  q.Reset();
  if (flag == "2" || flag == "4") Refuse(kAlreadyCancelled, "股票冻结记录[" + id + "]已取消");
  if (flag != "1" && flag != "3") Refuse(kBadArgument, "股票冻结记录[" + id + "]的标志[" + flag + "]不能修改");
  const bool freeze = flag == "1";
  const std::string record = std::string(freeze ? "股票冻结记录[" : "股票解冻记录[") + id + "]";
  const std::int32_t today = std::max(BusinessDate(call.db), TodayInt());
  FreezeOutlook outlook(call.db, key, ReadFrozen(call.db, key));
  outlook.Add({freeze, -amount, oldExpire});
  if (expire > today) {
    if (!IsRealDate(expire)) Refuse(kBadArgument, "到期日期[" + N(expire) + "]无效");
    outlook.Add({freeze, amount, expire});
    // The days between the two expiries are the ones that change.
    const std::int64_t from = DayAfter(std::min(oldExpire, expire)), to = std::max(oldExpire, expire);
    const std::string what = record + "到期日改为" + N(expire) + "后";
    if (freeze == (expire < oldExpire)) CheckCover(outlook, from, to, what);
    else CheckEnabled(outlook, from, to, amount, what, "需要");
    Statement up(call.db, "update " + Cur("projectstockfrozendetail") +
                              " set l_stock_expire_date = ? where l_date = ? and l_serial_no = ?");
    up.Bind(1, expire).Bind(2, date).Bind(3, serial);
    up.Run();
  } else {
    const std::string what = record + "取消后";
    if (freeze) CheckCover(outlook, outlook.Today(), oldExpire, what);
    else CheckEnabled(outlook, outlook.Today(), oldExpire, amount, what, "需要");
    Statement up(call.db, "update " + Cur("projectstockfrozendetail") +
                              " set c_stock_back_flag = ? where l_date = ? and l_serial_no = ?");
    up.Bind(1, freeze ? "2" : "4").Bind(2, date).Bind(3, serial);
    up.Run();
    AddFrozen(call.db, key, freeze ? -amount : 0, freeze ? 0 : -amount);
  }
  tx.Commit();
  return {0, EncodeRows({"l_serial_no"}, {{N(serial)}})};
}

// 6363: moves a quantity of a held bond into the warehouse (1: onto the
// position's 40057 row, and frozen) or out of it (2: off its warehouse
// rows, 40057 first, and no longer frozen). No journal line.
Reply BondWarehouse(CallContext& call, TUnpackSection& s) {
  const std::int64_t operate = Int(s, "c_operate_type");
  PositionKey key;
  key.project = Int(s, "l_project_id");
  key.account = Int(s, "l_workgroup_id");
  key.exchange = Text(s, "c_exchange_type");
  key.holder = Text(s, "vc_stock_holder");
  key.seat = Text(s, "vc_seat_no");
  key.code = Text(s, "vc_stock_code");
  const std::int64_t amount = WholeQuantity(Num(s, "l_occur_amount"), "入库数量");
  const std::string summary = Text(s, "vc_summary");
  Transaction tx(call.db);
  if (operate != 1 && operate != 2) Refuse(kBadArgument, "操作方向[" + N(operate) + "]不是入库或出库");
  CheckLink(call.db, call.opCode, key.project, key.account);
  LockLink(call.db, key.project, key.account);
  CheckActive(call.db, key.project, key.account);
  const Security sec = FindSecurity(call.db, key.exchange, key.code);
  if (sec.type != "A" && sec.type != "C") Refuse(kBadArgument, "证券[" + key.code + "]不是债券");
  if (amount <= 0) Refuse(kBadArgument, "入库数量必须大于0");
  CheckHolderAndSeat(call.db, key.account, key.holder, key.exchange, key.seat);
  const Frozen f = ReadFrozen(call.db, key);
  if (!f.exists) Refuse(kNoSuchRecord, Describe(key) + "不存在");
  // The warehouse part of the frozen quantity never ends.
  FreezeOutlook outlook(call.db, key, f);
  outlook.Add({true, operate == 1 ? amount : -amount, kNever});
  const std::string rows = Cur("stockfrozensummary");
  const char* rowWhere =
      " where l_project_id = ? and l_workgroup_id = ? and vc_stockholder_id = ? and vc_seat_no = ? and "
      "c_exchange_type = ? and vc_stock_code = ?";
  if (operate == 1) {
    CheckEnabled(outlook, outlook.Today(), kNever, amount, Describe(key), "入库");
    Statement has(call.db, "select count(*) from " + rows + rowWhere + " and l_busin_flag = ?");
    has.Bind(1, key.project).Bind(2, key.account).Bind(3, key.holder).Bind(4, key.seat).Bind(5, key.exchange);
    has.Bind(6, key.code).Bind(7, kWarehouseAdjust);
    if (has.Step() && has.Int(0) == 0) {
      Statement ins(call.db, "insert into " + rows +
                                 " (l_project_id, l_workgroup_id, vc_stockholder_id, vc_seat_no, c_exchange_type, "
                                 "vc_stock_code, l_busin_flag, l_current_frozen_amount, l_current_unfrozen_amount, "
                                 "vc_reserve) values (?, ?, ?, ?, ?, ?, ?, 0, 0, ?)");
      ins.Bind(1, key.project).Bind(2, key.account).Bind(3, key.holder).Bind(4, key.seat).Bind(5, key.exchange);
      ins.Bind(6, key.code).Bind(7, kWarehouseAdjust).Bind(8, summary);
      ins.Run();
    }
    Statement up(call.db, "update " + rows + " set l_current_frozen_amount = l_current_frozen_amount + ?" +
                              rowWhere + " and l_busin_flag = ?");
    up.Bind(1, amount).Bind(2, key.project).Bind(3, key.account).Bind(4, key.holder).Bind(5, key.seat);
    up.Bind(6, key.exchange).Bind(7, key.code).Bind(8, kWarehouseAdjust);
    up.Run();
    AddFrozen(call.db, key, amount, 0);
  } else {
    Statement q(call.db, "select l_busin_flag, l_current_frozen_amount - l_current_unfrozen_amount from " + rows +
                             rowWhere + " and l_busin_flag in (" + N(kWarehouseIn) + ", " + N(kWarehouseAdjust) +
                             ") order by l_busin_flag desc");
    q.Bind(1, key.project).Bind(2, key.account).Bind(3, key.holder).Bind(4, key.seat).Bind(5, key.exchange);
    q.Bind(6, key.code);
    std::vector<std::pair<std::int64_t, std::int64_t>> stored;
    std::int64_t inStore = 0;
    while (q.Step()) {
      const std::int64_t qty = q.Int(1);
      if (qty > 0) stored.emplace_back(q.Int(0), qty), inStore += qty;
    }
    q.Reset();
    if (amount > inStore)
      Refuse(kNotEnoughHeld, Describe(key) + "库内数量不足: 库内" + N(inStore) + ", 出库" + N(amount));
    CheckCover(outlook, outlook.Today(), kNever, Describe(key) + "出库后");
    Statement up(call.db, "update " + rows + " set l_current_frozen_amount = l_current_frozen_amount - ?" +
                              rowWhere + " and l_busin_flag = ?");
    std::int64_t rest = amount;
    for (const auto& [flag, qty] : stored) {
      if (rest == 0) break;
      const std::int64_t take = std::min(rest, qty);
      up.Bind(1, take).Bind(2, key.project).Bind(3, key.account).Bind(4, key.holder).Bind(5, key.seat);
      up.Bind(6, key.exchange).Bind(7, key.code).Bind(8, flag);
      up.Run();
      rest -= take;
    }
    AddFrozen(call.db, key, -amount, 0);
  }
  tx.Commit();
  return {0, EncodeEmpty()};
}

}  // namespace

void RegisterStockFreezeFunctions(Server& server) {
  server.Register(6339, StockFreeze);
  server.Register(6340, ChangeStockFreeze);
  server.Register(6363, BondWarehouse);
}

}  // namespace lum::mw
