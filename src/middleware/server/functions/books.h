// The ledger operations the business functions are built from: request
// field readers, the refusals, rights and link checks, the operator log,
// and the bookings that move cash, tie cash up and change
// positions on every level of the books at once. Every booking expects the
// caller's write transaction to be open; none commits.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "middleware/db/sql.h"
#include "middleware/server/server.h"

namespace lum::mw::books {

// The "error_no" values of the refusals (docs/ledger.md lists the texts).
enum Refusal : std::int32_t {
  kUnknownProject = 1001,
  kUnknownAccount = 1002,
  kAccountOutsideProject = 1003,
  kNoProjectRight = 1004,
  kNoAccountRight = 1005,
  kNotEnoughHeld = 1006,
  kNotEnoughAvailable = 1007,
  kAlreadyCancelled = 1008,
  kNoSuchRecord = 1009,
  kBadArgument = 1010,
  kUnknownSecurity = 1011,
  kNoHistoryDay = 1012,
  kOutOfRange = 1013,
  kInactive = 1014,
  kBadHolderOrSeat = 1015,
  kUnfreezeBeyondFrozen = 1016,
  kNoCheckRight = 1017,
};

// The bounds of the books: a single amount or price, a single quantity, and
// any balance at any level (the range in which a double holds every cent).
inline constexpr double kMaxAmount = 1e12;
inline constexpr double kMaxQuantity = 1e12;
inline constexpr double kMaxBalance = 9e13;

// Field readers: the value of a request field; raises lum::Error (status 1)
// when the field is missing or not a number, and refuses (kOutOfRange) a
// number out of range: digits beyond 64 bits, a number beyond the doubles
// or below the smallest normal one (1e-320).
std::int64_t Int(TUnpackSection& s, const char* name);
double Num(TUnpackSection& s, const char* name);
// The text of a field. Refuses (kBadArgument, naming the field) a text
// wider than the column it is stored in (TextWidth, in GBK bytes as it
// travels), and one holding a NUL or bytes that are not GBK, so that no
// stored text and no refusal quoting it carries a broken byte.
std::string Text(TUnpackSection& s, const char* name);
// Like Text, but `fallback` when the request lacks the field.
std::string TextOr(TUnpackSection& s, const char* name, const std::string& fallback);
// The declared width, in GBK bytes, of the column a text field of that name
// is stored in; 0 for a field that no function stores (no bound).
std::size_t TextWidth(std::string_view field);
// The buy/sell key of a position: "1" or "2", and "" for an empty text or
// the character code 0 (NUL cannot travel in a token).
std::string BsKey(const std::string& text);
// A quantity: `v` when it is whole, else a kBadArgument refusal naming
// `what`; beyond kMaxQuantity (or not finite) a kOutOfRange refusal.
std::int64_t WholeQuantity(double v, const char* what);
// An amount or price field: its value when finite and at most kMaxAmount in
// magnitude, else a kOutOfRange refusal naming the field.
double Amount(TUnpackSection& s, const char* name);
// Refuses (kOutOfRange) when a money figure of the link, the account, the
// project or the project's branch lies beyond kMaxBalance. Run after the
// booking, inside its transaction, so that the refusal rolls it back.
void CheckLevelBounds(mwdb::Conn* db, std::int64_t project, std::int64_t account);

// Raises BusinessError(number, info).
[[noreturn]] void Refuse(std::int32_t number, const std::string& info);

// The business date ("l_init_date") and the day before it ("l_lastinit_date").
std::int32_t BusinessDate(mwdb::Conn* db);
std::int32_t LastInitDate(mwdb::Conn* db);
// True when the history holds the books of `date`.
bool IsArchivedDay(mwdb::Conn* db, std::int32_t date);

// Refuses an unknown project (kUnknownProject) or one the operator has no
// right to (kNoProjectRight).
void CheckProject(mwdb::Conn* db, std::int32_t op, std::int64_t project);
// Refuses an unknown account (kUnknownAccount) or one the operator has no
// right to (kNoAccountRight).
void CheckAccount(mwdb::Conn* db, std::int32_t op, std::int64_t account);
// Both checks, then refuses when the account has no link row in the
// project (kAccountOutsideProject).
void CheckLink(mwdb::Conn* db, std::int32_t op, std::int64_t project, std::int64_t account);
// Refuses a booking on a project or an account whose status is not '1'
// (kInactive); an id of 0 is not checked.
void CheckActive(mwdb::Conn* db, std::int64_t project, std::int64_t account);
// Refuses (kBadHolderOrSeat) a holder that is not the account's on the
// exchange, and a seat that does not exist on the exchange or is not the
// holder's bound seat when the holder has one. An empty seat is accepted
// only for a holder without a bound seat.
void CheckHolderAndSeat(mwdb::Conn* db, std::int64_t account, const std::string& holder, const std::string& exchange,
                        const std::string& seat);
// The branch of a project, 0 when unknown.
std::int64_t BranchOf(mwdb::Conn* db, std::int64_t project);

// The locks of a write transaction (Conn::LockRows: row locks on
// PostgreSQL, where write transactions run side by side at READ COMMITTED
// and each statement sees what was committed when it began; nothing on
// SQLite, where they take turns). A booking first takes the `systeminfo`
// row's shared lock, which bookings hold side by side and which keeps out
// the writers of derived rows (LockSettings) until every booking under way
// has ended, and then locks, for every link
// (project, account) it books on, the account's `groupasset` row and then
// the link's `projectgroup` row, all accounts before all links, ascending
// keys within each, before it reads anything it decides on (available
// cash, held or frozen quantities, a freeze record's state, a batch key),
// and refuses (kAccountOutsideProject) a link that left its project while
// the booking waited for it.
// Every writer of an account's or a link's figures, positions and freeze
// records holds those locks, so what the booking reads of them stays as
// read until it commits, and a second booking of the same account waits
// for it instead of failing. The project and branch rows, which every
// booking of the branch changes, come after: a booking of one project takes
// them by its own updates, always the project before the branch, at the
// end of its run; a booking of several projects locks them here, projects
// before branches, ascending. One order for all, so that no two bookings
// wait for each other in a circle; a deadlock with some other writer is a
// DbError(Retry) and the request runs again.
// `created`: links the booking makes when they are missing (locked alike
// when they exist, never refused).
void LockLinks(mwdb::Conn* db, std::vector<std::pair<std::int64_t, std::int64_t>> links,
               const std::vector<std::pair<std::int64_t, std::int64_t>>& created = {});
// LockLinks of one link.
void LockLink(mwdb::Conn* db, std::int64_t project, std::int64_t account);
// Locks the one `systeminfo` row: the writers outside the bookings that
// replace derived rows (sums, summaries, first-buy dates, corrected history
// figures) take it before they read, so that they run one after the other
// and, as it waits for the shared lock of every booking under way (and
// keeps new bookings waiting), never beside a booking. It comes first in
// the one order: a writer that also locks links (LockLinks) takes it before
// them, never after (two such writers would each hold the shared lock and
// wait for the other's), and before any project or branch row it changes.
void LockSettings(mwdb::Conn* db);

// Writes one operator-log line (oplog, the day's next serial) for the
// record a function changed. Runs inside the caller's transaction.
void WriteLog(mwdb::Conn* db, std::int32_t op, std::int32_t station, std::int64_t project, std::int64_t account,
              std::int64_t flag, const std::string& detail, const std::string& summary);

// Cash of a project-account link.
struct LinkCash {
  double begin = 0, current = 0, frozen = 0, unfrozen = 0;
  double Available() const { return current - frozen + unfrozen; }
};
LinkCash ReadLink(mwdb::Conn* db, std::int64_t project, std::int64_t account);
// Available cash of the account as a whole (current - frozen + unfrozen of
// groupasset), 0 without a row.
double AccountAvailable(mwdb::Conn* db, std::int64_t account);
// Creates the project-account link with zero balances when it is missing.
void EnsureLink(mwdb::Conn* db, std::int64_t project, std::int64_t account);

// Moves `delta` (rounded to the cent) into the current balance of the link,
// the account, the project and the project's branch, and writes one line of
// today's cash journal `currents` with the balance after it and the
// witnessed reviewer (`l_check_op_code`, 0 for none). Returns the line's
// serial number.
std::int64_t BookCash(mwdb::Conn* db, std::int32_t op, std::int64_t project, std::int64_t account, std::int64_t flag,
                      double delta, const std::string& summary, std::int32_t reviewer = 0);
// The two halves of BookCash, for a booking of several lines that checks
// every line before it draws any serial (a serial drawn and rolled back
// leaves a gap on the backends whose journals draw from a sequence).
// MoveCash moves the balances and refuses (kOutOfRange) a level beyond the
// bounds; JournalCash writes the journal line, with `post` as the balance
// after it (none: the link's balance as it stands), and returns its serial.
void MoveCash(mwdb::Conn* db, std::int64_t project, std::int64_t account, double delta);
std::int64_t JournalCash(mwdb::Conn* db, std::int32_t op, std::int64_t project, std::int64_t account,
                         std::int64_t flag, double delta, std::optional<double> post, const std::string& summary,
                         std::int32_t reviewer = 0);

// The cash flags (20300-20399) that take their amount out of the account:
// the sign of the amount is turned around.
bool IsDecreasingFlag(std::int64_t flag);
// True when the system-wide switch (1, 15) is on: a booking may take the
// balance below zero.
bool NegativeBalanceAllowed(mwdb::Conn* db);
// An expiry that never comes: the bond warehouse, a freeze record without
// one, a booking that lowers a figure for good.
inline constexpr std::int64_t kNever = 99991231;
// Refuses (kNotEnoughAvailable) taking `need` out of the link or out of the
// account as a whole beyond what is available there on the business date or
// on any later day through `until` (the last day the booking takes it: a
// freeze's expiry, kNever for cash that leaves), each day's available cash
// being today's as the daily closes up to it leave it (freeze_days.h): the
// link's with its own freeze records released, the account's with its own
// and its links' records released. The refusal names the first day of the
// least when it is a later one ("d起").
void CheckAvailable(mwdb::Conn* db, std::int64_t project, std::int64_t account, double need,
                    std::int64_t until = kNever);
// The availability rule of every cash booking: a `delta` below zero lowers
// the balance on every day to come, whatever the flag and the sign of the
// amount that gave it, and is refused beyond the least available cash of
// those days (CheckAvailable) unless switch (1, 15) allows.
void CheckCashLeaves(mwdb::Conn* db, std::int64_t project, std::int64_t account, double delta);

// One cash movement of a link under a business flag (the fields of 6356).
struct CashLine {
  std::int64_t project = 0, account = 0, flag = 0;
  double amount = 0;  // as sent, rounded to the cent; the flag gives its direction
  std::string remark;
  std::int32_t reviewer = 0;  // the witnessed reviewer (WitnessedReviewer), 0 for none
};
// The cash line of the request's current row; raises like the field readers
// and refuses an amount out of bounds (kOutOfRange).
CashLine ReadCashLine(TUnpackSection& s);
// Checks a cash line whose link CheckLink accepted already: refuses an
// inactive project or account (kInactive), a flag outside 20300-20399 and an
// amount of 0 (kBadArgument), and applies CheckCashLeaves to the line's net
// effect on the balances as they stand. Returns that net effect (the amount,
// turned around under a decreasing flag).
double CheckCashLine(mwdb::Conn* db, const CashLine& line);
// CheckCashLine, then BookCash. Returns the journal line's serial number.
// Runs inside the caller's write transaction; a refusal leaves the rolling
// back to it.
std::int64_t BookCashLine(mwdb::Conn* db, std::int32_t op, const CashLine& line);

// The reviewer that the remarks of one confirmation's journal lines claim
// ("复核柜员" + code + ":"), admitted by the connection's review grant:
// 0 when no remark claims one. Raises BusinessError (kReviewNotWitnessed,
// review_grant.h) for a claim the grant does not admit; changes nothing.
// Run after a repeated batch key was answered and before anything is booked.
std::int32_t WitnessedReviewer(const CallContext& call, const std::vector<std::string>& remarks);
// After the commit of a booking WitnessedReviewer admitted: the grant is
// used up (or kept for a batch run's further lines).
void ReviewCommitted(const CallContext& call, const std::vector<std::string>& remarks);

// Adds `delta` to en_frozen_balance (`unfrozen` false) or en_unfrozen_balance
// of the link, the account, the project and the branch.
void TieUpCash(mwdb::Conn* db, std::int64_t project, std::int64_t account, bool unfrozen, double delta);

// A position of the holder/seat level.
struct PositionKey {
  std::int64_t project = 0, account = 0;
  std::string holder, seat, exchange, code, bs;
};

// What a position change adds.
struct PositionChange {
  std::int64_t amount = 0;  // l_current_amount
  double invest = 0;        // en_untransfered_invest
  double profit = 0;        // the profit column of the security's type
  double reserve = 0;       // en_reserve (interest tied up)
  double reserve2 = 0;      // en_reserve2 (interest profit)
};

// Stock type and last price of a security; refuses an unknown one
// (kUnknownSecurity).
struct Security {
  std::string type;
  double price = 0;
};
Security FindSecurity(mwdb::Conn* db, const std::string& exchange, const std::string& code);
// Refuses (kUnknownSecurity) an exchange type that `exchangesinfo` lacks.
void CheckExchange(mwdb::Conn* db, const std::string& exchange);
// The profit column of a stock type and the asset column it is valued in.
const char* ProfitColumn(const std::string& stockType);
const char* AssetColumn(const std::string& stockType);

// The quantity a decrease of a position may take: the least enabled
// quantity (current + unfrozen - frozen - presale - sale) over the business
// date and every later day through the last expiry of its freeze records in
// force, as the daily closes will release them (freeze_days.h), the first
// day that least is reached on (the business date when it is today's), and
// the current quantity; zeros without the row.
struct Held {
  std::int64_t current = 0, enabled = 0, enabledDay = 0, today = 0;
  bool exists = false;
};
Held ReadHeld(mwdb::Conn* db, const PositionKey& key);

// Applies `change` to the position (creating it with zeros when missing),
// values the quantity at the last price into the account's and the
// project's asset figures, carries cost and profit into the project, and
// writes one line of today's position journal `stockcurrents`. Returns the
// line's serial number.
std::int64_t ChangePosition(mwdb::Conn* db, std::int32_t op, const PositionKey& key, const PositionChange& change,
                            std::int64_t flag, const std::string& summary);
// The same with the security already read in this transaction.
std::int64_t ChangePosition(mwdb::Conn* db, std::int32_t op, const PositionKey& key, const PositionChange& change,
                            std::int64_t flag, const std::string& summary, const Security& sec);

}  // namespace lum::mw::books
