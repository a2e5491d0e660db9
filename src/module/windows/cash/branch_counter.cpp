/*
 * Fetches an account's cash journal and available balance from its branch counter over one of two
 * transports, chosen by switch (-1, 3, 13). One sends field-named packets through
 * ExchangeStatusOn; the other sends "|"-joined text lines to the department's address through
 * TbData().Call1007. QueryJournal and QueryFund both resolve the account into a Target through
 * Prepare, then catch any Error, show it and return false. The journal paths page through results
 * with WalkJournalPages, appending "|"-joined lines and updating BranchDiff and BranchBalance.
 * Prepare points the shared Workgroup() at the account, and the request builders read its password
 * later, so Prepare must run first.
 */
#include "module/windows/cash/branch_counter.h"

#include <chrono>
#include <cmath>
#include <memory>

#include "host/departments.h"
#include "host/dictionary.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/request.h"
#include "sqltexts/sql_text.h"
#include "module/refdata/workgroup.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "module/server/sql.h"
#include "module/windows/cash/tb_data.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {
namespace {

// kCounterWait is the wait value passed to both transports. kPageRows is both the page size
// requested and the threshold below which a page is taken as the last. kMaxPages bounds the walk,
// and kNoMoreRows is the counter status treated as the end of the data.
constexpr std::int32_t kCounterWait = 300;
constexpr int kPageRows = 100;
constexpr int kMaxPages = 1000;
constexpr std::int32_t kNoMoreRows = -60;

// Split keeps empty fields, so "a||b" gives {"a", "", "b"} and "" gives {""}. The result is
// therefore never empty, which FundLine relies on when it calls front().
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

// An index past the end gives "", so short records read as empty fields.
std::string Field(const std::vector<std::string>& fields, std::size_t i) { return i < fields.size() ? fields[i] : ""; }

// A field missing from the reply reads as "".
std::string Text(TUnpackSection& s, const char* name) {
  return s.HasField(name) ? s.FieldByName(std::string(name)).AsString() : std::string();
}

// The journal line's project and caption of the account's project row.
struct JournalOwner {
  std::string project, caption;
};
// When the account has no project row, the journal lines carry empty project and caption fields.
JournalOwner OwnerOf(std::int32_t account) {
  auto reply = DirectQuery(JournalOwnerSql(account));
  TUnpackSection& s = reply->GetSection(0);
  if (s.Eof()) return {};
  return {s.FieldByName("l_project_id").AsString(), s.FieldByName("vc_workgroup_caption").AsString()};
}

// Each line has the form date|project|account|caption|amount|balance.
std::string JournalLine(std::int64_t date, const JournalOwner& owner, std::int32_t account, double amount,
                        double balance) {
  return std::to_string(date) + "|" + owner.project + "|" + std::to_string(account) + "|" + owner.caption + "|" +
         FormatNumber(amount) + "|" + FormatNumber(balance);
}

// The yyyymmdd value is stepped through std::chrono calendar types, so month and year ends roll
// over; for example YYYY1231 becomes the next year's 0101.
std::int32_t NextDay(std::int32_t date) {
  using namespace std::chrono;
  const year_month_day day{year{date / 10000}, month{static_cast<unsigned>(date / 100 % 100)},
                           std::chrono::day{static_cast<unsigned>(date % 100)}};
  const year_month_day next{sys_days{day} + days{1}};
  return static_cast<int>(next.year()) * 10000 + static_cast<int>(static_cast<unsigned>(next.month())) * 100 +
         static_cast<int>(static_cast<unsigned>(next.day()));
}

}  // namespace

// The walk stops on an end page, after one page when onePage is set, on a page shorter than
// kPageRows, or on position "EOF". Pages of 100, 100 and 37 records therefore take three fetches.
void WalkJournalPages(bool onePage, const std::function<TJournalPage(std::string position)>& fetch) {
  std::string position;
  for (int page = 0;; ++page) {
    // This check runs before each fetch, so at most kMaxPages fetches are made.
    if (page == kMaxPages) throw Error("分页过多");
    const TJournalPage read = fetch(position);
    if (read.end || onePage || read.records < kPageRows || read.position == "EOF") return;
    // A full page that returns the same position would repeat forever, so it throws instead.
    if (read.position == position) throw Error("分页位置未变化");
    position = read.position;
  }
}

// Only digits, signs, the decimal point and exponent letters are kept, so separators and stray
// text drop out. An unparsable or non-finite value gives 0, and the result is rounded to 3
// decimals; for example "1,234.5678" gives 1234.568.
double GatewayAmount(const std::string& text) {
  std::string kept;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E') kept += c;
  const auto value = ParseDouble(kept);
  return value && std::isfinite(*value) ? RoundDecimal(*value, 3) : 0;
}

// Non-digits are dropped and at most 18 digits are kept so the value fits an int64; "12-34-56"
// gives 123456, and text without digits gives 0.
std::int64_t DigitsOf(const std::string& text) {
  std::string kept;
  for (char c : text)
    if (c >= '0' && c <= '9') kept += c;
  return ParseInteger(kept.substr(0, 18)).value_or(0);
}

bool CounterUsesPackets() { return Context().Switches->GetSwitch(-1, 3, 13, false); }

struct TBranchCounter::Target {
  std::int32_t account = 0;
  std::string branch;  // the branch code, an integer in 1..32767
  std::int32_t department = 0;
  std::string departmentKind, address, guestNo, clientNo, property;
  std::int64_t depgroup = 0;
};

// SetWorkgroup selects the account on the shared Workgroup(), and later calls to
// Workgroup().Password() depend on it. The branch code must be all digits in 1..32767 because the
// packet paths send it as an int16 destination. A missing department leaves the branch empty,
// which also throws.
TBranchCounter::Target TBranchCounter::Prepare(std::int32_t account, const char* context) {
  TWorkgroup& w = Workgroup();
  w.SetWorkgroup(account);
  Target t;
  t.account = account;
  t.department = w.DepartmentNo();
  t.guestNo = w.GuestNo();
  t.clientNo = w.ClientNo();
  t.property = w.Property();
  t.depgroup = w.DepgroupId();
  const auto dept = Context().Departments->FindDepartment(t.department);
  if (dept) {
    t.branch = Trim(dept->vc_department_no);
    t.departmentKind = dept->c_department_kind;
    t.address = Trim(dept->vc_ip);
  }
  const auto code = ParseInteger(t.branch);
  if (!code || *code < 1 || *code > 32767 || t.branch.find_first_not_of("0123456789") != std::string::npos)
    throw Error(std::string(context) + "营业部代码无效");
  return t;
}

bool TBranchCounter::QueryJournal(std::int32_t account, std::int32_t first, std::int32_t last,
                                  std::vector<std::string>& lines) {
  // Totals and lines are cleared before the try block, so a failure returns false with zeros and
  // no lines.
  BranchDiff = 0;
  BranchBalance = 0;
  lines.clear();
  try {
    const Target t = Prepare(account, "");
    if (CounterUsesPackets())
      JournalPackets(t, first, lines);
    else
      JournalLines(t, first, last, lines);
    return true;
  } catch (const Error& e) {
    ShowErrorBox(std::string("同步流水:") + e.what());
    return false;
  }
}

// last is not sent on this path; first is used only as the date for rows that have no
// business_date.
void TBranchCounter::JournalPackets(const Target& t, std::int32_t first, std::vector<std::string>& lines) {
  const JournalOwner owner = OwnerOf(t.account);
  // A 'G' in the account property selects the longer field list, which adds identity_type and
  // function_id.
  const bool g = t.property.find('G') != std::string::npos;
  const std::string way = TbData().GetEntrustWay(t.department);
  WalkJournalPages(false, [&](std::string position) {
    TPack pack(true);
    TPackSection& p = pack.GetSection(0);
    const std::vector<std::string> names =
        g ? std::vector<std::string>{"version", "identity_type", "op_branch_no", "op_entrust_way", "op_station",
                                     "function_id", "branch_no", "fund_account", "password", "money_type",
                                     "query_direction", "request_num", "position_str", "sysdepartment"}
          : std::vector<std::string>{"version", "op_branch_no", "op_station", "op_entrust_way", "branch_no",
                                     "fund_account", "password", "money_type", "query_direction", "request_num",
                                     "position_str", "sysdepartment"};
    p.SetRange(static_cast<int>(names.size()), 1);
    for (const auto& n : names) p.AddField(n);
    // Values are added in the same order as the names; the final else covers only sysdepartment.
    for (const auto& n : names) {
      if (n == "version") p.AddValue("0");
      else if (n == "identity_type" || n == "money_type") p.AddValue("");
      else if (n == "op_branch_no" || n == "branch_no") p.AddValue(t.branch);
      else if (n == "op_entrust_way") p.AddValue(way);
      else if (n == "op_station") p.AddValue("texqddft");
      else if (n == "function_id") p.AddValue(404);
      else if (n == "fund_account") p.AddValue(t.clientNo);
      else if (n == "password") p.AddValue(Workgroup().Password());
      else if (n == "query_direction") p.AddValue("1");
      else if (n == "request_num") p.AddValue(kPageRows);
      else if (n == "position_str") p.AddValue(position);
      else p.AddValue(static_cast<std::int64_t>(t.department));
    }
    TbData().WriteLog("R FuncNo:404 acco:" + std::to_string(t.account), {}, &pack);
    std::int32_t status = 0;
    // Dereferencing the parse is sound here because Prepare has already checked that the branch
    // parses and fits an int16.
    auto reply = ExchangeStatusOn(ContextClient(Context()), static_cast<std::int16_t>(*ParseInteger(t.branch)), 404,
                                  pack, kCounterWait, ReplyKind::SqlService, status);
    // The no-more-rows status ends the walk as an end page with 0 records.
    if (status == kNoMoreRows) return TJournalPage{0, position, true};
    if (status != 0) throw Error(Text(reply->GetSection(0), "error_info"));
    TUnpackSection& s = reply->GetSection(0);
    int rows = 0;
    // position advances on every row, including skipped ones, and skipped rows still count toward
    // the short-page test. Rows with a stock code or a business_flag of 6010 to 6013 are left out
    // of the journal.
    for (s.First(); !s.Eof(); s.Next(), ++rows) {
      position = Text(s, "position_str");
      const auto flag = ParseInteger(Text(s, "business_flag")).value_or(0);
      if (!Text(s, "stock_code").empty() || (flag >= 6010 && flag <= 6013)) continue;
      const double amount = ParseDouble(RemoveCommas(Text(s, "occur_balance"))).value_or(0);
      const double balance = ParseDouble(RemoveCommas(Text(s, "post_balance"))).value_or(0);
      const std::int64_t date = ParseInteger(Text(s, "business_date")).value_or(first);
      lines.push_back(JournalLine(date, owner, t.account, amount, balance));
      // BranchDiff sums the kept amounts, and BranchBalance ends as the post balance of the last
      // kept row.
      BranchDiff += amount;
      BranchBalance = balance;
    }
    return TJournalPage{rows, position, false};
  });
}

void TBranchCounter::JournalLines(const Target& t, std::int32_t first, std::int32_t last,
                                  std::vector<std::string>& lines) {
  const JournalOwner owner = OwnerOf(t.account);
  // Department kinds "3" to "6" fetch only one page per day.
  const bool onePage = t.departmentKind == "3" || t.departmentKind == "4" || t.departmentKind == "5" ||
                       t.departmentKind == "6";
  // Each day from first to last inclusive gets its own paged walk; if first is after last, no
  // request is sent.
  for (std::int32_t date = first; date <= last; date = NextDay(date)) {
    WalkJournalPages(onePage, [&](std::string position) {
      // The optional Pump hook runs before each request.
      if (Pump) Pump();
      const std::string line = "R||404|" + t.branch + "|" + "|" + t.guestNo + "|" + std::to_string(t.depgroup) + "|" +
                               Workgroup().Password() + "|" + "|3" + "|1" + "|" + position + "|100" + "|" +
                               std::to_string(t.department) + "|";
      // The request line contains the password, so it is logged through MaskGatewayLine.
      TbData().WriteLog("R FuncNo:404 acco:" + std::to_string(t.account), MaskGatewayLine(line));
      std::string answer;
      TbData().Call1007(t.address, kCounterWait, line, answer);
      int records = 0;
      // Records are separated by '@'. Empty records are skipped, "over" stops the page, and every
      // other record counts toward the page size, even if field 2 is not "Y".
      for (const std::string& record : Split(answer, '@')) {
        TbData().WriteLog("A FuncNo:404 acco:" + std::to_string(t.account), record);
        if (record.empty()) continue;
        if (record == "over") break;
        ++records;
        const auto f = Split(record, '|');
        if (Field(f, 2) != "Y") continue;
        // Field 18 is the paging position and field 6 holds the date digits, with the loop's day
        // used when it has none. Records with both fields 12 and 13 filled are left out; fields 9
        // and 10 give the amount and balance.
        position = Field(f, 18);
        std::int64_t day = DigitsOf(Field(f, 6));
        if (day == 0) day = date;
        if (!Field(f, 12).empty() && !Field(f, 13).empty()) continue;
        const double amount = GatewayAmount(Field(f, 9));
        const double balance = GatewayAmount(Field(f, 10));
        lines.push_back(JournalLine(day, owner, t.account, amount, balance));
        BranchDiff += amount;
        BranchBalance = balance;
      }
      return TJournalPage{records, position, false};
    });
  }
}

// Unlike QueryJournal, this does not zero BranchBalance first, so a path that reads no balance
// leaves the earlier value.
bool TBranchCounter::QueryFund(std::int32_t account) {
  try {
    const Target t = Prepare(account, "");
    if (CounterUsesPackets())
      FundPacket(t);
    else
      FundLine(t);
    return true;
  } catch (const Error& e) {
    ShowErrorBox(std::string("取资金信息错:") + e.what());
    return false;
  }
}

void TBranchCounter::FundPacket(const Target& t) {
  const bool g = t.property.find('G') != std::string::npos;
  // 'D' is checked before 'H', so a property containing both gives money type "1".
  const std::string money = t.property.find('D') != std::string::npos   ? "1"
                            : t.property.find('H') != std::string::npos ? "2"
                                                                        : "0";
  const std::vector<std::string> names =
      g ? std::vector<std::string>{"version", "op_branch_no", "op_entrust_way", "identity_type", "op_station",
                                   "function_id", "branch_no", "fund_account", "password", "money_type",
                                   "sysdepartment"}
        : std::vector<std::string>{"version", "op_branch_no", "op_entrust_way", "op_station", "branch_no",
                                   "fund_account", "password", "money_type", "sysdepartment"};
  // Accounts with 'G' use function 1508, and all others use 405.
  const std::int16_t function = g ? 1508 : 405;
  TPack pack(true);
  TPackSection& p = pack.GetSection(0);
  p.SetRange(static_cast<int>(names.size()), 1);
  for (const auto& n : names) p.AddField(n);
  for (const auto& n : names) {
    if (n == "version") p.AddValue("0");
    else if (n == "identity_type") p.AddValue("");
    else if (n == "op_branch_no" || n == "branch_no") p.AddValue(t.branch);
    else if (n == "op_entrust_way") p.AddValue(TbData().GetEntrustWay(t.department));
    else if (n == "op_station") p.AddValue("texqddft");
    else if (n == "function_id") p.AddValue(static_cast<std::int64_t>(function));
    else if (n == "fund_account") p.AddValue(t.clientNo);
    else if (n == "password") p.AddValue(Workgroup().Password());
    else if (n == "money_type") p.AddValue(money);
    else p.AddValue(static_cast<std::int64_t>(t.department));
  }
  TbData().WriteLog("R FuncNo:" + std::to_string(function) + " acco:" + std::to_string(t.account), {}, &pack);
  std::int32_t status = 0;
  auto reply = ExchangeStatusOn(ContextClient(Context()), static_cast<std::int16_t>(*ParseInteger(t.branch)),
                                function, pack, kCounterWait, ReplyKind::SqlService, status);
  // The no-more-rows status returns without error and leaves BranchBalance unchanged.
  if (status == kNoMoreRows) return;
  TUnpackSection& s = reply->GetSection(0);
  if (status != 0) throw Error(Text(s, "error_info"));
  // An empty reply also leaves BranchBalance unchanged.
  if (!s.Eof()) BranchBalance = ParseDouble(RemoveCommas(Text(s, "enable_balance"))).value_or(0);
}

void TBranchCounter::FundLine(const Target& t) {
  const std::string line = "R||405|" + t.branch + "|" + "|" + t.guestNo + "|" + std::to_string(t.depgroup) + "|" +
                           Workgroup().Password() + "|" + "1|" + "3|" + std::to_string(t.department) + "|";
  TbData().WriteLog("R FuncNo:405 acco:" + std::to_string(t.account), MaskGatewayLine(line));
  std::string answer;
  TbData().Call1007(t.address, kCounterWait, line, answer);
  TbData().WriteLog("A FuncNo:405 acco:" + std::to_string(t.account), answer);
  // Only the first '@' record is read. "over" means there is no data, and a record without "Y" in
  // field 2 throws using the text in field 4.
  const std::string record = Split(answer, '@').front();
  if (record == "over") throw Error("资金数据为空");
  const auto f = Split(record, '|');
  if (Field(f, 2) != "Y") throw Error(Field(f, 4));
  // The available balance is taken from field 6.
  BranchBalance = GatewayAmount(Field(f, 6));
}

}  // namespace lum
