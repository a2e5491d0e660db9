// The schema of the three databases as one catalogue: every table with its
// columns in order and its key, and the kind of every `en_` figure (money,
// price, rate or plain quantity). CreateSchema builds the SQLite objects from
// it; the demo generator, the daily initialisation and the tests read it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace lum::mwdb {

class Conn;

inline constexpr const char* kCurrentDb = "viduzezad2";
inline constexpr const char* kHistoryDb = "lumwinhis2";
inline constexpr const char* kSystemDb = "lumwinsql2";

struct TableDef {
  const char* db;       // "viduzezad2", "lumwinhis2" or "lumwinsql2"
  const char* name;     // the table name as the SQL texts write it
  const char* columns;  // column names in table order, separated by blanks
  const char* key;      // primary-key columns separated by commas, or ""
};

// What an `en_` column holds, which fixes its rounding.
enum class Figure { Money, Price, Rate, Quantity };

// Every base table of the schema, in creation order.
const std::vector<TableDef>& SchemaTables();

// A secondary index: its table, the suffix that names it after the table
// and its columns. Both backends build the same list.
struct IndexDef {
  const char* db;
  const char* table;
  const char* suffix;   // "code": "viduzezad2__groupholderstock_code" / "groupholderstock_code"
  const char* columns;  // column names separated by commas
};

// Every secondary index of the schema, in creation order.
const std::vector<IndexDef>& SchemaIndexes();

// The view names (without prefix) of the current database.
const std::vector<std::string>& SchemaViews();

// "viduzezad2", "groupasset" -> "viduzezad2__groupasset".
std::string PhysicalName(std::string_view db, std::string_view table);
inline std::string Cur(std::string_view table) { return PhysicalName(kCurrentDb, table); }
inline std::string His(std::string_view table) { return PhysicalName(kHistoryDb, table); }
inline std::string Sys(std::string_view table) { return PhysicalName(kSystemDb, table); }

// Brings books made by an earlier version up to the catalogue: every
// column of a catalogue table that the books' table lacks is added, at the
// end, with its type's default (0 or ''), all in one transaction. Nothing
// when no column is missing or the books hold no schema yet; tables
// themselves are not made. Raises DbError when the backend refuses.
void AddMissingColumns(Conn* db);

// The column names of a table, in order.
std::vector<std::string> ColumnsOf(const TableDef& table);

// The table definition by database and name; raises lum::Error when absent.
const TableDef& FindTable(std::string_view db, std::string_view name);

// The kind of an `en_` column of a table (Money unless listed otherwise).
Figure FigureOf(std::string_view table, std::string_view column);

// The money columns of a table (the `en_` columns whose kind is Money).
std::vector<std::string> MoneyColumnsOf(const TableDef& table);

// An amount rounded to the cent: lum::RoundDecimal(amount, 2), the one
// decimal rounding of the system (half away from zero after reading the
// amount to 15 significant digits, so 0.12499 -> 0.12, 1.005 -> 1.01,
// -2.675 -> -2.68). The money triggers and the business functions both use
// it. NaN and infinities come back unchanged; -0 becomes 0.
double RoundMoney(double amount);

}  // namespace lum::mwdb
