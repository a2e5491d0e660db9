// The rules of the internal transfer window's spreadsheet batches that do
// not depend on widgets: where the header cells are, and which bookings a
// row gives by its kind and amount.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lum {

// The two batches: "批量划出" (out) and "批量划入" (in, with the branch
// balance column "YYBYE").
enum class TNZBatch { Out, In };

// The header cells found: the header row and the column of each name (0
// when missing).
struct TNZHeader {
  int row = 0;
  int zjzh = 0;
  int yhzh = 0;
  int hkje = 0;
  int hkfs = 0;
  int yybye = 0;
  // Whether every column the batch needs was found.
  bool Complete(TNZBatch batch) const;
};

// Looks for the header cells in rows 1-10 and columns 1-15, each cell
// trimmed and upper-cased; `cell(row, column)` gives a cell's text. The
// header row is the row of "ZJZH".
TNZHeader FindNZHeader(const std::function<std::string(int, int)>& cell);

// The message of a missing header.
std::string NZHeaderMissing(TNZBatch batch);

// One booking of a row: on the branch account (the "ZJZH" customer) or the
// bank account ("YHZH"), the flag, the remark and the amount (above 0).
struct TNZLeg {
  bool branch = true;
  std::int32_t flag = 0;
  std::string remark;
  double amount = 0;
  bool operator==(const TNZLeg&) const = default;
};

// The column of a row's amount by its kind ("HKFS"): "HKJE" for the kind
// "3" (out) or "3" and "6" (in), "YYBYE" for "4" and "5" (in); 0 for a
// kind that books nothing.
int NZAmountColumn(TNZBatch batch, const std::string& kind, const TNZHeader& header);

// The bookings of a row in order, from its kind and the amount A of its
// column. A above 0.001 takes cash out of the account booked with 20311
// and puts it into the one booked with 20310; below -0.001 the flags swap
// and |A| moves the other way. An amount between -0.001 and 0.001, or a
// kind that books nothing, gives no leg.
std::vector<TNZLeg> NZRowLegs(TNZBatch batch, const std::string& kind, double amount);

// The number of a cell; nullopt for a cell that is no number or holds a
// control character (byte 0x01 and the like).
std::optional<double> NZAmount(const std::string& text);

}  // namespace lum
