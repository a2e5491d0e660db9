// The middleware's business functions on the books (docs/ledger.md): cash,
// positions, freezes, interest, and the data checks that compare the levels
// of the books.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "middleware/db/sql.h"
#include "middleware/server/server.h"

namespace lum::mw {

// Registers every business function of this library on `server`.
void RegisterBusinessFunctions(Server& server);
// The three groups RegisterBusinessFunctions is made of.
void RegisterCashFunctions(Server& server);
void RegisterPositionFunctions(Server& server);
void RegisterCheckFunctions(Server& server);
void RegisterReviewFunctions(Server& server);
void RegisterStockFreezeFunctions(Server& server);
void RegisterCashFreezeFunctions(Server& server);
void RegisterPositions2Functions(Server& server);
void RegisterCashWindowFunctions(Server& server);
// Cash lines in one transaction (6368); RegisterCashFunctions registers it.
void RegisterCashLinesFunctions(Server& server);
void RegisterCorrectionsFunctions(Server& server);

// One row of the cash check: the upper level's (project's or account's)
// begin and current balance against the sums over its project-account links.
struct CashCheckRow {
  std::int64_t id = 0;
  std::string name;
  double upperBegin = 0, linkBegin = 0, upperCurrent = 0, linkCurrent = 0;
  bool Differs() const;
};

// One row of the position check: the upper level's begin and current
// quantity against the sums over the holder/seat level.
struct StockCheckRow {
  std::int64_t id = 0;
  std::string name, exchange, code, stockName, bs;
  std::int64_t upperBegin = 0, holderBegin = 0, upperCurrent = 0, holderCurrent = 0;
  bool Differs() const { return upperBegin != holderBegin || upperCurrent != holderCurrent; }
};

// Level 1 = project, 2 = account. `ids` restricts the rows to those ids
// (empty: all). Read-only; the date is the business date (current tables)
// or an archived day (history tables); any other date gives no rows.
std::vector<CashCheckRow> CashCheck(mwdb::Conn* db, int level, std::int32_t date, bool onlyDifferences,
                                    const std::vector<std::int64_t>& ids = {});
std::vector<StockCheckRow> StockCheck(mwdb::Conn* db, int level, std::int32_t date, bool onlyDifferences,
                                      const std::vector<std::int64_t>& ids = {});
// Rebuilds the project (level 1) or account (level 2) position summaries of
// every archived day in [first, last] as sums of the holder/seat level, for
// `ids` only when given. The caller holds the write transaction. Returns
// the number of days rebuilt (0 when the range holds no archived day).
std::size_t Resummarise(mwdb::Conn* db, int level, std::int32_t first, std::int32_t last,
                 const std::vector<std::int64_t>& ids = {});

}  // namespace lum::mw
