// Cash lines in one transaction (6368): several cash movements, each as
// 6356 books one, all booked or none. The internal transfer books its
// withdrawal and its deposit through it, so that a refused deposit leaves no
// withdrawal behind.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "middleware/db/sql.h"
#include "middleware/server/functions/batch_keys.h"
#include "middleware/server/functions/books.h"
#include "middleware/server/functions/business_functions.h"

namespace lum::mw {
namespace {

using namespace books;
using mwdb::Transaction;

// The most lines one request may carry.
constexpr int kMaxCashLines = 1000;

// Runs `step` for line `line` (from 1); a refusal names the line and keeps
// its number.
template <class Step>
auto OnLine(std::size_t line, Step&& step) {
  try {
    return step();
  } catch (const BusinessError& e) {
    throw BusinessError(e.Number(), "第" + std::to_string(line) + "行: " + e.what());
  }
}

// 6368: one cash line per request row, each row with the business-function
// header and the fields of 6356 ("l_project_id", "l_workgroup_id",
// "l_busin_flag", "en_occur_balance", "vc_remark"). Every row must carry the
// first row's operator and password (the server checked those against the
// sign-on). The links of all lines are checked first (rights, membership);
// then the first row's "vc_batch_key", when given, is looked up, and a
// stored one is answered with every serial of the first booking. Then the
// lines are checked and booked in order, each exactly as 6356 books one
// (CheckCashLine: a later line sees the earlier lines' balances), in one
// transaction: a refusal of any line (its text prefixed with the line's
// number) books none; the lines' serials are drawn only after every line
// passed. A line whose remark claims a reviewer needs the connection's
// review grant (1023), and every line then records that reviewer.
// Answers one row "l_serial_no" per line, in order.
// No rows, or more than kMaxCashLines, is refused (1010).
Reply CashLines(CallContext& call, TUnpackSection& s) {
  const int rows = s.RowCount();
  if (rows == 0) Refuse(kBadArgument, "资金明细为空");
  if (rows > kMaxCashLines)
    Refuse(kBadArgument, "资金明细" + std::to_string(rows) + "行，超过" + std::to_string(kMaxCashLines) + "行");
  s.First();
  const std::string op = TextOr(s, "l_op_code", ""), password = TextOr(s, "vc_op_password", "");
  std::vector<CashLine> lines;
  for (int row = 0; row < rows; ++row, s.Next()) {
    const std::size_t line = static_cast<std::size_t>(row) + 1;
    if (TextOr(s, "l_op_code", "") != op || TextOr(s, "vc_op_password", "") != password)
      Refuse(kBadArgument, "第" + std::to_string(line) + "行的柜员与第1行不符");
    lines.push_back(OnLine(line, [&] { return ReadCashLine(s); }));
  }
  s.First();
  Transaction tx(call.db);
  BatchKey batch(call, s, 6368);
  std::set<std::pair<std::int64_t, std::int64_t>> checked;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (checked.insert({lines[i].project, lines[i].account}).second)
      OnLine(i + 1, [&] { CheckLink(call.db, call.opCode, lines[i].project, lines[i].account); });
  LockLinks(call.db, {checked.begin(), checked.end()});
  if (auto repeat = batch.RepeatLines()) return *repeat;
  // One request is one confirmation: a reviewer claimed by any line is the
  // reviewer of every line.
  std::vector<std::string> remarks;
  for (const CashLine& l : lines) remarks.push_back(l.remark);
  const std::int32_t reviewer = WitnessedReviewer(call, remarks);
  // Every line is checked and moved before any serial is drawn, so a refused
  // line leaves no gap in the journal's serials.
  std::vector<double> deltas, posts;
  for (std::size_t i = 0; i < lines.size(); ++i)
    OnLine(i + 1, [&] {
      const CashLine& l = lines[i];
      deltas.push_back(CheckCashLine(call.db, l));
      MoveCash(call.db, l.project, l.account, deltas.back());
      posts.push_back(ReadLink(call.db, l.project, l.account).current);
    });
  std::vector<std::int64_t> serials;
  std::vector<std::vector<std::optional<std::string>>> answer;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const CashLine& l = lines[i];
    serials.push_back(
        JournalCash(call.db, call.opCode, l.project, l.account, l.flag, deltas[i], posts[i], l.remark, reviewer));
    answer.push_back({std::to_string(serials.back())});
  }
  batch.StoreLines(serials);
  tx.Commit();
  ReviewCommitted(call, remarks);
  return {0, EncodeRows({"l_serial_no"}, answer)};
}

}  // namespace

void RegisterCashLinesFunctions(Server& server) { server.Register(6368, CashLines); }

}  // namespace lum::mw
