/*
 * Keeps the host's code tables in memory after reading them from the server through the context's
 * client: the dictionary catalog and entries, business flags, entrust directions and feature
 * switches. Each lookup loads its table on first use. A failed load is shown in an error box and
 * leaves Loaded false, so the next lookup retries. The dictionary loads in two levels: Load reads
 * all rows and separates catalog rows from entries, and LoadKey later replaces one key's entries
 * and sets KeyLoaded on that key's catalog record, which FindEntry and FillItems check first.
 */
#include "host/dictionary.h"

#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/request.h"
#include "protocol/error.h"
#include "sqltexts/host_texts.h"

namespace lum {
namespace {

// Shared row reader for Load and LoadKey. c_value keeps only its first character, and the caption
// is cut to 64 GBK bytes.
TDictionary::Item DictionaryItem(const TUnpackSection& s) {
  TDictionary::Item item;
  item.Key = static_cast<std::int32_t>(s.FieldByName("l_key").AsInteger());
  item.Value = FirstChar(s.FieldByName("c_value").AsString());
  item.Caption = CutGbk(s.FieldByName("vc_caption").AsString(), 64);
  return item;
}

}  // namespace

bool TDictionary::Load() {
  try {
    // The vectors are cleared only after the query returns, so if SqlQueryOn raises the previous
    // contents stay; an error while reading rows leaves them partly filled.
    auto reply = SqlQueryOn(ContextClient(context_), DictionaryQuery());
    Catalog.clear();
    Entries.clear();
    References.clear();
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
      Item item = DictionaryItem(s);
      (item.Value == "!" ? Catalog : Entries).push_back(std::move(item));
    }
    Loaded = true;
    return true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

TDictionary::Item& TDictionary::FindCatalog(std::int32_t key) {
  // Load's result is ignored. The search then runs over whatever Catalog holds and raises when the
  // key is absent.
  if (!Loaded) Load();
  for (Item& item : Catalog)
    if (item.Key == key) return item;
  throw Error("数据字典目录[" + std::to_string(key) + "]不存在");
}

void TDictionary::LoadKey(std::int32_t key) {
  // The catalog record is resolved first, so an unknown key raises before any query. The reference
  // stays valid because nothing below changes Catalog.
  Item& catalog = FindCatalog(key);
  std::vector<Item> read;
  try {
    auto reply = SqlQueryOn(ContextClient(context_), DictionaryKeyQuery(key));
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) read.push_back(DictionaryItem(s));
  } catch (const Error& e) {
    // The key stays unloaded, so the next question reads it again.
    ShowErrorBox(e.what());
    return;
  }
  // Replacing instead of appending stops the entries of this key that Load already read from being
  // listed twice.
  std::erase_if(Entries, [key](const Item& i) { return i.Key == key; });
  Entries.insert(Entries.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
  catalog.KeyLoaded = true;
}

const TDictionary::Item& TDictionary::FindEntry(std::int32_t key, const std::string& value) {
  // KeyLoaded lives on the catalog record, so a key's entries are re-read by LoadKey until one
  // read succeeds, even though Load already read them.
  if (!FindCatalog(key).KeyLoaded) LoadKey(key);
  // The first entry matching both key and value wins.
  for (const Item& item : Entries)
    if (item.Key == key && item.Value == value) return item;
  throw Error("数据字典词条[" + std::to_string(key) + "],[" + value + "]不存在");
}

std::string TDictionary::GetCaption(std::int32_t key, const std::string& value) {
  return FindEntry(key, value).Caption;
}

void TDictionary::FillItems(std::int32_t key, std::vector<std::string>& list, const std::string& separator) {
  list.clear();
  if (!FindCatalog(key).KeyLoaded) LoadKey(key);
  for (const Item& item : Entries)
    if (item.Key == key) list.push_back(item.Value + separator + item.Caption);
}

bool TBusinFlags::Load() {
  try {
    auto reply = SqlQueryOn(ContextClient(context_), BusinFlagsQuery());
    Items.clear();
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
      Item item;
      item.BusinFlag = static_cast<std::int32_t>(s.FieldByName("l_busin_flag").AsInteger());
      item.BusinType = FirstChar(s.FieldByName("c_busin_type").AsString());
      item.Caption = CutGbk(s.FieldByName("vc_busin_caption").AsString(), 50);
      Items.push_back(std::move(item));
    }
    Loaded = true;
    return true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

std::string TBusinFlags::GetBusinCaption(std::int32_t flag) {
  // Load's result is ignored. With an empty table, every flag comes back as its decimal text.
  if (!Loaded) Load();
  std::string caption;
  // There is no break, so a later record with the same flag overrides an earlier one. An empty
  // caption falls back to the number; for example, flag 12 with no caption gives "12".
  for (const Item& item : Items)
    if (item.BusinFlag == flag) caption = item.Caption;
  return caption.empty() ? std::to_string(flag) : caption;
}

bool TEntrustDirections::Load() {
  try {
    auto reply = SqlQueryOn(ContextClient(context_), EntrustDirectionsQuery());
    Items.clear();
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
      Item item;
      item.Direction = FirstChar(s.FieldByName("c_entrust_direction").AsString());
      item.DirectionName = CutGbk(s.FieldByName("vc_direction_name").AsString(), 8);
      item.StockBs = FirstChar(s.FieldByName("c_stock_bs").AsString());
      item.FundBs = FirstChar(s.FieldByName("c_fund_bs").AsString());
      item.ReportBs = FirstChar(s.FieldByName("c_report_bs").AsString());
      item.DirectionCaption = CutGbk(s.FieldByName("vc_direction_caption").AsString(), 36);
      Items.push_back(std::move(item));
    }
    Loaded = true;
    return true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

std::string TEntrustDirections::GetDirectionName(const std::string& direction) {
  if (!Loaded) Load();
  for (const Item& item : Items)
    if (item.Direction == direction) return item.DirectionName.empty() ? item.DirectionCaption : item.DirectionName;
  // An unknown code, or a table that failed to load, returns the code unchanged.
  return direction;
}

void TSwitches::Load() {
  try {
    // Items is cleared before any query, so a failed first read leaves no rows and Loaded stays
    // false.
    Items.clear();
    TCommClient& client = ContextClient(context_);
    auto reply = SqlQueryOn(client, SwitchSetQuery());
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
      Item item;
      // System-wide rows carry BranchId -1, which IsSwitchOn uses as the fallback level.
      item.BranchId = -1;
      item.Key = static_cast<std::int32_t>(s.FieldByName("l_key").AsInteger());
      item.Value = static_cast<std::int32_t>(s.FieldByName("l_value").AsInteger());
      item.Caption = s.FieldByName("vc_caption").AsString();
      item.Status = FirstChar(s.FieldByName("c_status").AsString());
      Items.push_back(std::move(item));
    }
    // Loaded is set before the branch rows are read. A failure in the second query therefore still
    // counts as loaded and is not retried, and lookups then see only the system-wide rows.
    Loaded = true;
    reply = SqlQueryOn(client, BranchSwitchSetQuery());
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
      Item item;
      item.BranchId = static_cast<std::int32_t>(s.FieldByName("l_branch_id").AsInteger());
      item.Key = static_cast<std::int32_t>(s.FieldByName("l_key").AsInteger());
      item.Value = static_cast<std::int32_t>(s.FieldByName("l_value").AsInteger());
      item.Caption = s.FieldByName("vc_caption").AsString();
      item.Status = FirstChar(s.FieldByName("c_status").AsString());
      Items.push_back(std::move(item));
    }
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
}

bool TSwitches::IsSwitchOn(std::int32_t branch, std::int32_t key, std::int32_t value) {
  if (!Loaded) Load();
  const Item* found = nullptr;
  // The first pass looks for this branch's own row. Passing branch -1 makes both passes look at
  // the system-wide rows.
  for (const Item& item : Items)
    if (item.BranchId == branch && item.Key == key && item.Value == value) {
      found = &item;
      break;
    }
  if (found == nullptr)
    for (const Item& item : Items)
      if (item.BranchId == -1 && item.Key == key && item.Value == value) {
        found = &item;
        break;
      }
  if (found == nullptr)
    throw Error("未找到该开关[" + std::to_string(branch) + "," + std::to_string(key) + "," + std::to_string(value) +
                "]！");
  // Any status other than "1", including an empty one, means off.
  return found->Status == "1";
}

bool TSwitches::GetSwitch(std::int32_t branch, std::int32_t key, std::int32_t value, bool defaultValue) {
  try {
    // When loading failed, no row is found, and the resulting not-found error becomes defaultValue
    // here.
    return IsSwitchOn(branch, key, value);
  } catch (const Error&) {
    return defaultValue;
  }
}

}  // namespace lum
