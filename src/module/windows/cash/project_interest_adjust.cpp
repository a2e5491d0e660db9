/*
 * Builds a form that reads and overwrites the stored interest of one asset record, chosen by a
 * project or fund account id and a date. A TAssetRecord carries the mode, the id and the date.
 * InterestInfoSql and InterestAdjustSql pass it on with a flag that is true when the date equals
 * GetDate, so the statement depends on whether the day is the current one. projectMode_ is the
 * shared state: FormCreate sets it true, SpeedButton1Click replaces it, and both DoGetlx and
 * projectorgroupxlAdjust build their record from it. ShowChoice is the one refresh path that puts
 * the chosen name and the read interest on screen.
 */
#include "module/windows/cash/project_interest_adjust.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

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
#include "sqltexts/cash_texts.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {

// The last argument compares the record's date with GetDate: the current day yields true, and any
// other day yields false.
std::string InterestInfoSql(const TAssetRecord& record) {
  return InterestRecordQuery(record.project, record.id, record.date, record.date == GetDate());
}

std::string InterestAdjustSql(const TAssetRecord& record, double interest) {
  return InterestRecordUpdate(record.project, record.id, record.date, record.date == GetDate(), interest);
}

// ------------------------------------------------------------------ window

TfrmProjectlxAdjust::TfrmProjectlxAdjust(QWidget* parent) : TLumForm(parent) {
  BuildControls();
  BindHandlers();
  FormCreate();
}

TfrmProjectlxAdjust::~TfrmProjectlxAdjust() = default;

void TfrmProjectlxAdjust::BuildControls() {
  SetCaption("项目账号利息调整");
  SetBorderStyle(TBorderStyle::Dialog);
  auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };

  cboProjectOrGroup = NewCaptionedCombo(this, "项目名称", 220);
  cboProjectOrGroup->SetValueWidth(60);
  SpeedButton1 = NewOwnerSwitchButton(this);
  edtInterest = new TLumEdit(this);
  edtInterest->SetCaption("利    息");
  edtInterest->SetKind(TEditKind::Numeric);
  edtInterest->SetNumericPrec(3);
  // The edit accepts values between minus and plus one thousand million with three decimals.
  // projectorgroupxlAdjust parses the text again with EditNumber before writing.
  edtInterest->SetMin(-1000000000);
  edtInterest->SetMax(1000000000);
  edtInterest->SetAllowEmpty(false);
  LumedtDate = NewAssetDateEdit(this);
  LumBitBtn1 = new TLumBitBtn("确定(&O)", this);
  LumBitBtn2 = new TLumBitBtn("取消(&C)", this);
  LumBitBtn2->SetCancel(true);
  setTabOrder(cboProjectOrGroup, edtInterest);
  setTabOrder(edtInterest, LumedtDate);
  setTabOrder(LumedtDate, LumBitBtn1);
  setTabOrder(LumBitBtn1, LumBitBtn2);

  Label1 = label("项目名称");
  Label2 = label("利    息");
  Label3 = label("项目名称");
  Label4 = label("利息");
  StaticText1 = NewEchoText(this, 220);
  StaticText2 = NewEchoText(this, 220);

  auto* grid = new QGridLayout;
  auto* choice = new QHBoxLayout;
  choice->addWidget(cboProjectOrGroup, 1);
  choice->addWidget(SpeedButton1);
  grid->addWidget(Label1, 0, 0);
  grid->addLayout(choice, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(edtInterest, 1, 1);
  grid->addWidget(label("日    期："), 2, 0);
  grid->addWidget(LumedtDate, 2, 1);
  grid->addWidget(Label3, 3, 0);
  grid->addWidget(StaticText1, 3, 1);
  grid->addWidget(Label4, 4, 0);
  grid->addWidget(StaticText2, 4, 1);
  LayOutWithButtons(this, grid, {LumBitBtn1, LumBitBtn2});

  NameObjects({
      {cboProjectOrGroup, "cboProjectOrGroup"}, {SpeedButton1, "SpeedButton1"}, {edtInterest, "edtInterest"},
      {LumedtDate, "LumedtDate"}, {LumBitBtn1, "LumBitBtn1"}, {LumBitBtn2, "LumBitBtn2"}, {Label1, "Label1"},
      {Label2, "Label2"}, {Label3, "Label3"}, {Label4, "Label4"}, {StaticText1, "StaticText1"},
      {StaticText2, "StaticText2"}});
  resize(400, 230);
}

void TfrmProjectlxAdjust::BindHandlers() {
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { InvokeSafely([this] { SpeedButton1Click(); }); });
  cboProjectOrGroup->OnExit = [this](QWidget* s) { cboProjectOrGroupExit(s); };
  edtInterest->OnValidate = [this](QWidget* s, bool& a) { edtInterestValidate(s, a); };
  LumedtDate->OnValidate = [this](QWidget* s, bool& a) { LumedtDateValidate(s, a); };
  LumBitBtn1->OnClick = [this](QWidget* s) { LumBitBtn1Click(s); };
  LumBitBtn2->OnClick = [this](QWidget* s) { LumBitBtn2Click(s); };
}

void TfrmProjectlxAdjust::FormCreate() {
  // The mode is set before FillChoices because the combo is filled from it. The date is set before
  // ShowChoice because DoGetlx reads the date edit.
  projectMode_ = true;
  FillChoices();
  LumedtDate->SetText(std::to_string(GetDate()));
  ShowChoice();
}

void TfrmProjectlxAdjust::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmProjectlxAdjust::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

void TfrmProjectlxAdjust::FillChoices() {
  FillOwnerChoices(cboProjectOrGroup, projectMode_);
}

void TfrmProjectlxAdjust::ShowChoice() {
  StaticText1->SetCaption(cboProjectOrGroup->GetAsString2());
  StaticText2->SetCaption(FormatNumber(DoGetlx()));
  // StaticText2 is filled from DoGetlx first and the edit then copies its caption, so the edit and
  // the text show the same formatted figure.
  edtInterest->SetText(StaticText2->Caption());
}

double TfrmProjectlxAdjust::DoGetlx() {
  const auto date = AssetDate(LumedtDate->Text());
  // Returns 0 without a query when AssetDate does not accept the date text or when no item is
  // chosen.
  if (!date || cboProjectOrGroup->GetAsString().empty()) return 0;
  double interest = 0;
  try {
    auto reply = DirectQuery(InterestInfoSql({projectMode_, cboProjectOrGroup->GetAsInteger(), *date}));
    TUnpackSection& rows = reply->GetSection(0);
    // Each row overwrites the value, so with several rows the last one wins, and with none the
    // result stays 0.
    for (rows.First(); !rows.Eof(); rows.Next()) interest = rows.FieldByName("en_interest").AsFloat();
  } catch (const std::exception& e) {
    // Only std::exception is caught. After the box, 0 is returned, so ShowChoice then shows 0 as
    // the figure.
    ShowErrorBox(std::string("取表信息出错：") + e.what());
    return 0;
  }
  return interest;
}

bool TfrmProjectlxAdjust::projectorgroupxlAdjust(std::int32_t id, const std::string& interest) {
  // Blank or whitespace-only text is refused before any parsing.
  if (Trim(interest).empty()) {
    ShowErrorBox("利息不能为空！");
    return false;
  }
  // The number and the date are both parsed before either is checked, and a bad number is reported
  // ahead of a bad date.
  const auto value = EditNumber(TEditKind::Numeric, interest);
  const auto date = AssetDate(LumedtDate->Text());
  if (!value) {
    ShowErrorBox("输入有误，存在无效数字，请检查！");
    return false;
  }
  if (!date) {
    ShowErrorBox("查询日期输入不正确！");
    return false;
  }
  std::string error;
  // ExecStatement fills error on failure, and that text is shown here. LumBitBtn1Click then shows
  // its own failure box as well.
  if (!ExecStatement(InterestAdjustSql({projectMode_, id, *date}, *value), error)) {
    ShowErrorBox(error);
    return false;
  }
  return true;
}

// -------------------------------------------------------------- handlers

void TfrmProjectlxAdjust::SpeedButton1Click() {
  // SwitchOwnerMode receives both labels and the combo and returns the new mode. The mode is
  // stored before ShowChoice reads it.
  projectMode_ = SwitchOwnerMode(Label1, Label3, cboProjectOrGroup);
  ShowChoice();
}

void TfrmProjectlxAdjust::cboProjectOrGroupExit(QWidget*) { ShowChoice(); }

void TfrmProjectlxAdjust::edtInterestValidate(QWidget*, bool&) {
  const auto value = EditNumber(TEditKind::Numeric, edtInterest->Text());
  // Text that does not parse empties StaticText2 instead of keeping the old figure.
  StaticText2->SetCaption(value ? FloatToCCurrency(*value) : std::string());
}

void TfrmProjectlxAdjust::LumedtDateValidate(QWidget*, bool& Accept) {
  // Accept is only ever set to false here, never back to true.
  if (!CheckAssetDate(LumedtDate)) Accept = false;
}

void TfrmProjectlxAdjust::LumBitBtn1Click(QWidget*) {
  // The date is checked here too, so a click never writes with a refused date. Focus goes back to
  // the date edit.
  if (!CheckAssetDate(LumedtDate)) {
    LumedtDate->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (!AskYesNo("确实要对项目/账号的利息进行调整吗？")) return;
  // The id comes from the combo at click time, and the interest from the edit's text, not from
  // StaticText2.
  if (!projectorgroupxlAdjust(cboProjectOrGroup->GetAsInteger(), edtInterest->Text())) {
    ShowErrorBox("操作失败！");
    return;
  }
  ShowInfoBox("操作成功！");
  cboProjectOrGroup->setFocus(Qt::OtherFocusReason);
  // ShowChoice runs before ClearStaticTexts, so the edit keeps the figure just read back while
  // both static texts end up empty.
  ShowChoice();
  ClearStaticTexts();
}

void TfrmProjectlxAdjust::LumBitBtn2Click(QWidget*) { CloseWindow(); }

}  // namespace lum
