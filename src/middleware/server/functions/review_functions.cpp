// The review functions of the supervisor: the extra trading-volume grant
// 6338. Each write runs in one write transaction (all of its effects or
// none); none moves cash or positions.
#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/books.h"
#include "middleware/server/functions/business_functions.h"
#include "protocol/clock.h"

namespace lum::mw {
namespace {

using namespace books;
using mwdb::Cur;
using mwdb::RoundMoney;
using mwdb::Statement;
using mwdb::Transaction;

// 6338: grants `en_ext_value` more volume to one control row for
// [l_begin_date, l_end_date]. Journals the grant in impowerjour and adds it
// to the row's en_ext_value at once when the range covers the business
// date (later grants come in through the day's initialisation).
Reply GrantVolume(CallContext& call, TUnpackSection& s) {
  const std::int64_t granter = Int(s, "l_impower_op_code"), account = Int(s, "l_be_impower_account");
  const std::int64_t watch = Int(s, "l_watch_id");
  const std::string type = Text(s, "c_watch_type");
  const double amount = RoundMoney(Amount(s, "en_ext_value"));
  const std::int64_t begin = Int(s, "l_begin_date"), end = Int(s, "l_end_date");
  Transaction tx(call.db);
  if (granter != call.opCode) Refuse(kBadArgument, "授权操作员必须是登录操作员");
  if (!(amount > 0)) Refuse(kBadArgument, "授权金额必须大于0");
  if (!IsRealDateInt(begin) || !IsRealDateInt(end)) Refuse(kBadArgument, "授权日期不是有效日期");
  const std::int32_t today = BusinessDate(call.db);
  if (begin < today) Refuse(kBadArgument, "起始日期不能早于业务日期");
  if (end < begin) Refuse(kBadArgument, "截止日期不能小于起始日期");
  Statement row(call.db, "select count(*) from " + Cur("riskcontrol") +
                             " where l_watch_id = ? and c_watch_type = ? and l_account_no = ?");
  row.Bind(1, watch).Bind(2, type).Bind(3, account);
  if (!row.Step() || row.Int(0) == 0) Refuse(kNoSuchRecord, "没有此控制选项");
  if (watch == 1) CheckAccount(call.db, call.opCode, account);
  const std::int64_t serial = NextSerial(call.db, Cur("impowerjour"), "l_date", today);
  Statement ins(call.db, "insert into " + Cur("impowerjour") +
                             " (l_date, l_serial_no, l_time, l_watch_id, c_watch_type, l_be_impower_operator, "
                             "en_ext_value, l_begin_date, l_end_date, l_impower_operator) "
                             "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  ins.Bind(1, today).Bind(2, serial).Bind(3, NowTimeInt()).Bind(4, watch).Bind(5, type).Bind(6, account);
  ins.Bind(7, amount).Bind(8, begin).Bind(9, end).Bind(10, call.opCode);
  ins.Run();
  if (begin <= today && today <= end) {
    Statement up(call.db, "update " + Cur("riskcontrol") +
                              " set en_ext_value = en_ext_value + ? where l_watch_id = ? and c_watch_type = ? "
                              "and l_account_no = ?");
    up.Bind(1, amount).Bind(2, watch).Bind(3, type).Bind(4, account);
    up.Run();
  }
  tx.Commit();
  return {0, EncodeRows({"l_serial_no"}, {{std::to_string(serial)}})};
}

}  // namespace

void RegisterReviewFunctions(Server& server) { server.Register(6338, GrantVolume); }

}  // namespace lum::mw
