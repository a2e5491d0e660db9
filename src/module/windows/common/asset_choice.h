// The choice of the asset record's owner that the share and interest
// adjustment windows share: one combo of the operator's projects or of
// the operator's accounts, switched by the "⇄" button beside it, and the
// record's date.
#pragma once
#include "host/controls/controls.h"

class QLabel;
class QToolButton;

namespace lum {

// The flat "⇄" button that switches the combo between projects and
// accounts; it never takes the focus.
QToolButton* NewOwnerSwitchButton(QWidget* owner);

// The record's date ("日    期："): at most eight characters, a date, may
// be empty.
TLumEdit* NewAssetDateEdit(QWidget* owner);

// Lists the operator's projects (`projectMode`) or accounts in `choice`.
void FillOwnerChoices(TLumComboBox* choice, bool projectMode);

// The switch: the new mode is projects when `right` shows an account
// caption ("资金账号"), else accounts; both captions and the combo's caption
// show it and the combo lists its choices. Returns the new mode.
bool SwitchOwnerMode(QLabel* left, QLabel* right, TLumComboBox* choice);

// Whether `dateEdit` holds a date the record can have; otherwise shows
// "查询日期输入不正确！".
bool CheckAssetDate(const TLumEdit* dateEdit);

}  // namespace lum
