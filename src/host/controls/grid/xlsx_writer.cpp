/*
 * Builds a single-sheet .xlsx workbook. Each package part (content types, the two relationship
 * lists, the workbook and the worksheet) is made as UTF-8 XML by its own function through Xml.
 * WriteXlsx then zips the parts in a fixed order with AddEntry. The part names in ContentTypes'
 * overrides, the relationship targets and the entry names in WriteXlsx must agree, and so must the
 * "rId1" of WorkbookRels and the sheet's r:id in Workbook. A failure to open, write or close the
 * zip raises Error naming the path.
 */
#include "host/controls/grid/xlsx_writer.h"

#include <QByteArray>
#include <QXmlStreamWriter>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include "protocol/error.h"

namespace lum {

namespace {

// "A", "B", ..., "Z", "AA", ... of a 0-based column.
QString ColumnName(int column) {
  QString name;
  // Counts in 1-based base 26 with no zero digit. Column 0 becomes 1, giving "A"; column 25
  // becomes 26, giving "Z"; column 26 becomes 27, whose remainder digit is "A" and whose quotient
  // 1 prepends another "A", giving "AA".
  for (++column; column > 0; column = (column - 1) / 26) name.prepend(QChar('A' + (column - 1) % 26));
  return name;
}

// The part's markup, written into a string (no device between the writer
// and its text) and encoded once.
QByteArray Xml(const std::function<void(QXmlStreamWriter&)>& body) {
  QString text;
  QXmlStreamWriter xml(&text);
  xml.writeStartDocument(QStringLiteral("1.0"), true);
  body(xml);
  xml.writeEndDocument();
  // Whatever the writer put before the closing "?>" is replaced by a declaration that names UTF-8
  // and standalone, matching the bytes toUtf8 returns.
  text.replace(0, text.indexOf(QLatin1String("?>")), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\""));
  return text.toUtf8();
}

// kMain is the namespace of the workbook and worksheet elements. kRel is the base of the
// relationship types and of the r: prefix. kPkgRel is the namespace of the relationship lists
// themselves.
const QString kMain = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString kRel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kPkgRel = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

void Relationship(QXmlStreamWriter& xml, const QString& id, const QString& type, const QString& target) {
  xml.writeStartElement(QStringLiteral("Relationship"));
  xml.writeAttribute(QStringLiteral("Id"), id);
  xml.writeAttribute(QStringLiteral("Type"), type);
  xml.writeAttribute(QStringLiteral("Target"), target);
  xml.writeEndElement();
}

// Gives every .rels part and every other .xml part a content type by extension, then overrides the
// workbook and the sheet with their spreadsheet types. A part added to WriteXlsx needs an override
// here too.
QByteArray ContentTypes() {
  return Xml([](QXmlStreamWriter& xml) {
    xml.writeStartElement(QStringLiteral("Types"));
    xml.writeDefaultNamespace(QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
    xml.writeStartElement(QStringLiteral("Default"));
    xml.writeAttribute(QStringLiteral("Extension"), QStringLiteral("rels"));
    xml.writeAttribute(QStringLiteral("ContentType"),
                       QStringLiteral("application/vnd.openxmlformats-package.relationships+xml"));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("Default"));
    xml.writeAttribute(QStringLiteral("Extension"), QStringLiteral("xml"));
    xml.writeAttribute(QStringLiteral("ContentType"), QStringLiteral("application/xml"));
    xml.writeEndElement();
    const std::pair<const char*, const char*> overrides[] = {
        {"/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"},
        {"/xl/worksheets/sheet1.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"}};
    for (const auto& [part, type] : overrides) {
      xml.writeStartElement(QStringLiteral("Override"));
      xml.writeAttribute(QStringLiteral("PartName"), QString::fromLatin1(part));
      xml.writeAttribute(QStringLiteral("ContentType"), QString::fromLatin1(type));
      xml.writeEndElement();
    }
    xml.writeEndElement();
  });
}

QByteArray RootRels() {
  return Xml([](QXmlStreamWriter& xml) {
    xml.writeStartElement(QStringLiteral("Relationships"));
    xml.writeDefaultNamespace(kPkgRel);
    // Points the package at xl/workbook.xml as its main document.
    Relationship(xml, QStringLiteral("rId1"), kRel + QStringLiteral("/officeDocument"), QStringLiteral("xl/workbook.xml"));
    xml.writeEndElement();
  });
}

QByteArray WorkbookRels() {
  return Xml([](QXmlStreamWriter& xml) {
    xml.writeStartElement(QStringLiteral("Relationships"));
    xml.writeDefaultNamespace(kPkgRel);
    // The target resolves relative to xl/, the workbook's folder; this id is the one the sheet
    // element in Workbook refers to.
    Relationship(xml, QStringLiteral("rId1"), kRel + QStringLiteral("/worksheet"),
                 QStringLiteral("worksheets/sheet1.xml"));
    xml.writeEndElement();
  });
}

QByteArray Workbook() {
  return Xml([](QXmlStreamWriter& xml) {
    xml.writeStartElement(QStringLiteral("workbook"));
    xml.writeDefaultNamespace(kMain);
    xml.writeNamespace(kRel, QStringLiteral("r"));
    xml.writeStartElement(QStringLiteral("sheets"));
    xml.writeStartElement(QStringLiteral("sheet"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Sheet1"));
    xml.writeAttribute(QStringLiteral("sheetId"), QStringLiteral("1"));
    // The namespaced attribute r:id links the sheet to the "rId1" of WorkbookRels.
    xml.writeAttribute(kRel, QStringLiteral("id"), QStringLiteral("rId1"));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
  });
}

// Writes one row element per entry of rows, numbered from 1, even when all its cells are empty. A
// cell reference joins ColumnName of the 0-based index with that number, so rows[1][2] becomes
// "C2".
QByteArray Sheet(const std::vector<std::vector<TXlsxCell>>& rows) {
  return Xml([&](QXmlStreamWriter& xml) {
    xml.writeStartElement(QStringLiteral("worksheet"));
    xml.writeDefaultNamespace(kMain);
    xml.writeStartElement(QStringLiteral("sheetData"));
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const QString rowNo = QString::number(r + 1);
      xml.writeStartElement(QStringLiteral("row"));
      xml.writeAttribute(QStringLiteral("r"), rowNo);
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        const TXlsxCell& cell = rows[r][c];
        // Empty text writes no cell. The gap is harmless because each later cell carries its own
        // explicit reference.
        if (cell.Text.empty()) continue;
        xml.writeStartElement(QStringLiteral("c"));
        xml.writeAttribute(QStringLiteral("r"), ColumnName(static_cast<int>(c)) + rowNo);
        if (cell.Number) {
          // With no t attribute the value is read as a number, so Text must already be in decimal
          // form.
          xml.writeTextElement(QStringLiteral("v"), QString::fromStdString(cell.Text));
        } else {
          // Text goes inline in the cell, since this package has no shared-strings part.
          // xml:space="preserve" keeps leading and trailing spaces.
          xml.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
          xml.writeStartElement(QStringLiteral("is"));
          xml.writeStartElement(QStringLiteral("t"));
          xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
          xml.writeCharacters(QString::fromStdString(cell.Text));
          xml.writeEndElement();
          xml.writeEndElement();
        }
        xml.writeEndElement();
      }
      xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
  });
}

void AddEntry(QuaZip& zip, const QString& name, const QByteArray& bytes, const std::string& path) {
  // Each entry is written through its own QuaZipFile on the open archive. A failed open or a short
  // write raises Error.
  QuaZipFile file(&zip);
  // The fastest deflate level: the sheet's markup compresses well anyway.
  if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, 1) ||
      file.write(bytes) != bytes.size()) {
    throw Error("保存文件失败:" + path);
  }
  // Closing finishes the entry; the error code read after it catches failures the write itself did
  // not report.
  file.close();
  if (file.getZipError() != 0) throw Error("保存文件失败:" + path);
}

}  // namespace

// Creates the archive at path with mdCreate and adds the five parts, [Content_Types].xml first. It
// checks the error code again after close, when the zip's central directory is written.
void WriteXlsx(const std::string& path, const std::vector<std::vector<TXlsxCell>>& rows) {
  QuaZip zip(QString::fromStdString(path));
  if (!zip.open(QuaZip::mdCreate)) throw Error("保存文件失败:" + path);
  AddEntry(zip, QStringLiteral("[Content_Types].xml"), ContentTypes(), path);
  AddEntry(zip, QStringLiteral("_rels/.rels"), RootRels(), path);
  AddEntry(zip, QStringLiteral("xl/workbook.xml"), Workbook(), path);
  AddEntry(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), WorkbookRels(), path);
  AddEntry(zip, QStringLiteral("xl/worksheets/sheet1.xml"), Sheet(rows), path);
  zip.close();
  if (zip.getZipError() != 0) throw Error("保存文件失败:" + path);
}

}  // namespace lum
