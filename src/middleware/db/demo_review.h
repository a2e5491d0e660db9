// The demo's open-fund money waiting for the supervisor: the business flags
// of open-fund money, the day's deliveries with their auxiliary currents,
// and fund orders whose money is still to be confirmed.
#pragma once
#include "middleware/db/sql.h"

namespace lum::mwdb {

// Adds them to a demo whose books and business date are written. Runs
// inside the generator's transaction.
void GenerateOpenFundMoney(Conn* db);

}  // namespace lum::mwdb
