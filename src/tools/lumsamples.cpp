// lumsamples DIR PROJECT ACCOUNT HOLDER SEAT CODE: writes the sample
// instruction files of the batch windows into DIR, one per page, made through
// the table's append path: freeze_stock.dbf and freeze_cash.dbf (window 275),
// adjust_stock.dbf and adjust_cash.dbf (window 274). Each holds, in this
// order, a record to book on the given position or account, the same record
// marked deleted, a record with a bad direction or flag, and a record marked
// "1" in RETCODE (booked before). Exit 0 written, 1 failed, 2 bad usage.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "module/util/dbf/lumdbfx.h"
#include "protocol/error.h"

namespace {

using Record = std::map<std::string, std::string>;

void Write(const std::string& path, const std::vector<lum::TDbfFieldDef>& fields, const std::vector<Record>& records,
           int deleted) {
  lum::TLumDBFx::Create(path, fields);
  lum::TLumDBFx t;
  t.SetFileName(path);
  t.Open();
  for (const auto& r : records) {
    t.Append();
    for (const auto& [name, value] : r) t.FieldByName(name).SetAsString(value);
    t.Post();
  }
  t.Close();
  // The deletion flag of record `deleted` (1-based): the table has no call
  // that deletes.
  std::size_t headerLength = 32 + 32 * fields.size() + 1, recordLength = 1;
  for (const auto& f : fields) recordLength += static_cast<std::size_t>(f.length);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(headerLength + (deleted - 1) * recordLength));
  file.put('*');
  if (!file) throw lum::Error(path + "写入失败");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: lumsamples DIR PROJECT ACCOUNT HOLDER SEAT CODE\n");
    return 2;
  }
  const std::string dir = argv[1], project = argv[2], account = argv[3], holder = argv[4], seat = argv[5],
                    code = argv[6];
  try {
    const Record freeze = {{"amount", "100"},   {"businFlag", "1"}, {"workgroup", account}, {"project", project},
                           {"holder", holder},  {"seat", seat},     {"stockcode", code},    {"dqr", "20991231"},
                           {"remark", "样例冻结"}};
    Record freezeBad = freeze, freezeDone = freeze;
    freezeBad["businFlag"] = "3";
    freezeDone["RETCODE"] = "1";
    Write(dir + "/freeze_stock.dbf",
          {{"amount", 'N', 12, 0}, {"businFlag", 'C', 2, 0}, {"workgroup", 'C', 10, 0}, {"project", 'C', 10, 0},
           {"holder", 'C', 20, 0}, {"seat", 'C', 10, 0}, {"stockcode", 'C', 10, 0}, {"dqr", 'N', 8, 0},
           {"remark", 'C', 20, 0}, {"RETCODE", 'C', 1, 0}},
          {freeze, freeze, freezeBad, freezeDone}, 2);

    const Record cash = {{"occurbala", "100.00"}, {"businflag", "1"},      {"dqr", "20991231"},
                         {"remark", "样例资金冻结"}, {"workgroup", account}, {"project", project}};
    Record cashBad = cash, cashDone = cash;
    cashBad["businflag"] = "3";
    cashDone["RETCODE"] = "1";
    Write(dir + "/freeze_cash.dbf",
          {{"occurbala", 'N', 14, 2}, {"businflag", 'C', 2, 0}, {"dqr", 'N', 8, 0}, {"remark", 'C', 20, 0},
           {"workgroup", 'C', 10, 0}, {"project", 'C', 10, 0}, {"RETCODE", 'C', 1, 0}},
          {cash, cash, cashBad, cashDone}, 2);

    const Record adjust = {{"amount", "100"},     {"businflag", "1"}, {"profit", "0"},     {"cost", "1000.00"},
                           {"workgroup", account}, {"project", project}, {"holder", holder}, {"istrade", ""},
                           {"stockcode", code},    {"seat", seat},     {"remark", "样例红冲蓝补"}, {"lxcost", "0"},
                           {"lxprofit", "0"}};
    Record adjustBad = adjust, adjustDone = adjust;
    adjustBad["businflag"] = "3";
    adjustDone["RETCODE"] = "1";
    Write(dir + "/adjust_stock.dbf",
          {{"amount", 'N', 12, 0}, {"businflag", 'C', 2, 0}, {"profit", 'N', 14, 2}, {"cost", 'N', 14, 2},
           {"workgroup", 'C', 10, 0}, {"project", 'C', 10, 0}, {"holder", 'C', 20, 0}, {"istrade", 'C', 2, 0},
           {"stockcode", 'C', 10, 0}, {"seat", 'C', 10, 0}, {"remark", 'C', 20, 0}, {"lxcost", 'N', 14, 2},
           {"lxprofit", 'N', 14, 2}, {"RETCODE", 'C', 1, 0}},
          {adjust, adjust, adjustBad, adjustDone}, 2);

    const Record money = {{"occurbala", "500.00"}, {"businflag", "0"},    {"remark", "样例资金冲正"},
                          {"workgroup", account},   {"project", project}};
    Record moneyBad = money, moneyDone = money;
    moneyBad["businflag"] = "9";
    moneyDone["RETCODE"] = "1";
    Write(dir + "/adjust_cash.dbf",
          {{"occurbala", 'N', 14, 2}, {"businflag", 'C', 2, 0}, {"remark", 'C', 20, 0}, {"workgroup", 'C', 10, 0},
           {"project", 'C', 10, 0}, {"RETCODE", 'C', 1, 0}},
          {money, money, moneyBad, moneyDone}, 2);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumsamples: %s\n", e.what());
    return 1;
  }
  return 0;
}
