/*
 * Maps the module's menu function numbers to the windows they open. Each factory
 * default-constructs one window on the heap and hands it to its caller, which takes it over. The
 * constant table pairs each number with its class name, caption and factory, in ascending number
 * order. FormTable exposes that table as it is, so the host menu built from it keeps the same
 * order, and FindForm picks one entry by number so that Entry can call its factory.
 */
#include "module/entry/dispatch.h"

#include "module/windows/cash/bak_fund_frozen.h"
#include "module/windows/cash/batch_frozen_unfrozen.h"
#include "module/windows/cash/group_asset_frozen.h"
#include "module/windows/cash/fund_cq.h"
#include "module/windows/cash/fund_frozen.h"
#include "module/windows/cash/fund_interest.h"
#include "module/windows/cash/fund_nz.h"
#include "module/windows/cash/project_fund_trans.h"
#include "module/windows/cash/project_interest_adjust.h"
#include "module/windows/position/batch_adjust_stock.h"
#include "module/windows/position/project_share_adjust.h"
#include "module/windows/position/project_stock_frozen.h"
#include "module/windows/position/project_stock_modify.h"
#include "module/windows/position/project_stock_trans.h"
#include "module/windows/position/stock_cb_modi.h"
#include "module/windows/position/group_holder_trans.h"
#include "module/windows/position/open_fund_modify.h"
#include "module/windows/review/asset_adjust.h"
#include "module/windows/review/asset_group_info.h"
#include "module/windows/review/bond_profit.h"
#include "module/windows/review/data_check.h"
#include "module/windows/review/impower.h"
#include "module/windows/review/of_mdeliver_ajust.h"

namespace lum {
namespace {

// Each call makes a new window, so opening the same number twice gives two windows. The factory
// names do not always follow the class names (NewBondProfit makes TfrmDTBondProfit), so match the
// ClassName column of the table instead.
QWidget* NewProjectStockModify() { return new TfrmProjectStockModify; }
QWidget* NewProjectStockFrozen() { return new TfrmProjectStockFrozen; }
QWidget* NewBatchAdjustStock() { return new TfrmBatchAdjustStock; }
QWidget* NewBatchFrozenUnFrozen() { return new TfrmBatchFrozenUnFrozen; }
QWidget* NewProjectStockTrans() { return new TfrmProjectStockTrans; }
QWidget* NewGroupHolderTrans() { return new TfrmGroupHolderTrans; }
QWidget* NewOpenFundModify() { return new TfrmOpenFundModify; }
QWidget* NewProjectlxAdjust() { return new TfrmProjectlxAdjust; }
QWidget* NewProjectShareAdjust() { return new TfrmProjectShareAdjust; }
QWidget* NewStockCBModi() { return new TfrmStockCBModi; }
QWidget* NewImpower() { return new TfrmImpower; }
QWidget* NewAssetAdjust() { return new TfrmAssetAdjust; }
QWidget* NewOfMdeliverAjust() { return new TfrmOfMdeliverAjust; }
QWidget* NewDataCheck() { return new Tfrmdatacheck; }
QWidget* NewBondProfit() { return new TfrmDTBondProfit; }
QWidget* NewAssetGroupInfo() { return new TfrmAssetGroupInfo; }
QWidget* NewProjectFundTrans() { return new TfrmProjectFundTrans; }
QWidget* NewFundInterest() { return new TfrmFundInterest; }
QWidget* NewFundCQ() { return new TfrmFundCQ; }
QWidget* NewFundNZ() { return new TfrmFundNZ; }
QWidget* NewGroupAssetFrozen() { return new TfrmGroupAssetFrozen; }
QWidget* NewBakFundFrozen() { return new TfrmBakFundFrozen; }
QWidget* NewFundFrozen() { return new TfrmFundFrozen; }

// Each of the 23 entries has a factory, so the menu reports each one as built. Keep new entries in
// ascending MenuNo order, because the menu is listed in table order. The numbers have gaps: 261,
// 262, 266 and others have no entry.
constexpr TFormEntry kTable[] = {
    {260, "TfrmProjectStockModify", "项目股票调整", NewProjectStockModify},
    {263, "TfrmProjectStockTrans", "项目间证券划转", NewProjectStockTrans},
    {264, "TfrmProjectFundTrans", "项目间资金帐号划转", NewProjectFundTrans},
    {265, "TfrmGroupHolderTrans", "股东帐号转移", NewGroupHolderTrans},
    {270, "TfrmGroupAssetFrozen", "资金帐号资金冻结解冻", NewGroupAssetFrozen},
    {271, "TfrmFundFrozen", "项目资金冻结解冻", NewFundFrozen},
    {273, "TfrmProjectStockFrozen", "项目股票冻结解冻", NewProjectStockFrozen},
    {274, "TfrmBatchAdjustStock", "项目股票批量红冲蓝补", NewBatchAdjustStock},
    {275, "TfrmBatchFrozenUnFrozen", "项目股票批量冻结解冻", NewBatchFrozenUnFrozen},
    {276, "TfrmBakFundFrozen", "清算备付金冻结解冻", NewBakFundFrozen},
    {280, "TfrmFundCQ", "帐号资金存取", NewFundCQ},
    {281, "TfrmAssetAdjust", "资产状况调整", NewAssetAdjust},
    {282, "TfrmFundInterest", "帐号利息入帐", NewFundInterest},
    {284, "TfrmDTBondProfit", "国债内部收益率计算", NewBondProfit},
    {285, "TfrmImpower", "交易量附加授权", NewImpower},
    {287, "TfrmStockCBModi", "证券成本盈亏调整", NewStockCBModi},
    {288, "Tfrmdatacheck", "股份数据核对", NewDataCheck},
    {289, "TfrmAssetGroupInfo", "资产组数据初始化", NewAssetGroupInfo},
    {290, "TfrmOfMdeliverAjust", "开基款项确认", NewOfMdeliverAjust},
    {291, "TfrmProjectlxAdjust", "项目账号利息调整", NewProjectlxAdjust},
    {292, "TfrmProjectShareAdjust", "项目账号份额调整", NewProjectShareAdjust},
    {293, "TfrmFundNZ", "资金内部划转", NewFundNZ},
    {294, "TfrmOpenFundModify", "开基持仓明细调整", NewOpenFundModify},
};

}  // namespace

// The span views the static array, so it stays valid for the life of the module and its entries
// may be kept by pointer.
std::span<const TFormEntry> FormTable() { return kTable; }

const TFormEntry* FindForm(int menuNo) {
  // This is a linear scan over the 23 entries, with the int16 MenuNo widened to int. A number
  // outside the table, such as 0, -1 or 295, finds nothing and gives nullptr, while 274 gives the
  // eighth entry.
  for (const TFormEntry& entry : kTable)
    if (entry.MenuNo == menuNo) return &entry;
  return nullptr;
}

}  // namespace lum
