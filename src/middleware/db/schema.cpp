/*
 * Declares every table of the three databases as data. kTables gives each table a database, a
 * name, its columns as one whitespace-separated string and its key as a comma-separated list;
 * kIndexes holds the secondary indexes and kViews the view names, all reached through the Schema
 * accessors. Column lists shared by a current table and its per-day history table come from the
 * macros below, with the history copy prefixed by l_date. ColumnsOf splits a column string into
 * names, FigureOf and MoneyColumnsOf separate money `en_` columns from the exceptions in
 * FigureExceptions, and CreateSchema and AddMissingColumns hand table building to the connection's
 * backend.
 */
#include "schema.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "database.h"
#include "protocol/error.h"
#include "protocol/number.h"
#include "sql.h"

namespace lum::mwdb {
namespace {

// Figure columns shared by the position tables of every level.
#define LUM_POSITION_FIGURES                                                                   \
  "l_current_amount en_untransfered_invest en_transfered_invest en_stock_profit en_bond_profit " \
  "en_fund_profit en_hg_profit en_totoal_stock_profit en_totoal_bond_profit en_totoal_fund_profit " \
  "en_reserve en_reserve2 l_newstock_amount en_newstock_untransfered en_newstock_profit"

// Shared by viduzezad2 groupasset, keyed by l_workgroup_id, and its lumwinhis2 copy, which puts
// "l_date " in front and is keyed by l_date,l_workgroup_id. A column added here therefore reaches
// both tables. Every line but the last ends in a space, because adjacent string literals are
// joined with nothing between them.
#define LUM_GROUPASSET_COLUMNS                                                                     \
  "l_workgroup_id en_begin_balance en_current_balance en_frozen_balance en_unfrozen_balance "      \
  "en_prebuy_balance en_buy_balance en_sale_balance en_interest en_stock_asset en_newstock_asset " \
  "en_bond_asset en_fund_asset en_other_asset en_unreturn_asset en_transfered_invest "             \
  "en_untransfered_invest en_transfered_profit en_other_profit en_other_expense en_begin_invest "  \
  "en_begin_share_amount en_share_amount en_invest_adjust en_invest_asset en_product_bonus_asset " \
  "en_interest_asset en_net_asset en_invest_asset1 en_integral en_negative_integral en_total_asset"

// Like the groupasset list, this serves the current projectasset table and its history copy, which
// is prefixed with l_date; the trailing spaces keep the names apart when the lines are joined.
#define LUM_PROJECTASSET_COLUMNS                                                                     \
  "l_project_id en_current_balance en_frozen_balance en_unfrozen_balance en_stock_asset "            \
  "en_bond_asset en_fund_asset en_other_asset en_begin_invest en_begin_share_amount "                \
  "en_share_amount en_invest_adjust en_invest_asset en_product_bonus_asset en_interest_asset "       \
  "en_net_asset en_invest_asset1 en_integral en_negative_integral en_begin_balance "                 \
  "en_transfered_invest en_untransfered_invest en_stock_profit en_bond_profit en_fund_profit "       \
  "en_hg_profit en_bonus_profit en_begin_transfered en_begin_untransfered en_begin_stock_profit "    \
  "en_begin_bond_profit en_begin_fund_profit"

// The share figures of groupasset2 and projectasset2, which follow l_date and an owner id in those
// tables; every name here also appears in the full asset lists above.
#define LUM_SHARE_FIGURES                                                                       \
  "en_begin_invest en_begin_share_amount en_share_amount en_invest_adjust en_invest_asset "      \
  "en_product_bonus_asset en_interest_asset"

// Ends with a space because another literal follows it directly. With the space,
// LUM_HOLDERSTOCK_KEYS LUM_HOLDERSTOCK_FIGURES yields "... c_bs l_begin_amount ...". Without it,
// the two names would fuse into the single column "c_bsl_begin_amount".
#define LUM_HOLDERSTOCK_KEYS \
  "l_project_id l_workgroup_id vc_stockholder_id vc_bind_seat c_exchange_type vc_stock_code c_bs "

// The l_ columns here are never treated as money, because MoneyColumnsOf takes only names that
// start with en_; the en_ ones are Money, since none has an entry in FigureExceptions.
#define LUM_HOLDERSTOCK_FIGURES                                                            \
  "l_begin_amount l_current_amount l_frozen_amount l_unfrozen_amount l_presale_amount "      \
  "l_sale_amount l_pre_trade_amount l_newstock_amount en_untransfered_invest "               \
  "en_transfered_invest en_stock_profit en_bond_profit en_fund_profit en_hg_profit "         \
  "en_totoal_stock_profit en_totoal_bond_profit en_totoal_fund_profit en_reserve en_reserve2 " \
  "en_newstock_untransfered en_newstock_profit"

// The three en_ price columns here are listed in FigureExceptions as Price, so MoneyColumnsOf
// finds no money column in either stockcodes table.
#define LUM_STOCKCODES_COLUMNS                                                                  \
  "vc_stock_code vc_report_code c_exchange_type vc_stock_name c_stock_type en_uplimited_price " \
  "en_downlimited_price en_last_price l_turnover_amount l_total_amount vc_frozen_code "         \
  "vc_assistant_code"

// Current currents is keyed by l_serial_no alone, while history currents is keyed by
// l_date,l_serial_no. The same serial number can therefore occur once per day in history but only
// once in the current table.
#define LUM_CURRENTS_COLUMNS                                                                      \
  "l_date l_serial_no l_time l_op_code l_project_id l_workgroup_id vc_contract_id l_busin_flag "  \
  "en_occur_balance en_post_balance vc_summary l_check_op_code"

// Keyed by l_entrust_serial_no in viduzezad2 and by l_date,l_entrust_serial_no in lumwinhis2, with
// the same column list in both.
#define LUM_ENTRUSTS_COLUMNS                                                                        \
  "l_date l_entrust_serial_no l_entrust_time l_op_code l_project_id l_workgroup_id "               \
  "vc_stockholder_id vc_seat_no c_exchange_type vc_stock_code c_entrust_direction c_bs "            \
  "l_entrust_amount en_entrust_price en_prefrozen_balance l_business_amount en_business_balance " \
  "c_entrust_status"

// The current and history tables of project cash freezes have identical columns, and both are
// keyed by l_date,l_serial_no; the stock freeze list below follows the same pattern.
#define LUM_PROJECTCASHFROZEN_COLUMNS                                                            \
  "l_date l_serial_no l_op_code l_workgroup_id l_project_id en_bail_balance l_cash_expire_date " \
  "c_cash_back_flag vc_summary"

#define LUM_PROJECTSTOCKFROZEN_COLUMNS                                                           \
  "l_date l_serial_no l_op_code l_project_id l_workgroup_id vc_stockholder_id vc_seat_no "       \
  "c_exchange_type vc_stock_code c_bs l_bail_amount l_stock_expire_date c_stock_back_flag "     \
  "vc_summary"

// The history stockfrozensummary puts l_date in front of these columns and in front of the
// seven-column key used by the current table.
#define LUM_STOCKFROZENSUMMARY_COLUMNS                                                          \
  "l_project_id l_workgroup_id vc_stockholder_id vc_seat_no c_exchange_type vc_stock_code "     \
  "l_busin_flag l_current_frozen_amount l_current_unfrozen_amount vc_reserve"

// Splices LUM_HOLDERSTOCK_KEYS into the middle of the list; the space after its c_bs keeps
// l_occur_amount a separate column.
#define LUM_STOCKCURRENTS_COLUMNS                                                               \
  "l_date l_serial_no l_time l_op_code l_busin_flag " LUM_HOLDERSTOCK_KEYS                      \
  "l_occur_amount l_post_amount en_occur_invest en_occur_profit vc_summary vc_ta_no"

// Used unchanged by the current and the history oplog, both keyed by l_date,l_serial_no.
#define LUM_OPLOG_COLUMNS                                                                       \
  "l_date l_serial_no l_time l_op_code l_station_no l_branch_id l_project_id l_workgroup_id "   \
  "l_busin_flag tx_detail vc_summary"

// Each entry holds the database, the table name, the columns separated by whitespace and the key
// columns separated by commas. ColumnsOf keeps the columns in this order, which matters where an
// insert names no columns or lists them by position, as with groupcashfrozendetail and mdeliver.
// FindTable returns the first entry that matches both database and name, so a second entry with
// the same pair would never be found.
const std::vector<TableDef> kTables = {
    // ---- viduzezad2: reference data ----
    {kCurrentDb, "systeminfo",
     "vc_company_name vc_company_caption l_lastinit_date l_init_date vc_product_id "
     "c_liquidate_match c_square_match c_liquidate_flag",
     ""},
    {kCurrentDb, "sysconfig",
     "config_id l_branch_id l_op_code l_project_id config_type key_name access_level data_type "
     "char_config int_config str_config summary",
     "config_id,l_branch_id,l_op_code,l_project_id"},
    {kCurrentDb, "dictionary", "l_key c_value vc_caption", "l_key,c_value"},
    {kCurrentDb, "businflags", "l_busin_flag c_busin_type vc_busin_caption", "l_busin_flag"},
    {kCurrentDb, "entrustdirections",
     "c_entrust_direction vc_direction_name c_stock_bs c_fund_bs c_report_bs vc_direction_caption",
     "c_entrust_direction"},
    {kCurrentDb, "switchset", "l_key l_value vc_caption c_status", "l_key,l_value"},
    {kCurrentDb, "branchswitchset", "l_branch_id l_key l_value c_status", "l_branch_id,l_key,l_value"},
    {kCurrentDb, "branch", "l_branch_id vc_branch_name vc_branch_caption l_create_date c_branch_status",
     "l_branch_id"},
    {kCurrentDb, "departmentinfo",
     "l_department_no vc_department_no vc_department_name vc_department_caption c_department_kind "
     "vc_server_name vc_database_name vc_ip vc_address vc_property c_entrust_way",
     "l_department_no"},
    {kCurrentDb, "operators",
     "l_op_code l_branch_id vc_op_name c_op_status vc_op_role c_menu_kind c_instruction_mode "
     "l_op_registerdate l_op_canceldate vc_op_personalid vc_op_address vc_op_telno vc_op_zip "
     "vc_op_email vc_summary",
     "l_op_code"},
    {kCurrentDb, "opprojects", "l_op_code l_project_id", "l_op_code,l_project_id"},
    {kCurrentDb, "opworkgroups", "l_op_code l_workgroup_id", "l_op_code,l_workgroup_id"},
    {kCurrentDb, "oprights", "l_op_code l_menu_id", "l_op_code,l_menu_id"},
    {kCurrentDb, "opassetgroups", "l_op_code l_assetgroup_id", "l_op_code,l_assetgroup_id"},
    {kCurrentDb, "project",
     "l_project_id l_branch_id vc_project_name vc_project_caption l_create_date c_project_status "
     "vc_permit_stock_types vc_permit_directions c_overdraft",
     "l_project_id"},
    {kCurrentDb, "workgroup",
     "l_workgroup_id l_department_no l_depgroup_id vc_guest_no vc_password l_open_date "
     "vc_workgroup_name vc_workgroup_caption c_workgroup_status c_rate_group c_fare_group "
     "c_hgfare_group vc_permit_stock_types c_overdraft vc_summary vc_property vc_client_no",
     "l_workgroup_id"},
    {kCurrentDb, "assetgroupinfo", "l_assetgroup_id l_branch_id c_assetgroup_status vc_summary vc_assetgroup_name",
     "l_assetgroup_id"},
    {kCurrentDb, "assetgroupmember", "l_assetgroup_id l_workgroup_id", "l_assetgroup_id,l_workgroup_id"},
    {kCurrentDb, "assetgroupasset",
     "l_assetgroup_id en_current_balance en_frozen_balance en_unfrozen_balance en_stock_asset en_bond_asset "
     "en_fund_asset en_other_asset en_net_asset",
     "l_assetgroup_id"},
    {kCurrentDb, "stockholder",
     "vc_stockholder_id c_exchange_type l_workgroup_id l_open_date c_stockholder_status c_right "
     "vc_bind_seat vc_permit_stock_types vc_stockholder_name vc_address c_default",
     "vc_stockholder_id,c_exchange_type"},
    {kCurrentDb, "stockholderx", "c_exchange_type vc_stockholder_id vc_fundholder_id l_fund_company l_workgroup_id",
     "c_exchange_type,vc_stockholder_id,vc_fundholder_id,l_fund_company"},
    {kCurrentDb, "ofcompany", "l_fund_company vc_company_name", "l_fund_company"},
    {kCurrentDb, "exchangesinfo",
     "c_exchange_type vc_exchange_name vc_exchange_caption vc_property c_stop c_square_times "
     "c_stockholder_register l_account_len l_am_open_time l_am_close_time l_pm_open_time "
     "l_pm_close_time",
     "c_exchange_type"},
    {kCurrentDb, "stocktypes", "c_exchange_type c_stock_type vc_stocktype_name", "c_exchange_type,c_stock_type"},
    {kCurrentDb, "seats",
     "c_exchange_type vc_seat_no c_connectivity_group c_seat_status vc_seat_name l_department_no c_default",
     "c_exchange_type,vc_seat_no,l_department_no"},
    {kCurrentDb, "stockcodes", LUM_STOCKCODES_COLUMNS, "c_exchange_type,vc_stock_code"},
    {kCurrentDb, "stockcodesx", "vc_stock_code l_fund_company", "vc_stock_code,l_fund_company"},
    {kCurrentDb, "futurescodes", "c_exchange_type vc_stock_code l_begin_date l_end_date",
     "c_exchange_type,vc_stock_code"},
    {kCurrentDb, "returnproperty", "vc_stock_code l_days", "vc_stock_code"},
    {kCurrentDb, "bondproperty", "vc_stock_code c_exchange_type en_face_value en_interest en_year_rate l_begin_date l_end_date",
     "c_exchange_type,vc_stock_code"},
    {kCurrentDb, "tempdatonggz2", "vc_stock_code en_nbsyl en_bzc", "vc_stock_code"},
    {kCurrentDb, "jyr", "l_date", "l_date"},
    {kCurrentDb, "riskcontrol", "l_watch_id c_watch_type l_account_no en_value en_ext_value",
     "l_watch_id,c_watch_type,l_account_no"},
    {kCurrentDb, "impowerjour",
     "l_date l_serial_no l_time l_watch_id c_watch_type l_be_impower_operator en_ext_value "
     "l_begin_date l_end_date l_impower_operator",
     "l_date,l_serial_no"},
    // ---- viduzezad2: the books of the current day ----
    {kCurrentDb, "groupholderstock", LUM_HOLDERSTOCK_KEYS LUM_HOLDERSTOCK_FIGURES,
     "l_project_id,l_workgroup_id,vc_stockholder_id,vc_bind_seat,c_exchange_type,vc_stock_code,c_bs"},
    // en_integral: the link's interest accumulation (balance x days), en_interest: its settled interest.
    {kCurrentDb, "projectgroup",
     "l_project_id l_workgroup_id en_begin_balance en_current_balance en_frozen_balance en_unfrozen_balance "
     "en_integral en_interest",
     "l_project_id,l_workgroup_id"},
    {kCurrentDb, "groupasset", LUM_GROUPASSET_COLUMNS, "l_workgroup_id"},
    {kCurrentDb, "projectasset", LUM_PROJECTASSET_COLUMNS, "l_project_id"},
    {kCurrentDb, "branchasset", "l_branch_id en_current_balance en_frozen_balance en_unfrozen_balance en_begin_invest",
     "l_branch_id"},
    {kCurrentDb, "currents", LUM_CURRENTS_COLUMNS, "l_serial_no"},
    {kCurrentDb, "stockcurrents", LUM_STOCKCURRENTS_COLUMNS, "l_serial_no"},
    {kCurrentDb, "oplog", LUM_OPLOG_COLUMNS, "l_date,l_serial_no"},
    {kCurrentDb, "entrusts", LUM_ENTRUSTS_COLUMNS, "l_entrust_serial_no"},
    // The insert of the account cash freeze names no columns: this order is fixed.
    {kCurrentDb, "groupcashfrozendetail",
     "l_date l_serial_no l_op_code l_workgroup_id en_bail_balance l_cash_expire_date c_cash_back_flag vc_summary",
     "l_date,l_serial_no"},
    {kCurrentDb, "projectcashfrozendetail", LUM_PROJECTCASHFROZEN_COLUMNS, "l_date,l_serial_no"},
    {kCurrentDb, "projectstockfrozendetail", LUM_PROJECTSTOCKFROZEN_COLUMNS, "l_date,l_serial_no"},
    {kCurrentDb, "stockfrozensummary", LUM_STOCKFROZENSUMMARY_COLUMNS,
     "l_project_id,l_workgroup_id,vc_stockholder_id,vc_seat_no,c_exchange_type,vc_stock_code,l_busin_flag"},
    // The re-insert of an open-fund delivery lists these columns in this order.
    {kCurrentDb, "mdeliver",
     "l_date l_ls_date l_serial_no l_department_no l_project_id l_workgroup_id vc_stockholder_id "
     "l_entrust_no l_report_no c_exchange_type vc_stock_code c_entrust_direction l_busin_flag "
     "vc_seat_no l_busin_amount en_busin_balance l_occur_amount en_occur_balance en_fare1 en_fare2 "
     "en_fare3 en_fare4 en_fare5 en_fare6 en_fare7 en_farex l_count l_back_date c_status vc_remark",
     "l_ls_date,l_serial_no"},
    {kCurrentDb, "tempcurrents",
     "l_business_date l_serial_no l_project_id l_workgroup_id vc_stockholder_id c_exchange_type "
     "vc_stock_code l_busin_flag en_occur_balance l_reserve vc_remark",
     "l_business_date,l_serial_no"},
    {kCurrentDb, "projectfirstbuy", "l_project_id c_exchange_type vc_stock_code l_first_buy_date",
     "l_project_id,c_exchange_type,vc_stock_code"},
    {kCurrentDb, "groupfirstbuy", "l_workgroup_id c_exchange_type vc_stock_code l_first_buy_date",
     "l_workgroup_id,c_exchange_type,vc_stock_code"},
    // ---- lumwinhis2: one row per day ----
    {kHistoryDb, "stockcodes", "l_date " LUM_STOCKCODES_COLUMNS, "l_date,c_exchange_type,vc_stock_code"},
    {kHistoryDb, "groupholderstock", "l_date " LUM_HOLDERSTOCK_KEYS LUM_HOLDERSTOCK_FIGURES,
     "l_date,l_project_id,l_workgroup_id,vc_stockholder_id,vc_bind_seat,c_exchange_type,vc_stock_code,c_bs"},
    {kHistoryDb, "groupstock", "l_date l_workgroup_id vc_stock_code c_exchange_type c_bs " LUM_POSITION_FIGURES,
     "l_date,l_workgroup_id,c_exchange_type,vc_stock_code,c_bs"},
    {kHistoryDb, "projectstock", "l_date l_project_id vc_stock_code c_exchange_type c_bs " LUM_POSITION_FIGURES,
     "l_date,l_project_id,c_exchange_type,vc_stock_code,c_bs"},
    {kHistoryDb, "projectstockyear", "l_date l_project_id vc_stock_code c_exchange_type c_bs " LUM_POSITION_FIGURES,
     "l_date,l_project_id,c_exchange_type,vc_stock_code,c_bs"},
    {kHistoryDb, "assetgroupstock", "l_date l_assetgroup_id vc_stock_code c_exchange_type c_bs " LUM_POSITION_FIGURES,
     "l_date,l_assetgroup_id,c_exchange_type,vc_stock_code,c_bs"},
    {kHistoryDb, "projectgroup",
     "l_date l_project_id l_workgroup_id en_begin_balance en_current_balance en_frozen_balance en_unfrozen_balance "
     "en_integral en_interest",
     "l_date,l_project_id,l_workgroup_id"},
    {kHistoryDb, "groupasset", "l_date " LUM_GROUPASSET_COLUMNS, "l_date,l_workgroup_id"},
    {kHistoryDb, "groupasset2", "l_date l_workgroup_id " LUM_SHARE_FIGURES, "l_date,l_workgroup_id"},
    {kHistoryDb, "projectasset", "l_date " LUM_PROJECTASSET_COLUMNS, "l_date,l_project_id"},
    {kHistoryDb, "projectasset2", "l_date l_project_id " LUM_SHARE_FIGURES, "l_date,l_project_id"},
    {kHistoryDb, "branchasset",
     "l_date l_branch_id en_current_balance en_frozen_balance en_unfrozen_balance en_begin_invest",
     "l_date,l_branch_id"},
    {kHistoryDb, "assetgroupasset",
     "l_date l_assetgroup_id en_current_balance en_frozen_balance en_unfrozen_balance en_stock_asset "
     "en_bond_asset en_fund_asset en_other_asset en_net_asset",
     "l_date,l_assetgroup_id"},
    {kHistoryDb, "currents", LUM_CURRENTS_COLUMNS, "l_date,l_serial_no"},
    {kHistoryDb, "stockcurrents", LUM_STOCKCURRENTS_COLUMNS, "l_date,l_serial_no"},
    {kHistoryDb, "oplog", LUM_OPLOG_COLUMNS, "l_date,l_serial_no"},
    {kHistoryDb, "entrusts", LUM_ENTRUSTS_COLUMNS, "l_date,l_entrust_serial_no"},
    {kHistoryDb, "groupcashfrozendetail",
     "l_date l_serial_no l_op_code l_workgroup_id en_bail_balance l_cash_expire_date c_cash_back_flag vc_summary",
     "l_date,l_serial_no"},
    {kHistoryDb, "projectcashfrozendetail", LUM_PROJECTCASHFROZEN_COLUMNS, "l_date,l_serial_no"},
    {kHistoryDb, "projectstockfrozendetail", LUM_PROJECTSTOCKFROZEN_COLUMNS, "l_date,l_serial_no"},
    {kHistoryDb, "stockfrozensummary", "l_date " LUM_STOCKFROZENSUMMARY_COLUMNS,
     "l_date,l_project_id,l_workgroup_id,vc_stockholder_id,vc_seat_no,c_exchange_type,vc_stock_code,l_busin_flag"},
    // ---- lumwinsql2: system data ----
    // The last backup job of each type: its outcome and when it started (l_date,
    // l_time) and ended (middleware/db/backup.h).
    {kSystemDb, "lumbackup", "c_backup_type c_backup_flag l_date l_time l_end_date l_end_time", "c_backup_type"},
    {kSystemDb, "oppassword", "l_op_code vc_kdf l_iterations vc_salt vc_hash l_change_date", "l_op_code"},
    // Keys of batch instructions booked (keyed repeats, docs/ledger.md); no SQL text reaches it.
    {kSystemDb, "batchkeys", "vc_batch_key l_date l_function l_op_code l_serial_no", "vc_batch_key"},
};

// Secondary indexes for the look-ups the texts and the business functions
// make (docs/database.md states the query each serves).
const std::vector<IndexDef> kIndexes = {
    {kCurrentDb, "groupholderstock", "code", "vc_stock_code"},
    {kCurrentDb, "groupholderstock", "holder", "vc_stockholder_id"},
    {kCurrentDb, "groupholderstock", "group", "l_workgroup_id"},
    {kCurrentDb, "stockcodes", "code", "vc_stock_code"},
    {kCurrentDb, "stockcodes", "list", "c_stock_type, c_exchange_type, vc_stock_code"},
    {kCurrentDb, "stockholder", "group", "l_workgroup_id"},
    {kCurrentDb, "projectgroup", "group", "l_workgroup_id"},
    {kCurrentDb, "currents", "group", "l_workgroup_id"},
    {kCurrentDb, "workgroup", "guest", "vc_guest_no"},
    {kHistoryDb, "currents", "group", "l_workgroup_id, l_date"},
    {kHistoryDb, "groupholderstock", "holder", "vc_stockholder_id, l_date"},
    {kSystemDb, "batchkeys", "date", "l_date"},
};

// Names only, with no columns or key; SchemaViews returns this list by reference.
const std::vector<std::string> kViews = {"vprojectview", "vworkgroupview", "vopassetgroup"};

// `en_` columns that are not money. Table-specific entries ("table.column")
// win over plain column names.
const std::map<std::string, Figure, std::less<>>& FigureExceptions() {
  // Built on the first call, as a function-local static whose initialisation C++ makes
  // thread-safe, and then returned by reference. std::less<> lets FigureOf look up a bare column
  // given as std::string_view without building a std::string.
  static const std::map<std::string, Figure, std::less<>> m = {
      {"en_uplimited_price", Figure::Price},
      {"en_downlimited_price", Figure::Price},
      {"en_last_price", Figure::Price},
      {"en_entrust_price", Figure::Price},
      {"en_face_value", Figure::Price},
      {"bondproperty.en_interest", Figure::Price},
      {"en_year_rate", Figure::Rate},
      {"en_nbsyl", Figure::Rate},
      {"en_bzc", Figure::Rate},
      {"en_value", Figure::Quantity},
      {"en_ext_value", Figure::Quantity},
  };
  return m;
}

}  // namespace

// Each accessor returns a reference to a namespace-scope container that lives as long as the
// program.
const std::vector<TableDef>& SchemaTables() { return kTables; }
const std::vector<std::string>& SchemaViews() { return kViews; }
const std::vector<IndexDef>& SchemaIndexes() { return kIndexes; }

// Joins the two parts with two underscores: ("viduzezad2", "groupasset") gives
// "viduzezad2__groupasset", the form SQL callers write and the PostgreSQL backend rewrites to
// viduzezad2.groupasset.
std::string PhysicalName(std::string_view db, std::string_view table) {
  return std::string(db) + "__" + std::string(table);
}

// Splits with >>, which skips any run of whitespace, so the spaces and joined lines of the macros
// give the same names as single spaces would, in declaration order.
std::vector<std::string> ColumnsOf(const TableDef& table) {
  std::vector<std::string> out;
  std::istringstream in(table.columns);
  std::string c;
  while (in >> c) out.push_back(c);
  return out;
}

// Searches every table in turn; groupasset exists in both viduzezad2 and lumwinhis2, so the
// database is needed to tell them apart. An unknown pair raises lum::Error instead of returning a
// default.
const TableDef& FindTable(std::string_view db, std::string_view name) {
  for (const auto& t : kTables)
    if (db == t.db && name == t.name) return t;
  throw Error("schema: no table " + std::string(db) + ".." + std::string(name));
}

// Tries the table-qualified entry first, then the bare column, and otherwise returns Money.
// FigureOf("bondproperty", "en_interest") finds "bondproperty.en_interest" and gives Price, while
// FigureOf("projectgroup", "en_interest") matches neither key and gives Money.
Figure FigureOf(std::string_view table, std::string_view column) {
  const auto& ex = FigureExceptions();
  auto it = ex.find(std::string(table) + "." + std::string(column));
  if (it != ex.end()) return it->second;
  it = ex.find(column);
  if (it != ex.end()) return it->second;
  return Figure::Money;
}

// Keeps only columns that start with en_ and are classed as Money. Both stockcodes tables give
// none, because their three en_ columns are prices, and riskcontrol gives none, because its en_
// columns are Quantity.
std::vector<std::string> MoneyColumnsOf(const TableDef& table) {
  std::vector<std::string> out;
  for (auto& c : ColumnsOf(table))
    if (c.rfind("en_", 0) == 0 && FigureOf(table.name, c) == Figure::Money) out.push_back(c);
  return out;
}

// RoundDecimal does the rounding to two places. The comparison then turns a negative-zero result
// into positive zero, since -0.0 == 0 is true, so a rounded amount never carries the sign of -0.0.
double RoundMoney(double amount) {
  const double r = RoundDecimal(amount, 2);
  return r == 0 ? 0.0 : r;
}

// Delegates entirely to the connection behind the Database, so each backend builds the tables in
// its own way.
void CreateSchema(Database& db) { db.Handle()->CreateSchema(); }

void AddMissingSqliteColumns(Conn& conn);
void AddMissingPostgresColumns(Conn& conn);

// Chooses by backend: PostgreSQL goes to AddMissingPostgresColumns, and every other Kind goes to
// the SQLite version.
void AddMissingColumns(Conn* db) {
  if (db->Kind() == Backend::PostgreSQL) AddMissingPostgresColumns(*db);
  else AddMissingSqliteColumns(*db);
}

}  // namespace lum::mwdb
