// Code tables owned by the host: the data dictionary, the business flags,
// the entrust directions and the feature switches. Each reads its table on
// first use and then answers from memory for the object's lifetime.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lum {

struct THostContext;

class TDictionary {
 public:
  struct Item {
    bool KeyLoaded = false;
    std::int32_t Key = 0;
    std::string Value;    // one character
    std::string Caption;  // at most 64 GBK bytes
  };

  explicit TDictionary(const THostContext& context) : context_(context) {}

  // Reads every row once: "!" rows become catalog records, the others
  // entries. False after a failure, which is shown in an error box.
  bool Load();
  // The key's catalog record; raises "数据字典目录[key]不存在".
  Item& FindCatalog(std::int32_t key);
  // Re-reads the entries of `key` and marks the key loaded. A query error
  // is shown in an error box and leaves the key unloaded with its entries
  // as they were, so the next question reads it again; a key without
  // catalog row raises the catalog error.
  void LoadKey(std::int32_t key);
  // The entry (key, value), reading the key's entries once per object life
  // first; raises "数据字典词条[key],[value]不存在".
  const Item& FindEntry(std::int32_t key, const std::string& value);
  // Caption of the entry; raises as FindEntry.
  std::string GetCaption(std::int32_t key, const std::string& value);
  // Clears `list` and adds value + separator + caption per entry of `key`,
  // in table order. Raises the catalog error for an unknown key.
  void FillItems(std::int32_t key, std::vector<std::string>& list, const std::string& separator);

  bool Loaded = false;
  std::vector<Item> Catalog;
  std::vector<Item> Entries;
  std::vector<Item> References;

 private:
  const THostContext& context_;
};

class TBusinFlags {
 public:
  struct Item {
    std::int32_t BusinFlag = 0;
    std::string BusinType;  // one character
    std::string Caption;    // at most 50 GBK bytes
  };

  explicit TBusinFlags(const THostContext& context) : context_(context) {}

  // Reads the table; false after a failure (shown in an error box), and the
  // next question tries again.
  bool Load();
  // Caption of the last record with `flag`; the flag as decimal text when
  // none has it. Never raises.
  std::string GetBusinCaption(std::int32_t flag);

  bool Loaded = false;
  std::vector<Item> Items;

 private:
  const THostContext& context_;
};

class TEntrustDirections {
 public:
  struct Item {
    std::string Direction;         // one character
    std::string DirectionName;     // at most 8 GBK bytes
    std::string StockBs;
    std::string FundBs;
    std::string ReportBs;
    std::string DirectionCaption;  // at most 36 GBK bytes
  };

  explicit TEntrustDirections(const THostContext& context) : context_(context) {}

  // Reads the table; false after a failure (shown in an error box).
  bool Load();
  // Name of the first record with `direction`, its caption when the name is
  // empty, the code itself when no record has it. Never raises.
  std::string GetDirectionName(const std::string& direction);

  bool Loaded = false;
  std::vector<Item> Items;

 private:
  const THostContext& context_;
};

class TSwitches {
 public:
  struct Item {
    std::int32_t BranchId = -1;  // -1: system-wide row
    std::int32_t Key = 0;
    std::int32_t Value = 0;
    std::string Caption;
    std::string Status;  // "1" = on
    std::int32_t Reserved = 0;
  };

  explicit TSwitches(const THostContext& context) : context_(context) {}

  // Reads the system-wide rows (then counts as loaded) and the branch rows.
  // Failures are shown in an error box.
  void Load();
  // The branch's own row decides, else the system-wide row; true when its
  // status is "1". Raises "未找到该开关[branch,key,value]！" when neither
  // exists.
  bool IsSwitchOn(std::int32_t branch, std::int32_t key, std::int32_t value);
  // IsSwitchOn, with `defaultValue` instead of any error.
  bool GetSwitch(std::int32_t branch, std::int32_t key, std::int32_t value, bool defaultValue);

  bool Loaded = false;
  std::vector<Item> Items;

 private:
  const THostContext& context_;
};

}  // namespace lum
