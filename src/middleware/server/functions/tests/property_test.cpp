// The reconciliation property: long random sequences of valid and invalid
// business calls, first from one client with the data checks after every
// step, then from several concurrent clients with the checks every 100
// steps. The checks must find no difference at either level on the business
// date and on every history day a step touched; a refused call must leave
// the books as they were; every cash journal line and freeze record must be
// one whose serial a caller got back.
#include <gtest/gtest.h>

#include <barrier>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "books_fixture.h"
#include "middleware/db/schema.h"
#include "protocol/number.h"

#ifndef LUM_PROPERTY_SEQUENTIAL_STEPS
#define LUM_PROPERTY_SEQUENTIAL_STEPS 3000
#define LUM_PROPERTY_CONCURRENT_STEPS 7000
#define LUM_PROPERTY_SEED 20250110
#endif

namespace lum::mw::testing {
namespace {

const std::int64_t kProjects[] = {11, 12, 13, 21, 22, 31};

std::string S(std::int64_t v) { return std::to_string(v); }

// Aggregates over every table a call may write, weighted by the keys so
// that a re-keying shows too.
std::string Fingerprint(sqlite3* db) {
  const char* queries[] = {
      "select count(*), total(en_begin_balance * l_project_id), total(en_current_balance * l_workgroup_id), "
      "total(en_frozen_balance * l_project_id), total(en_unfrozen_balance * l_workgroup_id) from "
      "viduzezad2__projectgroup",
      "select total(en_current_balance), total(en_frozen_balance), total(en_unfrozen_balance), total(en_interest), "
      "total(en_integral), total(en_stock_asset + en_bond_asset + en_fund_asset + en_other_asset), "
      "total(en_untransfered_invest) from viduzezad2__groupasset",
      "select total(en_current_balance * l_project_id), total(en_frozen_balance * l_project_id), "
      "total(en_net_asset) from viduzezad2__projectasset",
      "select total(en_current_balance * l_branch_id), total(en_frozen_balance) from viduzezad2__branchasset",
      "select count(*), total(l_current_amount * l_project_id), total(l_begin_amount * l_project_id), "
      "total(en_untransfered_invest), total(en_stock_profit + en_bond_profit + en_fund_profit + en_hg_profit), "
      "total(en_reserve + en_reserve2) from viduzezad2__groupholderstock",
      "select count(*), total(en_occur_balance) from viduzezad2__currents",
      "select count(*), total(l_occur_amount) from viduzezad2__stockcurrents",
      "select count(*), total(en_bail_balance * unicode(c_cash_back_flag)), total(l_project_id) from "
      "viduzezad2__projectcashfrozendetail",
      "select count(*), total(l_current_amount * l_project_id), total(l_begin_amount * l_date % 97), "
      "total(en_untransfered_invest) from lumwinhis2__groupholderstock",
      "select count(*), total(l_current_amount * l_project_id), total(en_untransfered_invest) from "
      "lumwinhis2__projectstock",
      "select count(*), total(l_current_amount * l_workgroup_id) from lumwinhis2__groupstock",
      "select count(*), total(en_current_balance * l_project_id), total(en_begin_balance * l_project_id) from "
      "lumwinhis2__projectgroup",
      "select total(en_current_balance * l_project_id) from lumwinhis2__projectasset"};
  std::string out;
  for (const char* q : queries) {
    mwdb::Statement s(db, q);
    s.Step();
    for (int i = 0; i < s.ColumnCount(); ++i) out += FormatFixed(s.Real(i), 2) + "|";
  }
  return out;
}

struct Link {
  std::int64_t project, account;
  double available;
};
struct Position {
  std::int64_t project, account;
  std::string holder, seat, exchange, code, bs;
  std::int64_t enabled;
};

// What a step did, for the checks.
struct Outcome {
  std::int16_t fn = 0;
  bool expectRefusal = false;
  Answer answer;
  std::vector<std::int64_t> cashSerials;  // journal lines the caller was told of
  std::int64_t freezeSerial = 0;          // the freeze record the caller was told of
  std::int32_t historyDay = 0;            // a history day the step touched
};

class Generator {
 public:
  Generator(std::uint64_t seed, sqlite3* db) : rng_(seed), db_(db) {}

  Outcome Step(TCommClient& c, TCommClient& stranger) {
    const int kind = Pick(0, 99);
    if (kind < 25) return CashMovement(c);
    if (kind < 45) return PositionChange(c);
    if (kind < 52) return Transfer(c);
    if (kind < 57) return MoveAccount(c);
    if (kind < 70) return Freeze(c);
    if (kind < 78) return CancelFreeze(c);
    if (kind < 85) return Interest(c);
    if (kind < 93) return HolderCorrection(c);
    return Stranger(stranger);
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::int32_t HistoryDay() {
    const auto& h = Days().history;
    return h[static_cast<std::size_t>(Pick(0, static_cast<int>(h.size()) - 1))];
  }
  bool Chance(int percent) { return Pick(0, 99) < percent; }
  std::string Money(double lo, double hi) {
    const double v = std::uniform_real_distribution<double>(lo, hi)(rng_);
    return FormatFixed(mwdb::RoundMoney(v), 2);
  }

  // " order by rowid limit 1 offset k", k drawn from the rows of `fromWhere`.
  std::string Nth(const std::string& fromWhere) {
    const auto n = mwdb::QueryInt(db_, "select count(*) from " + fromWhere).value_or(0);
    return " order by rowid limit 1 offset " + S(n > 0 ? Pick(0, static_cast<int>(n) - 1) : 0);
  }

  static bool Exceeds(const std::string& amount, double available) {
    return mwdb::RoundMoney(std::stod(amount)) > mwdb::RoundMoney(available) + 0.001;
  }

  Link RandomLink() {
    mwdb::Statement q(db_, "select l_project_id, l_workgroup_id, en_current_balance - en_frozen_balance + "
                           "en_unfrozen_balance from viduzezad2__projectgroup" + Nth("viduzezad2__projectgroup"));
    q.Step();
    Link l{q.Int(0), q.Int(1), q.Real(2)};
    // The account as a whole may have less (account-level freezes).
    mwdb::Statement a(db_, "select en_current_balance - en_frozen_balance + en_unfrozen_balance from "
                           "viduzezad2__groupasset where l_workgroup_id = " + S(l.account));
    if (a.Step()) l.available = std::min(l.available, a.Real(0));
    return l;
  }
  Position RandomPosition(const std::string& where = "1 = 1") {
    mwdb::Statement q(db_, "select l_project_id, l_workgroup_id, vc_stockholder_id, vc_bind_seat, c_exchange_type, "
                           "vc_stock_code, c_bs, l_current_amount + l_unfrozen_amount - l_frozen_amount - "
                           "l_presale_amount - l_sale_amount from viduzezad2__groupholderstock where " + where +
                           Nth("viduzezad2__groupholderstock where " + where));
    if (!q.Step()) return {};
    return {q.Int(0), q.Int(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5), q.Text(6), q.Int(7)};
  }
  static Outcome Done(std::int16_t fn, bool refusal, Answer a) {
    Outcome o;
    o.fn = fn;
    o.expectRefusal = refusal;
    o.answer = std::move(a);
    return o;
  }
  static void CashSerial(Outcome& o) {
    if (o.answer.status == 0) {
      const auto s = o.answer.Get("l_serial_no");
      if (!s.empty() && s != "0") o.cashSerials.push_back(std::stoll(s));
    }
  }

  Outcome CashMovement(TCommClient& c) {
    Link l = RandomLink();
    std::int64_t flag = Chance(50) ? 20300 : 20301;
    std::string amount = Money(0.01, 50000);
    bool refusal = false;
    const int bad = Pick(0, 9);
    if (flag == 20301 && Exceeds(amount, l.available)) refusal = true;
    if (bad == 0) {
      flag = 20301;
      amount = FormatFixed(mwdb::RoundMoney(std::max(l.available, 0.0) + 1000), 2);
      refusal = true;
    } else if (bad == 1) {
      l.account = 90000 + Pick(0, 99);  // unknown accounts
      refusal = true;
    }
    Outcome o = Done(6356, refusal,
                     Call(c, 6356, {{"l_business_date", S(Days().today)}, {"l_project_id", S(l.project)},
                                    {"vc_contract_id", ""}, {"l_workgroup_id", S(l.account)},
                                    {"l_busin_flag", S(flag)}, {"en_occur_balance", amount}, {"l_order", "0"},
                                    {"l_insert_flag", "1"}, {"vc_remark", "随机"}, {"error_info", ""}}));
    CashSerial(o);
    return o;
  }

  Outcome PositionChange(TCommClient& c) {
    Position p = RandomPosition();
    std::int64_t amount = Pick(1, 50) * 100;
    bool refusal = false;
    if (Chance(50)) {
      amount = -amount;
      refusal = -amount > p.enabled;
      if (Chance(10)) {
        amount = -(p.enabled + 100);
        refusal = true;
      }
    }
    return Done(6309, refusal,
                Call(c, 6309, {{"l_project_id", S(p.project)}, {"l_workgroup_id", S(p.account)},
                               {"vc_stockholder_id", p.holder}, {"vc_stock_code", p.code},
                               {"c_exchange_type", p.exchange}, {"vc_seat_no", p.seat}, {"c_shareout", "1"},
                               {"l_amount", S(amount)}, {"en_stock_bala", Money(-500, 500)},
                               {"en_profit", Money(-100, 100)}, {"vc_summary", "随机"}, {"en_invest", "0"},
                               {"en_inv_profit", "0"}, {"c_bs", p.bs}}));
  }

  Outcome Transfer(TCommClient& c) {
    Position p = RandomPosition("c_bs = ''");
    std::int64_t to = kProjects[Pick(0, 5)];
    if (to == p.project) to = p.project == 11 ? 12 : 11;
    std::int64_t amount = std::max<std::int64_t>(1, p.enabled / Pick(1, 4));
    bool refusal = p.enabled <= 0;
    if (Chance(10)) {
      amount = p.enabled * 10 + 100000;
      refusal = true;
    }
    return Done(6310, refusal,
                Call(c, 6310, {{"l_sproject_id", S(p.project)}, {"l_dproject_id", S(to)},
                               {"l_workgroup_id", S(p.account)}, {"vc_stock_code", p.code},
                               {"c_exchange_type", p.exchange}, {"c_shareout", "1"}, {"l_amount", S(amount)},
                               {"en_stock_bala", Money(0, 1000)}, {"en_profit", "0"}, {"vc_summary", ""},
                               {"vc_stockholder_id", Chance(50) ? p.holder : ""}}));
  }

  Outcome MoveAccount(TCommClient& c) {
    const bool history = Chance(50);
    std::int64_t from = 0, account = 0;
    std::int32_t day = Days().today;
    if (history) {
      day = HistoryDay();
      mwdb::Statement q(db_, "select l_project_id, l_workgroup_id from lumwinhis2__projectgroup where l_date = " +
                                 S(day) + Nth("lumwinhis2__projectgroup where l_date = " + S(day)));
      q.Step();
      from = q.Int(0);
      account = q.Int(1);
    } else {
      Link l = RandomLink();
      from = l.project;
      account = l.account;
    }
    std::int64_t to = kProjects[Pick(0, 5)];
    bool refusal = to == from;
    if (Chance(10)) {
      from = 99;
      refusal = true;
    }
    Outcome o = Done(6344, refusal,
                     Call(c, 6344, {{"l_source_project_id", S(from)}, {"l_dest_project_id", S(to)},
                                    {"l_workgroup_id", S(account)}, {"l_date", S(day)}}));
    if (history) o.historyDay = day;
    if (o.answer.status == 0) {
      auto& rows = o.answer.reply->GetSection(0);
      for (int r = 0; r < rows.RowCount(); ++r) o.cashSerials.push_back(rows.Value(r, 0).AsInteger());
    }
    return o;
  }

  Outcome Freeze(TCommClient& c) {
    Link l = RandomLink();
    const bool unfreeze = Chance(30);
    std::string amount = Money(0.01, std::max(1.0, l.available / 4));
    bool refusal = !unfreeze && Exceeds(amount, l.available);
    if (!unfreeze && Chance(15)) {
      amount = FormatFixed(mwdb::RoundMoney(std::max(l.available, 0.0) + 10), 2);
      refusal = true;
    }
    Outcome o = Done(6306, refusal,
                     Call(c, 6306, {{"l_project_id", S(l.project)}, {"l_workgroup_id", S(l.account)},
                                    {"l_busin_flag", unfreeze ? "20402" : "20400"}, {"l_expire_date", "20991231"},
                                    {"en_bail_balance", amount}, {"vc_remark", "备付金冻结"}, {"l_serial_no", "0"},
                                    {"error_info", "0"}}));
    if (o.answer.status == 0) o.freezeSerial = std::stoll(o.answer.Get("l_serial_no"));
    return o;
  }

  Outcome CancelFreeze(TCommClient& c) {
    mwdb::Statement q(db_, "select l_date, l_serial_no, c_cash_back_flag, l_project_id, l_workgroup_id, "
                           "en_bail_balance from viduzezad2__projectcashfrozendetail" + Nth("viduzezad2__projectcashfrozendetail"));
    if (!q.Step()) return CashMovement(c);
    const std::string flag = q.Text(2);
    bool refusal = flag == "2" || flag == "4";
    if (flag == "3") {
      Link l{q.Int(3), q.Int(4), 0};
      mwdb::Statement a(db_, "select min(p.en_current_balance - p.en_frozen_balance + p.en_unfrozen_balance, "
                             "g.en_current_balance - g.en_frozen_balance + g.en_unfrozen_balance) from "
                             "viduzezad2__projectgroup p, viduzezad2__groupasset g where p.l_project_id = " +
                             S(l.project) + " and p.l_workgroup_id = " + S(l.account) +
                             " and g.l_workgroup_id = p.l_workgroup_id");
      refusal = !a.Step() || q.Real(5) > a.Real(0) + 0.001;
    }
    return Done(6307, refusal,
                Call(c, 6307, {{"l_old_date", S(q.Int(0))}, {"l_old_serialno", S(q.Int(1))},
                               {"en_cancel_balance", "0.00"}, {"vc_remark", ""}, {"error_info", "0"}}));
  }

  Outcome Interest(TCommClient& c) {
    Link l = RandomLink();
    if (Chance(50)) {
      return Done(6345, false,
                  Call(c, 6345, {{"l_project_id", S(l.project)}, {"l_workgroup_id", S(l.account)},
                                 {"l_insert_show", S(Pick(0, 1))}, {"vc_remark", ""}, {"l_jx_date", "0"},
                                 {"en_interest_balance", "0"}, {"error_info", ""}}));
    }
    Outcome o = Done(6346, false,
                     Call(c, 6346, {{"l_project_id", S(l.project)}, {"l_workgroup_id", S(l.account)},
                                    {"l_insert_show", S(Pick(0, 2))}, {"vc_remark", "利息收入"},
                                    {"en_interest_balance", "0"}, {"error_info", ""}}));
    CashSerial(o);
    return o;
  }

  Outcome HolderCorrection(TCommClient& c) {
    const std::int32_t day = HistoryDay();
    mwdb::Statement q(db_, "select l_project_id, l_workgroup_id, vc_stockholder_id, c_exchange_type, vc_stock_code, "
                           "vc_bind_seat, c_bs, l_current_amount from lumwinhis2__groupholderstock where l_date = " +
                           S(day) + Nth("lumwinhis2__groupholderstock where l_date = " + S(day)));
    q.Step();
    const bool quantity = Chance(60);
    std::int64_t amount = Pick(-20, 20) * 100;
    if (amount == 0) amount = 100;
    bool refusal = quantity && q.Int(7) + amount < 0;
    // The account must still take part in the project today.
    refusal = refusal || !mwdb::QueryInt(db_, "select 1 from viduzezad2__projectgroup where l_project_id = " +
                                                  S(q.Int(0)) + " and l_workgroup_id = " + S(q.Int(1)));
    Outcome o = Done(6349, refusal,
                     Call(c, 6349, {{"l_busin_date", S(day)}, {"l_project_id", S(q.Int(0))},
                                    {"l_workgroup_id", S(q.Int(1))}, {"vc_stockholder_id", q.Text(2)},
                                    {"c_exchange_type", q.Text(3)}, {"vc_stock_code", q.Text(4)},
                                    {"vc_seat_no", q.Text(5)}, {"l_busin_flag", quantity ? "20604" : "20600"},
                                    {"en_balance", quantity ? "0.00" : Money(-1000, 1000)}, {"vc_summary", ""},
                                    {"l_amount", quantity ? S(amount) + ".00" : "0.00"}, {"c_bs", q.Text(6)}}));
    o.historyDay = day;
    return o;
  }

  // An operator without the right to the branch-1 projects.
  Outcome Stranger(TCommClient& c) {
    return Done(6356, true,
                Call(c, 6356, {{"l_business_date", S(Days().today)}, {"l_project_id", "11"}, {"vc_contract_id", ""},
                               {"l_workgroup_id", "10001"}, {"l_busin_flag", "20300"}, {"en_occur_balance", "1"},
                               {"l_order", "0"}, {"l_insert_flag", "1"}, {"vc_remark", ""}, {"error_info", ""}},
                     2001, "demo2001"));
  }

  std::mt19937_64 rng_;
  sqlite3* db_;
};

class Reconciliation : public ::testing::Test {
 protected:
  BooksServer books;
  std::set<std::int64_t> toldSerials;
  std::int64_t firstSerial = books.Int("select ifnull(max(l_serial_no), 0) from viduzezad2__currents");

  // The checks of one day at both levels; "" when balanced.
  std::string CheckDay(std::int32_t day) {
    std::string out;
    for (int level : {1, 2}) {
      for (const auto& r : CashCheck(books.Db(), level, day, true))
        out += "cash L" + S(level) + " " + S(r.id) + " begin " + FormatNumber(r.upperBegin) + "/" +
               FormatNumber(r.linkBegin) + " current " + FormatNumber(r.upperCurrent) + "/" +
               FormatNumber(r.linkCurrent) + "; ";
      for (const auto& r : StockCheck(books.Db(), level, day, true))
        out += "stock L" + S(level) + " " + S(r.id) + " " + r.code + " begin " + S(r.upperBegin) + "/" +
               S(r.holderBegin) + " current " + S(r.upperCurrent) + "/" + S(r.holderCurrent) + "; ";
    }
    return out.empty() ? out : S(day) + ": " + out;
  }
  std::set<std::int64_t> toldFreezes;
  std::int64_t firstFreeze = books.Int("select ifnull(max(l_serial_no), 0) from viduzezad2__projectcashfrozendetail "
                                       "where l_date = " + S(Days().today));

  // Every journal line and freeze record after the demo's is one a caller
  // was told of, once.
  std::string CheckJournal() {
    std::set<std::int64_t> lines, freezes;
    mwdb::Statement q(books.Db(), "select l_serial_no from viduzezad2__currents where l_serial_no > " + S(firstSerial));
    while (q.Step()) lines.insert(q.Int(0));
    mwdb::Statement f(books.Db(), "select l_serial_no from viduzezad2__projectcashfrozendetail where l_date = " +
                                      S(Days().today) + " and l_serial_no > " + S(firstFreeze));
    while (f.Step()) freezes.insert(f.Int(0));
    if (lines != toldSerials)
      return "journal lines " + S(static_cast<std::int64_t>(lines.size())) + " vs told " +
             S(static_cast<std::int64_t>(toldSerials.size()));
    if (freezes != toldFreezes)
      return "freeze records " + S(static_cast<std::int64_t>(freezes.size())) + " vs told " +
             S(static_cast<std::int64_t>(toldFreezes.size()));
    return "";
  }
  void Record(const Outcome& o) {
    for (auto s : o.cashSerials) EXPECT_TRUE(toldSerials.insert(s).second) << "serial told twice: " << s;
    if (o.freezeSerial) {
      EXPECT_TRUE(toldFreezes.insert(o.freezeSerial).second) << "freeze told twice";
    }
  }
};

TEST_F(Reconciliation, RandomCallsKeepEveryLevelBalanced) {
  auto client = books.Client();
  auto stranger = books.Client(2001, "demo2001");
  Generator gen(LUM_PROPERTY_SEED, books.Db());
  ASSERT_EQ(CheckDay(Days().today), "");
  int refused = 0, accepted = 0;
  for (int step = 0; step < LUM_PROPERTY_SEQUENTIAL_STEPS; ++step) {
    const std::string before = Fingerprint(books.Db());
    Outcome o = gen.Step(*client, *stranger);
    ASSERT_NE(o.answer.status, -1) << o.answer.text;
    if (o.answer.status > 0) {
      ++refused;
      ASSERT_TRUE(o.expectRefusal) << "step " << step << " fn " << o.fn << ": " << o.answer.text;
      ASSERT_GT(o.answer.number, 1000) << o.answer.text;
      ASSERT_EQ(Fingerprint(books.Db()), before) << "step " << step << " fn " << o.fn << " refused but changed";
    } else {
      ++accepted;
      ASSERT_FALSE(o.expectRefusal) << "step " << step << " fn " << o.fn << " was not refused";
    }
    Record(o);
    ASSERT_EQ(CheckDay(Days().today), "") << "step " << step << " fn " << o.fn;
    if (o.historyDay) {
      ASSERT_EQ(CheckDay(o.historyDay), "") << "step " << step << " fn " << o.fn;
    }
    ASSERT_EQ(CheckJournal(), "") << "step " << step;
  }
  EXPECT_GT(refused, LUM_PROPERTY_SEQUENTIAL_STEPS / 20);
  EXPECT_GT(accepted, LUM_PROPERTY_SEQUENTIAL_STEPS / 2);

  // Concurrent clients, checked at a common stop every 100 steps.
  constexpr int kClients = 4;
  constexpr int kRound = 100;
  std::mutex mutex;
  std::vector<std::unique_ptr<TCommClient>> clients, strangers;
  std::vector<std::unique_ptr<mwdb::Database>> readers;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(books.Client());
    strangers.push_back(books.Client(2001, "demo2001"));
    readers.push_back(std::make_unique<mwdb::Database>(mwdb::Database::Open(books.Dir().string())));
  }
  std::set<std::int32_t> touched;
  int failures = 0;
  for (int done = 0; done < LUM_PROPERTY_CONCURRENT_STEPS; done += kRound) {
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
      threads.emplace_back([&, i] {
        Generator g(LUM_PROPERTY_SEED + static_cast<std::uint64_t>(done * kClients + i + 1), readers[i]->Handle());
        for (int k = 0; k < kRound / kClients; ++k) {
          Outcome o = g.Step(*clients[i], *strangers[i]);
          std::lock_guard<std::mutex> lock(mutex);
          if (o.answer.status == -1 || (o.answer.status > 0 && o.answer.number <= 1000)) ++failures;
          Record(o);
          if (o.historyDay) touched.insert(o.historyDay);
        }
      });
    for (auto& t : threads) t.join();
    ASSERT_EQ(failures, 0) << "round at " << done;
    ASSERT_EQ(CheckDay(Days().today), "") << "round at " << done;
    for (auto d : touched) {
      ASSERT_EQ(CheckDay(d), "") << "round at " << done;
    }
    touched.clear();
    ASSERT_EQ(CheckJournal(), "") << "round at " << done;
  }
}

}  // namespace
}  // namespace lum::mw::testing
