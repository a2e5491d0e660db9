// The SQL texts of the position area (catalogue.h says how they are registered).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sqltexts/framing.h"
#include "sqltexts/sql_text.h"

namespace lum {

// ---- project stock adjustment (260)

// The position query: quantity, cost and profit of the position of
// `holder` and `seat` in `stockCode` of the project and account (their
// values as the combos hold them); with `withBs` the buy/sell flag `bs` is
// part of the key. Texts go through the quoting routine; raises Error for a
// text that cannot be quoted.
std::string PositionSql(const std::string& project, const std::string& account, const std::string& stockCode,
                        const std::string& seat, const std::string& holder, bool withBs, const std::string& bs);

// ---- holder transfer (265)

// The holder grid query of one account: each holder with its name, its
// number of positions above 0 and its total quantity over all projects and
// accounts.
std::string HolderGridSql(std::int32_t account);

// ---- project stock freezing (273)

// Quantity, frozen and unfrozen quantity of a position; with `withBs` the
// buy/sell value is part of the key. Texts go through the quoting routine.
std::string StockFreezePositionSql(std::int32_t project, std::int32_t account, const std::string& code,
                                   const std::string& seat, const std::string& holder, bool withBs,
                                   const std::string& bs);
// The bond figures: current, frozen, unfrozen, available and warehoused
// (`l_kn`, 0 for a bond never warehoused) quantity of a position.
std::string BondFiguresSql(std::int32_t project, std::int32_t account, const std::string& code,
                           const std::string& seat, const std::string& holder);

// The parts of a grid's own query (the grid joins them as "select list
// from table where condition").
struct TGridQueryParts {
  std::string table;
  std::vector<std::string> select;
  std::vector<std::string> condition;
};
// The freeze record grid: every stock freeze record of a project or an
// account the operator `opCode` has a right to.
TGridQueryParts StockFreezeRecordQuery(std::int32_t opCode);
// The bond warehouse grid: the warehouse rows (flag 40057) of the projects
// and accounts the operator `opCode` has a right to.
TGridQueryParts BondWarehouseQuery(std::int32_t opCode);
// The text a grid sends for `parts`, as the grid joins them.
std::string GridQueryText(const TGridQueryParts& parts);

// ---- cost-basis modification (287)

// The levels of stored end-of-day figures, each with its history table.
enum class TCBLevel { Project, Group, Holder, Year, AssetGroup };

// The security list of a level tab on `date`: code, name and exchange of
// every security with a row for `key` (project, account, asset group). Not
// for the holder level. The asset group level reads only the asset groups
// the operator `opCode` has a right to.
std::string CBSecurityListSql(TCBLevel level, std::int32_t key, std::int32_t date, std::int32_t opCode);
// The stored figures of `code` for `key` on `date` (with `withBs` the
// buy/sell key `bs` too). Not for the holder level; the asset group level
// as above. Texts go through the quoting routine; raises Error for a text
// that cannot be quoted.
std::string CBStoredValuesSql(TCBLevel level, std::int32_t key, const std::string& code, std::int32_t date,
                              bool withBs, const std::string& bs, std::int32_t opCode);

// The holder level: the securities of the account in the project on the
// day, the holders of one of them, the seats of one holder, the stored
// figures of one holder and seat.
std::string CBHolderSecurityListSql(std::int32_t account, std::int32_t date, std::int32_t project);
std::string CBHolderListSql(std::int32_t account, std::int32_t date, std::int32_t project, const std::string& code);
std::string CBHolderSeatListSql(std::int32_t account, std::int32_t date, std::int32_t project,
                                const std::string& code, const std::string& holder);
std::string CBHolderStoredValuesSql(std::int32_t account, const std::string& code, std::int32_t project,
                                    std::int32_t date, const std::string& seat, const std::string& holder,
                                    bool withBs, const std::string& bs);

// ---- project share adjustment (292)

// The six figures in the order of the set list.
struct TShareFigures {
  double beginInvest = 0;       // en_begin_invest
  double beginShareAmount = 0;  // en_begin_share_amount
  double shareAmount = 0;       // en_share_amount
  double investAdjust = 0;      // en_invest_adjust
  double investAsset = 0;       // en_invest_asset
  double productBonus = 0;      // en_product_bonus_asset
};
// The select list reading the six figures of an asset record
// (AssetRecordQuery of common_texts.h).
std::string ShareInfoColumns();
// The set list writing the six figures (AssetRecordUpdate); numbers through
// the number routine, which raises Error for NaN and infinities.
std::string ShareSetList(const TShareFigures& figures);

// ---- open-fund position adjustment (294)

// The position query of the holder in the project and account; ids through
// the number routine between quotes, texts through the quoting routine.
std::string OpenFundPositionSql(std::int32_t project, std::int32_t account, const std::string& stockCode,
                                const std::string& holder);

}  // namespace lum
