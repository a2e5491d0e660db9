/*
 * Keeps a cache of the current workgroup and also runs account queries that take their ids as
 * arguments. The field getters call LoadWorkgroup when Loaded is false, and it fills the row
 * fields from a direct SQL query. Stock holders and asset amounts are cached separately, behind
 * HoldersLoaded and Asset.Loaded, and are filled by LoadStockHolders and by business function
 * 6304. SetWorkgroup and Refresh drop these flags so that the next getter goes back to the server.
 * Most failures are caught here and shown in a message box, leaving empty or zero values;
 * ReadProjectGroupBalance and TGroupAssetInfo::Refresh raise instead.
 */
#include "module/refdata/workgroup.h"

#include "host/lumutils.h"
#include "host/message_box.h"
#include "module/server/exchange.h"
#include "module/server/func_base.h"
#include "module/server/host_context.h"
#include "module/server/sql.h"
#include "module/util/format/format.h"
#include "protocol/error.h"
#include "protocol/number.h"
#include "sqltexts/refdata_texts.h"

namespace lum {
namespace {

// static_cast truncates the integer to 32 bits, so a value outside the int32 range does not come
// through intact.
std::int32_t Int(const TUnpackSection& s, const char* name) {
  return static_cast<std::int32_t>(s.FieldByName(name).AsInteger());
}

std::string Text(const TUnpackSection& s, const char* name) { return s.FieldByName(name).AsString(); }

// The first `count` characters of a UTF-8 text (whole characters).
std::string FirstCharacters(const std::string& text, std::size_t count) {
  // Each pass steps over one lead byte and then over any continuation bytes (10xxxxxx), so a
  // character is never split. For "aé" (bytes 61 C3 A9), count 1 gives "a"; count 2 moves end to
  // 1, then to 2, then past A9 to 3, giving all three bytes. A count of 0 gives "".
  std::size_t end = 0;
  for (std::size_t n = 0; end < text.size() && n < count; ++n) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

}  // namespace

// The id is saved and put back because assigning a default object would zero it; every other
// member, Loaded and Flag2 included, goes back to its default.
void TGroupAssetInfo::Reset() {
  std::int32_t id = l_workgroup_id;
  *this = TGroupAssetInfo();
  l_workgroup_id = id;
}

void TGroupAssetInfo::Refresh() {
  Reset();
  TPack pack(true);
  TPackSection& p = pack.GetSection(0);
  BeginBusinessRequest(p, 1);
  p.AddField("l_workgroup_id");
  AddHeaderValues(p);
  p.AddValue(l_workgroup_id);
  // Reset ran first, so when CallBusiness raises, the amounts stay 0 and Loaded stays false.
  auto reply = CallBusiness(6304, pack);
  TUnpackSection& s = reply->GetSection(0);
  // Only the first row is read. With no row the amounts stay 0 but Loaded is still set, so there
  // is no new request until something clears Loaded.
  if (!s.Eof()) {
    // Every name in this table is read with FieldByName and no presence check; en_total_asset
    // alone is treated as optional and falls back to 0.
    struct Slot {
      const char* name;
      double* field;
    } slots[] = {
        {"en_begin_balance", &en_begin_balance},       {"en_current_balance", &en_current_balance},
        {"en_prebuy_balance", &en_prebuy_balance},     {"en_buy_balance", &en_buy_balance},
        {"en_sale_balance", &en_sale_balance},         {"en_frozen_balance", &en_frozen_balance},
        {"en_unfrozen_balance", &en_unfrozen_balance}, {"en_interest", &en_interest},
        {"en_stock_asset", &en_stock_asset},           {"en_newstock_asset", &en_newstock_asset},
        {"en_fund_asset", &en_fund_asset},             {"en_bond_asset", &en_bond_asset},
        {"en_unreturn_asset", &en_unreturn_asset},     {"en_transfered_invest", &en_transfered_invest},
        {"en_untransfered_invest", &en_untransfered_invest},
        {"en_transfered_profit", &en_transfered_profit},
        {"en_invest_integral", &en_invest_integral},   {"en_other_profit", &en_other_profit},
        {"en_other_expense", &en_other_expense},       {"en_temp_profit", &en_temp_profit},
        {"en_temp_expense", &en_temp_expense},         {"enable_balance", &enable_balance},
        {"fetch_balance", &fetch_balance},             {"en_begin_invest", &en_begin_invest},
    };
    for (const Slot& slot : slots) *slot.field = s.FieldByName(slot.name).AsFloat();
    en_total_asset = s.HasField("en_total_asset") ? s.FieldByName("en_total_asset").AsFloat() : 0;
  }
  Loaded = true;
}

// Leaves l_workgroup_id, the holders, Asset and the second list untouched; SetWorkgroup and
// Refresh deal with those themselves.
void TWorkgroup::ClearFields() {
  Loaded = false;
  l_department_no = 0;
  l_depgroup_id = 0;
  vc_guest_no.clear();
  storedPassword_.clear();
  l_open_date = 0;
  vc_workgroup_name.clear();
  vc_workgroup_caption.clear();
  c_workgroup_status.clear();
  c_rate_group.clear();
  c_fare_group.clear();
  c_hgfare_group.clear();
  vc_permit_stock_types.clear();
  c_overdraft.clear();
  vc_summary.clear();
  vc_property.clear();
  vc_client_no.clear();
}

void TWorkgroup::SetWorkgroup(std::int32_t id) {
  ClearFields();
  l_workgroup_id = id;
  HoldersLoaded = false;
  StockHolders.clear();
  // The id is set before Reset because Reset keeps the id it finds.
  Asset.l_workgroup_id = id;
  Asset.Reset();
  Stock.Loaded = false;
  SecondList.clear();
  SecondListLoaded = false;
}

void TWorkgroup::LoadWorkgroup() {
  // HoldersLoaded is dropped too, so the next FillHolderIds reads the holders again along with the
  // row.
  Loaded = false;
  HoldersLoaded = false;
  // With id 0 each getter finds Loaded false, comes back here on every call and returns the
  // cleared defaults without sending a query.
  if (l_workgroup_id == 0) {
    // No account chosen yet: there is nothing to read.
    ClearFields();
    return;
  }
  try {
    auto reply = DirectQuery(WorkgroupQuery(l_workgroup_id));
    TUnpackSection& s = reply->GetSection(0);
    // Runs after the query has succeeded and before the Eof check, so a missing row leaves every
    // field empty and Loaded false.
    ClearFields();
    if (s.Eof()) return;
    l_department_no = Int(s, "l_department_no");
    // The department group comes back as text; text that does not parse gives 0 instead of failing
    // the load.
    l_depgroup_id = ParseInteger(Text(s, "l_depgroup_id")).value_or(0);
    vc_guest_no = Text(s, "vc_guest_no");
    storedPassword_ = Text(s, "vc_password");
    l_open_date = Int(s, "l_open_date");
    // Keeps at most 10 whole UTF-8 characters of the name.
    vc_workgroup_name = FirstCharacters(Text(s, "vc_workgroup_name"), 10);
    vc_workgroup_caption = Text(s, "vc_workgroup_caption");
    c_workgroup_status = FirstChar(Text(s, "c_workgroup_status"));
    c_rate_group = FirstChar(Text(s, "c_rate_group"));
    c_fare_group = FirstChar(Text(s, "c_fare_group"));
    c_hgfare_group = FirstChar(Text(s, "c_hgfare_group"));
    vc_permit_stock_types = Text(s, "vc_permit_stock_types");
    c_overdraft = FirstChar(Text(s, "c_overdraft"));
    vc_summary = Text(s, "vc_summary");
    vc_property = Text(s, "vc_property");
    // vc_client_no is optional in the reply; without it the field stays empty after ClearFields.
    if (s.HasField("vc_client_no")) vc_client_no = Text(s, "vc_client_no");
    Loaded = true;
  } catch (const Error& e) {
    // Also clears any fields already filled before the failure, so no partial row is left behind.
    ClearFields();
    ShowErrorBox(std::string("取资金账号信息出错：") + e.what());
  }
}

// When the load fails, Loaded stays false and the getter returns the cleared value; the next call
// queries again.
std::int32_t TWorkgroup::DepartmentNo() {
  if (!Loaded) LoadWorkgroup();
  return l_department_no;
}

std::int64_t TWorkgroup::DepgroupId() {
  if (!Loaded) LoadWorkgroup();
  return l_depgroup_id;
}

std::string TWorkgroup::GuestNo() {
  if (!Loaded) LoadWorkgroup();
  return vc_guest_no;
}

std::string TWorkgroup::Password() {
  if (!Loaded) LoadWorkgroup();
  // Checked again because LoadWorkgroup can leave Loaded false, and then nothing is decoded.
  if (!Loaded) return {};
  try {
    // Decoding runs on every call, so only storedPassword_ is kept. A decoding Error is shown and
    // the result is "".
    return fmt::DecodePassword(storedPassword_);
  } catch (const Error& e) {
    ShowErrorBox(std::string("取资金账号信息出错：") + e.what());
    return {};
  }
}

std::string TWorkgroup::WorkgroupName() {
  if (!Loaded) LoadWorkgroup();
  return vc_workgroup_name;
}

std::string TWorkgroup::Property() {
  if (!Loaded) LoadWorkgroup();
  return vc_property;
}

std::string TWorkgroup::ClientNo() {
  if (!Loaded) LoadWorkgroup();
  return vc_client_no;
}

void TWorkgroup::LoadStockHolders() {
  // Cleared before the query: a failure leaves an empty list with HoldersLoaded false, so the next
  // FillHolderIds tries again.
  StockHolders.clear();
  try {
    auto reply = DirectQuery(WorkgroupHoldersQuery(l_workgroup_id));
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
      TStockHolderRec h;
      // Each text is cut to the GBK width noted on TStockHolderRec, for example the id to 50 and
      // the seat to 6.
      h.vc_stockholder_id = CutGbk(Text(s, "vc_stockholder_id"), 50);
      h.c_exchange_type = CutGbk(Text(s, "c_exchange_type"), 1);
      h.l_workgroup_id = Int(s, "l_workgroup_id");
      h.l_open_date = Int(s, "l_open_date");
      h.c_stockholder_status = CutGbk(Text(s, "c_stockholder_status"), 1);
      h.c_right = CutGbk(Text(s, "c_right"), 1);
      h.vc_bind_seat = CutGbk(Text(s, "vc_bind_seat"), 6);
      h.vc_permit_stock_types = CutGbk(Text(s, "vc_permit_stock_types"), 36);
      h.vc_stockholder_name = CutGbk(Text(s, "vc_stockholder_name"), 8);
      h.vc_address = CutGbk(Text(s, "vc_address"), 36);
      h.c_default = CutGbk(Text(s, "c_default"), 1);
      StockHolders.push_back(std::move(h));
    }
    HoldersLoaded = true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
}

void TWorkgroup::FillHolderIds(const std::string& exchangeType, const std::string& seat,
                               std::vector<std::string>& list) {
  // The arguments are cut the same way the stored holder texts were, so a longer argument is still
  // compared against the cut values.
  std::string type = CutGbk(exchangeType, 1);
  std::string seat6 = CutGbk(seat, 6);
  list.clear();
  if (!HoldersLoaded) LoadStockHolders();
  for (const auto& h : StockHolders) {
    // Besides an exact match, a seat that is blank after trimming matches a blank holder seat; for
    // example, holder seat "   " matches seat "". A blank holder seat never matches a seat that is
    // not blank.
    bool seatMatches = h.vc_bind_seat == seat6 || (Trim(h.vc_bind_seat).empty() && Trim(seat6).empty());
    // Only holders with status "1" are kept, in the order the query returned them.
    if (h.c_exchange_type == type && seatMatches && h.c_stockholder_status == "1")
      list.push_back(h.vc_stockholder_id);
  }
}

// The field is taken by reference so it is read after the refresh has filled it. On failure the
// error is shown, the value reset to 0 is returned, and Asset.Loaded stays false so the next call
// tries again.
double TWorkgroup::Amount(const double& field) {
  if (!Asset.Loaded) {
    try {
      Asset.Refresh();
    } catch (const Error& e) {
      ShowErrorBox(e.what());
    }
  }
  return field;
}

double TWorkgroup::CurrentBalance() { return Amount(Asset.en_current_balance); }
double TWorkgroup::FetchBalance() { return Amount(Asset.fetch_balance); }
double TWorkgroup::EnableBalance() { return Amount(Asset.enable_balance); }
double TWorkgroup::FrozenBalance() { return Amount(Asset.en_frozen_balance); }

// Unlike SetWorkgroup, this keeps the row fields and the asset amounts and only drops the flags;
// the next getter reloads them.
void TWorkgroup::Refresh() {
  StockHolders.clear();
  Loaded = false;
  HoldersLoaded = false;
  Asset.Loaded = false;
  Stock.Loaded = false;
  SecondList.clear();
  SecondListLoaded = false;
}

std::string TWorkgroup::QueryWorkgroupName(std::int32_t id) {
  std::string name = "未知帐号";
  try {
    auto reply = DirectQuery(WorkgroupNameQuery(id));
    TUnpackSection& s = reply->GetSection(0);
    if (!s.Eof()) name = Text(s, "vc_workgroup_name");
  } catch (const Error& e) {
    ShowErrorBox(std::string("资金账号信息出错：") + e.what());
  }
  // The default name is returned both when there is no row and after a failure has been shown.
  return name;
}

void TWorkgroup::FillProjects(std::int32_t workgroup, std::vector<std::string>& list, const std::string& separator,
                              bool sorted) {
  list.clear();
  try {
    auto reply = DirectQuery(WorkgroupProjectsQuery(workgroup, sorted));
    // Each entry joins the id and the name with separator; id "12", name "Alpha" and "-" give
    // "12-Alpha". After a failure, the entries already added stay in the list.
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next())
      list.push_back(Text(s, "l_project_id") + separator + Text(s, "vc_project_name"));
  } catch (const Error& e) {
    ShowErrorBox(std::string("取操作项目信息出错：") + e.what());
  }
}

void TWorkgroup::FillWorkgroupProjects(std::int32_t workgroup, std::vector<std::string>& list,
                                       const std::string& separator) {
  FillProjects(workgroup, list, separator, false);
}

void TWorkgroup::FillWorkgroupProjectsSorted(std::int32_t workgroup, std::vector<std::string>& list,
                                             const std::string& separator) {
  FillProjects(workgroup, list, separator, true);
}

std::int32_t TWorkgroup::GetGuestWorkgroupId(const std::string& guestNo) {
  // "" and "0" count as no guest and return 0 without a query.
  if (guestNo.empty() || guestNo == "0") return 0;
  try {
    auto reply = DirectQuery(GuestWorkgroupQuery(guestNo));
    TUnpackSection& s = reply->GetSection(0);
    if (!s.Eof()) return Int(s, "l_workgroup_id");
  } catch (const Error& e) {
    ShowErrorBox(std::string("取合同帐户信息出错：") + e.what());
  }
  return 0;
}

// Sends a one-field request through TFuncBase rather than DirectQuery, so a failure shows up as a
// false result from Execute, and its ErrorText is carried into the thrown Error.
double TWorkgroup::ReadProjectGroupBalance(std::int32_t project, std::int32_t workgroup) {
  TFuncBase f;
  TPackSection& p = f.Request->GetSection(0);
  p.SetRange(1, 1);
  p.AddField("SqlStr");
  p.AddValue(ProjectGroupBalanceQuery(project, workgroup));
  if (!f.Execute()) throw Error("取资金帐号信息出错：" + f.ErrorText);
  TUnpackSection& s = f.Reply->GetSection(0);
  // Only the first row's balance is read; with no row the result is 0.
  return s.Eof() ? 0 : s.FieldByName("en_current_balance").AsFloat();
}

double TWorkgroup::GetProjectGroupBalance(std::int32_t project, std::int32_t workgroup) {
  try {
    return ReadProjectGroupBalance(project, workgroup);
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return 0;
  }
}

}  // namespace lum
