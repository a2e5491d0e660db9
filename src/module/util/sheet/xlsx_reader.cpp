// The .xlsx loader: the parts of the zip package read through QuaZip and
// parsed as they inflate by Qt's XML stream reader, so that no part is ever
// held whole in memory; a part that inflates beyond the size limit is
// refused.
#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <QDir>
#include <QIODevice>
#include <QString>
#include <QXmlStreamReader>
#include <map>
#include <string>
#include <vector>

#include "module/util/sheet/sheet_cells.h"
#include "protocol/number.h"

namespace lum::sheet {
namespace {

// Reads an open part and fails once more than `limit` bytes came out of it.
class CappedDevice : public QIODevice {
 public:
  CappedDevice(QIODevice& source, std::uint64_t limit) : source_(source), limit_(limit) {
    open(QIODevice::ReadOnly);
  }
  bool isSequential() const override { return true; }
  bool Exceeded() const { return exceeded_; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    if (exceeded_) return -1;
    qint64 n = source_.read(data, maxSize);
    if (n > 0) {
      total_ += std::uint64_t(n);
      if (total_ > limit_) {
        exceeded_ = true;
        return -1;
      }
    }
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QIODevice& source_;
  std::uint64_t limit_;
  std::uint64_t total_ = 0;
  bool exceeded_ = false;
};

void CheckXml(const QXmlStreamReader& xml) {
  if (xml.hasError()) throw BadFile{};
}

class Package {
 public:
  Package(const std::string& path, std::uint64_t partLimit) : zip_(QString::fromStdString(path)), limit_(partLimit) {
    if (!zip_.open(QuaZip::mdUnzip)) throw BadFile{};
  }
  ~Package() { zip_.close(); }
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // Parses a part as it inflates: fn(xml) runs with the reader on a fresh
  // document and is expected to read it to its end. False when the package
  // has no such part.
  template <class Fn>
  bool Parse(const QString& name, Fn&& fn) {
    return Stream(name, [&](QIODevice& part) {
      QXmlStreamReader xml(&part);
      fn(xml);
      CheckXml(xml);
    });
  }

  template <class Fn>
  void Require(const QString& name, Fn&& fn) {
    if (!Stream(name, [&](QIODevice& part) {
          QXmlStreamReader xml(&part);
          fn(xml);
          CheckXml(xml);
        }))
      throw BadFile{};
  }

  // The part's bytes as they inflate: fn(device). False when the package
  // has no such part.
  template <class Fn>
  bool Stream(const QString& name, Fn&& fn) {
    if (!zip_.setCurrentFile(name)) return false;
    QuaZipFileInfo64 info;
    if (!zip_.getCurrentFileInfo(&info) || info.uncompressedSize > limit_) throw BadFile{};
    QuaZipFile file(&zip_);
    if (!file.open(QIODevice::ReadOnly)) throw BadFile{};
    CappedDevice capped(file, limit_);
    fn(static_cast<QIODevice&>(capped));
    if (capped.Exceeded()) throw BadFile{};
    file.close();
    if (file.getZipError() != UNZ_OK) throw BadFile{};
    return true;
  }

  template <class Fn>
  void RequireStream(const QString& name, Fn&& fn) {
    if (!Stream(name, std::forward<Fn>(fn))) throw BadFile{};
  }

 private:
  QuaZip zip_;
  std::uint64_t limit_;
};

// Walks every start element of a document, calling fn(xml) for each.
template <class Fn>
auto EachElement(Fn&& fn) {
  return [fn = std::forward<Fn>(fn)](QXmlStreamReader& xml) mutable {
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement()) fn(xml);
    }
  };
}

QString Attr(const QXmlStreamAttributes& attrs, const char* name) { return attrs.value(QLatin1String(name)).toString(); }

QString Attr(const QXmlStreamReader& xml, const char* name) { return Attr(xml.attributes(), name); }

// The r:id style attribute: local name "id" in a relationships namespace.
QString RelationshipId(const QXmlStreamReader& xml) {
  for (const auto& a : xml.attributes())
    if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty()) return a.value().toString();
  return {};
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

std::map<QString, Relationship> ReadRelationships(Package& pkg, const QString& relsName, const QString& folder) {
  std::map<QString, Relationship> rels;
  pkg.Parse(relsName, EachElement([&](QXmlStreamReader& xml) {
              if (xml.name() == QLatin1String("Relationship"))
                rels[Attr(xml, "Id")] = {Attr(xml, "Type"), ResolveTarget(folder, Attr(xml, "Target"))};
            }));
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
  if (name.isEmpty()) return strings;
  pkg.Parse(name, EachElement([&](QXmlStreamReader& xml) {
              if (xml.name() == QLatin1String("si")) strings.push_back(CollectText(xml).toStdString());
            }));
  return strings;
}

// For each cell style index: how its number format shows a number.
std::vector<NumberKind> ReadStyleKinds(Package& pkg, const QString& name) {
  std::vector<NumberKind> kinds;
  if (name.isEmpty()) return kinds;
  std::map<int, NumberKind> custom;
  bool inCellXfs = false;
  pkg.Parse(name, [&](QXmlStreamReader& xml) {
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
  });
  return kinds;
}

// "AB12" -> row 12, column 28. False when it is not a cell reference.
bool ParseReference(QStringView ref, int& row, int& column) {
  qsizetype i = 0;
  int col = 0, r = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
    col = col * 26 + (ref[i].unicode() - 'A' + 1);
    if (col > kMaxColumn) return false;
    ++i;
  }
  if (i == 0 || i == ref.size()) return false;
  for (; i < ref.size(); ++i) {
    char16_t c = ref[i].unicode();
    if (c < '0' || c > '9') return false;
    r = r * 10 + (c - '0');
    if (r > kMaxRow) return false;
  }
  row = r;
  column = col;
  return r >= 1;
}

// True when `text` is already the shortest decimal form NumberText gives:
// sign, digits without leading zeros, a fraction without trailing zeros, at
// most 15 significant digits (so it survives the round trip unchanged).
bool IsPlainDecimal(const std::string& text) {
  std::size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
  std::size_t digits = 0, point = std::string::npos;
  const std::size_t start = i;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && point == std::string::npos) {
      point = i;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  if (digits == 0 || digits > 15) return false;
  if (text[start] == '0' && text.size() > start + 1 && text[start + 1] != '.') return false;  // leading zero
  if (text[start] == '.' ) return false;
  if (point != std::string::npos) {
    if (point + 1 == text.size() || text.back() == '0') return false;
    // "0.000012345": zeros after the point are not significant, but the
    // digit count above counted them, which only makes it stricter.
  }
  if (start == 1 && text.find_first_not_of("0.", 1) == std::string::npos) return false;  // "-0", "-0.0"
  return true;
}

std::string IsoDateText(const std::string& iso) {
  if (iso.size() >= 10 && iso[4] == '-' && iso[7] == '-') return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2);
  return iso;
}

// The worksheet through Qt's XML reader, for parts that are not UTF-8.
void ReadSheet(QXmlStreamReader& xml, const XlsxContext& context, Cells& cells) {
  int row = 0, column = 0;
  QString type;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("row")) {
      bool ok = false;
      int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
      row = ok ? r : row + 1;
      column = 0;
    } else if (xml.name() == QLatin1String("c")) {
      const QXmlStreamAttributes attrs = xml.attributes();
      int r = 0, c = 0;
      if (ParseReference(attrs.value(QLatin1String("r")), r, c)) {
        row = r;
        column = c;
      } else {
        ++column;
      }
      type = attrs.value(QLatin1String("t")).toString();
      bool styled = false;
      int style = attrs.value(QLatin1String("s")).toInt(&styled);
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
      Put(cells, row, column,
          XlsxCellText(type.toStdString(), value.toStdString(), inlineText.toStdString(), styled ? style : -1,
                       context));
    }
  }
}

}  // namespace

Cells LoadXlsx(const std::string& path, std::uint64_t partLimit) {
  Package pkg(path, partLimit);
  QString workbook = "xl/workbook.xml";
  for (const auto& [id, rel] : ReadRelationships(pkg, "_rels/.rels", ""))
    if (rel.type.endsWith(QLatin1String("/officeDocument"))) workbook = rel.target;
  int slash = int(workbook.lastIndexOf('/'));
  QString folder = workbook.left(slash + 1);
  auto rels = ReadRelationships(pkg, folder + "_rels/" + workbook.mid(slash + 1) + ".rels", folder);

  QString firstSheetId;
  bool date1904 = false;
  pkg.Require(workbook, EachElement([&](QXmlStreamReader& xml) {
                if (xml.name() == QLatin1String("workbookPr")) {
                  QString v = Attr(xml, "date1904");
                  date1904 = v == QLatin1String("1") || v == QLatin1String("true");
                } else if (xml.name() == QLatin1String("sheet") && firstSheetId.isEmpty()) {
                  firstSheetId = RelationshipId(xml);
                }
              }));
  auto sheet = rels.find(firstSheetId);
  if (firstSheetId.isEmpty() || sheet == rels.end()) throw BadFile{};

  QString sharedName, stylesName;
  for (const auto& [id, rel] : rels) {
    if (rel.type.endsWith(QLatin1String("/sharedStrings"))) sharedName = rel.target;
    if (rel.type.endsWith(QLatin1String("/styles"))) stylesName = rel.target;
  }
  std::vector<std::string> shared = ReadSharedStrings(pkg, sharedName);
  std::vector<NumberKind> kinds = ReadStyleKinds(pkg, stylesName);
  const XlsxContext context{shared, kinds, date1904};
  Cells cells;
  bool scanned = false;
  pkg.RequireStream(sheet->second.target, [&](QIODevice& part) { scanned = ScanSheetXml(part, context, cells); });
  if (!scanned) pkg.Require(sheet->second.target, [&](QXmlStreamReader& xml) { ReadSheet(xml, context, cells); });
  return cells;
}

std::string XlsxCellText(std::string_view type, const std::string& value, const std::string& inlineText, int style,
                         const XlsxContext& context) {
  if (type == "s") {
    auto i = ParseInteger(value);
    return i && *i >= 0 && std::size_t(*i) < context.shared.size() ? context.shared[std::size_t(*i)] : std::string();
  }
  if (type == "inlineStr") return inlineText;
  if (type == "str") return value;
  if (type == "b") {
    std::string_view v = value;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\n' || v.front() == '\r')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\n' || v.back() == '\r')) v.remove_suffix(1);
    return v == "0" ? "FALSE" : value.empty() ? "" : "TRUE";
  }
  if (type == "e") return {};
  if (type == "d") return IsoDateText(value);
  if (value.empty()) return {};
  NumberKind kind = style >= 0 && std::size_t(style) < context.kinds.size() ? context.kinds[std::size_t(style)]
                                                                          : NumberKind::Plain;
  if (kind == NumberKind::Plain && IsPlainDecimal(value)) return value;
  auto v = ParseDouble(value);
  if (!v) return value;
  return NumberCellText(*v, kind, context.date1904);
}

}  // namespace lum::sheet
