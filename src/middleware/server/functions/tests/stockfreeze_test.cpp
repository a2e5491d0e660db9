// Effects and refusals of the stock freezing functions on the small demo:
// freezes and unfreezes (6339), their change and cancel (6340) and the bond
// warehouse (6363), with the frozen quantity of the position kept equal to
// the freezes in force plus the warehoused quantity, and, on every day
// until the records end (the daily close run between bookings), the
// unfrozen quantity within the frozen one and the frozen less the unfrozen
// within the holding.
#include <gtest/gtest.h>

#include <chrono>

#include "books_fixture.h"
#include "middleware/db/database.h"
#include "protocol/error.h"
#include "protocol/clock.h"

namespace lum::mw::testing {
namespace {

std::string S(std::int64_t v) { return std::to_string(v); }

// `date` (YYYYMMDD) moved by `days` calendar days.
// A position in project 11 of an active account, of a stock type ("0"
// stock, bonds "A"/"C"), with at least `enabled` enabled.
struct Pos {
  std::string account, holder, seat, exchange, code;
};
Pos FindPosition(mwdb::Conn* db, const std::string& types, int enabled = 1000) {
  std::string typeList;
  for (char t : types) typeList += std::string(typeList.empty() ? "'" : ", '") + t + "'";
  mwdb::Statement q(db, "select g.l_workgroup_id, g.vc_stockholder_id, g.vc_bind_seat, g.c_exchange_type, "
                        "g.vc_stock_code from viduzezad2__groupholderstock g join viduzezad2__stockcodes c on "
                        "c.c_exchange_type = g.c_exchange_type and c.vc_stock_code = g.vc_stock_code join "
                        "viduzezad2__workgroup w on w.l_workgroup_id = g.l_workgroup_id where g.l_project_id = 11 "
                        "and w.c_workgroup_status = '1' and g.c_bs = '' and c.c_stock_type in (" + typeList + ") "
                        "and g.l_current_amount + g.l_unfrozen_amount - g.l_frozen_amount - g.l_presale_amount - "
                        "g.l_sale_amount >= " + std::to_string(enabled) + " order by g.l_workgroup_id, g.vc_stock_code limit 1");
  if (!q.Step()) throw Error("the demo has no suitable position of type " + types);
  return {q.Text(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4)};
}

// Every test runs on both backends.
class StockFreeze : public ::testing::TestWithParam<mwdb::Backend> {
 protected:
  void SetUp() override {
    if (!books.Ready()) GTEST_SKIP() << kNoPostgres;
    client = books.Client();
  }

  BooksServer books{GetParam()};
  std::unique_ptr<TCommClient> client;
  const std::int32_t today = Days().today;

  std::string Where(const Pos& p) const {
    return " where l_project_id = 11 and l_workgroup_id = " + p.account + " and vc_stockholder_id = '" + p.holder +
           "' and vc_bind_seat = '" + p.seat + "' and vc_stock_code = '" + p.code + "' and c_bs = ''";
  }
  std::int64_t Frozen(const Pos& p) {
    return books.Int("select l_frozen_amount from viduzezad2__groupholderstock" + Where(p));
  }
  std::int64_t Unfrozen(const Pos& p) {
    return books.Int("select l_unfrozen_amount from viduzezad2__groupholderstock" + Where(p));
  }
  std::int64_t Warehoused(const Pos& p) {
    return books.Int("select coalesce(sum(l_current_frozen_amount - l_current_unfrozen_amount), 0) from "
                     "viduzezad2__stockfrozensummary where l_project_id = 11 and l_workgroup_id = " + p.account + " and "
                     "vc_stockholder_id = '" + p.holder + "' and vc_stock_code = '" + p.code +
                     "' and l_busin_flag in (40056, 40057)");
  }
  std::int64_t Enabled(const Pos& p) {
    return books.Int("select l_current_amount + l_unfrozen_amount - l_frozen_amount - l_presale_amount - "
                     "l_sale_amount from viduzezad2__groupholderstock" + Where(p));
  }

  Fields FreezeFields(const Pos& p, const std::string& operate, const std::string& amount, std::int64_t expire) {
    return {{"c_frozen_type", "2"},      {"c_operate_type", operate}, {"l_project_id", "11"},
            {"l_workgroup_id", p.account}, {"c_exchange_type", p.exchange}, {"vc_stock_holder", p.holder},
            {"vc_seat_no", p.seat},      {"vc_stock_code", p.code},   {"l_occur_amount", amount},
            {"l_end_date", S(expire)},   {"vc_summary", "测试"}};
  }
  Answer Freeze(const Pos& p, const std::string& operate, const std::string& amount, std::int64_t expire) {
    return Call(*client, 6339, FreezeFields(p, operate, amount, expire));
  }
  Answer Change(std::int64_t serial, std::int64_t expire, TCommClient* c = nullptr, std::int32_t op = 1001,
                const std::string& pw = "demo1001") {
    return Call(c ? *c : *client, 6340,
                {{"c_operate_type", "0"}, {"l_occur_date", S(today)}, {"l_serial_no", S(serial)},
                 {"l_end_date", S(expire)}},
                op, pw);
  }
  Answer Warehouse(const Pos& p, const std::string& operate, const std::string& amount) {
    return Call(*client, 6363, {{"c_operate_type", operate}, {"l_project_id", "11"}, {"l_workgroup_id", p.account},
                                {"c_exchange_type", p.exchange}, {"vc_stock_holder", p.holder},
                                {"vc_seat_no", p.seat}, {"vc_stock_code", p.code}, {"l_occur_amount", amount},
                                {"vc_summary", "入库"}});
  }
  std::int64_t Current(const Pos& p) {
    return books.Int("select l_current_amount from viduzezad2__groupholderstock" + Where(p));
  }
  // The position's (current, frozen, unfrozen) quantities.
  std::tuple<std::int64_t, std::int64_t, std::int64_t> Figures(const Pos& p) {
    return {Current(p), Frozen(p), Unfrozen(p)};
  }
  // 6309: changes the position's quantity by `amount` at no cost.
  Answer Book(const Pos& p, std::int64_t amount) {
    return Call(*client, 6309, {{"l_project_id", "11"}, {"l_workgroup_id", p.account}, {"vc_stockholder_id", p.holder},
                                {"vc_stock_code", p.code}, {"c_exchange_type", p.exchange}, {"vc_seat_no", p.seat},
                                {"c_shareout", "1"}, {"l_amount", S(amount)}, {"en_stock_bala", "0"},
                                {"en_profit", "0"}, {"vc_summary", "测试"}, {"en_invest", "0"},
                                {"en_inv_profit", "0"}, {"c_bs", ""}});
  }
  // A stock position of project 11 with nothing frozen, unfrozen, presold
  // or sold, brought to a holding of exactly `amount`.
  Pos CleanHolding(std::int64_t amount) {
    mwdb::Statement q(books.Db(),
                      "select g.l_workgroup_id, g.vc_stockholder_id, g.vc_bind_seat, g.c_exchange_type, "
                      "g.vc_stock_code from viduzezad2__groupholderstock g join viduzezad2__stockcodes c on "
                      "c.c_exchange_type = g.c_exchange_type and c.vc_stock_code = g.vc_stock_code join "
                      "viduzezad2__workgroup w on w.l_workgroup_id = g.l_workgroup_id where g.l_project_id = 11 and "
                      "w.c_workgroup_status = '1' and g.c_bs = '' and c.c_stock_type = '0' and g.l_frozen_amount = 0 "
                      "and g.l_unfrozen_amount = 0 and g.l_presale_amount = 0 and g.l_sale_amount = 0 and "
                      "g.l_current_amount >= " + S(amount) + " order by g.l_workgroup_id, g.vc_stock_code limit 1");
    if (!q.Step()) throw Error("the demo has no stock position without freezes");
    const Pos p{q.Text(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4)};
    q.Reset();
    if (Current(p) != amount) {
      EXPECT_EQ(Book(p, amount - Current(p)).status, 0);
    }
    return p;
  }
  // Runs the daily close from the business date to `date`.
  void CloseTo(std::int32_t date) {
    auto db = mwdb::Database::Open(books.Where());
    mwdb::InitDay(db, date);
  }
  std::int64_t Expiry(std::int64_t serial) {
    return books.Int("select l_stock_expire_date from viduzezad2__projectstockfrozendetail where l_date = " +
                     S(today) + " and l_serial_no = " + S(serial));
  }
  std::int64_t Serial(const Answer& a) { return a.status == 0 ? std::stoll(a.Get("l_serial_no")) : 0; }
  std::string Flag(std::int64_t serial) {
    mwdb::Statement q(books.Db(), "select c_stock_back_flag from viduzezad2__projectstockfrozendetail where "
                                  "l_date = " + S(today) + " and l_serial_no = " + S(serial));
    return q.Step() ? q.Text(0) : "";
  }
  // What the position's frozen quantity holds beyond its freezes in force
  // and its warehouse, and its unfrozen quantity beyond its unfreezes in
  // force: a booking leaves both where they were.
  std::pair<std::int64_t, std::int64_t> Drift(const Pos& p) {
    const std::string rec = "select coalesce(sum(l_bail_amount), 0) from viduzezad2__projectstockfrozendetail "
                            "where l_project_id = 11 and l_workgroup_id = " + p.account +
                            " and vc_stockholder_id = '" + p.holder + "' and vc_seat_no = '" + p.seat +
                            "' and vc_stock_code = '" + p.code + "' and c_bs = '' and c_stock_back_flag = ";
    return {Frozen(p) - books.Int(rec + "'1'") - Warehoused(p), Unfrozen(p) - books.Int(rec + "'3'")};
  }
};

TEST_P(StockFreeze, FreezeUnfreezeChangeAndCancelKeepTheFrozenQuantity) {
  const Pos p = FindPosition(books.Db(), "01");
  const std::int64_t f0 = Frozen(p), u0 = Unfrozen(p);
  const auto drift = Drift(p);
  const std::int64_t later = AddDays(today, 100);
  const Answer freeze = Freeze(p, "1", "300", later);
  ASSERT_EQ(freeze.status, 0) << freeze.text;
  const std::int64_t fs = std::stoll(freeze.Get("l_serial_no"));
  EXPECT_EQ(Frozen(p), f0 + 300);
  const Answer unfreeze = Freeze(p, "2", "100", later);
  ASSERT_EQ(unfreeze.status, 0) << unfreeze.text;
  const std::int64_t us = std::stoll(unfreeze.Get("l_serial_no"));
  EXPECT_EQ(Unfrozen(p), u0 + 100);
  EXPECT_EQ(Drift(p), drift);

  // A later expiry changes the date only; today cancels.
  ASSERT_EQ(Change(fs, AddDays(today, 101)).status, 0);
  EXPECT_EQ(books.Int("select l_stock_expire_date from viduzezad2__projectstockfrozendetail where l_date = " +
                      S(today) + " and l_serial_no = " + S(fs)),
            AddDays(today, 101));
  EXPECT_EQ(Flag(fs), "1");
  ASSERT_EQ(Change(us, today).status, 0);
  EXPECT_EQ(Flag(us), "4");
  EXPECT_EQ(Unfrozen(p), u0);
  ASSERT_EQ(Change(fs, today).status, 0);
  EXPECT_EQ(Flag(fs), "2");
  EXPECT_EQ(Frozen(p), f0);
  EXPECT_EQ(Drift(p), drift);
  EXPECT_EQ(Change(fs, today).number, 1008);
}

TEST_P(StockFreeze, RefusedFreezesChangeNothing) {
  const Pos p = FindPosition(books.Db(), "01");
  const std::int64_t enabled = Enabled(p), f0 = Frozen(p);
  const std::int64_t records =
      books.Int("select count(*) from viduzezad2__projectstockfrozendetail where l_date = " + S(today));
  Pos unknown = p;
  unknown.code = "999999";
  // An account of the operator's that project 11 does not hold.
  const std::string outside = S(books.Int(
      "select min(l_workgroup_id) from viduzezad2__opworkgroups where l_op_code = 1001 and l_workgroup_id not in "
      "(select l_workgroup_id from viduzezad2__projectgroup where l_project_id = 11)"));
  struct Case {
    const char* name;
    Fields fields;
    std::int64_t number;
  } cases[] = {
      {"not a stock freeze", [&] { auto f = FreezeFields(p, "1", "1", today); f[0].second = "1"; return f; }(), 1010},
      {"other direction", FreezeFields(p, "3", "1", today), 1010},
      {"zero quantity", FreezeFields(p, "1", "0", today), 1010},
      {"expiry before the business date", FreezeFields(p, "1", "1", AddDays(today, -1)), 1010},
      {"no such day", FreezeFields(p, "1", "1", today / 100 * 100 + 32), 1010},
      {"above the enabled quantity", FreezeFields(p, "1", S(enabled + 1), today), 1006},
      {"unfreeze beyond frozen", FreezeFields(p, "2", S(Frozen(p) - Unfrozen(p) + 1), today), 1006},
      {"unknown security", FreezeFields(unknown, "1", "1", today), 1011},
      {"unknown project", [&] { auto f = FreezeFields(p, "1", "1", today); f[2].second = "99"; return f; }(), 1001},
      {"account outside the project", [&] { auto f = FreezeFields(p, "1", "1", today); f[3].second = outside; return f; }(),
       1003},
      {"holder of no account", [&] { auto f = FreezeFields(p, "1", "1", today); f[5].second = "X9"; return f; }(), 1015},
      {"unknown seat", [&] { auto f = FreezeFields(p, "1", "1", today); f[6].second = "999"; return f; }(), 1015},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Call(*client, 6339, c.fields).number, c.number);
  }
  // No position under a buy/sell direction the holder does not hold.
  Fields sell = FreezeFields(p, "1", "1", today);
  sell.emplace_back("c_bs", "2");
  EXPECT_EQ(Call(*client, 6339, sell).number, 1009);
  EXPECT_EQ(Frozen(p), f0);
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__projectstockfrozendetail where l_date = " + S(today)),
            records);
}

TEST_P(StockFreeze, ChangeRefusals) {
  const Pos p = FindPosition(books.Db(), "01");
  const std::int64_t s = std::stoll(Freeze(p, "1", "10", AddDays(today, 5)).Get("l_serial_no"));
  EXPECT_EQ(Change(999, AddDays(today, 1)).number, 1009);
  EXPECT_EQ(Call(*client, 6340, {{"c_operate_type", "1"}, {"l_occur_date", S(today)}, {"l_serial_no", S(s)},
                                 {"l_end_date", S(AddDays(today, 1))}})
                .number,
            1010);
  EXPECT_EQ(Change(s, today / 100 * 100 + 99).number, 1010);
  // Operator 2001 has no right to project 11.
  auto other = books.Client(2001, "demo2001");
  EXPECT_EQ(Change(s, today, other.get(), 2001, "demo2001").number, 1004);
  EXPECT_EQ(Flag(s), "1");
  // A cancelled freeze that still covers an unfreeze stays.
  ASSERT_EQ(Freeze(p, "2", S(Frozen(p) - Unfrozen(p)), AddDays(today, 5)).status, 0);
  EXPECT_EQ(Change(s, today).number, 1006);
}

TEST_P(StockFreeze, BondWarehouseInAndOut) {
  const Pos b = FindPosition(books.Db(), "AC", 500);
  const std::int64_t f0 = Frozen(b), w0 = Warehoused(b), enabled = Enabled(b);
  const auto drift = Drift(b);
  ASSERT_EQ(Warehouse(b, "1", "400").status, 0);
  EXPECT_EQ(Frozen(b), f0 + 400);
  EXPECT_EQ(Warehoused(b), w0 + 400);
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__stockfrozensummary where l_busin_flag = 40057 and "
                      "vc_stock_code = '" + b.code + "' and vc_stockholder_id = '" + b.holder + "' and l_current_frozen_amount >= 400"),
            1);
  ASSERT_EQ(Warehouse(b, "2", "150").status, 0);
  EXPECT_EQ(Frozen(b), f0 + 250);
  EXPECT_EQ(Warehoused(b), w0 + 250);
  EXPECT_EQ(Drift(b), drift);

  const Pos stock = FindPosition(books.Db(), "0");
  struct Case {
    const char* name;
    Answer answer;
    std::int64_t number;
  } cases[] = {
      {"out beyond the warehouse", Warehouse(b, "2", S(w0 + 251)), 1006},
      {"in beyond the enabled", Warehouse(b, "1", S(enabled - 400 + 150 + 1)), 1006},
      {"not a bond", Warehouse(stock, "1", "1"), 1010},
      {"other direction", Warehouse(b, "3", "1"), 1010},
      {"zero", Warehouse(b, "1", "0"), 1010},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.answer.number, c.number) << c.answer.text;
  }
  EXPECT_EQ(Frozen(b), f0 + 250);
}

// The four bookings a batch run sends, each keyed: the first books and
// stores the key, a repeat books nothing and answers the stored serial with
// c_repeated "1", the key under another function is refused.
TEST_P(StockFreeze, KeyedRepeatsAreAnsweredOnceAndBookedOnce) {
  const Pos p = FindPosition(books.Db(), "01");
  const std::string account = p.account;
  const auto key = [](int n) { return std::string(63, 'a') + S(n); };
  const auto keyed = [](Fields f, const std::string& k) {
    f.emplace_back("vc_batch_key", k);
    return f;
  };
  struct Case {
    std::int16_t function;
    Fields fields;
    const char* count;  // the rows the booking adds
  } cases[] = {
      {6339, FreezeFields(p, "1", "10", AddDays(today, 5)),
       "select count(*) from viduzezad2__projectstockfrozendetail"},
      {6309,
       {{"l_project_id", "11"}, {"l_workgroup_id", account}, {"vc_stockholder_id", p.holder},
        {"vc_stock_code", p.code}, {"c_exchange_type", p.exchange}, {"vc_seat_no", p.seat}, {"c_shareout", "1"},
        {"l_amount", "100"}, {"en_stock_bala", "500"}, {"en_profit", "0"}, {"vc_summary", "批量"},
        {"en_invest", "0"}, {"en_inv_profit", "0"}, {"c_bs", ""}},
       "select count(*) from viduzezad2__stockcurrents"},
      {6306,
       {{"l_project_id", "11"}, {"l_workgroup_id", account}, {"l_busin_flag", "20400"},
        {"l_expire_date", S(AddDays(today, 5))}, {"en_bail_balance", "1.00"}, {"vc_remark", "批量"}, {"l_serial_no", "0"},
        {"error_info", "0"}},
       "select count(*) from viduzezad2__projectcashfrozendetail"},
      {6356,
       {{"l_business_date", S(today)}, {"l_project_id", "11"}, {"vc_contract_id", ""}, {"l_workgroup_id", account},
        {"l_busin_flag", "20300"}, {"en_occur_balance", "2.50"}, {"l_order", "0"}, {"l_insert_flag", "1"},
        {"vc_remark", "批量"}, {"error_info", ""}},
       "select count(*) from viduzezad2__currents"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    const std::string k = key(++n);
    const std::int64_t rows0 = books.Int(c.count);
    const Answer first = Call(*client, c.function, keyed(c.fields, k));
    ASSERT_EQ(first.status, 0) << first.text;
    EXPECT_EQ(books.Int(c.count), rows0 + 1);
    const std::int64_t frozen = Frozen(p);
    const Answer again = Call(*client, c.function, keyed(c.fields, k));
    ASSERT_EQ(again.status, 0) << again.text;
    EXPECT_EQ(again.Get("c_repeated"), "1");
    EXPECT_EQ(again.Get("l_serial_no"), first.Get("l_serial_no"));
    EXPECT_EQ(books.Int(c.count), rows0 + 1);
    EXPECT_EQ(Frozen(p), frozen);
    EXPECT_EQ(books.Int("select l_function from lumwinsql2__batchkeys where vc_batch_key = '" + k + "'"),
              c.function);
  }
  // A key booked by 6339 is no key of 6356.
  EXPECT_EQ(Call(*client, 6356, keyed(cases[3].fields, key(1))).number, 1010);
  // A refused keyed booking stores no key: once possible, it books.
  const Fields tooMuch = FreezeFields(p, "2", S(Frozen(p) - Unfrozen(p) + 1), AddDays(today, 5));
  EXPECT_EQ(Call(*client, 6339, keyed(tooMuch, key(9))).number, 1006);
  EXPECT_EQ(books.Int("select count(*) from lumwinsql2__batchkeys where vc_batch_key = '" + key(9) + "'"), 0);
  EXPECT_EQ(Call(*client, 6339, keyed(FreezeFields(p, "2", "1", AddDays(today, 5)), key(9))).status, 0);
  EXPECT_EQ(Call(*client, 6339, keyed(FreezeFields(p, "1", "1", AddDays(today, 5)), std::string(129, 'k'))).number,
            1010);
}

// An unfreeze must stay covered until it ends: one that outlives the freeze
// it releases would, after the daily close, leave more unfrozen than frozen
// and let the position be taken below zero.
TEST_P(StockFreeze, AnUnfreezeOutlivingItsFreezeIsRefused) {
  const Pos p = CleanHolding(1000);
  ASSERT_EQ(Freeze(p, "1", "100", today).status, 0);
  const Answer unfreeze = Freeze(p, "2", "100", AddDays(today, 30));
  EXPECT_EQ(unfreeze.number, 1006) << unfreeze.text;
  EXPECT_NE(unfreeze.text.find("可解冻数量不足: " + S(AddDays(today, 1)) + "起可解冻0, 解冻100"), std::string::npos)
      << unfreeze.text;
  // Within the freeze's term it is accepted.
  ASSERT_EQ(Freeze(p, "2", "100", today).status, 0);
  EXPECT_EQ(Figures(p), std::make_tuple(1000, 100, 100));
  CloseTo(AddDays(today, 1));
  EXPECT_EQ(Figures(p), std::make_tuple(1000, 0, 0));
  EXPECT_EQ(Enabled(p), 1000);
  EXPECT_EQ(Book(p, -1100).number, 1006);
  EXPECT_EQ(Current(p), 1000);
}

// A decrease of the position (6309, 6310) takes at most what is enabled on
// every day until the freeze records end: an unfreeze until today lets go,
// for today only, the 100 that a freeze until D+30 ties up, so a holding of
// 1,000 gives 900, and after the close the frozen quantity is still held.
TEST_P(StockFreeze, DecreasesTakeOnlyWhatEveryDayUntilTheRecordsEndLeaves) {
  const Pos p = CleanHolding(1000);
  ASSERT_EQ(Freeze(p, "1", "100", AddDays(today, 30)).status, 0);
  ASSERT_EQ(Freeze(p, "2", "100", today).status, 0);
  ASSERT_EQ(Enabled(p), 1000);
  const std::string later = "可用数量不足: " + S(AddDays(today, 1)) + "起可用";
  const Answer all = Book(p, -1000);
  EXPECT_EQ(all.number, 1006) << all.text;
  EXPECT_NE(all.text.find(later + "900, 减少1000"), std::string::npos) << all.text;
  const Answer moved = Call(*client, 6310, {{"l_sproject_id", "11"}, {"l_dproject_id", "12"},
                                            {"l_workgroup_id", p.account}, {"vc_stock_code", p.code},
                                            {"c_exchange_type", p.exchange}, {"c_shareout", "1"},
                                            {"l_amount", "1000"}, {"en_stock_bala", "0"}, {"en_profit", "0"},
                                            {"vc_summary", ""}, {"vc_stockholder_id", p.holder}});
  EXPECT_EQ(moved.number, 1006) << moved.text;
  EXPECT_NE(moved.text.find(later), std::string::npos) << moved.text;
  EXPECT_EQ(Figures(p), std::make_tuple(1000, 100, 100));
  ASSERT_EQ(Book(p, -900).status, 0);
  CloseTo(AddDays(today, 1));
  EXPECT_EQ(Figures(p), std::make_tuple(100, 100, 0));
  EXPECT_EQ(Enabled(p), 0);
}

// 6340 on a freeze of 100 until D+30 and an unfreeze of 100 until D+10:
// each change is checked on the days it touches, with the boundary of the
// daily close (a record is in force through its expiry).
TEST_P(StockFreeze, ChangesKeepTheUnfreezeCoveredOnEveryDay) {
  const Pos p = CleanHolding(1000);
  const std::int32_t cancel = today;
  struct Case {
    const char* name;
    bool freeze;  // which record changes
    std::int32_t expire;
    std::int64_t number;
  } cases[] = {
      {"freeze shortened before the unfreeze ends", true, AddDays(today, 9), 1006},
      {"freeze shortened to the unfreeze's end", true, AddDays(today, 10), 0},
      {"freeze lengthened", true, AddDays(today, 40), 0},
      {"freeze cancelled", true, cancel, 1006},
      {"unfreeze lengthened beyond the freeze", false, AddDays(today, 31), 1006},
      {"unfreeze lengthened to the freeze's end", false, AddDays(today, 30), 0},
      {"unfreeze shortened", false, AddDays(today, 2), 0},
      {"unfreeze cancelled", false, cancel, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t f = Serial(Freeze(p, "1", "100", AddDays(today, 30)));
    const std::int64_t u = Serial(Freeze(p, "2", "100", AddDays(today, 10)));
    ASSERT_TRUE(f > 0 && u > 0);
    const std::int64_t serial = c.freeze ? f : u;
    const std::int64_t expiry = Expiry(serial);
    const Answer a = Change(serial, c.expire);
    EXPECT_EQ(a.number, c.number) << a.text;
    const bool cancelled = c.number == 0 && c.expire == cancel;
    EXPECT_EQ(Flag(serial), cancelled ? (c.freeze ? "2" : "4") : (c.freeze ? "1" : "3"));
    EXPECT_EQ(Expiry(serial), c.number == 0 && !cancelled ? c.expire : expiry);
    EXPECT_EQ(Figures(p), std::make_tuple(1000, cancelled && c.freeze ? 0 : 100, cancelled && !c.freeze ? 0 : 100));
    for (const std::int64_t s : {u, f})
      if (Flag(s) == "1" || Flag(s) == "3") {
        ASSERT_EQ(Change(s, cancel).status, 0);
      }
    EXPECT_EQ(Figures(p), std::make_tuple(1000, 0, 0));
  }
}

// The frozen quantity may exceed the holding (a freeze, its unfreeze and a
// new freeze), but frozen less unfrozen never does, on any day until the
// records end: a freeze, or a change, that would tie up after an unfreeze
// ends what that unfreeze let go is refused.
TEST_P(StockFreeze, FrozenLessUnfrozenStaysWithinTheHoldingOnEveryDay) {
  const Pos p = CleanHolding(1000);
  const std::int32_t month = AddDays(today, 30), week = AddDays(today, 5);
  ASSERT_EQ(Freeze(p, "1", "1000", month).status, 0);
  ASSERT_EQ(Freeze(p, "2", "1000", month).status, 0);
  ASSERT_EQ(Freeze(p, "1", "1000", month).status, 0);
  EXPECT_EQ(Figures(p), std::make_tuple(1000, 2000, 1000));
  EXPECT_EQ(Freeze(p, "1", "1", month).number, 1006);

  const std::int64_t u = Serial(Freeze(p, "2", "1000", week));
  ASSERT_GT(u, 0);
  EXPECT_EQ(Enabled(p), 1000);
  const Answer beyond = Freeze(p, "1", "1000", month);
  EXPECT_EQ(beyond.number, 1006) << beyond.text;
  EXPECT_NE(beyond.text.find("可用数量不足: " + S(AddDays(week, 1)) + "起可用0, 冻结1000"), std::string::npos)
      << beyond.text;
  const std::int64_t f = Serial(Freeze(p, "1", "1000", week));
  ASSERT_GT(f, 0);
  EXPECT_EQ(Change(f, AddDays(week, 1)).number, 1006);  // the freeze lengthened past the unfreeze
  EXPECT_EQ(Change(u, AddDays(week, -1)).number, 1006);  // the unfreeze shortened before the freeze
  EXPECT_EQ(Expiry(f), week);
  EXPECT_EQ(Expiry(u), week);
  EXPECT_EQ(Figures(p), std::make_tuple(1000, 3000, 2000));
  CloseTo(AddDays(week, 1));
  EXPECT_EQ(Figures(p), std::make_tuple(1000, 2000, 1000));
  EXPECT_EQ(Enabled(p), 0);
}

// The bond warehouse never ends: it covers an unfreeze on every day, and
// taking bonds out is refused while an unfreeze still needs them after a
// shorter freeze ends.
TEST_P(StockFreeze, TheWarehouseCoversUnfreezesUntilTheyEnd) {
  const Pos b = FindPosition(books.Db(), "AC", 500);
  ASSERT_EQ(Warehouse(b, "1", "300").status, 0);
  const std::int64_t cover = Frozen(b) - Unfrozen(b);
  ASSERT_EQ(Freeze(b, "1", "100", AddDays(today, 3)).status, 0);
  ASSERT_EQ(Freeze(b, "2", S(cover), AddDays(today, 10)).status, 0);
  const auto before = Figures(b);
  const Answer out = Warehouse(b, "2", "50");
  EXPECT_EQ(out.number, 1006) << out.text;
  EXPECT_NE(out.text.find("出库后冻结数量少于解冻数量: " + S(AddDays(today, 4)) + "起"), std::string::npos) << out.text;
  EXPECT_EQ(Figures(b), before);
  CloseTo(AddDays(today, 4));
  EXPECT_EQ(Frozen(b) - Unfrozen(b), 0);
}

// A batch key is looked up only once the operator's rights and the link
// have passed: another operator, or another link, gets the refusal, not
// the first booking's serial.
TEST_P(StockFreeze, AKeyIsLookedUpAfterTheRightsAndTheLink) {
  const Pos p = FindPosition(books.Db(), "01");
  const std::string key(64, 'c');
  auto keyed = [&](Fields f) {
    f.emplace_back("vc_batch_key", key);
    return f;
  };
  ASSERT_EQ(Call(*client, 6339, keyed(FreezeFields(p, "1", "10", AddDays(today, 5)))).status, 0);
  const std::int64_t records = books.Int("select count(*) from viduzezad2__projectstockfrozendetail");
  const std::int64_t frozen = Frozen(p);
  const std::string outside = S(books.Int(
      "select min(l_workgroup_id) from viduzezad2__opworkgroups where l_op_code = 1001 and l_workgroup_id not in "
      "(select l_workgroup_id from viduzezad2__projectgroup where l_project_id = 11)"));
  Fields otherLink = FreezeFields(p, "1", "10", AddDays(today, 5));
  otherLink[3].second = outside;
  auto other = books.Client(2001, "demo2001");
  struct Case {
    const char* name;
    Answer answer;
    std::int64_t number;
  } cases[] = {
      {"an operator without the project",
       Call(*other, 6339, keyed(FreezeFields(p, "1", "10", AddDays(today, 5))), 2001, "demo2001"), 1004},
      {"an account outside the project", Call(*client, 6339, keyed(otherLink)), 1003},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.answer.number, c.number) << c.answer.text;
    EXPECT_TRUE(c.answer.Get("c_repeated").empty());
  }
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__projectstockfrozendetail"), records);
  EXPECT_EQ(Frozen(p), frozen);
  EXPECT_EQ(books.Int("select l_op_code from lumwinsql2__batchkeys where vc_batch_key = '" + key + "'"), 1001);
}

INSTANTIATE_TEST_SUITE_P(Backends, StockFreeze, ::testing::Values(mwdb::Backend::SQLite, mwdb::Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<mwdb::Backend>& info) {
                           return std::string(info.param == mwdb::Backend::SQLite ? "SQLite" : "PostgreSQL");
                         });

}  // namespace
}  // namespace lum::mw::testing
