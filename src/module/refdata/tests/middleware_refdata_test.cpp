// The reference objects against the middleware on a fresh demo database,
// with a few rows of their own added through the statement service.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host/lumutils.h"
#include "module/refdata/config.h"
#include "module/refdata/entrust.h"
#include "module/refdata/project.h"
#include "module/refdata/workgroup.h"
#include "module/server/exchange.h"
#include "module/server/sql.h"
#include "module/util/format/format.h"
#include "middleware_fixture.h"
#include "protocol/error.h"
#include "refdata_support.h"

namespace lum {
namespace {

// mw is declared before h, so it is constructed first and its port is ready when h's initialiser
// reads it.
class MiddlewareRefdata : public ::testing::Test {
 protected:
  MiddlewareRefdata() : h(mw.Port()) {}

  // Prepares data beside the middleware.
  void Exec(const std::string& sql) { mw.Prepare(sql); }
  // Reads a count of the test's own beside the middleware.
  std::int64_t Count(const std::string& sql) {
    const auto rows = mw.Query(sql);
    // A query with no rows counts as 0. Otherwise the column n of the first row is parsed.
    return rows.empty() ? 0 : std::stoll(rows.front().at("n"));
  }
  // Returns the text of an Error the call throws, or "(no error)" when it returns normally.
  // Exceptions of other types pass through.
  std::string ErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const Error& e) {
      return e.what();
    }
    return "(no error)";
  }

  testing::MiddlewareFixture mw;
  testing::RefdataHarness h;
};

TEST_F(MiddlewareRefdata, SystemInformationDictionaryFlagsAndDirections) {
  THostReferences& r = *h.refs;
  EXPECT_TRUE(r.SystemInfo.IsInitialised());
  EXPECT_EQ(r.SystemInfo.InitDate, GetDate());
  EXPECT_EQ(GetBusinDate(), GetDate());
  EXPECT_EQ(r.SystemInfo.BackupFlag1, "1");
  EXPECT_EQ(r.SystemInfo.BackupFlag2, "0");
  EXPECT_EQ(r.SystemInfo.CompanyName, "示范资产管理有限公司");

  EXPECT_EQ(r.Dictionary.GetCaption(1023, "1"), "正常");
  std::vector<std::string> items;
  r.Dictionary.FillItems(1005, items, "|");
  EXPECT_EQ(items, (std::vector<std::string>{"1|上海", "2|深圳", "4|开放式基金", "5|期货"}));
  // Key 4242 gets an item but no catalog entry. Both lookups therefore fail on the catalog before
  // any item is read, as the unchanged send count shows.
  Exec(" insert viduzezad2..dictionary (l_key, c_value, vc_caption) values(4242, '1', '无目录')");
  std::size_t before = h.sent.size();
  EXPECT_EQ(ErrorOf([&] { r.Dictionary.GetCaption(4242, "1"); }), "数据字典目录[4242]不存在");
  EXPECT_EQ(ErrorOf([&] { r.Dictionary.FillItems(4242, items, "|"); }), "数据字典目录[4242]不存在");
  EXPECT_EQ(h.sent.size(), before);  // no entry was read
  // A catalogued key with an unknown value fails on the item instead.
  EXPECT_EQ(ErrorOf([&] { r.Dictionary.GetCaption(1023, "9"); }), "数据字典词条[1023],[9]不存在");

  EXPECT_EQ(r.BusinFlags.GetBusinCaption(13616), "修改系统配置");
  // An unknown business flag or direction gives its own code back as text.
  EXPECT_EQ(r.BusinFlags.GetBusinCaption(77777), "77777");
  EXPECT_EQ(r.EntrustDirections.GetDirectionName("1"), "买入");
  EXPECT_EQ(r.EntrustDirections.GetDirectionName("9"), "9");
  EXPECT_TRUE(h.messages.Entries().empty());
}

TEST_F(MiddlewareRefdata, SwitchesPreferTheBranchRow) {
  TSwitches& s = h.refs->Switches;
  EXPECT_TRUE(s.IsSwitchOn(-1, 1, 9));
  EXPECT_FALSE(s.IsSwitchOn(2, 1, 9));  // branch row "0" over system "1"
  EXPECT_TRUE(s.IsSwitchOn(7, 1, 9));   // no branch row: the system row
  EXPECT_TRUE(s.IsSwitchOn(3, 1, 15));  // branch row "1" over system "0"
  EXPECT_FALSE(s.IsSwitchOn(-1, 1, 15));
  // IsSwitchOn throws for a switch that has no row, while GetSwitch returns the default it is
  // given.
  EXPECT_EQ(ErrorOf([&] { s.IsSwitchOn(-1, 9, 9); }), "未找到该开关[-1,9,9]！");
  EXPECT_TRUE(s.GetSwitch(-1, 9, 9, true));
  EXPECT_FALSE(s.GetSwitch(-1, 9, 9, false));
}

TEST_F(MiddlewareRefdata, OperatorListsRightsAndLog) {
  // Adds two accounts for operator 1001 and links account 9 to projects 11 and 12 and account 10
  // to project 11. It also removes right 2872 from operator 1001.
  Exec(FrameBatch(
      " insert viduzezad2..workgroup (l_workgroup_id, vc_workgroup_name, c_workgroup_status) values(9, 'a', '1')"
      " insert viduzezad2..workgroup (l_workgroup_id, vc_workgroup_name, c_workgroup_status) values(10, 'b', '1')"
      " insert viduzezad2..opworkgroups (l_op_code, l_workgroup_id) values(1001, 9)"
      " insert viduzezad2..opworkgroups (l_op_code, l_workgroup_id) values(1001, 10)"
      " insert viduzezad2..projectgroup (l_project_id, l_workgroup_id) values(11, 9)"
      " insert viduzezad2..projectgroup (l_project_id, l_workgroup_id) values(12, 9)"
      " insert viduzezad2..projectgroup (l_project_id, l_workgroup_id) values(11, 10)"
      " delete from viduzezad2..oprights where l_op_code = 1001 and l_menu_id = 2872"));
  TOperator& op = h.refs->Operators;
  std::vector<std::string> list;
  op.FillOpWorkgroupsOfProjects(1001, "11,12", list, "|", 0);
  // Account 9 belongs to both listed projects yet appears once, and the list is in ascending
  // account order.
  EXPECT_EQ(std::count(list.begin(), list.end(), "9|a"), 1);
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[0], "9|a");
  EXPECT_EQ(list[1], "10|b");
  for (std::size_t i = 1; i < list.size(); ++i)
    EXPECT_LT(std::stol(GetField(list[i - 1], 0, '|')), std::stol(GetField(list[i], 0, '|')));

  // The overload without an operator code lists the harness operator's accounts.
  op.FillOpWorkgroups(list, "|");
  EXPECT_LT(std::find(list.begin(), list.end(), "9|a"), std::find(list.begin(), list.end(), "10|b"));
  // Another operator's accounts are the server's to refuse.
  op.FillOpWorkgroups(4242, list, "|", 0);
  EXPECT_TRUE(list.empty());
  ASSERT_FALSE(h.messages.Entries().empty());
  EXPECT_NE(h.messages.Texts().front().find("无权操作操作员[4242]的数据"), std::string::npos);
  h.messages.Clear();
  op.FillOpProjects(list, "|");
  EXPECT_FALSE(list.empty());
  op.FillOpAssetGroups(1001, list, "|");
  // The demo data gives operator 1001 three asset groups.
  EXPECT_EQ(list.size(), 3u);

  std::string rights = "x";
  op.GetMenuRights(287, 0, rights);
  // The rights text is replaced, not appended to: the initial "x" is gone, leaving items 1 and 3,
  // each followed by a comma.
  EXPECT_EQ(rights, "1,3,");
  TOperator reviewer(h.context);
  reviewer.OpCode = 1002;
  // Operator 1002 has no rights in the range 2870 to 2879, so the text comes back empty.
  reviewer.GetMenuRights(2870, 2879, rights);
  EXPECT_EQ(rights, "");

  EXPECT_EQ(op.GetOperatorName(1001), "演示员");
  EXPECT_EQ(op.GetOperatorName(5555), "");
  EXPECT_EQ(op.GetOperatorStatus(1009), "3");
  EXPECT_TRUE(op.OperatorExists(2001));  // branch 0: every branch

  // The log detail holds angle brackets and a single quote. The count query quotes the same text
  // and must find exactly one row.
  EXPECT_TRUE(op.WriteOperatorLog(0, 0, 0, 20135, "调整<O'Brien>", ""));
  EXPECT_EQ(Count(" select count(*) as n from viduzezad2..oplog where l_busin_flag = 20135 and tx_detail = " +
                  QuoteStr("调整<O'Brien>")),
            1);
  EXPECT_TRUE(h.messages.Entries().empty()) << h.messages.Texts().front();
}

TEST_F(MiddlewareRefdata, OperatorsOfOneBranch) {
  // A harness with branch argument 1 finds operator 1001 but not 2001, which the default harness
  // does find.
  testing::RefdataHarness branch1(mw.Port(), 1);
  TOperator& op = branch1.refs->Operators;
  EXPECT_TRUE(op.OperatorExists(1001));
  EXPECT_FALSE(op.OperatorExists(2001));
}

TEST_F(MiddlewareRefdata, ConfigurationValuesWithQuotesAndTheirLog) {
  // The key name and text value contain single quotes and SQL-like text. Reading the value back
  // unchanged shows it was stored as a literal.
  TConfig c;
  c.ConfigId = 9901;
  c.BranchId = -1;
  c.OpCode = -1;
  c.ProjectId = -1;
  c.BranchName = "全部";
  c.ConfigType = "1";
  c.AccessLevel = "1";
  c.KeyName = "备注'文本";
  c.DataType = "2";
  c.StrConfig = "it's '); drop table x --";
  c.Operation = "1";
  EXPECT_TRUE(SysConfig().SetConfig(c));
  EXPECT_EQ(SysConfig().GetStrConfig(9901, -1, -1, -1), "it's '); drop table x --");
  // A second insert (operation 1) of the same id fails with the already-exists message.
  EXPECT_FALSE(SysConfig().SetConfig(c));
  EXPECT_EQ(h.messages.Texts(), (std::vector<std::string>{"该配置项已经存在！"}));
  c.DataType = "1";
  c.IntConfig = 7;
  // Operation 2 changes the existing entry to integer type with value 7.
  c.Operation = "2";
  EXPECT_TRUE(SysConfig().SetConfig(c));
  EXPECT_EQ(SysConfig().GetIntConfig(9901, -1, -1, -1), 7);
  EXPECT_EQ(SysConfig().GetIntConfig(9902, -1, -1, -1), 0);
  // The change is logged with flag 13616 and a detail holding the department, key, and old and new
  // values. Together with the insert's log row, that flag has two rows.
  EXPECT_EQ(Count(" select count(*) as n from viduzezad2..oplog where l_busin_flag = 13616 and tx_detail = " +
                  QuoteStr("修改系统配置,部门<全部>配置<备注'文本>原配置值<0>改为<7>")),
            1);
  EXPECT_EQ(Count(" select count(*) as n from viduzezad2..oplog where l_busin_flag = 13616"), 2);
  EXPECT_EQ(SysConfig().RootName(), "ConfigList");
  // The configuration is neither read from nor written to a local XML file.
  EXPECT_FALSE(SysConfig().FromFile());
  EXPECT_FALSE(std::filesystem::exists("AssetManagerConfig.Xml"));
}

TEST_F(MiddlewareRefdata, WorkgroupNamesHoldersAndProjects) {
  const std::string stored = fmt::EncodePassword("135790", 4711);
  // Gives account 10002 a seven-character name, an encoded password and a guest number containing
  // a quote. It also sets a six-character holder name, of which each loaded holder keeps only the
  // first four characters.
  Exec(FrameBatch(" update viduzezad2..workgroup set vc_workgroup_name = '一二三四五六七', vc_password = " +
                  QuoteStr(stored) + ", vc_guest_no = 'O''Brien' where l_workgroup_id = 10002" +
                  " update viduzezad2..stockholder set vc_stockholder_name = '股东名称测试' where l_workgroup_id = 10002"));
  TWorkgroup& w = Workgroup();
  // An unknown account id gives a fixed placeholder name.
  EXPECT_EQ(w.QueryWorkgroupName(999999), "未知帐号");
  EXPECT_EQ(w.QueryWorkgroupName(10002), "一二三四五六七");
  w.SetWorkgroup(10002);
  EXPECT_EQ(w.WorkgroupName(), "一二三四五六七");  // whole: 7 characters
  EXPECT_EQ(w.Password(), "135790");
  EXPECT_EQ(w.GetGuestWorkgroupId("O'Brien"), 10002);
  w.LoadStockHolders();
  ASSERT_FALSE(w.StockHolders.empty());
  for (const auto& holder : w.StockHolders) EXPECT_EQ(holder.vc_stockholder_name, "股东名称");

  const TStockHolderRec first = w.StockHolders.front();
  std::vector<std::string> ids;
  w.FillHolderIds(first.c_exchange_type, first.vc_bind_seat, ids);
  EXPECT_NE(std::find(ids.begin(), ids.end(), first.vc_stockholder_id), ids.end());
  // Once the holder's status is set to 2 and the account is refreshed, its id is no longer listed.
  Exec(" update viduzezad2..stockholder set c_stockholder_status = '2' where vc_stockholder_id = " +
       QuoteStr(first.vc_stockholder_id));
  w.Refresh();
  w.FillHolderIds(first.c_exchange_type, first.vc_bind_seat, ids);
  EXPECT_EQ(std::find(ids.begin(), ids.end(), first.vc_stockholder_id), ids.end());

  // An account outside the operator's accounts is refused by the server
  // and reads as none.
  w.SetWorkgroup(999999);
  EXPECT_EQ(w.WorkgroupName(), "");
  EXPECT_EQ(w.GuestNo(), "");
  ASSERT_FALSE(h.messages.Entries().empty());
  EXPECT_NE(h.messages.Texts().front().find("无权操作资金账号[999999]"), std::string::npos);
  h.messages.Clear();

  TProjectargS& p = ProjectargS();
  EXPECT_EQ(p.GetProjectBranch(-5), -1);
  EXPECT_EQ(p.GetProjectName(-5), "");
  EXPECT_FALSE(p.GetProjectName(11).empty());
  std::vector<std::string> stocks;
  for (std::int32_t project : {11, 12, 13})
    for (std::int32_t workgroup : {10001, 10002, 10003}) {
      p.FillProjectGroupStocks(project, workgroup, "", stocks, "|");
      for (const auto& line : stocks) EXPECT_NE(line.rfind("std", 0), 0u) << line;
    }
  EXPECT_TRUE(h.messages.Entries().empty()) << h.messages.Texts().front();
  // An account outside the operator's accounts gives zero balances and shows the server's refusal.
  TBalances none = p.GetProjectGroupBalances(11, 999999);
  EXPECT_EQ(none.Current + none.Frozen + none.Unfrozen, 0);
  ASSERT_FALSE(h.messages.Entries().empty());
  EXPECT_NE(h.messages.Texts().front().find("无权操作资金账号[999999]"), std::string::npos);
}

// Project ids match whole: "13, 21" finds the employee workgroups of 13
// and 21 only. Ids outside the operator's projects ("213,131" holds "13,"
// and "121" holds "21," as parts of other ids) are refused by the server
// before anything is read, naming the first such id.
TEST_F(MiddlewareRefdata, EmployeeWorkgroupsOfAnIdListMatchWholeIds) {
  TProjectargS& p = ProjectargS();
  std::vector<std::string> list;
  const struct {
    const char* ids;
    std::size_t rows;
    const char* refused;  // the id the refusal names, "" for none
  } cases[] = {
      {"13", 1, ""}, {"21", 1, ""}, {"13, 21", 2, ""}, {"21,22", 1, ""},
      {"213,131", 0, "213"}, {"121", 0, "121"}, {"1,2", 0, "1"},
  };
  for (const auto& c : cases) {
    // Messages are cleared for each case so each check sees only that call's messages.
    h.messages.Clear();
    p.FillEmployeeWorkgroups(c.ids, list, "|");
    EXPECT_EQ(list.size(), c.rows) << c.ids;
    if (*c.refused == '\0') {
      EXPECT_TRUE(h.messages.Entries().empty()) << c.ids << ": " << h.messages.Texts().front();
    } else {
      ASSERT_FALSE(h.messages.Entries().empty()) << c.ids;
      EXPECT_NE(h.messages.Texts().front().find(std::string("无权操作项目[") + c.refused + "]"), std::string::npos)
          << h.messages.Texts().front();
    }
  }
}

TEST_F(MiddlewareRefdata, SecuritiesExchangesSeatsAndDepartments) {
  TAllStockCode& codes = h.refs->StockCodes;
  std::size_t before = h.sent.size();
  // FindStock throws for an unknown code and sends a request on each call, as the two extra sends
  // show.
  EXPECT_EQ(ErrorOf([&] { codes.FindStock("ZZ9999"); }), "证券代码[ZZ9999]不存在");
  EXPECT_EQ(ErrorOf([&] { codes.FindStock("ZZ9999"); }), "证券代码[ZZ9999]不存在");
  EXPECT_EQ(h.sent.size(), before + 2);
  EXPECT_FALSE(codes.StockExists("ZZ9999"));

  std::vector<std::string> all, futures;
  StockList().FillStockList(all, "");
  // An empty type lists every row of the stock table. Type "5" lists the futures whose end date is
  // today or later.
  EXPECT_EQ(static_cast<std::int64_t>(all.size()), Count(" select count(*) as n from viduzezad2..stockcodes"));
  StockList().FillStockList(futures, "5");
  EXPECT_EQ(static_cast<std::int64_t>(futures.size()),
            Count(" select count(*) as n from viduzezad2..futurescodes where l_end_date >= " + SqlDate(GetDate())));
  ASSERT_FALSE(futures.empty());
  for (const auto& line : futures) {
    // Each futures line has six fields, with type 5 in field 4 and the exchange name in field 2.
    EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 5) << line;
    EXPECT_EQ(GetField(line, 4, '|'), "5") << line;
    EXPECT_EQ(GetField(line, 2, '|'), h.refs->Exchanges.ExchangeName("5"));
  }
  const std::string code = GetField(all.front(), 0, '|');
  // Field 4 of a line is the exchange of its code.
  EXPECT_EQ(codes.StockExchange(code), GetField(all.front(), 4, '|'));

  EXPECT_EQ(ErrorOf([&] { h.refs->Exchanges.FindExchange("Z"); }), "交易类别[Z]不存在");
  EXPECT_EQ(h.refs->Exchanges.ExchangeName("Z"), "");
  std::vector<std::string> seats;
  // An unknown department gives no seats and shows no message.
  h.refs->Seats.FillSeats("", 987654, seats, "|");
  EXPECT_TRUE(seats.empty());
  EXPECT_EQ(ErrorOf([&] { h.refs->Departments.FindDepartment(987654); }), "营业部号[987654]不存在");
  EXPECT_EQ(h.refs->Departments.DepartmentKind(987654), "");
  // Department -1 is looked up without throwing and gives no value.
  EXPECT_FALSE(h.refs->Departments.FindDepartment(-1).has_value());

  EXPECT_TRUE(h.messages.Entries().empty()) << h.messages.Texts().front();
}

TEST_F(MiddlewareRefdata, DailySerialsStartAtOneForADate) {
  // Two batches on a date with no earlier rows get serials 1 and 2, in order.
  for (const char* summary : {"第一笔", "第二笔"})
    Exec(FrameBatch(DailySerial("viduzezad2..groupcashfrozendetail", 20991231) +
                    " insert viduzezad2..groupcashfrozendetail values(20991231,@i,1001,10001,1,20991231,'1'," +
                    QuoteStr(summary) + ")"));
  EXPECT_EQ(Count(" select count(*) as n from viduzezad2..groupcashfrozendetail where l_date = 20991231 and "
                  "l_serial_no = 1 and vc_summary = '第一笔'"),
            1);
  EXPECT_EQ(Count(" select count(*) as n from viduzezad2..groupcashfrozendetail where l_date = 20991231 and "
                  "l_serial_no = 2 and vc_summary = '第二笔'"),
            1);
}

}  // namespace
}  // namespace lum
