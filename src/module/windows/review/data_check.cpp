/*
 * Window with three tab pages that run server-side consistency checks for one date and list the
 * rows they return. The position page sends business call 6353 and the cash page sends 6352, each
 * through RunCheck. RunCheck rebuilds the grid columns for the ticked level, fills a seven-field
 * request, and turns reply rows into bar-separated lines using one column table. Each column table
 * lists, per column, the field and caption at project level and at account level, so the same
 * table drives both the column declarations and the line text. The position page can also send
 * 6350 to force summaries to be rebuilt. The third page is disabled, and its button runs the cash
 * check.
 */
#include "module/windows/review/data_check.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "host/controls/host_ui.h"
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

// Wait value passed to CallBusiness for all three calls of this window.
constexpr std::int32_t kCheckWait = 180;
// Dictionary key under which the buy/sell flag captions are looked up.
constexpr std::int32_t kBsDictionary = 100081;

// The caption of a buy/sell flag; "" for none, the flag itself when the
// dictionary lacks it.
std::string BsCaption(const std::string& bs) {
  // Without a host context or dictionary, the raw flag is shown, and an empty flag stays empty.
  if (bs.empty() || !HostContext || !HostContext->Dictionary) return bs;
  try {
    return HostContext->Dictionary->GetCaption(kBsDictionary, bs);
  } catch (const Error&) {
    return bs;
  }
}

std::string Text(TUnpackSection& s, const char* field) { return s.FieldByName(std::string(field)).AsString(); }
std::string Quantity(TUnpackSection& s, const char* field) {
  // The float is truncated toward zero before the commas are added, so 1234.9 shows as "1,234".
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
  // The count given to BeginBusinessRequest must match the number of fields added next, so both
  // come from the same array.
  BeginBusinessRequest(s, static_cast<int>(std::size(names)));
  for (const char* n : names) s.AddField(n);
  // Header values come first. The seven values after them follow `names` in order.
  AddHeaderValues(s);
  s.AddValue(action);
  s.AddValue(level);
  s.AddValue(date);
  // Project id, workgroup id, row count 0 and position string are always sent empty or zero.
  s.AddValue(std::string());
  s.AddValue(std::string());
  s.AddValue(0);
  s.AddValue(std::string());
}

// Replaces the grid's lines; the first selected when there is one.
void ShowLines(TdxTreeList* grid, const std::vector<std::string>& lines) {
  // The update bracket keeps the grid from redrawing between the clear and the refill.
  grid->BeginUpdate();
  grid->ClearMyItems();
  grid->AddMyItems(lines);
  grid->EndUpdate();
  if (!lines.empty()) grid->SelectFirst();
}

// How a check's cell is shown.
enum class TCheckCell { Text, Quantity, Money, BuySell };

// One column of a check grid: its field and caption at project level and at
// account level (the same where the level does not matter), and its look.
struct TCheckColumn {
  const char* projectField;
  const char* accountField;
  const char* projectCaption;
  const char* accountCaption;
  int width;
  int decimals;
  const char* kind;
  TCheckCell cell;
};

// Column order here is also the order of the values in each grid line.
constexpr TCheckColumn kStockColumns[] = {
    {"l_project_id", "l_workgroup_id", "项目编号", "帐号编号", 60, 0, "N", TCheckCell::Text},
    {"vc_project_name", "vc_workgroup_name", "项目名称", "帐号名称", 60, 0, "C", TCheckCell::Text},
    {"vc_stock_code", "vc_stock_code", "证券代码", "证券代码", 60, 0, "C", TCheckCell::Text},
    {"vc_stock_name", "vc_stock_name", "证券名称", "证券名称", 60, 0, "C", TCheckCell::Text},
    {"l_project_begin", "l_group_begin", "项目层次期初", "帐号层次期初", 120, 0, "N", TCheckCell::Quantity},
    {"l_stockholder_begin", "l_stockholder_begin", "股东层次期初", "股东层次期初", 120, 0, "N", TCheckCell::Quantity},
    {"l_project_current", "l_group_current", "项目层次期末", "帐号层次期末", 120, 0, "N", TCheckCell::Quantity},
    {"l_stockholder_current", "l_stockholder_current", "股东层次期末", "股东层次期末", 120, 0, "N",
     TCheckCell::Quantity},
    {"c_bs", "c_bs", "股指期货买卖方向", "股指期货买卖方向", 80, 0, "C", TCheckCell::BuySell}};

constexpr TCheckColumn kCashColumns[] = {
    {"l_project_id", "l_workgroup_id", "项目编号", "帐号编号", 60, 0, "N", TCheckCell::Text},
    {"vc_project_name", "vc_workgroup_name", "项目名称", "帐号名称", 60, 0, "C", TCheckCell::Text},
    {"en_project_begin", "en_workgroup_begin", "项目期初资金余额", "帐号期初资金余额", 120, 2, "F", TCheckCell::Money},
    {"en_projectgroup_begin", "en_projectgroup_begin", "项目帐号期初余额", "项目帐号期初余额", 120, 2, "F",
     TCheckCell::Money},
    {"en_project_current", "en_workgroup_current", "项目期末资金余额", "帐号期末资金余额", 120, 2, "F",
     TCheckCell::Money},
    {"en_projectgroup_current", "en_projectgroup_current", "项目帐号期末余额", "项目帐号期末余额", 120, 2, "F",
     TCheckCell::Money}};

// Declares each column with the level's field and caption, its width, its decimals and its kind
// letter. The array size is a template parameter, so both tables share one loop.
template <std::size_t N>
void DeclareColumns(TClassDxTree& grid, const TCheckColumn (&columns)[N], bool projectLevel) {
  for (const TCheckColumn& c : columns) {
    grid.AddColumn(projectLevel ? c.projectField : c.accountField, projectLevel ? c.projectCaption : c.accountCaption,
                   true, 0, -1, c.width, c.decimals, c.kind);
    // Quantities stand right-aligned, as the amounts do.
    if (c.cell == TCheckCell::Quantity && grid.Grid()->ColumnCount() > 0)
      grid.Grid()->Column(grid.Grid()->ColumnCount() - 1)->SetAlignment(Qt::AlignRight, true);
  }
}

// The grid lines of the reply rows, a field of the level per column, each
// closed by "|".
template <std::size_t N>
std::vector<std::string> CheckLines(TUnpackSection& s, const TCheckColumn (&columns)[N], bool projectLevel) {
  std::vector<std::string> lines;
  for (s.First(); !s.Eof(); s.Next()) {
    std::string line;
    for (const TCheckColumn& c : columns) {
      const char* field = projectLevel ? c.projectField : c.accountField;
      // For a project-level row of the cash table, the line reads project id, bar, name, bar, then
      // four amounts with two decimals, each closed by a bar, for example "3|Alpha|1,000.00|…|".
      switch (c.cell) {
        case TCheckCell::Text: line += Text(s, field); break;
        case TCheckCell::Quantity: line += Quantity(s, field); break;
        case TCheckCell::Money: line += Money(s, field); break;
        case TCheckCell::BuySell: line += BsCaption(Text(s, field)); break;
      }
      line += "|";
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

// The two checks use opposite codes for the same choice. With only differences ticked, the stock
// check sends 2 and the cash check sends 1; with it unticked, 1 and 2.
int StockCheckAction(bool onlyDifferences) { return onlyDifferences ? 2 : 1; }
int CashCheckAction(bool onlyDifferences) { return onlyDifferences ? 1 : 2; }

std::vector<std::string> StockCheckLines(TUnpackSection& s, bool projectLevel) {
  return CheckLines(s, kStockColumns, projectLevel);
}

std::vector<std::string> CashCheckLines(TUnpackSection& s, bool projectLevel) {
  return CheckLines(s, kCashColumns, projectLevel);
}

// ------------------------------------------------------------------ window

Tfrmdatacheck::Tfrmdatacheck(QWidget* parent) : TLumForm(parent) {
  // Handlers are bound before FormCreate, which writes the dates and builds the columns.
  BuildControls();
  BindHandlers();
  FormCreate();
}

Tfrmdatacheck::~Tfrmdatacheck() = default;

void Tfrmdatacheck::BuildControls() {
  SetCaption("frmdatacheck");
  SetBorderStyle(TBorderStyle::Sizeable);
  auto date = [](QWidget* parent) {
    auto* e = NewDateEdit(parent, "日期");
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
  // Pairs buttons with texts in order, so `texts` needs at least as many entries as `buttons`. The
  // first button starts checked, which makes project level, or the first contract level, the
  // default.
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
  // Both pages start with only differences ticked.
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
  // Index 2 is the contract page, the third one added.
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
  // The contract page's button runs the same handler as the cash query.
  LumBitBtn5->OnClick = [this](QWidget* s) { LumBitBtn3Click(s); };
}

void Tfrmdatacheck::FormCreate() {
  const std::string today = std::to_string(GetDate());
  edtdate->SetText(today);
  edtDate2->SetText(today);
  // At this point the first radio button of each page is checked, so both grids start with
  // project-level columns.
  BuildColumns();
}

void Tfrmdatacheck::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void Tfrmdatacheck::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

void Tfrmdatacheck::BuildColumns() {
  dxStock->ClearColumns();
  // The old TClassDxTree is replaced together with the cleared columns, so each wrapper matches
  // the columns it declared.
  stockColumns_ = std::make_unique<TClassDxTree>(dxStock);
  DeclareColumns(*stockColumns_, kStockColumns, rbProject->isChecked());
  dxFund->ClearColumns();
  fundColumns_ = std::make_unique<TClassDxTree>(dxFund);
  DeclareColumns(*fundColumns_, kCashColumns, rbProject2->isChecked());
}

std::int32_t Tfrmdatacheck::DateOf(TLumEdit* edit) {
  // Zero is the signal for "no date", and every caller stops on it. The edit gets focus so the
  // user can type the date at once.
  if (Trim(edit->Text()).empty()) {
    ShowErrorBox("请输入需要查询日期!");
    edit->setFocus();
    return 0;
  }
  return edit->GetAsInteger();
}

void Tfrmdatacheck::edtdateValidate(QWidget* Sender, bool& Accept) {
  // Bound only to the two date edits, which are TLumEdits, so the cast holds.
  auto* edit = static_cast<TLumEdit*>(Sender);
  if (!Trim(edit->Text()).empty()) return;
  ShowErrorBox("请输入需要查询日期!");
  Accept = false;
}

void Tfrmdatacheck::LumBitBtn1Click(QWidget*) {
  // Level, grid, action and line builder all come from the position page's controls.
  RunCheck(edtdate, 6353, StockCheckAction(cbstock->isChecked()), rbProject, dxStock, StockCheckLines);
}

void Tfrmdatacheck::LumBitBtn3Click(QWidget*) {
  RunCheck(edtDate2, 6352, CashCheckAction(cbfund->isChecked()), rbProject2, dxFund, CashCheckLines);
}

void Tfrmdatacheck::RunCheck(TLumEdit* dateEdit, int function, int action, QRadioButton* projectLevel,
                             TdxTreeList* grid, TCheckLines lines) {
  const std::int32_t date = DateOf(dateEdit);
  if (date == 0) return;
  // The columns are rebuilt before the call, so a level changed since the last query gets matching
  // headers and fields.
  BuildColumns();
  try {
    TPack pack;
    // Level code 1 means project and 2 means account, read from the page's first radio button.
    FillCheckRequest(pack, action, projectLevel->isChecked() ? 1 : 2, date);
    auto reply = CallBusiness(function, pack, kCheckWait);
    const std::vector<std::string> shown = lines(reply->GetSection(0), projectLevel->isChecked());
    ShowLines(grid, shown);
    // An empty grid says nothing by itself: the status bar tells a balanced
    // day from a day without figures.
    const bool onlyDifferences =
        function == 6353 ? action == StockCheckAction(true) : action == CashCheckAction(true);
    const std::string subject = std::to_string(date) + (function == 6353 ? "证券数据" : "资金数据");
    ShowStatusReason(!shown.empty()     ? std::string()
                     : onlyDifferences ? subject + "核对无差异"
                                       : subject + "没有可核对的记录");
  } catch (const Error& e) {
    ShowErrorBox(std::string("查询证券信息错误：") + e.what());
  }
}

void Tfrmdatacheck::LumBitBtn2Click(QWidget*) {
  // Nothing is read or sent unless the user confirms, and the date is checked only after that.
  if (!AskOkCancel("该功能有巨大的风险，请在操作前进行备份，必须保证闭市后操作，成功后核对数据！")) return;
  const std::int32_t date = DateOf(edtdate);
  if (date == 0) return;
  std::int64_t days = 0;
  try {
    TPack pack;
    TPackSection& s = pack.GetSection(0);
    const char* names[] = {"l_action_in",    "l_floor",      "l_begin_date", "l_end_date", "vc_project_id",
                           "vc_workgroup_id", "c_exchange_type", "vc_stock_code", "vc_summary"};
    BeginBusinessRequest(s, static_cast<int>(std::size(names)));
    for (const char* n : names) s.AddField(n);
    AddHeaderValues(s);
    // Action 1, the stock page's level, and the same date as both start and end. The five trailing
    // string fields are sent empty.
    s.AddValue(1);
    s.AddValue(rbProject->isChecked() ? 1 : 2);
    s.AddValue(date);
    s.AddValue(date);
    for (int i = 0; i < 5; ++i) s.AddValue(std::string());
    auto reply = CallBusiness(6350, pack, kCheckWait);
    TUnpackSection& rows = reply->GetSection(0);
    rows.First();
    // An empty reply counts as zero days, and so does a reply whose first row reports zero.
    days = rows.RowCount() > 0 ? rows.FieldByName("l_day_count").AsInteger() : 0;
  } catch (const Error& e) {
    ShowErrorBox(std::string("汇总证券数据错误：") + e.what());
    return;
  }
  // Only archived days have summaries to rebuild; the business date's are
  // kept by every booking.
  if (days == 0) {
    ShowInfoBox("日期" + std::to_string(date) + "没有可重建的汇总数据，未汇总任何数据！");
    return;
  }
  ShowInfoBox("汇总证券数据成功！");
}

}  // namespace lum
