// Instruction files for the batch window tests: a real DBF table made with
// TLumDBFx::Create and filled through the append path, records marked
// deleted where asked, and the marks read back.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "module/util/dbf/lumdbfx.h"

namespace lum::testing {

// One record: field -> text; "*" -> anything marks it deleted.
using TDbfRecord = std::map<std::string, std::string>;

inline std::string MakeBatchFile(const std::string& path, const std::vector<TDbfFieldDef>& fields,
                                 const std::vector<TDbfRecord>& records) {
  TLumDBFx::Create(path, fields);
  TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  for (const auto& r : records) {
    t.Append();
    for (const auto& [name, value] : r)
      if (name != "*") t.FieldByName(name).SetAsString(value);
    t.Post();
  }
  t.Close();
  int recordLength = 1;
  for (const auto& f : fields) recordLength += f.length;
  const std::streamoff headerLength = 32 + 32 * static_cast<std::streamoff>(fields.size()) + 1;
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].count("*")) {
      file.seekp(headerLength + static_cast<std::streamoff>(i) * recordLength);
      file.put('*');
    }
  return path;
}

// The RETCODE of every record, in order.
inline std::vector<std::string> Marks(const std::string& path) {
  TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  std::vector<std::string> marks;
  for (t.First(); !t.Eof(); t.Next()) marks.push_back(t.FieldByName("RETCODE").AsString());
  return marks;
}

// A fresh folder under the temporary directory.
inline std::string BatchFolder(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

}  // namespace lum::testing
