/*
 * Loads an account's fund holders as strings of the form "fund account|company|holder" and reads
 * columns back out by splitting on '|'. Load clears the list, runs the query through DirectQuery
 * and appends each answer row through Add. Values and HolderOf re-parse every row on each call.
 */
#include "module/windows/common/fund_holders.h"

#include "module/server/exchange.h"
#include "module/server/sql.h"
#include "sqltexts/common_texts.h"

namespace lum {
namespace {

// The part `index` (0-2) of a "a|b|c" row.
std::string Part(const std::string& row, int index) {
  std::size_t start = 0;
  // Skips index bars. For Part("F1|Co|H9", 2), start moves to 3 and then to 6, no bar follows, and
  // "H9" is returned; when a bar is missing, for example Part("F1", 1), the result is "".
  for (int i = 0; i < index; ++i) {
    const std::size_t bar = row.find('|', start);
    if (bar == std::string::npos) return {};
    start = bar + 1;
  }
  const std::size_t end = row.find('|', start);
  return row.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

std::string FundHoldersSql(std::int32_t project, std::int32_t account, const std::string& stockCode) {
  return FundHoldersQuery(project, account, stockCode);
}

void TFundHolderList::Add(const std::string& fundAccount, const std::string& company, const std::string& holder) {
  rows_.push_back(fundAccount + "|" + company + "|" + holder);
}

void TFundHolderList::Load(std::int32_t project, std::int32_t account, const std::string& stockCode) {
  // Cleared before the query, so a failing query leaves the list empty.
  rows_.clear();
  auto reply = DirectQuery(FundHoldersSql(project, account, stockCode));
  // Only the reply's first section is read.
  TUnpackSection& rows = reply->GetSection(0);
  for (rows.First(); !rows.Eof(); rows.Next())
    Add(rows.FieldByName("vc_fundholder_id").AsString(), rows.FieldByName("vc_company_name").AsString(),
        rows.FieldByName("vc_stockholder_id").AsString());
}

std::vector<std::string> TFundHolderList::Values(bool fundAccounts) const {
  std::vector<std::string> out;
  for (const auto& row : rows_) out.push_back(Part(row, fundAccounts ? 0 : 2));
  return out;
}

std::string TFundHolderList::HolderOf(const std::string& fundAccount) const {
  // The first matching row wins; later duplicates of the same fund account are never reached.
  for (const auto& row : rows_)
    if (Part(row, 0) == fundAccount) return Part(row, 2);
  return {};
}

}  // namespace lum
