// The fund-holder list of an account for an open-ended fund: the account's
// fund accounts with the fund company and the stock holder each belongs
// to, as the windows that book on fund accounts show and resolve them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lum {

// The fund-holder query of `account` in `project` for the fund `stockCode`;
// the code goes through the quoting routine (raises Error when it cannot).
std::string FundHoldersSql(std::int32_t project, std::int32_t account, const std::string& stockCode);

// The rows "fund account|company name|stock holder".
class TFundHolderList {
 public:
  void Clear() { rows_.clear(); }
  void Add(const std::string& fundAccount, const std::string& company, const std::string& holder);
  // Replaces the rows by the query's answer through the middleware;
  // raises Error on failure (the list is left empty).
  void Load(std::int32_t project, std::int32_t account, const std::string& stockCode);
  const std::vector<std::string>& Rows() const { return rows_; }
  // The holder column ("股东帐号") or the fund-account column ("基金帐号").
  std::vector<std::string> Values(bool fundAccounts) const;
  // The stock holder of the first row whose fund account is `fundAccount`;
  // "" when there is none.
  std::string HolderOf(const std::string& fundAccount) const;

 private:
  std::vector<std::string> rows_;
};

}  // namespace lum
