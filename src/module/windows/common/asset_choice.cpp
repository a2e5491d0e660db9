/*
 * Builds the owner-choice controls and the date check that the asset windows share. The switch
 * button's handler calls SwitchOwnerMode, which relabels both captions and the combo and refills
 * the combo through FillOwnerChoices. CheckAssetDate validates the date edit through AssetDate
 * before a record is read or written.
 */
#include "module/windows/common/asset_choice.h"

#include <QLabel>
#include <QToolButton>
#include <string>
#include <vector>

#include "host/message_box.h"
#include "host/operators.h"
#include "module/server/host_context.h"
#include "module/windows/common/asset_record.h"
#include "module/windows/common/form_parts.h"

namespace lum {

QToolButton* NewOwnerSwitchButton(QWidget* owner) {
  auto* button = new QToolButton(owner);
  button->setAutoRaise(true);
  button->setText(QStringLiteral("⇄"));
  button->setToolTip(QStringLiteral("点击即可在资金帐号和项目查询转换"));
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

TLumEdit* NewAssetDateEdit(QWidget* owner) {
  auto* edit = NewDateEdit(owner, "日    期：");
  edit->SetAllowEmpty(true);
  return edit;
}

void FillOwnerChoices(TLumComboBox* choice, bool projectMode) {
  std::vector<std::string> list;
  // The combo's mask character goes to the operator fill as a one-character string.
  const std::string mask(1, choice->MaskChar());
  if (projectMode)
    Context().Operators->FillOpProjects(list, mask);
  else
    Context().Operators->FillOpWorkgroups(list, mask);
  choice->SetItems(list, true);
}

bool SwitchOwnerMode(QLabel* left, QLabel* right, TLumComboBox* choice) {
  // The current mode is read from the right caption alone: a text containing "资" (the account
  // caption) switches to projects, and any other text switches to accounts.
  const bool projectMode = right->text().contains(QStringLiteral("资"));
  const QString caption = QString::fromUtf8(projectMode ? "项目名称" : "资金账号");
  left->setText(caption);
  right->setText(caption);
  choice->SetCaption(caption.toStdString());
  FillOwnerChoices(choice, projectMode);
  return projectMode;
}

bool CheckAssetDate(const TLumEdit* dateEdit) {
  if (AssetDate(dateEdit->Text())) return true;
  ShowErrorBox("查询日期输入不正确！");
  return false;
}

}  // namespace lum
