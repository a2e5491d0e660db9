/*
 * Caches reference data read from the server through the host context's client. Exchanges and
 * seats are each read once by Load and then served from Items. Stocks are read one code at a time
 * and appended to Stocks. Rows are copied field by field: CutGbk trims text to fixed byte widths
 * and FirstChar keeps single-character flags. TAllStockCode asks TExchanges for exchange names, so
 * building its list can trigger that object's own one-time load. Lookups that miss raise Error,
 * which ExchangeName and StockExists turn into an empty name or false.
 */
#include "host/securities.h"

#include "host/lumutils.h"
#include "host/request.h"
#include "protocol/error.h"
#include "sqltexts/host_texts.h"

namespace lum {
namespace {

// Reads a named field of the current row as a 64-bit integer and narrows it to 32 bits with the
// cast.
std::int32_t Int(const TUnpackSection& s, const char* name) {
  return static_cast<std::int32_t>(s.FieldByName(name).AsInteger());
}

}  // namespace

void TExchanges::Load() {
  // Loaded is set only after every row is copied, so a query that throws leaves it false and the
  // next call queries again.
  if (Loaded) return;
  auto reply = SqlQueryOn(ContextClient(context_), ExchangesQuery());
  // Cleared only after the query has returned, so a failed query keeps the previous Items.
  Items.clear();
  for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
    TExchangeRec e;
    e.c_exchange_type = FirstChar(s.FieldByName("c_exchange_type").AsString());
    e.vc_exchange_name = CutGbk(s.FieldByName("vc_exchange_name").AsString(), 8);
    e.vc_exchange_caption = CutGbk(s.FieldByName("vc_exchange_caption").AsString(), 36);
    e.vc_property = CutGbk(s.FieldByName("vc_property").AsString(), 32);
    e.c_stop = FirstChar(s.FieldByName("c_stop").AsString());
    e.c_square_times = FirstChar(s.FieldByName("c_square_times").AsString());
    e.c_stockholder_register = FirstChar(s.FieldByName("c_stockholder_register").AsString());
    e.l_account_len = Int(s, "l_account_len");
    e.l_am_open_time = Int(s, "l_am_open_time");
    e.l_am_close_time = Int(s, "l_am_close_time");
    e.l_pm_open_time = Int(s, "l_pm_open_time");
    e.l_pm_close_time = Int(s, "l_pm_close_time");
    Items.push_back(std::move(e));
  }
  Loaded = true;
}

const TExchangeRec& TExchanges::FindExchange(const std::string& type) {
  Load();
  // Linear scan in load order where the first matching type wins, so a duplicate type in the table
  // is never returned.
  for (const auto& e : Items)
    if (e.c_exchange_type == type) return e;
  throw Error("交易类别[" + type + "]不存在");
}

std::string TExchanges::ExchangeName(const std::string& type) {
  try {
    // Any Error becomes an empty name, including a failed load query as well as an unknown type.
    return FindExchange(type).vc_exchange_name;
  } catch (const Error&) {
    return {};
  }
}

void TExchanges::FillExchangeList(std::vector<std::string>& list, const std::string& separator) {
  list.clear();
  Load();
  // Each entry is the type, the separator, then the name; with separator "|", type "1" gives "1|"
  // followed by its name.
  for (const auto& e : Items) list.push_back(e.c_exchange_type + separator + e.vc_exchange_name);
}

void TSeats::Load() {
  if (Loaded) return;
  auto reply = SqlQueryOn(ContextClient(context_), SeatsQuery());
  Items.clear();
  // Stops after 1000 rows, and any further seats in the reply are not kept.
  for (TUnpackSection& s = reply->GetSection(0); !s.Eof() && Items.size() < 1000; s.Next()) {
    TSeatRec r;
    r.c_exchange_type = FirstChar(s.FieldByName("c_exchange_type").AsString());
    r.vc_seat_no = CutGbk(s.FieldByName("vc_seat_no").AsString(), 6);
    r.c_connectivity_group = FirstChar(s.FieldByName("c_connectivity_group").AsString());
    r.c_seat_status = FirstChar(s.FieldByName("c_seat_status").AsString());
    r.c_default = FirstChar(s.FieldByName("c_default").AsString());
    // Unlike the other text fields, the seat name is stored at full length.
    r.vc_seat_name = s.FieldByName("vc_seat_name").AsString();
    r.l_department_no = Int(s, "l_department_no");
    r.c_department_kind = FirstChar(s.FieldByName("c_department_kind").AsString());
    Items.push_back(std::move(r));
  }
  Loaded = true;
}

void TSeats::FillSeats(const std::string& exchangeType, std::int32_t department, std::vector<std::string>& list,
                       const std::string& separator) {
  list.clear();
  Load();
  // The department must match exactly, while an empty exchangeType accepts seats of every
  // exchange.
  for (const auto& r : Items)
    if (r.l_department_no == department && (exchangeType.empty() || r.c_exchange_type == exchangeType))
      list.push_back(r.vc_seat_no + separator + r.vc_seat_name);
}

const TStockRec& TAllStockCode::FindStock(const std::string& code) {
  for (const auto& r : Stocks)
    if (r.vc_stock_code == code) return r;
  // Cache miss: queries this one code and uses only the first row of the reply.
  auto reply = SqlQueryOn(ContextClient(context_), StockQuery(code));
  TUnpackSection& s = reply->GetSection(0);
  // An empty reply adds nothing, so the scan below fails and throws; unknown codes are never
  // cached, which is why asking again queries again.
  if (!s.Eof()) {
    TStockRec r;
    r.vc_stock_code = CutGbk(s.FieldByName("vc_stock_code").AsString(), 255);
    r.vc_report_code = CutGbk(s.FieldByName("vc_report_code").AsString(), 255);
    r.c_exchange_type = FirstChar(s.FieldByName("c_exchange_type").AsString());
    r.en_uplimited_price = s.FieldByName("en_uplimited_price").AsFloat();
    r.en_downlimited_price = s.FieldByName("en_downlimited_price").AsFloat();
    r.en_last_price = s.FieldByName("en_last_price").AsFloat();
    r.vc_stock_name = CutGbk(s.FieldByName("vc_stock_name").AsString(), 48);
    r.c_stock_type = FirstChar(s.FieldByName("c_stock_type").AsString());
    r.l_turnover_amount = s.FieldByName("l_turnover_amount").AsFloat();
    r.l_total_amount = s.FieldByName("l_total_amount").AsFloat();
    r.hgdays = Int(s, "hgdays");
    r.vc_frozen_code = CutGbk(s.FieldByName("vc_frozen_code").AsString(), 255);
    Stocks.push_back(std::move(r));
  }
  // Scans again so that the record just appended is returned when its stored code equals code.
  for (const auto& r : Stocks)
    if (r.vc_stock_code == code) return r;
  throw Error("证券代码[" + code + "]不存在");
}

// Both accessors pass on FindStock's errors unchanged.
std::string TAllStockCode::StockType(const std::string& code) { return FindStock(code).c_stock_type; }

std::string TAllStockCode::StockExchange(const std::string& code) { return FindStock(code).c_exchange_type; }

bool TAllStockCode::StockExists(const std::string& code) {
  try {
    FindStock(code);
    return true;
  } catch (const Error&) {
    // Both the not-found error and a failed query give false.
    return false;
  }
}

void TAllStockCode::FillStockList(std::vector<std::string>& list, const std::string& exchangeTypes) {
  // Rebuilds only when the list is empty or the types differ, so a query that returned no rows is
  // repeated on every call.
  if (TextList.empty() || TextListTypes != exchangeTypes) {
    auto reply = SqlQueryOn(ContextClient(context_), StockListQuery(exchangeTypes, GetDate()));
    TextList.clear();
    TextListTypes = exchangeTypes;
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
      std::string type = s.FieldByName("c_exchange_type").AsString();
      // One line per row, for example code|report code|exchange name|name|type|assistant code; an
      // exchange unknown to exchanges_ leaves its name empty.
      TextList.push_back(s.FieldByName("vc_stock_code").AsString() + "|" + s.FieldByName("vc_report_code").AsString() +
                         "|" + exchanges_.ExchangeName(type) + "|" + s.FieldByName("vc_stock_name").AsString() + "|" +
                         type + "|" + s.FieldByName("vc_assistant_code").AsString());
    }
  }
  // Replaces the caller's contents with a copy of the cached list.
  list = TextList;
}

}  // namespace lum
