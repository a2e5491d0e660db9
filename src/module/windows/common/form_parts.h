// Small builders the operation windows share: the bordered echo text, the
// captioned kit combo, the tab chain, the object names, and the page of a
// window with its buttons at the foot, right-aligned.
#pragma once
#include <QList>
#include <initializer_list>
#include <utility>

#include "host/controls/controls.h"

class QLayout;
class QObject;

namespace lum {

// A bordered static text of `owner`, at least `minWidth` wide; `alignRight`
// puts its text on the right (figures).
TLumStaticText* NewEchoText(QWidget* owner, int minWidth = 130, bool alignRight = false);

// A kit combo of `owner` with its caption, at least `minWidth` wide.
TLumComboBox* NewCaptionedCombo(QWidget* owner, const char* caption, int minWidth = 190);

// A kit date edit of `owner` with its caption: at most eight characters.
TLumEdit* NewDateEdit(QWidget* owner, const char* caption);

// Tab moves through `widgets` in the order given.
void ChainTabOrder(const QList<QWidget*>& widgets);

// Gives every object its name as object name (the real-input check and the
// tests find controls by it).
void NameObjects(std::initializer_list<std::pair<QObject*, const char*>> names);

// Lays `owner` out: `body` on top, free space, then `buttons` in a row on
// the right.
void LayOutWithButtons(QWidget* owner, QLayout* body, std::initializer_list<QWidget*> buttons);

}  // namespace lum
