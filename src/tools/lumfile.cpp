// lumfile: prints an instruction file as the batch windows read it, as
// tab-separated UTF-8 text, so that an operator can check a file before a
// run.
//
//   lumfile FILE
//
// A DBF table gives one line per record: the record number, "*" when the
// record carries the deletion flag (else nothing), then every field as
// AsString gives it. A workbook (.xlsx or .xls, recognised by content)
// gives one line per row of its first sheet with the cell texts. Tabs,
// line breaks and backslashes inside a text are written as \t, \n, \r and
// \\. A file the readers refuse exits 1 with the reader's message on
// stderr; bad usage exits 2.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "module/util/dbf/lumdbfx.h"
#include "module/util/sheet/sheetreader.h"
#include "protocol/error.h"

namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

bool IsWorkbook(const std::string& path) {
  char magic[8] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(magic, sizeof magic);
  return (in.gcount() >= 4 && std::memcmp(magic, "PK\x03\x04", 4) == 0) ||
         (in.gcount() == 8 && std::memcmp(magic, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0);
}

void PrintWorkbook(const std::string& path) {
  lum::TSheetReader sheet;
  sheet.Open(path);
  std::string line;
  for (int row = 1; row <= sheet.RowCount(); ++row) {
    line.clear();
    for (int column = 1; column <= sheet.ColumnCount(); ++column) {
      if (column > 1) line += '\t';
      line += Escaped(sheet.Cell(row, column));
    }
    std::cout << line << '\n';
  }
}

void PrintTable(const std::string& path) {
  lum::TLumDBFx table;
  table.SetReadOnly(true);
  table.SetFileName(path);
  table.Open();
  std::string line;
  for (table.First(); !table.Eof(); table.Next()) {
    line = std::to_string(table.RecNo()) + '\t' + (table.Deleted() ? "*" : "");
    for (int i = 0; i < table.FieldCount(); ++i) line += '\t' + Escaped(table.Field(i).AsString());
    std::cout << line << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::cerr << "usage: lumfile FILE\n"
                 "Prints a DBF table or the first sheet of a workbook as tab-separated text.\n";
    return 2;
  }
  const std::string path = argv[1];
  try {
    if (IsWorkbook(path))
      PrintWorkbook(path);
    else
      PrintTable(path);
  } catch (const lum::Error& e) {
    std::cout.flush();
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
