// The grid's layouts (QSettings), print set-up (the host ini file) and file
// export (CSV and xlsx).
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QTreeView>
#include <algorithm>

#include "host/controls/grid/treelist.h"
#include "host/controls/grid/xlsx_writer.h"
#include "host/controls/host_ui.h"
#include "host/message_box.h"
#include "protocol/error.h"

namespace lum {

namespace {

// Every grid in the process shares this one owner. SetLayoutOwner writes it, and LayoutGroup reads
// it on each save and load, so a change affects only the saves and loads that come after it.
std::string& Owner() {
  static std::string owner;
  return owner;
}

// "Kestova\Veltrane2.0\frmFundCQ\dxTreeList1" or "frmFundCQ/dxTreeList1"
// -> "frmFundCQ/dxTreeList1", behind "Operator<owner>/" when an operator
// owns the layouts.
QString LayoutGroup(const std::string& key) {
  // Backslashes become slashes, so a backslash path and a slash key name the same settings group.
  // The fixed organisation/application prefix is dropped because the QSettings object already
  // carries it, and stray outer slashes are trimmed: "/frmA/list1/" gives "frmA/list1".
  QString group = ToQ(key);
  group.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString prefix = QStringLiteral("Kestova/Veltrane2.0/");
  if (group.startsWith(prefix)) group = group.mid(prefix.size());
  while (group.startsWith(QLatin1Char('/'))) group.remove(0, 1);
  while (group.endsWith(QLatin1Char('/'))) group.chop(1);
  // With owner "7", "frmA/list1" becomes "Operator7/frmA/list1". An empty owner leaves one shared
  // set for everyone.
  if (!Owner().empty()) group = QStringLiteral("Operator") + ToQ(Owner()) + QLatin1Char('/') + group;
  return group;
}

// How a column is named in a layout: its field name, or "#" + its position
// when it has none.
QString LayoutId(const TdxTreeListColumn* column) {
  // A column without a field is keyed by its creation index, so its saved entry matches only while
  // the columns are created in the same order.
  return column->FieldName().empty() ? QStringLiteral("#%1").arg(column->Index()) : ToQ(column->FieldName());
}

// A field is quoted only when it holds a quote, comma or line break, and inner quotes are doubled:
// a"b,c is written as "a""b,c". All other text is written bare.
QString CsvField(const std::string& text) {
  QString field = ToQ(text);
  if (field.contains(QLatin1Char('"')) || field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('\n')) ||
      field.contains(QLatin1Char('\r'))) {
    field.replace(QLatin1String("\""), QLatin1String("\"\""));
    field = QLatin1Char('"') + field + QLatin1Char('"');
  }
  return field;
}

// Whether a shown text, written as a number cell, keeps all it shows: a
// number without a code's leading zeros ("000123") or an explicit sign,
// which a sheet would drop.
bool KeepsAsNumber(const std::string& text, double& value) {
  // Leading spaces are skipped, and blank text or a leading '+' is refused. After any minus signs,
  // a '0' followed by a digit is refused, so "007" and "-05" stay text while "0", "0.5" and "-0.5"
  // go on to ParseGridNumber.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos || text[first] == '+') return false;
  const std::size_t digits = text.find_first_not_of('-', first);
  if (digits != std::string::npos && text[digits] == '0' && digits + 1 < text.size() && text[digits + 1] >= '0' &&
      text[digits + 1] <= '9')
    return false;
  return ParseGridNumber(text, value);
}

// This is empty until SetFileChooser sets it, and while it is empty SaveAllToFile opens the save
// dialog.
TdxTreeList::TFileChooser& Chooser() {
  static TdxTreeList::TFileChooser chooser;
  return chooser;
}

}  // namespace

void TdxTreeList::SetLayoutOwner(const std::string& owner) { Owner() = owner; }

const std::string& TdxTreeList::LayoutOwner() { return Owner(); }

TdxTreeList::TFileChooser TdxTreeList::SetFileChooser(TFileChooser chooser) {
  // The previous chooser is handed back so the caller can restore it afterwards.
  TFileChooser previous = std::move(Chooser());
  Chooser() = std::move(chooser);
  return previous;
}

void TdxTreeList::SaveToRegistry(const std::string& key) const {
  QSettings settings(QStringLiteral("Kestova"), QStringLiteral("Veltrane2.0"));
  // The whole group is cleared first, so columns that no longer exist leave no stale entries
  // behind.
  settings.remove(LayoutGroup(key));
  settings.beginGroup(LayoutGroup(key));
  QStringList order;
  QHeaderView* header = view_->header();
  // The loop walks visual positions, so Order records the on-screen order from left to right.
  // Hidden columns are included and carry their Visible flag.
  for (int visual = 0; visual < header->count(); ++visual) {
    const TdxTreeListColumn* column = Column(header->logicalIndex(visual));
    if (!column) continue;
    order << LayoutId(column);
    settings.setValue(LayoutId(column) + QStringLiteral("/Width"), column->Width());
    // Fixed is stored so that loading can tell a hand-chosen width from a fitted one.
    settings.setValue(LayoutId(column) + QStringLiteral("/Fixed"), column->FixedWidth());
    settings.setValue(LayoutId(column) + QStringLiteral("/Visible"), column->Visible());
  }
  settings.setValue(QStringLiteral("Order"), order);
  // The sort column is stored by layout id rather than by index, so it still matches after columns
  // are added or reordered.
  settings.setValue(QStringLiteral("SortColumn"), sortColumn_ >= 0 ? LayoutId(Column(sortColumn_)) : QString());
  settings.setValue(QStringLiteral("SortState"), sortState_);
  settings.endGroup();
  settings.sync();
}

void TdxTreeList::LoadFromRegistry(const std::string& key) {
  // This is set before the early return, so a key with nothing saved under it still counts as a
  // loaded layout.
  layoutLoaded_ = true;
  QSettings settings(QStringLiteral("Kestova"), QStringLiteral("Veltrane2.0"));
  settings.beginGroup(LayoutGroup(key));
  // With no Order entry, nothing was ever saved under this key and the current layout is kept
  // unchanged.
  if (!settings.contains(QStringLiteral("Order"))) return;
  auto byId = [this](const QString& id) -> TdxTreeListColumn* {
    for (const auto& column : columns_)
      if (LayoutId(column.get()) == id) return column.get();
    return nullptr;
  };
  // The saved columns that still exist take the places those columns hold
  // now, in the saved order; new columns keep their places.
  std::vector<TdxTreeListColumn*> saved;
  // Saved ids that no longer match any column are dropped.
  for (const QString& id : settings.value(QStringLiteral("Order")).toStringList())
    if (TdxTreeListColumn* column = byId(id)) saved.push_back(column);
  QHeaderView* header = view_->header();
  std::vector<int> places;
  for (TdxTreeListColumn* column : saved) places.push_back(header->visualIndex(column->Index()));
  std::sort(places.begin(), places.end());
  // Say B was saved before A, B is now at place 3, A at 1 and a new column C at 2. The places are
  // {1,3}, so B moves to 1 (A goes to 2, C to 3), then A moves to 3 (C goes back to 2). C keeps
  // its place.
  for (std::size_t i = 0; i < saved.size(); ++i) header->moveSection(header->visualIndex(saved[i]->Index()), places[i]);
  for (TdxTreeListColumn* column : saved) {
    const QString id = LayoutId(column);
    // Only a width chosen by hand is kept; the others fit the rows shown.
    const int width = settings.value(id + QStringLiteral("/Width"), column->Width()).toInt();
    // A non-positive width, or one saved without Fixed, is ignored, so the column keeps fitting
    // itself to the rows.
    if (width > 0 && settings.value(id + QStringLiteral("/Fixed"), false).toBool()) column->SetWidth(width);
    column->SetVisible(settings.value(id + QStringLiteral("/Visible"), column->Visible()).toBool());
  }
  TdxTreeListColumn* sorted = byId(settings.value(QStringLiteral("SortColumn")).toString());
  const int state = settings.value(QStringLiteral("SortState"), 0).toInt();
  // A sort column that is missing, or a state other than 1 or 2, clears the sort, so sortState_ is
  // never left non-zero without a column.
  sortColumn_ = sorted && (state == 1 || state == 2) ? sorted->Index() : -1;
  sortState_ = sortColumn_ >= 0 ? state : 0;
  // The loaded sort is applied and the decor refreshed at once, so the restored state shows
  // without waiting for the rows to change.
  ApplySort();
  RefreshDecor();
}

void TdxTreeList::SaveSetUpToIni(const std::string& name, const std::string& iniPath) const {
  // When no set-up is held, the ini group is left untouched rather than emptied.
  if (setUp_.empty()) return;
  QSettings ini(ToQ(iniPath), QSettings::IniFormat);
  ini.beginGroup(ToQ(name));
  for (const auto& [key, value] : setUp_) ini.setValue(ToQ(key), value);
  ini.endGroup();
  ini.sync();
}

void TdxTreeList::LoadSetUpToIni(const std::string& name, const std::string& iniPath) {
  QSettings ini(ToQ(iniPath), QSettings::IniFormat);
  ini.beginGroup(ToQ(name));
  // The held set-up is replaced by exactly the group's keys, so a missing group leaves it empty.
  setUp_.clear();
  for (const QString& key : ini.childKeys()) setUp_.emplace_back(ToStd(key), ini.value(key));
}

void TdxTreeList::SaveAllToFile(const std::string& path) const {
  const std::vector<TdxTreeListColumn*> columns = VisibleColumns();
  // The suffix is compared ignoring case, so "Report.XLSX" is written as a workbook. Any other
  // suffix, or none, gives CSV.
  if (QFileInfo(ToQ(path)).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0) {
    std::vector<std::vector<TXlsxCell>> rows;
    rows.reserve(rows_.size() + 1);
    std::vector<TXlsxCell> header;
    std::vector<bool> numeric;
    for (const TdxTreeListColumn* column : columns) {
      header.push_back({column->Caption(), false});
      // A column counts as numeric only when its field is in range and declared Float or Integer.
      // A column with no field is treated as text on this pass.
      const int field = ColumnField(column->Index());
      const bool declared = field >= 0 && field < static_cast<int>(fieldSpecs_.size()) &&
                            (fieldSpecs_[field].Type == TFieldType::Float ||
                             fieldSpecs_[field].Type == TFieldType::Integer);
      numeric.push_back(declared);
    }
    rows.push_back(std::move(header));
    // A column whose field is declared as text (as amounts read by a query
    // often are) but whose every shown text keeps as a number is written as
    // numbers too.
    std::vector<char> numbersOnly(columns.size(), 1), anyNumber(columns.size(), 0);
    for (int r : ShownRows()) {
      std::vector<TXlsxCell> row;
      row.reserve(columns.size());
      for (std::size_t c = 0; c < columns.size(); ++c) {
        std::string text = CellText(r, columns[c]);
        double value = 0;
        // A declared numeric cell that parses is written as a number in GeneralDecimal form. One
        // that does not parse (for example empty) is kept as text.
        if (numeric[c] && ParseGridNumber(text, value)) {
          row.push_back({GeneralDecimal(value), true});
          continue;
        }
        // Empty cells neither confirm nor spoil a text column. A single text that fails
        // KeepsAsNumber marks the whole column as text, and anyNumber stops an all-empty column
        // from being converted.
        if (!numeric[c] && numbersOnly[c] && !text.empty()) {
          if (KeepsAsNumber(text, value)) anyNumber[c] = 1;
          else numbersOnly[c] = 0;
        }
        row.push_back({std::move(text), false});
      }
      rows.push_back(std::move(row));
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (numeric[c] || !numbersOnly[c] || !anyNumber[c]) continue;
      // The second pass starts at row 1 to skip the header row, and re-parses the stored texts of
      // the qualifying columns.
      for (std::size_t r = 1; r < rows.size(); ++r) {
        double value = 0;
        if (KeepsAsNumber(rows[r][c].Text, value)) rows[r][c] = {GeneralDecimal(value), true};
      }
    }
    WriteXlsx(path, rows);
    return;
  }
  QFile file(ToQ(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw Error("保存文件失败:" + path);
  QByteArray bytes("\xEF\xBB\xBF");
  // Fields are joined by commas after CsvField quoting, and each line ends in CR LF.
  auto addLine = [&](const QStringList& fields) { bytes += fields.join(QLatin1Char(',')).toUtf8() + "\r\n"; };
  QStringList header;
  for (const TdxTreeListColumn* column : columns) header << CsvField(column->Caption());
  addLine(header);
  for (int r : ShownRows()) {
    QStringList fields;
    for (const TdxTreeListColumn* column : columns) fields << CsvField(CellText(r, column));
    addLine(fields);
  }
  // The whole file is built in memory and written in one call. A short write or a failed flush
  // raises Error with the path.
  if (file.write(bytes) != bytes.size() || !file.flush()) throw Error("保存文件失败:" + path);
}

void TdxTreeList::SaveAllToFile() {
  const QString filter = QStringLiteral("CSV 文件 (*.csv);;Excel 工作簿 (*.xlsx)");
  QString path;
  // A scripted chooser's path is used exactly as returned, with no suffix added.
  if (Chooser()) {
    path = Chooser()(this, filter);
  } else {
    QString selected;
    path = QFileDialog::getSaveFileName(this, QStringLiteral("保存"), QString(), filter, &selected);
    // A name typed without a suffix takes one from the chosen filter: "report" with the Excel
    // filter becomes "report.xlsx", and any other choice gives ".csv".
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
      path += selected.contains(QLatin1String("xlsx")) ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
  }
  if (path.isEmpty()) return;
  InvokeSafely([&] { SaveAllToFile(ToStd(path)); });
}

}  // namespace lum
