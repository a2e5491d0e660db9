/*
 * Builds the module's business requests, sends them to the server and reads the answers. Most
 * calls declare section 0 of a TPack as the business header plus their own named fields, add
 * values in exactly the order of those names, then send the pack with a function number to
 * CallBusiness and read fields from section 0 of the reply. Guarded wraps each call, so an Error
 * is shown in a box and the call returns false. Keyed requests put vc_batch_key last, and
 * ReadRepeated copies the reply's repeat mark back into the caller's TBatchKey. The cash freeze is
 * sent as a direct statement rather than a business call.
 */
#include "module/business/business_calls.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>

#include "host/message_box.h"
#include "module/refdata/project.h"
#include "module/refdata/workgroup.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "module/server/sql.h"
#include "protocol/clock.h"
#include "protocol/error.h"
#include "protocol/number.h"
#include "sqltexts/refdata_texts.h"

namespace lum {
namespace {

// Section 0 of `pack` with the business header and `names` as its fields,
// the header values already added; the caller adds its own values in order.
TPackSection& BeginRequest(TPack& pack, std::initializer_list<const char*> names) {
  TPackSection& s = pack.GetSection(0);
  // The count passed covers only the caller's own names. Every field is declared before
  // AddHeaderValues adds any value, so the header values come first and the caller's values then
  // line up with `names` one for one.
  BeginBusinessRequest(s, static_cast<int>(names.size()));
  for (const char* n : names) s.AddField(n);
  AddHeaderValues(s);
  return s;
}

// Runs `call`; an error is shown in an error box and gives false.
bool Guarded(const std::function<void()>& call) {
  // Only Error is caught; any other exception goes on to the caller with no box shown.
  try {
    call();
    return true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

// A batch counts as keyed only when it is given and its key is not empty. A null pointer or an
// empty key sends the plain request with no vc_batch_key field.
bool Keyed(const TBatchKey* batch) { return batch && !batch->key.empty(); }

// BeginRequest with the field `vc_batch_key` after `names` when `batch`
// carries a key; the caller adds the key's value last (AddBatchKey).
TPackSection& BeginKeyedRequest(TPack& pack, std::initializer_list<const char*> names, const TBatchKey* batch) {
  TPackSection& s = pack.GetSection(0);
  // For example, SendCashMovement's ten names with a keyed batch declare 11 fields, and without
  // one they declare 10. This count and AddBatchKey must use the same Keyed test, or the number of
  // fields and the number of values would differ.
  BeginBusinessRequest(s, static_cast<int>(names.size()) + (Keyed(batch) ? 1 : 0));
  for (const char* n : names) s.AddField(n);
  if (Keyed(batch)) s.AddField("vc_batch_key");
  AddHeaderValues(s);
  return s;
}
void AddBatchKey(TPackSection& s, const TBatchKey* batch) {
  // This must be the last value added, to match vc_batch_key's place after all of `names`.
  if (Keyed(batch)) s.AddValue(batch->key);
}
// Reads the repeat mark of a keyed reply.
void ReadRepeated(TUnpack& reply, TBatchKey* batch) {
  // A batch that is given but has an empty key is still read here.
  if (!batch) return;
  TUnpackSection& r = reply.GetSection(0);
  // The mark is always assigned. It is true only when the reply has the field, at least one row,
  // and the text is exactly "1", so a reused TBatchKey never keeps an earlier mark.
  batch->repeated = r.HasField("c_repeated") && r.RowCount() > 0 &&
                    r.FieldByName(std::string("c_repeated")).AsString() == "1";
}

// The common ending of the project calls: the project list is read again
// on its next use.
void ProjectsChanged() { ProjectargS().Loaded = false; }

}  // namespace

bool AdjustGroupStock(std::int32_t businDate, std::int32_t project, std::int32_t workgroup,
                      const std::string& exchangeType, const std::string& stockCode, std::int32_t businFlag,
                      double balance, const std::string& summary, double amount, const std::string& bs) {
  // The amount test is exact here. For example, balance 0.0004 with amount 0 sends nothing and
  // returns true, but any nonzero amount is sent. AdjustProjectStock uses a tolerance instead.
  if (std::fabs(balance) < 0.001 && amount == 0) return true;
  return Guarded([&] {
    TPack pack;
    TPackSection& s = BeginRequest(pack, {"l_busin_date", "l_project_id", "l_workgroup_id", "c_exchange_type",
                                          "vc_stock_code", "l_busin_flag", "en_balance", "vc_summary", "l_amount",
                                          "c_bs"});
    // Values follow the order of the names above; changing one list without the other would shift
    // every later value into the wrong field.
    s.AddValue(businDate);
    s.AddValue(project);
    s.AddValue(workgroup);
    s.AddValue(exchangeType);
    s.AddValue(stockCode);
    s.AddValue(businFlag);
    s.AddValue(balance, 2);
    s.AddValue(summary);
    s.AddValue(amount, 2);
    s.AddValue(bs);
    CallBusiness(6348, pack);
    // Refresh runs only when CallBusiness returned without throwing, so a failed booking leaves
    // the shared workgroup unrefreshed.
    Workgroup().Refresh();
  });
}

bool AdjustHolderStock(std::int32_t businDate, std::int32_t project, std::int32_t workgroup,
                       const std::string& exchangeType, const std::string& stockCode, const std::string& holder,
                       const std::string& seat, std::int32_t businFlag, double balance, const std::string& summary,
                       double amount, const std::string& bs) {
  if (std::fabs(balance) < 0.001 && amount == 0) return true;
  return Guarded([&] {
    TPack pack;
    TPackSection& s = BeginRequest(pack, {"l_busin_date", "l_project_id", "l_workgroup_id", "vc_stockholder_id",
                                          "c_exchange_type", "vc_stock_code", "vc_seat_no", "l_busin_flag",
                                          "en_balance", "vc_summary", "l_amount", "c_bs"});
    s.AddValue(businDate);
    s.AddValue(project);
    s.AddValue(workgroup);
    // The holder goes before the exchange type to match vc_stockholder_id's place among the names,
    // not the parameter order.
    s.AddValue(holder);
    s.AddValue(exchangeType);
    s.AddValue(stockCode);
    s.AddValue(seat);
    s.AddValue(businFlag);
    s.AddValue(balance, 2);
    s.AddValue(summary);
    s.AddValue(amount, 2);
    s.AddValue(bs);
    CallBusiness(6349, pack);
    Workgroup().Refresh();
  });
}

bool ModifyGroupStock(std::int32_t project, std::int32_t workgroup, const std::string& holder,
                      const std::string& stockCode, const std::string& exchangeType, const std::string& seat,
                      const std::string& shareOut, double amount, double stockBalance, double profit,
                      const std::string& summary, double invest, double investProfit, char32_t bs,
                      std::string& serialNo, TBatchKey* batch) {
  return Guarded([&] {
    TPack pack;
    TPackSection& s =
        BeginKeyedRequest(pack, {"l_project_id", "l_workgroup_id", "vc_stockholder_id", "vc_stock_code",
                                 "c_exchange_type", "vc_seat_no", "c_shareout", "l_amount", "en_stock_bala",
                                 "en_profit", "vc_summary", "en_invest", "en_inv_profit", "c_bs"},
                          batch);
    s.AddValue(project);
    s.AddValue(workgroup);
    s.AddValue(holder);
    s.AddValue(stockCode);
    s.AddValue(exchangeType);
    s.AddValue(seat);
    s.AddValue(shareOut);
    s.AddGeneral(amount);
    s.AddGeneral(stockBalance);
    s.AddGeneral(profit);
    s.AddValue(summary);
    s.AddGeneral(invest);
    s.AddGeneral(investProfit);
    s.AddChar(bs);
    // The batch key is added after `bs`, matching BeginKeyedRequest's placement of vc_batch_key.
    AddBatchKey(s, batch);
    auto reply = CallBusiness(6309, pack);
    // serialNo is written only after the call succeeds; on any failure it keeps the caller's
    // value.
    serialNo = reply->GetSection(0).FieldByName(std::string("l_serial_no")).AsString();
    ReadRepeated(*reply, batch);
  });
}

bool TransferProjectStock(std::int32_t sourceProject, std::int32_t destProject, std::int32_t workgroup,
                          const std::string& stockCode, const std::string& exchangeType, const std::string& shareOut,
                          std::int32_t amount, double stockBalance, double profit, const std::string& summary,
                          const std::string& holder) {
  return Guarded([&] {
    TPack pack;
    TPackSection& s = BeginRequest(pack, {"l_sproject_id", "l_dproject_id", "l_workgroup_id", "vc_stock_code",
                                          "c_exchange_type", "c_shareout", "l_amount", "en_stock_bala", "en_profit",
                                          "vc_summary", "vc_stockholder_id"});
    s.AddValue(sourceProject);
    s.AddValue(destProject);
    s.AddValue(workgroup);
    s.AddValue(stockCode);
    s.AddValue(exchangeType);
    s.AddValue(shareOut);
    // Here the amount is an integer sent without a precision argument, unlike the double amounts
    // of the adjustment calls.
    s.AddValue(amount);
    s.AddGeneral(stockBalance);
    s.AddGeneral(profit);
    s.AddValue(summary);
    s.AddValue(holder);
    CallBusiness(6310, pack);
  });
}

bool MoveWorkgroupProject(std::int32_t sourceProject, std::int32_t destProject, std::int32_t workgroup,
                          std::int32_t date) {
  return Guarded([&] {
    TPack pack;
    TPackSection& s = BeginRequest(pack, {"l_source_project_id", "l_dest_project_id", "l_workgroup_id", "l_date"});
    s.AddValue(sourceProject);
    s.AddValue(destProject);
    s.AddValue(workgroup);
    s.AddValue(date);
    CallBusiness(6344, pack);
  });
}

bool InterestWithAccumulation(std::int32_t project, std::int32_t workgroup, std::int32_t insertShow,
                              const std::string& remark, double& interest, double& accumulation) {
  // interest is zeroed before the guard, so a failed call leaves 0 in it, while accumulation keeps
  // whatever the caller passed in.
  interest = 0;
  return Guarded([&] {
    TPack pack;
    TPackSection& s = BeginRequest(pack, {"l_project_id", "l_workgroup_id", "l_insert_show", "vc_remark",
                                          "l_jx_date", "en_interest_balance", "error_info"});
    s.AddValue(project);
    s.AddValue(workgroup);
    s.AddValue(insertShow);
    s.AddValue(remark);
    // l_jx_date, en_interest_balance and error_info go out as 0, 0 and an empty string; the
    // results are taken from the reply.
    s.AddValue(0);
    s.AddValue(0);
    s.AddValue("");
    auto reply = CallBusiness(6345, pack);
    TUnpackSection& r = reply->GetSection(0);
    interest = r.FieldByName(std::string("en_interest_balance")).AsFloat();
    // en_lxjs is read from the reply even though the request did not declare it.
    accumulation = r.FieldByName(std::string("en_lxjs")).AsFloat();
  });
}

bool WorkgroupInterest(std::int32_t project, std::int32_t workgroup, std::int32_t insertShow,
                       const std::string& remark, double& interest) {
  interest = 0;
  return Guarded([&] {
    TPack pack;
    TPackSection& s = BeginRequest(pack, {"l_project_id", "l_workgroup_id", "l_insert_show", "vc_remark",
                                          "en_interest_balance", "error_info"});
    s.AddValue(project);
    s.AddValue(workgroup);
    s.AddValue(insertShow);
    s.AddValue(remark);
    s.AddValue(0);
    s.AddValue("");
    auto reply = CallBusiness(6346, pack);
    interest = reply->GetSection(0).FieldByName(std::string("en_interest_balance")).AsFloat();
  });
}

namespace {

// Both BookCashMovement forms use this. It returns the reply so each form can read its own answer
// fields, and an Error from CallBusiness passes up to their Guarded.
std::unique_ptr<TUnpack> SendCashMovement(std::int32_t project, std::int32_t workgroup, const std::string& contract,
                                          const std::string& remark, std::int32_t businFlag,
                                          std::int32_t businessDate, TCurrency amount, std::int32_t insertFlag,
                                          const TBatchKey* batch = nullptr) {
  TPack pack;
  TPackSection& s = BeginKeyedRequest(pack, {"l_business_date", "l_project_id", "vc_contract_id", "l_workgroup_id",
                                             "l_busin_flag", "en_occur_balance", "l_order", "l_insert_flag",
                                             "vc_remark", "error_info"},
                                      batch);
  s.AddValue(businessDate);
  s.AddValue(project);
  s.AddValue(contract);
  s.AddValue(workgroup);
  s.AddValue(businFlag);
  // Converts the fixed-point amount. For example, 1234567 ten-thousandths becomes 123.4567, which
  // AddValue receives with precision 2.
  s.AddValue(static_cast<double>(amount) / static_cast<double>(kCurrencyScale), 2);
  // l_order is always sent as 0 and error_info as an empty string.
  s.AddValue(0);
  s.AddValue(insertFlag);
  s.AddValue(remark);
  s.AddValue("");
  AddBatchKey(s, batch);
  return CallBusiness(6356, pack);
}

}  // namespace

bool BookCashMovement(std::int32_t project, std::int32_t workgroup, const std::string& contract,
                      const std::string& remark, std::int32_t businFlag, std::int32_t businessDate, TCurrency amount,
                      std::int32_t insertFlag, TBatchKey* batch) {
  return Guarded([&] {
    auto reply = SendCashMovement(project, workgroup, contract, remark, businFlag, businessDate, amount, insertFlag,
                                  batch);
    ReadRepeated(*reply, batch);
  });
}

bool BookCashMovement(std::int32_t project, std::int32_t workgroup, const std::string& contract,
                      const std::string& remark, std::int32_t businFlag, std::int32_t businessDate, TCurrency amount,
                      std::int32_t insertFlag, std::int32_t& serialNo) {
  return Guarded([&] {
    // No batch is passed, so this form never sends vc_batch_key.
    auto reply = SendCashMovement(project, workgroup, contract, remark, businFlag, businessDate, amount, insertFlag);
    TUnpackSection& r = reply->GetSection(0);
    // A reply with no l_serial_no field or no rows gives 0 rather than an error.
    serialNo = r.HasField("l_serial_no") && r.RowCount() > 0
                   ? static_cast<std::int32_t>(r.FieldByName(std::string("l_serial_no")).AsInteger())
                   : 0;
  });
}

bool BookCashLines(const std::vector<TCashLine>& lines, std::vector<std::int32_t>* serials) {
  // serials is cleared before the empty check and the guard, so an empty list or a failed call
  // never leaves old serials in it.
  if (serials) serials->clear();
  if (lines.empty()) return true;
  return Guarded([&] {
    TPack pack;
    TPackSection& s = pack.GetSection(0);
    const char* names[] = {"version",      "l_op_code",      "vc_op_password",   "l_station_no", "l_project_id",
                           "l_workgroup_id", "l_busin_flag", "en_occur_balance", "vc_remark"};
    // This declares nine fields and one row per line, without BeginBusinessRequest. The first four
    // names take the values AddHeaderValues adds at the start of each row. For example, 3 lines
    // give 3 rows of 4 header values and 5 line values each.
    s.SetRange(static_cast<int>(std::size(names)), static_cast<int>(lines.size()));
    for (const char* n : names) s.AddField(n);
    for (const TCashLine& line : lines) {
      AddHeaderValues(s);
      s.AddValue(line.project);
      s.AddValue(line.workgroup);
      s.AddValue(line.businFlag);
      s.AddValue(static_cast<double>(line.amount) / static_cast<double>(kCurrencyScale), 2);
      s.AddValue(line.remark);
    }
    auto reply = CallBusiness(6368, pack);
    // Without serials, the reply is ignored once the call has succeeded.
    if (!serials) return;
    TUnpackSection& r = reply->GetSection(0);
    // A reply with no l_serial_no leaves serials empty and still returns true.
    if (!r.HasField("l_serial_no")) return;
    // Each reply row adds one serial, in reply order.
    for (r.First(); !r.Eof(); r.Next())
      serials->push_back(static_cast<std::int32_t>(r.FieldByName(std::string("l_serial_no")).AsInteger()));
  });
}

namespace {

// The number in `text` (blanks around it allowed); raises Error naming
// `what` otherwise.
double NumberArgument(const std::string& text, const char* what) {
  // An empty optional means the text did not parse; a parsed value that is infinite or NaN is
  // refused in the same way.
  auto v = ParseDouble(text);
  if (!v || !std::isfinite(*v)) throw Error(std::string(what) + "[" + text + "]不是有效数字");
  return *v;
}

std::int64_t IntegerArgument(const std::string& text, const char* what) {
  auto v = ParseInteger(text);
  if (!v) throw Error(std::string(what) + "[" + text + "]不是有效数字");
  return *v;
}

}  // namespace

std::string WorkgroupCashFreezeSql(const std::string& workgroup, const std::string& amount,
                                   const std::string& direction, const std::string& expireDate,
                                   const std::string& remark, std::int32_t opCode, std::int32_t today) {
  // The arguments are checked in this order, so the first bad one raises and the later ones are
  // not parsed; the message names that argument.
  const std::int64_t group = IntegerArgument(workgroup, "资金账号");
  const double money = NumberArgument(amount, "金额");
  const std::int64_t expiry = IntegerArgument(expireDate, "到期日期");
  // direction is compared exactly: only "1" gives true, and any other string, such as "" or " 1",
  // gives false.
  return WorkgroupCashFreezeBatch(group, money, direction == "1", expiry, remark, opCode, today);
}

bool FreezeWorkgroupCash(const std::string& workgroup, const std::string& amount, const std::string& direction,
                         const std::string& expireDate, const std::string& remark) {
  // The empty-amount check runs before the guard and shows its own message instead of a parse
  // error.
  if (amount.empty()) {
    ShowErrorBox("金额不能为空！");
    return false;
  }
  return Guarded([&] {
    // The operator code and today's date are taken at the moment of the call.
    DirectStatement(WorkgroupCashFreezeSql(workgroup, amount, direction, expireDate, remark, Context().OpCode,
                                           TodayInt()));
  });
}

bool AdjustProjectStock(std::int32_t businDate, std::int32_t project, const std::string& exchangeType,
                        const std::string& stockCode, std::int32_t businFlag, double balance,
                        const std::string& summary, double amount, const std::string& bs) {
  // Unlike the workgroup adjustments, the amount has a tolerance here: balance 0 with amount
  // 0.0005 sends nothing and returns true.
  if (std::fabs(balance) < 0.001 && std::fabs(amount) <= 0.001) return true;
  return Guarded([&] {
    TPack pack;
    TPackSection& s = BeginRequest(pack, {"l_busin_date", "l_project_id", "c_exchange_type", "vc_stock_code",
                                          "l_busin_flag", "en_balance", "vc_summary", "l_amount", "c_bs"});
    s.AddValue(businDate);
    s.AddValue(project);
    s.AddValue(exchangeType);
    s.AddValue(stockCode);
    s.AddValue(businFlag);
    s.AddValue(balance, 2);
    s.AddValue(summary);
    s.AddValue(amount, 2);
    s.AddValue(bs);
    CallBusiness(6347, pack);
    // The project list is marked only when the call succeeded.
    ProjectsChanged();
  });
}

bool BailFreeze(std::int32_t project, std::int32_t workgroup, std::int32_t businFlag, std::int32_t expireDate,
                const std::string& remark, double bailBalance, TBatchKey* batch) {
  return Guarded([&] {
    TPack pack;
    TPackSection& s = BeginKeyedRequest(pack, {"l_project_id", "l_workgroup_id", "l_busin_flag", "l_expire_date",
                                               "en_bail_balance", "vc_remark", "l_serial_no", "error_info"},
                                        batch);
    s.AddValue(project);
    s.AddValue(workgroup);
    s.AddValue(businFlag);
    s.AddValue(expireDate);
    s.AddValue(bailBalance, 2);
    s.AddValue(remark);
    // l_serial_no and error_info are both sent as 0.
    s.AddValue(0);
    s.AddValue(0);
    AddBatchKey(s, batch);
    auto reply = CallBusiness(6306, pack);
    ReadRepeated(*reply, batch);
    // This comes after the repeat mark is read and runs only on success.
    ProjectsChanged();
  });
}

bool CancelBail(std::int32_t date, std::int32_t serialNo) {
  return Guarded([&] {
    TPack pack;
    TPackSection& s = BeginRequest(pack, {"l_old_date", "l_old_serialno", "en_cancel_balance", "vc_remark",
                                          "error_info"});
    s.AddValue(date);
    s.AddValue(serialNo);
    // en_cancel_balance is sent as 0 with precision 2, vc_remark as empty, and error_info as 0.
    s.AddValue(0.0, 2);
    s.AddValue("");
    s.AddValue(0);
    CallBusiness(6307, pack);
    ProjectsChanged();
  });
}

}  // namespace lum
