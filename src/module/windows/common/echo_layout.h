// Shared pieces of the two-column windows: the left column echoes every
// validated input beside the same caption as the input on the right. The
// row builder lays such rows out; the holder-mode switch is the holder
// caption with its "▼" menu of "股东帐号" and "基金帐号".
#pragma once
#include <QWidget>
#include <functional>

#include "module/windows/common/position_rules.h"

class QAction;
class QGridLayout;
class QLabel;
class QLayout;
class QMenu;
class QToolButton;

namespace lum {

// Builds the rows of a two-column echo layout on `owner`: left caption and
// echo, a divider, right caption and the control (or a cell of several
// widgets, or a control with its own caption before it).
class TEchoRows {
 public:
  explicit TEchoRows(QWidget* owner);

  // A caption label of the owner.
  QLabel* Caption(const char* text) const;
  // A row; any part may be null.
  void Add(QWidget* leftCaption, QWidget* echo, QWidget* rightCaption, QWidget* control);
  void Add(QWidget* leftCaption, QWidget* echo, QWidget* rightCaption, QLayout* cell);
  // The usual row: the same caption on both sides.
  void Add(const char* caption, QWidget* echo, QWidget* control);
  // A control with its own caption before it ("总 成 本" before the cost
  // edit).
  QLayout* Captioned(const char* caption, QWidget* control) const;
  // Ends the rows with the divider between the columns; the grid to place.
  QGridLayout* Finish();

 private:
  QWidget* owner_;
  QGridLayout* grid_;
  int row_ = 0;
};

// The holder caption whose text is the mode, the flat "▼" button and the
// pop-up menu with the two radio items.
class THolderModeSwitch : public QWidget {
 public:
  explicit THolderModeSwitch(QWidget* parent, const char* initialCaption = "股东代码");

  QLabel* Label;
  QToolButton* Button;
  QMenu* Menu;
  QAction* StockHolderItem;
  QAction* FundHolderItem;

  // The mode the caption shows (anything but "基金帐号" is stock holders).
  THolderMode Mode() const;
  // Shows the mode's caption ("股东帐号" or "基金帐号").
  void SetMode(THolderMode mode);
  // Checks the item of the current mode (before the menu shows).
  void CheckCurrent();
  // Pops the menu up just below the caption.
  void Popup();
};

}  // namespace lum
