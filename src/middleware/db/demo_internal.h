// The demo generator's shared pieces: its seeded random sequence, the row
// inserter, date helpers, the model of the lowest level of the books and the
// Generator whose steps the demo*.cpp files define.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "database.h"
#include "internal.h"
#include "sql.h"

namespace lum::mwdb::detail {

// splitmix64: the same sequence on every platform and standard library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  // One splitmix64 step. The state advances by a fixed constant on every call, so the output
  // depends only on the seed and on how many calls came before.
  std::uint64_t Next() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi].
  std::int64_t Range(std::int64_t lo, std::int64_t hi) {
    // Both ends are included: Range(0, 99) has 100 values, so Chance(60) is true for 0 to 59.
    return lo + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  bool Chance(int percent) { return Range(0, 99) < percent; }
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    // Expects a non-empty vector.
    return v[static_cast<std::size_t>(Range(0, static_cast<std::int64_t>(v.size()) - 1))];
  }
  // An amount in cents between lo and hi yuan.
  double Money(double lo, double hi) {
    // Money(1000, 200000) draws from Range(100000, 20000000) in cents, so a draw of 123456 gives
    // 1234.56.
    return static_cast<double>(Range(static_cast<std::int64_t>(lo * 100), static_cast<std::int64_t>(hi * 100))) /
           100.0;
  }

 private:
  std::uint64_t s_;
};

using Value = std::variant<std::int64_t, double, std::string>;
using Field = std::pair<const char*, Value>;

// Inserts rows by column name, one prepared statement per table and column set.
class Inserter {
 public:
  explicit Inserter(Conn* db) : db_(db) {}
  void Row(const std::string& table, std::initializer_list<Field> fields) {
    // The key holds the table and its column names in order. Row("t", {{"a", ...}, {"b", ...}})
    // gives the key "t,a,b" and the SQL "INSERT INTO t (a, b) VALUES (?, ?)". The same table with
    // another column set or order gets its own statement.
    std::string key = table, cols, marks;
    for (const auto& f : fields) {
      key += ',';
      key += f.first;
      if (!cols.empty()) {
        cols += ", ";
        marks += ", ";
      }
      cols += f.first;
      marks += '?';
    }
    // On first use the map creates a null pointer, so each statement is prepared once and then
    // reused for every later row with the same key.
    auto& st = cache_[key];
    if (!st) st = std::make_unique<Statement>(db_, "INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ")");
    // Parameters are bound from position 1, in the order of the fields.
    int i = 1;
    for (const auto& f : fields) {
      if (auto p = std::get_if<std::int64_t>(&f.second))
        st->Bind(i, *p);
      else if (auto d = std::get_if<double>(&f.second))
        st->Bind(i, *d);
      else
        st->Bind(i, std::get<std::string>(f.second));
      ++i;
    }
    st->Run();
  }

 private:
  Conn* db_;
  std::map<std::string, std::unique_ptr<Statement>> cache_;
};

// The variant alternative decides how a value is bound: I(0) binds an integer, D(0) binds a real.
inline Value I(std::int64_t v) { return v; }
inline Value D(double v) { return v; }
inline Value S(std::string v) { return v; }

inline std::string Pad(std::int64_t n, int width) {
  std::string s = std::to_string(n);
  // Left-pads with zeros only: Pad(7, 3) gives "007", and Pad(1234, 3) stays "1234".
  return s.size() < static_cast<std::size_t>(width) ? std::string(width - s.size(), '0') + s : s;
}

inline bool IsWeekday(std::int32_t date) {
  // Zeller-style day of week: 0 = Saturday ... 6 = Friday.
  int y = date / 10000, m = date / 100 % 100, d = date % 100;
  if (m < 3) {
    m += 12;
    --y;
  }
  // Worked example for 20240101: m becomes 13 and y becomes 2023, so h = (1 + 36 + 2023 + 505 - 20
  // + 5) % 7 = 2550 % 7 = 2, which is Monday.
  int h = (d + 13 * (m + 1) / 5 + y + y / 4 - y / 100 + y / 400) % 7;
  return h >= 2;  // Monday .. Friday
}

inline std::int32_t PreviousWeekday(std::int32_t date) {
  // The loop steps back at least one day, so a Monday yields the Friday before it.
  do date = PreviousDay(date);
  while (!IsWeekday(date));
  return date;
}

inline std::int32_t AddDays(std::int32_t date, int days) {
  // Moves one day at a time in either direction; zero days returns the date unchanged.
  for (; days > 0; --days) date = NextDay(date);
  for (; days < 0; ++days) date = PreviousDay(date);
  return date;
}

// ---- the model of the lowest level ----

struct Security {
  std::string code, exchange, type, name;
  double price;
};

struct Holder {
  std::string id, exchange, seat;
};

struct Account {
  std::int64_t id;
  std::int64_t department;
  char status;
  std::vector<std::int64_t> projects;
  std::vector<Holder> holders;  // active holders usable for positions
};

struct Link {  // a project-account cash row
  std::int64_t project, workgroup;
  // current - frozen is the cash that movements and buys may spend. unfrozen records the released
  // part of the freezes.
  double begin, current, frozen = 0, unfrozen = 0;
};

struct Position {
  std::int64_t project, workgroup;
  std::string holder, seat, exchange, code, bs, type;
  // current - frozen is the number of shares a sale may take.
  std::int64_t begin = 0, current = 0, frozen = 0, unfrozen = 0, presale = 0, sale = 0, preTrade = 0;
  std::int64_t newstock = 0;
  double untransfered = 0, transfered = 0, stockProfit = 0, bondProfit = 0, fundProfit = 0, hgProfit = 0;
  double totalStock = 0, totalBond = 0, totalFund = 0, reserve = 0, reserve2 = 0, newUntransfered = 0,
         newProfit = 0;
};

class Generator {
 public:
  // o_ keeps a reference, so the DemoOptions must outlive the Generator. rng_ is seeded from
  // o.seed, so the same seed draws the same sequence of values.
  Generator(Conn* db, const DemoOptions& o) : db_(db), o_(o), rng_(o.seed), ins_(db) {}

  void Run();

 private:
  // ---- reference data ----
  void ReferenceData();
  void Organisation();
  void Config(std::int64_t id, std::int64_t branch, const char* key, const char* dataType, const char* charValue,
              std::int64_t intValue, const std::string& strValue, const char* summary);

  // ---- securities ----
  std::string CompanyName();
  void AddSecurity(const std::string& code, const char* exchange, const char* type, const std::string& name,
                   double price);
  std::string Code(const char* prefix, std::int64_t n, std::int64_t count);
  void Securities();

  // Rounds to three decimals, half up for positive values: 12.3456 gives 12346.1, which truncates
  // to 12346 and becomes 12.346.
  static double RoundPrice(double v) { return static_cast<double>(static_cast<std::int64_t>(v * 1000 + 0.5)) / 1000.0; }

  // ---- projects, accounts, holders ----
  std::string PersonName();
  void Accounts();

  // ---- operators ----
  void Operators();

  // ---- positions ----
  void Positions();
  // A linear scan that returns nullptr when no link matches.
  Link* FindLink(std::int64_t project, std::int64_t workgroup);
  const Security& FindSecurity(const std::string& code);
  void Freezes();
  void Pending();

  // ---- history days ----
  void Day(std::int32_t date);
  void HistoryOnlyRecords();
  void AssetGroupHistory(std::int32_t date);

  // ---- the books ----
  void Flush();
  void InsertPositions();
  void RewritePositionFigures();
  void DeriveLevels();

  Conn* db_;
  const DemoOptions& o_;
  Rng rng_;
  Inserter ins_;
  std::int32_t today_ = 0, initDate_ = 0;
  std::vector<std::int32_t> history_;
  std::map<std::int64_t, std::string> shSeat_, szSeat_;
  std::set<std::string> codes_;
  std::vector<Security> securities_;
  std::vector<std::pair<std::string, std::int32_t>> futures_;
  std::vector<std::int64_t> projects_;
  std::map<std::int64_t, std::int64_t> projectBranch_;
  std::vector<Account> accounts_;
  std::vector<Link> links_;
  std::vector<Position> positions_;
  // Day keeps advancing this counter, so order serial numbers run on across all days.
  std::int64_t entrustSerial_ = 0;
  bool positionsWritten_ = false;
};

}  // namespace lum::mwdb::detail
