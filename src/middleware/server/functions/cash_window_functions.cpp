// Functions of the cash windows: 5175 regenerates the current day's asset
// group figures after the internal transfer batches.
#include <string>

#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "middleware/server/functions/books.h"
#include "middleware/server/functions/business_functions.h"

namespace lum::mw {
namespace {

using mwdb::Cur;
using mwdb::Transaction;

// 5175: replaces every row of the current-day asset group table by each
// asset group's sums of its member accounts' cash and asset figures (a
// group without members gets zeros). Needs only the sign-on; reads no
// header; answers nothing. Writes neither the history table (whose rows mark
// a group initialised) nor the books. Guarantee: all rows replaced in one
// transaction, or none. It closes a batch run of the internal transfer: a
// review grant kept for the run's lines ends here, whatever the outcome.
Reply AssetGroupAssets(CallContext& call, TUnpackSection&) {
  if (call.review != nullptr) call.review->EndBatch();
  static const char* const kFigures[] = {"en_current_balance", "en_frozen_balance", "en_unfrozen_balance",
                                         "en_stock_asset",     "en_bond_asset",     "en_fund_asset",
                                         "en_other_asset",     "en_net_asset"};
  std::string columns = "l_assetgroup_id";
  std::string sums = "i.l_assetgroup_id";
  for (const char* figure : kFigures) {
    columns += std::string(", ") + figure;
    sums += std::string(", coalesce(sum(g.") + figure + "), 0)";
  }
  Transaction tx(call.db);
  books::LockSettings(call.db);  // a second run side by side replaces the rows after this one
  mwdb::Exec(call.db, "delete from " + Cur("assetgroupasset"));
  mwdb::Exec(call.db, "insert into " + Cur("assetgroupasset") + " (" + columns + ") select " + sums + " from " +
                          Cur("assetgroupinfo") + " i left join " + Cur("assetgroupmember") +
                          " m on m.l_assetgroup_id = i.l_assetgroup_id left join " + Cur("groupasset") +
                          " g on g.l_workgroup_id = m.l_workgroup_id group by i.l_assetgroup_id");
  tx.Commit();
  return {0, EncodeEmpty()};
}

}  // namespace

void RegisterCashWindowFunctions(Server& server) { server.Register(5175, AssetGroupAssets); }

}  // namespace lum::mw
