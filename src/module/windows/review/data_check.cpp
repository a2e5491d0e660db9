#include "module/windows/review/data_check.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "host/dictionary.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/request.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "module/windows/common/form_parts.h"
#include "protocol/error.h"

namespace lum {
namespace {

constexpr std::int32_t kCheckWait = 180;
constexpr std::int32_t kBsDictionary = 100081;

// The caption of a buy/sell flag; "" for none, the flag itself when the
// dictionary lacks it.
std::string BsCaption(const std::string& bs) {
  if (bs.empty() || !HostContext || !HostContext->Dictionary) return bs;
  try {
    return HostContext->Dictionary->GetCaption(kBsDictionary, bs);
  } catch (const Error&) {
    return bs;
  }
}

std::string Text(TUnpackSection& s, const char* field) { return s.FieldByName(std::string(field)).AsString(); }
std::string Quantity(TUnpackSection& s, const char* field) {
  return IntAsComma(static_cast<std::int64_t>(s.FieldByName(std::string(field)).AsFloat()));
}
std::string Money(TUnpackSection& s, const char* field) {
  return FloatAsComma(s.FieldByName(std::string(field)).AsFloat(), 2);
}

// A check request: the business header and the seven fields of 6353/6352.
void FillCheckRequest(TPack& pack, int action, int level, std::int32_t date) {
  TPackSection& s = pack.GetSection(0);
  const char* names[] = {"l_action_in", "l_floor", "l_date", "vc_project_id", "vc_workgroup_id", "l_rowcount",
                         "vc_position_str"};
  BeginBusinessRequest(s, static_cast<int>(std::size(names)));
  for (const char* n : names) s.AddField(n);
  AddHeaderValues(s);
  s.AddValue(action);
  s.AddValue(level);
  s.AddValue(date);
  s.AddValue(std::string());
  s.AddValue(std::string());
  s.AddValue(0);
  s.AddValue(std::string());
}

// Replaces the grid's lines; the first selected when there is one.
void ShowLines(TdxTreeList* grid, const std::vector<std::string>& lines) {
  grid->BeginUpdate();
  grid->ClearMyItems();
  grid->AddMyItems(lines);
  grid->EndUpdate();
  if (!lines.empty()) grid->SelectFirst();
}

}  // namespace

int StockCheckAction(bool onlyDifferences) { return onlyDifferences ? 2 : 1; }
int CashCheckAction(bool onlyDifferences) { return onlyDifferences ? 1 : 2; }

std::vector<std::string> StockCheckLines(TUnpackSection& s, bool projectLevel) {
  std::vector<std::string> lines;
  for (s.First(); !s.Eof(); s.Next()) {
    std::string line;
    auto add = [&line](const std::string& v) { line += v + "|"; };
    add(Text(s, projectLevel ? "l_project_id" : "l_workgroup_id"));
    add(Text(s, projectLevel ? "vc_project_name" : "vc_workgroup_name"));
    add(Text(s, "vc_stock_code"));
    add(Text(s, "vc_stock_name"));
    add(Quantity(s, projectLevel ? "l_project_begin" : "l_group_begin"));
    add(Quantity(s, "l_stockholder_begin"));
    add(Quantity(s, projectLevel ? "l_project_current" : "l_group_current"));
    add(Quantity(s, "l_stockholder_current"));
    add(BsCaption(Text(s, "c_bs")));
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> CashCheckLines(TUnpackSection& s, bool projectLevel) {
  std::vector<std::string> lines;
  for (s.First(); !s.Eof(); s.Next()) {
    std::string line;
    auto add = [&line](const std::string& v) { line += v + "|"; };
    add(Text(s, projectLevel ? "l_project_id" : "l_workgroup_id"));
    add(Text(s, projectLevel ? "vc_project_name" : "vc_workgroup_name"));
    add(Money(s, projectLevel ? "en_project_begin" : "en_workgroup_begin"));
    add(Money(s, "en_projectgroup_begin"));
    add(Money(s, projectLevel ? "en_project_current" : "en_workgroup_current"));
    add(Money(s, "en_projectgroup_current"));
    lines.push_back(line);
  }
  return lines;
}

// ------------------------------------------------------------------ window

Tfrmdatacheck::Tfrmdatacheck(QWidget* parent) : TLumForm(parent) {
  BuildControls();
  BindHandlers();
  FormCreate();
}

Tfrmdatacheck::~Tfrmdatacheck() = default;

void Tfrmdatacheck::BuildControls() {
  SetCaption("frmdatacheck");
  SetBorderStyle(TBorderStyle::Sizeable);
  auto date = [](QWidget* parent) {
    auto* e = new TLumEdit(parent);
    e->SetCaption("日期");
    e->SetKind(TEditKind::Date);
    e->SetMaxLength(8);
    e->SetAllowEmpty(true);
    return e;
  };
  auto grid = [](QWidget* parent) {
    auto* g = new TdxTreeList(parent);
    g->SetRowSelect(true);
    g->setMinimumSize(560, 320);
    return g;
  };
  // One page: the grid on the left, the choices on the right.
  auto page = [this](const char* title, TdxTreeList*& g, auto&& grid, QVBoxLayout*& choices) {
    auto* p = new QWidget;
    g = grid(p);
    auto* row = new QHBoxLayout(p);
    row->addWidget(g, 1);
    choices = new QVBoxLayout;
    row->addLayout(choices);
    pcCheck->addTab(p, QString::fromUtf8(title));
    return p;
  };
  auto level = [](QWidget* parent, QVBoxLayout* choices, std::initializer_list<QRadioButton**> buttons,
                  std::initializer_list<const char*> texts) {
    auto* box = new QGroupBox(QStringLiteral("核对层次"), parent);
    auto* column = new QVBoxLayout(box);
    auto text = texts.begin();
    for (QRadioButton** b : buttons) {
      *b = new QRadioButton(QString::fromUtf8(*text++), box);
      column->addWidget(*b);
    }
    (*buttons.begin())[0]->setChecked(true);
    choices->addWidget(box);
  };

  pnlTitle = new QLabel(QStringLiteral("股份数据核对"), this);
  QFont big = pnlTitle->font();
  big.setPixelSize(18);
  big.setBold(true);
  pnlTitle->setFont(big);
  pnlTitle->setAlignment(Qt::AlignCenter);
  pcCheck = new TLumPageControl(this);

  QVBoxLayout* choices = nullptr;
  QWidget* p1 = page("股份数据核对", dxStock, grid, choices);
  level(p1, choices, {&rbProject, &rbGroup}, {"项目-------股东", "帐号-------股东"});
  edtdate = date(p1);
  choices->addWidget(new QLabel(QStringLiteral("日期"), p1));
  choices->addWidget(edtdate);
  cbstock = new QCheckBox(QStringLiteral("只显示不平"), p1);
  cbstock->setChecked(true);
  choices->addWidget(cbstock);
  LumBitBtn1 = new TLumBitBtn("查询", p1);
  LumBitBtn2 = new TLumBitBtn("强制汇总", p1);
  choices->addWidget(LumBitBtn1);
  choices->addWidget(LumBitBtn2);
  choices->addStretch();

  QWidget* p2 = page("资金数据核对", dxFund, grid, choices);
  level(p2, choices, {&rbProject2, &rbGroup2}, {"项目-------股东", "帐号-------股东"});
  edtDate2 = date(p2);
  choices->addWidget(new QLabel(QStringLiteral("日期"), p2));
  choices->addWidget(edtDate2);
  cbfund = new QCheckBox(QStringLiteral("只显示不平"), p2);
  cbfund->setChecked(true);
  choices->addWidget(cbfund);
  LumBitBtn3 = new TLumBitBtn("查询", p2);
  LumBitBtn4 = new TLumBitBtn("强制汇总", p2);
  LumBitBtn4->setVisible(false);
  choices->addWidget(LumBitBtn3);
  choices->addWidget(LumBitBtn4);
  choices->addStretch();

  QWidget* p3 = page("合同成本核对", dxContract, grid, choices);
  level(p3, choices, {&rbContract1, &rbContract2, &rbContract3},
        {"合同-------合同帐号", "帐号-------合同帐号", "项目-------合同帐号"});
  LumBitBtn5 = new TLumBitBtn("查询", p3);
  choices->addWidget(LumBitBtn5);
  choices->addStretch();
  pcCheck->setTabEnabled(2, false);

  auto* all = new QVBoxLayout(this);
  all->addWidget(pnlTitle);
  all->addWidget(pcCheck, 1);

  NameObjects({
      {pcCheck, "pcCheck"}, {dxStock, "dxStock"}, {rbProject, "rbProject"}, {rbGroup, "rbGroup"}, {edtdate, "edtdate"},
      {cbstock, "cbstock"}, {LumBitBtn1, "LumBitBtn1"}, {LumBitBtn2, "LumBitBtn2"}, {dxFund, "dxFund"},
      {rbProject2, "rbProject2"}, {rbGroup2, "rbGroup2"}, {edtDate2, "edtDate2"}, {cbfund, "cbfund"},
      {LumBitBtn3, "LumBitBtn3"}, {LumBitBtn4, "LumBitBtn4"}, {dxContract, "dxContract"}, {LumBitBtn5, "LumBitBtn5"},
      {pnlTitle, "pnlTitle"}});
}

void Tfrmdatacheck::BindHandlers() {
  edtdate->OnValidate = [this](QWidget* s, bool& a) { edtdateValidate(s, a); };
  edtDate2->OnValidate = [this](QWidget* s, bool& a) { edtdateValidate(s, a); };
  LumBitBtn1->OnClick = [this](QWidget* s) { LumBitBtn1Click(s); };
  LumBitBtn2->OnClick = [this](QWidget* s) { LumBitBtn2Click(s); };
  LumBitBtn3->OnClick = [this](QWidget* s) { LumBitBtn3Click(s); };
  LumBitBtn5->OnClick = [this](QWidget* s) { LumBitBtn3Click(s); };
}

void Tfrmdatacheck::FormCreate() {
  const std::string today = std::to_string(GetDate());
  edtdate->SetText(today);
  edtDate2->SetText(today);
  BuildColumns();
}

void Tfrmdatacheck::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void Tfrmdatacheck::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

void Tfrmdatacheck::BuildColumns() {
  dxStock->ClearColumns();
  stockColumns_ = std::make_unique<TClassDxTree>(dxStock);
  TClassDxTree& s = *stockColumns_;
  if (rbProject->isChecked()) {
    s.AddColumn("l_project_id", "项目编号", true, 0, -1, 60, 0, "N");
    s.AddColumn("vc_project_name", "项目名称", true, 0, -1, 60, 0, "C");
    s.AddColumn("vc_stock_code", "证券代码", true, 0, -1, 60, 0, "C");
    s.AddColumn("vc_stock_name", "证券名称", true, 0, -1, 60, 0, "C");
    s.AddColumn("l_project_begin", "项目层次期初", true, 0, -1, 120, 0, "N");
    s.AddColumn("l_stockholder_begin", "股东层次期初", true, 0, -1, 120, 0, "N");
    s.AddColumn("l_project_current", "项目层次期末", true, 0, -1, 120, 0, "N");
  } else {
    s.AddColumn("l_workgroup_id", "帐号编号", true, 0, -1, 60, 0, "N");
    s.AddColumn("vc_workgroup_name", "帐号名称", true, 0, -1, 60, 0, "C");
    s.AddColumn("vc_stock_code", "证券代码", true, 0, -1, 60, 0, "C");
    s.AddColumn("vc_stock_name", "证券名称", true, 0, -1, 60, 0, "C");
    s.AddColumn("l_group_begin", "帐号层次期初", true, 0, -1, 120, 0, "N");
    s.AddColumn("l_stockholder_begin", "股东层次期初", true, 0, -1, 120, 0, "N");
    s.AddColumn("l_group_current", "帐号层次期末", true, 0, -1, 120, 0, "N");
  }
  s.AddColumn("l_stockholder_current", "股东层次期末", true, 0, -1, 120, 0, "N");
  s.AddColumn("c_bs", "股指期货买卖方向", true, 0, -1, 80, 0, "C");

  dxFund->ClearColumns();
  fundColumns_ = std::make_unique<TClassDxTree>(dxFund);
  TClassDxTree& f = *fundColumns_;
  if (rbProject2->isChecked()) {
    f.AddColumn("l_project_id", "项目编号", true, 0, -1, 60, 0, "N");
    f.AddColumn("vc_project_name", "项目名称", true, 0, -1, 60, 0, "C");
    f.AddColumn("en_project_begin", "项目期初资金余额", true, 0, -1, 120, 2, "F");
    f.AddColumn("en_projectgroup_begin", "项目帐号期初余额", true, 0, -1, 120, 2, "F");
    f.AddColumn("en_project_current", "项目期末资金余额", true, 0, -1, 120, 2, "F");
    f.AddColumn("en_projectgroup_current", "项目帐号期末余额", true, 0, -1, 120, 2, "F");
  } else {
    f.AddColumn("l_workgroup_id", "帐号编号", true, 0, -1, 60, 0, "N");
    f.AddColumn("vc_workgroup_name", "帐号名称", true, 0, -1, 60, 0, "C");
    f.AddColumn("en_workgroup_begin", "帐号期初资金余额", true, 0, -1, 120, 2, "F");
    f.AddColumn("en_projectgroup_begin", "项目帐号期初余额", true, 0, -1, 120, 2, "F");
    f.AddColumn("en_workgroup_current", "帐号期末资金余额", true, 0, -1, 120, 2, "F");
    f.AddColumn("en_projectgroup_current", "项目帐号期末余额", true, 0, -1, 120, 2, "F");
  }
}

std::int32_t Tfrmdatacheck::DateOf(TLumEdit* edit) {
  if (Trim(edit->Text()).empty()) {
    ShowErrorBox("请输入需要查询日期!");
    edit->setFocus();
    return 0;
  }
  return edit->GetAsInteger();
}

void Tfrmdatacheck::edtdateValidate(QWidget* Sender, bool& Accept) {
  auto* edit = static_cast<TLumEdit*>(Sender);
  if (!Trim(edit->Text()).empty()) return;
  ShowErrorBox("请输入需要查询日期!");
  Accept = false;
}

void Tfrmdatacheck::LumBitBtn1Click(QWidget*) {
  const std::int32_t date = DateOf(edtdate);
  if (date == 0) return;
  BuildColumns();
  const bool projectLevel = rbProject->isChecked();
  try {
    TPack pack;
    FillCheckRequest(pack, StockCheckAction(cbstock->isChecked()), projectLevel ? 1 : 2, date);
    auto reply = CallBusiness(6353, pack, kCheckWait);
    ShowLines(dxStock, StockCheckLines(reply->GetSection(0), rbProject->isChecked()));
  } catch (const Error& e) {
    ShowErrorBox(std::string("查询证券信息错误：") + e.what());
  }
}

void Tfrmdatacheck::LumBitBtn3Click(QWidget*) {
  const std::int32_t date = DateOf(edtDate2);
  if (date == 0) return;
  BuildColumns();
  const bool projectLevel = rbProject2->isChecked();
  try {
    TPack pack;
    FillCheckRequest(pack, CashCheckAction(cbfund->isChecked()), projectLevel ? 1 : 2, date);
    auto reply = CallBusiness(6352, pack, kCheckWait);
    ShowLines(dxFund, CashCheckLines(reply->GetSection(0), rbProject2->isChecked()));
  } catch (const Error& e) {
    ShowErrorBox(std::string("查询证券信息错误：") + e.what());
  }
}

void Tfrmdatacheck::LumBitBtn2Click(QWidget*) {
  if (!AskOkCancel("该功能有巨大的风险，请在操作前进行备份，必须保证闭市后操作，成功后核对数据！")) return;
  const std::int32_t date = DateOf(edtdate);
  if (date == 0) return;
  try {
    TPack pack;
    TPackSection& s = pack.GetSection(0);
    const char* names[] = {"l_action_in",    "l_floor",      "l_begin_date", "l_end_date", "vc_project_id",
                           "vc_workgroup_id", "c_exchange_type", "vc_stock_code", "vc_summary"};
    BeginBusinessRequest(s, static_cast<int>(std::size(names)));
    for (const char* n : names) s.AddField(n);
    AddHeaderValues(s);
    s.AddValue(1);
    s.AddValue(rbProject->isChecked() ? 1 : 2);
    s.AddValue(date);
    s.AddValue(date);
    for (int i = 0; i < 5; ++i) s.AddValue(std::string());
    CallBusiness(6350, pack, kCheckWait);
  } catch (const Error& e) {
    ShowErrorBox(std::string("汇总证券数据错误：") + e.what());
    return;
  }
  ShowInfoBox("汇总证券数据成功！");
}

}  // namespace lum
