// The corrections of stored end-of-day figures on the project-year and the
// asset-group summaries. Both skip the call (and succeed) when the
// difference is negligible, as the project-level correction does, and show
// any failure in an error box with its text.
#pragma once
#include <cstdint>
#include <string>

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

}  // namespace lum
