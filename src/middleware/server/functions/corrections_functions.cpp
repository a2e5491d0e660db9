// The corrections of stored end-of-day figures on the two summaries that the
// holder-level correction does not reach on its own: 6358 (project year,
// `projectstockyear`) and 6360 (asset group, `assetgroupstock`). Each
// corrects one figure of one row of a day by the difference sent, in one
// write transaction; a difference of 0 after rounding (money to the cent, a
// whole quantity) is accepted as no change.
//
// The first-buy dates of a project's (6364 query, 6365 update) or an
// account's (6366, 6367) securities, kept in `projectfirstbuy` and
// `groupfirstbuy`, for operators holding sub-right 2871.
#include <cmath>
#include <map>

#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/books.h"
#include "middleware/server/functions/business_functions.h"
#include "protocol/clock.h"
#include "protocol/number.h"

namespace lum::mw {
namespace {

using namespace books;
using mwdb::Exec;
using mwdb::His;
using mwdb::RoundMoney;
using mwdb::Statement;
using mwdb::Transaction;

// Refusals of the asset-group correction.
constexpr std::int32_t kUnknownAssetGroup = 1018;
constexpr std::int32_t kNoAssetGroupRight = 1019;
// Refusal of the first-buy-date functions to an operator without the right.
constexpr std::int32_t kNoFirstBuyRight = 1020;
constexpr std::int64_t kFirstBuyRight = 2871;

std::string N(std::int64_t v) { return std::to_string(v); }

// The figure a correction flag corrects and whether it is a quantity
// (from l_amount) or money (from en_balance).
struct Figure {
  const char* column;
  bool quantity;
};

Figure CorrectedFigure(std::int64_t flag) {
  static const std::map<std::int64_t, Figure> kFlags = {
      {20600, {"en_untransfered_invest", false}}, {20601, {"en_reserve", false}},
      {20602, {"en_stock_profit", false}},        {20603, {"en_reserve2", false}},
      {20604, {"l_current_amount", true}},        {20605, {"en_transfered_invest", false}},
      {20606, {"l_newstock_amount", true}},       {20607, {"en_newstock_untransfered", false}},
      {20608, {"en_newstock_profit", false}}};
  auto it = kFlags.find(flag);
  if (it == kFlags.end()) Refuse(kBadArgument, "业务标志[" + N(flag) + "]不是成本调整");
  return it->second;
}

struct Correction {
  std::int32_t date = 0;
  Figure figure{};
  double value = 0;   // the difference, rounded
  std::string delta;  // its SQL literal
};

Correction ReadCorrection(TUnpackSection& s) {
  Correction c;
  c.date = static_cast<std::int32_t>(Int(s, "l_busin_date"));
  c.figure = CorrectedFigure(Int(s, "l_busin_flag"));
  if (c.figure.quantity) {
    const std::int64_t q = WholeQuantity(std::round(Num(s, "l_amount") * 100) / 100, "数量");
    c.value = static_cast<double>(q);
    c.delta = N(q);
  } else {
    c.value = RoundMoney(Amount(s, "en_balance"));
    c.delta = FormatNumber(c.value);
  }
  return c;
}

// Corrects the row of `table` that `where` selects: refuses a day without
// history, a missing row, a quantity that would fall below 0 and a figure
// beyond the bounds; a zero difference changes nothing. True when a row
// was changed.
bool CorrectRow(CallContext& call, const std::string& table, const std::string& where, const Correction& c,
                const std::string& what) {
  if (!IsArchivedDay(call.db, c.date)) Refuse(kNoHistoryDay, "日期[" + N(c.date) + "]没有历史数据");
  LockSettings(call.db);  // the figure is read and changed by one correction at a time
  auto now = mwdb::QueryInt(call.db, std::string("select ") + (c.figure.quantity ? c.figure.column : "1") +
                                         " from " + table + " where " + where);
  if (!now) Refuse(kNoSuchRecord, what + "在" + N(c.date) + "没有持仓记录");
  if (c.value == 0) return false;
  if (c.figure.quantity && *now + static_cast<std::int64_t>(c.value) < 0)
    Refuse(kNotEnoughHeld, what + "数量不足: 持有" + N(*now) + ", 减少" + N(static_cast<std::int64_t>(-c.value)));
  const std::string column = c.figure.column;
  Exec(call.db, "update " + table + " set " + column + " = " + column + " + " + c.delta + " where " + where);
  Statement after(call.db, "select abs(" + column + ") from " + table + " where " + where);
  if (after.Step() && after.Real(0) > kMaxBalance)
    Refuse(kOutOfRange, what + "调整后超出范围: " + FormatNumber(after.Real(0)));
  return true;
}

// The day, exchange, code and buy/sell key of the corrected row.
std::string RowWhere(TUnpackSection& s, const Correction& c) {
  return "l_date = " + N(c.date) + " and c_exchange_type = " + mwdb::Quote(Text(s, "c_exchange_type")) +
         " and vc_stock_code = " + mwdb::Quote(Text(s, "vc_stock_code")) +
         " and c_bs = " + mwdb::Quote(BsKey(Text(s, "c_bs")));
}

void LogCorrection(CallContext& call, std::int64_t project, std::int64_t flag, const Correction& c,
                   const std::string& what) {
  WriteLog(call.db, call.opCode, call.stationNo, project, 0, flag,
           "修正" + N(c.date) + " " + what + " " + c.figure.column + " " + (c.value > 0 ? "+" : "") + c.delta,
           "成本修正");
}

// 6358: corrects one figure of the project's year summary of a day.
Reply CorrectProjectYearStock(CallContext& call, TUnpackSection& s) {
  const std::int64_t project = Int(s, "l_project_id");
  Transaction tx(call.db);
  CheckProject(call.db, call.opCode, project);
  const Correction c = ReadCorrection(s);
  const std::string what = "项目[" + N(project) + "]证券[" + Text(s, "vc_stock_code") + "]";
  if (CorrectRow(call, His("projectstockyear"), RowWhere(s, c) + " and l_project_id = " + N(project), c, what))
    LogCorrection(call, project, Int(s, "l_busin_flag"), c, what);
  tx.Commit();
  return {0, EncodeEmpty()};
}

// Refuses an unknown asset group and one the operator does not see in
// vopassetgroup.
void CheckAssetGroup(mwdb::Conn* db, std::int32_t op, std::int64_t group) {
  if (!mwdb::QueryInt(db, "select 1 from " + mwdb::Cur("assetgroupinfo") + " where l_assetgroup_id = " + N(group)))
    Refuse(kUnknownAssetGroup, "资产组[" + N(group) + "]不存在");
  if (!mwdb::QueryInt(db, "select 1 from " + mwdb::Cur("vopassetgroup") + " where l_op_code = " + N(op) +
                              " and l_assetgroup_id = " + N(group)))
    Refuse(kNoAssetGroupRight, "操作员[" + N(op) + "]无权操作资产组[" + N(group) + "]");
}

// 6360: corrects one figure of the asset group's position summary of a day.
Reply CorrectAssetGroupStock(CallContext& call, TUnpackSection& s) {
  const std::int64_t group = Int(s, "l_assetgroup_id");
  Transaction tx(call.db);
  CheckAssetGroup(call.db, call.opCode, group);
  const Correction c = ReadCorrection(s);
  const std::string what = "资产组[" + N(group) + "]证券[" + Text(s, "vc_stock_code") + "]";
  if (CorrectRow(call, His("assetgroupstock"), RowWhere(s, c) + " and l_assetgroup_id = " + N(group), c, what))
    LogCorrection(call, 0, Int(s, "l_busin_flag"), c, what);
  tx.Commit();
  return {0, EncodeEmpty()};
}

// ------------------------------------------------------------ first buys

// The two owners of first-buy dates: projects and accounts.
struct Owner {
  const char* idField;     // request field and key column
  const char* table;       // first-buy table
  const char* rightTable;  // the operator's rights
  bool project;
};
constexpr Owner kProjectOwner{"l_project_id", "projectfirstbuy", "opprojects", true};
constexpr Owner kAccountOwner{"l_workgroup_id", "groupfirstbuy", "opworkgroups", false};

void CheckFirstBuyRight(mwdb::Conn* db, std::int32_t op) {
  if (!mwdb::QueryInt(db, "select 1 from " + mwdb::Cur("oprights") + " where l_op_code = " + N(op) +
                              " and l_menu_id = " + N(kFirstBuyRight)))
    Refuse(kNoFirstBuyRight, "操作员[" + N(op) + "]没有首次买入日期设置权限");
}

// The condition on the owner column: the id, or for id 0 every id the
// operator may operate. Refuses an unknown id and one without rights.
std::string OwnerCondition(mwdb::Conn* db, std::int32_t op, const Owner& o, std::int64_t id, const char* column) {
  if (id != 0) {
    if (o.project)
      CheckProject(db, op, id);
    else
      CheckAccount(db, op, id);
    return std::string(column) + " = " + N(id);
  }
  return std::string(column) + " in (select " + o.idField + " from " + mwdb::Cur(o.rightTable) +
         " where l_op_code = " + N(op) + ")";
}

// The exchange and code conditions of the fields sent ("" = any).
std::string SecurityCondition(TUnpackSection& s, const std::string& prefix) {
  std::string w;
  const std::string exchange = TextOr(s, "c_exchange_type", ""), code = TextOr(s, "vc_stock_code", "");
  if (!exchange.empty()) w += " and " + prefix + "c_exchange_type = " + mwdb::Quote(exchange);
  if (!code.empty()) w += " and " + prefix + "vc_stock_code = " + mwdb::Quote(code);
  return w;
}

// A date field: a real date not after the business date, else kBadArgument.
std::int32_t FirstBuyDate(mwdb::Conn* db, TUnpackSection& s) {
  const std::string text = TextOr(s, "l_first_buy_date", "");
  std::int64_t date = 0;
  if (text.size() == 8 && text.find_first_not_of("0123456789") == std::string::npos) date = *ParseInteger(text);
  if (!IsRealDateInt(date)) Refuse(kBadArgument, "日期[" + text + "]不是有效日期");
  if (date > BusinessDate(db)) Refuse(kBadArgument, "日期[" + text + "]晚于业务日期[" + N(BusinessDate(db)) + "]");
  return static_cast<std::int32_t>(date);
}

// 6364 / 6366: action 0 lists the securities the owner holds today or has a
// first-buy date for (vc_stock_code, vc_stock_name, by code); action 1
// answers the first-buy date of the security (no row without one).
Reply QueryFirstBuy(CallContext& call, TUnpackSection& s, const Owner& o) {
  CheckFirstBuyRight(call.db, call.opCode);
  const std::int64_t action = Int(s, "l_action_in");
  const std::int64_t id = Int(s, o.idField);
  if (action == 0) {
    const std::string held = "select c_exchange_type, vc_stock_code from " + mwdb::Cur("groupholderstock") +
                             " where l_current_amount > 0 and " + OwnerCondition(call.db, call.opCode, o, id, o.idField) +
                             SecurityCondition(s, "") + " union select c_exchange_type, vc_stock_code from " +
                             mwdb::Cur(o.table) + " where " + OwnerCondition(call.db, call.opCode, o, id, o.idField) +
                             SecurityCondition(s, "");
    Statement q(call.db, "select h.vc_stock_code, coalesce(c.vc_stock_name, '') from (" + held + ") h left join " +
                             mwdb::Cur("stockcodes") + " c on c.c_exchange_type = h.c_exchange_type and "
                             "c.vc_stock_code = h.vc_stock_code order by h.vc_stock_code, h.c_exchange_type");
    std::vector<std::vector<std::optional<std::string>>> rows;
    while (q.Step()) rows.push_back({q.Text(0), q.Text(1)});
    return {0, EncodeRows({"vc_stock_code", "vc_stock_name"}, rows)};
  }
  if (action == 1) {
    Statement q(call.db, "select l_first_buy_date from " + mwdb::Cur(o.table) + " where " +
                             OwnerCondition(call.db, call.opCode, o, id, o.idField) + " and c_exchange_type = " +
                             mwdb::Quote(Text(s, "c_exchange_type")) + " and vc_stock_code = " +
                             mwdb::Quote(Text(s, "vc_stock_code")));
    std::vector<std::vector<std::optional<std::string>>> rows;
    while (q.Step()) rows.push_back({N(q.Int(0))});
    return {0, EncodeRows({"l_first_buy_date"}, rows)};
  }
  Refuse(kBadArgument, "操作类型[" + N(action) + "]不是查询");
}

// Action 1: each security the owner held on a day on or after `start` gets
// the first such day with a quantity above 0 (archived days, then the
// business date).
void RebuildFirstBuy(CallContext& call, const Owner& o, const std::string& owners, std::int32_t start) {
  const std::string id = o.idField;
  const std::string first =
      "select " + id + " as id, c_exchange_type as x, vc_stock_code as c, min(l_date) as d from "
      "(select " + id + ", c_exchange_type, vc_stock_code, l_date from " + His("groupholderstock") +
      " where l_current_amount > 0 and l_date >= " + N(start) + " and " + owners + " union all select " + id +
      ", c_exchange_type, vc_stock_code, " + N(BusinessDate(call.db)) + " as l_date from " +
      mwdb::Cur("groupholderstock") + " where l_current_amount > 0 and " + owners + ") h group by " + id +
      ", c_exchange_type, vc_stock_code";
  const std::string table = mwdb::Cur(o.table);
  Exec(call.db, "delete from " + table + " where exists (select 1 from (" + first + ") f where f.id = " + table +
                    "." + id + " and f.x = " + table + ".c_exchange_type and f.c = " + table + ".vc_stock_code)");
  Exec(call.db, "insert into " + table + " (" + id + ", c_exchange_type, vc_stock_code, l_first_buy_date) "
                    "select id, x, c, d from (" + first + ") f");
}

// 6365 / 6367: action 2 sets the first-buy date of the security; action 3
// deletes the dates of the security, or every date of the owner when
// exchange and code are empty; action 1 rebuilds from the start date. An
// exchange or a code sent must exist (kUnknownSecurity), in every action.
Reply UpdateFirstBuy(CallContext& call, TUnpackSection& s, const Owner& o) {
  Transaction tx(call.db);
  CheckFirstBuyRight(call.db, call.opCode);
  LockSettings(call.db);  // dates replaced by key, one change at a time
  const std::int64_t action = Int(s, "l_action_in");
  const std::int64_t id = Int(s, o.idField);
  const std::string owners = OwnerCondition(call.db, call.opCode, o, id, o.idField);
  const std::string sentExchange = TextOr(s, "c_exchange_type", ""), sentCode = TextOr(s, "vc_stock_code", "");
  if (!sentExchange.empty()) CheckExchange(call.db, sentExchange);
  if (!sentCode.empty()) FindSecurity(call.db, sentExchange, sentCode);
  if (action == 2) {
    const std::int32_t date = FirstBuyDate(call.db, s);
    const std::string exchange = Text(s, "c_exchange_type"), code = Text(s, "vc_stock_code");
    if (id == 0 || exchange.empty() || code.empty()) Refuse(kBadArgument, "设置首次买入日期需要账户、市场和证券代码");
    const std::string key = std::string(o.idField) + " = " + N(id) + " and c_exchange_type = " +
                            mwdb::Quote(exchange) + " and vc_stock_code = " + mwdb::Quote(code);
    Exec(call.db, "delete from " + mwdb::Cur(o.table) + " where " + key);
    Exec(call.db, "insert into " + mwdb::Cur(o.table) + " (" + o.idField +
                      ", c_exchange_type, vc_stock_code, l_first_buy_date) values (" + N(id) + ", " +
                      mwdb::Quote(exchange) + ", " + mwdb::Quote(code) + ", " + N(date) + ")");
  } else if (action == 3) {
    Exec(call.db, "delete from " + mwdb::Cur(o.table) + " where " + owners + SecurityCondition(s, ""));
  } else if (action == 1) {
    RebuildFirstBuy(call, o, owners, FirstBuyDate(call.db, s));
  } else {
    Refuse(kBadArgument, "操作类型[" + N(action) + "]不是修改");
  }
  tx.Commit();
  return {0, EncodeEmpty()};
}

}  // namespace

void RegisterCorrectionsFunctions(Server& server) {
  server.Register(6358, CorrectProjectYearStock);
  server.Register(6360, CorrectAssetGroupStock);
  server.Register(6364, [](CallContext& c, TUnpackSection& s) { return QueryFirstBuy(c, s, kProjectOwner); });
  server.Register(6365, [](CallContext& c, TUnpackSection& s) { return UpdateFirstBuy(c, s, kProjectOwner); });
  server.Register(6366, [](CallContext& c, TUnpackSection& s) { return QueryFirstBuy(c, s, kAccountOwner); });
  server.Register(6367, [](CallContext& c, TUnpackSection& s) { return UpdateFirstBuy(c, s, kAccountOwner); });
}

}  // namespace lum::mw
