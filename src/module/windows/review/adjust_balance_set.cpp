/*
 * Builds the modal amount dialog: a two-decimal currency edit that may not be left empty, a
 * checkbox, and 确定/取消 buttons that close the dialog with Ok or Cancel; ShowModalOk focuses the
 * amount, runs it and reports whether it ended with Ok.
 */
#include "module/windows/review/adjust_balance_set.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include "module/windows/common/form_parts.h"

namespace lum {

TfrmAdjustBalanceSet::TfrmAdjustBalanceSet(QWidget* parent) : TLumDialog(parent) {
  SetCaption("调整金额");
  QWidget* body = Body();
  edtBanace = new TLumEdit(body);
  edtBanace->SetCaption("调整金额");
  edtBanace->SetKind(TEditKind::Currency);
  edtBanace->SetNumericPrec(2);
  edtBanace->SetAllowEmpty(false);
  edtBanace->setMinimumWidth(160);
  chkUnfrozen = new QCheckBox(QStringLiteral("是否增加资金"), body);
  btnOk = new TLumBitBtn("确定", body);
  btnOk->SetConfirm(true);
  btnCancel = new TLumBitBtn("取消", body);
  btnCancel->SetCancel(true);
  // The button's result is what Execute returns in ShowModalOk.
  btnOk->OnClick = [this](QWidget*) { CloseWith(TModalResult::Ok); };
  btnCancel->OnClick = [this](QWidget*) { CloseWith(TModalResult::Cancel); };

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("调整金额："), body), 0, 0);
  grid->addWidget(edtBanace, 0, 1);
  grid->addWidget(chkUnfrozen, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* all = new QVBoxLayout(body);
  all->addLayout(grid);
  all->addLayout(buttons);
  NameObjects({{edtBanace, "edtBanace"}, {chkUnfrozen, "chkUnfrozen"}, {btnOk, "btnOk"}, {btnCancel, "btnCancel"}});
}

bool TfrmAdjustBalanceSet::ShowModalOk() {
  // The focus is set before Execute, so the amount can be typed straight away.
  edtBanace->setFocus(Qt::OtherFocusReason);
  return Execute() == TModalResult::Ok;
}

}  // namespace lum
