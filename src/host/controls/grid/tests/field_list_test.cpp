// The one field-list parser for both forms, and the shown text of each type.
#include <gtest/gtest.h>

#include "host/controls/grid/field_list.h"

namespace lum {
namespace {

// One parser takes both forms: name|type|flag, and type first with an optional decimals part
// before the name. A dotted prefix such as "a." or "x.y." is dropped from the name. Decimals stay
// -1 unless the type-first form gives them, and an empty text gives an empty name of unspecified
// type.
TEST(FieldList, BothFormsParseToNameTypeAndDecimals) {
  struct Case {
    const char* text;
    const char* name;
    TFieldType type;
    int decimals;
  } cases[] = {
      {"l_date|ftString|?", "l_date", TFieldType::String, -1},
      {"l_op_code|ftString", "l_op_code", TFieldType::String, -1},
      {"a.vc_stock_code", "vc_stock_code", TFieldType::Unspecified, -1},
      {"en_nbsyl|ftFloat|", "en_nbsyl", TFieldType::Float, -1},
      {"ftFloat|2|en_occur_balance", "en_occur_balance", TFieldType::Float, 2},
      {"ftInteger|l_project_id", "l_project_id", TFieldType::Integer, -1},
      {"ftString|_M_c_exchange_type", "_M_c_exchange_type", TFieldType::String, -1},
      {"x.y.ml_op_code||?", "ml_op_code", TFieldType::Unspecified, -1},
      {"", "", TFieldType::Unspecified, -1},
  };
  for (const Case& c : cases) {
    const TFieldSpec fieldSpec = ParseFieldSpec(c.text);
    EXPECT_EQ(fieldSpec.Name, c.name) << c.text;
    EXPECT_EQ(fieldSpec.Type, c.type) << c.text;
    EXPECT_EQ(fieldSpec.Decimals, c.decimals) << c.text;
  }
}

// Worked values: a float without decimals drops trailing zeros (12.50 becomes 12.5). With 2
// decimals it gains thousands separators and rounds -0.001 to 0.00 with no sign. An integer rounds
// 41.6 to 42. Strings, unparsable numbers and untyped fields come back unchanged.
TEST(FieldList, ValuesShowInTheirTypesForm) {
  struct Case {
    const char* fieldSpec;
    const char* raw;
    const char* shown;
  } cases[] = {
      {"a|ftFloat|", "12.50", "12.5"},       {"a|ftFloat|", "-3", "-3"},
      {"ftFloat|2|a", "1234.5", "1,234.50"}, {"ftFloat|2|a", "-0.001", "0.00"},
      {"a|ftInteger", "41.6", "42"},         {"a|ftString", "0012", "0012"},
      {"a|ftFloat|", "abc", "abc"},          {"a", "3.10", "3.10"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFieldValue(ParseFieldSpec(c.fieldSpec), c.raw), c.shown) << c.fieldSpec << " " << c.raw;
}

}  // namespace
}  // namespace lum
