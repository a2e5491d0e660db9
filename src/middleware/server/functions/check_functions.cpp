// The data checks: cash check 6352, position check 6353, and the forced
// re-summarising 6350 that rebuilds the position summaries from the
// holder/seat level.
#include <string>
#include <unordered_map>

#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/books.h"
#include "middleware/server/functions/business_functions.h"
#include "protocol/number.h"

namespace lum::mw {

using namespace books;
using mwdb::Cur;
using mwdb::Exec;
using mwdb::His;
using mwdb::RoundMoney;
using mwdb::Statement;

// A row differs when the upper level and the link table disagree on either the begin or the
// current balance, judged after RoundMoney; a gap that RoundMoney takes to 0 counts as balanced.
bool CashCheckRow::Differs() const {
  return RoundMoney(upperBegin - linkBegin) != 0 || RoundMoney(upperCurrent - linkCurrent) != 0;
}

namespace {

// Decimal text of an integer, used both in SQL literals and in refusal messages.
std::string N(std::int64_t v) { return std::to_string(v); }

// An empty list gives "" so the query keeps every id. Otherwise the ids become an "in" list, e.g.
// column l_project_id with ids {3, 7} gives " and l_project_id in (3, 7)". It starts with " and",
// so the caller's query must already have a where clause.
std::string IdFilter(const char* column, const std::vector<std::int64_t>& ids) {
  if (ids.empty()) return "";
  std::string list;
  for (auto id : ids) list += (list.empty() ? "" : ", ") + N(id);
  return std::string(" and ") + column + " in (" + list + ")";
}

// The ids of a comma-separated list; refuses anything but integers.
std::vector<std::int64_t> ParseIds(const std::string& text) {
  std::vector<std::int64_t> out;
  std::string item;
  // Ends one item. Leading spaces are stripped, and an item that is empty or all spaces is skipped
  // rather than refused. So "1, 2" gives {1, 2}, "1,,2" gives {1, 2}, and "" gives {}, which
  // IdFilter turns into no filter.
  auto flush = [&] {
    const auto first = item.find_first_not_of(' ');
    if (first != std::string::npos) {
      auto v = ParseInteger(item.substr(first));
      if (!v) Refuse(kBadArgument, "编号列表[" + text + "]无效");
      out.push_back(*v);
    }
    item.clear();
  };
  for (char c : text) {
    if (c == ',') flush();
    else item.push_back(c);
  }
  // The last item has no comma after it, so it is flushed here.
  flush();
  return out;
}

// The names of one level's projects or accounts, read with one prepared
// statement; the check's rows come ordered by id, so each name is read once.
class Names {
 public:
  // Level 1 reads project names; any other level reads workgroup names.
  Names(mwdb::Conn* db, int level)
      : q_(db, level == 1 ? "select vc_project_name from " + Cur("project") + " where l_project_id = ?"
                          : "select vc_workgroup_name from " + Cur("workgroup") + " where l_workgroup_id = ?") {}
  // Only the last id read is cached, so the query runs again whenever the id changes. An id with
  // no row yields an empty name. The returned reference stays valid only until a call with another
  // id.
  const std::string& Of(std::int64_t id) {
    if (!read_ || id != id_) {
      q_.Reset();
      q_.Bind(1, id);
      name_ = q_.Step() ? q_.Text(0) : std::string();
      id_ = id;
      read_ = true;
    }
    return name_;
  }

 private:
  Statement q_;
  // Tells "nothing read yet" apart from a cached id of 0.
  bool read_ = false;
  std::int64_t id_ = 0;
  std::string name_;
};

// The archived day before `date`, 0 when there is none.
std::int32_t PreviousArchivedDay(mwdb::Conn* db, std::int32_t date) {
  // The coalesce turns "no earlier day" into 0, and value_or covers a query that returns no value.
  return static_cast<std::int32_t>(
      mwdb::QueryInt(db, "select coalesce(max(l_date), 0) from " + His("groupholderstock") + " where l_date < " + N(date))
          .value_or(0));
}

}  // namespace

std::vector<CashCheckRow> CashCheck(mwdb::Conn* db, int level, std::int32_t date, bool onlyDifferences,
                                    const std::vector<std::int64_t>& ids) {
  // The business date reads the current tables with no date condition. Any other date must be
  // archived, and a date that is neither gives no rows.
  const bool today = date == BusinessDate(db);
  if (!today && !IsArchivedDay(db, date)) return {};
  const char* key = level == 1 ? "l_project_id" : "l_workgroup_id";
  const std::string upper = level == 1 ? "projectasset" : "groupasset";
  const std::string day = today ? "" : " and l_date = " + N(date);
  // Chooses the current or the history form of a table name, according to the date.
  auto t = [&](const std::string& name) { return today ? Cur(name) : His(name); };
  const std::string filter = IdFilter(key, ids);
  // The union all puts the upper level's balances in ub/uc and the projectgroup balances in lb/lc,
  // with zeros in the other side's columns. The group by then sums both sides per id. An id found
  // on only one side shows zeros for the other side, so it differs unless those balances are 0.
  Statement q(db, std::string("select k, sum(ub), sum(lb), sum(uc), sum(lc) from (select ") + key +
                      " as k, en_begin_balance as ub, 0 as lb, en_current_balance as uc, 0 as lc from " + t(upper) +
                      " where 1 = 1" + day + filter + " union all select " + key +
                      ", 0, en_begin_balance, 0, en_current_balance from " + t("projectgroup") + " where 1 = 1" + day +
                      filter + ") as x group by k order by k");
  std::vector<CashCheckRow> rows;
  Names names(db, level);
  while (q.Step()) {
    CashCheckRow r{q.Int(0), "", q.Real(1), q.Real(2), q.Real(3), q.Real(4)};
    // The name is looked up only after the difference test, so rows that are dropped cost no name
    // query.
    if (onlyDifferences && !r.Differs()) continue;
    r.name = names.Of(r.id);
    rows.push_back(r);
  }
  return rows;
}

std::vector<StockCheckRow> StockCheck(mwdb::Conn* db, int level, std::int32_t date, bool onlyDifferences,
                                      const std::vector<std::int64_t>& ids) {
  const bool today = date == BusinessDate(db);
  if (!today && !IsArchivedDay(db, date)) return {};
  // The begin figures are the previous archived day's summary and holder positions. With no
  // earlier day, prev is 0 and those parts select l_date = 0.
  const std::int32_t prev = PreviousArchivedDay(db, date);
  const char* key = level == 1 ? "l_project_id" : "l_workgroup_id";
  // The summary is always read from history. On the business date the upper current figure comes
  // instead from the holder table's begin amount plus the occurrences.
  const std::string summary = His(level == 1 ? "projectstock" : "groupstock");
  const std::string filter = IdFilter(key, ids);
  const std::string cols = std::string(key) + ", c_exchange_type, vc_stock_code, c_bs, ";
  // Each part selects key, exchange, code and buy/sell, then four figures in the order ub, hb, uc,
  // hc, with zeros marking the columns that part does not fill.
  auto part = [&](const std::string& table, const std::string& where, const std::string& figures) {
    return " union all select " + cols + figures + " from " + table + " where " + where + filter;
  };
  std::string parts = part(summary, "l_date = " + N(prev), "l_current_amount, 0, 0, 0") +
                      part(His("groupholderstock"), "l_date = " + N(prev), "0, l_current_amount, 0, 0");
  if (today) {
    parts += part(Cur("groupholderstock"), "1 = 1", "0, 0, l_begin_amount, l_current_amount") +
             part(Cur("stockcurrents"), "1 = 1", "0, 0, l_occur_amount, 0");
  } else {
    parts += part(summary, "l_date = " + N(date), "0, 0, l_current_amount, 0") +
             part(His("groupholderstock"), "l_date = " + N(date), "0, 0, 0, l_current_amount");
  }
  // Removes the " union all " in front of the first part, so parts can follow the outer query's
  // own " union all ".
  parts.erase(0, std::string(" union all ").size());
  // Grouped in the order of the answer: the one sort of the grouping gives
  // the rows their order, without a second sort of the groups.
  Statement q(db, std::string("select x.k, x.e, x.c, x.b, sum(x.ub), sum(x.hb), sum(x.uc), sum(x.hc) from (select ") + key +
                      " as k, c_exchange_type as e, vc_stock_code as c, c_bs as b, 0 as ub, 0 as hb, 0 as uc, 0 as hc "
                      "from " + summary + " where 1 = 0" + " union all " + parts +
                      ") as x group by x.k, x.c, x.e, x.b order by x.k, x.c, x.e, x.b");
  std::vector<StockCheckRow> rows;
  Names names(db, level);
  // Stock names come from the current code table, even when checking a past day.
  Statement name(db, "select vc_stock_name from " + Cur("stockcodes") + " where c_exchange_type = ? and vc_stock_code = ?");
  // The NUL separator keeps exchange "1" with code "23" apart from exchange "12" with code "3".
  std::unordered_map<std::string, std::string> stockNames;  // by exchange, NUL, code
  while (q.Step()) {
    StockCheckRow r{q.Int(0), "", q.Text(1), q.Text(2), "", q.Text(3), q.Int(4), q.Int(5), q.Int(6), q.Int(7)};
    if (onlyDifferences && !r.Differs()) continue;
    r.name = names.Of(r.id);
    std::string key = r.exchange + '\0' + r.code;
    auto known = stockNames.find(key);
    if (known == stockNames.end()) {
      name.Reset();
      name.Bind(1, r.exchange).Bind(2, r.code);
      // A security with no code row is cached with an empty name, so it is not queried again.
      known = stockNames.emplace(std::move(key), name.Step() ? name.Text(0) : std::string()).first;
    }
    r.stockName = known->second;
    rows.push_back(std::move(r));
  }
  return rows;
}

// Rebuilds each archived day in the range from the holder level. It returns the number of days
// rebuilt, which is 0 when the range holds no archived day.
std::size_t Resummarise(mwdb::Conn* db, int level, std::int32_t first, std::int32_t last,
                        const std::vector<std::int64_t>& ids) {
  const char* key = level == 1 ? "l_project_id" : "l_workgroup_id";
  const std::string summary = His(level == 1 ? "projectstock" : "groupstock");
  const std::string filter = IdFilter(key, ids);
  const std::string figures =
      "l_current_amount, en_untransfered_invest, en_transfered_invest, en_stock_profit, en_bond_profit, "
      "en_fund_profit, en_hg_profit, en_totoal_stock_profit, en_totoal_bond_profit, en_totoal_fund_profit, "
      "en_reserve, en_reserve2, l_newstock_amount, en_newstock_untransfered, en_newstock_profit";
  // Turns the column list into sums in the same order. For example, "l_current_amount, en_reserve"
  // becomes "sum(l_current_amount), sum(en_reserve)". The appended comma flushes the last column,
  // and spaces are dropped.
  std::string sums;
  {
    std::string item;
    for (char c : figures + ",") {
      if (c == ',') {
        sums += (sums.empty() ? "" : ", ") + std::string("sum(") + item + ")";
        item.clear();
      } else if (c != ' ') {
        item.push_back(c);
      }
    }
  }
  // The days to rebuild are those with archived projectgroup rows in the range. The business date
  // has none, so it is never rebuilt.
  Statement days(db, "select distinct l_date from " + His("projectgroup") + " where l_date between ? and ?");
  days.Bind(1, first).Bind(2, last);
  // All dates are collected before the first delete or insert.
  std::vector<std::int64_t> dates;
  while (days.Step()) dates.push_back(days.Int(0));
  for (auto d : dates) {
    // Deleting first keeps a rerun from doing anything beyond replacing the rows. Summary rows
    // with no holder rows left are removed and not recreated. The filter limits both the delete
    // and the insert to the requested ids.
    Exec(db, "delete from " + summary + " where l_date = " + N(d) + filter);
    Exec(db, "insert into " + summary + " (l_date, " + key + ", vc_stock_code, c_exchange_type, c_bs, " + figures +
                 ") select l_date, " + key + ", vc_stock_code, c_exchange_type, c_bs, " + sums + " from " +
                 His("groupholderstock") + " where l_date = " + N(d) + filter + " group by l_date, " + key +
                 ", c_exchange_type, vc_stock_code, c_bs");
  }
  return dates.size();
}

namespace {

int Level(TUnpackSection& s) {
  // Only 1 (project) and 2 (workgroup) are accepted; any other value is refused.
  const std::int64_t level = Int(s, "l_floor");
  if (level != 1 && level != 2) Refuse(kBadArgument, "汇总层次[" + N(level) + "]无效");
  return static_cast<int>(level);
}

std::vector<std::int64_t> Ids(TUnpackSection& s, int level) {
  // The field read depends on the level. A missing field reads as "", which gives no ids and so
  // checks every id.
  return ParseIds(TextOr(s, level == 1 ? "vc_project_id" : "vc_workgroup_id", ""));
}

// The menu function of the data check window; its right allows 6350.
constexpr std::int64_t kDataCheckMenu = 288;

// Refuses a date that is neither the business date nor an archived day:
// without books a check would answer no rows, which reads as "balanced".
std::int32_t BooksDate(mwdb::Conn* db, std::int64_t date) {
  if (date != BusinessDate(db) && !IsArchivedDay(db, static_cast<std::int32_t>(date)))
    Refuse(kNoHistoryDay, "日期[" + N(date) + "]没有帐务数据");
  return static_cast<std::int32_t>(date);
}

// 6350: forced re-summarising of the position summaries of a date range.
// Needs the signed-on operator's data check right and a range of days with
// books (the first archived day to the business date). Answers one row,
// l_day_count: the archived days rebuilt (the business date has no summary
// to rebuild, so a range of it alone answers 0).
Reply ForceSummary(CallContext& call, TUnpackSection& s) {
  const int level = Level(s);
  const auto ids = Ids(s, level);
  const auto first = static_cast<std::int32_t>(Int(s, "l_begin_date"));
  const auto last = static_cast<std::int32_t>(Int(s, "l_end_date"));
  mwdb::Transaction tx(call.db);
  // The right is a row in oprights for this operator and menu 288.
  if (!mwdb::QueryInt(call.db, "select 1 from " + Cur("oprights") + " where l_op_code = " + N(call.opCode) +
                                   " and l_menu_id = " + N(kDataCheckMenu)))
    Refuse(kNoCheckRight, "操作员[" + N(call.opCode) + "]没有数据核对权限");
  LockSettings(call.db);  // a second run side by side rebuilds the days after this one
  // min over an empty history table gives no value, which becomes 0 and is refused below.
  const std::int32_t oldest = static_cast<std::int32_t>(
      mwdb::QueryInt(call.db, "select min(l_date) from " + His("projectgroup")).value_or(0));
  // A refusal here comes before any summary is touched. The range must be in order, there must be
  // history, and the range must lie between the oldest archived day and the business date.
  if (first > last || oldest == 0 || first < oldest || last > BusinessDate(call.db))
    Refuse(kNoHistoryDay, "日期范围[" + N(first) + "-" + N(last) + "]不在帐务日期[" + N(oldest) + "-" +
                              N(BusinessDate(call.db)) + "]之内");
  const std::size_t days = Resummarise(call.db, level, first, last, ids);
  // Every rebuilt day is committed together, after all of them are done.
  tx.Commit();
  return {0, EncodeRows({"l_day_count"}, {{N(static_cast<std::int64_t>(days))}})};
}

// 6352: cash check; l_action_in 1 = only the differences, 2 = all rows.
Reply CashCheckFunction(CallContext& call, TUnpackSection& s) {
  const int level = Level(s);
  // An l_action_in of 1 asks for differences only; any other value lists all rows.
  const auto rows = CashCheck(call.db, level, BooksDate(call.db, Int(s, "l_date")), Int(s, "l_action_in") == 1,
                              Ids(s, level));
  const std::vector<std::string> cols =
      level == 1 ? std::vector<std::string>{"l_project_id", "vc_project_name", "en_project_begin",
                                            "en_projectgroup_begin", "en_project_current", "en_projectgroup_current"}
                 : std::vector<std::string>{"l_workgroup_id", "vc_workgroup_name", "en_workgroup_begin",
                                            "en_projectgroup_begin", "en_workgroup_current", "en_projectgroup_current"};
  std::vector<std::vector<std::optional<std::string>>> out;
  for (const auto& r : rows)
    out.push_back({N(r.id), r.name, FormatFixed(RoundMoney(r.upperBegin), 2), FormatFixed(RoundMoney(r.linkBegin), 2),
                   FormatFixed(RoundMoney(r.upperCurrent), 2), FormatFixed(RoundMoney(r.linkCurrent), 2)});
  return {0, EncodeRows(cols, out)};
}

// 6353: position check; l_action_in 2 = only the differences, 1 = all rows.
Reply StockCheckFunction(CallContext& call, TUnpackSection& s) {
  const int level = Level(s);
  // Here the coding is reversed from 6352: 2 asks for differences only, and any other value lists
  // all rows.
  const auto rows = StockCheck(call.db, level, BooksDate(call.db, Int(s, "l_date")), Int(s, "l_action_in") == 2,
                               Ids(s, level));
  const std::vector<std::string> cols =
      level == 1 ? std::vector<std::string>{"l_project_id", "vc_project_name", "vc_stock_code", "vc_stock_name",
                                            "l_project_begin", "l_stockholder_begin", "l_project_current",
                                            "l_stockholder_current", "c_bs"}
                 : std::vector<std::string>{"l_workgroup_id", "vc_workgroup_name", "vc_stock_code", "vc_stock_name",
                                            "l_group_begin", "l_stockholder_begin", "l_group_current",
                                            "l_stockholder_current", "c_bs"};
  std::vector<std::vector<std::optional<std::string>>> out;
  for (const auto& r : rows)
    out.push_back({N(r.id), r.name, r.code, r.stockName, N(r.upperBegin), N(r.holderBegin), N(r.upperCurrent),
                   N(r.holderCurrent), r.bs});
  return {0, EncodeRows(cols, out)};
}

}  // namespace

// Binds the three check function numbers to their handlers.
void RegisterCheckFunctions(Server& server) {
  server.Register(6350, ForceSummary);
  server.Register(6352, CashCheckFunction);
  server.Register(6353, StockCheckFunction);
}

// The single entry point that registers every business function group on the server.
void RegisterBusinessFunctions(Server& server) {
  RegisterCashFunctions(server);
  RegisterPositionFunctions(server);
  RegisterCheckFunctions(server);
  RegisterReviewFunctions(server);
  RegisterStockFreezeFunctions(server);
  RegisterCashFreezeFunctions(server);
  RegisterPositions2Functions(server);
  RegisterCashWindowFunctions(server);
  RegisterCorrectionsFunctions(server);
}

}  // namespace lum::mw
