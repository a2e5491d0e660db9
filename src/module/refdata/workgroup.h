// The current workgroup (account) of the module: its row, its stock holders
// and its asset figures, with the account queries that do not depend on the
// current one. One shared instance, created on first use.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/departments.h"

namespace lum {

// Asset figures of the current workgroup, from business function 6304.
class TGroupAssetInfo {
 public:
  // Every amount 0 and loaded cleared.
  void Reset();
  // Sends 6304 for l_workgroup_id after resetting the amounts, reads the
  // first row when there is one and marks the record loaded (also without a
  // row). Raises the exchange's error.
  void Refresh();

  bool Loaded = false;
  bool Flag2 = false;
  std::int32_t l_workgroup_id = 0;
  double en_begin_balance = 0;
  double en_current_balance = 0;
  double fetch_balance = 0;
  double enable_balance = 0;
  double en_prebuy_balance = 0;
  double en_buy_balance = 0;
  double en_sale_balance = 0;
  double en_frozen_balance = 0;
  double en_unfrozen_balance = 0;
  double en_interest = 0;
  double en_stock_asset = 0;
  double en_newstock_asset = 0;
  double en_fund_asset = 0;
  double en_bond_asset = 0;
  double en_unreturn_asset = 0;
  double en_transfered_invest = 0;
  double en_untransfered_invest = 0;
  double en_transfered_profit = 0;
  double en_invest_integral = 0;
  double en_other_profit = 0;
  double en_other_expense = 0;
  double en_temp_profit = 0;
  double en_temp_expense = 0;
  double en_begin_invest = 0;
  double en_total_asset = 0;
};

// One stock holder of the current workgroup; texts cut to their GBK widths.
struct TStockHolderRec {
  std::string vc_stockholder_id;  // 50
  std::string c_exchange_type;    // 1
  std::int32_t l_workgroup_id = 0;
  std::int32_t l_open_date = 0;
  std::string c_stockholder_status;   // 1; "1" active
  std::string c_right;                // 1
  std::string vc_bind_seat;           // 6
  std::string vc_permit_stock_types;  // 36
  std::string vc_stockholder_name;    // 8
  std::string vc_address;             // 36
  std::string c_default;              // 1
};

// Position record of the current workgroup; reset here, filled elsewhere.
struct TGroupStock {
  bool Loaded = false;
};

class TWorkgroup {
 public:
  // Makes `id` current and forgets everything cached about the previous
  // account (fields, holders, asset figures).
  void SetWorkgroup(std::int32_t id);
  // Reads the current workgroup's row. Without a row, or on failure (shown
  // after "取资金账号信息出错："), every cached field is cleared and loaded
  // stays false.
  void LoadWorkgroup();

  // The fields of the current workgroup, read first when not loaded.
  std::int32_t DepartmentNo();
  std::int64_t DepgroupId();
  std::string GuestNo();
  // The account password in clear, unscrambled from the stored form on each
  // call; only the stored form is kept. "" without a workgroup row or when
  // it cannot be read.
  std::string Password();
  std::string WorkgroupName();
  std::string Property();
  std::string ClientNo();

  // Reads the holders of the current workgroup; a failure is shown.
  void LoadStockHolders();
  // Clears `list` and adds the ids of the active holders on `exchangeType`
  // bound to `seat` (a blank seat matches a holder with a blank seat).
  void FillHolderIds(const std::string& exchangeType, const std::string& seat, std::vector<std::string>& list);

  // Asset amounts, running 6304 first when not loaded; a failure is shown
  // and the amount reads 0.
  double CurrentBalance();
  double FetchBalance();
  double EnableBalance();
  double FrozenBalance();

  // Forgets the holders, the loaded flags and the second list, so that the
  // next read fetches fresh data.
  void Refresh();

  // Name of any workgroup; "未知帐号" when there is none (or on failure,
  // shown after "资金账号信息出错：").
  std::string QueryWorkgroupName(std::int32_t id);
  // Clears `list` and adds l_project_id + separator + vc_project_name per
  // project the workgroup takes part in (the sorted form by project id).
  // A failure is shown after "取操作项目信息出错：".
  void FillWorkgroupProjects(std::int32_t workgroup, std::vector<std::string>& list, const std::string& separator);
  void FillWorkgroupProjectsSorted(std::int32_t workgroup, std::vector<std::string>& list,
                                   const std::string& separator);
  // First workgroup of a guest; 0 without a request for "" and "0", and when
  // there is none or the query fails (shown after "取合同帐户信息出错：").
  std::int32_t GetGuestWorkgroupId(const std::string& guestNo);
  // en_current_balance of the project link row; 0 without a row or on
  // failure (shown after "取资金帐号信息出错：").
  double GetProjectGroupBalance(std::int32_t project, std::int32_t workgroup);
  // The same read, 0 without a row; a failed read raises Error with
  // "取资金帐号信息出错：" and the server's text, for callers that refuse on it.
  static double ReadProjectGroupBalance(std::int32_t project, std::int32_t workgroup);

  bool Loaded = false;
  std::int32_t l_workgroup_id = 0;
  std::int32_t l_department_no = 0;
  std::int64_t l_depgroup_id = 0;
  std::string vc_guest_no;
  std::int32_t l_open_date = 0;
  std::string vc_workgroup_name;  // 10 characters at most
  std::string vc_workgroup_caption;
  std::string c_workgroup_status;
  std::string c_rate_group;
  std::string c_fare_group;
  std::string c_hgfare_group;
  std::string vc_permit_stock_types;
  std::string c_overdraft;
  std::string vc_summary;
  std::string vc_property;
  std::string vc_client_no;
  bool HoldersLoaded = false;
  std::vector<TStockHolderRec> StockHolders;
  TGroupAssetInfo Asset;
  TGroupStock Stock;
  bool SecondListLoaded = false;
  std::vector<std::string> SecondList;

 private:
  void ClearFields();
  void FillProjects(std::int32_t workgroup, std::vector<std::string>& list, const std::string& separator,
                    bool sorted);
  double Amount(const double& field);
  std::string storedPassword_;
};

// The module's shared workgroup, created on first use.
TWorkgroup& Workgroup();

}  // namespace lum
