// The oracle of the reconciliation property, in the test's own SQL (not
// the data check functions under test): a fingerprint of every table a
// call may write, and the invariants of the books of the business date and
// of an archived day.
#pragma once
#include <cstdint>
#include <string>

#include "middleware/db/sql.h"
#include "protocol/number.h"

namespace lum::mw::testing {

// The oracle and the generator read the books in SQLite's SQL: total(),
// ifnull() and unicode(). On PostgreSQL the test's database gets the same
// functions (in its public schema; the middleware never calls them).
inline void AddOracleFunctions(mwdb::Conn* db) {
  // Only PostgreSQL gets these definitions; on SQLite, total(), ifnull() and unicode() are built
  // in, so the function returns without touching the database. On PostgreSQL, call it once per
  // database, because the create statements have no if-not-exists clause and a second call meets
  // names that already exist.
  if (db->Kind() != mwdb::Backend::PostgreSQL) return;
  // All statements go in one Exec, separated by semicolons. Each total aggregate starts from '0',
  // so over no rows it gives 0 rather than null, as the oracle's ifnull-free comparisons expect.
  // There is one overload per column type so that total() resolves for numeric, bigint, integer
  // and double columns alike. ifnull forwards to coalesce, and unicode to ascii, which gives the
  // code of the first character.
  mwdb::Exec(db,
             "create aggregate total(numeric) (sfunc = numeric_add, stype = numeric, initcond = '0'); "
             "create aggregate total(bigint) (sfunc = int8pl, stype = bigint, initcond = '0'); "
             "create aggregate total(integer) (sfunc = int4pl, stype = integer, initcond = '0'); "
             "create aggregate total(double precision) (sfunc = float8pl, stype = double precision, "
             "initcond = '0'); "
             "create function ifnull(anycompatible, anycompatible) returns anycompatible language sql immutable "
             "as 'select coalesce($1, $2)'; "
             "create function unicode(text) returns integer language sql immutable as 'select ascii($1)'");
}

// Aggregates over every table a call may write, weighted by the keys so
// that a re-keying shows too.
inline std::string Fingerprint(mwdb::Conn* db) {
  // None of these queries has a group by, so each answers exactly one row of aggregates. Amounts
  // are multiplied by ids so that moving an amount changes the fingerprint. For example, moving
  // 100 from project 1 to project 2 leaves total(balance) unchanged, but total(balance *
  // l_project_id) goes from 100 to 200. In the same way, multiplying by unicode() of a flag makes
  // a changed flag show. Two tables appear twice with different columns, which widens what is
  // compared.
  const char* queries[] = {
      "select count(*), total(en_begin_balance * l_project_id), total(en_current_balance * l_workgroup_id), "
      "total(en_frozen_balance * l_project_id), total(en_unfrozen_balance * l_workgroup_id) from "
      "viduzezad2__projectgroup",
      "select total(en_current_balance), total(en_frozen_balance), total(en_unfrozen_balance), total(en_interest), "
      "total(en_integral), total(en_stock_asset + en_bond_asset + en_fund_asset + en_other_asset), "
      "total(en_untransfered_invest) from viduzezad2__groupasset",
      "select total(en_current_balance * l_project_id), total(en_frozen_balance * l_project_id), "
      "total(en_net_asset) from viduzezad2__projectasset",
      "select total(en_current_balance * l_branch_id), total(en_frozen_balance) from viduzezad2__branchasset",
      "select count(*), total(l_current_amount * l_project_id), total(l_begin_amount * l_project_id), "
      "total(en_untransfered_invest), total(en_stock_profit + en_bond_profit + en_fund_profit + en_hg_profit), "
      "total(en_reserve + en_reserve2) from viduzezad2__groupholderstock",
      "select count(*), total(en_occur_balance) from viduzezad2__currents",
      "select count(*), total(l_occur_amount) from viduzezad2__stockcurrents",
      "select count(*), total(en_bail_balance * unicode(c_cash_back_flag)), total(l_project_id) from "
      "viduzezad2__projectcashfrozendetail",
      "select count(*), total(l_current_amount * l_project_id), total(l_begin_amount * l_date % 97), "
      "total(en_untransfered_invest) from lumwinhis2__groupholderstock",
      "select count(*), total(l_current_amount * l_project_id), total(en_untransfered_invest) from "
      "lumwinhis2__projectstock",
      "select count(*), total(l_current_amount * l_workgroup_id) from lumwinhis2__groupstock",
      "select count(*), total(en_current_balance * l_project_id), total(en_begin_balance * l_project_id) from "
      "lumwinhis2__projectgroup",
      "select total(en_current_balance * l_project_id), total(en_untransfered_invest * l_project_id) from "
      "lumwinhis2__projectasset",
      "select count(*), total(en_integral * l_project_id), total(en_interest * l_workgroup_id) from "
      "viduzezad2__projectgroup",
      "select count(*), total(l_current_frozen_amount * l_project_id), total(l_current_unfrozen_amount) from "
      "viduzezad2__stockfrozensummary",
      "select count(*), total(l_bail_amount * unicode(c_stock_back_flag)), total(l_stock_expire_date) from "
      "viduzezad2__projectstockfrozendetail",
      "select total(l_frozen_amount * l_project_id), total(l_unfrozen_amount * l_workgroup_id) from "
      "viduzezad2__groupholderstock",
      "select count(*) from viduzezad2__oplog"};
  // The output is the concatenation, in array order, of every column of every query. A value's
  // position in the string therefore identifies its query and column, and two fingerprints compare
  // as plain strings.
  std::string out;
  for (const char* q : queries) {
    // A fresh statement runs per query, and only its first step is read, since the single
    // aggregate row is all each query returns.
    mwdb::Statement s(db, q);
    s.Step();
    // Every column, including count(*), is read as a real and passed to FormatFixed with 2, then
    // followed by '|'. For example, a count of 3 and a total of 12.5 add two fields, each closed
    // by '|'.
    for (int i = 0; i < s.ColumnCount(); ++i) out += FormatFixed(s.Real(i), 2) + "|";
  }
  // If nothing that these aggregates see has changed, the text is identical.
  return out;
}

// The rows a query answers, as "a/b/c; " text ("" when none).
inline std::string Rows(mwdb::Conn* db, const std::string& what, const std::string& sql) {
  // The limit caps each check at three reported rows, so a broken invariant over many rows stays
  // short. The sql must therefore be a single select with no limit or trailing semicolon of its
  // own. The position journal check wraps its union in a subquery so that the limit applies to the
  // outer select.
  mwdb::Statement q(db, sql + " limit 3");
  std::string out;
  // Each row becomes the label, a colon, its columns as text separated by spaces, then "; ". For
  // example, label "link overdrawn" with row (7, 3) gives "link overdrawn: 7 3; ".
  while (q.Step()) {
    out += what + ":";
    for (int i = 0; i < q.ColumnCount(); ++i) out += " " + q.Text(i);
    out += "; ";
  }
  // Returns "" when the query finds no rows, so concatenating many checks gives "" exactly when
  // every one passes.
  return out;
}

// Differences beyond half a cent between two money expressions.
inline std::string Off(const std::string& a, const std::string& b) { return "abs((" + a + ") - (" + b + ")) > 0.005"; }

// The oracle: the invariants of the books of the business date, in this
// test's own SQL. "" when they all hold.
inline std::string CheckBooks(mwdb::Conn* db) {
  // These are short names for the three tables spliced into most queries below.
  const std::string pg = "viduzezad2__projectgroup", ga = "viduzezad2__groupasset", pa = "viduzezad2__projectasset";
  // Freeze records in force per link, and the account-level ones.
  const std::string linkRecords =
      "(select l_project_id, l_workgroup_id, total(case c_cash_back_flag when '1' then en_bail_balance end) as f, "
      "total(case c_cash_back_flag when '3' then en_bail_balance end) as u from viduzezad2__projectcashfrozendetail "
      "group by 1, 2)";
  // Flag '1' counts as frozen and '3' as unfrozen, as in linkRecords. A case with no else yields
  // null for any other flag, and total() skips nulls, so such records count toward neither sum.
  const std::string accountRecords =
      "(select l_workgroup_id, total(case c_cash_back_flag when '1' then en_bail_balance end) as f, "
      "total(case c_cash_back_flag when '3' then en_bail_balance end) as u from viduzezad2__groupcashfrozendetail "
      "group by 1)";
  // These are a workgroup's link sums across all its projects. The account check adds
  // accountRecords only to the frozen and unfrozen sides, never to begin or current.
  const std::string linkSums = "(select l_workgroup_id, total(en_begin_balance) as b, total(en_current_balance) as c, "
                               "total(en_frozen_balance) as f, total(en_unfrozen_balance) as u from " + pg +
                               " group by 1)";
  // These are the same link sums grouped by project instead, compared against the project cash
  // rows.
  const std::string projectLinks = "(select l_project_id, total(en_begin_balance) as b, total(en_current_balance) as "
                                   "c, total(en_frozen_balance) as f, total(en_unfrozen_balance) as u from " + pg +
                                   " group by 1)";
  // These are per-project sums of the positions' cost and the four profit kinds, compared against
  // the project asset row.
  const std::string positions =
      "(select l_project_id, total(en_untransfered_invest) as ui, total(en_transfered_invest) as ti, "
      "total(en_stock_profit) as sp, total(en_bond_profit) as bp, total(en_fund_profit) as fp, total(en_hg_profit) "
      "as hp from viduzezad2__groupholderstock group by 1)";
  // Each check appends its Rows text in turn, so the result lists failures in the order the checks
  // run.
  std::string out;
  // Positions: frozen = the stock freezes in force + the warehoused
  // quantity, unfrozen = the unfreezes in force, 0 <= frozen - unfrozen <= current.
  const std::string sameRecord =
      "f.l_project_id = h.l_project_id and f.l_workgroup_id = h.l_workgroup_id and f.vc_stockholder_id = "
      "h.vc_stockholder_id and f.vc_seat_no = h.vc_bind_seat and f.c_exchange_type = h.c_exchange_type and "
      "f.vc_stock_code = h.vc_stock_code and f.c_bs = h.c_bs and f.c_stock_back_flag = ";
  // sameRecord ends in "c_stock_back_flag = ", so appending '1' picks the freezes and '3' the
  // unfreezes. The summary term applies only when h.c_bs is empty and l_busin_flag is one of the
  // two listed values. Quantities are compared exactly, not within a tolerance. Example: with
  // freezes 60+40, no summary, frozen 100, unfrozen 30 and current 50, the sums match, but
  // 100-30=70 exceeds 50, so the row is reported.
  out += Rows(db, "position frozen",
              "select h.l_project_id, h.l_workgroup_id, h.vc_stockholder_id, h.vc_stock_code, h.l_frozen_amount, "
              "h.l_unfrozen_amount from viduzezad2__groupholderstock h where h.l_frozen_amount <> (select "
              "total(l_bail_amount) from viduzezad2__projectstockfrozendetail f where " + sameRecord + "'1') + "
              "(select total(l_current_frozen_amount - l_current_unfrozen_amount) from "
              "viduzezad2__stockfrozensummary s where s.l_project_id = h.l_project_id and s.l_workgroup_id = "
              "h.l_workgroup_id and s.vc_stockholder_id = h.vc_stockholder_id and s.vc_seat_no = h.vc_bind_seat "
              "and s.c_exchange_type = h.c_exchange_type and s.vc_stock_code = h.vc_stock_code and h.c_bs = '' "
              "and s.l_busin_flag in (40056, 40057)) or h.l_unfrozen_amount <> (select total(l_bail_amount) from "
              "viduzezad2__projectstockfrozendetail f where " + sameRecord + "'3') or h.l_frozen_amount < "
              "h.l_unfrozen_amount or h.l_frozen_amount - h.l_unfrozen_amount > h.l_current_amount");
  // Links: frozen and unfrozen are the records in force; nothing overdrawn.
  out += Rows(db, "link frozen", "select g.l_project_id, g.l_workgroup_id, g.en_frozen_balance, ifnull(r.f, 0) from " +
                                     pg + " g left join " + linkRecords + " r using (l_project_id, l_workgroup_id) "
                                     "where " + Off("g.en_frozen_balance", "ifnull(r.f, 0)") + " or " +
                                     Off("g.en_unfrozen_balance", "ifnull(r.u, 0)"));
  // The link frozen check starts from the link table, so records whose link row is missing would
  // go unseen there. Groups whose flags are all other values total 0 on both sides and are
  // skipped.
  out += Rows(db, "records without a link",
              "select r.l_project_id, r.l_workgroup_id from " + linkRecords + " r where (r.f <> 0 or r.u <> 0) and "
              "not exists (select 1 from " + pg + " g where g.l_project_id = r.l_project_id and g.l_workgroup_id = "
              "r.l_workgroup_id)");
  // The available balance is current - frozen + unfrozen, with half a cent of slack. For example,
  // current 100, frozen 150 and unfrozen 40 give -10, so the row is reported.
  out += Rows(db, "link overdrawn", "select l_project_id, l_workgroup_id from " + pg +
                                        " where en_current_balance - en_frozen_balance + en_unfrozen_balance < -0.005");
  // Unfrozen may exceed frozen by less than 0.005 before a row is reported.
  out += Rows(db, "link unfrozen beyond frozen", "select l_project_id, l_workgroup_id from " + pg +
                                                     " where en_unfrozen_balance > en_frozen_balance + 0.005");
  // Accounts: the sums of their links plus the account-level records.
  out += Rows(db, "account", "select a.l_workgroup_id, a.en_current_balance, ifnull(s.c, 0) from " + ga + " a left join " +
                                 linkSums + " s using (l_workgroup_id) left join " + accountRecords +
                                 " r using (l_workgroup_id) where " + Off("a.en_current_balance", "ifnull(s.c, 0)") +
                                 " or " + Off("a.en_begin_balance", "ifnull(s.b, 0)") + " or " +
                                 Off("a.en_frozen_balance", "ifnull(s.f, 0) + ifnull(r.f, 0)") + " or " +
                                 Off("a.en_unfrozen_balance", "ifnull(s.u, 0) + ifnull(r.u, 0)"));
  // This applies the same available-balance rule as for links, using the account's own columns,
  // not its links.
  out += Rows(db, "account overdrawn", "select l_workgroup_id from " + ga +
                                           " where en_current_balance - en_frozen_balance + en_unfrozen_balance < -0.005");
  // Projects: the sums of their links; cost and profit the sums of their positions.
  out += Rows(db, "project cash", "select a.l_project_id, a.en_current_balance, ifnull(s.c, 0) from " + pa +
                                      " a left join " + projectLinks + " s using (l_project_id) where " +
                                      Off("a.en_current_balance", "ifnull(s.c, 0)") + " or " +
                                      Off("a.en_begin_balance", "ifnull(s.b, 0)") + " or " +
                                      Off("a.en_frozen_balance", "ifnull(s.f, 0)") + " or " +
                                      Off("a.en_unfrozen_balance", "ifnull(s.u, 0)"));
  // The left join starts from the project asset rows, so a project with no positions must show
  // zero cost and profit. Positions of a project that has no asset row are not reported here.
  out += Rows(db, "project positions",
              "select a.l_project_id, a.en_untransfered_invest, ifnull(h.ui, 0), a.en_stock_profit, ifnull(h.sp, 0) "
              "from " + pa + " a left join " + positions + " h using (l_project_id) where " +
              Off("a.en_untransfered_invest", "ifnull(h.ui, 0)") + " or " +
              Off("a.en_transfered_invest", "ifnull(h.ti, 0)") + " or " + Off("a.en_stock_profit", "ifnull(h.sp, 0)") +
              " or " + Off("a.en_bond_profit", "ifnull(h.bp, 0)") + " or " + Off("a.en_fund_profit", "ifnull(h.fp, 0)") +
              " or " + Off("a.en_hg_profit", "ifnull(h.hp, 0)"));
  // Only the untransferred cost is checked per account; profits are checked per project only.
  out += Rows(db, "account cost",
              "select a.l_workgroup_id from " + ga + " a left join (select l_workgroup_id, total(en_untransfered_invest) "
              "as ui from viduzezad2__groupholderstock group by 1) h using (l_workgroup_id) where " +
              Off("a.en_untransfered_invest", "ifnull(h.ui, 0)"));
  // Branches: the sums of their projects.
  out += Rows(db, "branch", "select b.l_branch_id, b.en_current_balance, ifnull(x.c, 0) from viduzezad2__branchasset b "
                            "left join (select p.l_branch_id, total(a.en_current_balance) as c, total(a.en_frozen_balance) "
                            "as f, total(a.en_unfrozen_balance) as u from " + pa + " a join viduzezad2__project p using "
                            "(l_project_id) group by 1) x using (l_branch_id) where " +
                            Off("b.en_current_balance", "ifnull(x.c, 0)") + " or " +
                            Off("b.en_frozen_balance", "ifnull(x.f, 0)") + " or " +
                            Off("b.en_unfrozen_balance", "ifnull(x.u, 0)"));
  // The cash journal: each line's balance after it, and current - begin.
  out += Rows(db, "journal line",
              "select j.l_serial_no, j.en_post_balance, ifnull(g.en_begin_balance, 0) + j.s from (select l_serial_no, "
              "l_project_id, l_workgroup_id, en_post_balance, sum(en_occur_balance) over (partition by l_project_id, "
              "l_workgroup_id order by l_serial_no) as s from viduzezad2__currents) j left join " + pg +
              " g using (l_project_id, l_workgroup_id) where " +
              Off("j.en_post_balance", "ifnull(g.en_begin_balance, 0) + j.s"));
  // A link's change over the day, current minus begin, must equal the sum of its journal lines. A
  // link with no lines must therefore have current equal to begin. Journal lines for links that
  // have no row are not reported by this check.
  out += Rows(db, "link journal",
              "select g.l_project_id, g.l_workgroup_id from " + pg + " g left join (select l_project_id, "
              "l_workgroup_id, total(en_occur_balance) as s from viduzezad2__currents group by 1, 2) j using "
              "(l_project_id, l_workgroup_id) where " + Off("g.en_current_balance - g.en_begin_balance", "ifnull(j.s, 0)"));
  // Positions: current = opening + the day's position journal.
  out += Rows(db, "position journal",
              "select k.* from (select l_project_id, l_workgroup_id, vc_stockholder_id, vc_bind_seat, c_exchange_type, "
              "vc_stock_code, c_bs, total(n) as n from (select l_project_id, l_workgroup_id, vc_stockholder_id, "
              "vc_bind_seat, c_exchange_type, vc_stock_code, c_bs, l_current_amount - l_begin_amount as n from "
              "viduzezad2__groupholderstock union all select l_project_id, l_workgroup_id, vc_stockholder_id, "
              "vc_bind_seat, c_exchange_type, vc_stock_code, c_bs, -l_occur_amount from viduzezad2__stockcurrents) as "
              "u group by 1, 2, 3, 4, 5, 6, 7) k where k.n <> 0");
  // The result is "" when every invariant holds, and otherwise at most three rows per failed
  // check.
  return out;
}

// The oracle for an archived day: the position summaries and the project
// and account cash rows are the sums of the day's lowest level.
inline std::string CheckHistoryDay(mwdb::Conn* db, std::int32_t day) {
  // The day is spliced into the SQL as decimal text, and every subquery filters on it, so rows of
  // other days never mix in.
  const std::string d = std::to_string(day);
  std::string out;
  // The same check runs for the project-level and the workgroup-level summary, each grouped by the
  // key column paired with it.
  for (const auto& [summary, key] : {std::pair{"lumwinhis2__projectstock", "l_project_id"},
                                     std::pair{"lumwinhis2__groupstock", "l_workgroup_id"}}) {
    // key is a const char*, so it is copied into a std::string, where a "literal" + key
    // concatenation would not compile.
    const std::string k = key;
    // Summary rows count positively and lowest-level rows negatively, and each key, exchange, code
    // and buy/sell group must net to zero. Example: project 5 with 300 in the summary and holder
    // rows of 100 and 150 nets 50 and is reported. A summary row with no lowest-level rows, or the
    // reverse, shows as well.
    out += Rows(db, std::string(summary) + " " + d,
                "select x.k, x.c from (select " + k + " as k, c_exchange_type as e, vc_stock_code as c, c_bs as b, "
                "total(q) as q, total(m) as m from (select " + k + ", c_exchange_type, vc_stock_code, c_bs, "
                "l_current_amount as q, en_untransfered_invest as m from " + summary + " where l_date = " + d +
                " union all select " + k + ", c_exchange_type, vc_stock_code, c_bs, -l_current_amount, "
                "-en_untransfered_invest from lumwinhis2__groupholderstock where l_date = " + d +
                ") as u group by 1, 2, 3, 4) x where x.q <> 0 or abs(x.m) > 0.005");
  }
  // The day filter on the asset row sits in the where clause, so asset rows of other days are
  // excluded. Only current and begin cash are checked, and link rows for projects without an asset
  // row are not reported.
  out += Rows(db, "history project cash " + d,
              "select a.l_project_id from lumwinhis2__projectasset a left join (select l_project_id, "
              "total(en_current_balance) as c, total(en_begin_balance) as b from lumwinhis2__projectgroup where l_date = " +
              d + " group by 1) s using (l_project_id) where a.l_date = " + d + " and (" +
              Off("a.en_current_balance", "ifnull(s.c, 0)") + " or " + Off("a.en_begin_balance", "ifnull(s.b, 0)") + ")");
  // The result is "" when the archived day's summaries and cash rows all match their lowest level.
  return out;
}

}  // namespace lum::mw::testing
