// The branch counter stand-in's answers: the cash journal (404) and the
// available cash (405, 1508) of one account, as request packets and as the
// gateway's text lines ("R||404|...", "R||405|..."). The books are read from
// the middleware's database (read-only); the counter's own movements of the
// day, which the back office has not booked yet, come from a file of its own.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "middleware/db/sql.h"
#include "protocol/packet.h"

namespace lum::counter {

// One movement only the counter knows of.
struct Movement {
  std::int64_t account = 0;
  std::int32_t date = 0;  // 0: every business date
  std::int32_t time = 0;  // HHMMSS
  std::int32_t flag = 0;
  double amount = 0;
  std::string stockCode, stockName, summary;
};

// The file of counter-only movements inside the counter's folder.
inline constexpr const char* kMovementsFile = "counter_movements.txt";

// Reads a movements file: one movement a line, "|"-separated fields
// account|date|time|flag|amount|stock code|stock name|summary; blank lines
// and lines starting with "#" are skipped. Raises lum::Error naming the line
// of a malformed entry or a file that cannot be read.
std::vector<Movement> LoadMovements(const std::string& path);
// Writes the demo's movements for `account`: -5,000.00 of cash, and a
// security purchase (with a stock code) and a 6010 movement that cancel out,
// all on every business date. Raises lum::Error when the file cannot be
// written.
void WriteDemoMovements(const std::string& path, std::int64_t account);

// An answer to a request packet: status (0, -60 past the last page, 1
// refused) and the reply packet.
struct PacketAnswer {
  std::int32_t status = 0;
  std::string payload;
};

// "12,345.67": two decimals with thousands separators.
std::string WithSeparators(double amount);

class CounterBooks {
 public:
  // `db` stays owned by the caller and is only read.
  CounterBooks(mwdb::Conn* db, std::vector<Movement> movements);

  // Function 404, 405 or 1508 as a packet: the account by "fund_account"
  // (its vc_client_no) and "password". Journal pages of "request_num" rows
  // (100 when missing) from "position_str".
  PacketAnswer Packet(std::int32_t function, TUnpackSection& request);
  // A gateway text line; the answer is "@"-separated records ending in
  // "over". The account by guest number (field 5) and l_depgroup_id (6),
  // the password in field 7.
  std::string Line(const std::string& request);

 private:
  struct Account {
    std::int64_t id = 0;
    std::string guestNo, storedPassword;
  };
  struct Row {
    std::int32_t date = 0, time = 0, flag = 0;
    double amount = 0, balance = 0;
    std::string stockCode, stockName, summary;
  };
  std::optional<Account> FindByClient(const std::string& clientNo);
  std::optional<Account> FindByGuest(const std::string& guestNo, const std::string& depgroup);
  static bool PasswordMatches(const Account& account, const std::string& password);
  // The account's available cash at the counter.
  double Available(const Account& account);
  // The day's journal, in time order, with the balance after each row.
  std::vector<Row> Journal(const Account& account);
  std::int32_t BusinessDate();

  mwdb::Conn* db_;
  std::vector<Movement> movements_;
};

}  // namespace lum::counter
