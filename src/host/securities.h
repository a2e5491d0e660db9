// Securities reference owned by the host: the stock-code cache with the full
// text list of securities, the exchanges and the trading seats.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lum {

struct THostContext;

struct TExchangeRec {
  std::string c_exchange_type;
  std::string vc_exchange_name;     // at most 8 GBK bytes
  std::string vc_exchange_caption;  // at most 36
  std::string vc_property;          // at most 32
  std::string c_stop;
  std::string c_square_times;
  std::string c_stockholder_register;
  std::int32_t l_account_len = 0;
  std::int32_t l_am_open_time = 0;
  std::int32_t l_am_close_time = 0;
  std::int32_t l_pm_open_time = 0;
  std::int32_t l_pm_close_time = 0;
};

class TExchanges {
 public:
  explicit TExchanges(const THostContext& context) : context_(context) {}

  // Reads every exchange once; raises the query's error.
  void Load();
  // The exchange record; raises "交易类别[type]不存在".
  const TExchangeRec& FindExchange(const std::string& type);
  // vc_exchange_name of the exchange; empty on any error.
  std::string ExchangeName(const std::string& type);
  // Clears `list` and adds c_exchange_type + separator + vc_exchange_name per
  // exchange in load order. Raises the query's error.
  void FillExchangeList(std::vector<std::string>& list, const std::string& separator);

  bool Loaded = false;
  std::vector<TExchangeRec> Items;

 private:
  const THostContext& context_;
};

struct TSeatRec {
  std::string c_exchange_type;
  std::string vc_seat_no;  // at most 6 GBK bytes
  std::string c_connectivity_group;
  std::string c_seat_status;
  std::string c_default;
  std::string vc_seat_name;
  std::int32_t l_department_no = 0;
  std::string c_department_kind;
};

class TSeats {
 public:
  explicit TSeats(const THostContext& context) : context_(context) {}

  // Reads at most 1000 seats once; raises the query's error.
  void Load();
  // Clears `list` and adds vc_seat_no + separator + vc_seat_name for each
  // seat of `department` on `exchangeType` (empty: every exchange).
  void FillSeats(const std::string& exchangeType, std::int32_t department, std::vector<std::string>& list,
                 const std::string& separator);

  bool Loaded = false;
  std::vector<TSeatRec> Items;

 private:
  const THostContext& context_;
};

struct TStockRec {
  std::string vc_stock_code;   // at most 255 bytes
  std::string vc_report_code;  // at most 255
  std::string c_exchange_type;
  double en_uplimited_price = 0;
  double en_downlimited_price = 0;
  double en_last_price = 0;
  std::string vc_stock_name;  // at most 48 GBK bytes
  std::string c_stock_type;
  double l_turnover_amount = 0;
  double l_total_amount = 0;
  std::int32_t hgdays = 0;
  std::string vc_frozen_code;  // at most 255
};

class TAllStockCode {
 public:
  // `exchanges` names the exchanges in the full list; both must outlive the
  // object.
  TAllStockCode(const THostContext& context, TExchanges& exchanges) : context_(context), exchanges_(exchanges) {}

  // The record of `code`, read from the server when not cached. Raises
  // "证券代码[code]不存在" when the database does not know it (asking again
  // asks the server again) and the query's error when it fails.
  const TStockRec& FindStock(const std::string& code);
  std::string StockType(const std::string& code);
  std::string StockExchange(const std::string& code);
  // True when FindStock succeeds; false when it raises.
  bool StockExists(const std::string& code);
  // Copies into `list` one line per security of the given exchange types
  // (empty: all; exactly "5": futures whose contract has not ended):
  // code|report code|exchange name|name|exchange type|assistant code. The
  // text list is rebuilt only for other exchange types. Raises the query's
  // error.
  void FillStockList(std::vector<std::string>& list, const std::string& exchangeTypes);

  std::vector<TStockRec> Stocks;
  std::vector<std::string> TextList;
  std::string TextListTypes;

 private:
  const THostContext& context_;
  TExchanges& exchanges_;
};

}  // namespace lum
