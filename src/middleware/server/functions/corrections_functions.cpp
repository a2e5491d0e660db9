// The corrections of stored end-of-day figures on the two summaries that the
// holder-level correction does not reach on its own: 6358 (project year,
// `projectstockyear`) and 6360 (asset group, `assetgroupstock`). Each
// corrects one figure of one row of a day by the difference sent, in one
// write transaction; a difference of 0 after rounding (money to the cent, a
// whole quantity) is accepted as no change.
#include <cmath>
#include <map>

#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/books.h"
#include "middleware/server/functions/business_functions.h"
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
void CheckAssetGroup(sqlite3* db, std::int32_t op, std::int64_t group) {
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

}  // namespace

void RegisterCorrectionsFunctions(Server& server) {
  server.Register(6358, CorrectProjectYearStock);
  server.Register(6360, CorrectAssetGroupStock);
}

}  // namespace lum::mw
