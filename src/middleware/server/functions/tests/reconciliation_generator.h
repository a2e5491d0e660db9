// The reconciliation property's drawing of calls: a Generator draws one
// valid or invalid business call per step from what its reading connection
// sees of the books, sends it, and tells what the books must show for it
// (an Outcome: refused or not, the serials the caller was told of, the
// call and its answer for a failure message). The business date is read
// from the books, so that the drawing follows the daily closes of the run.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "books_fixture.h"
#include "reconciliation_oracle.h"
#include "middleware/db/schema.h"
#include "middleware/db/sql.h"
#include "protocol/clock.h"
#include "protocol/number.h"

namespace lum::mw::testing {

const std::int64_t kProjects[] = {11, 12, 13, 21, 22, 31};

inline std::string S(std::int64_t v) { return std::to_string(v); }

// The date `n` calendar days after `date` (YYYYMMDD; n may be negative).
struct Link {
  std::int64_t project, account;
  double available;
  double frozen = 0, unfrozen = 0;
  bool active = true;
};
struct Position {
  std::int64_t project, account;
  std::string holder, seat, exchange, code, bs;
  std::int64_t enabled;
};

// One call as a Generator sent it, for sending the same calls to other books.
struct SentCall {
  TCommClient* client;  // as given to Step
  std::int16_t fn;
  Fields fields;        // of a 6901 batch: its text as SqlStr
  std::int32_t op;      // the business header's operator (not for 6901)
  std::string password;
  std::int32_t status;  // the answer
  std::int64_t number;
  std::vector<Fields> rows = {};  // of a request of several rows (6368): every row, `fields` empty
};

// What a step did, for the checks.
struct Outcome {
  std::int16_t fn = 0;
  bool expectRefusal = false;
  bool eitherWay = false;                 // an expiry whose acceptance the drawing does not foretell
  bool lostReply = false;                 // the first reply was lost after the commit and the call repeated
  std::int32_t day = 0;                   // the business date of the call
  Answer answer;
  std::vector<std::int64_t> cashSerials;  // journal lines the caller was told of
  std::int64_t freezeSerial = 0;          // the freeze record the caller was told of
  std::int32_t historyDay = 0;            // a history day the step touched
  bool repeat = false;                    // a keyed booking sent again
  std::string keyFault;                   // how a repeat's answer was wrong
  std::uint64_t seed = 0;                 // the drawing client's seed
  Fields sent;                            // the last call's fields
  // The call and its answer, for a failure message.
  std::string Describe() const {
    std::string out = "fn " + std::to_string(fn) + " (seed " + std::to_string(seed) + ")";
    if (repeat) out += " repeat";
    if (lostReply) out += " after a lost reply";
    out += " on " + std::to_string(day);
    for (const auto& [name, value] : sent)
      if (name != "vc_op_password") out += " " + name + "=" + value;
    out += " -> status " + std::to_string(answer.status) + " error_no " + std::to_string(answer.number) +
           " error_info '" + answer.text + "'";
    if (!keyFault.empty()) out += "; " + keyFault;
    return out;
  }
};

// The account freeze statement's refusal by the freeze or unfreeze rule
// (the SQL service answers every refusal with number 1).
inline bool FreezeRuleRefusal(const Outcome& o) {
  return o.fn == 6901 && (o.answer.text.find("不能冻结") != std::string::npos ||
                          o.answer.text.find("不能解冻") != std::string::npos);
}

class Generator {
 public:
  Generator(std::uint64_t seed, mwdb::Conn* db) : rng_(seed), db_(db), seed_(seed) {}

  Outcome Step(TCommClient& c, TCommClient& stranger, TCommClient& reviewer) {
    ReadDays();
    Outcome o = Draw(c, stranger, reviewer);
    o.day = today_;
    o.seed = seed_;
    o.sent = std::move(sent_);
    return o;
  }

 private:
  Outcome Draw(TCommClient& c, TCommClient& stranger, TCommClient& reviewer) {
    const int kind = Pick(0, 111);
    if (kind >= 108) return CashTransfer(c);
    if (kind >= 100) return Keyed(c);
    if (kind < 17) return CashMovement(c);
    if (kind < 20) return AccountFreeze(c);
    if (kind < 36) return PositionChange(c);
    if (kind < 42) return Transfer(c);
    if (kind < 47) return MoveAccount(c);
    if (kind < 53) return Freeze(c);
    if (kind < 58) return StockFreeze(c);
    if (kind < 64) return CancelFreeze(c);
    if (kind < 72) return Interest(c);
    if (kind < 78) return HolderCorrection(c);
    if (kind < 81) return HolderMove(c);
    if (kind < 84) return OpenFund(c);
    if (kind < 88) return OutOfRange(c);
    if (kind < 91) return Summary(Chance(70) ? c : reviewer);
    if (kind < 96) return InactiveBooking(c);
    return Stranger(stranger);
  }

  // Every call goes through these, so that a step names the call it made.
  Answer Call(TCommClient& c, std::int16_t fn, const Fields& fields, std::int32_t op = 1001,
              const std::string& pw = "demo1001") {
    sent_ = fields;
    Answer a = testing::Call(c, fn, fields, op, pw);
    if (calls_) calls_->push_back({&c, fn, fields, op, pw, a.status, a.number});
    return a;
  }
  Answer Statement6901(TCommClient& c, const std::string& sql) {
    sent_ = {{"SqlStr", sql}};
    Answer a = testing::Statement6901(c, sql);
    if (calls_) calls_->push_back({&c, 6901, sent_, 0, {}, a.status, a.number});
    return a;
  }
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // The business date and the archived days, read again when a close moved them.
  void ReadDays() {
    const auto today = static_cast<std::int32_t>(
        mwdb::QueryInt(db_, "select l_init_date from viduzezad2__systeminfo").value_or(0));
    if (today == today_) return;
    today_ = today;
    history_.clear();
    mwdb::Statement q(db_, "select distinct l_date from lumwinhis2__projectgroup order by l_date");
    while (q.Step()) history_.push_back(static_cast<std::int32_t>(q.Int(0)));
  }
  std::int32_t HistoryDay() {
    return history_[static_cast<std::size_t>(Pick(0, static_cast<int>(history_.size()) - 1))];
  }
  // A day `n` calendar days from the business date (n may be negative).
  std::int32_t DayFrom(int n) const { return AddDays(today_, n); }
  // An expiry beyond every close of the run.
  std::int32_t FarAway() const { return DayFrom(20 * 365); }
  // An expiry: past, yesterday, today, the next days, far away, 0 or
  // negative. `usual` tells whether it lies on or after the business date.
  std::int32_t Expiry(bool& usual) {
    const int k = Pick(0, 15);
    usual = true;
    switch (k) {
      case 0: usual = false; return DayFrom(-Pick(2, 40));
      case 1: usual = false; return DayFrom(-1);
      case 2: usual = false; return 0;
      case 3: usual = false; return -Pick(1, today_);
      case 4: case 5: case 6: return today_;
      case 7: case 8: case 9: case 10: return DayFrom(Pick(1, 3));
      case 11: case 12: return DayFrom(Pick(4, 12));
      default: return FarAway();
    }
  }
  bool Chance(int percent) { return Pick(0, 99) < percent; }
  std::string Money(double lo, double hi) {
    const double v = std::uniform_real_distribution<double>(lo, hi)(rng_);
    return FormatFixed(mwdb::RoundMoney(v), 2);
  }

  // " order by <row address> limit 1 offset k", k drawn from the rows of `fromWhere`.
  std::string Nth(const std::string& fromWhere) {
    const auto n = mwdb::QueryInt(db_, "select count(*) from " + fromWhere).value_or(0);
    return std::string(db_->Kind() == mwdb::Backend::PostgreSQL ? " order by ctid" : " order by rowid") +
           " limit 1 offset " + S(n > 0 ? Pick(0, static_cast<int>(n) - 1) : 0);
  }

  static bool Exceeds(const std::string& amount, double available) {
    return mwdb::RoundMoney(std::stod(amount)) > mwdb::RoundMoney(available) + 0.001;
  }
  bool Active(std::int64_t project, std::int64_t account) {
    const std::string p = S(project), w = S(account);
    return mwdb::QueryInt(db_, "select (select c_project_status = '1' from viduzezad2__project where l_project_id = " +
                                   p + ") and (select c_workgroup_status = '1' from viduzezad2__workgroup where "
                                   "l_workgroup_id = " + w + ")")
               .value_or(0) == 1;
  }
  bool ProjectActive(std::int64_t project) {
    return mwdb::QueryInt(db_, "select 1 from viduzezad2__project where c_project_status = '1' and l_project_id = " +
                                   S(project))
        .has_value();
  }

  Link ReadLink(std::int64_t project, std::int64_t account) {
    mwdb::Statement q(db_, "select en_current_balance - en_frozen_balance + en_unfrozen_balance, en_frozen_balance, "
                           "en_unfrozen_balance from viduzezad2__projectgroup where l_project_id = " + S(project) +
                           " and l_workgroup_id = " + S(account));
    Link l{project, account, 0};
    if (q.Step()) l = {project, account, q.Real(0), q.Real(1), q.Real(2)};
    // The account as a whole may have less (account-level freezes).
    mwdb::Statement a(db_, "select en_current_balance - en_frozen_balance + en_unfrozen_balance from "
                           "viduzezad2__groupasset where l_workgroup_id = " + S(account));
    if (a.Step()) l.available = std::min(l.available, a.Real(0));
    l.active = Active(project, account);
    return l;
  }
  Link RandomLink(const std::string& where = "1 = 1") {
    mwdb::Statement q(db_, "select l_project_id, l_workgroup_id from viduzezad2__projectgroup where " + where +
                           Nth("viduzezad2__projectgroup where " + where));
    if (!q.Step()) return {0, 0, 0};
    return ReadLink(q.Int(0), q.Int(1));
  }
  // A position whose holder still belongs to its account (6342 leaves the
  // rows of a moved holder behind; bookings on them are refused).
  Position RandomPosition(const std::string& condition = "1 = 1") {
    const std::string where = "(" + condition + ") and exists (select 1 from viduzezad2__stockholder k where "
                              "k.vc_stockholder_id = viduzezad2__groupholderstock.vc_stockholder_id and "
                              "k.l_workgroup_id = viduzezad2__groupholderstock.l_workgroup_id and k.c_exchange_type = "
                              "viduzezad2__groupholderstock.c_exchange_type)";
    mwdb::Statement q(db_, "select l_project_id, l_workgroup_id, vc_stockholder_id, vc_bind_seat, c_exchange_type, "
                           "vc_stock_code, c_bs, l_current_amount + l_unfrozen_amount - l_frozen_amount - "
                           "l_presale_amount - l_sale_amount from viduzezad2__groupholderstock where " + where +
                           Nth("viduzezad2__groupholderstock where " + where));
    if (!q.Step()) return {};
    return {q.Int(0), q.Int(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5), q.Text(6), q.Int(7)};
  }
  // The least, from the business date on, of the link's freezes in force
  // less its unfreezes in force, with one record more (or a freeze less).
  double LeastCover(std::int64_t project, std::int64_t account, bool freeze, double amount, std::int64_t expire) {
    std::vector<Rec> recs = {{freeze, amount, expire}};
    mwdb::Statement q(db_, "select c_cash_back_flag = '1', en_bail_balance, l_cash_expire_date from "
                           "viduzezad2__projectcashfrozendetail where c_cash_back_flag in ('1', '3') and "
                           "l_project_id = " + S(project) + " and l_workgroup_id = " + S(account));
    while (q.Step()) recs.push_back({q.Int(0) == 1, q.Real(1), q.Int(2)});
    return mwdb::RoundMoney(Least(recs, 0));
  }
  // A freeze record in force ('1' freezes, '3' unfreezes) until `expire`.
  struct Rec {
    bool freeze;
    double amount;
    std::int64_t expire;
    std::int64_t date = 0, serial = 0;
  };
  // The least of `base` plus the freezes less the unfreezes in force, on
  // the business date and on every later day: the close into day d
  // releases the records whose expiry lies before d (an expiry of 0 or
  // below never ends).
  double Least(const std::vector<Rec>& recs, double base) const {
    double least = 1e18;
    auto at = [&](std::int64_t day) {
      double cover = base;
      for (const auto& r : recs)
        if (day == today_ || r.expire <= 0 || r.expire >= day) cover += r.freeze ? r.amount : -r.amount;
      least = std::min(least, cover);
    };
    at(today_);
    for (const auto& r : recs)
      if (r.expire > 0) at(std::max<std::int64_t>(r.expire + 1, DayFrom(1)));
    return least;
  }
  // The stock freeze records in force of a position.
  std::vector<Rec> StockRecords(const Position& p) {
    mwdb::Statement q(db_, "select c_stock_back_flag = '1', l_bail_amount, l_stock_expire_date, l_date, l_serial_no "
                           "from viduzezad2__projectstockfrozendetail where c_stock_back_flag in ('1', '3') and "
                           "l_project_id = " + S(p.project) + " and l_workgroup_id = " + S(p.account) +
                           " and vc_stockholder_id = " + mwdb::Quote(p.holder) + " and vc_seat_no = " +
                           mwdb::Quote(p.seat) + " and c_exchange_type = " + mwdb::Quote(p.exchange) +
                           " and vc_stock_code = " + mwdb::Quote(p.code) + " and c_bs = " + mwdb::Quote(p.bs));
    std::vector<Rec> out;
    while (q.Step()) out.push_back({q.Int(0) == 1, static_cast<double>(q.Int(1)), q.Int(2), q.Int(3), q.Int(4)});
    return out;
  }
  // The unfreeze limit of the project's branch (configuration 9002) less
  // what the branch has unfrozen; a large figure without a limit.
  double UnfreezeRoom(std::int64_t project) {
    mwdb::Statement q(db_, "select ifnull((select str_config from viduzezad2__sysconfig where config_id = 9002 and "
                           "l_branch_id = p.l_branch_id and str_config <> ''), (select str_config from "
                           "viduzezad2__sysconfig where config_id = 9002 and l_branch_id = -1 and str_config <> '')), "
                           "(select total(g.en_unfrozen_balance) from viduzezad2__projectgroup g join "
                           "viduzezad2__project x on x.l_project_id = g.l_project_id where x.l_branch_id = "
                           "p.l_branch_id) from viduzezad2__project p where p.l_project_id = " + S(project));
    if (!q.Step() || q.IsNull(0) || q.Real(0) == 0) return 1e15;
    return q.Real(0) - q.Real(1);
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
  Answer Cash(TCommClient& c, const Link& l, std::int64_t flag, const std::string& amount) {
    return Book(c, 6356, {{"l_business_date", S(today_)}, {"l_project_id", S(l.project)}, {"vc_contract_id", ""},
                          {"l_workgroup_id", S(l.account)}, {"l_busin_flag", S(flag)}, {"en_occur_balance", amount},
                          {"l_order", "0"}, {"l_insert_flag", "1"}, {"vc_remark", "随机"}, {"error_info", ""}});
  }
  Answer Bail(TCommClient& c, const Link& l, bool unfreeze, const std::string& amount, std::int32_t expire) {
    return Book(c, 6306, {{"l_project_id", S(l.project)}, {"l_workgroup_id", S(l.account)},
                          {"l_busin_flag", unfreeze ? "20402" : "20400"}, {"l_expire_date", S(expire)},
                          {"en_bail_balance", amount}, {"vc_remark", "备付金冻结"}, {"l_serial_no", "0"},
                          {"error_info", "0"}});
  }
  Answer ChangeHeld(TCommClient& c, const Position& p, const std::string& amount, const std::string& invest) {
    return Book(c, 6309, {{"l_project_id", S(p.project)}, {"l_workgroup_id", S(p.account)},
                          {"vc_stockholder_id", p.holder}, {"vc_stock_code", p.code}, {"c_exchange_type", p.exchange},
                          {"vc_seat_no", p.seat}, {"c_shareout", "1"}, {"l_amount", amount},
                          {"en_stock_bala", invest}, {"en_profit", Money(-100, 100)}, {"vc_summary", "随机"},
                          {"en_invest", "0"}, {"en_inv_profit", "0"}, {"c_bs", p.bs}});
  }

  Outcome CashMovement(TCommClient& c) {
    Link l = RandomLink();
    std::int64_t flag = Chance(50) ? 20300 : 20301;
    std::string amount = Money(0.01, 50000);
    bool refusal = !l.active;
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
    Outcome o = Done(6356, refusal, Cash(c, l, flag, amount));
    CashSerial(o);
    return o;
  }

  Outcome PositionChange(TCommClient& c) {
    Position p = RandomPosition();
    std::int64_t amount = Pick(1, 50) * 100;
    bool refusal = !Active(p.project, p.account);
    if (Chance(50)) {
      amount = -amount;
      refusal = refusal || -amount > p.enabled;
      if (Chance(10)) {
        amount = -(p.enabled + 100);
        refusal = true;
      }
    }
    return Done(6309, refusal, ChangeHeld(c, p, S(amount), Money(-500, 500)));
  }

  Outcome Transfer(TCommClient& c) {
    Position p = RandomPosition("c_bs = ''");
    std::int64_t to = kProjects[Pick(0, 5)];
    if (to == p.project) to = p.project == 11 ? 12 : 11;
    std::int64_t amount = std::max<std::int64_t>(1, p.enabled / Pick(1, 4));
    bool refusal = !Active(p.project, p.account) || !ProjectActive(to);
    if (Chance(10)) amount = p.enabled * 10 + 100000;
    const std::string invest = Money(0, 1000);
    // Without a holder the transfer takes from every holder of the account
    // in turn, so it is predicted from all of them; it is sent so only when
    // none of them has left the account (taking from one would be refused).
    const std::string rows = "from viduzezad2__groupholderstock h where l_project_id = " + S(p.project) +
                             " and l_workgroup_id = " + S(p.account) + " and c_exchange_type = " +
                             mwdb::Quote(p.exchange) + " and vc_stock_code = " + mwdb::Quote(p.code);
    bool anyHolder = !Chance(50);
    if (anyHolder && mwdb::QueryInt(db_, "select 1 " + rows + " and not exists (select 1 from "
                                         "viduzezad2__stockholder k where k.vc_stockholder_id = h.vc_stockholder_id "
                                         "and k.l_workgroup_id = h.l_workgroup_id and k.c_exchange_type = "
                                         "h.c_exchange_type)"))
      anyHolder = false;
    const std::int64_t enabled =
        mwdb::QueryInt(db_, "select cast(total(greatest(l_current_amount + l_unfrozen_amount - l_frozen_amount - "
                            "l_presale_amount - l_sale_amount, 0)) as bigint) " + rows +
                                (anyHolder ? "" : " and vc_stockholder_id = " + mwdb::Quote(p.holder)))
            .value_or(0);
    refusal = refusal || p.project == 0 || amount > enabled;
    return Done(6310, refusal,
                Call(c, 6310, {{"l_sproject_id", S(p.project)}, {"l_dproject_id", S(to)},
                               {"l_workgroup_id", S(p.account)}, {"vc_stock_code", p.code},
                               {"c_exchange_type", p.exchange}, {"c_shareout", "1"}, {"l_amount", S(amount)},
                               {"en_stock_bala", invest}, {"en_profit", "0"}, {"vc_summary", ""},
                               {"vc_stockholder_id", anyHolder ? "" : p.holder}}));
  }

  Outcome MoveAccount(TCommClient& c) {
    const bool history = Chance(50);
    std::int64_t from = 0, account = 0;
    std::int32_t day = today_;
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
    bool refusal = to == from || !Active(to, account);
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

  // Freezes within and beyond the available cash; unfreezes within and
  // beyond what is frozen, and against the branch's unfreeze limit.
  Outcome Freeze(TCommClient& c) {
    Link l = RandomLink();
    const bool unfreeze = Chance(35);
    bool usual = true;
    const std::int32_t expire = Expiry(usual);
    std::string amount;
    bool refusal = !l.active;
    if (unfreeze) {
      const double room = mwdb::RoundMoney(l.frozen - l.unfrozen);
      amount = Chance(20) ? FormatFixed(mwdb::RoundMoney(std::max(room, 0.0) + Pick(1, 1000) / 100.0), 2)
                          : Money(0.01, std::max(0.01, room));
      refusal = refusal || LeastCover(l.project, l.account, false, std::stod(amount), expire) < -0.001 ||
                Exceeds(amount, UnfreezeRoom(l.project));
    } else {
      amount = Money(0.01, std::max(1.0, l.available / 4));
      refusal = refusal || Exceeds(amount, l.available);
      if (Chance(15)) {
        amount = FormatFixed(mwdb::RoundMoney(std::max(l.available, 0.0) + 10), 2);
        refusal = true;
      }
    }
    Outcome o = Done(6306, refusal, Bail(c, l, unfreeze, amount, expire));
    o.eitherWay = !usual;
    if (o.answer.status == 0) o.freezeSerial = std::stoll(o.answer.Get("l_serial_no"));
    return o;
  }

  // The account cash freeze and unfreeze statement (6901), as the account
  // freezing window sends it: refused by the freeze rule when the account's
  // available cash would fall below zero, and by the unfreeze rule when the
  // account-level unfrozen cash would pass the account-level frozen cash.
  // Amounts keep clear of the limits, so rounding decides nothing.
  Outcome AccountFreeze(TCommClient& c) {
    const Link l = RandomLink();
    mwdb::Statement q(db_, "select a.en_current_balance - a.en_frozen_balance + a.en_unfrozen_balance, "
                           "(a.en_frozen_balance - (select total(en_frozen_balance) from viduzezad2__projectgroup g "
                           "where g.l_workgroup_id = a.l_workgroup_id)) - (a.en_unfrozen_balance - (select "
                           "total(en_unfrozen_balance) from viduzezad2__projectgroup g where g.l_workgroup_id = "
                           "a.l_workgroup_id)) from viduzezad2__groupasset a where a.l_workgroup_id = " + S(l.account));
    if (l.project == 0 || !q.Step()) return CashMovement(c);
    const double available = q.Real(0), room = q.Real(1);
    const bool unfreeze = Chance(35);
    const double limit = unfreeze ? room : available;
    bool over = limit < 0.02 || Chance(20);
    const std::string amount = over ? FormatFixed(mwdb::RoundMoney(std::max(limit, 0.0) + Pick(1, 1000)), 2)
                                    : Money(0.01, limit / 2);
    if (unfreeze && !over) {
      // The account-level unfreeze (until far away) stays covered by the
      // account-level freezes on every day until they end.
      std::vector<Rec> recs = {{false, std::stod(amount), FarAway()}};
      mwdb::Statement r(db_, "select c_cash_back_flag = '1', en_bail_balance, l_cash_expire_date from "
                             "viduzezad2__groupcashfrozendetail where c_cash_back_flag in ('1', '3') and "
                             "l_workgroup_id = " + S(l.account));
      while (r.Step()) recs.push_back({r.Int(0) == 1, r.Real(1), r.Int(2)});
      over = Least(recs, 0) < -0.001;
    }
    const std::string today = S(today_);
    const std::string sql =
        " SET transaction isolation level read uncommitted  begin transaction Update viduzezad2..groupasset  set " +
        std::string(unfreeze ? "en_unfrozen_balance = en_unfrozen_balance + " : "en_frozen_balance = en_frozen_balance + ") +
        amount + " where l_workgroup_id = " + S(l.account) +
        " declare @i int select @i = Max(l_serial_no) from viduzezad2..groupcashfrozendetail where l_date =" + today +
        " select @i = isnull(@i,0) + 1 insert viduzezad2..groupcashfrozendetail values(" + today + ",@i,1001," +
        S(l.account) + "," + amount + "," + S(FarAway()) + ",'" + (unfreeze ? "3" : "1") + "','随机') if @@error <> 0 rollback "
        "transaction else  commit transaction  SET transaction isolation level read committed ";
    return Done(6901, over, Statement6901(c, sql));
  }

  // Frozen and unfrozen quantity and the warehoused quantity of a position
  // (zeros without the row).
  std::array<std::int64_t, 3> FrozenOf(const Position& p) {
    const std::string key = " where l_project_id = " + S(p.project) + " and l_workgroup_id = " + S(p.account) +
                            " and vc_stockholder_id = " + mwdb::Quote(p.holder) + " and c_exchange_type = " +
                            mwdb::Quote(p.exchange) + " and vc_stock_code = " + mwdb::Quote(p.code);
    mwdb::Statement q(db_, "select l_frozen_amount, l_unfrozen_amount from viduzezad2__groupholderstock" + key +
                               " and vc_bind_seat = " + mwdb::Quote(p.seat) + " and c_bs = " + mwdb::Quote(p.bs));
    std::array<std::int64_t, 3> out{0, 0, 0};
    if (q.Step()) out = {q.Int(0), q.Int(1), 0};
    out[2] = mwdb::QueryInt(db_, "select ifnull(sum(l_current_frozen_amount - l_current_unfrozen_amount), 0) from "
                                 "viduzezad2__stockfrozensummary" + key + " and vc_seat_no = " +
                                 mwdb::Quote(p.seat) + " and l_busin_flag in (40056, 40057)")
                 .value_or(0);
    return out;
  }
  // Stock freezes and unfreezes (6339), their cancels (6340) and the bond
  // warehouse (6363).
  Outcome StockFreeze(TCommClient& c, int only = -1) {
    const int kind = only >= 0 ? only : Pick(0, 3);
    if (kind == 0) {
      const Position p = RandomPosition();
      const auto f = FrozenOf(p);
      const bool unfreeze = Chance(30);
      const std::int64_t amount = Pick(1, unfreeze ? 5 : 60) * 100;
      bool usual = true;
      const std::int32_t expire = Expiry(usual);
      // An unfreeze must stay covered on every day until it expires.
      std::vector<Rec> recs = StockRecords(p);
      recs.push_back({!unfreeze, static_cast<double>(amount), expire});
      const bool refusal = !usual || !Active(p.project, p.account) ||
                           (unfreeze ? amount > f[0] - f[1] || Least(recs, static_cast<double>(f[2])) < 0
                                     : amount > p.enabled);
      return Done(6339, refusal,
                  Book(c, 6339, {{"c_frozen_type", "2"}, {"c_operate_type", unfreeze ? "2" : "1"},
                                 {"l_project_id", S(p.project)}, {"l_workgroup_id", S(p.account)},
                                 {"c_exchange_type", p.exchange}, {"vc_stock_holder", p.holder},
                                 {"vc_seat_no", p.seat}, {"vc_stock_code", p.code}, {"l_occur_amount", S(amount)},
                                 {"l_end_date", S(expire)}, {"vc_summary", "冻结"}, {"c_bs", p.bs}}));
    }
    if (kind == 1) {
      mwdb::Statement q(db_, "select l_date, l_serial_no, c_stock_back_flag, l_project_id, l_workgroup_id, "
                             "vc_stockholder_id, vc_seat_no, c_exchange_type, vc_stock_code, c_bs, l_bail_amount "
                             "from viduzezad2__projectstockfrozendetail" +
                                 Nth("viduzezad2__projectstockfrozendetail"));
      if (!q.Step()) return PositionChange(c);
      const std::string flag = q.Text(2);
      Position p{q.Int(3), q.Int(4), q.Text(5), q.Text(6), q.Text(7), q.Text(8), q.Text(9), 0};
      const std::int64_t amount = q.Int(10);
      const auto held = mwdb::QueryInt(
          db_, "select l_current_amount + l_unfrozen_amount - l_frozen_amount - l_presale_amount - l_sale_amount "
               "from viduzezad2__groupholderstock where l_project_id = " + S(p.project) + " and l_workgroup_id = " +
               S(p.account) + " and vc_stockholder_id = " + mwdb::Quote(p.holder) + " and vc_bind_seat = " +
               mwdb::Quote(p.seat) + " and c_exchange_type = " + mwdb::Quote(p.exchange) + " and vc_stock_code = " +
               mwdb::Quote(p.code) + " and c_bs = " + mwdb::Quote(p.bs));
      const auto f = FrozenOf(p);
      // A date after the business date and the calendar day becomes the
      // record's expiry; any other date cancels the record.
      bool usual = true;
      const std::int32_t end = Chance(40) ? today_ : Expiry(usual);
      const bool change = end > today_ && end > TodayInt();
      bool refusal = flag != "1" && flag != "3";
      std::vector<Rec> recs = StockRecords(p);
      for (auto& r : recs)
        if (r.date == q.Int(0) && r.serial == q.Int(1)) {
          if (change) r.expire = end;
          else r.amount = 0;
        }
      // What stays unfrozen stays covered on every day until it expires.
      if (flag == "1" || (flag == "3" && change)) refusal = Least(recs, static_cast<double>(f[2])) < 0;
      if (flag == "3" && !change) refusal = held.value_or(0) < amount;
      return Done(6340, refusal,
                  Call(c, 6340, {{"c_operate_type", "0"}, {"l_occur_date", S(q.Int(0))}, {"l_serial_no", S(q.Int(1))},
                                 {"l_end_date", S(end)}}));
    }
    const Position p = RandomPosition(
        "c_bs = '' and exists (select 1 from viduzezad2__stockcodes s where s.c_exchange_type = "
        "viduzezad2__groupholderstock.c_exchange_type and s.vc_stock_code = viduzezad2__groupholderstock.vc_stock_code "
        "and s.c_stock_type in ('A', 'C'))");
    if (p.code.empty()) return PositionChange(c);
    const auto f = FrozenOf(p);
    const bool out = kind == 3;
    const std::int64_t amount = Pick(1, 20) * 50;
    const bool refusal =
        !Active(p.project, p.account) || (out ? amount > f[2] || f[0] - amount - f[1] < 0 : amount > p.enabled);
    return Done(6363, refusal,
                Call(c, 6363, {{"c_operate_type", out ? "2" : "1"}, {"l_project_id", S(p.project)},
                               {"l_workgroup_id", S(p.account)}, {"c_exchange_type", p.exchange},
                               {"vc_stock_holder", p.holder}, {"vc_seat_no", p.seat}, {"vc_stock_code", p.code},
                               {"l_occur_amount", S(amount)}, {"vc_summary", "入库"}}));
  }

  Outcome CancelFreeze(TCommClient& c) {
    mwdb::Statement q(db_, "select l_date, l_serial_no, c_cash_back_flag, l_project_id, l_workgroup_id, "
                           "en_bail_balance, l_cash_expire_date from viduzezad2__projectcashfrozendetail" +
                           Nth("viduzezad2__projectcashfrozendetail"));
    if (!q.Step()) return CashMovement(c);
    const std::string flag = q.Text(2);
    bool refusal = flag == "2" || flag == "4";
    const Link l = ReadLink(q.Int(3), q.Int(4));
    if (flag == "3") refusal = q.Real(5) > l.available + 0.001;
    if (flag == "1") refusal = LeastCover(l.project, l.account, true, -q.Real(5), q.Int(6)) < -0.001;
    return Done(6307, refusal,
                Call(c, 6307, {{"l_old_date", S(q.Int(0))}, {"l_old_serialno", S(q.Int(1))},
                               {"en_cancel_balance", "0.00"}, {"vc_remark", ""}, {"error_info", "0"}}));
  }

  // Settling the link's accumulation (the demo's history left one on every
  // link) and posting it moves real money.
  Outcome Interest(TCommClient& c) {
    Link l = RandomLink();
    if (Chance(50)) {
      const int mode = Pick(0, 1);
      return Done(6345, mode == 0 && !l.active,
                  Call(c, 6345, {{"l_project_id", S(l.project)}, {"l_workgroup_id", S(l.account)},
                                 {"l_insert_show", S(mode)}, {"vc_remark", ""}, {"l_jx_date", "0"},
                                 {"en_interest_balance", "0"}, {"error_info", ""}}));
    }
    const int mode = Pick(0, 2);
    Outcome o = Done(6346, mode != 1 && !l.active,
                     Call(c, 6346, {{"l_project_id", S(l.project)}, {"l_workgroup_id", S(l.account)},
                                    {"l_insert_show", S(mode)}, {"vc_remark", "利息收入"},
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
    // The day before the business date: the live position moves too.
    if (quantity && day == history_.back()) {
      auto live = mwdb::QueryInt(db_, "select l_current_amount + l_unfrozen_amount - l_frozen_amount from "
                                      "viduzezad2__groupholderstock where l_project_id = " + S(q.Int(0)) +
                                      " and l_workgroup_id = " + S(q.Int(1)) + " and vc_stockholder_id = " +
                                      mwdb::Quote(q.Text(2)) + " and vc_bind_seat = " + mwdb::Quote(q.Text(5)) +
                                      " and c_exchange_type = " + mwdb::Quote(q.Text(3)) + " and vc_stock_code = " +
                                      mwdb::Quote(q.Text(4)) + " and c_bs = " + mwdb::Quote(q.Text(6)));
      refusal = refusal || (live && *live + amount < 0);
    }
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

  // Row k (drawn) of a query ordered by its columns; false without rows.
  bool NthRow(mwdb::Statement& out, const std::string& select) {
    const auto n = mwdb::QueryInt(db_, "select count(*) from (" + select + ") as r").value_or(0);
    if (n == 0) return false;
    out.Bind(1, static_cast<std::int64_t>(Pick(0, static_cast<int>(n) - 1)));
    return out.Step();
  }

  // 6342: a holder with its positions in a project moved to another account
  // of the project (now and then of another project, or the same account).
  // Drawn only among holders without rows of the account in other projects:
  // those would stay with an account the holder left.
  Outcome HolderMove(TCommClient& c) {
    const std::string holders =
        "select distinct h.vc_stockholder_id, h.l_workgroup_id, p.l_project_id from viduzezad2__stockholder h join "
        "viduzezad2__projectgroup p on p.l_workgroup_id = h.l_workgroup_id where not exists (select 1 from "
        "viduzezad2__groupholderstock s where s.vc_stockholder_id = h.vc_stockholder_id and s.l_workgroup_id = "
        "h.l_workgroup_id and s.l_project_id <> p.l_project_id)";
    mwdb::Statement q(db_, holders + " order by 1, 2, 3 limit 1 offset ?");
    if (!NthRow(q, holders)) return PositionChange(c);
    const std::string holder = q.Text(0);
    const std::int64_t from = q.Int(1), project = q.Int(2);
    const std::int64_t toProject = Chance(80) ? project : kProjects[Pick(0, 5)];
    const std::string others = "select l_workgroup_id from viduzezad2__projectgroup where l_project_id = " +
                               S(toProject) + " and l_workgroup_id <> " + S(from);
    mwdb::Statement d(db_, others + " order by 1 limit 1 offset ?");
    std::int64_t to = NthRow(d, others) ? d.Int(0) : RandomLink().account;
    if (Chance(5)) to = from;
    const bool blocked =
        mwdb::QueryInt(db_, "select 1 from viduzezad2__groupholderstock where l_project_id = " + S(project) +
                                " and l_workgroup_id = " + S(from) + " and vc_stockholder_id = " + mwdb::Quote(holder) +
                                " and (l_frozen_amount <> 0 or l_unfrozen_amount <> 0 or l_presale_amount + "
                                "l_sale_amount <> 0)")
            .has_value();
    const bool linked = mwdb::QueryInt(db_, "select 1 from viduzezad2__projectgroup where l_project_id = " +
                                                S(toProject) + " and l_workgroup_id = " + S(to))
                            .has_value();
    const bool refusal = to == from || !linked || blocked || !Active(project, from) || !Active(toProject, to);
    return Done(6342, refusal,
                Call(c, 6342, {{"l_source_workgroup_id", S(from)}, {"l_dest_workgroup_id", S(to)},
                               {"vc_stockholder_id", holder}, {"l_project_id_source", S(project)},
                               {"l_project_id_dest", S(toProject)}}));
  }

  // 6355: an open-fund booking of a fund holder (exchange "4") in a project
  // of its account; decreases within and beyond the enabled quantity, and a
  // holder that is not the account's.
  Outcome OpenFund(TCommClient& c) {
    const std::string holders =
        "select h.vc_stockholder_id, h.l_workgroup_id, p.l_project_id, h.vc_bind_seat from viduzezad2__stockholder h "
        "join viduzezad2__projectgroup p on p.l_workgroup_id = h.l_workgroup_id where h.c_exchange_type = '4'";
    const std::string funds = "select vc_stock_code from viduzezad2__stockcodes where c_exchange_type = '4' and "
                              "c_stock_type = '4'";
    mwdb::Statement q(db_, holders + " order by 1, 2, 3 limit 1 offset ?");
    mwdb::Statement f(db_, funds + " order by 1 limit 1 offset ?");
    if (!NthRow(q, holders) || !NthRow(f, funds)) return PositionChange(c);
    Position p{q.Int(2), q.Int(1), q.Text(0), q.Text(3), "4", f.Text(0), "", 0};
    const auto enabled = mwdb::QueryInt(
        db_, "select l_current_amount + l_unfrozen_amount - l_frozen_amount - l_presale_amount - l_sale_amount from "
             "viduzezad2__groupholderstock where l_project_id = " + S(p.project) + " and l_workgroup_id = " +
             S(p.account) + " and vc_stockholder_id = " + mwdb::Quote(p.holder) + " and vc_bind_seat = " +
             mwdb::Quote(p.seat) + " and c_exchange_type = '4' and vc_stock_code = " + mwdb::Quote(p.code) +
             " and c_bs = ''");
    std::int64_t amount = Pick(1, 50) * 100;
    bool refusal = !Active(p.project, p.account);
    if (Chance(40)) {
      amount = -amount;
      refusal = refusal || !enabled || -amount > *enabled;
    }
    if (Chance(10)) {
      p.holder = "F-NONE";
      refusal = true;
    }
    return Done(6355, refusal,
                Call(c, 6355, {{"l_menu_id", "294"}, {"l_action_in", "0"}, {"l_project_id", S(p.project)},
                               {"l_workgroup_id", S(p.account)}, {"vc_stockholder_id", p.holder},
                               {"vc_stock_code", p.code}, {"c_exchange_type", p.exchange}, {"vc_ta_no", "TA1"},
                               {"l_amount", S(amount)}, {"en_stock_bala", Money(1, 500)},
                               {"en_profit", Money(-100, 100)}, {"vc_summary", "随机"}}));
  }

  // Amounts and quantities beyond the bounds of the books: always refused.
  Outcome OutOfRange(TCommClient& c) {
    const Link l = RandomLink();
    const Position p = RandomPosition();
    const std::string huge[] = {"1000000000000.01", "-1000000000000.01", "1e20", "-1e20", "5e15"};
    const std::string& amount = huge[Pick(0, 4)];
    switch (Pick(0, 4)) {
      case 0: return Done(6356, true, Cash(c, l, Chance(50) ? 20300 : 20301, amount));
      case 1: return Done(6306, true, Bail(c, l, Chance(50), amount, FarAway()));
      case 2: return Done(6309, true, ChangeHeld(c, p, Chance(50) ? "1000000000100" : "100", amount));
      case 3: return Done(6309, true, ChangeHeld(c, p, "-1e13", "0"));
      default:
        return Done(6310, true,
                    Call(c, 6310, {{"l_sproject_id", S(p.project)}, {"l_dproject_id", S(p.project == 11 ? 12 : 11)},
                                   {"l_workgroup_id", S(p.account)}, {"vc_stock_code", p.code},
                                   {"c_exchange_type", p.exchange}, {"c_shareout", "1"}, {"l_amount", "2e12"},
                                   {"en_stock_bala", "0"}, {"en_profit", amount}, {"vc_summary", ""},
                                   {"vc_stockholder_id", ""}}));
    }
  }

  // 6350 over a range of archived days: done for the demo operator, who has
  // the data check right; refused for a reviewer, who has not.
  Outcome Summary(TCommClient& c) {
    const bool reviewer = &c != first_ && first_ != nullptr;
    std::int32_t a = HistoryDay(), b = HistoryDay();
    if (a > b) std::swap(a, b);
    const std::int32_t op = reviewer ? 1002 : 1001;
    Outcome o = Done(6350, reviewer,
                     Call(c, 6350, {{"l_action_in", "1"}, {"l_floor", S(Pick(1, 2))}, {"l_begin_date", S(a)},
                                    {"l_end_date", S(b)}, {"vc_project_id", ""}, {"vc_workgroup_id", ""},
                                    {"c_exchange_type", ""}, {"vc_stock_code", ""}, {"vc_summary", ""}},
                          op, reviewer ? "135790" : "demo1001"));
    o.historyDay = a;
    return o;
  }

  // Bookings on an account or project that is not active: refused.
  Outcome InactiveBooking(TCommClient& c) {
    const std::string inactive = "l_workgroup_id in (select l_workgroup_id from viduzezad2__workgroup where "
                                 "c_workgroup_status <> '1')";
    const Link l = RandomLink(inactive);
    if (l.project == 0) return CashMovement(c);
    switch (Pick(0, 2)) {
      case 0: return Done(6356, true, Cash(c, l, 20300, Money(1, 1000)));
      case 1: return Done(6306, true, Bail(c, l, false, "1.00", FarAway()));
      default: {
        const Position p = RandomPosition(inactive);
        if (p.project == 0) return Done(6356, true, Cash(c, l, 20300, "1.00"));
        return Done(6309, true, ChangeHeld(c, p, "100", "0"));
      }
    }
  }

  // An operator without the right to the branch-1 projects.
  Outcome Stranger(TCommClient& c) {
    return Done(6356, true,
                Call(c, 6356, {{"l_business_date", S(today_)}, {"l_project_id", "11"}, {"vc_contract_id", ""},
                               {"l_workgroup_id", "10001"}, {"l_busin_flag", "20300"}, {"en_occur_balance", "1"},
                               {"l_order", "0"}, {"l_insert_flag", "1"}, {"vc_remark", ""}, {"error_info", ""}},
                     2001, "demo2001"));
  }

 public:
  // The client of the demo operator (the others are a reviewer or a stranger).
  void SetOperatorClient(TCommClient* c) { first_ = c; }
  // Every call sent from now on is appended to `calls` (null: none).
  void RecordCalls(std::vector<SentCall>* calls) { calls_ = calls; }
  // Some keyed bookings lose their reply after the commit (the server's
  // test seam is process-wide: only for a client alone with the server).
  void LoseReplies(bool on) { loseReplies_ = on; }

 private:
  // A booking of the functions that take a batch key: with the key of a
  // keyed step as the last field; the fields sent are kept for a repeat.
  // A booking drawn to lose its reply is sent with the server's seam armed:
  // the server commits it and closes the connection instead of answering;
  // the batch sends the record again with the same key, which must answer
  // the first booking and book nothing.
  Answer Book(TCommClient& c, std::int16_t fn, Fields fields) {
    if (!key_.empty()) fields.emplace_back("vc_batch_key", key_);
    lastFields_ = fields;
    if (!loseNext_) return Call(c, fn, fields);
    loseNext_ = false;
    LoseReplyAfterCommit(fn, 1);
    Answer a = Call(c, fn, fields);
    LoseReplyAfterCommit(0, 0);
    if (a.status != -1) return a;  // refused: nothing committed, the reply came
    lost_ = true;
    const std::string before = Fingerprint(db_);
    Answer again = Call(c, fn, fields);
    if (again.status != 0 || again.Get("c_repeated") != "1")
      lostFault_ = "after the lost reply the repeat answered status " + S(again.status) + " repeated '" +
                   again.Get("c_repeated") + "': " + again.text;
    else if (Fingerprint(db_) != before)
      lostFault_ = "after the lost reply the repeat changed the books";
    return again;
  }
  static constexpr std::int16_t kKeyedFunctions[] = {6356, 6306, 6309, 6339};
  Outcome Unkeyed(TCommClient& c, int which) {
    switch (which) {
      case 0: return CashMovement(c);
      case 1: return Freeze(c);
      case 2: return PositionChange(c);
      default: return StockFreeze(c, 0);
    }
  }
  // A new key books as the same call without one would. A booked key sent
  // again books nothing and answers the first serial with "c_repeated" "1",
  // whatever happened to the books since; sent with another function it is
  // refused.
  Outcome Keyed(TCommClient& c) {
    // The daily close forgets the keys of more than 30 days ago.
    const std::int32_t kept = AddDays(today_, -29);
    booked_.erase(std::remove_if(booked_.begin(), booked_.end(), [&](const KeyedBooking& k) { return k.day < kept; }),
                  booked_.end());
    if (!booked_.empty() && Chance(60)) {
      const KeyedBooking& k = booked_[static_cast<std::size_t>(Pick(0, static_cast<int>(booked_.size()) - 1))];
      if (Chance(15)) {
        int other = 0;
        do other = Pick(0, 3);
        while (kKeyedFunctions[other] == k.fn);
        key_ = k.key;
        Outcome o = Unkeyed(c, other);
        key_.clear();
        o.expectRefusal = true;
        o.cashSerials.clear();
        o.freezeSerial = 0;
        return o;
      }
      Outcome o = Done(k.fn, false, Call(c, k.fn, k.fields));
      o.repeat = true;
      if (o.answer.status == 0 && (o.answer.Get("c_repeated") != "1" || o.answer.Get("l_serial_no") != k.serial))
        o.keyFault = "key " + k.key + " of " + S(k.fn) + " answered serial " + o.answer.Get("l_serial_no") +
                     " repeated '" + o.answer.Get("c_repeated") + "', booked as " + k.serial;
      return o;
    }
    const int which = Pick(0, 3);
    key_ = "prop-" + std::to_string(seed_) + "-" + S(++keys_);
    loseNext_ = loseReplies_ && Chance(30);
    Outcome o = Unkeyed(c, which);
    o.lostReply = lost_;
    if (!lostFault_.empty()) o.keyFault = lostFault_;
    loseNext_ = lost_ = false;
    lostFault_.clear();
    if (o.answer.status == 0 && o.fn == kKeyedFunctions[which])
      booked_.push_back({key_, o.fn, lastFields_, o.answer.Get("l_serial_no"), today_});
    key_.clear();
    return o;
  }

  // A transfer between two links as two cash lines in one request (6368):
  // out of one (20311), into the other (20310), both or neither; now and
  // then into an inactive link, which refuses the whole.
  Outcome CashTransfer(TCommClient& c) {
    const Link from = RandomLink(), to = RandomLink();
    if (from.project == 0 || to.project == 0 || (from.project == to.project && from.account == to.account))
      return CashMovement(c);
    const std::string amount = Chance(15) ? FormatFixed(mwdb::RoundMoney(std::max(from.available, 0.0) + 10), 2)
                                          : Money(0.01, std::max(1.0, from.available / 3));
    auto line = [&](const Link& l, std::int64_t flag) {
      return Fields{{"l_project_id", S(l.project)}, {"l_workgroup_id", S(l.account)}, {"l_busin_flag", S(flag)},
                    {"en_occur_balance", amount}, {"vc_remark", "划转"}};
    };
    const std::vector<Fields> rows = {line(from, 20311), line(to, 20310)};
    sent_ = rows.front();
    sent_.insert(sent_.end(), rows.back().begin(), rows.back().end());
    Answer a = SendRows(c, 6368, rows);
    if (calls_) calls_->push_back({&c, 6368, {}, 1001, "demo1001", a.status, a.number, rows});
    Outcome o = Done(6368, !from.active || !to.active || Exceeds(amount, from.available), std::move(a));
    if (o.answer.status == 0) {
      auto& r = o.answer.reply->GetSection(0);
      for (int i = 0; i < r.RowCount(); ++i) o.cashSerials.push_back(r.Value(i, 0).AsInteger());
    }
    return o;
  }

  std::mt19937_64 rng_;
  mwdb::Conn* db_;
  std::int32_t today_ = 0;
  std::vector<std::int32_t> history_;
  std::vector<SentCall>* calls_ = nullptr;
  TCommClient* first_ = nullptr;
  // Keyed bookings made, for their repeats.
  struct KeyedBooking {
    std::string key;
    std::int16_t fn;
    Fields fields;
    std::string serial;
    std::int32_t day;
  };
  std::uint64_t seed_;
  std::int64_t keys_ = 0;
  std::string key_;
  Fields lastFields_;
  bool loseReplies_ = false, loseNext_ = false, lost_ = false;
  std::string lostFault_;
  std::vector<KeyedBooking> booked_;
  Fields sent_;
};

}  // namespace lum::mw::testing
