// The review functions on the small demo: the volume grant 6338 and the
// bond yield 6422, the asset group initialisation 6362 and its securities
// 6361.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>

#include "books_fixture.h"
#include "middleware/db/database.h"
#include "protocol/clock.h"

namespace lum::mw::testing {
namespace {

// The business date as a yyyymmdd integer, the form YearsAhead splits apart; every date the tests
// below build is counted from it.
std::int32_t Today() { return Days().today; }
// The time in years (days / 365) from the business date to the same day
// `n` years later: more than n when a 29 February lies between.
double YearsAhead(int n) {
  using namespace std::chrono;
  // Splits a yyyymmdd integer into a calendar day, e.g. 20240315 gives year 2024, month 3, day 15,
  // so two dates can be subtracted in whole days.
  const auto at = [](std::int32_t d) {
    return sys_days{year_month_day{year{d / 10000}, month{static_cast<unsigned>(d / 100 % 100)},
                                   day{static_cast<unsigned>(d % 100)}}};
  };
  // Adding n * 10000 moves only the year, e.g. 20230301 with n = 1 gives 20240301, 366 days later,
  // and the result is 366 / 365 ≈ 1.00274. On a 29 February with no leap year n years on, the
  // target is no real date, so the bond tests assert the business date is not 29 February.
  return static_cast<double>((at(Today() + n * 10000) - at(Today())).count()) / 365.0;
}

// Each test gets a fresh demo server and a client signed on to it. The client is declared after
// the server, so the server already exists when the client is created.
class Grant : public ::testing::Test {
 protected:
  BooksServer books;
  std::unique_ptr<TCommClient> client = books.Client();

  // Sends 6338 with every figure as text, so a case can send "0" or any amount as typed. `granter`
  // only fills l_impower_op_code; the call signs on with Call's defaults.
  Answer Send(std::int64_t account, std::int64_t watch, const std::string& type, const std::string& amount,
              std::int32_t begin, std::int32_t end, std::int64_t granter = 1001) {
    return Call(*client, 6338, {{"l_impower_op_code", std::to_string(granter)},
                                {"l_be_impower_account", std::to_string(account)},
                                {"l_watch_id", std::to_string(watch)}, {"c_watch_type", type},
                                {"en_ext_value", amount}, {"l_begin_date", std::to_string(begin)},
                                {"l_end_date", std::to_string(end)}});
  }
  // The raised value of one control row, keyed by watch id, watch type and account: the figure a
  // grant covering today or the day initialisation writes.
  double Extra(std::int64_t account, std::int64_t watch, const std::string& type) {
    return books.Real("select en_ext_value from viduzezad2__riskcontrol where l_watch_id = " + std::to_string(watch) +
                      " and c_watch_type = '" + type + "' and l_account_no = " + std::to_string(account));
  }
  // Counts every journal row, so comparing before and after shows whether a call journaled
  // anything.
  std::int64_t Journal() { return books.Int("select count(*) from viduzezad2__impowerjour"); }
};

TEST_F(Grant, JournalsTheGrantAndRaisesTheRowWhenItCoversToday) {
  const double before = Extra(1001, 4, "4");
  const std::int64_t lines = Journal();
  Answer a = Send(1001, 4, "4", "5000", Today(), Today());  // begin may equal end
  ASSERT_EQ(a.status, 0) << a.text;
  // A grant whose window covers today raises the row at once by its amount.
  EXPECT_DOUBLE_EQ(Extra(1001, 4, "4"), before + 5000);
  EXPECT_EQ(Journal(), lines + 1);
  // The serial returned in the answer finds exactly one journal row with the day, both operator
  // columns set to 1001 and the amount.
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__impowerjour where l_date = " + std::to_string(Today()) +
                      " and l_serial_no = " + a.Get("l_serial_no") +
                      " and l_impower_operator = 1001 and l_be_impower_operator = 1001 and en_ext_value = 5000"),
            1);
}

TEST_F(Grant, AGrantFromTomorrowCountsOnlyAfterTheDayIsInitialised) {
  const std::int32_t tomorrow = AddDays(Today(), 1);
  const double before = Extra(1001, 4, "4");
  // This grant starts tomorrow and ends three days on, so today's row must not move.
  ASSERT_EQ(Send(1001, 4, "4", "700", tomorrow, AddDays(Today(), 3)).status, 0);
  EXPECT_DOUBLE_EQ(Extra(1001, 4, "4"), before);
  {
    // Each handle is opened and dropped inside its own block before the fixture reads the row
    // again.
    auto db = mwdb::Database::Open(books.Dir().string());
    mwdb::InitDay(db, tomorrow);
  }
  // The initialisation sums the grants covering the new day.
  EXPECT_DOUBLE_EQ(Extra(1001, 4, "4"), 700);
  {
    auto db = mwdb::Database::Open(books.Dir().string());
    // Four days on lies past the grant's last day, so no grant covers it and the sum falls to 0.
    mwdb::InitDay(db, AddDays(Today(), 4));
  }
  EXPECT_DOUBLE_EQ(Extra(1001, 4, "4"), 0);
}

TEST_F(Grant, RefusalsLeaveNothingBehind) {
  const std::int32_t t = Today();
  struct Case {
    const char* what;
    std::int64_t account, watch;
    const char* type;
    const char* amount;
    std::int32_t begin, end;
    std::int64_t granter;
    std::int32_t number;
  };
  // Each case changes one thing in a grant that would otherwise pass. The first names a watch type
  // with no control row and expects 1009; the others break the dates, the amount or the granter
  // and expect 1010.
  const Case cases[] = {
      {"no control row", 1001, 4, "1", "100", t, t, 1001, 1009},
      {"end before begin", 1001, 4, "4", "100", AddDays(t, 2), AddDays(t, 1), 1001, 1010},
      {"begin before today", 1001, 4, "4", "100", AddDays(t, -1), t, 1001, 1010},
      {"no real date", 1001, 4, "4", "100", t, 20250231, 1001, 1010},
      {"zero amount", 1001, 4, "4", "0", t, t, 1001, 1010},
      {"another granter", 1001, 4, "4", "100", t, t, 1002, 1010},
  };
  const std::int64_t lines = Journal();
  for (const Case& c : cases) {
    Answer a = Send(c.account, c.watch, c.type, c.amount, c.begin, c.end, c.granter);
    EXPECT_EQ(a.number, c.number) << c.what << ": " << a.text;
  }
  // A single refusal that still journaled would raise this count.
  EXPECT_EQ(Journal(), lines);
}

TEST_F(Grant, AnAccountPointNeedsTheRightToTheAccount) {
  // Operator 2001 sees only the accounts of branch 2; give one of the others
  // a control row.
  const std::int64_t foreign = books.Int(
      "select l_workgroup_id from viduzezad2__workgroup where l_workgroup_id not in (select l_workgroup_id from "
      "viduzezad2__opworkgroups where l_op_code = 2001) order by l_workgroup_id limit 1");
  ASSERT_NE(foreign, 0);
  // The foreign account gets the control row the call names, so the refusal cannot come from a
  // missing row and must come from the operator's right to the account.
  mwdb::Exec(books.Db(), "insert or ignore into viduzezad2__riskcontrol values (1, '1', " + std::to_string(foreign) + ", 1, 0)");
  // The fixture's client is replaced with one signed on as 2001, and the call below passes the
  // same operator and password.
  client = books.Client(2001, "demo2001");
  Answer a = Call(*client, 6338, {{"l_impower_op_code", "2001"}, {"l_be_impower_account", std::to_string(foreign)},
                                  {"l_watch_id", "1"}, {"c_watch_type", "1"}, {"en_ext_value", "100"},
                                  {"l_begin_date", std::to_string(Today())}, {"l_end_date", std::to_string(Today())}},
                  2001, "demo2001");
  EXPECT_EQ(a.number, 1005) << a.text;
}

// The trader points take the operators of the granter's own branch, as the
// grant window lists them; a control point the window does not offer takes
// nothing. Each refusal leaves the journal and the control rows as they were.
TEST_F(Grant, ATraderPointTakesOnlyAnOperatorOfTheGrantersBranch) {
  // Control rows for an operator of another branch, for an operator id that does not exist, and
  // for watch 2 of 1001. Each case then has its row, so its refusal comes from the check under
  // test.
  mwdb::Exec(books.Db(), "insert into viduzezad2__riskcontrol values (4, '4', 2001, 1, 0)");
  mwdb::Exec(books.Db(), "insert into viduzezad2__riskcontrol values (4, '4', 7777, 1, 0)");
  mwdb::Exec(books.Db(), "insert into viduzezad2__riskcontrol values (2, '4', 1001, 1, 0)");
  const std::int64_t lines = Journal();
  // The sum over all control rows catches a change to any of them, not only to the granted row.
  const std::string rows = "select sum(en_ext_value) from viduzezad2__riskcontrol";
  const double extra = books.Real(rows);
  struct Case {
    const char* what;
    std::int32_t granter;
    const char* password;
    std::int64_t grantee, watch;
    std::int32_t number;
  };
  const Case cases[] = {
      {"an operator of another branch", 1001, "demo1001", 2001, 4, 1005},
      {"the other way round", 2001, "demo2001", 1001, 4, 1005},
      {"no such operator", 1001, "demo1001", 7777, 4, 1009},
      {"a point the window does not offer", 1001, "demo1001", 1001, 2, 1010},
  };
  for (const Case& c : cases) {
    // Each case signs on as its own granter, because the branch check compares the granter's
    // branch with the grantee's.
    client = books.Client(c.granter, c.password);
    Answer a = Call(*client, 6338, {{"l_impower_op_code", std::to_string(c.granter)},
                                    {"l_be_impower_account", std::to_string(c.grantee)},
                                    {"l_watch_id", std::to_string(c.watch)}, {"c_watch_type", "4"},
                                    {"en_ext_value", "100"}, {"l_begin_date", std::to_string(Today())},
                                    {"l_end_date", std::to_string(Today())}},
                    c.granter, c.password);
    EXPECT_EQ(a.number, c.number) << c.what << ": " << a.text;
  }
  // Without the grant window's right nothing is granted either.
  mwdb::Exec(books.Db(), "delete from viduzezad2__oprights where l_op_code = 1001 and l_menu_id = 285");
  client = books.Client();
  EXPECT_EQ(Send(1001, 4, "4", "100", Today(), Today()).number, 1017);
  // Neither the refusals in the loop nor this one added a journal line or changed a control row.
  EXPECT_EQ(Journal(), lines);
  EXPECT_DOUBLE_EQ(books.Real(rows), extra);
}


// 6422 on one demo bond given known terms.
class BondYield : public ::testing::Test {
 protected:
  BooksServer books;
  std::unique_ptr<TCommClient> client = books.Client();
  std::string code;

  // Takes the lowest bond code of the demo. When there is none the code stays empty and each test
  // stops at its first assertion.
  BondYield() {
    mwdb::Statement q(books.Db(), "select vc_stock_code from viduzezad2__bondproperty order by vc_stock_code limit 1");
    if (q.Step()) code = q.Text(0);
  }
  // Gives the bond a year rate, a price (interest 0) and an end date `years`
  // whole years after the business date.
  void Terms(double rate, double price, int years) {
    // The same month and day `years` years on; with years = 0 the bond matures on the business
    // date.
    const std::string end = std::to_string(Today() + years * 10000);
    // Face 100 and interest 0 make the last price the whole price. The bond's terms and its price
    // are set by two statements in one Exec.
    mwdb::Exec(books.Db(), "update viduzezad2__bondproperty set en_face_value = 100, en_interest = 0, en_year_rate = " +
                               std::to_string(rate) + ", l_end_date = " + end + " where vc_stock_code = '" + code +
                               "'; update viduzezad2__stockcodes set en_last_price = " + std::to_string(price) +
                               " where vc_stock_code = '" + code + "'");
  }
  // The bounds are yields in percent, so "1" and "10" bracket 1 % to 10 %.
  Answer Solve(const std::string& low, const std::string& high) {
    return lum::testing::Send(*client, 1, 6422,
                              {{"version", "1"}, {"vc_stock_code", code}, {"l_min_value", low}, {"l_max_value", high}});
  }
  // The stored yield in percent, as the checks compare it with (…) * 100.
  double Rate() {
    return books.Real("select en_nbsyl from viduzezad2__tempdatonggz2 where vc_stock_code = '" + code + "'");
  }
};

TEST_F(BondYield, MatchesTheClosedForms) {
  ASSERT_FALSE(code.empty());
  ASSERT_NE(Today() % 10000, 229);
  // A zero-coupon bond two years from maturity: y = (100 / P)^(1/t) - 1,
  // t the time in years (days / 365).
  Terms(0, 90, 2);
  Answer zero = Solve("1", "10");
  ASSERT_EQ(zero.status, 0) << zero.text;
  // Price 90 over two years: (100 / 90)^(1/2) − 1 ≈ 5.409 %. A 29 February in between makes t =
  // 731 / 365 and the yield a little lower.
  EXPECT_NEAR(Rate(), (std::pow(100.0 / 90, 1 / YearsAhead(2)) - 1) * 100, 1e-6);
  // en_bzc is the pricing error of the stored yield; it must be below 1e-8.
  EXPECT_LT(books.Real("select en_bzc from viduzezad2__tempdatonggz2 where vc_stock_code = '" + code + "'"), 1e-8);
  // At par a year before maturity the one payment of face and coupon gives
  // y = 1.05^(1/t) - 1: the coupon rate over a year of 365 days.
  Terms(0.05, 100, 1);
  Answer par = Solve("1", "10");
  ASSERT_EQ(par.status, 0) << par.text;
  // When t = 1 this is exactly 5 %. With a 29 February in between, t = 366 / 365 gives
  // 1.05^(365/366) − 1 ≈ 4.986 %.
  EXPECT_NEAR(Rate(), (std::pow(1.05, 1 / YearsAhead(1)) - 1) * 100, 1e-6);
  // The second solve replaced the first row, so the code still has one row.
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__tempdatonggz2 where vc_stock_code = '" + code + "'"), 1);
}

TEST_F(BondYield, RefusesWithoutARootOrTerms) {
  ASSERT_FALSE(code.empty());
  Terms(0.05, 100, 3);
  // A first solve stores a yield near 5 %, so the refused solve below has a row it must leave
  // alone.
  ASSERT_EQ(Solve("1", "10").status, 0);
  const double before = Rate();
  // The interval 10 % to 20 % does not contain the root near 5 %.
  Answer none = Solve("10", "20");
  EXPECT_EQ(none.number, 1010);
  EXPECT_NE(none.text.find("收益率不在区间内"), std::string::npos) << none.text;
  EXPECT_DOUBLE_EQ(Rate(), before);
  // A bond maturing today has no time left to discount over and is refused.
  Terms(0.05, 100, 0);  // matures today
  EXPECT_EQ(Solve("1", "10").number, 1010);
  // A code with no bond row gets 1011, not the 1010 of the cases above.
  code = "NOBOND";
  EXPECT_EQ(Solve("1", "10").number, 1011);
}

// A yield is stored only when it comes from a sound interval (above -100 %,
// at most 1000 %, start not above end) and prices the bond within 1e-8;
// every other answer is a refusal that leaves the stored row as it was.
TEST_F(BondYield, StoresOnlyAConvergedYieldOfASoundInterval) {
  ASSERT_FALSE(code.empty());
  ASSERT_NE(Today() % 10000, 229);
  // Yield and error are joined into one text, so a single comparison shows a change in either
  // column.
  const std::string stored = "select en_nbsyl || '/' || en_bzc from viduzezad2__tempdatonggz2 where vc_stock_code = '" +
                             code + "'";
  auto row = [&] {
    mwdb::Statement q(books.Db(), stored);
    // An empty text stands for no stored row.
    return q.Step() ? q.Text(0) : std::string();
  };
  struct Case {
    const char* what;
    double rate, price;
    int years;
    const char* low;
    const char* high;
    const char* refusal;  // nullptr: stored
  } cases[] = {
      {"an upper bound of 1e300", 0.05, 100, 3, "1", "1e300", "区间无效"},
      {"an upper bound above 1000 %", 0.05, 100, 3, "1", "1000.01", "区间无效"},
      {"a lower bound of -100 %", 0.05, 100, 3, "-100", "10", "区间无效"},
      {"a lower bound of -1e300", 0.05, 100, 3, "-1e300", "10", "区间无效"},
      {"start above end", 0.05, 100, 3, "10", "1", "区间无效"},
      {"a bound that is no number", 0.05, 100, 3, "1", "abc", "区间无效"},
      // A yield near -100 %: the price moves so fast with it that the
      // bisection's last step still leaves an error far above 1e-8.
      {"no convergence", 0, 1e7, 1, "-99.9999", "10", "不收敛"},
      {"the widest sound interval", 0.05, 100, 1, "-99", "1000", nullptr},
  };
  for (const Case& c : cases) {
    // Each case first stores a known yield (4 %, par, two years), so `before` is a real row that a
    // refusal must keep.
    Terms(0.04, 100, 2);
    ASSERT_EQ(Solve("1", "10").status, 0) << c.what;
    const std::string before = row();
    Terms(c.rate, c.price, c.years);
    const Answer a = Solve(c.low, c.high);
    if (c.refusal) {
      EXPECT_EQ(a.number, 1010) << c.what << ": " << a.text;
      EXPECT_NE(a.text.find(c.refusal), std::string::npos) << c.what << ": " << a.text;
      EXPECT_EQ(row(), before) << c.what;
    } else {
      ASSERT_EQ(a.status, 0) << c.what << ": " << a.text;
      // The one stored case is at par with one year to run, so the expected value is the par
      // formula used in MatchesTheClosedForms.
      EXPECT_NEAR(Rate(), (std::pow(1 + c.rate, 1 / YearsAhead(c.years)) - 1) * 100, 1e-6) << c.what;
      EXPECT_LT(books.Real("select en_bzc from viduzezad2__tempdatonggz2 where vc_stock_code = '" + code + "'"), 1e-8);
    }
  }
}

class AssetGroup : public ::testing::Test {
 protected:
  BooksServer books;
  std::unique_ptr<TCommClient> client = books.Client();

  // Action "1" initialises; any other action is refused, as the next test checks with "2".
  Answer Initialise(std::int64_t group, const std::string& action = "1") {
    return Call(*client, 6362, {{"l_action_in", action}, {"l_assetgroup_id", std::to_string(group)}});
  }
};

TEST_F(AssetGroup, InitialisingStoresTheMemberSumsOfTheDayOnce) {
  const std::string today = std::to_string(Today());
  // Two initialisations of the same day must leave one row per group and day.
  for (int round = 0; round < 2; ++round) {  // again: replaced, not added
    Answer a = Initialise(2);
    ASSERT_EQ(a.status, 0) << a.text;
  }
  EXPECT_EQ(books.Int("select count(*) from lumwinhis2__assetgroupasset where l_assetgroup_id = 2 and l_date = " +
                      today),
            1);
  // The stored balance is the total of the members' current balances, compared within half a cent;
  // total() gives 0.0 when there are no members.
  EXPECT_NEAR(books.Real("select en_current_balance from lumwinhis2__assetgroupasset where l_assetgroup_id = 2 and "
                         "l_date = " + today),
              books.Real("select total(g.en_current_balance) from viduzezad2__groupasset g join "
                         "viduzezad2__assetgroupmember m on m.l_workgroup_id = g.l_workgroup_id where "
                         "m.l_assetgroup_id = 2"),
              0.005);
  const std::int64_t held = books.Int(
      "select sum(h.l_current_amount) from viduzezad2__groupholderstock h join viduzezad2__assetgroupmember m on "
      "m.l_workgroup_id = h.l_workgroup_id where m.l_assetgroup_id = 2");
  // The members must hold some stock, or the equal sums below would prove nothing.
  ASSERT_GT(held, 0);
  EXPECT_EQ(books.Int("select sum(l_current_amount) from lumwinhis2__assetgroupstock where l_assetgroup_id = 2 and "
                      "l_date = " + today),
            held);

  // 6361 lists the latest initialised day with its values.
  Answer stocks = Call(*client, 6361, {{"l_assetgroup_id", "2"}});
  ASSERT_EQ(stocks.status, 0) << stocks.text;
  // 6361 answers one row per stock row stored for the day.
  EXPECT_EQ(static_cast<std::int64_t>(stocks.reply->GetSection(0).RowCount()),
            books.Int("select count(*) from lumwinhis2__assetgroupstock where l_assetgroup_id = 2 and l_date = " +
                      today));
  // Both figures come from the first row of the answer.
  const double amount = std::stod(stocks.Get("l_current_amount")), last = std::stod(stocks.Get("en_last_price"));
  EXPECT_FALSE(stocks.Get("vc_stocktype_caption").empty());
  // The market value is amount × last price, within one cent.
  EXPECT_NEAR(std::stod(stocks.Get("en_sz")), amount * last, 0.01);
  // The unit cost is the untransferred investment over the amount, checked only when the amount is
  // not zero.
  if (amount != 0) {
    EXPECT_NEAR(std::stod(stocks.Get("en_price")), std::stod(stocks.Get("en_untransfered_invest")) / amount, 0.001);
  }
}

TEST_F(AssetGroup, RefusesOtherOperatorsGroupsAndOtherActions) {
  // The refused initialisation of group 2 must not store anything either, which the count at the
  // end checks.
  EXPECT_EQ(Initialise(2, "2").number, 1010);
  client = books.Client(2001, "demo2001");  // sees group 1 only
  EXPECT_EQ(Call(*client, 6362, {{"l_action_in", "1"}, {"l_assetgroup_id", "2"}}, 2001, "demo2001").number, 1004);
  EXPECT_EQ(Call(*client, 6361, {{"l_assetgroup_id", "2"}}, 2001, "demo2001").number, 1004);
  // No refusal above stored an asset row for today, for any group.
  EXPECT_EQ(books.Int("select count(*) from lumwinhis2__assetgroupasset where l_date = " + std::to_string(Today())), 0);
}

TEST_F(AssetGroup, FiguresAddUpToTheTotal) {
  // Both dates 0 ask for the business date; the entries are read below by position: 0 is the start
  // date, 2 the group.
  const Fields f = {{"l_query_date", "0"}, {"l_query_date_end", "0"}, {"vc_assetgroup_id", "1"},
                    {"l_bonus_flag", "1"}, {"l_zj_zero", "1"}};
  Answer a = Call(*client, 6528, f);
  ASSERT_EQ(a.status, 0) << a.text;
  auto v = [&a](const char* field) { return std::stod(a.Get(field)); };
  EXPECT_NEAR(v("en_current_balance"),
              books.Real("select total(g.en_current_balance) from viduzezad2__groupasset g join "
                         "viduzezad2__assetgroupmember m on m.l_workgroup_id = g.l_workgroup_id where "
                         "m.l_assetgroup_id = 1"),
              0.01);
  // The securities total is the sum of its five parts; the tolerance allows for rounding each
  // part.
  EXPECT_NEAR(v("en_total_sz_asset"), v("en_stock_asset") + v("en_fund_asset") + v("en_bond_asset") +
                                          v("en_gzlx_asset") + v("en_newstock_asset"), 0.03);
  EXPECT_NEAR(v("en_total_asset"), v("en_current_balance") + v("en_total_sz_asset") + v("en_total_hg_asset") +
                                       v("en_total_other_asset"), 0.03);
  // The total must be positive before it divides the stock asset.
  ASSERT_GT(v("en_total_asset"), 0);
  // The stock ratio is a fraction of the total, not a percent.
  EXPECT_NEAR(v("en_stock_cgbl"), v("en_stock_asset") / v("en_total_asset"), 1e-5);
  Fields past = f;
  // A past start date is refused with 1010.
  past[0].second = "20250101";
  EXPECT_EQ(Call(*client, 6528, past).number, 1010);
  client = books.Client(2001, "demo2001");
  Fields other = f;
  // Group 2 asked for by operator 2001 is refused with 1004.
  other[2].second = "2";
  EXPECT_EQ(Call(*client, 6528, other, 2001, "demo2001").number, 1004);
}

// The open-fund orders (6579) and the auxiliary currents (7804).
class OpenFundMoney : public ::testing::Test {
 protected:
  BooksServer books;
  std::unique_ptr<TCommClient> client = books.Client();

  // Only the dates, exchange, directions, statuses and accounts vary between tests. The lists are
  // comma separated, e.g. "3,5", and an empty list sets no filter.
  Answer Orders(TCommClient& c, std::int32_t start, std::int32_t end, const std::string& exchange,
                const std::string& directions, const std::string& statuses, const std::string& accounts,
                std::int32_t op = 1001, const std::string& pw = "demo1001") {
    return Call(c, 6579,
                {{"l_start_date", std::to_string(start)}, {"l_end_date", std::to_string(end)},
                 {"c_exchange_type", exchange}, {"vc_stock_type", ""}, {"vc_direction_id", directions},
                 {"vc_stock_code", ""}, {"vc_branch_id", ""}, {"vc_project_id", ""}, {"vc_entruster_id", ""},
                 {"vc_group_str", ""}, {"vc_workgroup_id", accounts}, {"l_report_serial_no", "0"},
                 {"vc_stockholder_id", ""}, {"vc_entrust_type", ""}, {"vc_entrust_status", statuses}, {"c_bs", ""},
                 {"vc_abroad_id", " "}},
                op, pw);
  }
  // Every row of the answer as column -> text.
  static std::vector<std::map<std::string, std::string>> RowsOf(const Answer& a) {
    std::vector<std::map<std::string, std::string>> rows;
    // An answer with no reply yields no rows, so a refused query reads as empty.
    if (!a.reply) return rows;
    auto& s = a.reply->GetSection(0);
    for (int r = 0; r < s.RowCount(); ++r) {
      std::map<std::string, std::string> row;
      // Each value is read as text and keyed by field name.
      for (int c = 0; c < s.ColCount(); ++c) row[s.FieldName(c)] = s.Value(r, c).AsString();
      rows.push_back(row);
    }
    return rows;
  }
  // The fund holder of the account (none for another operator's account)
  // and the first fund code.
  std::string Holder(const std::string& account) {
    // The fund holder on exchange '4' linked to the account; empty when there is none.
    mwdb::Statement q(books.Db(), "select vc_stockholder_id from viduzezad2__stockholder where l_workgroup_id = " +
                                      account + " and c_exchange_type = '4'");
    return q.Step() ? q.Text(0) : "";
  }
  std::string FundCode() {
    mwdb::Statement q(books.Db(), "select min(vc_stock_code) from viduzezad2__stockcodes where c_exchange_type = '4'");
    return q.Step() ? q.Text(0) : "";
  }
  Answer Current(const std::string& project, const std::string& account, const std::string& flag,
                 const std::string& amount, std::int32_t op = 1001, const std::string& pw = "demo1001") {
    // Signs on anew as `op` for every call, so a case can change the operator without touching the
    // fixture's client.
    auto c = books.Client(op, pw);
    // The flag goes into l_reserve. The holder and fund code are looked up each time, and order
    // 9001 stands in the entrust field of every call.
    return Call(*c, 7804,
                {{"l_business_date", std::to_string(Today())}, {"l_workgroup_id", account},
                 {"c_exchange_type", "4"}, {"vc_stockholder_id", Holder(account)}, {"vc_stock_code", FundCode()},
                 {"en_occur_balance", amount}, {"l_entrust_no", "9001"}, {"l_project_id", project},
                 {"l_reserve", flag}, {"vc_reserve", "划款确认"}, {"l_action_in", "1"}},
                op, pw);
  }
  // Counts every row of the table, so before and after show any write.
  std::int64_t Temp() { return books.Int("select count(*) from viduzezad2__tempcurrents"); }
};

TEST_F(OpenFundMoney, OrdersOfTheDayWithTheirNames) {
  const Answer a = Orders(*client, Today(), Today(), "4", "3,5", "7", "");
  ASSERT_EQ(a.status, 0) << a.text;
  const auto rows = RowsOf(a);
  // The answer holds exactly the orders of the day's table that match the same exchange,
  // directions and status.
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(books.Int(
                             "select count(*) from viduzezad2__entrusts where c_exchange_type = '4' and "
                             "c_entrust_direction in ('3', '5') and c_entrust_status = '7'")));
  ASSERT_GE(rows.size(), 2u);
  // Each row carries 33 columns.
  ASSERT_EQ(rows[0].size(), 33u);
  for (const auto& r : rows) {
    EXPECT_EQ(r.at("l_entrust_operator"), "1001");
    EXPECT_EQ(r.at("l_report_serial_no"), r.at("l_entrust_serial_no"));
    EXPECT_EQ(r.at("vc_exchange_name"), "开基");
    EXPECT_FALSE(r.at("vc_project_name").empty());
    EXPECT_FALSE(r.at("vc_workgroup_name").empty());
    EXPECT_FALSE(r.at("vc_branch_name").empty());
    EXPECT_EQ(r.at("l_batch_serial_no"), "0");
    EXPECT_EQ(r.at("vc_revoke_cause"), "");
  }
  EXPECT_EQ(rows[0].at("vc_direction_name"), "申购");
  EXPECT_EQ(rows[1].at("vc_direction_name"), "融资回购");

  // One account only; another operator sees only its own accounts.
  const auto one = RowsOf(Orders(*client, Today(), Today(), "4", "3,5", "7", rows[1].at("l_workgroup_id")));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].at("l_entrust_serial_no"), rows[1].at("l_entrust_serial_no"));
  auto other = books.Client(2001, "demo2001");
  // Operator 2001 sees fewer orders, and each of them belongs to an account linked to 2001.
  const auto theirs = RowsOf(Orders(*other, Today(), Today(), "4", "3,5", "7", "", 2001, "demo2001"));
  EXPECT_LT(theirs.size(), rows.size());
  for (const auto& r : theirs)
    EXPECT_EQ(books.Int("select count(*) from viduzezad2__opworkgroups where l_op_code = 2001 and l_workgroup_id = " +
                        r.at("l_workgroup_id")),
              1);
}

TEST_F(OpenFundMoney, OrdersOfPastDaysComeFromTheHistory) {
  const std::int32_t first = Days().history.front();
  // No exchange or direction filter: every status 8 order from the first history day through
  // today.
  const auto rows = RowsOf(Orders(*client, first, Today(), "", "", "8", ""));
  ASSERT_FALSE(rows.empty());
  // The first row is dated on the first history day.
  EXPECT_EQ(rows.front().at("l_date"), std::to_string(first));
  // The rows are the history's orders from the first day on, plus today's table.
  EXPECT_EQ(static_cast<std::int64_t>(rows.size()),
            books.Int("select count(*) from lumwinhis2__entrusts where c_entrust_status = '8' and l_date >= " +
                      std::to_string(first)) +
                books.Int("select count(*) from viduzezad2__entrusts where c_entrust_status = '8'"));
}

TEST_F(OpenFundMoney, OrderQueryRefusals) {
  // The cases are an end date before the start, a day that does not exist, and an account list
  // with a non-number.
  EXPECT_EQ(Orders(*client, Today(), Today() - 1, "4", "", "", "").number, 1010);
  EXPECT_EQ(Orders(*client, 20250230, 20250230, "4", "", "", "").number, 1010);
  EXPECT_EQ(Orders(*client, Today(), Today(), "4", "", "", "10001,x").number, 1010);
}

TEST_F(OpenFundMoney, ACurrentIsWrittenWithTheNextSerial) {
  const std::int64_t before = Temp();
  // Flag 60056 must be stored both as the business flag and in l_reserve.
  const Answer a = Current("11", "10001", "60056", "300.5");
  ASSERT_EQ(a.status, 0) << a.text;
  const std::string serial = a.Get("l_serial_no_o");
  // The returned serial is the highest of the day's serials.
  EXPECT_EQ(serial, std::to_string(books.Int("select max(l_serial_no) from viduzezad2__tempcurrents where "
                                             "l_business_date = " + std::to_string(Today()))));
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__tempcurrents where l_business_date = " +
                      std::to_string(Today()) + " and l_serial_no = " + serial +
                      " and l_project_id = 11 and l_workgroup_id = 10001 and l_busin_flag = 60056 and l_reserve = "
                      "60056 and en_occur_balance = 300.5 and vc_remark = '划款确认' and vc_stock_code = '" + FundCode() +
                      "' and c_exchange_type = '4'"),
            1);
  EXPECT_EQ(Temp(), before + 1);
  const Answer b = Current("11", "10001", "60056", "1");
  // The next current takes the next serial: the previous one plus one.
  EXPECT_EQ(std::stoll(b.Get("l_serial_no_o")), std::stoll(serial) + 1);
}

TEST_F(OpenFundMoney, CurrentRefusalsWriteNothing) {
  const std::int64_t before = Temp();
  // The lowest account in a project that is not linked to operator 2001, and below its lowest
  // project: a pair that 2001 may not use.
  const std::string outside = std::to_string(books.Int(
      "select min(l_workgroup_id) from viduzezad2__projectgroup where l_workgroup_id not in (select l_workgroup_id "
      "from viduzezad2__opworkgroups where l_op_code = 2001)"));
  const std::string project = std::to_string(books.Int(
      "select min(l_project_id) from viduzezad2__projectgroup where l_workgroup_id = " + outside));
  const struct {
    const char* what;
    std::string project, account, flag, amount;
    std::int32_t op;
    std::int64_t number;
  } cases[] = {
      {"unknown flag", "11", "10001", "12345", "1", 1001, 1010},
      {"flag not a number", "11", "10001", "x", "1", 1001, 1010},
      {"amount not a number", "11", "10001", "60056", "abc", 1001, 1010},
      {"account outside the project", "11", "99999", "60056", "1", 1001, 1002},
      {"another operator's project and account", project, outside, "60056", "1", 2001, 1004},
  };
  for (const auto& c : cases) {
    // The password follows the operator of the case.
    const Answer a = Current(c.project, c.account, c.flag, c.amount, c.op, c.op == 2001 ? "demo2001" : "demo1001");
    EXPECT_EQ(a.number, c.number) << c.what << ": " << a.text;
  }
  // None of the refusals wrote a row.
  EXPECT_EQ(Temp(), before);
}

}  // namespace
}  // namespace lum::mw::testing
