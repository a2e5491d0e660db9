/*
 * Runs the second-operator review for cash bookings. RunCashReview keeps one TfrmFundCQCheck alive
 * between calls and shows it modally. After OK it repeats the operator check through
 * ReviewerRefusal, the same check the code field's leave makes, so the answer does not rest on the
 * field's leave alone. It then refuses a self-review, refuses a reviewer without right 2801, and
 * tests the password with ReviewPasswordRight. A scope guard empties the password field on every
 * way out.
 */
#include "module/windows/cash/fund_cq_check.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "host/dictionary.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/operators.h"
#include "module/server/func_base.h"
#include "module/server/host_context.h"
#include "module/server/sql.h"
#include "module/windows/common/form_parts.h"
#include "protocol/error.h"

namespace lum {
namespace {

// Operator code refused as a reviewer, both by the code field's leave and by ReviewerRefusal.
constexpr std::int32_t kAdministrator = 8888;
// Passed to GetMenuRights as both the lower and the upper bound, so that only this right is asked
// for. An empty answer means the reviewer lacks it.
constexpr std::int32_t kReviewRight = 2801;

// Prefix of every refusal text; code 123 gives "柜员[123]".
std::string Bracketed(std::int32_t opCode) { return "柜员[" + std::to_string(opCode) + "]"; }

}  // namespace

// Any failure gives false, so a review never passes on an error: building the SQL text raises
// Error, the call fails, there is no reply, no row, or no l_ok field. Only the first row is read.
bool ReviewPasswordRight(std::int32_t opCode, const std::string& password) {
  TFunc6900 call;
  try {
    call.SqlText = ReviewPasswordSql(opCode, password);
  } catch (const Error&) {
    return false;
  }
  if (!call.Execute() || !call.Reply) return false;
  try {
    TUnpackSection& rows = call.Reply->GetSection(0);
    if (rows.RowCount() < 1) return false;
    rows.First();
    // The value is trimmed before it is compared, so " 0 " passes, while "1" or an empty value
    // fails.
    return Trim(rows.FieldByName("l_ok").AsString()) == "0";
  } catch (const Error&) {
    return false;
  }
}

// The checks run in order and the first failure wins. An unknown code is reported before the 8888
// refusal, and 8888 before any status test.
std::string ReviewerRefusal(std::int32_t opCode) {
  TOperator& ops = *Context().Operators;
  if (!ops.OperatorExists(opCode)) return Bracketed(opCode) + "不存在!";
  if (opCode == kAdministrator) return Bracketed(opCode) + "不允许复核!";
  const std::string status = ops.GetOperatorStatus(opCode);
  // Status "1" is the only one accepted. Any other status is shown by its caption from dictionary
  // 1023, or as the raw status when that lookup raises.
  if (status != "1") {
    std::string caption = status;
    try {
      caption = Context().Dictionary->GetCaption(1023, status);
    } catch (const Error&) {
    }
    return Bracketed(opCode) + "状态[" + caption + "]不正常!";
  }
  return {};
}

// The code field is required, takes up to 5 digits and at most 32767. The password field is
// numeric, up to 8 digits and masked with '*'. The two bordered texts are filled only by the code
// field's leave.
TfrmFundCQCheck::TfrmFundCQCheck(QWidget* parent) : TLumDialog(parent) {
  SetCaption("操作员复核");
  TLumForm* body = Body();
  LumedtOpCode = new TLumEdit(body);
  LumedtOpCode->SetCaption("操作员号");
  LumedtOpCode->SetKind(TEditKind::Integer);
  LumedtOpCode->SetMaxLength(5);
  LumedtOpCode->SetMax(32767);
  LumedtOpCode->SetAllowEmpty(false);
  LumedtPass = new TLumEdit(body);
  LumedtPass->SetCaption("密码");
  LumedtPass->SetKind(TEditKind::Integer);
  LumedtPass->SetMaxLength(8);
  LumedtPass->SetMax(99999999);
  LumedtPass->SetPasswordChar('*');
  btnOK = new TLumBitBtn("确认(&O)", body);
  btnOK->SetConfirm(true);
  btnCancel = new TLumBitBtn("取消(&C)", body);
  btnCancel->SetCancel(true);
  stOpName = new TLumStaticText({}, body);
  stOpStatus = new TLumStaticText({}, body);
  for (TLumStaticText* text : {stOpName, stOpStatus}) {
    text->SetBorder(true);
    text->setMinimumWidth(120);
  }

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("操作员号"), body), 0, 0);
  grid->addWidget(LumedtOpCode, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("密码"), body), 1, 0);
  grid->addWidget(LumedtPass, 1, 1);
  auto* info = new QGroupBox(QStringLiteral("操作员信息"), body);
  auto* infoGrid = new QGridLayout(info);
  infoGrid->addWidget(new QLabel(QStringLiteral("操作员简称"), info), 0, 0);
  infoGrid->addWidget(stOpName, 0, 1);
  infoGrid->addWidget(new QLabel(QStringLiteral("操作员状态"), info), 1, 0);
  infoGrid->addWidget(stOpStatus, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* page = new QVBoxLayout(body);
  page->addLayout(grid);
  page->addWidget(info);
  page->addLayout(buttons);

  NameObjects({
      {LumedtOpCode, "LumedtOpCode"}, {LumedtPass, "LumedtPass"}, {stOpName, "stOpName"}, {stOpStatus, "stOpStatus"},
      {btnOK, "btnOK"}, {btnCancel, "btnCancel"}});
  // Only the code field has a leave handler; the password is tested after OK, in RunCashReview.
  LumedtOpCode->OnValidate = [this](QWidget* s, bool& a) { LumedtOpCodeValidate(s, a); };
  // The one dialog is reused between bookings, so every showing starts from empty fields.
  body->OnShow = [this](QWidget*) { FormShow(); };
}

void TfrmFundCQCheck::FormShow() {
  LumedtOpCode->Clear();
  LumedtPass->Clear();
  stOpName->SetCaption({});
  stOpStatus->SetCaption({});
  LumedtOpCode->setFocus(Qt::OtherFocusReason);
}

// The echoes are cleared first, so an unknown or refused code never shows an earlier operator's
// name. Name and status are shown only for an existing operator other than 8888. The refusal is
// then taken from ReviewerRefusal, so the message and the acceptance follow its order.
void TfrmFundCQCheck::LumedtOpCodeValidate(QWidget*, bool& Accept) {
  stOpName->SetCaption({});
  stOpStatus->SetCaption({});
  const std::int32_t code = LumedtOpCode->GetAsInteger();
  TOperator& ops = *Context().Operators;
  if (ops.OperatorExists(code) && code != kAdministrator) {
    stOpName->SetCaption(ops.GetOperatorName(code));
    const std::string status = ops.GetOperatorStatus(code);
    try {
      stOpStatus->SetCaption(Context().Dictionary->GetCaption(1023, status));
    } catch (const Error&) {
      stOpStatus->SetCaption(status);
    }
  }
  const std::string refusal = ReviewerRefusal(code);
  if (refusal.empty()) return;
  ShowWarningBox(refusal);
  Accept = false;
}

bool RunCashReview(std::int32_t& reviewer, std::string& prefix) {
  // The QPointer becomes null if the dialog is destroyed, so the next call creates a new one
  // instead of using a dangling pointer.
  static QPointer<TfrmFundCQCheck> dialog;
  if (!dialog) dialog = new TfrmFundCQCheck;
  // The outputs are reset first, so every refusal below returns false with reviewer 0 and an empty
  // prefix.
  reviewer = 0;
  prefix.clear();
  // The guard's destructor runs on every return path, the early ones included, so a typed password
  // never stays in the reused dialog.
  struct TForget {
    TfrmFundCQCheck* d;
    ~TForget() { d->LumedtPass->Clear(); }
  } forget{dialog};
  if (dialog->Execute() != TModalResult::Ok) return false;
  const std::int32_t code = dialog->LumedtOpCode->GetAsInteger();
  const std::string refusal = ReviewerRefusal(code);
  if (!refusal.empty()) {
    ShowWarningBox(refusal);
    return false;
  }
  // Compared with the signed-on operator's code held in the context.
  if (code == Context().OpCode) {
    ShowInfoBox("资金复核功能不能复核自己");
    return false;
  }
  std::string rights;
  Context().Operators->GetMenuRights(code, kReviewRight, kReviewRight, rights);
  if (rights.empty()) {
    ShowInfoBox("该柜员没有复核权限");
    return false;
  }
  // The password is tested last, so the server request is made only after the local checks have
  // passed.
  if (!ReviewPasswordRight(code, dialog->LumedtPass->Text())) {
    ShowInfoBox("复核柜员" + std::to_string(code) + "密码不正确");
    return false;
  }
  reviewer = code;
  prefix = "复核柜员" + std::to_string(code) + ":";
  return true;
}

}  // namespace lum
