/*
 * Lets the operator overwrite six invested-capital and share figures of one project's or one fund
 * account's asset record for one day. `projectMode_` decides whether the combo holds projects or
 * accounts, and every read and write passes it on in a `TAssetRecord`. `DoGetInfo` reads the
 * stored figures into both the left displays and the right edits, so editing starts from the
 * stored values. The edits only echo what is typed. OK checks the date, asks for confirmation,
 * then `projectorgroupShareAdjust` checks the six inputs and the record's presence before one
 * update is sent. `Figures()` fixes one order of the six values, which the read columns and
 * `TShareFigures` must follow.
 */
#include "module/windows/position/project_share_adjust.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "host/controls/edit_check.h"
#include "host/controls/host_ui.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "module/server/exchange.h"
#include "module/server/func_base.h"
#include "module/server/host_context.h"
#include "module/server/sql.h"
#include "module/windows/common/asset_choice.h"
#include "module/windows/common/form_parts.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {
// The same query serves both the figure read in `DoGetInfo` and the check that the record exists
// before an update.
std::string ShareInfoSql(const TAssetRecord& record) { return AssetQuerySql(record, ShareInfoColumns()); }

// `ShareSetList` turns the six figures into the update's set list, and `AssetUpdateSql` aims it at
// the record's owner and day.
std::string ShareAdjustSql(const TAssetRecord& record, const TShareFigures& f) {
  return AssetUpdateSql(record, ShareSetList(f));
}

// For an account the owner word switches: with `project` false, `id` 7 and date D, the text is
// "D没有资金账号7的资产记录，不能调整！".
std::string ShareRecordMissing(const TAssetRecord& record) {
  return std::to_string(record.date) + "没有" + (record.project ? "项目" : "资金账号") + std::to_string(record.id) +
         "的资产记录，不能调整！";
}

// ------------------------------------------------------------------ window

TfrmProjectShareAdjust::TfrmProjectShareAdjust(QWidget* parent) : TLumForm(parent) {
  // Controls must exist and handlers must be bound before `FormCreate`, because setting the date
  // text there fires the date's `OnChange`, which reads the figures.
  BuildControls();
  BindHandlers();
  FormCreate();
}

TfrmProjectShareAdjust::~TfrmProjectShareAdjust() = default;

void TfrmProjectShareAdjust::BuildControls() {
  SetCaption("项目账号份额调整");
  SetBorderStyle(TBorderStyle::Dialog);
  // Builds a caption label owned by the window; `BuildControls` uses it for every caption in the
  // grid.
  auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
  // Each figure edit is a currency edit capped at 1000000000 that refuses an empty value.
  auto figure = [this](const char* caption) {
    auto* edit = new TLumEdit(this);
    edit->SetCaption(caption);
    edit->SetKind(TEditKind::Currency);
    edit->SetMax(1000000000);
    edit->SetAllowEmpty(false);
    edit->setMinimumWidth(150);
    return edit;
  };

  cboProjectOrGroup = NewCaptionedCombo(this, "项目名称", 200);
  cboProjectOrGroup->SetValueWidth(60);
  SpeedButton1 = NewOwnerSwitchButton(this);
  LumedtDate = NewAssetDateEdit(this);
  edtBeginInvest = figure("期初投入数");
  edtBeginShareAmount = figure("期初份数");
  edtShareAmount = figure("当前份数");
  edtInvestAsset = figure("当前投入数");
  edtInvestAdjust = figure("年初调整数");
  // Only the year-start adjustment gets a negative floor of -1000000000, so it alone may hold a
  // negative amount.
  edtInvestAdjust->SetMin(-1000000000);
  edtProductBonusAssset = figure("产品分红资产");
  LumBitBtn1 = new TLumBitBtn("确定(&O)", this);
  LumBitBtn2 = new TLumBitBtn("取消(&C)", this);
  LumBitBtn2->SetCancel(true);
  // Tab order runs down the right column, from the choice through the six figures to the buttons.
  ChainTabOrder({cboProjectOrGroup, LumedtDate, edtBeginInvest, edtBeginShareAmount, edtShareAmount, edtInvestAsset,
                 edtInvestAdjust, edtProductBonusAssset, LumBitBtn1, LumBitBtn2});

  // Both mode labels start as "项目名称". `Label3` captions the left echo and `Label1` the right
  // combo, and the owner switch rewrites both.
  Label1 = label("项目名称");
  Label3 = label("项目名称");
  StaticText1 = NewEchoText(this, 290);
  StaticText2 = NewEchoText(this, 290);
  StaticText3 = NewEchoText(this, 290);
  StaticText4 = NewEchoText(this, 290);
  StaticText5 = NewEchoText(this, 290);
  StaticText6 = NewEchoText(this, 290);
  StaticText7 = NewEchoText(this, 290);

  // Each `add` call fills one grid row of four cells (left caption, left echo, right caption,
  // right input), skipping null cells, then moves to the next row.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  int row = 0;
  auto add = [&](QWidget* leftCaption, QWidget* left, QWidget* rightCaption, QWidget* right) {
    if (leftCaption) grid->addWidget(leftCaption, row, 0);
    if (left) grid->addWidget(left, row, 1);
    if (rightCaption) grid->addWidget(rightCaption, row, 2);
    if (right) grid->addWidget(right, row, 3);
    ++row;
  };
  // The combo and the owner-switch button share the right cell of the first row, and the combo
  // takes the spare width.
  auto* choice = new QWidget(this);
  auto* choiceRow = new QHBoxLayout(choice);
  choiceRow->setContentsMargins(0, 0, 0, 0);
  choiceRow->addWidget(cboProjectOrGroup, 1);
  choiceRow->addWidget(SpeedButton1);
  add(Label3, StaticText1, Label1, choice);
  // The date row has no left echo, so its two left cells stay empty.
  add(nullptr, nullptr, label("日    期："), LumedtDate);
  add(label("期初投入数"), StaticText2, label("期初投入数"), edtBeginInvest);
  add(label("期初份数"), StaticText3, label("期初份数"), edtBeginShareAmount);
  add(label("当前份数"), StaticText4, label("当前份数"), edtShareAmount);
  add(label("当前投入数"), StaticText5, label("当前投入数"), edtInvestAsset);
  add(label("年初调整数"), StaticText6, label("年初调整数"), edtInvestAdjust);
  add(label("产品分红"), StaticText7, label("产品分红"), edtProductBonusAssset);
  grid->setColumnMinimumWidth(2, 70);
  LayOutWithButtons(this, grid, {LumBitBtn1, LumBitBtn2});

  // Object names match the member names, so each control can be found by its name.
  NameObjects({
      {cboProjectOrGroup, "cboProjectOrGroup"}, {SpeedButton1, "SpeedButton1"}, {LumedtDate, "LumedtDate"},
      {edtBeginInvest, "edtBeginInvest"}, {edtBeginShareAmount, "edtBeginShareAmount"},
      {edtShareAmount, "edtShareAmount"}, {edtInvestAsset, "edtInvestAsset"}, {edtInvestAdjust, "edtInvestAdjust"},
      {edtProductBonusAssset, "edtProductBonusAssset"}, {LumBitBtn1, "LumBitBtn1"}, {LumBitBtn2, "LumBitBtn2"},
      {Label1, "Label1"}, {Label3, "Label3"}, {StaticText1, "StaticText1"}, {StaticText2, "StaticText2"},
      {StaticText3, "StaticText3"}, {StaticText4, "StaticText4"}, {StaticText5, "StaticText5"},
      {StaticText6, "StaticText6"}, {StaticText7, "StaticText7"}});
  resize(720, 330);
}

void TfrmProjectShareAdjust::BindHandlers() {
  // Unlike the kit handlers bound below, the switch button is a plain Qt signal, so its click is
  // routed through `InvokeSafely`.
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { InvokeSafely([this] { SpeedButton1Click(); }); });
  cboProjectOrGroup->OnExit = [this](QWidget* s) { cboProjectOrGroupExit(s); };
  // Every change of the date text re-reads the figures. `DoGetInfo` returns early until
  // `AssetDate` accepts the text.
  LumedtDate->OnChange = [this](QWidget* s) { cboProjectOrGroupExit(s); };
  LumedtDate->OnValidate = [this](QWidget* s, bool& a) { LumedtDateValidate(s, a); };
  edtBeginInvest->OnValidate = [this](QWidget* s, bool& a) { edtBeginInvestValidate(s, a); };
  edtBeginShareAmount->OnValidate = [this](QWidget* s, bool& a) { edtBeginShareAmountValidate(s, a); };
  edtShareAmount->OnValidate = [this](QWidget* s, bool& a) { edtShareAmountValidate(s, a); };
  edtInvestAsset->OnValidate = [this](QWidget* s, bool& a) { edtInvestAssetValidate(s, a); };
  edtInvestAdjust->OnValidate = [this](QWidget* s, bool& a) { edtInvestAdjustValidate(s, a); };
  edtProductBonusAssset->OnValidate = [this](QWidget* s, bool& a) { edtProductBonusAsssetValidate(s, a); };
  LumBitBtn1->OnClick = [this](QWidget* s) { LumBitBtn1Click(s); };
  LumBitBtn2->OnClick = [this](QWidget* s) { LumBitBtn2Click(s); };
}

void TfrmProjectShareAdjust::FormCreate() {
  // The mode must be set before `FillChoices`, which fills the combo with projects or accounts
  // according to it.
  projectMode_ = true;
  FillChoices();
  // With no project to choose, OK stays disabled for the window's life, since nothing else
  // re-enables it.
  LumBitBtn1->setEnabled(cboProjectOrGroup->Count() > 0);
  StaticText1->SetCaption(cboProjectOrGroup->GetAsString2());
  LumedtDate->SetText(std::to_string(GetDate()));  // its change reads the figures
}

// With `WA_DeleteOnClose` set, Qt deletes the window once it has closed.
void TfrmProjectShareAdjust::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmProjectShareAdjust::closeEvent(QCloseEvent* event) {
  // The attribute is set before the base close handling runs, so it applies to this close.
  FormClose();
  TLumForm::closeEvent(event);
}

void TfrmProjectShareAdjust::FillChoices() {
  FillOwnerChoices(cboProjectOrGroup, projectMode_);
}

// The row order is begin invest, begin shares, current shares, year-start adjustment, current
// invest, bonus. This differs from the edits' tab order, but it is the order of `columns[]` in
// `DoGetInfo` and of the values in `TShareFigures`.
std::array<TfrmProjectShareAdjust::TFigureRow, 6> TfrmProjectShareAdjust::Figures() const {
  return {{{edtBeginInvest, StaticText2, false},
           {edtBeginShareAmount, StaticText3, true},
           {edtShareAmount, StaticText4, true},
           {edtInvestAdjust, StaticText6, false},
           {edtInvestAsset, StaticText5, false},
           {edtProductBonusAssset, StaticText7, false}}};
}

void TfrmProjectShareAdjust::Echo(const TFigureRow& row, double value) {
  // The two share rows use comma grouping with two decimals, and the four money rows use
  // `FloatToCCurrency`.
  row.display->SetCaption(row.shares ? FloatAsComma(value, 2) : FloatToCCurrency(value));
}

// Only the row whose edit matches is echoed. Text that `EditNumber` cannot read as currency,
// including empty text, blanks that row's display.
void TfrmProjectShareAdjust::EchoEdit(TLumEdit* edit) {
  for (const TFigureRow& row : Figures()) {
    if (row.edit != edit) continue;
    const auto value = EditNumber(TEditKind::Currency, edit->Text());
    if (value)
      Echo(row, *value);
    else
      row.display->SetCaption({});
  }
}

void TfrmProjectShareAdjust::DoGetInfo() {
  const auto date = AssetDate(LumedtDate->Text());
  // Without a valid day or a chosen owner, nothing is read and the displays keep their current
  // text.
  if (!date || cboProjectOrGroup->GetAsString().empty()) return;
  // The zeros stay when the query returns no row, so a day without a record shows 0 everywhere.
  double values[6] = {0, 0, 0, 0, 0, 0};
  try {
    auto reply = DirectQuery(ShareInfoSql({projectMode_, cboProjectOrGroup->GetAsInteger(), *date}));
    TUnpackSection& rows = reply->GetSection(0);
    static constexpr const char* columns[6] = {"en_begin_invest", "en_begin_share_amount", "en_share_amount",
                                               "en_invest_adjust", "en_invest_asset", "en_product_bonus_asset"};
    // Every returned row overwrites `values`, so if there are several rows, the last one wins.
    for (rows.First(); !rows.Eof(); rows.Next())
      for (int i = 0; i < 6; ++i) values[i] = rows.FieldByName(columns[i]).AsFloat();
  } catch (const std::exception& e) {
    ShowErrorBox(std::string("取表信息出错：") + e.what());
    // On a failed read, neither the displays nor the edits are touched.
    return;
  }
  const auto rows = Figures();
  for (int i = 0; i < 6; ++i) {
    Echo(rows[i], values[i]);
    // The stored value is written into the edit as well, so after a read the right column starts
    // equal to the left.
    rows[i].edit->SetText(FormatNumber(values[i]));
  }
}

// Checks run in a fixed order. First, all six edits are checked for emptiness. Then all six are
// parsed. Then the date is checked, then the record's presence, and only then is the update sent.
bool TfrmProjectShareAdjust::projectorgroupShareAdjust(std::int32_t id) {
  double values[6];
  const auto rows = Figures();
  for (const TFigureRow& row : rows) {
    // Text that is only whitespace counts as empty, and the message names the first empty edit by
    // its caption.
    if (Trim(row.edit->Text()).empty()) {
      ShowErrorBox(row.edit->Caption() + "不能为空！");
      return false;
    }
  }
  for (int i = 0; i < 6; ++i) {
    const auto value = EditNumber(TEditKind::Currency, rows[i].edit->Text());
    if (!value) {
      // One unreadable figure refuses the whole write, even if the other five parse.
      ShowErrorBox("输入有误，存在无效数字，请检查！");
      return false;
    }
    values[i] = *value;
  }
  const auto date = AssetDate(LumedtDate->Text());
  if (!date) {
    ShowErrorBox("查询日期输入不正确！");
    return false;
  }
  // The statement service does not say how many rows a statement changed,
  // and an update that finds no row changes nothing: the record must be
  // there before it is written.
  const TAssetRecord record{projectMode_, id, *date};
  try {
    // The update goes out only if the same figure query finds at least one row for this owner and
    // day.
    if (DirectQuery(ShareInfoSql(record))->GetSection(0).RowCount() == 0) {
      ShowErrorBox(ShareRecordMissing(record));
      return false;
    }
  } catch (const std::exception& e) {
    ShowErrorBox(std::string("取表信息出错：") + e.what());
    return false;
  }
  // Values are passed in `Figures()` order, the same order in which they were parsed from the
  // edits.
  const TShareFigures figures{values[0], values[1], values[2], values[3], values[4], values[5]};
  std::string error;
  // On failure `ExecStatement` fills `error`, and that text is shown as it stands.
  if (!ExecStatement(ShareAdjustSql(record, figures), error)) {
    ShowErrorBox(error);
    return false;
  }
  return true;
}

// -------------------------------------------------------------- handlers

void TfrmProjectShareAdjust::SpeedButton1Click() {
  // `SwitchOwnerMode` returns the new mode, which decides how later reads and writes address the
  // record.
  projectMode_ = SwitchOwnerMode(Label1, Label3, cboProjectOrGroup);
  // Re-reads right away, so the echo and figures match the newly filled combo.
  cboProjectOrGroupExit(cboProjectOrGroup);
}

void TfrmProjectShareAdjust::cboProjectOrGroupExit(QWidget*) {
  StaticText1->SetCaption(cboProjectOrGroup->GetAsString2());
  DoGetInfo();
}

void TfrmProjectShareAdjust::LumedtDateValidate(QWidget*, bool& Accept) {
  if (!CheckAssetDate(LumedtDate)) Accept = false;
}

void TfrmProjectShareAdjust::edtBeginInvestValidate(QWidget*, bool&) { EchoEdit(edtBeginInvest); }
void TfrmProjectShareAdjust::edtBeginShareAmountValidate(QWidget*, bool&) { EchoEdit(edtBeginShareAmount); }
void TfrmProjectShareAdjust::edtShareAmountValidate(QWidget*, bool&) { EchoEdit(edtShareAmount); }
void TfrmProjectShareAdjust::edtInvestAssetValidate(QWidget*, bool&) { EchoEdit(edtInvestAsset); }
void TfrmProjectShareAdjust::edtInvestAdjustValidate(QWidget*, bool&) { EchoEdit(edtInvestAdjust); }
void TfrmProjectShareAdjust::edtProductBonusAsssetValidate(QWidget*, bool&) { EchoEdit(edtProductBonusAssset); }

void TfrmProjectShareAdjust::LumBitBtn1Click(QWidget*) {
  // The date is checked again at OK because it may never have been validated. Focus goes back to
  // the date so it can be corrected.
  if (!CheckAssetDate(LumedtDate)) {
    LumedtDate->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (!AskYesNo("确实要对项目/账号的投入数份额进行调整吗？")) return;
  // The reason is already shown inside `projectorgroupShareAdjust`, so a failure produces two
  // messages: the reason, then "操作失败！".
  if (!projectorgroupShareAdjust(cboProjectOrGroup->GetAsInteger())) {
    Messages().Show(MsgKind::Error, "操作失败！", MsgButtons::Yes, {});
    return;
  }
  Messages().Show(MsgKind::Information, "操作成功！", MsgButtons::Yes, {});
  cboProjectOrGroup->setFocus(Qt::OtherFocusReason);
  StaticText1->SetCaption(cboProjectOrGroup->GetAsString2());
  // Re-reads the stored figures after the write, then `ClearStaticTexts` runs last.
  DoGetInfo();
  ClearStaticTexts();
}

void TfrmProjectShareAdjust::LumBitBtn2Click(QWidget*) { CloseWindow(); }

}  // namespace lum
