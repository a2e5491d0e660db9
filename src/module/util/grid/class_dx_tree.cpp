/*
 * Builds display lines for a tree-list grid from reply sections. AddColumn records each column's
 * kind, decimals and dictionary key in columns_. When a grid is given, it also creates the grid
 * column and registers its field type. AddRawColumns then adds hidden "_M_" copies of the
 * translated columns. FormatRow walks columns_ in order, so value i of a "|"-joined line belongs
 * to column record i, and GetCellValue reads cells back by that same index.
 */
#include "module/util/grid/class_dx_tree.h"

#include <cctype>

#include "host/dictionary.h"
#include "host/lumutils.h"
#include "host/securities.h"
#include "module/refdata/config.h"
#include "module/refdata/int_dictionary.h"
#include "module/server/host_context.h"
#include "module/util/format/format.h"
#include "protocol/error.h"
#include "protocol/packet.h"

namespace lum {

namespace {

// Pairs of field name and caption, searched linearly in both directions by CaptionOfField and
// FieldOfCaption; the first match wins.
const char* const kFieldNames[25][2] = {
    {"l_branch_id", "部门编号"},         {"vc_branch_name", "部门名称"},      {"vc_contract_id", "合同号"},
    {"vc_contract_name", "合同名称"},    {"l_project_id", "项目编号"},        {"vc_project_name", "项目简称"},
    {"l_department_no", "营业部号"},     {"vc_department_name", "营业部名称"}, {"l_workgroup_id", "资金帐号"},
    {"vc_workgroup_name", "帐号简称"},   {"vc_stockholder_id", "股东帐号"},   {"l_op_code", "操作员号"},
    {"vc_op_name", "操作员名称"},        {"c_exchange_type", "交易类别"},     {"vc_stock_code", "证券代码"},
    {"vc_stock_name", "证券名称"},       {"c_entrust_direction", "委托方向"}, {"l_busin_flag", "业务标志"},
    {"en_yj", "佣金"},                   {"en_yhs", "印花税"},                {"en_ghf", "过户费"},
    {"en_jsf", "经手费"},                {"en_zgf", "证管费"},                {"en_other", "其它费用"},
    {"en_last_price", "收盘价"},
};

struct Defaults {
  bool read = false;
  std::int32_t amount = 0;
  std::int32_t price = 3;
};
// Shared by every TClassDxTree in the process. The read flag limits the configuration lookup to
// once until ResetDxTreeDefaults is called.
Defaults& ModuleDefaults() {
  static Defaults defaults;
  return defaults;
}

// These kinds are right-aligned and get decimals. "N" is not among them, so integer columns are
// left-aligned.
bool IsNumericKind(char kind) { return kind == 'F' || kind == 'A' || kind == 'P' || kind == '%'; }

}  // namespace

std::string CaptionOfField(const std::string& field) {
  for (const auto& pair : kFieldNames)
    if (field == pair[0]) return pair[1];
  return {};
}

std::string FieldOfCaption(const std::string& caption) {
  for (const auto& pair : kFieldNames)
    if (caption == pair[1]) return pair[0];
  return {};
}

void ResetDxTreeDefaults() { ModuleDefaults() = Defaults{}; }

TClassDxTree::TClassDxTree(TdxTreeList* grid) : iniPath_(fmt::AppDir() + "RorIvude.ini"), grid_(grid) {
  Defaults& defaults = ModuleDefaults();
  // Without a host context or its comm client nothing is read and the flag stays clear, so a later
  // construction with a context still reads the configuration. Until then, amounts get 0 decimals
  // and prices get 3.
  if (!defaults.read && HostContext && HostContext->CommClient) {
    defaults.read = true;
    defaults.amount = SysConfig().GetIntConfig(9005, -1, -1, -1);
    defaults.price = SysConfig().GetIntConfig(9006, -1, -1, -1);
  }
  AmountDecimals = defaults.amount;
  // A configured 0 for prices falls back to 3 places, while 0 for amounts is kept.
  PriceDecimals = defaults.price == 0 ? 3 : defaults.price;
}

void TClassDxTree::AddColumn(const std::string& fieldName, const std::string& caption, bool visible,
                             std::int32_t dictKey, int bandIndex, int width, int decimals, const std::string& kind,
                             std::uint8_t flag) {
  TColumnRec rec;
  rec.Kind = kind.empty() ? 'C' : static_cast<char>(std::toupper(static_cast<unsigned char>(kind[0])));
  rec.FieldName = fieldName;
  rec.Caption = caption;
  // A missing field name is looked up from the caption in the table; failing that, the caption
  // itself becomes the field name. A missing caption is filled the same way from the field name.
  if (rec.FieldName.empty()) {
    rec.FieldName = FieldOfCaption(caption);
    if (rec.FieldName.empty()) rec.FieldName = caption;
  }
  if (rec.Caption.empty()) {
    rec.Caption = CaptionOfField(fieldName);
    if (rec.Caption.empty()) rec.Caption = fieldName;
  }
  const Qt::Alignment align = IsNumericKind(rec.Kind) ? Qt::AlignRight : Qt::AlignLeft;
  // A negative width records the column without creating it in the grid, which is how
  // AddRawColumns keeps its copies out of view.
  if (width >= 0 && grid_)
    grid_->CreateColumn(rec.FieldName, rec.Caption, width, grid_->ColumnCount() + 1, bandIndex, align, align,
                        visible);
  int places = decimals;
  if (rec.Kind == 'A') places = AmountDecimals;
  if (rec.Kind == 'P') places = PriceDecimals;
  // The `decimals` argument only counts for "F" and "%". "A" and "P" take this tree's current
  // AmountDecimals and PriceDecimals, so those must be set before the column is added.
  rec.Decimals = rec.Kind == 'F' || rec.Kind == 'A' || rec.Kind == 'P' || rec.Kind == '%' ? places : 0;
  rec.DictKey = dictKey;
  rec.Flag = flag;
  columns_.push_back(rec);
  if (!rec.FieldName.empty() && grid_) {
    std::string type = "ftString";
    // The registered type reads, for example, "ftFloat|2|en_yj", "ftInteger|l_op_code" or
    // "ftString|vc_op_name". A numeric kind with 0 decimals is registered as an integer.
    if (rec.Kind == 'N' || (IsNumericKind(rec.Kind) && rec.Decimals == 0)) type = "ftInteger";
    else if (IsNumericKind(rec.Kind)) type = "ftFloat|" + std::to_string(rec.Decimals);
    grid_->AddFieldType(type + "|" + rec.FieldName);
  }
}

void TClassDxTree::AddRawColumns() {
  // Loops over a copy because AddColumn appends to columns_, which would invalidate the loop's
  // iterators.
  const std::vector<TColumnRec> declared = columns_;
  for (const TColumnRec& rec : declared) {
    if (rec.FieldName.rfind("_M_", 0) == 0) continue;
    const bool translated = rec.FieldName == "c_exchange_type" || rec.FieldName == "l_busin_flag" ||
                            rec.FieldName == "c_entrust_direction" || rec.DictKey > 0 || rec.Kind == 'F';
    // Kind "C" and width -1 make the copy plain text with no grid column; FormatRow fills it with
    // the untranslated value.
    if (translated) AddColumn("_M_" + rec.FieldName, rec.Caption, false, 0, -1, -1, 0, "C");
  }
}

std::string TClassDxTree::FormatRow(const TUnpackSection& section) const {
  std::string line;
  const THostContext* context = HostContext;
  for (const TColumnRec& rec : columns_) {
    std::string value;
    if (rec.FieldName.rfind("_M_", 0) == 0) {
      value = section.FieldByName(rec.FieldName.substr(3)).AsString();
    } else {
      const TField field = section.FieldByName(rec.FieldName);
      if (rec.FieldName == "c_exchange_type" && context && context->Exchanges) {
        value = context->Exchanges->ExchangeName(field.AsString());
      } else if (rec.FieldName == "l_busin_flag" && context && context->BusinFlags) {
        value = context->BusinFlags->GetBusinCaption(static_cast<std::int32_t>(field.AsInteger()));
      } else if (rec.FieldName == "c_entrust_direction" && context && context->EntrustDirections) {
        value = context->EntrustDirections->GetDirectionName(field.AsString());
      } else if (rec.DictKey > 0 && context && context->Dictionary) {
        const std::string raw = field.AsString();
        try {
          // The dictionary is looked up by the first character of the raw code.
          value = context->Dictionary->GetCaption(rec.DictKey, FirstChar(raw));
        } catch (const Error&) {
          value = raw;  // an entry the dictionary lacks shows its code
        }
      } else if (rec.DictKey < 0) {
        value = IntDictionary().Lookup(-rec.DictKey, static_cast<std::int32_t>(field.AsInteger()), -1);
      } else if (rec.Kind == 'N') {
        value = fmt::FormatInteger(field.AsFloat());
      } else if (rec.Kind == '%') {
        // Percentages multiply the fraction by 100 and ignore Scale: 0.1234 with 2 decimals shows
        // "12.34%".
        value = fmt::FormatFixed(rec.Decimals, field.AsFloat() * 100) + "%";
      } else if (rec.Kind == 'F' || rec.Kind == 'A' || rec.Kind == 'P') {
        // The value is divided by Scale, with 0 treated as 1: 123456 with Scale 100 and 2 decimals
        // shows "1,234.56".
        value = fmt::FormatFixed(rec.Decimals, field.AsFloat() / (Scale == 0 ? 1 : Scale));
      } else {
        value = field.AsString();
      }
    }
    line += value;
    // Every value, the last one included, is followed by the separator, so field i of the line
    // belongs to column i.
    line += separator_;
  }
  return line;
}

void TClassDxTree::FillLines(TUnpackSection& section, std::vector<std::string>& lines) const {
  lines.clear();
  section.First();
  while (!section.Eof()) {
    lines.push_back(FormatRow(section));
    section.Next();
  }
}

void TClassDxTree::LoadRows(TUnpackSection& section) {
  std::vector<std::string> lines;
  FillLines(section, lines);
  // Requires a grid. Clearing and adding happen between BeginUpdate and EndUpdate, and the first
  // row is selected only after EndUpdate.
  grid_->BeginUpdate();
  grid_->ClearMyItems();
  // The grid orders added lines by its sorted column itself.
  grid_->AddMyItems(lines);
  Loaded = true;
  grid_->EndUpdate();
  grid_->SelectFirst();
}

int TClassDxTree::RecordIndex(const std::string& fieldName) const {
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].FieldName == fieldName) return static_cast<int>(i);
  return -1;
}

std::string TClassDxTree::FieldOfLine(const std::string& line, const std::string& fieldName) const {
  const int index = RecordIndex(fieldName);
  // An unknown field gives index -1 and so "". When several columns share a name, the first one
  // decides the position.
  return index < 0 ? std::string() : GetField(line, index, separator_[0]);
}

std::string TClassDxTree::GetCellValue(const TdxTreeListNode& node, const std::string& fieldName) const {
  std::string value = FieldOfLine(node.Line, "_M_" + fieldName);
  // An empty raw value also falls back to the shown value, not only a missing raw column.
  if (value.empty()) value = FieldOfLine(node.Line, fieldName);
  return value;
}

std::string TClassDxTree::GetCellValueAt(int rowIndex, const std::string& fieldName) const {
  return GetCellValue(grid_->GetNode(rowIndex), fieldName);
}

}  // namespace lum
