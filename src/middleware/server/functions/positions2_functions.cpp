// The position functions of the holder transfer and the open-fund booking:
// 6342 moves a stock holder, with its positions in one project, from one
// account to another; 6355 books an open-end fund position of a holder.
// Each runs in one write transaction (all of its effects or none).
#include <string>
#include <vector>

#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/books.h"
#include "middleware/server/functions/business_functions.h"
#include "protocol/number.h"

namespace lum::mw {
namespace {

using namespace books;
using mwdb::Cur;
using mwdb::Exec;
using mwdb::Quote;
using mwdb::Statement;
using mwdb::Transaction;

constexpr std::int64_t kPositionFlag = 20604;  // 持仓量调整

std::string N(std::int64_t v) { return std::to_string(v); }

// The figures of a position that move as they stand (no journal line):
// transferred cost and the new-issue figures.
constexpr const char* kCarriedFigures[] = {"en_transfered_invest", "l_newstock_amount", "en_newstock_untransfered",
                                           "en_newstock_profit"};

// A position of the holder that moves: its key and its figures.
struct HolderRow {
  PositionKey key;
  std::int64_t amount = 0;
  double invest = 0, reserve = 0, transfered = 0;
  bool carried = false;  // any of kCarriedFigures not 0
};

// The holder's positions in (project, account); refuses (kBadArgument) one
// with a quantity frozen, unfrozen or sold today.
std::vector<HolderRow> HolderRows(mwdb::Conn* db, std::int64_t project, std::int64_t account, const std::string& holder) {
  Statement q(db, "select vc_bind_seat, c_exchange_type, vc_stock_code, c_bs, l_current_amount, "
                  "en_untransfered_invest, en_reserve, en_transfered_invest, abs(l_newstock_amount) + "
                  "abs(en_newstock_untransfered) + abs(en_newstock_profit) + abs(en_transfered_invest), "
                  "l_frozen_amount, l_unfrozen_amount, l_presale_amount + l_sale_amount from " +
                  Cur("groupholderstock") + " where l_project_id = ? and l_workgroup_id = ? and vc_stockholder_id = ? "
                  "order by c_exchange_type, vc_stock_code, vc_bind_seat, c_bs");
  q.Bind(1, project).Bind(2, account).Bind(3, holder);
  std::vector<HolderRow> rows;
  while (q.Step()) {
    if (q.Int(9) != 0 || q.Int(10) != 0 || q.Int(11) != 0)
      Refuse(kBadArgument, "股东[" + holder + "]的证券[" + q.Text(2) + "]有冻结、解冻或当日卖出数量，不能转移");
    HolderRow r;
    r.key = {project, account, holder, q.Text(0), q.Text(1), q.Text(2), q.Text(3)};
    r.amount = q.Int(4);
    r.invest = q.Real(5);
    r.reserve = q.Real(6);
    r.transfered = q.Real(7);
    r.carried = q.Real(8) != 0;
    rows.push_back(r);
  }
  return rows;
}

// The key condition of a position row as SQL ("a." before each column
// with `alias` "a").
std::string RowWhere(const PositionKey& k, const std::string& alias = "") {
  const std::string a = alias.empty() ? "" : alias + ".";
  return " where " + a + "l_project_id = " + N(k.project) + " and " + a + "l_workgroup_id = " + N(k.account) +
         " and " + a + "vc_stockholder_id = " + Quote(k.holder) + " and " + a + "vc_bind_seat = " + Quote(k.seat) +
         " and " + a + "c_exchange_type = " + Quote(k.exchange) + " and " + a + "vc_stock_code = " + Quote(k.code) +
         " and " + a + "c_bs = " + Quote(k.bs);
}

// Moves the figures that travel as they stand from `from` onto `to` (the
// row created when missing) and clears them on `from`; the transferred cost
// follows on the account and project level.
void CarryFigures(mwdb::Conn* db, const HolderRow& r, const PositionKey& to) {
  Exec(db, "insert into " + Cur("groupholderstock") + " (l_project_id, l_workgroup_id, vc_stockholder_id, "
               "vc_bind_seat, c_exchange_type, vc_stock_code, c_bs) values (" + N(to.project) + ", " +
               N(to.account) + ", " + Quote(to.holder) + ", " + Quote(to.seat) + ", " + Quote(to.exchange) + ", " +
               Quote(to.code) + ", " + Quote(to.bs) + ") on conflict do nothing");
  std::string set, unset;
  for (const char* c : kCarriedFigures) {
    set += std::string(set.empty() ? "" : ", ") + c + " = t." + c + " + s." + c;
    unset += std::string(unset.empty() ? "" : ", ") + c + " = 0";
  }
  Exec(db, "update " + Cur("groupholderstock") + " as t set " + set + " from (select * from " +
               Cur("groupholderstock") + RowWhere(r.key) + ") as s" + RowWhere(to, "t"));
  Exec(db, "update " + Cur("groupholderstock") + " set " + unset + RowWhere(r.key));
  if (r.transfered == 0) return;
  const std::string amount = FormatNumber(r.transfered);
  Exec(db, "update " + Cur("groupasset") + " set en_transfered_invest = en_transfered_invest - " + amount +
               " where l_workgroup_id = " + N(r.key.account));
  Exec(db, "update " + Cur("groupasset") + " set en_transfered_invest = en_transfered_invest + " + amount +
               " where l_workgroup_id = " + N(to.account));
  Exec(db, "update " + Cur("projectasset") + " set en_transfered_invest = en_transfered_invest - " + amount +
               " where l_project_id = " + N(r.key.project));
  Exec(db, "update " + Cur("projectasset") + " set en_transfered_invest = en_transfered_invest + " + amount +
               " where l_project_id = " + N(to.project));
}

// Refuses (kBadArgument) while the holder still holds positions of the
// account in a project other than `project`: the holder changes account on
// every exchange, so those positions would stay under an account the holder
// no longer belongs to, and no booking could reach them again. A position
// is held while any of its quantities or its cost or interest tied up is
// not 0; realised profit and transferred cost, which no booking of the
// position changes, hold nothing back. Names the first such project.
void CheckNoPositionsElsewhere(mwdb::Conn* db, std::int64_t project, std::int64_t account, const std::string& holder) {
  Statement q(db, "select l_project_id, vc_stock_code from " + Cur("groupholderstock") +
                      " where l_workgroup_id = ? and vc_stockholder_id = ? and l_project_id <> ? and "
                      "(l_current_amount <> 0 or l_frozen_amount <> 0 or l_unfrozen_amount <> 0 or "
                      "l_presale_amount <> 0 or l_sale_amount <> 0 or l_newstock_amount <> 0 or "
                      "en_untransfered_invest <> 0 or en_reserve <> 0) order by l_project_id, vc_stock_code limit 1");
  q.Bind(1, account).Bind(2, holder).Bind(3, project);
  if (q.Step())
    Refuse(kBadArgument, "股东[" + holder + "]在项目[" + N(q.Int(0)) + "]还有资金账号[" + N(account) + "]的持仓[" +
                             q.Text(1) + "]，不能只转移项目[" + N(project) + "]的持仓");
}

// 6342: moves the stock holder from the source account to the destination
// account (its holder rows on every exchange and its fund accounts), and
// its positions in (source project, source account) to (destination
// project, destination account): quantity, cost and interest tied up with
// one journal line out and one in, transferred cost and new-issue figures
// as they stand; realised profit stays on the source row. No cash moves.
// Guarantee: the holder never leaves an account while it holds positions of
// that account in another project, and the source account must belong to
// the source project; a refusal changes nothing.
Reply TransferHolder(CallContext& call, TUnpackSection& s) {
  const std::int64_t fromAccount = Int(s, "l_source_workgroup_id"), toAccount = Int(s, "l_dest_workgroup_id");
  const std::string holder = Text(s, "vc_stockholder_id");
  const std::int64_t fromProject = Int(s, "l_project_id_source"), toProject = Int(s, "l_project_id_dest");
  Transaction tx(call.db);
  CheckProject(call.db, call.opCode, fromProject);
  CheckProject(call.db, call.opCode, toProject);
  CheckAccount(call.db, call.opCode, fromAccount);
  CheckAccount(call.db, call.opCode, toAccount);
  if (fromAccount == toAccount) Refuse(kBadArgument, "转出资金账号与转入资金账号相同");
  CheckLink(call.db, call.opCode, fromProject, fromAccount);
  CheckLink(call.db, call.opCode, toProject, toAccount);
  CheckActive(call.db, fromProject, fromAccount);
  CheckActive(call.db, toProject, toAccount);
  LockLinks(call.db, {{fromProject, fromAccount}, {toProject, toAccount}});
  Statement linked(call.db, "select count(*) from " + Cur("stockholder") +
                                " where vc_stockholder_id = ? and l_workgroup_id = ?");
  linked.Bind(1, holder).Bind(2, fromAccount);
  if (!linked.Step() || linked.Int(0) == 0)
    Refuse(kNoSuchRecord, "股东[" + holder + "]不属于资金账号[" + N(fromAccount) + "]");
  linked.Reset();
  CheckNoPositionsElsewhere(call.db, fromProject, fromAccount, holder);
  const std::vector<HolderRow> rows = HolderRows(call.db, fromProject, fromAccount, holder);
  for (const char* table : {"stockholder", "stockholderx"}) {
    Statement move(call.db, "update " + Cur(table) + " set l_workgroup_id = ? where vc_stockholder_id = ? and "
                            "l_workgroup_id = ?");
    move.Bind(1, toAccount).Bind(2, holder).Bind(3, fromAccount);
    move.Run();
  }
  const std::string summary = "股东转移 " + holder + " " + N(fromAccount) + "->" + N(toAccount);
  for (const HolderRow& r : rows) {
    PositionKey to = r.key;
    to.project = toProject;
    to.account = toAccount;
    if (r.amount != 0 || r.invest != 0 || r.reserve != 0) {
      ChangePosition(call.db, call.opCode, r.key, {-r.amount, -r.invest, 0, -r.reserve, 0}, kPositionFlag, summary);
      ChangePosition(call.db, call.opCode, to, {r.amount, r.invest, 0, r.reserve, 0}, kPositionFlag, summary);
    }
    if (r.carried) CarryFigures(call.db, r, to);
  }
  tx.Commit();
  return {0, EncodeEmpty()};
}

// 6355: books an open-end fund (or any security) position of a holder as
// 6309 does, on the seat the holder is bound to on the exchange ("" when
// none) and without a buy/sell key; the one journal line carries the TA
// serial number. Answers its serial.
Reply BookOpenFund(CallContext& call, TUnpackSection& s) {
  PositionKey key;
  key.project = Int(s, "l_project_id");
  key.account = Int(s, "l_workgroup_id");
  key.holder = Text(s, "vc_stockholder_id");
  key.code = Text(s, "vc_stock_code");
  key.exchange = Text(s, "c_exchange_type");
  const std::string taNo = Text(s, "vc_ta_no");
  PositionChange ch;
  ch.amount = WholeQuantity(Num(s, "l_amount"), "数量");
  ch.invest = Amount(s, "en_stock_bala");
  ch.profit = Amount(s, "en_profit");
  const std::string summary = Text(s, "vc_summary");
  Transaction tx(call.db);
  CheckLink(call.db, call.opCode, key.project, key.account);
  LockLink(call.db, key.project, key.account);
  CheckActive(call.db, key.project, key.account);
  FindSecurity(call.db, key.exchange, key.code);
  Statement holder(call.db, "select vc_bind_seat from " + Cur("stockholder") +
                                " where vc_stockholder_id = ? and c_exchange_type = ? and l_workgroup_id = ?");
  holder.Bind(1, key.holder).Bind(2, key.exchange).Bind(3, key.account);
  if (!holder.Step())
    Refuse(kNoSuchRecord, "股东[" + key.holder + "]不属于资金账号[" + N(key.account) + "](市场" + key.exchange + ")");
  key.seat = holder.Text(0);
  holder.Reset();
  if (ch.amount == 0 && ch.invest == 0 && ch.profit == 0) Refuse(kBadArgument, "调整数量和金额都为0");
  if (ch.amount < 0) {
    const Held held = ReadHeld(call.db, key);
    if (!held.exists) Refuse(kNoSuchRecord, "持仓[" + key.holder + "/" + key.code + "]不存在");
    if (-ch.amount > held.enabled)
      Refuse(kNotEnoughHeld, "证券[" + key.code + "]可用数量不足: 可用" + N(held.enabled) + ", 减少" + N(-ch.amount));
  }
  const std::int64_t serial = ChangePosition(call.db, call.opCode, key, ch, kPositionFlag, summary);
  Statement ta(call.db, "update " + Cur("stockcurrents") + " set vc_ta_no = ? where l_serial_no = ?");
  ta.Bind(1, taNo).Bind(2, serial);
  ta.Run();
  tx.Commit();
  return {0, EncodeRows({"l_serial_no"}, {{N(serial)}})};
}

}  // namespace

void RegisterPositions2Functions(Server& server) {
  server.Register(6342, TransferHolder);
  server.Register(6355, BookOpenFund);
}

}  // namespace lum::mw
