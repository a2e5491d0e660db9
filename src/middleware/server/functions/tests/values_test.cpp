// The values the business functions read, on each backend: numbers below
// the smallest normal double, texts wider than the columns they are stored
// in, and holders, exchanges, codes and group numbers that do not exist or
// are no whole numbers. Each is refused with a clear text and the books as
// they were; the connection goes on serving.
#include <gtest/gtest.h>

#include <cstdio>

#include "books_fixture.h"
#include "protocol/gbk.h"

namespace lum::mw::testing {
namespace {

// Decimal text of `v`, since every field travels as text.
std::string S(std::int64_t v) { return std::to_string(v); }

// Sends `fn` with the business header of operator 1001 and `fields`, each
// value GBK-encoded except `rawField`, whose bytes go on the wire as given.
Answer CallBytes(TCommClient& c, std::int16_t fn, const Fields& fields, const std::string& rawField = "",
                 const std::string& rawBytes = "") {
  // The four header fields lead, then `fields` in their given order; nothing is merged, so a
  // repeated name is sent twice.
  Fields all = {{"version", "1"}, {"l_op_code", "1001"}, {"vc_op_password", "demo1001"}, {"l_station_no", "1"}};
  all.insert(all.end(), fields.begin(), fields.end());
  char head[32];
  // Field count in five columns and 1 in ten, each ended by \x01. For example, four header fields
  // plus the ten of Cash give "   14\x01         1\x01".
  std::snprintf(head, sizeof head, "%5d\x01%10d\x01", static_cast<int>(all.size()), 1);
  std::string bytes = head;
  // Every name first, then every value in the same order, each ended by \x01. A field named
  // `rawField` gets `rawBytes` unencoded, which lets a case send invalid GBK or an embedded NUL.
  for (const auto& f : all) bytes += f.first + '\x01';
  for (const auto& f : all) bytes += (f.first == rawField ? rawBytes : ToGbk(f.second)) + '\x01';
  // Await blocks until the answer arrives, so each call is one full round trip on the shared
  // connection.
  c.Put(1, fn, bytes.data(), static_cast<std::int32_t>(bytes.size()), 5);
  return lum::testing::Await(c);
}

// One request expected to be refused. `what` labels failure messages, `number` is compared with
// the answer's number, and `rawField` and `rawBytes` go to CallBytes.
struct Case {
  const char* what;
  std::int16_t fn;
  Fields fields;
  std::int64_t number;
  std::string text;  // a part of the refusal's text
  // Empty by default, so CallBytes encodes every field.
  std::string rawField = "", rawBytes = "";
};

// Each test runs once per backend listed in INSTANTIATE_TEST_SUITE_P below.
class Values : public ::testing::TestWithParam<mwdb::Backend> {
 protected:
  void SetUp() override {
    // Skipped with kNoPostgres when the books server reports it is not ready.
    if (!books.Ready()) GTEST_SKIP() << kNoPostgres;
    client = books.Client();
    // Picks one position of project 11, group 10001 on exchange 1 or 2 with at least 100 unfrozen
    // shares, lowest code first. Its holder, seat, exchange and code feed Position, StockFreeze
    // and FirstBuy.
    mwdb::Statement q(books.Db(), "select vc_stockholder_id, vc_bind_seat, c_exchange_type, vc_stock_code from "
                                  "viduzezad2__groupholderstock where l_project_id = 11 and l_workgroup_id = 10001 and "
                                  "c_bs = '' and c_exchange_type in ('1', '2') and l_current_amount - l_frozen_amount "
                                  ">= 100 order by vc_stock_code limit 1");
    // Without such a row the test fails here rather than sending empty fields.
    ASSERT_TRUE(q.Step());
    holder = q.Text(0), seat = q.Text(1), exchange = q.Text(2), code = q.Text(3);
    // The group's own holder on exchange 4, used by OpenFund and by the valid cases of Current.
    fundHolder = Text("select vc_stockholder_id from viduzezad2__stockholder where l_workgroup_id = 10001 and "
                      "c_exchange_type = '4'");
    // A holder on exchange 4 of another group, for the "another account's holder" case.
    otherFundHolder = Text("select min(vc_stockholder_id) from viduzezad2__stockholder where l_workgroup_id <> 10001 "
                           "and c_exchange_type = '4'");
    fundCode = Text("select min(vc_stock_code) from viduzezad2__stockcodes where c_exchange_type = '4'");
    // fundHolder is required; otherFundHolder and fundCode are not checked here.
    ASSERT_FALSE(fundHolder.empty());
  }
  std::string Text(const std::string& sql) {
    mwdb::Statement q(books.Db(), sql);
    // First column of the first row, or an empty string when the query yields no row.
    return q.Step() ? q.Text(0) : std::string();
  }
  // What the functions write: the journals and records, the balances of the
  // links and the quantities of the positions.
  std::vector<double> Fingerprint() {
    // Row counts of eight tables first, then two weighted sums.
    std::vector<double> figures;
    // Any row added to or removed from one of these tables changes its count, and so the
    // fingerprint.
    for (const char* table : {"currents", "stockcurrents", "tempcurrents", "projectcashfrozendetail",
                              "projectstockfrozendetail", "projectfirstbuy", "groupfirstbuy", "oplog"})
      figures.push_back(books.Real(std::string("select count(*) from viduzezad2__") + table));
    // Frozen balances weigh 3, so moving money between current and frozen still shows: moving 10
    // into frozen changes the sum by -10 + 30 = +20. coalesce keeps an empty table at 0.
    figures.push_back(books.Real("select coalesce(sum(en_current_balance), 0) + coalesce(sum(en_frozen_balance), 0) * "
                                 "3 from viduzezad2__projectgroup"));
    // The same weighting for the share quantities of the positions.
    figures.push_back(books.Real("select coalesce(sum(l_current_amount), 0) + coalesce(sum(l_frozen_amount), 0) * 3 "
                                 "from viduzezad2__groupholderstock"));
    return figures;
  }

  // Cash entry of project 11, group 10001 with business flag 20300, dated today; only `amount` and
  // `remark` vary.
  Fields Cash(const std::string& amount, const std::string& remark) {
    return {{"l_business_date", S(Days().today)}, {"l_project_id", "11"}, {"vc_contract_id", ""},
            {"l_workgroup_id", "10001"}, {"l_busin_flag", "20300"}, {"en_occur_balance", amount},
            {"l_order", "0"}, {"l_insert_flag", "1"}, {"vc_remark", remark}, {"error_info", ""}};
  }
  // A position of the holder, seat and exchange picked in SetUp; `codeSent` lets a case lengthen
  // the code.
  Fields Position(const std::string& amount, const std::string& codeSent, const std::string& summary) {
    return {{"l_project_id", "11"}, {"l_workgroup_id", "10001"}, {"vc_stockholder_id", holder},
            {"vc_stock_code", codeSent}, {"c_exchange_type", exchange}, {"vc_seat_no", seat},
            {"c_shareout", "1"}, {"l_amount", amount}, {"en_stock_bala", "0"}, {"en_profit", "0"},
            {"vc_summary", summary}, {"en_invest", "0"}, {"en_inv_profit", "0"}, {"c_bs", ""}};
  }
  // A 1.00 freeze with business flag 20400 that expires 30 days after today; only the remark
  // varies.
  Fields Bail(const std::string& remark) {
    return {{"l_project_id", "11"}, {"l_workgroup_id", "10001"}, {"l_busin_flag", "20400"},
            {"l_expire_date", S(AddDays(Days().today, 30))}, {"en_bail_balance", "1.00"}, {"vc_remark", remark},
            {"l_serial_no", "0"}, {"error_info", "0"}};
  }
  // A freeze of one share of the picked position, ending in 30 days; only the summary varies.
  Fields StockFreeze(const std::string& summary) {
    return {{"c_frozen_type", "2"}, {"c_operate_type", "1"}, {"l_project_id", "11"}, {"l_workgroup_id", "10001"},
            {"c_exchange_type", exchange}, {"vc_stock_holder", holder}, {"vc_seat_no", seat},
            {"vc_stock_code", code}, {"l_occur_amount", "1"}, {"l_end_date", S(AddDays(Days().today, 30))},
            {"vc_summary", summary}};
  }
  // 100 units of fundCode for fundHolder on exchange 4; only the TA number varies.
  Fields OpenFund(const std::string& ta) {
    return {{"l_menu_id", "294"}, {"l_action_in", "0"}, {"l_project_id", "11"}, {"l_workgroup_id", "10001"},
            {"vc_stockholder_id", fundHolder}, {"vc_stock_code", fundCode}, {"c_exchange_type", "4"},
            {"vc_ta_no", ta}, {"l_amount", "100"}, {"en_stock_bala", "100"}, {"en_profit", "0"},
            {"vc_summary", "申购确认"}};
  }
  // The defaults make a request the test expects to succeed; the cases vary holder, exchange,
  // code, amount and remark.
  Fields Current(const std::string& holderSent, const std::string& exchangeSent, const std::string& codeSent,
                 const std::string& amount = "300", const std::string& remark = "划款确认") {
    return {{"l_business_date", S(Days().today)}, {"l_workgroup_id", "10001"}, {"c_exchange_type", exchangeSent},
            {"vc_stockholder_id", holderSent}, {"vc_stock_code", codeSent}, {"en_occur_balance", amount},
            {"l_entrust_no", "9001"}, {"l_project_id", "11"}, {"l_reserve", "60056"}, {"vc_reserve", remark},
            {"l_action_in", "1"}};
  }
  // `project` picks the key that is sent: l_project_id 11 for the cases sent to 6365, or
  // l_workgroup_id 10001 for those sent to 6367.
  Fields FirstBuy(bool project, const std::string& exchangeSent, const std::string& codeSent) {
    return {{"l_menu_id", "287"},
            {"l_action_in", "2"},
            {project ? "l_project_id" : "l_workgroup_id", project ? "11" : "10001"},
            {"c_exchange_type", exchangeSent},
            {"vc_stock_code", codeSent},
            {"l_first_buy_date", S(Days().today)}};
  }
  // Both dates are 0 and both flags 1; only the asset group text varies.
  Fields GroupFigures(const std::string& group) {
    return {{"l_query_date", "0"}, {"l_query_date_end", "0"}, {"vc_assetgroup_id", group}, {"l_bonus_flag", "1"},
            {"l_zj_zero", "1"}};
  }

  // Refused one by one on one connection, with the books unchanged after
  // all of them and the connection open after each.
  void ExpectRefused(const std::vector<Case>& cases) {
    // Taken once before all the cases, so the single comparison at the end catches a write by any
    // of them.
    const auto before = Fingerprint();
    for (const auto& c : cases) {
      const Answer a = CallBytes(*client, c.fn, c.fields, c.rawField, c.rawBytes);
      EXPECT_EQ(a.number, c.number) << c.what << ": " << a.text;
      // A substring match, so a case can pin the whole message or only its distinctive part.
      EXPECT_NE(a.text.find(c.text), std::string::npos) << c.what << ": " << a.text;
      // Each later case runs on this same connection, so a dropped connection would also fail the
      // cases after it.
      EXPECT_TRUE(client->IsConnected()) << c.what;
    }
    // Exact equality of doubles: if nothing was written, the counts and sums must come back
    // identical.
    EXPECT_EQ(Fingerprint(), before);
  }

  // One server per test, on the backend given by the parameter.
  BooksServer books{GetParam()};
  // Made in SetUp from `books` and shared by every call of the test.
  std::unique_ptr<TCommClient> client;
  std::string holder, seat, exchange, code, fundHolder, otherFundHolder, fundCode;
};

TEST_P(Values, NumbersBelowTheSmallestNormalDoubleAreOutOfRange) {
  // 1e-320 is a subnormal double: nonzero, yet below the smallest normal double of about 2.2e-308.
  // The quantity, cash (its negative) and auxiliary current cases all expect 1013 rather than a
  // rounded value or acceptance.
  ExpectRefused(
                {{"quantity", 6309, Position("1e-320", code, "测试"), 1013, "数值[l_amount]超出范围: 1e-320"},
                 {"cash amount", 6356, Cash("-1e-320", "测试"), 1013, "超出范围"},
                 {"auxiliary current", 7804, Current(fundHolder, "4", fundCode, "1e-320"), 1013, "超出范围"}});
  // The same connection books the next request.
  EXPECT_EQ(CallBytes(*client, 6356, Cash("1.00", "测试")).status, 0);
}

TEST_P(Values, TextsWiderThanTheirColumnsAreRefused) {
  // 64 ASCII bytes fill the width of vc_remark and vc_summary; 65 is one over.
  const std::string wide64(64, 'x'), wide65(65, 'x');
  std::string chinese32, chinese33;  // 64 and 66 GBK bytes (96 and 99 in UTF-8)
  for (int i = 0; i < 32; ++i) chinese32 += "资";
  chinese33 = chinese32 + "资";
  // The 70,000-byte remark checks that the message reports the full length received. The code
  // cases lengthen the picked code by 17 zeros, or send 17 or 70,000 digits.
  ExpectRefused(
      {{"remark of 70,000", 6356, Cash("1.00", std::string(70000, 'r')), 1010, "字段[vc_remark]过长: 70000字节, 最多64字节"},
       {"remark of 33 Chinese characters", 6356, Cash("1.00", chinese33), 1010, "字段[vc_remark]过长: 66字节"},
       {"freeze remark", 6306, Bail(wide65), 1010, "字段[vc_remark]过长"},
       {"position summary", 6309, Position("1", code, wide65), 1010, "字段[vc_summary]过长"},
       {"position code", 6309, Position("1", code + std::string(17, '0'), "测试"), 1010, "字段[vc_stock_code]过长"},
       {"stock freeze summary", 6339, StockFreeze(chinese33), 1010, "字段[vc_summary]过长"},
       {"TA number", 6355, OpenFund(std::string(25, '7')), 1010, "字段[vc_ta_no]过长: 25字节, 最多24字节"},
       {"current remark", 7804, Current(fundHolder, "4", fundCode, "300", wide65), 1010, "字段[vc_reserve]过长"},
       {"current code", 7804, Current(fundHolder, "4", std::string(70000, '1')), 1010, "字段[vc_stock_code]过长"},
       {"first-buy code", 6365, FirstBuy(true, exchange, std::string(17, '1')), 1010, "字段[vc_stock_code]过长"}});
  // At the width, counted in GBK bytes, a text is stored as it came.
  const Answer a = CallBytes(*client, 6356, Cash("1.00", chinese32));
  // ASSERT, so the lookup below never uses a serial number taken from a failed answer.
  ASSERT_EQ(a.status, 0) << a.text;
  // The remark sent as vc_remark is read back from vc_summary of currents and must equal chinese32
  // byte for byte.
  EXPECT_EQ(Text("select vc_summary from viduzezad2__currents where l_serial_no = " + a.Get("l_serial_no")), chinese32);
  // The ASCII edge: exactly 64 bytes are also accepted.
  EXPECT_EQ(CallBytes(*client, 6356, Cash("1.00", wide64)).status, 0);
}

TEST_P(Values, HoldersExchangesCodesAndGroupsThatDoNotExistAreRefused) {
  // 4294967297 is 2^32 + 1, one past any 32-bit value, even unsigned. 1e300 is refused although it
  // parses as a double. In the raw cases an undecodable byte appears in the message as "?".
  ExpectRefused(
      {{"unknown holder", 7804, Current("F999999999", "4", fundCode), 1015, "股东[F999999999]不属于资金账号[10001]"},
       {"another account's holder", 7804, Current(otherFundHolder, "4", fundCode), 1015, "不属于资金账号[10001]"},
       {"empty holder", 7804, Current("", "4", fundCode), 1015, "股东[]"},
       {"unknown exchange", 7804, Current(fundHolder, "9", ""), 1011, "市场[9]不存在"},
       {"unknown code", 7804, Current(fundHolder, "4", "999999"), 1011, "证券代码[999999]在市场[4]不存在"},
       {"holder not GBK", 7804, Current("", "4", fundCode), 1010, "字段[vc_stockholder_id]含有无效字符",
        "vc_stockholder_id", "F\xFF\xFE"},
       {"remark with a NUL", 7804, Current(fundHolder, "4", fundCode), 1010, "字段[vc_reserve]含有无效字符",
        "vc_reserve", std::string("a\0b", 3)},
       {"amount not GBK", 7804, Current(fundHolder, "4", fundCode), 1010, "发生金额无效：1?", "en_occur_balance",
        "1\xFF"},
       {"project: unknown exchange", 6365, FirstBuy(true, "9", ""), 1011, "市场[9]不存在"},
       {"project: unknown code", 6365, FirstBuy(true, exchange, "999999"), 1011, "证券代码[999999]"},
       {"account: unknown exchange", 6367, FirstBuy(false, "9", code), 1011, "市场[9]不存在"},
       {"account: unknown code", 6367, FirstBuy(false, exchange, "999999"), 1011, "证券代码[999999]"},
       {"group 1e300", 6528, GroupFigures("1e300"), 1010, "资产组编号[1e300]无效"},
       {"group beyond 32 bits", 6528, GroupFigures("4294967297"), 1010, "资产组编号[4294967297]无效"},
       {"group not GBK", 6528, GroupFigures(""), 1010, "资产组编号[?]无效", "vc_assetgroup_id", "\xFF"}});
  // The same requests with what exists go through.
  EXPECT_EQ(CallBytes(*client, 7804, Current(fundHolder, "4", fundCode)).status, 0);
  // An empty code is accepted where an unknown code is refused; the "unknown exchange" case above
  // also sends an empty code.
  EXPECT_EQ(CallBytes(*client, 7804, Current(fundHolder, "4", "")).status, 0);
  // First-buy of the project with the exchange and code picked in SetUp.
  EXPECT_EQ(CallBytes(*client, 6365, FirstBuy(true, exchange, code)).status, 0);
  // Group "1" parses as a valid group number, unlike the refused texts above.
  EXPECT_EQ(CallBytes(*client, 6528, GroupFigures("1")).status, 0);
}

// The name lambda makes test names end in SQLite or PostgreSQL rather than in an index.
INSTANTIATE_TEST_SUITE_P(Backends, Values, ::testing::Values(mwdb::Backend::SQLite, mwdb::Backend::PostgreSQL),
                         [](const auto& info) {
                           return info.param == mwdb::Backend::SQLite ? "SQLite" : "PostgreSQL";
                         });

}  // namespace
}  // namespace lum::mw::testing
