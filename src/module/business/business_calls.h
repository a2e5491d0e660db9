// The module's business calls: the server functions that change positions,
// cash and freezes of an account (workgroup) or a project, and the account
// cash freeze statement. Each call builds one request record (the business
// header, then its own fields in order), sends it over the host connection,
// and on success reads its answer fields and runs its post-step. A failure
// (link error, business error shown as error_info[error_no], unreadable
// answer) is shown in an error box and the call returns false; success
// returns true.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lum {

// A fixed-point currency value with four decimals, as a count of
// ten-thousandths in 64 bits (1 = 0.0001).
using TCurrency = std::int64_t;
inline constexpr TCurrency kCurrencyScale = 10000;

// The key of a batch instruction (one record of an instruction file): sent
// as the request's last field `vc_batch_key` when not empty, so that the
// server books the record once. `repeated` receives whether the server
// answered a repeat of a booking made before (`c_repeated` "1").
struct TBatchKey {
  std::string key;
  bool repeated = false;
};

// --- account calls (operations of the shared workgroup) ---

// 6348: adjusts a security's stored figure of a workgroup in a project.
// Sends nothing (and returns true) when |balance| < 0.001 and amount == 0.
// After success the shared workgroup is refreshed.
bool AdjustGroupStock(std::int32_t businDate, std::int32_t project, std::int32_t workgroup,
                      const std::string& exchangeType, const std::string& stockCode, std::int32_t businFlag,
                      double balance, const std::string& summary, double amount, const std::string& bs);

// 6349: the same adjustment for one stock holder and seat; same guard and
// post-step.
bool AdjustHolderStock(std::int32_t businDate, std::int32_t project, std::int32_t workgroup,
                       const std::string& exchangeType, const std::string& stockCode, const std::string& holder,
                       const std::string& seat, std::int32_t businFlag, double balance, const std::string& summary,
                       double amount, const std::string& bs);

// 6309: modification of a position for one holder and seat; `serialNo`
// receives the answer's l_serial_no as text. `bs` is sent as one character
// (code 0 = none).
bool ModifyGroupStock(std::int32_t project, std::int32_t workgroup, const std::string& holder,
                      const std::string& stockCode, const std::string& exchangeType, const std::string& seat,
                      const std::string& shareOut, double amount, double stockBalance, double profit,
                      const std::string& summary, double invest, double investProfit, char32_t bs,
                      std::string& serialNo, TBatchKey* batch = nullptr);

// 6310: transfer of a position of a workgroup from one project to another.
bool TransferProjectStock(std::int32_t sourceProject, std::int32_t destProject, std::int32_t workgroup,
                          const std::string& stockCode, const std::string& exchangeType, const std::string& shareOut,
                          std::int32_t amount, double stockBalance, double profit, const std::string& summary,
                          const std::string& holder);

// 6344: move of a workgroup from one project to another for one day.
bool MoveWorkgroupProject(std::int32_t sourceProject, std::int32_t destProject, std::int32_t workgroup,
                          std::int32_t date);

// 6345: interest with interest accumulation. `interest` is set to 0 before
// sending; on success it receives en_interest_balance and `accumulation`
// en_lxjs.
bool InterestWithAccumulation(std::int32_t project, std::int32_t workgroup, std::int32_t insertShow,
                              const std::string& remark, double& interest, double& accumulation);

// 6346: interest of a workgroup in a project. `interest` is set to 0 before
// sending and receives en_interest_balance.
bool WorkgroupInterest(std::int32_t project, std::int32_t workgroup, std::int32_t insertShow,
                       const std::string& remark, double& interest);

// 6356: a cash movement; the amount goes out with two decimals. The first
// form reads nothing from the answer but `batch`'s repeat.
bool BookCashMovement(std::int32_t project, std::int32_t workgroup, const std::string& contract,
                      const std::string& remark, std::int32_t businFlag, std::int32_t businessDate, TCurrency amount,
                      std::int32_t insertFlag, TBatchKey* batch = nullptr);
// The second form: `serialNo` receives l_serial_no, 0 when the answer has
// no such field (or no row).
bool BookCashMovement(std::int32_t project, std::int32_t workgroup, const std::string& contract,
                      const std::string& remark, std::int32_t businFlag, std::int32_t businessDate, TCurrency amount,
                      std::int32_t insertFlag, std::int32_t& serialNo);

// One cash line of a transaction (6368), booked as 6356 books one.
struct TCashLine {
  std::int32_t project = 0;
  std::int32_t workgroup = 0;
  std::int32_t businFlag = 0;
  TCurrency amount = 0;
  std::string remark;
  bool operator==(const TCashLine&) const = default;
};

// 6368: cash lines in one transaction, booked in order, all or none. The
// request has one row per line, each with the business header and the line's
// fields (the amount with two decimals); an empty list sends nothing and
// returns true. `serials`, when given, receives the answer's l_serial_no of
// every line in order.
bool BookCashLines(const std::vector<TCashLine>& lines, std::vector<std::int32_t>* serials = nullptr);

// The account cash freeze statement (6901): direction "1" freezes, any
// other value unfreezes. An empty amount shows "金额不能为空！" and sends
// nothing. Workgroup, amount and expiry date must be numbers (else an error
// box, nothing sent); the remark goes through the quoting routine.
bool FreezeWorkgroupCash(const std::string& workgroup, const std::string& amount, const std::string& direction,
                         const std::string& expireDate, const std::string& remark);
// The statement FreezeWorkgroupCash sends for operator `opCode` on `today`.
// Raises Error for a workgroup, amount or expiry date that is not a number.
std::string WorkgroupCashFreezeSql(const std::string& workgroup, const std::string& amount,
                                   const std::string& direction, const std::string& expireDate,
                                   const std::string& remark, std::int32_t opCode, std::int32_t today);

// --- project calls (operations of the shared project list) ---
// After every successful call the project list is marked not loaded.

// 6347: adjusts a security's stored figure at project level. Sends nothing
// (and returns true) when |balance| < 0.001 and |amount| <= 0.001.
bool AdjustProjectStock(std::int32_t businDate, std::int32_t project, const std::string& exchangeType,
                        const std::string& stockCode, std::int32_t businFlag, double balance,
                        const std::string& summary, double amount, const std::string& bs);

// 6306: a bail (freeze) record for a workgroup in a project.
bool BailFreeze(std::int32_t project, std::int32_t workgroup, std::int32_t businFlag, std::int32_t expireDate,
                const std::string& remark, double bailBalance, TBatchKey* batch = nullptr);

// 6307: cancellation of the bail record booked on (date, serial).
bool CancelBail(std::int32_t date, std::int32_t serialNo);

}  // namespace lum
