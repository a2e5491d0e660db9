/*
 * Simulates a cash counter that reports an account's available balance and today's journal.
 * Database rows are combined with movements loaded from a '|'-separated text file. Packet answers
 * packed requests (404 journal page; 405 and 1508 balance) found by fund_account. Line answers a
 * '|'-separated text request (404 or 405) found by guest number and depgroup. Both check the
 * decoded stored password first. Journal merges currents rows and file movements for the
 * systeminfo business date, sorts them by time and derives each row's balance backwards from
 * Available. Pages start at a numeric position, and the final journal row is marked "EOF".
 */
#include "middleware/counter/counter_books.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "middleware/db/schema.h"
#include "protocol/account_password.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum::counter {
namespace {

using mwdb::Cur;
using mwdb::Statement;

// Empty fields are kept: "a||b" gives {"a","","b"}, and empty text gives {""}.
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

// An index past the end reads as empty, so short lines never go out of range.
std::string Field(const std::vector<std::string>& fields, std::size_t i) { return i < fields.size() ? fields[i] : ""; }

// Strips spaces, tabs, CR and LF from both ends, which also handles CRLF files.
std::string Trimmed(std::string text) {
  const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t i = 0;
  while (i < text.size() && blank(static_cast<unsigned char>(text[i]))) ++i;
  return text.substr(i);
}

// Values are appended row by row in field order after the field names.
std::string PackOf(const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& rows) {
  TPack pack(true);
  TPackSection& s = pack.GetSection(0);
  s.SetRange(static_cast<int>(names.size()), static_cast<int>(rows.size()));
  for (const auto& name : names) s.AddField(name);
  for (const auto& row : rows)
    for (const auto& value : row) s.AddValue(value);
  return std::string(pack.Bytes());
}

// Status 1 with one row of error_info text and error_no "1".
PacketAnswer Refusal(const std::string& text) { return {1, PackOf({"error_info", "error_no"}, {{text, "1"}})}; }

// An absent field reads as empty.
std::string Text(TUnpackSection& s, const char* name) {
  return s.HasField(name) ? s.FieldByName(std::string(name)).AsString() : std::string();
}

}  // namespace

std::string WithSeparators(double amount) {
  char buffer[64];
  // Amounts within half a cent of zero print as 0.00; for example, -0.004 gives "0.00" rather than
  // "-0.00".
  std::snprintf(buffer, sizeof buffer, "%.2f", std::fabs(amount) < 0.005 ? 0.0 : amount);
  std::string text = buffer;
  const bool negative = text[0] == '-';
  std::string digits = text.substr(negative ? 1 : 0, text.find('.') - (negative ? 1 : 0));
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that starts a group of three counted from the right:
    // "1234567" gets commas before indexes 1 and 4, giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  // Puts back the sign and the ".dd" part: -1234.5 gives "-1,234.50".
  return (negative ? "-" : "") + grouped + text.substr(text.find('.'));
}

std::vector<Movement> LoadMovements(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw Error("柜台流水文件无法读取: " + path);
  std::vector<Movement> out;
  std::string line;
  // number counts every physical line, blanks and comments included, so errors name the line in
  // the file.
  for (int number = 1; std::getline(in, line); ++number) {
    line = Trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    const auto f = Split(line, '|');
    const auto account = ParseInteger(Field(f, 0)), date = ParseInteger(Field(f, 1)),
               time = ParseInteger(Field(f, 2)), flag = ParseInteger(Field(f, 3));
    const auto amount = ParseDouble(Field(f, 4));
    // The first five fields are required and must parse; stock code, stock name and summary may be
    // missing and read as empty.
    if (f.size() < 5 || !account || !date || !time || !flag || !amount || !std::isfinite(*amount))
      throw Error(path + " 第" + std::to_string(number) + "行格式错误");
    out.push_back({*account, static_cast<std::int32_t>(*date), static_cast<std::int32_t>(*time),
                   static_cast<std::int32_t>(*flag), *amount, Field(f, 5), Field(f, 6), Field(f, 7)});
  }
  return out;
}

void WriteDemoMovements(const std::string& path, std::int64_t account) {
  std::ofstream out(path);
  const std::string a = std::to_string(account);
  // Date 0 applies the movements on every business date; the amounts -5000, -1200 and +1200 net to
  // -5000.
  out << "# account|date (0: every business date)|time|flag|amount|stock code|stock name|summary\n"
      << a << "|0|93015|20301|-5000|||柜台取款\n"
      << a << "|0|101500|40001|-1200|600000|浦发银行|证券买入\n"
      << a << "|0|150500|6010|1200|||柜台冲正\n";
  // Checked after writing, so both a failed open and a failed write are reported.
  if (!out) throw Error("柜台流水文件无法写入: " + path);
}

CounterBooks::CounterBooks(mwdb::Conn* db, std::vector<Movement> movements)
    : db_(db), movements_(std::move(movements)) {}

std::int32_t CounterBooks::BusinessDate() {
  Statement q(db_, "select l_init_date from " + Cur("systeminfo"));
  // With no systeminfo row the date is 0, and then only movements dated 0 match.
  return q.Step() ? static_cast<std::int32_t>(q.Int(0)) : 0;
}

std::optional<CounterBooks::Account> CounterBooks::FindByClient(const std::string& clientNo) {
  Statement q(db_, "select l_workgroup_id, vc_guest_no, vc_password from " + Cur("workgroup") +
                       " where vc_client_no = ? order by l_workgroup_id");
  q.Bind(1, clientNo);
  // An empty client number finds nothing; when several workgroups share the number, the lowest
  // l_workgroup_id is used.
  if (clientNo.empty() || !q.Step()) return std::nullopt;
  return Account{q.Int(0), q.Text(1), q.Text(2)};
}

std::optional<CounterBooks::Account> CounterBooks::FindByGuest(const std::string& guestNo,
                                                               const std::string& depgroup) {
  const auto id = ParseInteger(depgroup);
  // depgroup must parse as an integer, otherwise there is no account.
  if (guestNo.empty() || !id) return std::nullopt;
  Statement q(db_, "select l_workgroup_id, vc_guest_no, vc_password from " + Cur("workgroup") +
                       " where vc_guest_no = ? and l_depgroup_id = ? order by l_workgroup_id");
  q.Bind(1, guestNo).Bind(2, *id);
  if (!q.Step()) return std::nullopt;
  return Account{q.Int(0), q.Text(1), q.Text(2)};
}

bool CounterBooks::PasswordMatches(const Account& account, const std::string& password) {
  try {
    // An empty password never matches, and a stored value that fails to decode counts as a
    // mismatch.
    return !password.empty() && DecodeAccountPassword(account.storedPassword) == password;
  } catch (const Error&) {
    return false;
  }
}

double CounterBooks::Available(const Account& account) {
  Statement q(db_, "select en_current_balance - en_frozen_balance + en_unfrozen_balance from " + Cur("groupasset") +
                       " where l_workgroup_id = ?");
  q.Bind(1, account.id);
  // A missing groupasset row starts from 0. For example, 10000 in the database plus the demo
  // movements gives 5000.
  double available = q.Step() ? q.Real(0) : 0;
  const std::int32_t date = BusinessDate();
  for (const Movement& m : movements_)
    if (m.account == account.id && (m.date == 0 || m.date == date)) available += m.amount;
  return available;
}

std::vector<CounterBooks::Row> CounterBooks::Journal(const Account& account) {
  const std::int32_t date = BusinessDate();
  std::vector<Row> rows;
  Statement q(db_, "select l_time, l_busin_flag, en_occur_balance, vc_summary from " + Cur("currents") +
                       " where l_workgroup_id = ? and l_date = ? order by l_time, l_serial_no");
  q.Bind(1, account.id).Bind(2, static_cast<std::int64_t>(date));
  while (q.Step())
    rows.push_back({date, static_cast<std::int32_t>(q.Int(0)), static_cast<std::int32_t>(q.Int(1)), q.Real(2), 0, "",
                    "", q.Text(3)});
  for (const Movement& m : movements_)
    if (m.account == account.id && (m.date == 0 || m.date == date))
      rows.push_back({date, m.time, m.flag, m.amount, 0, m.stockCode, m.stockName, m.summary});
  // Sorted by time only, and the stable sort keeps database rows ahead of file movements at equal
  // times.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.time < b.time; });
  // The balance after a row is today's available cash less what came later.
  double balance = Available(account);
  // Walks newest to oldest: each row takes the running balance, then its amount is removed. With
  // available 5000, a last row of +1200 shows 5000 and the row before it shows 3800.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    it->balance = balance;
    balance -= it->amount;
  }
  return rows;
}

PacketAnswer CounterBooks::Packet(std::int32_t function, TUnpackSection& request) {
  if (function != 404 && function != 405 && function != 1508) return Refusal("柜台不支持功能" + std::to_string(function));
  const auto account = FindByClient(Text(request, "fund_account"));
  if (!account) return Refusal("客户不存在");
  if (!PasswordMatches(*account, Text(request, "password"))) return Refusal("密码错误");
  // Functions 405 and 1508 both answer the available balance with two decimals.
  if (function != 404) return {0, PackOf({"enable_balance"}, {{FormatFixed(Available(*account), 2)}})};

  const auto rows = Journal(*account);
  const std::string position = Text(request, "position_str");
  // An empty position starts at row 0; a non-numeric or negative one is refused.
  const auto start = position.empty() ? std::optional<std::int64_t>(0) : ParseInteger(position);
  if (!start || *start < 0) return Refusal("定位串无效");
  const auto wanted = ParseInteger(Text(request, "request_num")).value_or(100);
  // request_num defaults to 100 and is held to the range 1 to 1000.
  const std::int64_t size = std::clamp<std::int64_t>(wanted, 1, 1000);
  // A start at or past the end answers -60 with an empty error_info section.
  if (*start >= static_cast<std::int64_t>(rows.size())) return {-60, PackOf({"error_info"}, {})};
  std::vector<std::vector<std::string>> page;
  const std::int64_t end = std::min<std::int64_t>(*start + size, static_cast<std::int64_t>(rows.size()));
  for (std::int64_t i = *start; i < end; ++i) {
    const Row& r = rows[static_cast<std::size_t>(i)];
    // Each row's position is the index of the next row. With 3 rows and size 2, the positions are
    // "1" and "2", and starting at 2 returns the last row marked "EOF".
    const bool last = i + 1 == static_cast<std::int64_t>(rows.size());
    page.push_back({std::to_string(r.date), std::to_string(r.time), std::to_string(r.flag),
                    WithSeparators(r.amount), WithSeparators(r.balance), r.stockCode, r.stockName, r.summary,
                    last ? "EOF" : std::to_string(i + 1)});
  }
  return {0, PackOf({"business_date", "business_time", "business_flag", "occur_balance", "post_balance",
                     "stock_code", "stock_name", "remark", "position_str"},
                    page)};
}

std::string CounterBooks::Line(const std::string& request) {
  const auto f = Split(request, '|');
  // Field 0 must be "R" and field 2 holds the function; fields 5, 6 and 7 hold the guest number,
  // depgroup and password.
  const std::string function = Field(f, 2);
  const auto refuse = [](const std::string& text) { return "A||N|1|" + text + "@over"; };
  if (Field(f, 0) != "R" || (function != "404" && function != "405")) return refuse("请求格式错误");
  const auto account = FindByGuest(Field(f, 5), Field(f, 6));
  if (!account) return refuse("客户不存在");
  if (!PasswordMatches(*account, Field(f, 7))) return refuse("密码错误");
  if (function == "405")
    return "A||Y|0||" + account->guestNo + "|" + FormatFixed(Available(*account), 2) + "@over";

  const auto rows = Journal(*account);
  // Position and count come from fields 11 and 12, under the same rules as Packet.
  const auto start = Field(f, 11).empty() ? std::optional<std::int64_t>(0) : ParseInteger(Field(f, 11));
  if (!start || *start < 0) return refuse("定位串无效");
  const std::int64_t size = std::clamp<std::int64_t>(ParseInteger(Field(f, 12)).value_or(100), 1, 1000);
  std::string answer;
  // A start past the end yields no records, so the answer is just "over".
  for (std::int64_t i = *start; i < std::min<std::int64_t>(*start + size, static_cast<std::int64_t>(rows.size()));
       ++i) {
    const Row& r = rows[static_cast<std::size_t>(i)];
    const bool last = i + 1 == static_cast<std::int64_t>(rows.size());
    // A record has 19 fields, and the ones not set stay empty.
    std::vector<std::string> record(19);
    record[0] = "A";
    record[2] = "Y";
    record[3] = "0";
    record[5] = account->guestNo;
    record[6] = std::to_string(r.date);
    record[7] = std::to_string(r.time);
    record[8] = std::to_string(r.flag);
    record[9] = WithSeparators(r.amount);
    record[10] = WithSeparators(r.balance);
    record[11] = r.summary;
    record[12] = r.stockCode;
    record[13] = r.stockName;
    record[18] = last ? "EOF" : std::to_string(i + 1);
    std::string joined;
    for (std::size_t k = 0; k < record.size(); ++k) joined += (k ? "|" : "") + record[k];
    // Each record ends with '@' and the answer ends with "over"; for example, two records give
    // "rec1@rec2@over".
    answer += joined + "@";
  }
  return answer + "over";
}

}  // namespace lum::counter
