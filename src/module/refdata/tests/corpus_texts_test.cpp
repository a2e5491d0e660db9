// The SQL texts of the reference objects, captured as sent and compared with
// the golden corpus entry of the same sample values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include "module/refdata/config.h"
#include "module/refdata/project.h"
#include "module/refdata/workgroup.h"
#include "module/server/sql.h"
#include "protocol/error.h"
#include "refdata_support.h"
#include "test_server.h"

namespace lum {
namespace {

using testing::RefdataHarness;
using testing::ReplyRows;
using testing::TestReply;
using testing::TestServer;

// A usable line holds a name, a second tab-separated field that is skipped, and the SQL text after
// the second tab. Blank lines, lines starting with '#' and lines with fewer than two tabs are
// ignored. A literal backslash-t in the text becomes a real tab, so "name\tx\tselect\\tfrom" maps
// name to "select<TAB>from". A file that cannot be opened yields an empty map.
std::map<std::string, std::string> ReadCorpus() {
  std::map<std::string, std::string> corpus;
  std::ifstream in(LUM_SQL_CORPUS);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t a = line.find('\t');
    std::size_t b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    std::string sql = line.substr(b + 1);
    // Resuming at p is enough, because the single tab written there cannot begin another
    // backslash-t pair.
    for (std::size_t p = 0; (p = sql.find("\\t", p)) != std::string::npos;) sql.replace(p, 2, "\t");
    // A later line with the same name overwrites an earlier one.
    corpus[line.substr(0, a)] = sql;
  }
  return corpus;
}

// Sets LUM_TODAY for the life of the object.
class Today {
 public:
  // Records whether LUM_TODAY was set, and its value, so the destructor can restore it exactly or
  // unset it when it was absent. The overwrite flag 1 replaces any current value.
  explicit Today(const char* value) {
    const char* old = std::getenv("LUM_TODAY");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("LUM_TODAY", value, 1);
  }
  ~Today() {
    if (had_) setenv("LUM_TODAY", old_.c_str(), 1);
    else unsetenv("LUM_TODAY");
  }

 private:
  bool had_;
  std::string old_;
};

// The insert_config and save_config texts depend on every field set here: -1 for branch, operator
// and project, data type "2", and the given key and text. A change here must match their corpus
// entries.
TConfig SampleConfig(std::int32_t id, const char* key, const char* value) {
  TConfig c;
  c.ConfigId = id;
  c.BranchId = -1;
  c.OpCode = -1;
  c.ProjectId = -1;
  c.ConfigType = "1";
  c.KeyName = key;
  c.AccessLevel = "1";
  c.DataType = "2";
  c.IntConfig = 0;
  c.StrConfig = value;
  c.Summary = "非负实数";
  return c;
}

TEST(CorpusTexts, EveryReferenceTextMatchesItsCorpusEntry) {
  std::map<std::string, std::string> corpus = ReadCorpus();
  ASSERT_FALSE(corpus.empty()) << LUM_SQL_CORPUS;
  // The scripted server answers by payload. The system-information query gets one row so its load
  // succeeds, and the configuration insert gets iExist 0. Every other statement gets an empty
  // result with a single column.
  TestServer server([](const testing::Seen& seen) {
    if (seen.payload.find("systeminfo") != std::string::npos)
      return TestReply{0, ReplyRows({"vc_company_name", "vc_company_caption", "l_lastinit_date", "l_init_date",
                                     "vc_product_id", "c_liquidate_match", "c_square_match", "c_liquidate_flag"},
                                    {{"c", "c", "20250108", "20250109", "p", "1", "1", "0"}})};
    // The insert of a configuration value answers whether it was there.
    if (seen.payload.find("iExist") != std::string::npos) return TestReply{0, ReplyRows({"iExist"}, {{"0"}})};
    return TestReply{0, ReplyRows({"x"}, {})};
  });
  RefdataHarness h(server.Port(), 1);
  // Fixes the date for the whole test so that texts depending on today's date come out the same on
  // every run.
  Today today("20250110");
  std::vector<std::string> list, list2;
  THostReferences& r = *h.refs;
  // Each case names its corpus entry and makes one call. Cases that share a call, such as
  // system_info and backup_state, each look for their own text among the statements that call
  // sent.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"system_info", [&] { r.SystemInfo.Load(); }},
      {"backup_state", [&] { r.SystemInfo.Load(); }},
      {"get_str_config", [&] { SysConfig().GetStrConfig(1002, -1, -1, -1); }},
      {"get_str_config_branch", [&] { SysConfig().GetStrConfig(9002, 1, -1, -1); }},
      {"get_int_config", [&] { SysConfig().GetIntConfig(9005, -1, -1, -1); }},
      {"get_char_config", [&] { SysConfig().GetCharConfig(9006, -1, -1, -1); }},
      {"insert_config", [&] { SysConfig().InsertConfig(SampleConfig(1003, "演示配置", "12.5")); }},
      {"save_config", [&] { SysConfig().SaveConfig(SampleConfig(1002, "系统资本金（公司净资本）", "600000000.00")); }},
      {"dictionary_load", [&] { r.Dictionary.Load(); }},
      {"dictionary_load_key",
       [&] {
         // Adds a catalog entry for key 1023 so that LoadKey has a catalogued key to read.
         r.Dictionary.Catalog.push_back({false, 1023, "!", "操作员状态"});
         r.Dictionary.LoadKey(1023);
       }},
      {"business_flags", [&] { r.BusinFlags.Load(); }},
      {"entrust_directions", [&] { r.EntrustDirections.Load(); }},
      {"switches", [&] { r.Switches.Load(); }},
      {"branch_switches", [&] { r.Switches.Load(); }},
      {"load_operators", [&] { r.Operators.LoadOperators(); }},
      {"op_workgroups", [&] { r.Operators.FillOpWorkgroups(1001, list, "|", 0); }},
      {"op_project_workgroups", [&] { r.Operators.FillOpProjectWorkgroups(1001, 11, list, "|", "12", "H"); }},
      {"op_workgroups_of_projects", [&] { r.Operators.FillOpWorkgroupsOfProjects(1001, "11,12", list, "|", 0); }},
      {"op_projects", [&] { r.Operators.FillOpProjects(1001, list, "|", 0); }},
      {"op_asset_groups", [&] { r.Operators.FillOpAssetGroups(1001, list, "|"); }},
      {"menu_rights", [&] { r.Operators.GetMenuRights(287, 0, list[0]); }},
      {"menu_rights_range",
       [&] {
         // A second operator object with code 1002 produces the menu-rights text for an operator
         // other than the harness's own.
         TOperator other(h.context);
         other.OpCode = 1002;
         other.GetMenuRights(2801, 2801, list[0]);
       }},
      {"load_workgroup",
       [&] {
         Workgroup().SetWorkgroup(10001);
         Workgroup().LoadWorkgroup();
       }},
      {"load_stock_holders", [&] { Workgroup().LoadStockHolders(); }},
      {"query_workgroup_name", [&] { Workgroup().QueryWorkgroupName(10001); }},
      {"workgroup_projects", [&] { Workgroup().FillWorkgroupProjects(10002, list, "|"); }},
      {"workgroup_projects_sorted", [&] { Workgroup().FillWorkgroupProjectsSorted(10002, list, "|"); }},
      {"guest_workgroup_id", [&] { Workgroup().GetGuestWorkgroupId("KH001000"); }},
      {"project_group_balance", [&] { Workgroup().GetProjectGroupBalance(11, 10001); }},
      {"load_projects", [&] { ProjectargS().LoadProjects(); }},
      {"project_group_stocks", [&] { ProjectargS().FillProjectGroupStocks(11, 10001, "0", list, "|"); }},
      {"project_workgroups", [&] { ProjectargS().FillProjectWorkgroups(11, list, "|"); }},
      {"project_workgroups_by_kind", [&] { ProjectargS().FillProjectWorkgroupsByKind(21, 1, list, "|", " "); }},
      {"project_workgroups_not_employee",
       [&] { ProjectargS().FillProjectWorkgroupsByKind(11, 2, list, "|", "H"); }},
      {"employee_workgroups", [&] { ProjectargS().FillEmployeeWorkgroups("21,22", list, "|"); }},
      {"project_group_balances", [&] { ProjectargS().GetProjectGroupBalances(11, 10001); }},
      {"project_stock_amount", [&] { ProjectargS().GetProjectStockAmount(11, 10001, "600231"); }},
      {"stock_holder_seats", [&] { ProjectargS().FillStockHolderSeats(11, 10001, "600231", list, list2); }},
      {"holder_stock_amounts",
       [&] { ProjectargS().GetHolderStockAmounts(11, 10001, "600231", "A100000037", "31007"); }},
      {"find_department", [&] { r.Departments.DepartmentCode(1); }},
      {"load_branches", [&] { r.Branches.LoadBranches(); }},
      {"branch_balances", [&] { r.Branches.GetBranchBalances(1); }},
      {"find_stock", [&] { r.StockCodes.StockExists("204003"); }},
      {"stock_list_futures", [&] { r.StockCodes.FillStockList(list, "5"); }},
      {"stock_list", [&] { r.StockCodes.FillStockList(list, "12"); }},
      {"stock_list_all", [&] { r.StockCodes.FillStockList(list, ""); }},
      {"load_seats", [&] { r.Seats.FillSeats("1", 1, list, "|"); }},
      {"exchanges", [&] { r.Exchanges.FillExchangeList(list, "|"); }},
  };
  list.assign(1, "");
  for (const auto& [name, call] : cases) {
    auto entry = corpus.find(name);
    if (entry == corpus.end()) {
      ADD_FAILURE() << "no corpus entry " << name;
      continue;
    }
    // Clearing the capture first limits the texts to what this case's call sent.
    h.sent.clear();
    call();
    std::vector<std::string> texts = h.SqlTexts();
    // The expected text only has to appear among the sent texts, not be the last one. The failure
    // message shows the last text sent, or nothing when the call sent none.
    bool found = std::find(texts.begin(), texts.end(), entry->second) != texts.end();
    EXPECT_TRUE(found) << name << "\n corpus: [" << entry->second << "]\n sent:   ["
                       << (texts.empty() ? std::string() : texts.back()) << "]";
  }
  // No case may have shown a message. The first message text is printed when one was shown.
  EXPECT_TRUE(h.messages.Entries().empty()) << h.messages.Texts().front();
}

TEST(CorpusTexts, BatchFramingAndDailySerial) {
  std::map<std::string, std::string> corpus = ReadCorpus();
  // Builds the cash-freeze batch from the module's own helpers: an update of the frozen balance, a
  // DailySerial prelude for the detail table, and an insert that uses @i as its serial. The framed
  // result must equal the corpus entry byte for byte.
  std::string text = FrameBatch(
      "Update viduzezad2..groupasset  set en_frozen_balance = en_frozen_balance + " + SqlNumberAfterSign(1234.56) +
      " where l_workgroup_id = " + SqlInt(10001) + DailySerial("viduzezad2..groupcashfrozendetail", 20250110) +
      " insert viduzezad2..groupcashfrozendetail values(" + SqlDate(20250110) + ",@i," + SqlInt(1001) + "," +
      SqlInt(10001) + "," + SqlNumber(1234.56) + "," + SqlDate(20250210) + "," + QuoteStr("1") + "," +
      QuoteStr("冻结备用金") + ")");
  // The map's operator[] yields an empty text when the entry is missing, so a missing entry fails
  // here as a mismatch.
  EXPECT_EQ(text, corpus["cash_freeze"]);
  // 20250230 is not a calendar date, and DailySerial throws for it.
  EXPECT_THROW(DailySerial("viduzezad2..groupcashfrozendetail", 20250230), Error);
}

}  // namespace
}  // namespace lum
