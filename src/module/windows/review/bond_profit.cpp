/*
 * Lets the user tick bonds in one of two check lists and asks the server, with business call 6422
 * per ticked bond, to solve a rate within a range, then reloads the result grid. The first list
 * holds items keyed by bond code and is solved over the range typed in LumEdit1 to LumEdit2. The
 * second holds items keyed by the bond's stored rate and is solved over that rate plus or minus
 * LumEdit3. Every list item has the form value, bar, code, six blanks, name, and the click
 * handlers recover the value or code by splitting at the first bar. The grid's layout and print
 * set-up are loaded in FormCreate and written back when the window closes.
 */
#include "module/windows/review/bond_profit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <sstream>

#include "host/controls/print/table_print.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/request.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "module/windows/common/form_parts.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {
namespace {

constexpr const char* kFormName = "frmDTBondProfit";

}  // namespace

// Copies the table, select list and condition of BondProfitGridQuery into the grid. This must run
// before the grid is activated, because activation runs the query.
void SetBondProfitQuery(TdxTreeList& grid) {
  const TReviewGridQuery query = BondProfitGridQuery();
  grid.SetTableName(query.table);
  grid.SetSelectList(query.select);
  grid.SetCondition(query.condition);
}

// Precision 15 in the default float format prints the shortest general form up to 15 significant
// digits. So 2.7 gives "2.7", 3.0 gives "3", and 0.1+0.2 gives "0.3" rather than its 17-digit
// binary value. The rates in chk2 items are written this way so that ParseDouble can read them
// back.
std::string RateText(double rate) {
  std::ostringstream out;
  out.precision(15);
  out << rate;
  return out.str();
}

// ------------------------------------------------------------------ window

TfrmDTBondProfit::TfrmDTBondProfit(QWidget* parent) : TLumForm(parent) {
  // FormCreate fills and queries widgets, so the controls must exist first.
  BuildControls();
  FormCreate();
}

TfrmDTBondProfit::~TfrmDTBondProfit() = default;

void TfrmDTBondProfit::BuildControls() {
  SetCaption("国债内部收益率计算");
  SetBorderStyle(TBorderStyle::Sizeable);
  setObjectName(QString::fromLatin1(kFormName));
  // Builds a numeric edit with four decimals that refuses empty input, preset to `text`.
  auto number = [this](const char* caption, const char* text) {
    auto* e = new TLumEdit(this);
    e->SetCaption(caption);
    e->SetKind(TEditKind::Numeric);
    e->SetNumericPrec(4);
    e->SetAllowEmpty(false);
    e->SetText(text);
    e->setMaximumWidth(80);
    return e;
  };
  chk1 = new TLumCheckListBox(this);
  chk2 = new TLumCheckListBox(this);
  // Both lists get the same hint and width, so a braced list of the two pointers serves as the
  // loop range.
  for (TLumCheckListBox* list : {chk1, chk2}) {
    list->setToolTip(QStringLiteral("选择要计算的国债"));
    list->setMinimumWidth(200);
  }
  LumEdit1 = number("输入计算区间", "1");
  LumEdit2 = number("输入计算区间", "2");
  LumEdit3 = number("输入搜索区间", "0.5");
  LumEdit3->SetMaxLength(5);
  LumBitBtn1 = new TLumBitBtn("开始计算", this);
  LumBitBtn2 = new TLumBitBtn("开始搜索", this);
  dxlBondProfit = new TdxTreeList(this);
  dxlBondProfit->setMinimumSize(520, 260);
  SpeedButton9 = new QPushButton(QStringLiteral("设置"), this);
  SpeedButton14 = new QPushButton(QStringLiteral("打印"), this);
  SpeedButton10 = new QPushButton(QStringLiteral("预览"), this);
  SpeedButton11 = new QPushButton(QStringLiteral("保存"), this);
  Panel4 = new QWidget(this);
  auto* busy = new QHBoxLayout(Panel4);
  busy->addWidget(new QLabel(QStringLiteral("计算中......."), Panel4));
  Animate1 = new QLabel(QStringLiteral("|"), Panel4);
  busy->addWidget(Animate1);
  // Hidden until a calculation starts. ShowBusy toggles it and Step animates Animate1 inside it.
  Panel4->setVisible(false);

  auto* lists = new QHBoxLayout;
  // One column per list: a caption, the list stretched, then a row of up to three inputs plus the
  // start button. Null inputs are skipped, which is how the search column gets by with only one
  // edit.
  auto column = [&](TLumCheckListBox* list, QWidget* a, QWidget* b, QWidget* c, TLumBitBtn* button) {
    auto* v = new QVBoxLayout;
    v->addWidget(new QLabel(QStringLiteral("选择要计算的国债"), this));
    v->addWidget(list, 1);
    auto* row = new QHBoxLayout;
    for (QWidget* w : {a, b, c})
      if (w) row->addWidget(w);
    row->addWidget(button);
    row->addStretch();
    v->addLayout(row);
    lists->addLayout(v);
  };
  column(chk1, new QLabel(QStringLiteral("输入计算区间(%)"), this), LumEdit1, LumEdit2, LumBitBtn1);
  column(chk2, new QLabel(QStringLiteral("输入搜索区间(%)"), this), LumEdit3, nullptr, LumBitBtn2);
  auto* tools = new QHBoxLayout;
  for (QWidget* w : {SpeedButton9, SpeedButton14, SpeedButton10, SpeedButton11}) tools->addWidget(w);
  tools->addStretch();
  tools->addWidget(Panel4);
  auto* all = new QVBoxLayout(this);
  all->addLayout(lists);
  all->addLayout(tools);
  all->addWidget(dxlBondProfit, 1);

  NameObjects({
      {chk1, "chk1"}, {chk2, "chk2"}, {LumEdit1, "LumEdit1"}, {LumEdit2, "LumEdit2"}, {LumEdit3, "LumEdit3"},
      {LumBitBtn1, "LumBitBtn1"}, {LumBitBtn2, "LumBitBtn2"}, {dxlBondProfit, "dxlBondProfit"}, {Panel4, "Panel4"},
      {SpeedButton9, "SpeedButton9"}, {SpeedButton14, "SpeedButton14"}, {SpeedButton10, "SpeedButton10"},
      {SpeedButton11, "SpeedButton11"}});

  // The Lum buttons take an OnClick callback. The plain Qt buttons below use signal connections
  // instead.
  LumBitBtn1->OnClick = [this](QWidget* s) { LumBitBtn1Click(s); };
  LumBitBtn2->OnClick = [this](QWidget* s) { LumBitBtn2Click(s); };
  connect(SpeedButton9, &QPushButton::clicked, this, [this] { SpeedButton9Click(); });
  connect(SpeedButton14, &QPushButton::clicked, this, [this] { SpeedButton14Click(); });
  connect(SpeedButton10, &QPushButton::clicked, this, [this] { SpeedButton10Click(); });
  connect(SpeedButton11, &QPushButton::clicked, this, [this] { SpeedButton11Click(); });
}

std::string TfrmDTBondProfit::RegistryKey() const {
  return std::string("Kestova\\Veltrane2.0\\") + kFormName + "\\" + "dxlBondProfit";
}

void TfrmDTBondProfit::FormCreate() {
  const char* captions[] = {"国债代码", "国债名称", "内部收益率(%)", "误差(%)", "净价", "利息", "全价", "距结息日(年)"};
  const char* fields[] = {"vc_stock_code", "vc_stock_name", "en_nbsyl", "en_bzc", "jingjia", "lx", "quanjia", "jujxr"};
  for (int i = 0; i < 8; ++i)
    dxlBondProfit->CreateColumn(fields[i], captions[i], 60, i + 1, -1, Qt::AlignRight, Qt::AlignRight);
  dxlBondProfit->SetFieldList({"a.vc_stock_code", "b.vc_stock_name", "en_nbsyl|ftFloat|", "en_bzc|ftFloat|",
                               "jingjia|ftFloat|", "lx|ftFloat|", "quanjia|ftFloat|", "jujxr|ftFloat|"});
  dxlBondProfit->SetRowSelect(true);
  // Runs after the columns and field list exist. Stored layout is read from the registry key, and
  // the print set-up from the host ini file under the form name.
  dxlBondProfit->LoadFromRegistry(RegistryKey());
  dxlBondProfit->LoadSetUpToIni(kFormName, HostIniPath().toStdString());
  SetBondProfitQuery(*dxlBondProfit);
  FillList(chk1, BondListSql(), "vc_stock_code");
  // The value field "nbsyl" makes FillList write the item's leading value as a rate rather than a
  // code.
  FillList(chk2, RatedBondListSql(), "nbsyl");
  LoadGrid();
}

void TfrmDTBondProfit::FormClose() {
  dxlBondProfit->SaveToRegistry(RegistryKey());
  dxlBondProfit->SaveSetUpToIni(kFormName, HostIniPath().toStdString());
  // Set on every close, so the close that follows deletes the window.
  setAttribute(Qt::WA_DeleteOnClose);
}

void TfrmDTBondProfit::closeEvent(QCloseEvent* event) {
  // Saving happens before the base close handling, while the grid still exists.
  FormClose();
  TLumForm::closeEvent(event);
}

void TfrmDTBondProfit::FillList(TLumCheckListBox* list, const std::string& sql, const char* valueField) {
  std::vector<std::string> items;
  try {
    // Each reply row gives one item. If the query throws, the error is shown and the list still
    // receives whatever items were gathered, possibly none, so it is never left with stale
    // contents.
    auto reply = DirectQuery(sql);
    TUnpackSection& s = reply->GetSection(0);
    for (s.First(); !s.Eof(); s.Next()) {
      std::string value = s.FieldByName(std::string(valueField)).AsString();
      // The rate is reformatted through RateText so the text before the bar parses back as a
      // number.
      if (std::string(valueField) == "nbsyl") value = RateText(s.FieldByName(std::string(valueField)).AsFloat());
      items.push_back(value + "|" + s.FieldByName(std::string("vc_stock_code")).AsString() + "      " +
                      s.FieldByName(std::string("vc_stock_name")).AsString());
    }
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
  list->SetItems(items);
}

void TfrmDTBondProfit::LoadGrid() {
  // Toggling activity off and on makes the grid run its query again over the client connection.
  dxlBondProfit->SetActive(false);
  dxlBondProfit->SetClientConnection(Context().CommClient);
  dxlBondProfit->SetActive(true);
}

bool TfrmDTBondProfit::IntervalOk() {
  const auto start = ParseDouble(LumEdit1->Text()), end = ParseDouble(LumEdit2->Text());
  // Either edit may hold text that is not a number. Both must parse before they are compared.
  if (!start || !end) {
    ShowErrorBox("输入有误，存在无效数字，请检查！");
    return false;
  }
  if (*start > *end) {
    ShowErrorBox("起始值不能大于终止值！");
    return false;
  }
  return true;
}

void TfrmDTBondProfit::ShowBusy(bool busy) {
  Panel4->setVisible(busy);
  // repaint paints at once. The calculation loops run without returning to the event loop, so an
  // update request would not show until they end.
  if (busy) Panel4->repaint();
}

void TfrmDTBondProfit::Step() {
  static const char* kFrames[] = {"|", "/", "-", "\\"};
  // Pre-increment makes the first call show "/", then "-", "\\", "|" and around again.
  Animate1->setText(QString::fromLatin1(kFrames[++step_ % 4]));
  Panel4->repaint();
}

bool TfrmDTBondProfit::Solve(const std::string& code, double low, double high) {
  try {
    TPack pack;
    TPackSection& s = pack.GetSection(0);
    // One section holding four fields and a single row. The values follow in field order: version
    // 1, code, low bound, high bound.
    s.SetRange(4, 1);
    for (const char* n : {"version", "vc_stock_code", "l_min_value", "l_max_value"}) s.AddField(n);
    s.AddValue(1);
    s.AddValue(code);
    s.AddValue(RateText(low));
    s.AddValue(RateText(high));
    // The reply is not read. Success only means the call did not throw.
    CallBusiness(6422, pack, kOrdinaryWait);
    return true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

void TfrmDTBondProfit::LumBitBtn1Click(QWidget*) {
  if (!IntervalOk()) return;
  // IntervalOk has just confirmed that both edits parse, so dereferencing is valid here.
  const double start = *ParseDouble(LumEdit1->Text()), end = *ParseDouble(LumEdit2->Text());
  ShowBusy(true);
  const auto items = chk1->Items();
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    if (!chk1->IsChecked(i)) continue;
    // The code is the item text before the first bar, as FillList wrote it for chk1.
    Solve(items[i].substr(0, items[i].find('|')), start, end);
    Step();
  }
  ShowBusy(false);
  LoadGrid();
  // chk2 is read again after the calls so that its items carry the current rates.
  FillList(chk2, RatedBondListSql(), "nbsyl");
}

void TfrmDTBondProfit::LumBitBtn2Click(QWidget*) {
  if (!IntervalOk()) return;
  const auto half = ParseDouble(LumEdit3->Text());
  if (!half) {
    ShowErrorBox("输入有误，存在无效数字，请检查！");
    return;
  }
  ShowBusy(true);
  const auto items = chk2->Items();
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    if (!chk2->IsChecked(i)) continue;
    const std::size_t bar = items[i].find('|');
    const auto rate = ParseDouble(items[i].substr(0, bar));
    // Items without a bar, or whose leading text is not a number, are skipped silently.
    if (!rate || bar == std::string::npos) continue;
    // Given "2.7|123456      name" and a half width of 0.5, this sends code "123456" with bounds
    // 2.2 and 3.2. The six characters after the bar are the code part of the item.
    Solve(items[i].substr(bar + 1, 6), *rate - *half, *rate + *half);
    Step();
  }
  ShowBusy(false);
  LoadGrid();
}

void TfrmDTBondProfit::SpeedButton9Click() { dxlBondProfit->LumPrintSetUp(kFormName, HostIniPath().toStdString()); }

void TfrmDTBondProfit::SpeedButton14Click() {
  dxlBondProfit->LumPrint(std::to_string(Context().OpCode), "", kFormName, HostIniPath().toStdString());
}

void TfrmDTBondProfit::SpeedButton10Click() {
  dxlBondProfit->LumPrintPrv(std::to_string(Context().OpCode), "", kFormName, HostIniPath().toStdString());
}

void TfrmDTBondProfit::SpeedButton11Click() { dxlBondProfit->SaveAllToFile(); }

}  // namespace lum
