// Effects and refusals of the holder transfer (6342) and the open-fund
// booking (6355) on the small demo: the holder and its positions change
// account, realised profit stays behind; a fund position is booked on the
// holder's seat with its TA serial on the journal line; the data checks stay
// in balance.
#include <gtest/gtest.h>

#include "books_fixture.h"
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "protocol/error.h"

namespace lum::mw::testing {
namespace {

// Formats an id as decimal text for splicing into SQL and for comparisons with "0".
std::string S(std::int64_t v) { return std::to_string(v); }

// A holder of an active account holding positions in a project, none of them
// frozen, unfrozen or sold, and an active destination account of the same
// project.
struct Transfer {
  // All fields are ids kept as text, ready to splice into SQL. `to` is filled only after the
  // source is found.
  std::string project, from, holder, to;
};
// The first query groups project 11 holder rows by project, account and holder, and keeps only
// holders linked to their active account. A kept holder has at least two rows with a positive
// current amount (each comparison adds 1 per such row) and a zero sum of frozen, unfrozen, presale
// and sale quantities. Ordering by account and holder makes the pick repeatable.
Transfer FindTransfer(mwdb::Conn* db) {
  mwdb::Statement q(db, "select g.l_project_id, g.l_workgroup_id, g.vc_stockholder_id from "
                        "viduzezad2__groupholderstock g join viduzezad2__workgroup w on w.l_workgroup_id = "
                        "g.l_workgroup_id join viduzezad2__stockholder h on h.vc_stockholder_id = g.vc_stockholder_id "
                        "and h.l_workgroup_id = g.l_workgroup_id where w.c_workgroup_status = '1' and g.l_project_id = 11 "
                        "group by 1, 2, 3 having sum(g.l_current_amount > 0) >= 2 and sum(abs(g.l_frozen_amount) + "
                        "abs(g.l_unfrozen_amount) + abs(g.l_presale_amount) + abs(g.l_sale_amount)) = 0 "
                        "order by 2, 3 limit 1");
  // Thrown from a member initializer, this fails the fixture's construction and with it every test
  // of the fixture.
  if (!q.Step()) throw Error("the demo has no holder to transfer");
  Transfer t{q.Text(0), q.Text(1), q.Text(2), ""};
  // The destination is the lowest-numbered active account of the same project other than the
  // source.
  mwdb::Statement d(db, "select g.l_workgroup_id from viduzezad2__projectgroup g join viduzezad2__workgroup w on "
                        "w.l_workgroup_id = g.l_workgroup_id where w.c_workgroup_status = '1' and g.l_project_id = " +
                        t.project + " and g.l_workgroup_id <> " + t.from + " order by 1 limit 1");
  if (!d.Step()) throw Error("the demo has no second account in project " + t.project);
  t.to = d.Text(0);
  return t;
}

class HolderTransfer : public ::testing::Test {
 protected:
  // Members are initialised in declaration order. The client and the transfer both need the server
  // started, so `books` must stay first.
  BooksServer books;
  std::unique_ptr<TCommClient> client = books.Client();
  const Transfer t = FindTransfer(books.Db());

  // Sends 6342 with the same project on both sides. The default is the fixture's client signed on
  // as operator 1001; the rights case passes another client with its operator and password.
  Answer Move(const Transfer& m, TCommClient* c = nullptr, std::int32_t op = 1001, const std::string& pw = "demo1001") {
    return Call(c ? *c : *client, 6342,
                {{"l_source_workgroup_id", m.from}, {"l_dest_workgroup_id", m.to}, {"vc_stockholder_id", m.holder},
                 {"l_project_id_source", m.project}, {"l_project_id_dest", m.project}},
                op, pw);
  }
  // Σ of a figure of the holder's rows in (project, account).
  double Sum(const std::string& column, const std::string& account) {
    // total() over no rows gives 0.0, so an account without the holder's rows sums to zero.
    return books.Real("select total(" + column + ") from viduzezad2__groupholderstock where l_project_id = " +
                      t.project + " and l_workgroup_id = " + account + " and vc_stockholder_id = '" + t.holder + "'");
  }
  // Joins three figures with '/': the journal line count, the accounts the holder is linked to,
  // and the source account's total current amount. A refusal that wrote anything would change at
  // least one of them. The result is empty if the query returns no row.
  std::string Fingerprint() {
    mwdb::Statement q(books.Db(), "select (select count(*) from viduzezad2__stockcurrents) || '/' || (select "
                                  "group_concat(l_workgroup_id) from viduzezad2__stockholder where vc_stockholder_id = '" +
                                  t.holder + "') || '/' || (select total(l_current_amount) from "
                                  "viduzezad2__groupholderstock where l_workgroup_id = " + t.from + ")");
    return q.Step() ? q.Text(0) : "";
  }
  // Both check levels, for both cash and stock, must report nothing for today's date.
  void ExpectBalanced() {
    for (int level : {1, 2}) {
      EXPECT_TRUE(CashCheck(books.Db(), level, Days().today, true).empty()) << "cash level " << level;
      EXPECT_TRUE(StockCheck(books.Db(), level, Days().today, true).empty()) << "stock level " << level;
    }
  }
};

TEST_F(HolderTransfer, MovesHolderAndPositionsButNotRealisedProfit) {
  mwdb::Conn* db = books.Db();
  // A transferred cost on one row travels as it stands, on every level.
  mwdb::Exec(db, "update viduzezad2__groupholderstock set en_transfered_invest = 123.45 where rowid = (select min(rowid) "
           "from viduzezad2__groupholderstock where l_project_id = " + t.project + " and l_workgroup_id = " + t.from +
           " and vc_stockholder_id = '" + t.holder + "')");
  const std::string profit = "en_stock_profit + en_bond_profit + en_fund_profit + en_hg_profit + "
                             "en_totoal_stock_profit + en_totoal_bond_profit + en_totoal_fund_profit + en_reserve2";
  const double amount = Sum("l_current_amount", t.from), cost = Sum("en_untransfered_invest", t.from);
  const double profitBefore = Sum(profit, t.from);
  const double destAmount = Sum("l_current_amount", t.to), destCost = Sum("en_untransfered_invest", t.to);
  const double destProfit = Sum(profit, t.to);
  // Counts the holder's rows with any nonzero figure. Each such row adds two journal lines, so 3
  // rows means lines + 6 afterwards.
  const std::int64_t rows = books.Int("select count(*) from viduzezad2__groupholderstock where l_project_id = " +
                                      t.project + " and l_workgroup_id = " + t.from + " and vc_stockholder_id = '" +
                                      t.holder + "' and (l_current_amount <> 0 or en_untransfered_invest <> 0 or "
                                      "en_reserve <> 0)");
  const std::int64_t lines = books.Int("select count(*) from viduzezad2__stockcurrents");
  // Account-level figures from groupasset, checked after the move against the position-level sums.
  const double fromCost = books.Real("select en_untransfered_invest from viduzezad2__groupasset where l_workgroup_id = " + t.from);
  const double toTransfered = books.Real("select en_transfered_invest from viduzezad2__groupasset where l_workgroup_id = " + t.to);

  const Answer a = Move(t);
  ASSERT_EQ(a.status, 0) << a.text;

  // After the move the holder is linked to no account but the destination.
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__stockholder where vc_stockholder_id = '" + t.holder +
                      "' and l_workgroup_id <> " + t.to), 0);
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__stockholderx where vc_stockholder_id = '" + t.holder +
                      "' and l_workgroup_id = " + t.from), 0);
  EXPECT_EQ(Sum("l_current_amount", t.from), 0);
  EXPECT_NEAR(Sum("en_untransfered_invest", t.from), 0, 0.001);
  EXPECT_NEAR(Sum("en_transfered_invest", t.from), 0, 0.001);
  EXPECT_NEAR(Sum(profit, t.from), profitBefore, 0.001);  // realised profit stays
  EXPECT_EQ(Sum("l_current_amount", t.to), destAmount + amount);
  EXPECT_NEAR(Sum("en_untransfered_invest", t.to), destCost + cost, 0.001);
  EXPECT_NEAR(Sum("en_transfered_invest", t.to), 123.45, 0.001);
  EXPECT_NEAR(Sum(profit, t.to), destProfit, 0.001);
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__stockcurrents"), lines + 2 * rows);
  // The source account's untransferred cost falls by exactly the cost that moved. The
  // destination's transferred cost rises by the 123.45 planted above.
  EXPECT_NEAR(books.Real("select en_untransfered_invest from viduzezad2__groupasset where l_workgroup_id = " + t.from),
              fromCost - cost, 0.01);
  EXPECT_NEAR(books.Real("select en_transfered_invest from viduzezad2__groupasset where l_workgroup_id = " + t.to),
              toTransfered + 123.45, 0.001);
  ExpectBalanced();

  // Done twice, the holder no longer belongs to the source account.
  EXPECT_EQ(Move(t).number, 1009);
}

TEST_F(HolderTransfer, RefusalsCarryTextAndNumberAndChangeNothing) {
  mwdb::Conn* db = books.Db();
  // Taken once before any refusal; every case must leave it unchanged.
  const std::string before = Fingerprint();
  // Operator 2001 drives the "no right to the project" case.
  auto other = books.Client(2001, "demo2001");
  // The lowest-numbered account that is not part of the transfer's project.
  const std::string outside = S(books.Int("select min(l_workgroup_id) from viduzezad2__workgroup where "
                                          "l_workgroup_id not in (select l_workgroup_id from viduzezad2__projectgroup "
                                          "where l_project_id = " + t.project + ")"));
  // The assertion rejects "0" as an id, so the case needs a real account outside the project.
  ASSERT_NE(outside, "0");
  // Each copy differs from `t` in one field and so provokes one refusal.
  Transfer same = t, stranger = t, elsewhere = t;
  same.to = t.from;
  stranger.holder = "X999999999";
  elsewhere.to = outside;
  // A source project the source account does not belong to.
  const std::string foreignProject = S(books.Int(
      "select min(p.l_project_id) from viduzezad2__project p join viduzezad2__opprojects r on r.l_project_id = "
      "p.l_project_id and r.l_op_code = 1001 where p.c_project_status = '1' and p.l_project_id not in (select "
      "l_project_id from viduzezad2__projectgroup where l_workgroup_id = " + t.from + ")"));
  ASSERT_NE(foreignProject, "0");
  auto fromForeignProject = [&] {
    return Call(*client, 6342, {{"l_source_workgroup_id", t.from}, {"l_dest_workgroup_id", t.to},
                                {"vc_stockholder_id", t.holder}, {"l_project_id_source", foreignProject},
                                {"l_project_id_dest", t.project}});
  };
  // Calls are stored as callables, so each one runs inside the loop and the fingerprint is
  // compared after every single refusal.
  struct Case {
    const char* name;
    std::function<Answer()> call;
    std::int64_t number;
  } cases[] = {
      {"no right to the project", [&] { return Move(t, other.get(), 2001, "demo2001"); }, 1004},
      {"same account", [&] { return Move(same); }, 1010},
      {"holder of another account", [&] { return Move(stranger); }, 1009},
      {"destination outside the project", [&] { return Move(elsewhere); }, 1003},
      {"source account outside the source project", fromForeignProject, 1003},
  };
  for (const auto& c : cases) {
    const Answer a = c.call();
    EXPECT_EQ(a.number, c.number) << c.name << ": " << a.text;
    EXPECT_FALSE(a.text.empty()) << c.name;
    EXPECT_EQ(Fingerprint(), before) << c.name;
  }
  // A position with frozen quantity holds the holder back, naming it.
  mwdb::Exec(db, "update viduzezad2__groupholderstock set l_sale_amount = 1 where rowid = (select max(rowid) from "
           "viduzezad2__groupholderstock where l_project_id = " + t.project + " and l_workgroup_id = " + t.from +
           " and vc_stockholder_id = '" + t.holder + "')");
  const Answer sold = Move(t);
  EXPECT_EQ(sold.number, 1010);
  EXPECT_NE(sold.text.find(t.holder), std::string::npos) << sold.text;
  EXPECT_EQ(Fingerprint(), before);
}

// A holder of an account in two projects holds positions in both (as in
// the demo): the holder changes account on every exchange, so the transfer
// of one project's positions is refused, naming the other project, and
// changes nothing.
TEST_F(HolderTransfer, IsRefusedWhileTheHolderHoldsPositionsOfTheAccountInAnotherProject) {
  // A row of alias `a` counts as held when its current amount or its untransferred cost is
  // nonzero.
  auto held = [](const std::string& a) {
    return "(" + a + ".l_current_amount <> 0 or " + a + ".en_untransfered_invest <> 0)";
  };
  // Joins each held project 11 row to held rows of the same holder and account in other projects,
  // and reports the lowest such project. The subquery picks the destination: the lowest other
  // active account of project 11, or null if there is none.
  mwdb::Statement q(books.Db(),
                    "select g.l_workgroup_id, g.vc_stockholder_id, min(o.l_project_id), (select min(d.l_workgroup_id) "
                    "from viduzezad2__projectgroup d join viduzezad2__workgroup v on v.l_workgroup_id = "
                    "d.l_workgroup_id where d.l_project_id = 11 and d.l_workgroup_id <> g.l_workgroup_id and "
                    "v.c_workgroup_status = '1') from viduzezad2__groupholderstock g join viduzezad2__workgroup w on "
                    "w.l_workgroup_id = g.l_workgroup_id join viduzezad2__stockholder h on h.vc_stockholder_id = "
                    "g.vc_stockholder_id and h.l_workgroup_id = g.l_workgroup_id join viduzezad2__groupholderstock o "
                    "on o.vc_stockholder_id = g.vc_stockholder_id and o.l_workgroup_id = g.l_workgroup_id and "
                    "o.l_project_id <> 11 and " + held("o") + " where w.c_workgroup_status = '1' and g.l_project_id = 11 "
                    "and " + held("g") + " group by 1, 2 order by 1, 2 limit 1");
  ASSERT_TRUE(q.Step()) << "the demo has no holder with positions of one account in two projects";
  // Columns 0, 1 and 3 make the transfer; column 2 is the other project the refusal must name.
  const Transfer m{"11", q.Text(0), q.Text(1), q.Text(3)};
  const std::string second = q.Text(2);
  // Ends q's stepping before further queries run on the same connection and the server writes.
  q.Reset();
  // An empty destination means the subquery found no second active account in project 11.
  ASSERT_FALSE(m.to.empty());
  // Every row of the holder across all projects and accounts, in a fixed order and joined with
  // ';'. Equal snapshots before and after show that no position changed.
  auto holderRows = [&] {
    mwdb::Statement r(books.Db(), "select group_concat(l_project_id || '/' || l_workgroup_id || '/' || vc_stock_code || "
                                  "'/' || l_current_amount || '/' || en_untransfered_invest || '/' || en_reserve, ';') "
                                  "from (select * from viduzezad2__groupholderstock where vc_stockholder_id = '" +
                                  m.holder + "' order by 1, 2, 3, 4, 5, 6, 7)");
    return r.Step() ? r.Text(0) : std::string();
  };
  const std::string links = "select count(*) from viduzezad2__stockholder where vc_stockholder_id = '" + m.holder +
                            "' and l_workgroup_id = " + m.from;
  const std::string rows = holderRows();
  const std::int64_t lines = books.Int("select count(*) from viduzezad2__stockcurrents"), linked = books.Int(links);
  ASSERT_GT(linked, 0);

  const Answer refused = Move(m);
  EXPECT_EQ(refused.number, 1010) << refused.text;
  // The refusal text must contain the other project's id inside the bracketed form built here.
  EXPECT_NE(refused.text.find("项目[" + second + "]"), std::string::npos) << refused.text;
  EXPECT_EQ(holderRows(), rows);
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__stockcurrents"), lines);
  EXPECT_EQ(books.Int(links), linked);
  ExpectBalanced();
}

// A fund holder (exchange "4") of an active account of project 11, and a
// fund of type "4".
// Clients moving their own holders back and forth at the same time all
// succeed: none is kept from the write lock until the busy timeout.
TEST_F(HolderTransfer, ConcurrentTransfersAllSucceed) {
  // Up to 8 holders linked to active accounts, none with frozen, unfrozen, presale or sale
  // quantity on any row. Each holder has another active account in the same project. Grouping by
  // holder gives each holder one row.
  mwdb::Statement q(books.Db(),
                    "select p.l_project_id, h.l_workgroup_id, h.vc_stockholder_id, (select min(g.l_workgroup_id) from "
                    "viduzezad2__projectgroup g join viduzezad2__workgroup v on v.l_workgroup_id = g.l_workgroup_id "
                    "where g.l_project_id = p.l_project_id and g.l_workgroup_id <> h.l_workgroup_id and "
                    "v.c_workgroup_status = '1') as other from viduzezad2__stockholder h join viduzezad2__projectgroup "
                    "p on p.l_workgroup_id = h.l_workgroup_id join viduzezad2__workgroup w on w.l_workgroup_id = "
                    "h.l_workgroup_id where w.c_workgroup_status = '1' and not exists (select 1 from "
                    "viduzezad2__groupholderstock s where s.vc_stockholder_id = h.vc_stockholder_id and "
                    "s.l_frozen_amount + s.l_unfrozen_amount + s.l_presale_amount + s.l_sale_amount <> 0) group by "
                    "h.vc_stockholder_id having other is not null order by h.vc_stockholder_id limit 8");
  std::vector<Transfer> moves;
  while (q.Step()) moves.push_back({q.Text(0), q.Text(1), q.Text(2), q.Text(3)});
  // At least four holders, so several writers really contend.
  ASSERT_GE(moves.size(), 4u);
  std::vector<std::unique_ptr<TCommClient>> clients;
  // One client per thread, so each thread has its own connection.
  for (std::size_t i = 0; i < moves.size(); ++i) clients.push_back(books.Client());
  std::atomic<int> failures{0};
  std::string firstFailure;
  std::mutex mutex;
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < moves.size(); ++i)
    threads.emplace_back([&, i] {
      Transfer m = moves[i];
      // After each call, source and destination swap. With k = 0 the holder goes from→to, with k =
      // 1 it comes back, for 30 moves per holder.
      for (int k = 0; k < 30; ++k, std::swap(m.from, m.to)) {
        const Answer a = Move(m, clients[i].get());
        // The post-increment is 0 for exactly one failing call, so only the first failure's text
        // is stored. The mutex guards the string against other threads.
        if (a.status != 0 && failures++ == 0) {
          std::lock_guard lock(mutex);
          firstFailure = a.text;
        }
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0) << firstFailure;
  ExpectBalanced();
}

struct FundKey {
  std::string account, holder, code;
};
// Picks the first exchange '4' holder of an active account in project 11, and the first fund code
// of type '4' on exchange '4'. Throws if either is missing.
FundKey FindFund(mwdb::Conn* db) {
  mwdb::Statement q(db, "select h.l_workgroup_id, h.vc_stockholder_id from viduzezad2__stockholder h join "
                        "viduzezad2__workgroup w on w.l_workgroup_id = h.l_workgroup_id join viduzezad2__projectgroup p "
                        "on p.l_workgroup_id = h.l_workgroup_id and p.l_project_id = 11 where h.c_exchange_type = '4' "
                        "and w.c_workgroup_status = '1' order by 1, 2 limit 1");
  mwdb::Statement c(db, "select vc_stock_code from viduzezad2__stockcodes where c_stock_type = '4' and "
                        "c_exchange_type = '4' order by 1 limit 1");
  if (!q.Step() || !c.Step()) throw Error("the demo has no fund holder or fund");
  return {q.Text(0), q.Text(1), c.Text(0)};
}

// Inherits the server, the client and ExpectBalanced, and also runs FindTransfer in the base
// class, so these tests need a transferable holder too.
class OpenFund : public HolderTransfer {
 protected:
  const FundKey f = FindFund(books.Db());

  // Sends 6355 for project 11 with fixed menu and action values. An empty holder or account falls
  // back to the fund key's; a single space is not empty and is passed on as it stands.
  Answer Book(const std::string& amount, const std::string& cost, const std::string& profit,
              const std::string& ta = "TA0001", const std::string& holder = "", const std::string& account = "") {
    return Call(*client, 6355,
                {{"l_menu_id", "294"}, {"l_action_in", "0"}, {"l_project_id", "11"},
                 {"l_workgroup_id", account.empty() ? f.account : account},
                 {"vc_stockholder_id", holder.empty() ? f.holder : holder}, {"vc_stock_code", f.code},
                 {"c_exchange_type", "4"}, {"vc_ta_no", ta}, {"l_amount", amount}, {"en_stock_bala", cost},
                 {"en_profit", profit}, {"vc_summary", "申购确认"}});
  }
  // Reads one figure of the fund position row with empty c_bs and vc_bind_seat, the row the
  // booking is expected to change.
  double Figure(const std::string& column) {
    return books.Real("select " + column + " from viduzezad2__groupholderstock where l_project_id = 11 and "
                      "l_workgroup_id = " + f.account + " and vc_stockholder_id = '" + f.holder +
                      "' and vc_stock_code = '" + f.code + "' and c_bs = '' and vc_bind_seat = ''");
  }
};

TEST_F(OpenFund, BooksThePositionWithTheTaSerialOnItsJournalLine) {
  const double amount = Figure("l_current_amount"), cost = Figure("en_untransfered_invest");
  const double profit = Figure("en_fund_profit");
  const Answer in = Book("1000", "1050.5", "20");
  ASSERT_EQ(in.status, 0) << in.text;
  // The serial returned by the answer identifies the journal line the booking wrote.
  const std::string serial = in.Get("l_serial_no");
  ASSERT_FALSE(serial.empty());
  mwdb::Statement line(books.Db(), "select vc_ta_no, vc_summary, l_occur_amount, vc_stockholder_id from "
                                   "viduzezad2__stockcurrents where l_serial_no = " + serial);
  ASSERT_TRUE(line.Step());
  EXPECT_EQ(line.Text(0), "TA0001");
  EXPECT_EQ(line.Text(1), "申购确认");
  EXPECT_EQ(line.Int(2), 1000);
  EXPECT_EQ(line.Text(3), f.holder);
  // Ends the statement's stepping before the next queries.
  line.Reset();
  // The position gains 1000 units, 1050.5 of cost and 20 of profit.
  EXPECT_EQ(Figure("l_current_amount"), amount + 1000);
  EXPECT_NEAR(Figure("en_untransfered_invest"), cost + 1050.5, 0.001);
  EXPECT_NEAR(Figure("en_fund_profit"), profit + 20, 0.001);
  // A decrease with an empty TA number; the profit keeps its sign.
  const Answer out = Book("-400", "-420", "-100", "");
  ASSERT_EQ(out.status, 0) << out.text;
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__stockcurrents where vc_ta_no = '' and l_serial_no = " +
                      out.Get("l_serial_no")), 1);
  // 1000 - 400 leaves +600. The profit moves +20 - 100, that is -80, so a negative profit is
  // subtracted and not taken as its absolute value.
  EXPECT_EQ(Figure("l_current_amount"), amount + 600);
  EXPECT_NEAR(Figure("en_fund_profit"), profit - 80, 0.001);
  // Other journal lines carry an empty TA number.
  EXPECT_EQ(books.Int("select count(*) from viduzezad2__stockcurrents where vc_ta_no <> ''"), 1);
  ExpectBalanced();
}

TEST_F(OpenFund, RefusalsCarryTextAndNumberAndChangeNothing) {
  const std::string lines = "select count(*) from viduzezad2__stockcurrents";
  // A decrease before any booking is made first, while no position exists; its number is checked
  // further down.
  const std::int64_t missing = Book("-1", "0", "0").number;  // no position yet
  // A position of 100 makes -101 a decrease beyond it by exactly one unit.
  ASSERT_EQ(Book("100", "100", "0").status, 0);
  // Journal lines after the one accepted booking; no refusal below may add to them.
  const std::int64_t before = books.Int(lines);
  // The lowest other active account of project 11, for booking the holder on an account it does
  // not belong to.
  const std::string other = S(books.Int("select min(p.l_workgroup_id) from viduzezad2__projectgroup p join "
                                        "viduzezad2__workgroup w on w.l_workgroup_id = p.l_workgroup_id where "
                                        "p.l_project_id = 11 and w.c_workgroup_status = '1' and p.l_workgroup_id <> " +
                                        f.account));
  EXPECT_EQ(missing, 1009);
  // The Answer values are filled while the array is built, so all six calls run in order before
  // the loop checks any of them.
  struct Case {
    const char* name;
    Answer answer;
    std::int64_t number;
  } cases[] = {
      {"holder of another account", Book("100", "100", "0", "T", f.holder, other), 1009},
      {"empty holder", Book("100", "100", "0", "T", " "), 1009},
      {"decrease beyond the position", Book("-101", "0", "0"), 1006},
      {"fractional quantity", Book("1.5", "0", "0"), 1010},
      {"nothing to book", Book("0", "0", "0"), 1010},
      {"cost out of range", Book("1", "1e13", "0"), 1013},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.answer.number, c.number) << c.name << ": " << c.answer.text;
    EXPECT_FALSE(c.answer.text.empty()) << c.name;
  }
  // None of the six refusals wrote a journal line.
  EXPECT_EQ(books.Int(lines), before);
}

}  // namespace
}  // namespace lum::mw::testing
