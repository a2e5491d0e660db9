/*
 * Builds and drives the first-buy-date tabs: a TFirstBuyPage for either a project or a fund
 * account, and a TInitBuyDayPage that resets the dates from a start day. Each constructor creates
 * its combos, date edit, echo texts and buttons, lays them out through TEchoRows and AddButtons,
 * and binds the handlers to the controls' OnChange, OnValidate and OnClick. Choosing the owner
 * lists its securities, choosing an exchange narrows that list and clears the date, choosing a
 * security reads its date, and Ok writes the date back. The owner combo is Group on the account
 * page and Project on the project page, so the same handlers serve both tabs.
 */
#include "module/windows/position/stock_cb_first_buy.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "host/host_context.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "host/securities.h"
#include "module/business/correction_calls.h"
#include "module/server/host_context.h"
#include "module/windows/common/echo_layout.h"
#include "module/windows/position/stock_cb_rules.h"

namespace lum {
namespace {

// The object name passed in is the only thing that tells the two tabs' otherwise identical combos
// apart.
TLumComboBox* NewCombo(QWidget* owner, const char* caption, const char* name) {
  auto* box = new TLumComboBox(owner);
  box->SetCaption(caption);
  box->SetValueWidth(60);
  box->setMinimumWidth(220);
  box->setObjectName(QLatin1String(name));
  return box;
}

// Echo texts start empty and bordered; the handlers set their captions later.
TLumStaticText* NewEcho(QWidget* owner, const char* name) {
  auto* text = new TLumStaticText({}, owner);
  text->SetBorder(true);
  text->setMinimumWidth(150);
  text->setObjectName(QLatin1String(name));
  return text;
}

// A date edit of at most 8 bytes (its messages are the window's own).
TLumEdit* NewDateEdit(QWidget* owner, const char* name) {
  auto* edit = new TLumEdit(owner);
  edit->SetCaption("首次买入日期");
  edit->SetMaxLength(8);
  edit->setObjectName(QLatin1String(name));
  return edit;
}

// The QVBoxLayout built with owner becomes the owner's layout, so no pointer to it is kept; the
// stretch keeps the buttons at the bottom right under the grid.
void AddButtons(QWidget* owner, QGridLayout* grid, TLumBitBtn* ok, TLumBitBtn* cancel) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* page = new QVBoxLayout(owner);
  page->setContentsMargins(8, 12, 8, 8);
  page->addLayout(grid);
  page->addStretch(1);
  page->addLayout(buttons);
}

// Text that Trim reduces to nothing counts as blank, so a value of only spaces is refused like an
// empty one.
bool Blank(const std::string& text) { return Trim(text).empty(); }

}  // namespace

// ------------------------------------------------------ project and account

TFirstBuyPage::TFirstBuyPage(bool account, QWidget* parent) : QWidget(parent), account_(account) {
  // Group exists only on the account tab; on the project tab it stays null and Owner() returns
  // Project instead.
  Project = NewCombo(this, "项目名称", account ? "cboProjectBuy2" : "cboProjectBuy1");
  Group = account ? NewCombo(this, "帐号名称", "cboWorkgroupBuy2") : nullptr;
  Exchange = NewCombo(this, "交易类别", account ? "cboExchangeType2" : "cboExchangeType1");
  Stock = NewCombo(this, "证券代码", account ? "cboStockCodeBuy2" : "cboStockCodeBuy1");
  BuyDay = NewDateEdit(this, account ? "edtBuyDay2" : "edtBuyDay1");
  Ok = new TLumBitBtn("确定", this);
  Ok->setObjectName(account ? "btnOk2" : "btnOk1");
  Cancel = new TLumBitBtn("取消", this);
  Cancel->SetCancel(true);
  Cancel->setObjectName(account ? "btnCancel2" : "btnCancel1");
  OwnerText = NewEcho(this, account ? "txtWorkgroupBuy2" : "txtProjectBuy1");
  ExchangeText = NewEcho(this, account ? "txtExchangeType2" : "txtExchangeType1");
  StockText = NewEcho(this, account ? "txtStockCodeBuy2" : "txtStockCodeBuy1");
  BuyDayText = NewEcho(this, account ? "txtBuyDay2" : "txtBuyDay1");

  // On the account tab the project row has no echo, because OwnerText echoes the account there; on
  // the project tab OwnerText echoes the project.
  TEchoRows rows(this);
  if (account) {
    rows.Add("项目名称", nullptr, Project);
    rows.Add("帐号名称", OwnerText, Group);
  } else {
    rows.Add("项目名称", OwnerText, Project);
  }
  rows.Add("交易类别", ExchangeText, Exchange);
  rows.Add("证券代码", StockText, Stock);
  rows.Add("首次买入日期", BuyDayText, BuyDay);
  AddButtons(this, rows.Finish(), Ok, Cancel);

  // On the account tab the owner handlers go to Group, and Project only refuses a blank value and
  // refills Group's accounts.
  if (account) {
    Project->OnValidate = [this](QWidget* s, bool& a) { ProjectValidate(s, a); };
    Group->OnChange = [this](QWidget* s) { OwnerChange(s); };
    Group->OnValidate = [this](QWidget* s, bool& a) { OwnerValidate(s, a); };
  } else {
    Project->OnChange = [this](QWidget* s) { OwnerChange(s); };
    Project->OnValidate = [this](QWidget* s, bool& a) { OwnerValidate(s, a); };
  }
  Exchange->OnChange = [this](QWidget* s) { ExchangeChange(s); };
  Exchange->OnValidate = [this](QWidget* s, bool& a) { ExchangeValidate(s, a); };
  Stock->OnChange = [this](QWidget* s) { StockChange(s); };
  Stock->OnValidate = [this](QWidget* s, bool& a) { StockValidate(s, a); };
  Ok->OnClick = [this](QWidget* s) { OkClick(s); };
}

// Only projects and exchanges are filled on opening; accounts and securities follow the later
// choices.
void TFirstBuyPage::Open() {
  std::vector<std::string> list;
  Context().Operators->FillOpProjects(list, "|");
  Project->SetItems(list);
  Context().Exchanges->FillExchangeList(list, "|");
  Exchange->SetItems(list);
}

// The security echo is cleared together with the date, so the name and date of a former security
// are removed at once.
void TFirstBuyPage::ClearDate() {
  StockText->SetCaption({});
  BuyDayText->SetCaption({});
  BuyDay->Clear();
}

// Lists the securities of the owner on the chosen exchange (all when none).
static void ListSecurities(TFirstBuyPage& page, std::int32_t owner, const std::string& exchange) {
  // Action 0 with an empty code asks for the owner's list; on a failed query the combo is left
  // cleared instead of showing the previous owner's securities.
  std::vector<TFirstBuyRow> rows;
  const bool ok = page.IsAccount() ? QueryGroupFirstBuy(0, owner, exchange, "", rows)
                                   : QueryProjectFirstBuy(0, owner, exchange, "", rows);
  page.Stock->ClearItems();
  if (!ok) return;
  std::vector<std::string> items;
  for (const TFirstBuyRow& r : rows) items.push_back(r.stockCode + "|" + r.stockName);
  page.Stock->SetItems(items);
}

// Listing with an empty exchange shows the owner's securities on every exchange before any
// exchange is chosen.
void TFirstBuyPage::OwnerChange(QWidget*) {
  OwnerText->SetCaption(Owner()->GetAsString2());
  ListSecurities(*this, Owner()->GetAsInteger(), "");
}

// Bound only on the account tab; a blank project is refused before its accounts are asked for.
void TFirstBuyPage::ProjectValidate(QWidget*, bool& Accept) {
  if (Blank(Project->GetAsString())) {
    ShowInfoBox("项目名称不能为空！");
    Accept = false;
    return;
  }
  std::vector<std::string> list;
  // Group is refilled with the operator's accounts within the chosen project, so it only offers
  // accounts of that project.
  Context().Operators->FillOpWorkgroupsOfProjects(Context().OpCode, Project->GetAsString(), list, "|", 0);
  Group->SetItems(list);
}

void TFirstBuyPage::OwnerValidate(QWidget*, bool& Accept) {
  if (!Blank(Owner()->GetAsString())) return;
  ShowInfoBox(account_ ? "帐号名称不能为空！" : "项目名称不能为空！");
  Accept = false;
}

// The date is cleared because the security chosen before may not be in the list for the new
// exchange.
void TFirstBuyPage::ExchangeChange(QWidget*) {
  ExchangeText->SetCaption(Exchange->GetAsString2());
  ListSecurities(*this, Owner()->GetAsInteger(), Exchange->GetAsString());
  ClearDate();
}

// The date is cleared even when the exchange is accepted.
void TFirstBuyPage::ExchangeValidate(QWidget*, bool& Accept) {
  ClearDate();
  if (!Blank(Exchange->GetAsString())) return;
  ShowInfoBox("交易类别不能为空！");
  Accept = false;
}

// An empty code clears the echo and date instead of querying.
void TFirstBuyPage::StockChange(QWidget*) {
  StockText->SetCaption(Stock->GetAsString());
  if (Blank(Stock->GetAsString())) {
    ClearDate();
    return;
  }
  std::vector<TFirstBuyRow> rows;
  const std::int32_t owner = Owner()->GetAsInteger();
  // Action 1 with the code reads that security's rows; when several come back the last row's date
  // is shown, and a failed or empty reply shows an empty date in both echo and edit.
  const bool ok = account_ ? QueryGroupFirstBuy(1, owner, Exchange->GetAsString(), Stock->GetAsString(), rows)
                           : QueryProjectFirstBuy(1, owner, Exchange->GetAsString(), Stock->GetAsString(), rows);
  const std::string date = ok && !rows.empty() ? rows.back().firstBuyDate : std::string();
  BuyDayText->SetCaption(date);
  BuyDay->SetText(date);
}

// Text() and GetAsString() are checked separately: an empty typed text clears the date, a blank
// selected value is refused.
void TFirstBuyPage::StockValidate(QWidget*, bool& Accept) {
  if (Blank(Stock->Text())) ClearDate();
  if (!Blank(Stock->GetAsString())) return;
  ShowInfoBox("证券代码不能为空！");
  Accept = false;
}

// The date is checked first on both tabs; then, on the project tab only, project, exchange and
// security in that order, stopping at the first blank one. The account tab checks no selection
// here.
void TFirstBuyPage::OkClick(QWidget*) {
  const std::string date = Trim(BuyDay->Text());
  // An empty refusal means the date is accepted; the last argument is the message used for a day
  // after GetDate().
  const std::string refusal = FirstBuyDateRefusal(date, GetDate(), "首次买入日期不能大于当前日期！");
  if (!refusal.empty()) {
    ShowInfoBox(refusal);
    return;
  }
  if (!account_) {
    for (const auto& [combo, message] : {std::pair{Project, "项目名称不能为空！"}, {Exchange, "交易类别不能为空！"},
                                         {Stock, "证券代码不能为空！"}})
      if (Blank(combo->GetAsString())) {
        ShowInfoBox(message);
        return;
      }
  }
  const std::string code = Stock->GetAsString();
  const std::int32_t owner = Owner()->GetAsInteger();
  if (account_) {
    // Action 2 writes the date; on failure the method returns and BuyDayText keeps the previous
    // date.
    if (!UpdateGroupFirstBuy(2, owner, Exchange->GetAsString(), code, date)) return;
    ShowInfoBox("资金帐号：" + std::to_string(owner) + "，证券代码：" + code + "，首次买入日期修改成功！");
  } else {
    if (!UpdateProjectFirstBuy(2, owner, Exchange->GetAsString(), code, date)) return;
    ShowInfoBox("项目编号：" + std::to_string(owner) + "，证券代码：" + code + "，首次买入日期修改成功！");
  }
  // The echo changes only after the write has succeeded.
  BuyDayText->SetCaption(date);
}

// ---------------------------------------------------------- initialisation

TInitBuyDayPage::TInitBuyDayPage(QWidget* parent) : QWidget(parent) {
  cboInitProject = NewCombo(this, "项目名称", "cboInitProject");
  cboInitWorkGroup = NewCombo(this, "帐号名称", "cboInitWorkGroup");
  edtInitDay = NewDateEdit(this, "edtInitDay");
  btn2 = new TLumBitBtn("确定", this);
  btn2->setObjectName("btn2");
  btn1 = new TLumBitBtn("取消", this);
  btn1->SetCancel(true);
  btn1->setObjectName("btn1");
  TEchoRows rows(this);
  rows.Add(nullptr, nullptr, rows.Caption("项目名称"), cboInitProject);
  rows.Add(nullptr, nullptr, rows.Caption("帐号名称"), cboInitWorkGroup);
  rows.Add(nullptr, nullptr, rows.Caption("开始日期"), edtInitDay);
  AddButtons(this, rows.Finish(), btn2, btn1);

  cboInitProject->OnValidate = [this](QWidget* s, bool& a) { cboInitProjectValidate(s, a); };
  cboInitWorkGroup->OnValidate = [this](QWidget* s, bool& a) { cboInitWorkGroupValidate(s, a); };
  edtInitDay->OnValidate = [this](QWidget* s, bool& a) { edtInitDayValidate(s, a); };
  btn2->OnClick = [this](QWidget* s) { btn2Click(s); };
}

// The "0|全部" entry is added only when the operator has at least one project, so with none the
// combo stays empty.
void TInitBuyDayPage::Open() {
  std::vector<std::string> list;
  Context().Operators->FillOpProjects(list, "|");
  if (!list.empty()) list.insert(list.begin(), "0|全部");
  cboInitProject->SetItems(list);
}

// Project "0" allows only the account "0|全部"; any other project lists the operator's accounts in
// it. The account combo is refilled and reset on every accepted project.
void TInitBuyDayPage::cboInitProjectValidate(QWidget*, bool& Accept) {
  const std::string project = cboInitProject->GetAsString();
  if (Blank(project)) {
    ShowInfoBox("项目名称不能为空！");
    Accept = false;
    return;
  }
  std::vector<std::string> list;
  if (project == "0")
    list = {"0|全部"};
  else
    Context().Operators->FillOpWorkgroupsOfProjects(Context().OpCode, project, list, "|", 0);
  cboInitWorkGroup->SetItems(list, true);
  cboInitWorkGroup->Reset();
}

void TInitBuyDayPage::cboInitWorkGroupValidate(QWidget*, bool& Accept) {
  if (!Blank(cboInitWorkGroup->GetAsString())) return;
  ShowInfoBox("帐号名称不能为空！");
  Accept = false;
}

// A text that is no date is reported but still accepted, since only other refusals clear Accept;
// btn2Click checks the date again and stops on it.
void TInitBuyDayPage::edtInitDayValidate(QWidget*, bool& Accept) {
  const std::string refusal = FirstBuyDateRefusal(Trim(edtInitDay->Text()), GetDate(), "开始日期不能大于当前日期！");
  if (refusal.empty()) return;
  ShowInfoBox(refusal);
  if (refusal != "首次买入日期应为日期！") Accept = false;
}

void TInitBuyDayPage::btn2Click(QWidget*) {
  // A blank choice would be sent as 0, which stands for every project or
  // account of the operator.
  if (Blank(cboInitProject->GetAsString())) {
    ShowInfoBox("项目名称不能为空！");
    return;
  }
  if (Blank(cboInitWorkGroup->GetAsString())) {
    ShowInfoBox("帐号名称不能为空！");
    return;
  }
  const std::string start = Trim(edtInitDay->Text());
  const std::string refusal = FirstBuyDateRefusal(start, GetDate(), "开始日期不能大于当前日期！");
  if (!refusal.empty()) {
    ShowInfoBox(refusal);
    return;
  }
  if (Messages().Show(MsgKind::Information, "首次买入日期将被重置，是否继续？", MsgButtons::YesNo, {}) !=
      MsgResult::Yes)
    return;
  // Both ids can be 0 when the "0|全部" entries are chosen.
  const std::int32_t project = cboInitProject->GetAsInteger();
  const std::int32_t account = cboInitWorkGroup->GetAsInteger();
  // Action 3 clears the account's and then the project's dates, with their results unchecked;
  // action 1 with the start date then rebuilds them, account first, and a failed account rebuild
  // skips the project's.
  UpdateGroupFirstBuy(3, account, "", "", "");
  UpdateProjectFirstBuy(3, project, "", "", "");
  if (!UpdateGroupFirstBuy(1, account, "", "", start)) return;
  if (!UpdateProjectFirstBuy(1, project, "", "", start)) return;
  ShowInfoBox("初始化证券首次买入日期成功！");
}

}  // namespace lum
