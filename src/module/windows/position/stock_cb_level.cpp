// The handlers of a level tab of the cost-basis modification window.
#include <QAction>
#include <QLabel>

#include "host/host_context.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "host/securities.h"
#include "host/system_info.h"
#include "module/business/business_calls.h"
#include "module/business/correction_calls.h"
#include "module/refdata/project.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "module/windows/common/echo_layout.h"
#include "module/windows/common/holder_map_sql.h"
#include "module/windows/position/stock_cb_level.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {
namespace {

// The items of a query's rows: the fields of each row joined by "|".
std::vector<std::string> RowItems(const std::string& sql) {
  // Each row becomes one item with its columns in query order joined by "|", e.g. columns A, B, C
  // give "A|B|C". A query error propagates to the caller, which catches Error.
  std::vector<std::string> items;
  auto reply = DirectQuery(sql);
  TUnpackSection& rows = reply->GetSection(0);
  for (int r = 0; r < rows.RowCount(); ++r) {
    std::string item;
    for (int c = 0; c < rows.ColCount(); ++c) item += (c ? "|" : "") + rows.Value(r, c).AsString();
    items.push_back(item);
  }
  return items;
}

}  // namespace

// -------------------------------------------------------------- selection

std::string TCBLevelPage::StockName() const { return GetField(Stock->Text(), 1, '|'); }

// The exchange is kept in stockExchanges_, matched to the Stock items by index, because the items
// carry only code and name; no selection or an index outside that list gives an empty exchange.
std::string TCBLevelPage::ExchangeType() const {
  const int index = Stock->ItemIndex();
  return index >= 0 && index < static_cast<int>(stockExchanges_.size()) ? stockExchanges_[index] : std::string();
}

// An unknown code gives an empty type instead of an error, so the buy/sell and interest checks
// then see an empty type.
std::string TCBLevelPage::StockType() const {
  if (StockCode().empty()) return {};
  try {
    return Context().StockCodes->StockType(StockCode());
  } catch (const Error&) {
    return {};
  }
}

bool TCBLevelPage::FundHolderMode() const { return HolderMode && HolderMode->Mode() == THolderMode::FundHolder; }

// In fund-holder mode the combo shows fund holder ids, which holderMap_ turns into the stock
// holder used for queries and echoes; an empty result is refused by HolderValidate.
std::string TCBLevelPage::ResolvedHolder() const {
  if (!FundHolderMode()) return Holder->GetAsString();
  return holderMap_.Resolve(Holder->GetAsString()).holder;
}

// The key covers every choice the stored figures depend on; ReadStoredValues records it and
// OkClick compares it, so changing date, key, project, security, exchange, buy/sell, holder, seat
// or holder mode after a read requires a fresh read.
std::string TCBLevelPage::SelectionKey() const {
  std::string key = Date->Text() + "|" + Key->GetAsString() + "|" + (Project ? Project->GetAsString() : "") + "|" +
                    Stock->Text() + "|" + ExchangeType() + "|" + BS->GetAsString();
  if (Holder) key += "|" + ResolvedHolder() + "|" + Seat->GetAsString() + "|" + (FundHolderMode() ? "F" : "S");
  return key;
}

std::string TCBLevelPage::NoKeyMessage() const {
  if (level_ == TCBLevel::AssetGroup) return "请选择资产组！";
  if (level_ == TCBLevel::Group || level_ == TCBLevel::Holder) return "请选择资金帐号！";
  return "请选择项目编号！";
}

bool TCBLevelPage::StoredForSelection() const { return stored_ && storedFor_ == SelectionKey(); }

void TCBLevelPage::FillProjects() {
  std::vector<std::string> list;
  Context().Operators->FillOpProjects(list, "|");
  Project->SetItems(list, true);
}

// Project, Year and Holder levels only fill the project combo here; Group also lists the
// operator's accounts in Key, and AssetGroup lists asset groups in Key without touching Project.
void TCBLevelPage::Open(std::int32_t lastInitDate) {
  Date->SetText(std::to_string(lastInitDate));
  std::vector<std::string> list;
  switch (level_) {
    case TCBLevel::Project:
    case TCBLevel::Year:
    case TCBLevel::Holder: FillProjects(); break;
    case TCBLevel::Group:
      FillProjects();
      Context().Operators->FillOpWorkgroups(list, "|");
      Key->SetItems(list);
      break;
    case TCBLevel::AssetGroup:
      Context().Operators->FillOpAssetGroups(Context().OpCode, list, "|");
      Key->SetItems(list);
      break;
  }
}

// ---------------------------------------------------------------- handlers

void TCBLevelPage::DateValidate(QWidget*, bool& Accept) {
  // Only dates before the system's initialisation date are accepted, so the initialisation date
  // itself is refused. An accepted date resets project and key so choices made for another date
  // are dropped.
  const std::int32_t date = Date->GetAsInteger();
  if (date >= Context().SystemInfo->GetInitDate()) {
    ShowErrorBox("只允许调整初始化日之前的数据！");
    Accept = false;
    return;
  }
  if (Project) {
    FillProjects();
    Project->Reset();
  }
  Key->Reset();
}

void TCBLevelPage::ProjectValidate(QWidget*, bool& Accept) {
  // The echo is set before the check, so a refused text still shows. Only the Holder level lists
  // the project's accounts in Key; other levels stop after the check.
  ProjectText->SetCaption(Project->GetAsString2());
  if (Project->ItemIndex() < 0) {
    ShowErrorBox("请选择项目编号！");
    Accept = false;
    return;
  }
  if (level_ != TCBLevel::Holder) return;
  std::vector<std::string> list;
  ProjectargS().FillProjectWorkgroups(Project->GetAsInteger(), list, "|");
  Key->SetItems(list, true);
  Key->Reset();
}

void TCBLevelPage::KeyValidate(QWidget*, bool& Accept) {
  if (Key->ItemIndex() < 0) {
    ShowErrorBox(NoKeyMessage());
    Accept = false;
    return;
  }
  KeyText->SetCaption(Key->GetAsString2());
  // The security list and its exchanges are cleared and rebuilt together so their indexes stay
  // matched; on a query error both stay empty, and Stock is still reset and StockChange run so the
  // buy/sell row follows the empty selection.
  Stock->ClearItems();
  stockExchanges_.clear();
  try {
    const std::int32_t date = Date->GetAsInteger();
    // The list shows code and name; the exchange of each line stays beside it.
    std::vector<std::string> items;
    for (const std::string& row :
         Holder ? RowItems(CBHolderSecurityListSql(Key->GetAsInteger(), date, Project->GetAsInteger()))
                : RowItems(CBSecurityListSql(level_, Key->GetAsInteger(), date, Context().OpCode))) {
      // Only code and name are shown; the third column is kept as the exchange of that line.
      items.push_back(GetField(row, 0, '|') + "|" + GetField(row, 1, '|'));
      stockExchanges_.push_back(GetField(row, 2, '|'));
    }
    Stock->SetItems(items, true);
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
  Stock->Reset();
  StockChange(Stock);
}

void TCBLevelPage::StockChange(QWidget*) {
  StockText->SetCaption(StockCode() + " " + StockName());
  // The buy/sell row is shown with "1" selected only for types NeedsBuySell accepts; otherwise ""
  // is selected and the row hidden.
  const bool withBs = NeedsBuySell(StockType());
  BS->SelectValue(withBs ? "1" : "");
  BSText->SetCaption(BS->GetAsString2());
  for (QWidget* w : std::initializer_list<QWidget*>{BSLeftLabel, BSLabel, BS, BSText}) w->setVisible(withBs);
}

void TCBLevelPage::StockValidate(QWidget*, bool& Accept) {
  StockText->SetCaption(StockCode() + " " + StockName());
  if (Stock->ItemIndex() < 0) {
    ShowErrorBox("请选择需要调整的证券！");
    Accept = false;
    return;
  }
  // A newly accepted security blanks the stored amount and zeroes the other stored figures, and
  // enables the two interest inputs only for types with interest fields.
  Stored[kCBAmount]->SetCaption({});
  for (TCBFigure f : {kCBUntransfered, kCBTransfered, kCBInterestUntransfered, kCBProfit, kCBInterestProfit})
    Stored[f]->SetCaption("0");
  const bool interest = HasInterestFields(StockType());
  Figures[kCBInterestUntransfered]->setEnabled(interest);
  Figures[kCBInterestProfit]->setEnabled(interest);
  // Without a holder level the stored values are read at once; at the Holder level the read waits
  // for holder and seat.
  if (!Holder) {
    ReadStoredValues();
    Figures[kCBUntransfered]->Reset();
    return;
  }
  Holder->ClearItems();
  std::vector<std::string> holders;
  try {
    holders = RowItems(CBHolderListSql(Key->GetAsInteger(), Date->GetAsInteger(), Project->GetAsInteger(), StockCode()));
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
  // For fund securities the holder combo is filled from the holder map in the current mode;
  // otherwise from the queried stock holders.
  if (IsFundSecurity(StockType())) {
    HolderMode->SetMode(THolderMode::FundHolder);
    LoadHolderMap();
    FillHolderFromMap();
  } else {
    HolderMode->SetMode(THolderMode::StockHolder);
    Holder->SetItems(holders, true);
  }
  Holder->Reset();
}

void TCBLevelPage::BSChange(QWidget*) { BSText->SetCaption(BS->GetAsString2()); }

void TCBLevelPage::BSValidate(QWidget* Sender, bool& Accept) {
  BSChange(Sender);
  // A failed read refuses the buy/sell choice, keeping the user on it until figures for that
  // direction are read.
  if (!ReadStoredValues()) Accept = false;
}

// The map is rebuilt for each fund security from project, account, exchange and code; on a query
// error it stays empty.
void TCBLevelPage::LoadHolderMap() {
  holderMap_.Clear();
  try {
    auto reply = DirectQuery(HolderMapSql(Project->GetAsInteger(), Key->GetAsInteger(), ExchangeType(), StockCode()));
    TUnpackSection& rows = reply->GetSection(0);
    for (rows.First(); !rows.Eof(); rows.Next())
      holderMap_.Add(rows.FieldByName("vc_stockholder_id").AsString(), rows.FieldByName("vc_fundholder_id").AsString(),
                     rows.FieldByName("vc_bind_seat").AsString());
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
}

void TCBLevelPage::FillHolderFromMap() {
  Holder->SetItems(holderMap_.Values(HolderMode->Mode()), true);
}

void TCBLevelPage::HolderValidate(QWidget*, bool& Accept) {
  // The resolved holder is echoed even when refused. The seat list is queried for the resolved
  // stock holder and emptied on error.
  const std::string holder = ResolvedHolder();
  HolderText->SetCaption(holder);
  if (Holder->ItemIndex() < 0) {
    ShowErrorBox("请选择股东帐号！");
    Accept = false;
    return;
  }
  if (holder.empty()) {
    ShowErrorBox("此股东不存在基金帐号，请选择股东帐号！");
    Accept = false;
    return;
  }
  try {
    Seat->SetItems(RowItems(CBHolderSeatListSql(Key->GetAsInteger(), Date->GetAsInteger(), Project->GetAsInteger(),
                                                StockCode(), holder)),
                   true);
  } catch (const Error& e) {
    Seat->ClearItems();
    ShowErrorBox(e.what());
  }
  Seat->Reset();
}

void TCBLevelPage::SeatValidate(QWidget*, bool& Accept) {
  if (Seat->ItemIndex() < 0) {
    ShowErrorBox("请选择席位编号！");
    Accept = false;
    return;
  }
  SeatText->SetCaption(Seat->GetAsString());
  // Reading the stored values after the seat completes the Holder level's selection; a failed read
  // does not refuse the seat.
  ReadStoredValues();
}

void TCBLevelPage::sbtnStockholderClick() { HolderMode->Popup(); }

void TCBLevelPage::pmStockholderPopup() { HolderMode->CheckCurrent(); }

// Switching mode relabels and checks the item, then refills the holders from the map in the new
// mode and resets the holder choice.
void TCBLevelPage::mniStockholderClick(QAction* Sender) {
  HolderMode->Label->setText(Sender->text());
  Sender->setChecked(true);
  FillHolderFromMap();
  Holder->Reset();
}

void TCBLevelPage::UpdatePrice() {
  // Price is cost over amount at three decimals, e.g. cost 1500 and amount 1000 give 1.500; an
  // unparsable text counts as 0, and an amount of 0 shows "0".
  const double cost = CBFigureValue(kCBUntransfered, Figures[kCBUntransfered]->Text()).value_or(0);
  const double amount = CBFigureValue(kCBAmount, Figures[kCBAmount]->Text()).value_or(0);
  Price->SetCaption(amount == 0 ? "0" : FloatAsComma(cost / amount, 3));
}

void TCBLevelPage::AmountOrCostValidate(QWidget* Sender, bool&) {
  UpdatePrice();
  // Below AssetGroup level amount or cost resets interest and profit; at AssetGroup the amount
  // resets cost and profit, while cost resets interest profit and profit.
  if (level_ != TCBLevel::AssetGroup) {
    Figures[kCBInterestUntransfered]->Reset();
    Figures[kCBProfit]->Reset();
  } else if (Sender == Figures[kCBAmount]) {
    Figures[kCBUntransfered]->Reset();
    Figures[kCBProfit]->Reset();
  } else {
    Figures[kCBInterestProfit]->Reset();
    Figures[kCBProfit]->Reset();
  }
}

void TCBLevelPage::InterestValidate(QWidget*, bool&) { Figures[kCBProfit]->Reset(); }

void TCBLevelPage::ProfitValidate(QWidget*, bool&) { Figures[kCBInterestProfit]->Reset(); }

// ------------------------------------------------------------ stored values

void TCBLevelPage::ShowStored(const TCBFigures& figures, const std::array<std::string, kCBFigureCount>& texts) {
  // Stored captions show numbers with separators at two decimals, except the three new-issue
  // figures whose raw texts are shown; each input starts from the stored text. Price is refreshed
  // only when the stored amount is nonzero.
  for (int f = 0; f < kCBFigureCount; ++f) {
    const bool newIssue = f == kCBNewAmount || f == kCBNewCost || f == kCBNewProfit;
    Stored[f]->SetCaption(newIssue ? texts[f] : FloatAsComma(figures[f], 2));
    Figures[f]->SetText(texts[f]);
  }
  if (figures[kCBAmount] != 0) Price->SetCaption(FloatAsComma(figures[kCBUntransfered] / figures[kCBAmount], 3));
}

bool TCBLevelPage::ReadStoredValues() {
  // The recorded read is cleared first, so after a failed read OkClick refuses until a read
  // succeeds.
  stored_.reset();
  storedFor_.clear();
  if (Key->ItemIndex() < 0 || (Project && Project->ItemIndex() < 0)) {
    ShowErrorBox(NoKeyMessage());
    return false;
  }
  if (Stock->ItemIndex() < 0) {
    ShowErrorBox("请选择证券代码！");
    return false;
  }
  try {
    const bool withBs = NeedsBuySell(StockType());
    const std::int32_t date = Date->GetAsInteger();
    const std::string sql =
        Holder ? CBHolderStoredValuesSql(Key->GetAsInteger(), StockCode(), Project->GetAsInteger(), date,
                                         Seat->GetAsString(), ResolvedHolder(), withBs, BS->GetAsString())
               : CBStoredValuesSql(level_, Key->GetAsInteger(), StockCode(), date, withBs, BS->GetAsString(),
                                   Context().OpCode);
    auto reply = DirectQuery(sql);
    TUnpackSection& rows = reply->GetSection(0);
    // The reply must have exactly one row, and every column must parse as a number, an empty
    // column counting as "0"; otherwise the level's read message is shown.
    if (rows.RowCount() != 1) throw Error(CBReadMessage(level_));
    rows.First();
    TCBFigures figures{};
    std::array<std::string, kCBFigureCount> texts;
    for (int f = 0; f < kCBFigureCount; ++f) {
      texts[f] = rows.FieldByName(CBColumn(static_cast<TCBFigure>(f))).AsString();
      if (texts[f].empty()) texts[f] = "0";
      const auto value = ParseDouble(texts[f]);
      if (!value) throw Error(CBReadMessage(level_));
      figures[f] = *value;
    }
    ShowStored(figures, texts);
    stored_ = figures;
    storedFor_ = SelectionKey();
    return true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

// ------------------------------------------------------------ confirmation

bool TCBLevelPage::SendCorrection(const TCBCorrection& c, std::int32_t date, const std::string& exchange,
                                  const std::string& code, const std::string& bs, const THolderSeat& holderSeat) {
  // Each level maps to its own adjust call; Group and Holder also send the project, and Holder the
  // holder and seat from holderSeat.
  switch (level_) {
    case TCBLevel::Project:
      return AdjustProjectStock(date, Key->GetAsInteger(), exchange, code, c.flag, c.balance, "", c.amount, bs);
    case TCBLevel::Group:
      return AdjustGroupStock(date, Project->GetAsInteger(), Key->GetAsInteger(), exchange, code, c.flag, c.balance,
                              "", c.amount, bs);
    case TCBLevel::Holder:
      return AdjustHolderStock(date, Project->GetAsInteger(), Key->GetAsInteger(), exchange, code, holderSeat.holder,
                               holderSeat.seat, c.flag, c.balance, "", c.amount, bs);
    case TCBLevel::Year:
      return AdjustProjectYearStock(date, Key->GetAsInteger(), exchange, code, c.flag, c.balance, "", c.amount, bs);
    case TCBLevel::AssetGroup:
      return AdjustAssetGroupStock(date, Key->GetAsInteger(), exchange, code, c.flag, c.balance, "", c.amount, bs);
  }
  return false;
}

void TCBLevelPage::OkClick(QWidget*) {
  // Confirmation needs a read that matches the current selection; then every input must parse,
  // focus going to the first invalid one, and CBTargetRefusal compares the target with the stored
  // figures.
  if (!StoredForSelection()) {
    ShowErrorBox(CBReadMessage(level_));
    return;
  }
  TCBFigures target{};
  for (int f = 0; f < kCBFigureCount; ++f) {
    const auto value = CBFigureValue(static_cast<TCBFigure>(f), Figures[f]->Text());
    if (!value) {
      ShowErrorBox("输入有误，存在无效数字，请检查！");
      Figures[f]->setFocus(Qt::OtherFocusReason);
      return;
    }
    target[f] = *value;
  }
  if (const auto refusal = CBTargetRefusal(*stored_, target)) {
    ShowErrorBox(refusal->message);
    Figures[refusal->figure]->setFocus(Qt::OtherFocusReason);
    return;
  }
  TCBQuestion q;
  // At the Holder level the question names project and account; at the other levels only the key.
  q.keyText = (Holder ? Project : Key)->GetAsString2();
  q.accountText = Holder ? Key->GetAsString2() : std::string();
  q.code = StockCode();
  q.amount = Figures[kCBAmount]->Text();
  q.untransfered = Figures[kCBUntransfered]->Text();
  q.interest = Figures[kCBInterestUntransfered]->Text();
  q.profit = Figures[kCBProfit]->Text();
  q.interestProfit = Figures[kCBInterestProfit]->Text();
  if (!AskOkCancel(CBQuestionText(level_, q))) return;

  THolderSeat holderSeat;
  // holderSeat stays default except at the Holder level, where fund mode resolves it from the map
  // and stock mode takes the chosen holder and seat.
  if (Holder)
    holderSeat = FundHolderMode() ? holderMap_.Resolve(Holder->GetAsString())
                                  : THolderSeat{Holder->GetAsString(), Seat->GetAsString()};
  const std::int32_t date = Date->GetAsInteger();
  const std::string exchange = ExchangeType(), code = StockCode(), bs = BS->GetAsString();
  bool done = true;
  // Corrections are sent in order and stop at the first failure; corrections sent before it are
  // not undone.
  for (const TCBCorrection& c : CBCorrections(*stored_, target)) {
    if (!SendCorrection(c, date, exchange, code, bs, holderSeat)) {
      done = false;
      break;
    }
  }
  if (done) ShowInfoBox("调整成功！");
  // The stored values are read again whether or not every correction went through; Stock is reset
  // only on full success.
  ReadStoredValues();
  if (!done) return;
  Stock->Reset();
  Figures[kCBUntransfered]->setFocus(Qt::OtherFocusReason);
}

}  // namespace lum
