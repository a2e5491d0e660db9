/*
 * Runs the batch instruction files: each record is checked, booked through the matching business
 * call under a SHA-256 key of its contents, and on success marked "1" in RETCODE. Run drives the
 * table cursor and hands each record to Record, which filters and counts it, builds the key and
 * dispatches by kind to one of four senders. The senders read fields through Text, Float and
 * AccountAndProject and pass the key in a TBatchKey so the business call can report a booking made
 * before. Errors, questions and progress go to the caller's TBatchDialog and TBatchProgress. The
 * loop shares counts_ and stop_ across these calls.
 */
#include "module/batch/batch_records.h"

#include <QCryptographicHash>
#include <QByteArray>
#include <cmath>
#include <limits>

#include "host/host_context.h"
#include "host/securities.h"
#include "sqltexts/sql_text.h"
#include "module/business/business_calls.h"
#include "module/business/stock_freeze_calls.h"
#include "module/refdata/entrust.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "protocol/error.h"
#include "protocol/number.h"
#include "sqltexts/common_texts.h"

namespace lum {
namespace {

// Strips only spaces, not tabs; an all-space text gives an empty string.
std::string TrimLeft(const std::string& s) {
  const std::size_t p = s.find_first_not_of(' ');
  return p == std::string::npos ? std::string() : s.substr(p);
}

std::string Trim(const std::string& s) {
  std::string t = TrimLeft(s);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// ASCII case-insensitive byte comparison, so "RetCode" matches "RETCODE"; different lengths never
// match.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The value of an integer text; nullopt for anything else.
std::optional<std::int64_t> IntegerOf(const std::string& text) { return ParseInteger(Trim(text)); }

// A first (or last) integer column of a query's rows; 0 without a row.
std::int32_t QueryId(const std::string& sql, const char* column, bool lastRow) {
  // The column is found by name ignoring case; a reply with rows but no such column also gives 0.
  auto reply = DirectQuery(sql);
  TUnpackSection& s = reply->GetSection(0);
  if (s.RowCount() == 0) return 0;
  for (int c = 0; c < s.ColCount(); ++c)
    if (SameName(s.FieldName(c), column))
      return static_cast<std::int32_t>(s.Value(lastRow ? s.RowCount() - 1 : 0, c).AsInteger());
  return 0;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// QByteArray::toHex yields lowercase hex, 64 characters for SHA-256.
std::string Sha256Hex(const std::string& data) {
  const QByteArray digest = QCryptographicHash::hash(QByteArray(data.data(), static_cast<qsizetype>(data.size())),
                                                     QCryptographicHash::Sha256);
  return digest.toHex().toStdString();
}

// The question asked after a failed record, one per kind, chosen in Record.
const char* kQuestionFreezeStock = "您是否继续冻结解冻？";
const char* kQuestionFreezeCash = "您是否继续帐号资金批量冻结解冻？";
const char* kQuestionAdjustStock = "您是否继续冲正？";
const char* kQuestionAdjustCash = "您是否继续资金冲正？";

}  // namespace

std::int32_t BatchMenu(TBatchKind kind) {
  return kind == TBatchKind::FreezeStock || kind == TBatchKind::FreezeCash ? 275 : 274;
}

const std::string& BatchFileWarning(TBatchKind kind) {
  static const std::string warnings[] = {"批量项目股票冻结解冻数据文件不正确！", "批量资金冻结解冻数据文件不正确！",
                                         "批量项目股票红冲蓝补数据文件不正确！", "批量资金红冲蓝补数据文件不正确！"};
  // Indexed by the enum's value, so this array's order must follow TBatchKind's: FreezeStock,
  // FreezeCash, AdjustStock, AdjustCash.
  return warnings[static_cast<int>(kind)];
}

const std::vector<std::string>& BatchFields(TBatchKind kind) {
  static const std::vector<std::string> freezeStock = {"amount", "businFlag", "workgroup", "project", "holder",
                                                       "seat", "stockcode", "dqr", "remark", "RETCODE"};
  static const std::vector<std::string> freezeCash = {"occurbala", "businflag", "dqr", "remark",
                                                      "workgroup", "project", "RETCODE"};
  static const std::vector<std::string> adjustStock = {"amount", "businflag", "profit", "cost", "workgroup",
                                                       "project", "holder", "stockcode", "seat", "remark",
                                                       "lxcost", "lxprofit", "RETCODE"};
  static const std::vector<std::string> adjustCash = {"occurbala", "businflag", "remark", "workgroup", "project",
                                                      "RETCODE"};
  // AdjustCash breaks out to the return below, so every enum value returns a list.
  switch (kind) {
    case TBatchKind::FreezeStock: return freezeStock;
    case TBatchKind::FreezeCash: return freezeCash;
    case TBatchKind::AdjustStock: return adjustStock;
    case TBatchKind::AdjustCash: break;
  }
  return adjustCash;
}

bool HasBatchFields(TLumDBFx& table, TBatchKind kind) {
  for (const auto& name : BatchFields(kind)) {
    bool found = false;
    // Each listed name must match some field; fields the table has beyond the list are allowed.
    for (int i = 0; i < table.FieldCount() && !found; ++i) found = SameName(table.Field(i).Name(), name);
    if (!found) return false;
  }
  return true;
}

std::string BatchRecordKey(std::int32_t menu, int tab, TLumDBFx& table) {
  // The 0x1f separators keep the prefix parts apart, so menu 27 with tab 41 cannot produce the
  // same bytes as menu 274 with tab 1.
  std::string data = std::to_string(menu) + '\x1f' + std::to_string(tab) + '\x1f' + BaseName(table.FileName()) +
                     '\x1f' + std::to_string(table.RecNo()) + '\x1f';
  for (int i = 0; i < table.FieldCount(); ++i) {
    TLumDBFx::TField& f = table.Field(i);
    // RETCODE is left out because Mark rewrites it; including it would change the key after the
    // first run and let a rerun book the record again.
    if (SameName(f.Name(), "RETCODE")) continue;
    data += f.RawBytes();
  }
  return Sha256Hex(data);
}

std::string SheetRowKey(std::int32_t menu, const std::string& path, const std::vector<std::string>& cells,
                        int occurrence) {
  std::string data = std::to_string(menu) + '\x1f' + BaseName(path) + '\x1f';
  // Each cell is prefixed with its length, so cells "ab","c" give "2:ab 1:c" and "a","bc" give
  // "1:a 2:bc"; a separator alone would not tell them apart if a cell held it.
  for (const auto& cell : cells) data += std::to_string(cell.size()) + ':' + cell + '\x1f';
  return Sha256Hex(data + std::to_string(occurrence));
}

std::string HolderWorkgroupSql(const std::string& holder) { return HolderWorkgroupQuery(holder); }

std::int32_t HolderWorkgroup(const std::string& holder) {
  return QueryId(HolderWorkgroupSql(holder), "l_workgroup_id", false);
}

std::string AccountProjectSql(std::int32_t account, bool quoted) { return AccountProjectQuery(account, quoted); }

std::int32_t AccountProject(std::int32_t account, bool quoted, bool lastRow) {
  return QueryId(AccountProjectSql(account, quoted), "l_project_id", lastRow);
}

std::int32_t CashAdjustFlag(const std::string& businflag) {
  static const std::int32_t flags[] = {20300, 20301, 20304, 20305, 20306, 20310, 20311, 20312, 20313};
  const auto v = IntegerOf(businflag);
  // Trimmed text "3" gives index 3, 20305; "9", "-1", "" or "x" give kNoCashFlag.
  if (!v || *v < 0 || *v > 8) return kNoCashFlag;
  return flags[*v];
}

bool AdjustFigures(const std::string& businflag, std::int64_t amount, double cost, double profit,
                   TAdjustFigures& out) {
  const std::string flag = Trim(businflag);
  // Example: flag "2", amount 5, cost 10.5, profit -3 gives {-5, -10.5, -3}; flag "1", amount -5,
  // cost -10.5, profit -3 gives {5, 10.5, 3}.
  const std::int64_t a = amount < 0 ? -amount : amount;
  if (flag == "2") {
    out = {-a, -std::fabs(cost), profit};
    return true;
  }
  if (flag == "1") {
    out = {a, std::fabs(cost), std::fabs(profit)};
    return true;
  }
  return false;
}

std::string BatchSummary(const TBatchCounts& c, const std::string& sep) {
  std::string text = "共有" + std::to_string(c.total) + "笔" + sep + "处理" + std::to_string(c.processed) + "笔" + sep +
                     "成功" + std::to_string(c.succeeded) + "笔";
  if (c.deleted > 0) text += sep + "跳过已删除" + std::to_string(c.deleted) + "笔";
  if (c.repeated > 0) text += sep + "此前已记账" + std::to_string(c.repeated) + "笔";
  return text;
}

std::int64_t UnbookedRecords(TLumDBFx& table) {
  std::int64_t unbooked = 0;
  // Walks the whole table, so the cursor ends past the last record.
  for (table.First(); !table.Eof(); table.Next())
    if (!table.Deleted() && Trim(table.FieldByName("retcode").AsString()) != "1") ++unbooked;
  return unbooked;
}

// ------------------------------------------------------------------ the loop

TBatchRecordLoop::TBatchRecordLoop(TBatchKind kind, std::int32_t menu, TLumDBFx& table, TBatchDialog& dialog,
                                   TBatchProgress* progress)
    : kind_(kind), menu_(menu), table_(table), dialog_(dialog), progress_(progress) {}

int TBatchRecordLoop::Tab() const {
  return kind_ == TBatchKind::FreezeStock || kind_ == TBatchKind::AdjustStock ? 1 : 2;
}

TBatchCounts TBatchRecordLoop::Run() {
  // Counts are reset so that one loop object can run again from zero.
  counts_ = {};
  counts_.total = table_.RecordCount();
  std::int64_t position = 0, shown = 0;
  // Repainting the bar after every record would cost more than reading and
  // marking the record; the bar moves on a clock instead.
  auto nextShow = std::chrono::steady_clock::now();
  try {
    table_.First();
    while (!table_.Eof() && !stop_) {
      // Position counts every record read, deleted ones included, so it runs to total.
      if (Record() == TOutcome::Deleted) ++counts_.deleted;
      ++position;
      if (progress_ && std::chrono::steady_clock::now() >= nextShow) {
        progress_->Position(shown = position);
        nextShow = std::chrono::steady_clock::now() + kProgressInterval;
      }
      if (progress_ && !progress_->Pump()) stop_ = true;
      // On a stop the table stays on the record just handled instead of moving past it.
      if (!stop_) table_.Next();
    }
  } catch (const Error& e) {
    // A record that cannot be read (its lock refused) ends the run.
    dialog_.Error(e.what());
  }
  // Sends the final position when the clock held the last update back.
  if (progress_ && shown != position) progress_->Position(position);
  // Stock freezes separate summary lines with CR LF, the other kinds with CR alone.
  const char* sep = kind_ == TBatchKind::FreezeStock ? "\r\n" : "\r";
  std::string summary = BatchSummary(counts_, sep);
  if (const std::string note = progress_ ? progress_->ClosingNote() : std::string(); !note.empty())
    summary += sep + note;
  dialog_.Summary(summary);
  return counts_;
}

TBatchRecordLoop::TOutcome TBatchRecordLoop::Record() {
  // Deleted records are counted by Run, not as processed.
  if (table_.Deleted()) return TOutcome::Deleted;
  const bool stock = kind_ == TBatchKind::FreezeStock || kind_ == TBatchKind::AdjustStock;
  const char* question = kind_ == TBatchKind::FreezeStock  ? kQuestionFreezeStock
                         : kind_ == TBatchKind::FreezeCash ? kQuestionFreezeCash
                         : kind_ == TBatchKind::AdjustStock ? kQuestionAdjustStock
                                                            : kQuestionAdjustCash;
  try {
    // A record already marked "1" is skipped without counting it as processed, so a rerun only
    // processes what is left.
    if (Trim(table_.FieldByName("retcode").AsString()) == "1") return TOutcome::Skipped;
    if (stock) {
      if (table_.FieldByName("amount").AsInteger() <= 0) return TOutcome::Skipped;
    } else if (!(Float("occurbala") > 0)) {
      return TOutcome::Skipped;
    }
  } catch (const Error& e) {
    // A record whose fields cannot be read still counts as processed and failed, and the user
    // decides whether the run goes on.
    ++counts_.processed;
    dialog_.Error(e.what());
    if (!dialog_.Continue(question)) stop_ = true;
    return TOutcome::Failed;
  }
  ++counts_.processed;
  TSent sent;
  try {
    // The key is built before the flag checks so any field read error surfaces in the catch below.
    const std::string key = BatchRecordKey(menu_, Tab(), table_);
    switch (kind_) {
      case TBatchKind::FreezeStock: {
        const auto flag = IntegerOf(table_.FieldByName("businFlag").AsString());
        // Freezes accept only 1 or 2; the sender later dereferences the flag relying on this
        // check.
        if (!flag || (*flag != 1 && *flag != 2)) {
          if (!dialog_.Continue("股票冻结解冻方向不正确，您是否继续冻结解冻？")) stop_ = true;
          return TOutcome::Invalid;
        }
        sent = FreezeStock(key);
        break;
      }
      case TBatchKind::FreezeCash: {
        const auto flag = IntegerOf(table_.FieldByName("businflag").AsString());
        if (!flag || (*flag != 1 && *flag != 2)) {
          if (!dialog_.Continue("业务标志不正确，您是否继续帐号资金批量冻结解冻？")) stop_ = true;
          return TOutcome::Invalid;
        }
        sent = FreezeCash(key);
        break;
      }
      case TBatchKind::AdjustStock: {
        TAdjustFigures figures;
        // Called with zero figures only to test the flag; corrections with a bad flag are dropped
        // silently, without a question.
        if (!AdjustFigures(table_.FieldByName("businflag").AsString(), 0, 0, 0, figures)) return TOutcome::NotSent;
        sent = AdjustStock(key);
        break;
      }
      case TBatchKind::AdjustCash:
        if (CashAdjustFlag(table_.FieldByName("businflag").AsString()) == kNoCashFlag) return TOutcome::NotSent;
        sent = AdjustCash(key);
        break;
    }
  } catch (const Error& e) {
    dialog_.Error(e.what());
    // A thrown error and a business call returning false both end here and ask the kind's
    // question.
    sent.ok = false;
  }
  if (!sent.ok) {
    if (!dialog_.Continue(question)) stop_ = true;
    return TOutcome::Failed;
  }
  ++counts_.succeeded;
  // A booking the business call reports as done earlier still counts as succeeded and gets its
  // mark.
  if (sent.repeated) ++counts_.repeated;
  // A record booked but not marked would be retried on a later run, so the loop stops rather than
  // go on.
  if (!Mark()) stop_ = true;
  return TOutcome::Sent;
}

bool TBatchRecordLoop::Mark() {
  try {
    table_.Edit();
    table_.FieldByName("RETCODE").SetAsString("1");
    table_.Post();
    return true;
  } catch (const Error& e) {
    // The message carries the record number because the booking already happened and only the mark
    // is missing.
    dialog_.Error("第" + std::to_string(table_.RecNo()) + "条记录已处理成功，但回写RETCODE失败：" + e.what());
    return false;
  }
}

std::string TBatchRecordLoop::Text(const char* field) {
  std::string text = TrimLeft(table_.FieldByName(field).AsString());
  // The two-argument constructor is needed: a plain literal would end at its first NUL byte and
  // search for nothing.
  if (text.find_first_of(std::string("\x00\x01", 2)) != std::string::npos)
    throw Error(std::string("字段") + field + "含有无效字符");
  return text;
}

double TBatchRecordLoop::Float(const char* field) { return table_.FieldByName(field).AsFloat(); }

void TBatchRecordLoop::AccountAndProject(std::int32_t& account, std::int32_t& project) {
  // Trailing and leading spaces are ignored when deciding whether both ids were given.
  const std::string workgroup = Trim(table_.FieldByName("workgroup").AsString());
  const std::string projectText = Trim(table_.FieldByName("project").AsString());
  if (!workgroup.empty() && !projectText.empty()) {
    account = static_cast<std::int32_t>(table_.FieldByName("workgroup").AsInteger());
    project = static_cast<std::int32_t>(table_.FieldByName("project").AsInteger());
  } else {
    const std::string holder = Text("holder");
    const bool adjust = kind_ == TBatchKind::AdjustStock;
    try {
      account = HolderWorkgroup(holder);
      // A correction quotes the id and takes the last row, a freeze splices it bare and takes the
      // first; no account means no project query.
      project = account == 0 ? 0 : AccountProject(account, adjust, adjust);
    } catch (const Error& e) {
      throw Error(std::string("取账号信息出错：") + e.what());
    }
  }
  // This also rejects ids given explicitly as 0, not only failed lookups.
  if (account == 0 || project == 0)
    throw Error("取账号信息出错：股东帐号[" + Text("holder") + "]找不到资金帐号或项目");
}

namespace {

std::int32_t Quantity(std::int64_t v) {
  // The range is symmetric, so -2147483648 is rejected as well as 3000000000.
  if (v > std::numeric_limits<std::int32_t>::max() || v < -std::numeric_limits<std::int32_t>::max())
    throw Error("数量[" + std::to_string(v) + "]超出范围");
  return static_cast<std::int32_t>(v);
}

}  // namespace

TBatchRecordLoop::TSent TBatchRecordLoop::FreezeStock(const std::string& key) {
  StockFreezeRequest r;
  // Record has already checked that businFlag parses as 1 or 2.
  r.operate = static_cast<std::int32_t>(*IntegerOf(table_.FieldByName("businFlag").AsString()));
  AccountAndProject(r.workgroup, r.project);
  r.code = Text("stockcode");
  // The exchange is looked up from the stock code.
  r.exchange = Context().StockCodes->StockExchange(r.code);
  r.holder = Text("holder");
  r.seat = Text("seat");
  r.amount = Quantity(table_.FieldByName("amount").AsInteger());
  r.endDate = static_cast<std::int32_t>(table_.FieldByName("dqr").AsInteger());
  r.summary = Text("remark");
  TBatchKey batch{key};
  TSent sent;
  sent.ok = FreezeProjectStock(r, "项目股票冻结解冻出错！\r\n", nullptr, &batch);
  sent.repeated = batch.repeated;
  return sent;
}

TBatchRecordLoop::TSent TBatchRecordLoop::FreezeCash(const std::string& key) {
  const double amount = Float("occurbala");
  const auto flag = IntegerOf(table_.FieldByName("businflag").AsString());
  const auto expiry = static_cast<std::int32_t>(table_.FieldByName("dqr").AsInteger());
  const std::string remark = Text("remark");
  // Cash freezes take account and project from their fields only, never through a holder.
  const auto account = static_cast<std::int32_t>(table_.FieldByName("workgroup").AsInteger());
  const auto project = static_cast<std::int32_t>(table_.FieldByName("project").AsInteger());
  TBatchKey batch{key};
  TSent sent;
  // Flag 1 books code 20400, flag 2 books 20402.
  sent.ok = BailFreeze(project, account, *flag == 1 ? 20400 : 20402, expiry, remark, amount, &batch);
  sent.repeated = batch.repeated;
  return sent;
}

TBatchRecordLoop::TSent TBatchRecordLoop::AdjustStock(const std::string& key) {
  TAdjustFigures f;
  // The return value is not checked here because Record already refused a flag other than "1" or
  // "2".
  AdjustFigures(table_.FieldByName("businflag").AsString(), Quantity(table_.FieldByName("amount").AsInteger()),
                Float("cost"), Float("profit"), f);
  std::int32_t account = 0, project = 0;
  AccountAndProject(account, project);
  bool hasTrade = false;
  // istrade is optional, so its presence is tested by scanning names before reading it.
  for (int i = 0; i < table_.FieldCount() && !hasTrade; ++i) hasTrade = SameName(table_.Field(i).Name(), "istrade");
  std::string listed = "1";
  if (hasTrade) {
    try {
      // A blank istrade means listed "1", any text means "0"; a missing or unreadable field also
      // gives "1".
      listed = TrimLeft(table_.FieldByName("istrade").AsString()).empty() ? "1" : "0";
    } catch (const Error&) {
      listed = "1";
    }
  }
  const std::string holder = Text("holder");
  const std::string code = Text("stockcode");
  const std::string exchange = Context().StockCodes->StockExchange(code);
  const std::string seat = Text("seat");
  const std::string remark = Text("remark");
  const double invest = Float("lxcost"), investProfit = Float("lxprofit");
  TBatchKey batch{key};
  std::string serial;
  TSent sent;
  sent.ok = ModifyGroupStock(project, account, holder, code, exchange, seat, listed, static_cast<double>(f.amount),
                             f.money, f.profit, remark, invest, investProfit, U'\0', serial, &batch);
  sent.repeated = batch.repeated;
  return sent;
}

TBatchRecordLoop::TSent TBatchRecordLoop::AdjustCash(const std::string& key) {
  const double amount = Float("occurbala");
  const std::int32_t flag = CashAdjustFlag(table_.FieldByName("businflag").AsString());
  const std::string remark = Text("remark");
  const auto account = static_cast<std::int32_t>(table_.FieldByName("workgroup").AsInteger());
  const auto project = static_cast<std::int32_t>(table_.FieldByName("project").AsInteger());
  // llround turns 12.34 * 100, stored as 1233.999..., into 1234 cents, which are then scaled by
  // kCurrencyScale / 100 into currency units.
  const auto cents = static_cast<TCurrency>(std::llround(RoundDecimal(amount, 2) * 100)) * (kCurrencyScale / 100);
  TBatchKey batch{key};
  TSent sent;
  // Cash corrections are booked on the current business date, with the flag mapped by
  // CashAdjustFlag.
  sent.ok = BookCashMovement(project, account, "", remark, flag, GetBusinDate(), cents, 1, &batch);
  sent.repeated = batch.repeated;
  return sent;
}

}  // namespace lum
