// The corrections of stored end-of-day figures on the project-year and the
// asset-group summaries. Both skip the call (and succeed) when the
// difference is negligible, as the project-level correction does, and show
// any failure in an error box with its text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lum {

// 6358: adjusts a security's stored figure of a project's year summary.
// Sends nothing (and returns true) when |balance| < 0.001 and
// |amount| <= 0.001.
bool AdjustProjectYearStock(std::int32_t businDate, std::int32_t project, const std::string& exchangeType,
                            const std::string& stockCode, std::int32_t businFlag, double balance,
                            const std::string& summary, double amount, const std::string& bs);

// 6360: the same on an asset group's summary, sent through TFuncBase; the
// same guard.
bool AdjustAssetGroupStock(std::int32_t businDate, std::int32_t assetGroup, const std::string& exchangeType,
                           const std::string& stockCode, std::int32_t businFlag, double balance,
                           const std::string& summary, double amount, const std::string& bs);

// --- first-buy dates of a project's or an account's securities ---
// Every call carries l_menu_id (the host context's MenuNo) and the action;
// a failure is shown in an error box (OK) and gives false.

// One row of a first-buy query: the security (action 0) or the date
// (action 1, in `firstBuyDate`).
struct TFirstBuyRow {
  std::string stockCode;
  std::string stockName;
  std::string firstBuyDate;
};

// 6364 (project) and 6366 (account), sent directly: action 0 lists the
// securities, action 1 reads the date of one.
bool QueryProjectFirstBuy(std::int32_t action, std::int32_t project, const std::string& exchangeType,
                          const std::string& stockCode, std::vector<TFirstBuyRow>& rows);
bool QueryGroupFirstBuy(std::int32_t action, std::int32_t workgroup, const std::string& exchangeType,
                        const std::string& stockCode, std::vector<TFirstBuyRow>& rows);

// 6365 (project) and 6367 (account), through TFuncBase: action 1 rebuilds
// from the start date `date`, 2 sets the date, 3 resets.
bool UpdateProjectFirstBuy(std::int32_t action, std::int32_t project, const std::string& exchangeType,
                           const std::string& stockCode, const std::string& date);
bool UpdateGroupFirstBuy(std::int32_t action, std::int32_t workgroup, const std::string& exchangeType,
                         const std::string& stockCode, const std::string& date);

}  // namespace lum
