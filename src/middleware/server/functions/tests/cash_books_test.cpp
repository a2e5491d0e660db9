// Cash bookings that create no cash: several lines in one transaction
// (6368), freezes that cannot outlive their cover, the availability rule on
// the net effect of a line, the interest rate's bounds and batch keys behind
// the rights checks, reviews the server witnessed. On both backends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "books_fixture.h"
#include "middleware/db/database.h"
#include "middleware/db/schema.h"
#include "protocol/clock.h"
#include "protocol/number.h"
#include "sqltexts/cash_texts.h"

namespace lum::mw::testing {
namespace {

using mwdb::Cur;

std::string S(std::int64_t v) { return std::to_string(v); }

// The serial numbers of an answer, one per row.
std::vector<std::int64_t> Serials(const Answer& a) {
  std::vector<std::int64_t> out;
  auto& s = a.reply->GetSection(0);
  s.First();
  for (int i = 0; i < s.RowCount(); ++i, s.Next()) out.push_back(s.FieldByName(std::string("l_serial_no")).AsInteger());
  return out;
}

// A link's cash figures.
struct Figures {
  double current = 0, frozen = 0, unfrozen = 0;
  double Available() const { return mwdb::RoundMoney(current - frozen + unfrozen); }
  bool operator==(const Figures&) const = default;
};

class CashBooks : public ::testing::TestWithParam<mwdb::Backend> {
 protected:
  void SetUp() override {
    if (!books.Ready()) GTEST_SKIP() << kNoPostgres;
    client = books.Client();
    today = Days().today;
    // Two active links of operator 1001 on different accounts, with cash;
    // the first without freeze records if the demo has one.
    mwdb::Statement q(books.Db(),
                      "select g.l_project_id, g.l_workgroup_id from " + Cur("projectgroup") + " g join " +
                          Cur("workgroup") + " w on w.l_workgroup_id = g.l_workgroup_id join " + Cur("project") +
                          " p on p.l_project_id = g.l_project_id join " + Cur("opworkgroups") +
                          " o on o.l_workgroup_id = g.l_workgroup_id and o.l_op_code = 1001 join " +
                          Cur("opprojects") + " r on r.l_project_id = g.l_project_id and r.l_op_code = 1001 "
                          "where w.c_workgroup_status = '1' and p.c_project_status = '1' and "
                          "g.en_current_balance - g.en_frozen_balance + g.en_unfrozen_balance > 1000 "
                          "order by (select count(*) from " + Cur("projectcashfrozendetail") + " c where "
                          "c.l_project_id = g.l_project_id and c.l_workgroup_id = g.l_workgroup_id), "
                          "g.en_frozen_balance + g.en_unfrozen_balance, g.l_workgroup_id, g.l_project_id");
    while (q.Step() && (p2 == 0))
      if (p1 == 0) p1 = q.Int(0), w1 = q.Int(1);
      else if (q.Int(1) != w1) p2 = q.Int(0), w2 = q.Int(1);
    q.Reset();
    ASSERT_NE(p2, 0) << "the demo has no two links to work on";
    mwdb::Exec(books.Db(), "update " + Cur("switchset") + " set c_status = '0' where l_key = 1 and l_value = 15");
  }

  Figures Link(std::int64_t p, std::int64_t w) const {
    mwdb::Statement q(books.Db(), "select en_current_balance, en_frozen_balance, en_unfrozen_balance from " +
                                      Cur("projectgroup") + " where l_project_id = " + S(p) +
                                      " and l_workgroup_id = " + S(w));
    Figures f;
    if (q.Step()) f = {q.Real(0), q.Real(1), q.Real(2)};
    return f;
  }
  double AccountAvailable(std::int64_t w) const {
    return mwdb::RoundMoney(books.Real("select en_current_balance - en_frozen_balance + en_unfrozen_balance from " +
                                       Cur("groupasset") + " where l_workgroup_id = " + S(w)));
  }
  std::int64_t JournalLines() const { return books.Int("select count(*) from " + Cur("currents")); }

  static Fields Line(std::int64_t p, std::int64_t w, std::int64_t flag, const std::string& amount,
                     const std::string& remark = "测试") {
    return {{"l_project_id", S(p)}, {"l_workgroup_id", S(w)}, {"l_busin_flag", S(flag)},
            {"en_occur_balance", amount}, {"vc_remark", remark}};
  }
  // One 6356 booking with `remark` on connection `c`.
  Answer Booking(TCommClient& c, std::int64_t p, std::int64_t w, std::int64_t flag, const std::string& amount,
                 const std::string& remark) {
    return Call(c, 6356, {{"l_business_date", S(today)}, {"l_project_id", S(p)}, {"vc_contract_id", ""},
                          {"l_workgroup_id", S(w)}, {"l_busin_flag", S(flag)}, {"en_occur_balance", amount},
                          {"l_order", "0"}, {"l_insert_flag", "1"}, {"vc_remark", remark}, {"error_info", ""}});
  }
  // The review dialog's password check of (op, pw) on `c`: "0" when right.
  static std::string Review(TCommClient& c, std::int32_t op, const std::string& pw) {
    return lum::testing::Send(c, 0, 6900, {{"SqlStr", ReviewPasswordSql(op, pw)}}).Get("l_ok");
  }
  // The reviewer a journal line of today records.
  std::int64_t ReviewerOf(std::int64_t serial) const {
    return books.Int("select l_check_op_code from " + Cur("currents") + " where l_date = " + S(today) +
                     " and l_serial_no = " + S(serial));
  }
  Answer Cash(std::int64_t p, std::int64_t w, std::int64_t flag, const std::string& amount, const std::string& key = "",
              TCommClient* as = nullptr, std::int32_t op = 1001, const std::string& pw = "demo1001") {
    Fields f = {{"l_business_date", S(today)}, {"l_project_id", S(p)}, {"vc_contract_id", ""},
                {"l_workgroup_id", S(w)}, {"l_busin_flag", S(flag)}, {"en_occur_balance", amount},
                {"l_order", "0"}, {"l_insert_flag", "1"}, {"vc_remark", "测试"}, {"error_info", ""}};
    if (!key.empty()) f.push_back({"vc_batch_key", key});
    return Call(as ? *as : *client, 6356, f, op, pw);
  }
  Answer Bail(std::int64_t p, std::int64_t w, std::int64_t flag, const std::string& amount, std::int64_t expire,
              const std::string& key = "", TCommClient* as = nullptr, std::int32_t op = 1001,
              const std::string& pw = "demo1001") {
    Fields f = {{"l_project_id", S(p)}, {"l_workgroup_id", S(w)}, {"l_busin_flag", S(flag)},
                {"l_expire_date", S(expire)}, {"en_bail_balance", amount}, {"vc_remark", "测试"},
                {"l_serial_no", "0"}, {"error_info", "0"}};
    if (!key.empty()) f.push_back({"vc_batch_key", key});
    return Call(as ? *as : *client, 6306, f, op, pw);
  }

  // Review grants last a second, so that a test sees one lapse.
  BooksServer books{GetParam(), [](ServerOptions& o) { o.reviewSeconds = 1; }};
  std::unique_ptr<TCommClient> client;
  std::int32_t today = 0;
  std::int64_t p1 = 0, w1 = 0, p2 = 0, w2 = 0;
};

// A transfer of two lines: a refused second line (the deposit under a
// flag that is no cash flag) leaves the first line's withdrawal unbooked;
// two good lines book both, the second seeing the first's balance, and a
// repeat of the key answers both serials without booking again.
TEST_P(CashBooks, CashLinesAreBookedAllOrNone) {
  const Figures from = Link(p1, w1), to = Link(p2, w2);
  const std::int64_t lines = JournalLines();
  Answer refused = SendRows(*client, 6368, {Line(p1, w1, 20311, "100.00"), Line(p2, w2, 40001, "100.00")});
  EXPECT_EQ(refused.number, 1010) << refused.text;
  EXPECT_NE(refused.text.find("第2行"), std::string::npos) << refused.text;
  EXPECT_EQ(Link(p1, w1), from);
  EXPECT_EQ(Link(p2, w2), to);
  EXPECT_EQ(JournalLines(), lines);

  // All that is available leaves, then comes back and leaves again: only in
  // order does every line find its cash.
  const double room = std::min(from.Available(), AccountAvailable(w1));
  const std::string all = FormatFixed(room, 2);
  auto keyed = [&](Fields f) {
    f.push_back({"vc_batch_key", "transfer-1"});
    return f;
  };
  const std::vector<Fields> transfer = {keyed(Line(p1, w1, 20311, all)), keyed(Line(p1, w1, 20310, all)),
                                        keyed(Line(p1, w1, 20311, all)), keyed(Line(p2, w2, 20310, all))};
  Answer good = SendRows(*client, 6368, transfer);
  ASSERT_EQ(good.status, 0) << good.text;
  const auto serials = Serials(good);
  ASSERT_EQ(serials.size(), 4u);
  EXPECT_DOUBLE_EQ(Link(p1, w1).current, mwdb::RoundMoney(from.current - room));
  EXPECT_DOUBLE_EQ(Link(p2, w2).current, mwdb::RoundMoney(to.current + room));
  EXPECT_EQ(JournalLines(), lines + 4);
  for (std::size_t i = 0; i < serials.size(); ++i)
    EXPECT_EQ(books.Int("select l_busin_flag from " + Cur("currents") + " where l_date = " + S(today) +
                        " and l_serial_no = " + S(serials[i])),
              std::stoll(transfer[i][2].second));

  Answer again = SendRows(*client, 6368, transfer);
  ASSERT_EQ(again.status, 0) << again.text;
  EXPECT_EQ(Serials(again), serials);
  EXPECT_EQ(again.Get("c_repeated"), "1");
  EXPECT_EQ(JournalLines(), lines + 4);
  EXPECT_DOUBLE_EQ(Link(p2, w2).current, mwdb::RoundMoney(to.current + room));
}

// Refusals of the request as a whole: rows beyond the limit, a line the
// operator has no right to; the limit itself is booked.
TEST_P(CashBooks, CashLinesRefuseTheWholeRequest) {
  const std::int64_t lines = JournalLines();
  std::vector<Fields> many(1001, Line(p1, w1, 20300, "1.00"));
  EXPECT_EQ(SendRows(*client, 6368, many).number, 1010);
  Answer a = SendRows(*client, 6368, {Line(p1, w1, 20300, "1.00"), Line(99, w1, 20300, "1.00")});
  EXPECT_EQ(a.number, 1001) << a.text;
  EXPECT_EQ(JournalLines(), lines);
  // The limit itself books.
  many.pop_back();
  Answer full = SendRows(*client, 6368, many);
  ASSERT_EQ(full.status, 0) << full.text;
  EXPECT_EQ(Serials(full).size(), 1000u);
  EXPECT_EQ(JournalLines(), lines + 1000);
}

// An unfreeze that counts on no day of the cover check (an expiry before
// the business date, or not a date) would raise the unfrozen cash until the
// close, and a withdrawal of current + X would leave the link at -X once
// the close released it: refused (1010), as is a freeze of such a date.
// A freeze until D then an unfreeze until D + 30 is still refused (1016).
TEST_P(CashBooks, FreezesAndUnfreezesCountFromTodayUntilTheCloseReleasesThem) {
  ASSERT_EQ(books.Int("select count(*) from " + Cur("projectcashfrozendetail") + " where l_project_id = " + S(p1) +
                      " and l_workgroup_id = " + S(w1)),
            0);
  ASSERT_DOUBLE_EQ(Link(p1, w1).frozen + Link(p1, w1).unfrozen, 0);
  const Figures before = Link(p1, w1);
  const std::int64_t records = books.Int("select count(*) from " + Cur("projectcashfrozendetail"));
  for (std::int64_t expire : {std::int64_t{AddDays(today, -1)}, std::int64_t{-1}, std::int64_t{0},
                              std::int64_t{today / 100 * 100 + 32}, std::int64_t{99999999}})
    for (std::int64_t flag : {20402, 20400}) {
      Answer a = Bail(p1, w1, flag, "100.00", expire);
      EXPECT_EQ(a.number, 1010) << flag << " until " << expire << ": " << a.text;
      EXPECT_NE(a.text.find("到期日期"), std::string::npos) << a.text;
    }
  Answer out = Cash(p1, w1, 20301, FormatFixed(before.current + 100, 2));
  EXPECT_EQ(out.number, 1007) << out.text;
  EXPECT_EQ(Link(p1, w1), before);
  EXPECT_EQ(books.Int("select count(*) from " + Cur("projectcashfrozendetail")), records);

  const std::int32_t d = AddDays(today, 5);
  ASSERT_EQ(Bail(p1, w1, 20400, "500.00", d).status, 0);
  Answer outliving = Bail(p1, w1, 20402, "500.00", AddDays(d, 30));
  EXPECT_EQ(outliving.number, 1016) << outliving.text;
  Answer sameDay = Bail(p1, w1, 20402, "500.00", today);
  EXPECT_EQ(sameDay.status, 0) << sameDay.text;
  EXPECT_DOUBLE_EQ(Link(p1, w1).frozen, 500);
  EXPECT_DOUBLE_EQ(Link(p1, w1).unfrozen, 500);
}

// A booking that lowers available cash is checked on every day until the
// freeze records end, as the close will release them: an unfreeze until
// today lets go, for today only, the 100 a freeze until D+30 ties up. A
// withdrawal of today's available cash and a freeze of it until D+1 are
// refused, naming D+1; the cash less the 100 can leave, and a freeze of the
// rest until today only is accepted. After the close the link holds exactly
// what stays frozen: no cash the books never held.
TEST_P(CashBooks, DecreasesFitTheAvailableCashOfEveryDayUntilTheRecordsEnd) {
  ASSERT_EQ(books.Int("select count(*) from " + Cur("projectcashfrozendetail") + " where l_project_id = " + S(p1) +
                      " and l_workgroup_id = " + S(w1)),
            0);
  const double current = Link(p1, w1).current;
  ASSERT_DOUBLE_EQ(Link(p1, w1).Available(), current);
  ASSERT_EQ(Bail(p1, w1, 20400, "100.00", AddDays(today, 30)).status, 0);
  ASSERT_EQ(Bail(p1, w1, 20402, "100.00", today).status, 0);
  ASSERT_DOUBLE_EQ(Link(p1, w1).Available(), current);
  const std::string all = FormatFixed(current, 2);
  const std::string refusal = "在项目[" + S(p1) + "]的可用资金不足: " + S(AddDays(today, 1)) + "起可用" +
                              FormatFixed(current - 100, 2) + ", 需要" + all;
  for (const std::function<Answer()>& call : std::vector<std::function<Answer()>>{
           [&] { return Cash(p1, w1, 20301, all); }, [&] { return Bail(p1, w1, 20400, all, AddDays(today, 1)); }}) {
    const Answer a = call();
    EXPECT_EQ(a.number, 1007) << a.text;
    EXPECT_NE(a.text.find(refusal), std::string::npos) << a.text;
  }
  EXPECT_EQ(Link(p1, w1), (Figures{current, 100, 100}));
  Answer out = Cash(p1, w1, 20301, FormatFixed(current - 100, 2));
  ASSERT_EQ(out.status, 0) << out.text;
  Answer todayOnly = Bail(p1, w1, 20400, "100.00", today);
  ASSERT_EQ(todayOnly.status, 0) << todayOnly.text;
  auto cents = [&] {
    const Figures f = Link(p1, w1);
    return Figures{mwdb::RoundMoney(f.current), mwdb::RoundMoney(f.frozen), mwdb::RoundMoney(f.unfrozen)};
  };
  EXPECT_EQ(cents(), (Figures{100, 200, 100}));
  {
    auto db = mwdb::Database::Open(books.Where());
    mwdb::InitDay(db, AddDays(today, 1));
  }
  EXPECT_EQ(cents(), (Figures{100, 100, 0}));
  EXPECT_DOUBLE_EQ(cents().Available(), 0);
}

// The account freeze statements of the freeze window: a record whose expiry
// lies before the business date is refused by the expiry rule, an unfreeze
// that outlives the freezes covering it by the cover rule, and the figure
// updated before the record in the same batch is rolled back with it.
TEST_P(CashBooks, AccountFreezeStatementsCountFromTodayUntilTheCloseReleasesThem) {
  auto batch = [&](const char* column, const char* kind, const std::string& amount, std::int64_t expire) {
    return Statement6901(*client, " SET transaction isolation level read uncommitted  begin transaction Update "
                                  "viduzezad2..groupasset  set " + std::string(column) + " = " + column + " + " +
                                  amount + " where l_workgroup_id = " + S(w1) + " declare @i int select @i = "
                                  "Max(l_serial_no) from viduzezad2..groupcashfrozendetail where l_date =" +
                                  S(today) + " select @i = isnull(@i,0) + 1 insert viduzezad2..groupcashfrozendetail "
                                  "values(" + S(today) + ",@i,1001," + S(w1) + "," + amount + "," + S(expire) +
                                  ",'" + kind + "','x') if @@error <> 0 rollback transaction else  commit "
                                  "transaction  SET transaction isolation level read committed ");
  };
  const std::string figures = "select en_frozen_balance * 1000 + en_unfrozen_balance from " + Cur("groupasset") +
                              " where l_workgroup_id = " + S(w1);
  const double start = books.Real(figures);
  const std::int64_t records = books.Int("select count(*) from " + Cur("groupcashfrozendetail"));
  Answer freeze = batch("en_frozen_balance", "1", "100", AddDays(today, 5));
  ASSERT_EQ(freeze.status, 0) << freeze.text;
  const double frozen = books.Real(figures);
  for (std::int64_t expire : {std::int64_t{AddDays(today, -1)}, std::int64_t{-1}, std::int64_t{today / 100 * 100 + 32}}) {
    Answer a = batch("en_unfrozen_balance", "3", "100", expire);
    EXPECT_GT(a.status, 0) << expire;
    EXPECT_NE(a.text.find("到期日期无效或早于业务日期"), std::string::npos) << a.text;
    Answer f = batch("en_frozen_balance", "1", "1", expire);
    EXPECT_NE(f.text.find("到期日期无效或早于业务日期"), std::string::npos) << f.text;
  }
  // Covered today by the freeze until today + 5, not once it has ended.
  Answer outliving = batch("en_unfrozen_balance", "3", "100", AddDays(today, 60));
  EXPECT_GT(outliving.status, 0);
  EXPECT_NE(outliving.text.find("资金账号解冻金额超过冻结金额"), std::string::npos) << outliving.text;
  EXPECT_DOUBLE_EQ(books.Real(figures), frozen);
  EXPECT_EQ(books.Int("select count(*) from " + Cur("groupcashfrozendetail")), records + 1);
  Answer unfreeze = batch("en_unfrozen_balance", "3", "100", today);
  EXPECT_EQ(unfreeze.status, 0) << unfreeze.text;
  EXPECT_DOUBLE_EQ(books.Real(figures), start + 100 * 1000 + 100);
}

// The availability rule applies to what a line does to the balance,
// whatever its flag: a negative amount under an increasing flag takes cash
// out and is checked like a withdrawal; a negative amount under a
// decreasing flag brings cash in. The same holds for the lines of 6368 and
// for interest below zero posted by 6346; switch (1, 15) lets them through.
TEST_P(CashBooks, EveryLineThatLowersTheBalanceIsCheckedOnItsNetEffect) {
  const double available = std::min(Link(p1, w1).Available(), AccountAvailable(w1));
  const std::string beyond = FormatFixed(available + 1000, 2);
  auto interest = [&](const std::string& amount) {
    mwdb::Exec(books.Db(), "update " + Cur("projectgroup") + " set en_interest = " + amount +
                               " where l_project_id = " + S(p1) + " and l_workgroup_id = " + S(w1));
    return Call(*client, 6346, {{"l_project_id", S(p1)}, {"l_workgroup_id", S(w1)}, {"l_insert_show", "0"},
                                {"vc_remark", ""}, {"en_interest_balance", "0"}, {"error_info", ""}});
  };
  struct Case {
    const char* what;
    std::function<Answer()> call;
    double change;  // of the link's current balance; 0: refused with 1007
  } cases[] = {
      {"deposit", [&] { return Cash(p1, w1, 20300, "100.00"); }, 100},
      {"negative deposit within the available cash", [&] { return Cash(p1, w1, 20300, "-100.00"); }, -100},
      {"negative deposit beyond it", [&] { return Cash(p1, w1, 20300, "-" + beyond); }, 0},
      {"withdrawal beyond it", [&] { return Cash(p1, w1, 20301, beyond); }, 0},
      {"negative withdrawal", [&] { return Cash(p1, w1, 20301, "-100.00"); }, 100},
      {"negative line of 6368 beyond it",
       [&] { return SendRows(*client, 6368, {Line(p1, w1, 20300, "-" + beyond)}); }, 0},
      {"negative interest beyond it", [&] { return interest("-" + beyond); }, 0},
      {"negative interest within it", [&] { return interest("-50.00"); }, -50},
  };
  for (auto& c : cases) {
    const Figures before = Link(p1, w1);
    const std::int64_t lines = JournalLines();
    Answer a = c.call();
    if (c.change == 0) {
      EXPECT_EQ(a.number, 1007) << c.what << ": " << a.text;
      EXPECT_EQ(Link(p1, w1), before) << c.what;
      EXPECT_EQ(JournalLines(), lines) << c.what;
    } else {
      EXPECT_EQ(a.status, 0) << c.what << ": " << a.text;
      EXPECT_DOUBLE_EQ(Link(p1, w1).current, mwdb::RoundMoney(before.current + c.change)) << c.what;
      EXPECT_EQ(JournalLines(), lines + 1) << c.what;
    }
  }
  mwdb::Exec(books.Db(), "update " + Cur("switchset") + " set c_status = '1' where l_key = 1 and l_value = 15");
  const double current = Link(p1, w1).current;
  Answer allowed = interest("-" + beyond);
  ASSERT_EQ(allowed.status, 0) << allowed.text;
  EXPECT_DOUBLE_EQ(Link(p1, w1).current, mwdb::RoundMoney(current - available - 1000));
}

// An interest rate outside 0..100 % a year, or not a number, is refused
// with the configuration named; neither settling nor posting changes
// anything under it.
TEST_P(CashBooks, TheInterestRateIsBounded) {
  mwdb::Exec(books.Db(), "delete from " + Cur("sysconfig") + " where key_name = '活期利率'");
  mwdb::Exec(books.Db(), "insert into " + Cur("sysconfig") + " (config_id, l_branch_id, l_op_code, l_project_id, "
                         "key_name, str_config) values (9901, -1, 0, 0, '活期利率', '1e9')");
  mwdb::Exec(books.Db(), "update " + Cur("projectgroup") + " set en_integral = 1000000, en_interest = 10 where "
                         "l_project_id = " + S(p1) + " and l_workgroup_id = " + S(w1));
  const std::string figures = "select en_integral * 1000 + en_interest + en_current_balance from " +
                              Cur("projectgroup") + " where l_project_id = " + S(p1) + " and l_workgroup_id = " + S(w1);
  const double before = books.Real(figures);
  for (const char* rate : {"1e9", "-0.5", "100.01", "abc"}) {
    mwdb::Exec(books.Db(), "update " + Cur("sysconfig") + " set str_config = '" + rate + "' where config_id = 9901");
    for (std::int16_t fn : {6345, 6346}) {
      Answer a = Call(*client, fn, {{"l_project_id", S(p1)}, {"l_workgroup_id", S(w1)}, {"l_insert_show", "0"},
                                    {"vc_remark", ""}, {"l_jx_date", "0"}, {"en_interest_balance", "0"},
                                    {"error_info", ""}});
      EXPECT_EQ(a.number, 1013) << fn << " at " << rate << ": " << a.text;
      EXPECT_NE(a.text.find("活期利率"), std::string::npos) << a.text;
    }
  }
  EXPECT_DOUBLE_EQ(books.Real(figures), before);
  mwdb::Exec(books.Db(), "update " + Cur("sysconfig") + " set str_config = '100' where config_id = 9901");
  Answer settled = Call(*client, 6345, {{"l_project_id", S(p1)}, {"l_workgroup_id", S(w1)}, {"l_insert_show", "1"},
                                        {"vc_remark", ""}, {"l_jx_date", "0"}, {"en_interest_balance", "0"},
                                        {"error_info", ""}});
  ASSERT_EQ(settled.status, 0) << settled.text;
  EXPECT_DOUBLE_EQ(std::stod(settled.Get("en_interest_balance")), mwdb::RoundMoney(1000000.0 / 360));
}

// A stored batch key is looked up only after the rights checks: another
// operator without rights on the link who sends it is refused with the
// rights error, not answered "repeated" with the first booking's serial.
TEST_P(CashBooks, ABatchKeyIsAnsweredOnlyBehindTheRightsChecks) {
  mwdb::Exec(books.Db(), "delete from " + Cur("opprojects") + " where l_op_code = 2001 and l_project_id = " + S(p1));
  auto other = books.Client(2001, "demo2001");
  ASSERT_EQ(Cash(p1, w1, 20300, "1.00", "key-6356").status, 0);
  ASSERT_EQ(Bail(p1, w1, 20400, "1.00", AddDays(today, 5), "key-6306").status, 0);
  const Figures before = Link(p1, w1);
  const std::int64_t lines = JournalLines();
  Answer cash = Cash(p1, w1, 20300, "1.00", "key-6356", other.get(), 2001, "demo2001");
  EXPECT_EQ(cash.number, 1004) << cash.text;
  EXPECT_EQ(cash.Get("c_repeated"), "");
  Answer bail = Bail(p1, w1, 20400, "1.00", AddDays(today, 5), "key-6306", other.get(), 2001, "demo2001");
  EXPECT_EQ(bail.number, 1004) << bail.text;
  EXPECT_EQ(Link(p1, w1), before);
  EXPECT_EQ(JournalLines(), lines);
  // The owner's repeat is still answered.
  Answer again = Cash(p1, w1, 20300, "1.00", "key-6356");
  EXPECT_EQ(again.Get("c_repeated"), "1");
}

// A booking whose remark names its reviewer ("复核柜员1002:") after that
// reviewer's password was checked on the same connection: the grant admits
// one confirmation, and every journal line of it records the reviewer. A
// 6356 booking or a transfer's two legs (6368) use the grant up; the lines
// of a spreadsheet batch share one until the run's closing 5175; an unused
// grant lapses (after a second here). A booking naming no reviewer is
// booked as ever, with none.
TEST_P(CashBooks, AReviewGrantAdmitsOneConfirmationOnItsConnection) {
  const Figures from = Link(p1, w1), to = Link(p2, w2);
  auto reviewers = [&](const Answer& a) {
    std::vector<std::int64_t> out;
    for (std::int64_t serial : Serials(a)) out.push_back(ReviewerOf(serial));
    return out;
  };
  using Reviewers = std::vector<std::int64_t>;

  ASSERT_EQ(Review(*client, 1002, "135790"), "0");
  const Answer deposit = Booking(*client, p1, w1, 20300, "10.00", "复核柜员1002:存入");
  ASSERT_EQ(deposit.status, 0) << deposit.text;
  EXPECT_EQ(reviewers(deposit), Reviewers{1002});
  EXPECT_EQ(Booking(*client, p1, w1, 20300, "10.00", "复核柜员1002:存入").number, 1023);

  ASSERT_EQ(Review(*client, 1002, "135790"), "0");
  const Answer transfer =
      SendRows(*client, 6368, {Line(p1, w1, 20311, "5.00", "内转"), Line(p2, w2, 20310, "5.00", "复核柜员1002:内转")});
  ASSERT_EQ(transfer.status, 0) << transfer.text;
  EXPECT_EQ(reviewers(transfer), (Reviewers{1002, 1002}));

  const Answer plain = Booking(*client, p1, w1, 20300, "1.00", "存入");
  ASSERT_EQ(plain.status, 0) << plain.text;
  EXPECT_EQ(reviewers(plain), Reviewers{0});

  ASSERT_EQ(Review(*client, 1002, "135790"), "0");
  const std::vector<Fields> row = {Line(p1, w1, 20311, "1.00", "复核柜员1002:批量划转划出"),
                                   Line(p2, w2, 20310, "1.00", "复核柜员1002:批量划转划入")};
  for (int n = 0; n < 2; ++n) {
    const Answer booked = SendRows(*client, 6368, row);
    ASSERT_EQ(booked.status, 0) << booked.text;
    EXPECT_EQ(reviewers(booked), (Reviewers{1002, 1002}));
  }
  ASSERT_EQ(Call(*client, 5175, {}).status, 0);
  EXPECT_EQ(SendRows(*client, 6368, row).number, 1023);

  ASSERT_EQ(Review(*client, 1002, "135790"), "0");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(Booking(*client, p1, w1, 20300, "10.00", "复核柜员1002:存入").number, 1023);

  EXPECT_DOUBLE_EQ(Link(p1, w1).current, mwdb::RoundMoney(from.current + 10 - 5 + 1 - 2));
  EXPECT_DOUBLE_EQ(Link(p2, w2).current, mwdb::RoundMoney(to.current + 5 + 2));
}

// A remark that names a reviewer whom the connection did not see pass the
// check is refused (1023) and nothing is booked: no check, a wrong
// password, a check on another connection, another reviewer named, the
// operator himself, a reviewer without the review right 2801, a code that
// does not read as one; on a single booking or on a transfer's second leg.
TEST_P(CashBooks, AClaimedReviewWithoutTheServersCheckIsRefused) {
  struct Case {
    const char* what;
    std::int32_t reviewer;  // whose password is checked (0: none)
    const char* password;
    bool elsewhere;  // checked on another connection
    const char* remark;
    bool transfer;  // the claim on the second leg of a 6368 transfer
  } cases[] = {
      {"no check", 0, "", false, "复核柜员1002:存入", false},
      {"after blanks", 0, "", false, "  复核柜员1002:存入", false},
      {"wrong password", 1002, "000000", false, "复核柜员1002:存入", false},
      {"another connection", 1002, "135790", true, "复核柜员1002:存入", false},
      {"another reviewer", 1002, "135790", false, "复核柜员1003:存入", false},
      {"the operator himself", 1001, "demo1001", false, "复核柜员1001:存入", false},
      {"no review right", 2001, "demo2001", false, "复核柜员2001:存入", false},
      {"no code", 1002, "135790", false, "复核柜员:存入", false},
      {"second leg", 0, "", false, "复核柜员1002:内转", true},
  };
  const Figures from = Link(p1, w1), to = Link(p2, w2);
  const std::int64_t lines = JournalLines();
  auto other = books.Client();
  for (const Case& c : cases) {
    auto booker = books.Client();
    if (c.reviewer != 0) Review(c.elsewhere ? *other : *booker, c.reviewer, c.password);
    const Answer a = c.transfer ? SendRows(*booker, 6368, {Line(p1, w1, 20311, "5.00", "内转"),
                                                           Line(p2, w2, 20310, "5.00", c.remark)})
                                : Booking(*booker, p1, w1, 20300, "10.00", c.remark);
    EXPECT_EQ(a.number, 1023) << c.what << ": " << a.text;
  }
  EXPECT_EQ(Link(p1, w1), from);
  EXPECT_EQ(Link(p2, w2), to);
  EXPECT_EQ(JournalLines(), lines);
}

INSTANTIATE_TEST_SUITE_P(Backends, CashBooks, ::testing::Values(mwdb::Backend::SQLite, mwdb::Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<mwdb::Backend>& info) {
                           return std::string(info.param == mwdb::Backend::SQLite ? "SQLite" : "PostgreSQL");
                         });

}  // namespace
}  // namespace lum::mw::testing
