#include "module/util/sheet/sheetreader.h"

#include <quazip.h>
#include <quazipfile.h>

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QXmlStreamReader>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "protocol/error.h"
#include "protocol/number.h"
#include "module/util/sheet/sheet_cells.h"

namespace lum {
namespace sheet {

void Put(Cells& cells, int row, int column, std::string text) {
  if (text.empty() || row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn) return;
  cells[{row, column}] = std::move(text);
}

NumberKind KindOfFormatCode(std::string_view code) {
  bool quoted = false, escaped = false, time = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (escaped) {
      escaped = false;
      continue;
    }
    if (quoted) {
      quoted = c != '"';
      continue;
    }
    if (c == '\\') {
      escaped = true;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      // "[h]", "[mm]", "[ss]": elapsed time; anything else (colours,
      // conditions, locales) shows no date part.
      std::size_t close = code.find(']', i);
      if (close == std::string_view::npos) break;
      std::string_view inner = code.substr(i + 1, close - i - 1);
      if (!inner.empty() && inner.find_first_not_of("hHmMsS") == std::string_view::npos) time = true;
      i = close;
    } else if (c == ';') {
      break;
    } else if (c == 'y' || c == 'Y' || c == 'd' || c == 'D') {
      return NumberKind::Date;
    } else if (c == 'h' || c == 'H' || c == 's' || c == 'S') {
      time = true;
    }
  }
  return time ? NumberKind::Time : NumberKind::Plain;
}

NumberKind KindOfBuiltinFormat(int id) {
  if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 || id == 56)
    return NumberKind::Time;
  if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return NumberKind::Date;
  return NumberKind::Plain;
}

std::string NumberCellText(double v, NumberKind kind, bool date1904) {
  if (kind == NumberKind::Date) {
    std::string date = TSheetReader::DateText(v, date1904);
    if (!date.empty()) return date;
  } else if (kind == NumberKind::Time && std::isfinite(v) && v >= 0 && v < 2958466) {
    long long seconds = std::llround((v - std::floor(v)) * 86400) % 86400;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return buf;
  }
  return TSheetReader::NumberText(v);
}

namespace {

// ---------------------------------------------------------------- .xlsx

class Package {
 public:
  explicit Package(const std::string& path) : zip_(QString::fromStdString(path)) {
    if (!zip_.open(QuaZip::mdUnzip)) throw BadFile{};
  }
  ~Package() { zip_.close(); }
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // The bytes of a part; false when the package has no such part.
  bool Read(const QString& name, QByteArray& out) {
    if (!zip_.setCurrentFile(name)) return false;
    QuaZipFile file(&zip_);
    if (!file.open(QIODevice::ReadOnly)) throw BadFile{};
    out = file.readAll();
    file.close();
    if (file.getZipError() != UNZ_OK) throw BadFile{};
    return true;
  }

  QByteArray Require(const QString& name) {
    QByteArray out;
    if (!Read(name, out)) throw BadFile{};
    return out;
  }

 private:
  QuaZip zip_;
};

QString Attr(const QXmlStreamReader& xml, const char* name) {
  return xml.attributes().value(QLatin1String(name)).toString();
}

// The r:id style attribute: local name "id" in a relationships namespace.
QString RelationshipId(const QXmlStreamReader& xml) {
  for (const auto& a : xml.attributes())
    if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty()) return a.value().toString();
  return {};
}

void CheckXml(const QXmlStreamReader& xml) {
  if (xml.hasError()) throw BadFile{};
}

// Part name of a relationship target, relative to the folder of the source.
QString ResolveTarget(const QString& folder, const QString& target) {
  if (target.startsWith('/')) return QDir::cleanPath(target.mid(1));
  return QDir::cleanPath(folder + target);
}

struct Relationship {
  QString type;
  QString target;
};

// Walks every start element of a document, calling fn(xml) for each.
template <class Fn>
void ForEachElement(const QByteArray& bytes, Fn&& fn) {
  QXmlStreamReader xml(bytes);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) fn(xml);
  }
  CheckXml(xml);
}

std::map<QString, Relationship> ReadRelationships(Package& pkg, const QString& relsName, const QString& folder) {
  std::map<QString, Relationship> rels;
  QByteArray bytes;
  if (!pkg.Read(relsName, bytes)) return rels;
  ForEachElement(bytes, [&](QXmlStreamReader& xml) {
    if (xml.name() == QLatin1String("Relationship"))
      rels[Attr(xml, "Id")] = {Attr(xml, "Type"), ResolveTarget(folder, Attr(xml, "Target"))};
  });
  return rels;
}

// The text of the <t> elements below the current element, without phonetic
// guides (<rPh>); leaves the reader on the current element's end.
QString CollectText(QXmlStreamReader& xml) {
  QString text;
  int depth = 1;
  int phonetic = 0;
  while (depth > 0 && !xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      if (xml.name() == QLatin1String("rPh")) ++phonetic;
      if (xml.name() == QLatin1String("t") && phonetic == 0) {
        text += xml.readElementText();
        continue;
      }
      ++depth;
    } else if (xml.isEndElement()) {
      if (xml.name() == QLatin1String("rPh")) --phonetic;
      --depth;
    }
  }
  return text;
}

std::vector<std::string> ReadSharedStrings(Package& pkg, const QString& name) {
  std::vector<std::string> strings;
  QByteArray bytes;
  if (name.isEmpty() || !pkg.Read(name, bytes)) return strings;
  ForEachElement(bytes, [&](QXmlStreamReader& xml) {
    if (xml.name() == QLatin1String("si")) strings.push_back(CollectText(xml).toStdString());
  });
  return strings;
}

// For each cell style index: how its number format shows a number.
std::vector<NumberKind> ReadStyleKinds(Package& pkg, const QString& name) {
  std::vector<NumberKind> kinds;
  QByteArray bytes;
  if (name.isEmpty() || !pkg.Read(name, bytes)) return kinds;
  std::map<int, NumberKind> custom;
  bool inCellXfs = false;
  QXmlStreamReader xml(bytes);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      if (xml.name() == QLatin1String("numFmt")) {
        custom[Attr(xml, "numFmtId").toInt()] = KindOfFormatCode(Attr(xml, "formatCode").toStdString());
      } else if (xml.name() == QLatin1String("cellXfs")) {
        inCellXfs = true;
      } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
        int id = Attr(xml, "numFmtId").toInt();
        auto it = custom.find(id);
        kinds.push_back(it != custom.end() ? it->second : KindOfBuiltinFormat(id));
      }
    } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
      inCellXfs = false;
    }
  }
  CheckXml(xml);
  return kinds;
}

// "AB12" -> row 12, column 28. False when it is not a cell reference.
bool ParseReference(const QString& ref, int& row, int& column) {
  int i = 0, col = 0, r = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
    col = col * 26 + (ref[i].unicode() - 'A' + 1);
    if (col > kMaxColumn) return false;
    ++i;
  }
  if (i == 0 || i == ref.size()) return false;
  for (; i < ref.size(); ++i) {
    if (!ref[i].isDigit()) return false;
    r = r * 10 + ref[i].digitValue();
    if (r > kMaxRow) return false;
  }
  row = r;
  column = col;
  return r >= 1;
}

std::string IsoDateText(const std::string& iso) {
  if (iso.size() >= 10 && iso[4] == '-' && iso[7] == '-') return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2);
  return iso;
}

std::string XlsxCellText(const QString& type, const QString& value, const QString& inlineText, int style,
                         const std::vector<std::string>& shared, const std::vector<NumberKind>& kinds, bool date1904) {
  if (type == QLatin1String("s")) {
    bool ok = false;
    long long i = value.toLongLong(&ok);
    return ok && i >= 0 && std::size_t(i) < shared.size() ? shared[std::size_t(i)] : std::string();
  }
  if (type == QLatin1String("inlineStr")) return inlineText.toStdString();
  if (type == QLatin1String("str")) return value.toStdString();
  if (type == QLatin1String("b")) return value.trimmed() == QLatin1String("0") ? "FALSE" : value.isEmpty() ? "" : "TRUE";
  if (type == QLatin1String("e")) return {};
  if (type == QLatin1String("d")) return IsoDateText(value.toStdString());
  if (value.isEmpty()) return {};
  std::string stored = value.toStdString();
  auto v = ParseDouble(stored);
  if (!v) return stored;
  NumberKind kind = style >= 0 && std::size_t(style) < kinds.size() ? kinds[std::size_t(style)] : NumberKind::Plain;
  return NumberCellText(*v, kind, date1904);
}

void ReadSheet(const QByteArray& bytes, const std::vector<std::string>& shared, const std::vector<NumberKind>& kinds,
               bool date1904, Cells& cells) {
  QXmlStreamReader xml(bytes);
  int row = 0, column = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("row")) {
      bool ok = false;
      int r = Attr(xml, "r").toInt(&ok);
      row = ok ? r : row + 1;
      column = 0;
    } else if (xml.name() == QLatin1String("c")) {
      int r = 0, c = 0;
      if (ParseReference(Attr(xml, "r"), r, c)) {
        row = r;
        column = c;
      } else {
        ++column;
      }
      QString type = Attr(xml, "t");
      bool styled = false;
      int style = Attr(xml, "s").toInt(&styled);
      QString value, inlineText;
      while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("c")) break;
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("v"))
          value = xml.readElementText();
        else if (xml.name() == QLatin1String("is"))
          inlineText = CollectText(xml);
        else
          xml.skipCurrentElement();
      }
      Put(cells, row, column, XlsxCellText(type, value, inlineText, styled ? style : -1, shared, kinds, date1904));
    }
  }
  CheckXml(xml);
}

Cells LoadXlsx(const std::string& path) {
  Package pkg(path);
  QString workbook = "xl/workbook.xml";
  for (const auto& [id, rel] : ReadRelationships(pkg, "_rels/.rels", ""))
    if (rel.type.endsWith(QLatin1String("/officeDocument"))) workbook = rel.target;
  int slash = int(workbook.lastIndexOf('/'));
  QString folder = workbook.left(slash + 1);
  auto rels = ReadRelationships(pkg, folder + "_rels/" + workbook.mid(slash + 1) + ".rels", folder);

  QString firstSheetId;
  bool date1904 = false;
  ForEachElement(pkg.Require(workbook), [&](QXmlStreamReader& xml) {
    if (xml.name() == QLatin1String("workbookPr")) {
      QString v = Attr(xml, "date1904");
      date1904 = v == QLatin1String("1") || v == QLatin1String("true");
    } else if (xml.name() == QLatin1String("sheet") && firstSheetId.isEmpty()) {
      firstSheetId = RelationshipId(xml);
    }
  });
  auto sheet = rels.find(firstSheetId);
  if (firstSheetId.isEmpty() || sheet == rels.end()) throw BadFile{};

  QString sharedName, stylesName;
  for (const auto& [id, rel] : rels) {
    if (rel.type.endsWith(QLatin1String("/sharedStrings"))) sharedName = rel.target;
    if (rel.type.endsWith(QLatin1String("/styles"))) stylesName = rel.target;
  }
  std::vector<std::string> shared = ReadSharedStrings(pkg, sharedName);
  std::vector<NumberKind> kinds = ReadStyleKinds(pkg, stylesName);
  Cells cells;
  ReadSheet(pkg.Require(sheet->second.target), shared, kinds, date1904, cells);
  return cells;
}

}  // namespace
}  // namespace sheet

using namespace sheet;

std::string TSheetReader::NumberText(double v) {
  if (!std::isfinite(v)) return {};
  if (std::fabs(v) < 1e15) return FormatNumber(v);
  // 15 significant digits, then zeros up to the decimal point.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", v);
  std::string s(buf);
  std::size_t e = s.find('e');
  int exponent = std::atoi(s.c_str() + e + 1);
  std::string digits;
  for (std::size_t i = 0; i < e; ++i)
    if (s[i] >= '0' && s[i] <= '9') digits += s[i];
  digits.resize(std::size_t(exponent) + 1, '0');
  return (v < 0 ? "-" : "") + digits;
}

std::string TSheetReader::DateText(double serial, bool date1904) {
  using namespace std::chrono;
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return {};
  int days = int(std::floor(serial));
  sys_days day;
  if (date1904) {
    day = sys_days{year{1904} / January / 1} + std::chrono::days{days};
  } else {
    // The 1900 system counts a 29 February 1900 that never was (serial 60).
    if (days == 60) return "19000229";
    if (days < 1) return {};
    day = sys_days{year{1899} / December / (days < 60 ? 31 : 30)} + std::chrono::days{days};
  }
  year_month_day ymd{day};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
  return buf;
}

void TSheetReader::Open(const std::string& path) {
  cells_.clear();
  rows_ = columns_ = 0;
  Cells cells;
  try {
    char magic[8] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(magic, sizeof magic)) throw BadFile{};
    in.close();
    if (std::memcmp(magic, "PK\x03\x04", 4) == 0)
      cells = LoadXlsx(path);
    else if (std::memcmp(magic, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0)
      cells = LoadXls(path);
    else
      throw BadFile{};
  } catch (const BadFile&) {
    throw Error("打开文件失败:" + path);
  }
  for (const auto& [key, text] : cells) {
    rows_ = std::max(rows_, key.first);
    columns_ = std::max(columns_, key.second);
  }
  cells_ = std::move(cells);
}

std::string TSheetReader::Cell(int row, int column) const {
  auto it = cells_.find({row, column});
  return it == cells_.end() ? std::string() : it->second;
}

}  // namespace lum
