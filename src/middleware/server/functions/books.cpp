/*
 * Helpers that the booking functions share. They read request fields and check their ranges, and
 * check projects, accounts, holders and seats, refusing through Refuse, which throws
 * BusinessError. They take row locks in a fixed order, apply cash and position changes on the
 * link, account, project and branch levels, check the new figures against kMaxBalance, and write
 * the cash, position and operator journals under the business date's next serial. None of these
 * helpers opens or commits a transaction; each works on the caller's connection. A booking
 * therefore runs its checks and LockLinks first, then MoveCash or ChangePosition, whose bounds
 * check comes after the updates, then its journal line.
 */
#include "middleware/server/functions/books.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/freeze_days.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "protocol/number.h"
#include "protocol/packet.h"

namespace lum::mw::books {

using mwdb::Cur;
using mwdb::QueryInt;
using mwdb::RoundMoney;
using mwdb::Statement;

// An empty field reads as 0. Only an overflow gets the business refusal kOutOfRange, naming the
// field and showing its value; any other text that does not parse falls through to the reader.
std::int64_t Int(TUnpackSection& s, const char* name) {
  const TField f = s.FieldByName(std::string(name));
  if (f.Raw().empty()) return 0;
  NumberError why = NumberError::None;
  if (const auto v = ParseInteger(f.Raw(), &why)) return *v;
  if (why == NumberError::OutOfRange)
    Refuse(kOutOfRange, std::string("数值[") + name + "]超出范围: " + ShownValue(f.Raw()));
  return f.AsInteger();  // raises the reader's own error
}

// The same as Int for decimals: empty is 0, an overflow is refused with kOutOfRange, and other bad
// text goes to AsFloat.
double Num(TUnpackSection& s, const char* name) {
  const TField f = s.FieldByName(std::string(name));
  if (f.Raw().empty()) return 0;
  NumberError why = NumberError::None;
  if (const auto v = ParseDouble(f.Raw(), &why)) return *v;
  if (why == NumberError::OutOfRange)
    Refuse(kOutOfRange, std::string("数值[") + name + "]超出范围: " + ShownValue(f.Raw()));
  return f.AsFloat();  // raises the reader's own error
}

// Widths are in bytes of the raw request text, not in characters. A name that is not listed gives
// 0, and Text then sets no limit; "tx_detail" is one such name. A "vc_remark" of 33 two-byte GBK
// characters is 66 bytes and is refused, although 64 is its limit.
std::size_t TextWidth(std::string_view field) {
  // The columns the functions write request texts into, by field name
  // (docs/database.md): single characters, the security, holder and seat
  // keys, the TA number and the remarks of the journals and records.
  static constexpr std::pair<std::string_view, std::size_t> kWidths[] = {
      {"c_bs", 1},         {"c_exchange_type", 1},  {"c_watch_type", 1},         {"l_first_buy_date", 8},
      {"vc_remark", 64},   {"vc_reserve", 64},      {"vc_seat_no", 6},           {"vc_stock_code", 16},
      {"vc_summary", 64},  {"vc_ta_no", 24},        {"vc_stock_holder", 50},     {"vc_stockholder_id", 50},
  };
  for (const auto& [name, width] : kWidths)
    if (name == field) return width;
  return 0;
}

// The width is checked on the raw bytes, before conversion, so it matches the column's byte size.
// NUL is looked for in the raw bytes and U+FFFD in the converted text, so a bad GBK sequence is
// refused instead of being stored as a replacement character.
std::string Text(TUnpackSection& s, const char* name) {
  const TField f = s.FieldByName(std::string(name));
  const std::string_view raw = f.Raw();
  const std::size_t width = TextWidth(name);
  if (width != 0 && raw.size() > width)
    Refuse(kBadArgument, std::string("字段[") + name + "]过长: " + std::to_string(raw.size()) + "字节, 最多" +
                             std::to_string(width) + "字节");
  std::string text = f.AsString();
  // FromGbk reads a byte sequence GBK does not know as U+FFFD, which no GBK
  // text holds.
  if (raw.find('\0') != std::string_view::npos || text.find("\xEF\xBF\xBD") != std::string::npos)
    Refuse(kBadArgument, std::string("字段[") + name + "]含有无效字符(NUL或不是GBK编码)");
  return text;
}

// The fallback is used only when the field is absent. A field that is present but empty still goes
// through Text and its checks.
std::string TextOr(TUnpackSection& s, const char* name, const std::string& fallback) {
  return s.HasField(name) ? Text(s, name) : fallback;
}

// Treats an empty direction, one that starts with NUL, and "0" as no direction at all: "0" gives
// "" and "1" gives "1". The result is what c_bs stores, so these three forms name the same
// position row.
std::string BsKey(const std::string& text) {
  if (text.empty() || text[0] == '\0' || text == "0") return "";
  return text;
}

// Finiteness and magnitude are checked before integrality, so NaN and infinity are refused as out
// of range and not as fractions. 100.0 gives 100, -200.0 gives -200, and 100.5 is refused with
// kBadArgument.
std::int64_t WholeQuantity(double v, const char* what) {
  if (!std::isfinite(v) || std::fabs(v) > kMaxQuantity)
    Refuse(kOutOfRange, std::string(what) + "超出范围: " + FormatNumber(v));
  if (v != std::floor(v)) Refuse(kBadArgument, std::string(what) + "必须是整数: " + FormatNumber(v));
  return static_cast<std::int64_t>(v);
}

// No rounding is done here; ReadCashLine rounds the result with RoundMoney.
double Amount(TUnpackSection& s, const char* name) {
  const double v = Num(s, name);
  if (!std::isfinite(v) || std::fabs(v) > kMaxAmount)
    Refuse(kOutOfRange, std::string("金额[") + name + "]超出范围: " + FormatNumber(v));
  return v;
}

// Never returns. Callers such as Int and Text rely on this, running their next line only when no
// refusal was made.
void Refuse(std::int32_t number, const std::string& info) { throw BusinessError(number, info); }

// Gives 0 when systeminfo has no row, so callers get date 0 and no error.
std::int32_t BusinessDate(mwdb::Conn* db) {
  return static_cast<std::int32_t>(QueryInt(db, "select l_init_date from " + Cur("systeminfo")).value_or(0));
}

std::int32_t LastInitDate(mwdb::Conn* db) {
  return static_cast<std::int32_t>(QueryInt(db, "select l_lastinit_date from " + Cur("systeminfo")).value_or(0));
}

// A day counts as archived when the history link table holds any row for it. The date is spliced
// into the text as a number, so each date makes its own statement.
bool IsArchivedDay(mwdb::Conn* db, std::int32_t date) {
  return QueryInt(db, "select 1 from " + mwdb::His("projectgroup") + " where l_date = " + std::to_string(date) +
                          " limit 1")
      .has_value();
}

namespace {
// True when the query, with `values` bound to its marks in order, has a row.
// The values are bound, not spliced, so that one prepared statement serves
// every project and account.
bool Exists(mwdb::Conn* db, const std::string& sql, std::initializer_list<std::int64_t> values) {
  Statement q(db, sql);
  int index = 1;
  for (std::int64_t v : values) q.Bind(index++, v);
  return q.Step();
}
std::string N(std::int64_t v) { return std::to_string(v); }
}  // namespace

// Existence is checked before the operator's right, so an unknown project gets kUnknownProject and
// never kNoProjectRight.
void CheckProject(mwdb::Conn* db, std::int32_t op, std::int64_t project) {
  if (!Exists(db, "select 1 from " + Cur("project") + " where l_project_id = ?", {project}))
    Refuse(kUnknownProject, "项目[" + N(project) + "]不存在");
  if (!Exists(db, "select 1 from " + Cur("opprojects") + " where l_op_code = ? and l_project_id = ?", {op, project}))
    Refuse(kNoProjectRight, "操作员[" + N(op) + "]无权操作项目[" + N(project) + "]");
}

// Same order as CheckProject: kUnknownAccount first, then the operator's right.
void CheckAccount(mwdb::Conn* db, std::int32_t op, std::int64_t account) {
  if (!Exists(db, "select 1 from " + Cur("workgroup") + " where l_workgroup_id = ?", {account}))
    Refuse(kUnknownAccount, "资金账号[" + N(account) + "]不存在");
  if (!Exists(db, "select 1 from " + Cur("opworkgroups") + " where l_op_code = ? and l_workgroup_id = ?",
              {op, account}))
    Refuse(kNoAccountRight, "操作员[" + N(op) + "]无权操作资金账号[" + N(account) + "]");
}

// An id of 0 skips its check. A project or account that does not exist also fails the status
// query, so it too is refused as kInactive.
void CheckActive(mwdb::Conn* db, std::int64_t project, std::int64_t account) {
  if (project != 0 &&
      !Exists(db, "select 1 from " + Cur("project") + " where l_project_id = ? and c_project_status = '1'", {project}))
    Refuse(kInactive, "项目[" + N(project) + "]状态不正常");
  if (account != 0 &&
      !Exists(db, "select 1 from " + Cur("workgroup") + " where l_workgroup_id = ? and c_workgroup_status = '1'",
              {account}))
    Refuse(kInactive, "资金账号[" + N(account) + "]状态不正常");
}

// Example: the holder is bound to seat "123456". Seat "" fails, because "" != "123456". With no
// bound seat, any seat passes the second test, and a seat that is not empty must still be listed
// for the exchange.
void CheckHolderAndSeat(mwdb::Conn* db, std::int64_t account, const std::string& holder, const std::string& exchange,
                        const std::string& seat) {
  Statement q(db, "select vc_bind_seat from " + Cur("stockholder") +
                      " where vc_stockholder_id = ? and c_exchange_type = ? and l_workgroup_id = ?");
  q.Bind(1, holder).Bind(2, exchange).Bind(3, account);
  if (!q.Step())
    Refuse(kBadHolderOrSeat, "股东[" + holder + "]不属于资金账号[" + N(account) + "](市场" + exchange + ")");
  const std::string bound = q.Text(0);
  if (!bound.empty() && seat != bound)
    Refuse(kBadHolderOrSeat, "席位[" + seat + "]不是股东[" + holder + "]的指定席位[" + bound + "]");
  if (!seat.empty()) {
    Statement s(db, "select 1 from " + Cur("seats") + " where c_exchange_type = ? and vc_seat_no = ?");
    s.Bind(1, exchange).Bind(2, seat);
    if (!s.Step()) Refuse(kBadHolderOrSeat, "席位[" + seat + "]在市场[" + exchange + "]不存在");
  }
}

// Gives 0 for a project with no row.
std::int64_t BranchOf(mwdb::Conn* db, std::int64_t project) {
  Statement q(db, "select l_branch_id from " + Cur("project") + " where l_project_id = ?");
  q.Bind(1, project);
  return q.Step() ? q.Int(0) : 0;
}

// Sorting and removing duplicates gives every caller the same order over the same rows: the
// settings row shared, then accounts by id, then links by (project, account), then projects and
// their branches. Example: {(7,3),(5,3),(7,3)} becomes {(5,3),(7,3)}. That locks account 3, both
// links, projects 5 and 7, and their branches. Links in `created` may lack a row; any other link
// that locks no row is refused.
void LockLinks(mwdb::Conn* db, std::vector<std::pair<std::int64_t, std::int64_t>> links,
               const std::vector<std::pair<std::int64_t, std::int64_t>>& created) {
  const std::set<std::pair<std::int64_t, std::int64_t>> mayBeMissing(created.begin(), created.end());
  links.insert(links.end(), created.begin(), created.end());
  static const std::string account = "select 1 from " + Cur("groupasset") + " where l_workgroup_id = ?";
  static const std::string link =
      "select 1 from " + Cur("projectgroup") + " where l_project_id = ? and l_workgroup_id = ?";
  static const std::string project = "select 1 from " + Cur("projectasset") + " where l_project_id = ?";
  static const std::string branch = "select 1 from " + Cur("branchasset") + " where l_branch_id = ?";
  std::sort(links.begin(), links.end());
  links.erase(std::unique(links.begin(), links.end()), links.end());
  std::set<std::int64_t> accounts, projects;
  for (const auto& [p, a] : links) {
    accounts.insert(a);
    projects.insert(p);
  }
  static const std::string settings = "select 1 from " + Cur("systeminfo");
  db->LockRows(settings, {}, mwdb::Conn::LockMode::Shared);
  for (std::int64_t a : accounts) db->LockRows(account, {a});
  for (const auto& [p, a] : links)
    if (db->LockRows(link, {p, a}) == 0 && !mayBeMissing.count({p, a}))  // left the project meanwhile
      Refuse(kAccountOutsideProject, "资金账号[" + N(a) + "]不属于项目[" + N(p) + "]");
  // A booking within one project locks no project or branch row.
  if (projects.size() < 2) return;
  std::set<std::int64_t> branches;
  for (std::int64_t p : projects) {
    db->LockRows(project, {p});
    branches.insert(BranchOf(db, p));
  }
  for (std::int64_t b : branches) db->LockRows(branch, {b});
}

// The single link must exist; none is allowed to be missing.
void LockLink(mwdb::Conn* db, std::int64_t project, std::int64_t account) { LockLinks(db, {{project, account}}); }

// Takes the settings row exclusive, the opposite mode to the shared lock that every LockLinks
// takes first.
void LockSettings(mwdb::Conn* db) {
  static const std::string row = "select 1 from " + Cur("systeminfo");
  db->LockRows(row, {}, mwdb::Conn::LockMode::Exclusive);
}

// The serial counts up within the business date through NextSerial on "l_date". The branch is read
// from the project, and project 0 logs branch 0.
void WriteLog(mwdb::Conn* db, std::int32_t op, std::int32_t station, std::int64_t project, std::int64_t account,
              std::int64_t flag, const std::string& detail, const std::string& summary) {
  const std::int32_t today = BusinessDate(db);  // a journal of the business date, as the close archives it
  const std::int64_t serial = db->NextSerial(Cur("oplog"), "l_date", today);
  Statement ins(db, "insert into " + Cur("oplog") +
                        " (l_date, l_serial_no, l_time, l_op_code, l_station_no, l_branch_id, l_project_id, "
                        "l_workgroup_id, l_busin_flag, tx_detail, vc_summary) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  ins.Bind(1, today).Bind(2, serial).Bind(3, NowTimeInt()).Bind(4, op).Bind(5, station);
  ins.Bind(6, project ? BranchOf(db, project) : 0).Bind(7, project).Bind(8, account).Bind(9, flag);
  ins.Bind(10, detail).Bind(11, summary);
  ins.Run();
}

// Runs the project checks, then the account checks, then requires the link row, so refusals come
// in that order.
void CheckLink(mwdb::Conn* db, std::int32_t op, std::int64_t project, std::int64_t account) {
  CheckProject(db, op, project);
  CheckAccount(db, op, account);
  if (!Exists(db, "select 1 from " + Cur("projectgroup") + " where l_project_id = ? and l_workgroup_id = ?",
              {project, account}))
    Refuse(kAccountOutsideProject, "资金账号[" + N(account) + "]不属于项目[" + N(project) + "]");
}

// A missing link gives a default-constructed LinkCash. The columns fill it in the order begin,
// current, frozen, unfrozen.
LinkCash ReadLink(mwdb::Conn* db, std::int64_t project, std::int64_t account) {
  Statement q(db, "select en_begin_balance, en_current_balance, en_frozen_balance, en_unfrozen_balance from " +
                      Cur("projectgroup") + " where l_project_id = ? and l_workgroup_id = ?");
  q.Bind(1, project).Bind(2, account);
  LinkCash c;
  if (q.Step()) c = {q.Real(0), q.Real(1), q.Real(2), q.Real(3)};
  return c;
}

// Available is current - frozen + unfrozen: 1000 - 300 + 50 gives 750. An account with no row
// gives 0.
double AccountAvailable(mwdb::Conn* db, std::int64_t account) {
  Statement q(db, "select en_current_balance - en_frozen_balance + en_unfrozen_balance from " + Cur("groupasset") +
                      " where l_workgroup_id = ?");
  q.Bind(1, account);
  return q.Step() ? q.Real(0) : 0;
}

// Makes the link row with every other column at its table default, and leaves an existing row as
// it is.
void EnsureLink(mwdb::Conn* db, std::int64_t project, std::int64_t account) {
  Statement ins(db, "insert into " + Cur("projectgroup") +
                        " (l_project_id, l_workgroup_id) values (?, ?) on conflict do nothing");
  ins.Bind(1, project).Bind(2, account);
  ins.Run();
}

namespace {

// Adds `delta` to `column` of the link, the account, the project and the
// project's branch.
void AddOnEveryLevel(mwdb::Conn* db, std::int64_t project, std::int64_t account, const std::string& column,
                     double delta, bool netAsset) {
  // ?1 appears several times in one statement, so the single delta bound to it also moves net
  // asset and, on the account level, total asset. The project level gets net asset only, and the
  // link and branch levels get neither. `column` is spliced into the text, and in this file only
  // fixed column names are passed. The branch is found through the project, so an unknown project
  // updates no branch row.
  const std::string net = netAsset ? ", en_net_asset = en_net_asset + ?1" : "";
  const std::string total = netAsset ? ", en_total_asset = en_total_asset + ?1" : "";
  Statement a(db, "update " + Cur("projectgroup") + " set " + column + " = " + column +
                      " + ?1 where l_project_id = ?2 and l_workgroup_id = ?3");
  a.Bind(1, delta).Bind(2, project).Bind(3, account);
  a.Run();
  Statement b(db, "update " + Cur("groupasset") + " set " + column + " = " + column + " + ?1" + net + total +
                      " where l_workgroup_id = ?2");
  b.Bind(1, delta).Bind(2, account);
  b.Run();
  Statement c(db, "update " + Cur("projectasset") + " set " + column + " = " + column + " + ?1" + net +
                      " where l_project_id = ?2");
  c.Bind(1, delta).Bind(2, project);
  c.Run();
  Statement d(db, "update " + Cur("branchasset") + " set " + column + " = " + column + " + ?1 where l_branch_id = "
                      "(select l_branch_id from " + Cur("project") + " where l_project_id = ?2)");
  d.Bind(1, delta).Bind(2, project);
  d.Run();
}

// The largest cell of the current row (NULL counting as 0).
double HighestCell(const Statement& row) {
  // Starts from 0, so negative cells never raise the result. This is why the callers select abs()
  // of each figure.
  double highest = 0;
  for (int i = 0; i < row.ColumnCount(); ++i) highest = std::max(highest, row.Real(i));
  return highest;
}

// The query of CheckRowBounds for `table` and `where`: made from the
// catalogue once per process, then the same text (and prepared statement)
// for every booking.
const std::string& BoundsQuery(const char* dbName, const char* table, const char* where) {
  // The mutex guards the cache, which is shared by every connection's thread. The returned
  // reference stays valid because std::map never moves its nodes. Columns whose names contain
  // "integral" are left out.
  static std::mutex mutex;
  static std::map<std::string, std::string> queries;
  const std::string key = std::string(dbName) + "." + table + " " + where;
  std::lock_guard lock(mutex);
  auto it = queries.find(key);
  if (it != queries.end()) return it->second;
  std::string cols;
  for (const auto& c : mwdb::MoneyColumnsOf(mwdb::FindTable(dbName, table)))
    if (c.find("integral") == std::string::npos)
      cols += (cols.empty() ? "" : ", ") + std::string("max(abs(") + c + "))";
  return queries.emplace(key, "select " + cols + " from " + mwdb::PhysicalName(dbName, table) + " where " + where)
      .first->second;
}

// Refuses when a money figure of the rows `where` (its marks bound to
// `values`) selects in `table` lies beyond kMaxBalance. The interest
// accumulations (balance x days) are no balances and are not bounded.
void CheckRowBounds(mwdb::Conn* db, const char* dbName, const char* table, const char* where,
                    std::initializer_list<std::int64_t> values) {
  // A query that finds no row gives 0 and passes.
  Statement q(db, BoundsQuery(dbName, table, where));
  int index = 1;
  for (std::int64_t v : values) q.Bind(index++, v);
  const double highest = q.Step() ? HighestCell(q) : 0;
  if (highest > kMaxBalance)
    Refuse(kOutOfRange, std::string("余额超出范围(") + table + "): " + FormatNumber(highest));
}

}  // namespace

// All four levels the booking touched are checked. The branch comes from BranchOf, which is 0 for
// an unknown project.
void CheckLevelBounds(mwdb::Conn* db, std::int64_t project, std::int64_t account) {
  CheckRowBounds(db, mwdb::kCurrentDb, "projectgroup", "l_project_id = ? and l_workgroup_id = ?", {project, account});
  CheckRowBounds(db, mwdb::kCurrentDb, "groupasset", "l_workgroup_id = ?", {account});
  CheckRowBounds(db, mwdb::kCurrentDb, "projectasset", "l_project_id = ?", {project});
  CheckRowBounds(db, mwdb::kCurrentDb, "branchasset", "l_branch_id = ?", {BranchOf(db, project)});
}

// The delta is rounded once, so every level gets the same figure. The bounds are checked
// afterwards, on the new balances.
void MoveCash(mwdb::Conn* db, std::int64_t project, std::int64_t account, double delta) {
  AddOnEveryLevel(db, project, account, "en_current_balance", RoundMoney(delta), true);
  CheckLevelBounds(db, project, account);
}

// With `post` given, it is bound as ?11. Without it, the post balance is read from the link as it
// stands at the insert. vc_contract_id is always empty.
std::int64_t JournalCash(mwdb::Conn* db, std::int32_t op, std::int64_t project, std::int64_t account,
                         std::int64_t flag, double delta, std::optional<double> post, const std::string& summary,
                         std::int32_t reviewer) {
  const std::int32_t date = BusinessDate(db);
  const std::int64_t serial = db->NextSerial(Cur("currents"), "", date);
  // The balance after the line: the one given, else the link's as it stands.
  const std::string after = post ? "?" : "(select en_current_balance from " + Cur("projectgroup") +
                                             " where l_project_id = ?5 and l_workgroup_id = ?6)";
  Statement ins(db, "insert into " + Cur("currents") +
                        " (l_date, l_serial_no, l_time, l_op_code, l_project_id, l_workgroup_id, vc_contract_id, "
                        "l_busin_flag, en_occur_balance, en_post_balance, vc_summary, l_check_op_code) values (?1, ?2, "
                        "?3, ?4, ?5, ?6, '', ?7, ?8, " + (post ? std::string("?11") : after) + ", ?9, ?10)");
  ins.Bind(1, date)
      .Bind(2, serial)
      .Bind(3, NowTimeInt())
      .Bind(4, op)
      .Bind(5, project)
      .Bind(6, account)
      .Bind(7, flag)
      .Bind(8, RoundMoney(delta))
      .Bind(9, summary)
      .Bind(10, reviewer);
  // ?11 appears in the text only when `post` is set, so it is bound only then.
  if (post) ins.Bind(11, RoundMoney(*post));
  ins.Run();
  return serial;
}

// The move comes before the journal, so the journal's post balance reads the moved balance.
// Example: a link at 1000 with delta -200 is journalled with post balance 800.
std::int64_t BookCash(mwdb::Conn* db, std::int32_t op, std::int64_t project, std::int64_t account, std::int64_t flag,
                      double delta, const std::string& summary, std::int32_t reviewer) {
  MoveCash(db, project, account, delta);
  return JournalCash(db, op, project, account, flag, delta, std::nullopt, summary, reviewer);
}

// CheckCashLine books the amounts of these flags as outflows, negating them.
bool IsDecreasingFlag(std::int64_t flag) {
  static const std::set<std::int64_t> kOut = {20301, 20305, 20309, 20311, 20313, 20315,
                                              20316, 20317, 20322, 20323, 20324, 20325};
  return kOut.count(flag) > 0;
}

// True only when that switchset row exists with status "1". A missing row means negative balances
// are not allowed.
bool NegativeBalanceAllowed(mwdb::Conn* db) {
  Statement q(db, "select c_status from " + Cur("switchset") + " where l_key = 1 and l_value = 15");
  return q.Step() && q.Text(0) == "1";
}

void CheckAvailable(mwdb::Conn* db, std::int64_t project, std::int64_t account, double need, std::int64_t until) {
  const auto money = [](double v) { return FormatFixed(RoundMoney(v), 2); };
  const CashDays linkDays = CashDays::OfLink(db, project, account);
  const std::int64_t today = linkDays.Today();
  const CashDays::Least link = linkDays.LeastAvailable(ReadLink(db, project, account).Available(), today, until);
  if (need > link.available + 0.001)
    Refuse(kNotEnoughAvailable, "资金账号[" + N(account) + "]在项目[" + N(project) + "]的可用资金不足: " +
                                    FromDay(link.day, today) + "可用" + money(link.available) + ", 需要" + money(need));
  const CashDays::Least whole =
      CashDays::OfAccount(db, account).LeastAvailable(AccountAvailable(db, account), today, until);
  if (need > whole.available + 0.001)
    Refuse(kNotEnoughAvailable, "资金账号[" + N(account) + "]的可用资金不足: " + FromDay(whole.day, today) + "可用" +
                                    money(whole.available) + ", 需要" + money(need));
}

// Only outflows are checked, and none at all while negative balances are switched on. The delta is
// rounded as MoveCash rounds it.
void CheckCashLeaves(mwdb::Conn* db, std::int64_t project, std::int64_t account, double delta) {
  delta = RoundMoney(delta);
  if (delta < 0 && !NegativeBalanceAllowed(db)) CheckAvailable(db, project, account, -delta);
}

// The reviewer is not read here and stays at CashLine's default.
CashLine ReadCashLine(TUnpackSection& s) {
  CashLine line;
  line.project = Int(s, "l_project_id");
  line.account = Int(s, "l_workgroup_id");
  line.flag = Int(s, "l_busin_flag");
  line.amount = RoundMoney(Amount(s, "en_occur_balance"));
  line.remark = Text(s, "vc_remark");
  return line;
}

// Order: status, flag range 20300–20399, nonzero amount, sign, then available cash. Example: flag
// 20301 with amount 500 gives delta -500, which is checked against available cash. A negative
// amount on an increasing flag also gives a negative delta and is checked the same way.
double CheckCashLine(mwdb::Conn* db, const CashLine& line) {
  CheckActive(db, line.project, line.account);
  if (line.flag < 20300 || line.flag > 20399) Refuse(kBadArgument, "业务标志[" + N(line.flag) + "]不是资金业务");
  if (line.amount == 0) Refuse(kBadArgument, "发生金额不能为0");
  const double delta = IsDecreasingFlag(line.flag) ? -line.amount : line.amount;
  CheckCashLeaves(db, line.project, line.account, delta);
  return delta;
}

// Returns the cash journal's serial.
std::int64_t BookCashLine(mwdb::Conn* db, std::int32_t op, const CashLine& line) {
  const double delta = CheckCashLine(db, line);
  return BookCash(db, op, line.project, line.account, line.flag, delta, line.remark, line.reviewer);
}

// Without a grant on the call, a static default ReviewGrant answers, so Check runs in either case.
std::int32_t WitnessedReviewer(const CallContext& call, const std::vector<std::string>& remarks) {
  static const ReviewGrant kNone;
  return (call.review != nullptr ? *call.review : kNone).Check(remarks, ReviewGrant::Clock::now());
}

// Does nothing when the call carries no grant.
void ReviewCommitted(const CallContext& call, const std::vector<std::string>& remarks) {
  if (call.review != nullptr) call.review->Used(remarks);
}

// Moves only the frozen or unfrozen column, leaving net and total asset unchanged, then checks the
// bounds.
void TieUpCash(mwdb::Conn* db, std::int64_t project, std::int64_t account, bool unfrozen, double delta) {
  AddOnEveryLevel(db, project, account, unfrozen ? "en_unfrozen_balance" : "en_frozen_balance", RoundMoney(delta),
                  false);
  CheckLevelBounds(db, project, account);
}

// Refuses an unknown code, and otherwise gives its type and last price.
Security FindSecurity(mwdb::Conn* db, const std::string& exchange, const std::string& code) {
  Statement q(db, "select c_stock_type, en_last_price from " + Cur("stockcodes") +
                      " where c_exchange_type = ? and vc_stock_code = ?");
  q.Bind(1, exchange).Bind(2, code);
  if (!q.Step()) Refuse(kUnknownSecurity, "证券代码[" + code + "]在市场[" + exchange + "]不存在");
  return {q.Text(0), q.Real(1)};
}

void CheckExchange(mwdb::Conn* db, const std::string& exchange) {
  Statement q(db, "select 1 from " + Cur("exchangesinfo") + " where c_exchange_type = ?");
  q.Bind(1, exchange);
  if (!q.Step()) Refuse(kUnknownSecurity, "市场[" + exchange + "]不存在");
}

// Types "A" and "C" go to bond, "4" to fund, "6" to hg, and every other type to stock.
const char* ProfitColumn(const std::string& t) {
  if (t == "A" || t == "C") return "en_bond_profit";
  if (t == "4") return "en_fund_profit";
  if (t == "6") return "en_hg_profit";
  return "en_stock_profit";
}

// Type "6" falls to en_other_asset, although its profit goes to en_hg_profit.
const char* AssetColumn(const std::string& t) {
  if (t == "0" || t == "1") return "en_stock_asset";
  if (t == "A" || t == "C") return "en_bond_asset";
  if (t == "4") return "en_fund_asset";
  return "en_other_asset";
}

namespace {
// Seven marks in PositionKey's order. BindKey fills them from any starting index.
const char* kKeyWhere =
    " where l_project_id = ? and l_workgroup_id = ? and vc_stockholder_id = ? and vc_bind_seat = ? and "
    "c_exchange_type = ? and vc_stock_code = ? and c_bs = ?";

// ChangePosition starts at 6 after the update's five values. The journal also starts at 6, so its
// subquery can name ?6–?12.
void BindKey(Statement& s, int first, const PositionKey& k) {
  s.Bind(first, k.project)
      .Bind(first + 1, k.account)
      .Bind(first + 2, k.holder)
      .Bind(first + 3, k.seat)
      .Bind(first + 4, k.exchange)
      .Bind(first + 5, k.code)
      .Bind(first + 6, k.bs);
}
}  // namespace

// A missing position gives a default Held. Otherwise the enabled amount is the least from today
// onward, kNever being the far end, with its day.
Held ReadHeld(mwdb::Conn* db, const PositionKey& key) {
  const Frozen f = ReadFrozen(db, key);
  Held h;
  if (!f.exists) return h;
  const FreezeOutlook outlook(db, key, f);
  const FreezeOutlook::Least least = outlook.Over(outlook.Today(), kNever);
  return {f.current, least.enabled, least.enabledDay, outlook.Today(), true};
}

// Looks the security up first, so an unknown code is refused before any write.
std::int64_t ChangePosition(mwdb::Conn* db, std::int32_t op, const PositionKey& key, const PositionChange& ch,
                            std::int64_t flag, const std::string& summary) {
  return ChangePosition(db, op, key, ch, flag, summary, FindSecurity(db, key.exchange, key.code));
}

// First the position row is made if it is missing, then the changes are added to it. Example: 1000
// shares of type "0" at price 10.5 add 10500 to en_stock_asset, en_net_asset and en_total_asset of
// the account, and to stock and net asset of the project. Profit reaches the project but not the
// account, and the branch is not touched.
std::int64_t ChangePosition(mwdb::Conn* db, std::int32_t op, const PositionKey& key, const PositionChange& ch,
                            std::int64_t flag, const std::string& summary, const Security& sec) {
  const std::string profit = ProfitColumn(sec.type);
  Statement ins(db, "insert into " + Cur("groupholderstock") +
                        " (l_project_id, l_workgroup_id, vc_stockholder_id, vc_bind_seat, c_exchange_type, "
                        "vc_stock_code, c_bs) values (?, ?, ?, ?, ?, ?, ?) on conflict do nothing");
  BindKey(ins, 1, key);
  ins.Run();
  Statement up(db, "update " + Cur("groupholderstock") +
                       " set l_current_amount = l_current_amount + ?, en_untransfered_invest = en_untransfered_invest "
                       "+ ?, " + profit + " = " + profit +
                       " + ?, en_reserve = en_reserve + ?, en_reserve2 = en_reserve2 + ?" + kKeyWhere);
  up.Bind(1, ch.amount)
      .Bind(2, RoundMoney(ch.invest))
      .Bind(3, RoundMoney(ch.profit))
      .Bind(4, RoundMoney(ch.reserve))
      .Bind(5, RoundMoney(ch.reserve2));
  BindKey(up, 6, key);
  up.Run();
  // Asset values at the last price, cost and profit on the upper levels.
  const double value = RoundMoney(static_cast<double>(ch.amount) * sec.price);
  const std::string asset = AssetColumn(sec.type);
  Statement ga(db, "update " + Cur("groupasset") + " set " + asset + " = " + asset +
                       " + ?1, en_net_asset = en_net_asset + ?1, en_total_asset = en_total_asset + ?1, "
                       "en_untransfered_invest = en_untransfered_invest + ?2 where l_workgroup_id = ?3");
  ga.Bind(1, value).Bind(2, RoundMoney(ch.invest)).Bind(3, key.account);
  ga.Run();
  Statement pa(db, "update " + Cur("projectasset") + " set " + asset + " = " + asset +
                       " + ?1, en_net_asset = en_net_asset + ?1, en_untransfered_invest = en_untransfered_invest + ?2, " +
                       profit + " = " + profit + " + ?3 where l_project_id = ?4");
  pa.Bind(1, value).Bind(2, RoundMoney(ch.invest)).Bind(3, RoundMoney(ch.profit)).Bind(4, key.project);
  pa.Run();
  // abs() bounds negative holdings as well as positive ones.
  Statement held(db, "select abs(l_current_amount), abs(en_untransfered_invest), abs(" + profit +
                         "), abs(en_reserve), abs(en_reserve2) from " + Cur("groupholderstock") + kKeyWhere);
  BindKey(held, 1, key);
  const double highest = held.Step() ? HighestCell(held) : 0;
  if (highest > kMaxBalance)
    Refuse(kOutOfRange, "持仓[" + key.holder + "/" + key.code + "]超出范围: " + FormatNumber(highest));
  CheckLevelBounds(db, key.project, key.account);
  const std::int32_t date = BusinessDate(db);
  const std::int64_t serial = db->NextSerial(Cur("stockcurrents"), "", date);
  Statement j(db, "insert into " + Cur("stockcurrents") +
                      " (l_date, l_serial_no, l_time, l_op_code, l_busin_flag, l_project_id, l_workgroup_id, "
                      "vc_stockholder_id, vc_bind_seat, c_exchange_type, vc_stock_code, c_bs, l_occur_amount, "
                      "l_post_amount, en_occur_invest, en_occur_profit, vc_summary) values (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                      "?, ?, ?, ?, (select l_current_amount from " + Cur("groupholderstock") +
                      " where l_project_id = ?6 and l_workgroup_id = ?7 and vc_stockholder_id = ?8 and vc_bind_seat = "
                      "?9 and c_exchange_type = ?10 and vc_stock_code = ?11 and c_bs = ?12), ?, ?, ?)");
  // The post amount is read by the subquery after the update, so it shows the new holding.
  j.Bind(1, date).Bind(2, serial).Bind(3, NowTimeInt()).Bind(4, op).Bind(5, flag);
  BindKey(j, 6, key);
  // The thirteen bare marks before the subquery are ?1–?13, and the three after it number on as
  // ?14–?16: invest, profit and summary.
  j.Bind(13, ch.amount).Bind(14, RoundMoney(ch.invest)).Bind(15, RoundMoney(ch.profit)).Bind(16, summary);
  j.Run();
  return serial;
}

}  // namespace lum::mw::books
