/*
 * Builds the SQL texts of the cash windows and registers sample instances of them. Grid queries
 * are built as a CashGridQuery of select lines, table, condition and order fields, which
 * CashGridText joins into one statement; the other functions return a finished statement. Operator
 * rights enter as subqueries on opworkgroups and opprojects, keyed by the operator code.
 * AddCashTexts fills entries with fixed dates, marks and flag combinations so that each branch of
 * the builders appears.
 */
#include "sqltexts/cash_texts.h"

#include <utility>
#include <vector>

#include "sqltexts/catalogue.h"
#include "sqltexts/common_texts.h"

namespace lum {
namespace {

// Strips spaces, tabs, CR and LF from both ends; blank text gives an empty view, e.g. "  l_date "
// gives "l_date".
std::string_view TrimmedView(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The rights subquery of the operator's accounts.
std::string OwnAccounts(std::int32_t opCode) {
  return "l_workgroup_id in (select distinct l_workgroup_id from viduzezad2..opworkgroups where l_op_code = " +
         SqlInt(opCode) + ")";
}

// The records of the operator's projects or accounts, as the freeze windows
// read them.
std::string OwnProjectsOrAccounts(std::int32_t opCode) {
  // Either subquery admits a row. The two are joined by or without enclosing parentheses, so a
  // caller adding and terms must wrap it, as ReserveFreezeQuery does.
  return "l_project_id in (select distinct l_project_id from viduzezad2..opprojects where l_op_code = " +
         SqlInt(opCode) + ")" + " or l_workgroup_id in (select l_workgroup_id from viduzezad2..opworkgroups where l_op_code = " +
         SqlInt(opCode) + ")";
}

}  // namespace

// Concatenates the select lines, trims the result and the table, and adds where only for a
// non-blank condition and order by only for non-blank order fields, joined by commas. E.g. select
// " select a", table " t", an empty condition and order {"x", " "} give "select a from t order by
// x".
std::string CashGridText(const CashGridQuery& query) {
  std::string select;
  for (const std::string& line : query.select) select += line;
  std::string sql = std::string(TrimmedView(select)) + " from " + std::string(TrimmedView(query.table));
  const std::string_view condition = TrimmedView(query.condition);
  if (!condition.empty()) sql += " where " + std::string(condition);
  std::string order;
  for (const std::string& field : query.order) {
    const std::string_view f = TrimmedView(field);
    if (f.empty()) continue;
    if (!order.empty()) order += ", ";
    order += f;
  }
  if (!order.empty()) sql += " order by " + order;
  return sql;
}

// Yields a row with l_flag = 1 only when the account's vc_property contains Q; the isolation level
// is set back to read committed after the read.
std::string BankDepositorySql(std::int32_t account) {
  return " set transaction isolation level read uncommitted  select l_flag=1 from viduzezad2..workgroup a   where "
         "a.l_workgroup_id =  " +
         SqlInt(account) + " and charindex('Q', vc_property) >0 set transaction isolation level read committed ";
}

std::string CashVoucherSql(std::int32_t serialNo, std::int32_t account) {
  return "select a.l_workgroup_id, a.vc_workgroup_name, b.l_time, b.en_occur_balance, c.vc_company_name, "
         "d.vc_busin_caption  from viduzezad2..workgroup a, viduzezad2..currents b, viduzezad2..systeminfo c, "
         "viduzezad2..businflags d where a.l_workgroup_id = b.l_workgroup_id    and b.l_serial_no = " +
         SqlInt(serialNo) + "   and d.l_busin_flag = b.l_busin_flag   and b.l_workgroup_id = " + SqlInt(account);
}

// When from equals today, the query reads the viduzezad2 currents table, stamps l_date with
// today's date and orders by serial number. Any other range reads the lumwinhis2 table between
// from and to, ordered by date and then serial number.
CashGridQuery CashJournalQuery(const CashJournalFilter& q) {
  const bool today = q.from == q.today;
  CashGridQuery out;
  out.table = today ? " viduzezad2..currents" : " lumwinhis2..currents";
  out.select = {" select l_date = " + (today ? SqlInt(q.today) : std::string(" l_date ")) +
                    " ,l_op_code,l_workgroup_id ,l_busin_flag,en_occur_balance,en_post_balance, ",
                "vc_summary = Ltrim(RTrim(vc_summary)), vc_workgroup_name = '', ", "l_serial_no, ",
                "ml_op_code = l_op_code,ml_workgroup_id = l_workgroup_id ,ml_busin_flag= l_busin_flag"};
  out.condition = OwnAccounts(q.opCode);
  if (!today) out.condition += " and l_date >= " + SqlInt(q.from) + " and l_date <= " + SqlInt(q.to);
  if (!q.accounts.empty()) out.condition += " and l_workgroup_id in(" + SqlIdList(q.accounts) + ")";
  // Empty flags means all flags, so allFlags fills the in list.
  out.condition += " and l_busin_flag in (" + SqlIdList(q.flags.empty() ? q.allFlags : q.flags) + ")";
  // ownOnly keeps only rows whose l_op_code is the operator's own.
  if (q.ownOnly) out.condition += " and l_op_code = " + SqlInt(q.opCode);
  out.order = today ? std::vector<std::string>{"l_serial_no"} : std::vector<std::string>{"l_date", "l_serial_no"};
  return out;
}

std::string ReviewPasswordSql(std::int32_t opCode, std::string_view password) {
  // The stored procedure's return value comes back as the single column l_ok; the password passes
  // through StrToSQLStr.
  return "declare @result int  exec @result = lumwinsql2..sp_sycheck_pass " + SqlInt(opCode) + "," +
         StrToSQLStr(password) + " select l_ok = @result ";
}

// history picks the lumwinhis2 table over the viduzezad2 one; the condition is used as given.
CashGridQuery FreezeRecordQuery(bool history, std::string condition) {
  CashGridQuery out;
  out.table = history ? " lumwinhis2..projectcashfrozendetail" : " viduzezad2..projectcashfrozendetail";
  out.select = {"select l_date , l_op_code ,l_workgroup_id , l_project_id , en_bail_balance ,",
                "l_cash_expire_date , c_cash_back_flag , vc_summary , ml_op_code = l_op_code , ml_project_id "
                "= l_project_id,",
                "ml_workgroup_id = l_workgroup_id , mc_cash_back_flag = c_cash_back_flag , l_serial_no"};
  out.condition = std::move(condition);
  return out;
}

CashGridQuery FundFreezeQuery(std::int32_t opCode) { return FreezeRecordQuery(false, OwnProjectsOrAccounts(opCode)); }

CashGridQuery ReserveFreezeQuery(std::int32_t opCode, bool history, std::int32_t date, std::int32_t end) {
  // History covers records that expire or are dated within date to end; otherwise it covers
  // records expiring by date, and end is unused. The rights part is wrapped in parentheses so its
  // or does not swallow the and terms.
  const std::string range =
      history ? " and ((l_cash_expire_date >= " + SqlInt(date) + " and l_cash_expire_date <= " + SqlInt(end) + ")" +
                    "     or (l_date >= " + SqlInt(date) + " and l_date <= " + SqlInt(end) + ") )"
              : " and l_cash_expire_date <= " + SqlInt(date);
  return FreezeRecordQuery(history, "(" + OwnProjectsOrAccounts(opCode) + ")" + range +
                                        " and (c_cash_back_flag = '1' or c_cash_back_flag = '2' )" +
                                        " and vc_summary = " + StrToSQLStr(kReserveFreezeRemark) + " ");
}

std::string BranchHeldSql(std::int32_t account) {
  // l_count is nonzero when the account's department has a kind other than '0'.
  return "  SELECT l_count=count(*)             FROM viduzezad2..workgroup a, viduzezad2..departmentinfo b   where "
         "a.l_department_no = b.l_department_no    and b.c_department_kind<>'0'     and a.l_workgroup_id = " +
         SqlInt(account);
}

std::string JournalOwnerSql(std::int32_t account) {
  return " set transaction isolation level read uncommitted select l_project_id,vc_workgroup_caption from  "
         "viduzezad2..projectgroup a ,viduzezad2..workgroup b  where a.l_workgroup_id = b.l_workgroup_id  and "
         "a.l_workgroup_id = " +
         SqlInt(account) + " set transaction isolation level read committed ";
}

std::string DepartmentEntrustWaysSql() {
  // set rowcount 0 lifts any row limit left on the connection before all departments are read.
  return " set rowcount 0  select * from viduzezad2..departmentinfo(nolock) order by l_department_no ";
}

std::string InterestRecordQuery(bool project, std::int32_t id, std::int32_t date, bool today) {
  // Reads en_interest_asset as en_interest, giving 0 when it is null, through AssetRecordQuery.
  return AssetRecordQuery(project, id, date, today, "en_interest = ISNULL(en_interest_asset,0)");
}

std::string InterestRecordUpdate(bool project, std::int32_t id, std::int32_t date, bool today, double interest) {
  // The interest goes through SqlNumber into en_interest_asset.
  return AssetRecordUpdate(project, id, date, today, std::string(" set ") + " en_interest_asset = " + SqlNumber(interest));
}

std::string TradingDaysSql(std::string_view yearMonth) {
  // Counts jyr dates beginning with yearMonth, e.g. "202412" matches l_date like '202412%'.
  return "set rowcount 0select count(*) as iCount from viduzezad2..jyr where l_date like " +
         StrToSQLStr(std::string(yearMonth) + "%");
}

namespace sqltexts {

void AddCashTexts(std::vector<Entry>& out) {
  // Fixed sample dates: kDate serves as today in every case and kEarlier as an earlier day, so
  // both the today and the history branches appear.
  constexpr std::int32_t kDate = 20250110;
  constexpr std::int32_t kEarlier = 20250102;
  const std::int32_t account = mark::kAccount;
  const std::int32_t self = mark::kSelf;

  // Deposit and withdrawal (280).
  out.push_back({"cash.fund_cq.bank_depository", {280}, {BankDepositorySql(account)}});
  out.push_back({"cash.fund_cq.voucher", {280}, {CashVoucherSql(1, account)}});
  {
    // Eight journal variants: today or a range, with or without an account list, and own rows or
    // all rows.
    std::vector<std::string> journal;
    for (bool today : {true, false})
      for (bool accounts : {false, true})
        for (bool ownOnly : {false, true}) {
          CashJournalFilter f;
          f.opCode = self;
          f.today = kDate;
          f.from = today ? kDate : kEarlier;
          f.to = kDate;
          f.accounts = accounts ? "10016,10022" : "";
          f.allFlags = "20300,20301";
          f.ownOnly = ownOnly;
          journal.push_back(CashGridText(CashJournalQuery(f)));
        }
    out.push_back({"cash.fund_cq.journal", {280}, journal});
  }

  // The second-operator review of the deposit and the internal transfer.
  out.push_back({"cash.fund_cq_check.password", {280, 293}, {ReviewPasswordSql(mark::kOperator, "135790")}});

  // Freeze records of the fund (271) and reserve (276) freezing windows.
  out.push_back({"cash.fund_frozen.records", {271}, {CashGridText(FundFreezeQuery(self))}});
  // Reserve records: today's with only the expiry bound, and the history from kEarlier to kDate.
  out.push_back({"cash.bak_fund_frozen.records",
                 {276},
                 {CashGridText(ReserveFreezeQuery(self, false, kDate, 0)),
                  CashGridText(ReserveFreezeQuery(self, true, kEarlier, kDate))}});

  // The fund freezing window's branch checks and counter (271).
  // Whether the account's department is branch-held: an attribute of the
  // account, no figure; a refusal here would hide the rights refusal of the
  // account's balances that follows it.
  out.push_back({"cash.fund_frozen.branch_held", {271}, {BranchHeldSql(10001)}});
  out.push_back({"cash.branch_counter.journal_owner", {271}, {JournalOwnerSql(account)}});
  out.push_back({"cash.tb_data.departments", {271}, {DepartmentEntrustWaysSql()}});

  // Interest adjustment (291) of a project's or an account's asset record,
  // today's or an earlier day's.
  {
    // Four reads and four writes: project or account, each for today or an earlier day.
    std::vector<std::string> reads, writes;
    for (bool project : {true, false})
      for (bool today : {true, false}) {
        const std::int32_t id = project ? mark::kProject : mark::kAccount;
        const std::int32_t date = today ? kDate : kEarlier;
        reads.push_back(InterestRecordQuery(project, id, date, today));
        writes.push_back(InterestRecordUpdate(project, id, date, today, 1234.5));
      }
    out.push_back({"cash.project_interest_adjust.read", {291}, reads});
    out.push_back({"cash.project_interest_adjust.write", {291}, writes});
  }

  // Reserve freezing (276): the trading days of the previous month.
  out.push_back({"cash.bak_fund_frozen.trading_days", {276}, {TradingDaysSql("202412")}});
}

}  // namespace sqltexts
}  // namespace lum
