// The branch counter queries of the fund freezing window: the account's cash
// journal of given days (counter function 404) and its available cash (405,
// or 1508 for a "G" account), as direct packets routed to the branch when
// the system-wide switch (3, 13) is on, else as text lines through the
// gateway. They fill BranchDiff (the sum of the counted movements) and
// BranchBalance (the balance after the last one, or the available cash).
// A failure is shown ("同步流水:" or "取资金信息错:" + text) and reported as
// false; the caller never blocks the operator's own booking on it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sqltexts/cash_texts.h"

namespace lum {

// One journal page as read: its records (counted and skipped), the paging
// position after it (the one asked when it moved none), and whether the
// counter had no more rows (-60).
struct TJournalPage {
  int records = 0;
  std::string position;
  bool end = false;
};
// Asks pages of `fetch`, from an empty position, until one ends the journal
// (-60, "EOF", fewer than 100 records, or `onePage`). Raises Error
// "分页位置未变化" when a full page leaves the position where it was asked,
// "分页过多" after 1,000 pages.
void WalkJournalPages(bool onePage, const std::function<TJournalPage(std::string position)>& fetch);


// A gateway amount reduced to digits, sign, point and exponent, as a number
// rounded to three decimals (0 when nothing is left).
double GatewayAmount(const std::string& text);
// The digits of a text ("2025-01-10" -> 20250110), 0 without any.
std::int64_t DigitsOf(const std::string& text);

class TBranchCounter {
 public:
  // The journal of `account` for every day in [first, last]; one line per
  // counted movement is appended to `lines` (cleared first):
  // date|project|account|account caption|amount|balance.
  bool QueryJournal(std::int32_t account, std::int32_t first, std::int32_t last, std::vector<std::string>& lines);
  // The available cash of `account` at its branch.
  bool QueryFund(std::int32_t account);

  double BranchDiff = 0;
  double BranchBalance = 0;
  // Called before each gateway page (the window lets its messages run).
  std::function<void()> Pump;

 private:
  struct Target;
  Target Prepare(std::int32_t account, const char* context);
  void JournalPackets(const Target& t, std::int32_t first, std::vector<std::string>& lines);
  void JournalLines(const Target& t, std::int32_t first, std::int32_t last, std::vector<std::string>& lines);
  void FundPacket(const Target& t);
  void FundLine(const Target& t);
};

// Direct packets (true) or gateway lines: the system-wide switch (3, 13).
bool CounterUsesPackets();

}  // namespace lum
