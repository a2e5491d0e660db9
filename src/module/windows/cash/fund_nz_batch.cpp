/*
 * Implements the batch rules that do not depend on widgets. FindNZHeader locates the header
 * columns through a cell callback and Complete checks them. NZAmountColumn picks the column of a
 * row's amount by its kind, NZAmount parses that cell, and NZRowLegs turns the amount into the
 * row's ordered bookings.
 */
#include "module/windows/cash/fund_nz_batch.h"

#include <QString>
#include <cmath>

#include "host/lumutils.h"
#include "protocol/number.h"

namespace lum {
namespace {

constexpr std::int32_t kDeposit = 20310;
constexpr std::int32_t kWithdrawal = 20311;
constexpr const char* kOut = "批量划转划出";
constexpr const char* kIn = "批量划转划入";

}  // namespace

bool TNZHeader::Complete(TNZBatch batch) const {
  // The out batch books only kind "3", from "HKJE", so it needs no "YYBYE" column.
  return zjzh > 0 && yhzh > 0 && hkje > 0 && hkfs > 0 && (batch == TNZBatch::Out || yybye > 0);
}

TNZHeader FindNZHeader(const std::function<std::string(int, int)>& cell) {
  TNZHeader h;
  for (int r = 1; r <= 10; ++r)
    for (int c = 1; c <= 15; ++c) {
      const std::string text = QString::fromStdString(Trim(cell(r, c))).toUpper().toStdString();
      int* column = text == "ZJZH"    ? &h.zjzh
                    : text == "YHZH"  ? &h.yhzh
                    : text == "HKJE"  ? &h.hkje
                    : text == "HKFS"  ? &h.hkfs
                    : text == "YYBYE" ? &h.yybye
                                      : nullptr;
      // The scan runs row by row and column by column, so each name keeps its first cell. A repeat
      // found later, such as a second "HKJE" in row 5 after one in row 2, is ignored.
      if (column == nullptr || *column > 0) continue;
      *column = c;
      // Only "ZJZH" fixes the header row; the other names may sit in other rows.
      if (column == &h.zjzh) h.row = r;
    }
  return h;
}

std::string NZHeaderMissing(TNZBatch batch) {
  return batch == TNZBatch::Out ? "没有找到列标题ZJZH/YHZH/HKJE/HKFS，请确认Excel文件！"
                                : "没有找到列标题ZJZH/YHZH/HKJE/HKFS/iYYBYECol，请确认Excel文件！";
}

int NZAmountColumn(TNZBatch batch, const std::string& kind, const TNZHeader& header) {
  if (batch == TNZBatch::Out) return kind == "3" ? header.hkje : 0;
  if (kind == "3" || kind == "6") return header.hkje;
  if (kind == "4" || kind == "5") return header.yybye;
  return 0;
}

std::vector<TNZLeg> NZRowLegs(TNZBatch batch, const std::string& kind, double a) {
  const bool below = a < -0.001;
  const bool above = a > 0.001;
  if (!below && !above) return {};
  // Below zero the flags swap and the amount is sent without its sign: the
  // server takes a decreasing flag's amount out of the account, so a kept
  // sign would undo the swap.
  a = std::fabs(a);
  // For example, an in batch with kind "4" and amount -50 is below zero, so the branch leg gets
  // 20310 and the bank leg gets 20311, each for 50.
  const std::int32_t first = above ? kWithdrawal : kDeposit;
  const std::int32_t second = above ? kDeposit : kWithdrawal;
  if (batch == TNZBatch::Out) {
    if (kind != "3") return {};
    return {{true, first, kOut, a}, {false, second, kIn, a}};
  }
  if (kind == "3" || kind == "6") return {{true, first, kIn, a}, {false, second, kOut, a}};
  if (kind == "4") return {{true, first, kOut, a}, {false, second, kIn, a}};
  // Kind "5" books only the bank account, with the second flag.
  if (kind == "5") return {{false, second, kIn, a}};
  return {};
}

std::optional<double> NZAmount(const std::string& text) {
  for (const char ch : text)
    if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t') return std::nullopt;
  return ParseDouble(Trim(text));
}

}  // namespace lum
