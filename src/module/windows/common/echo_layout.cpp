/*
 * Lays out two-column echo rows on a grid and builds the holder-mode caption with its pop-up menu.
 * TEchoRows puts the left caption and echo in columns 0-1 and the right caption and control in
 * columns 3-4, one row per Add. Finish must come last, because it spans the column-2 divider over
 * the rows added so far. THolderModeSwitch keeps its mode only in the label text, and CheckCurrent
 * syncs the menu's checked item from it.
 */
#include "module/windows/common/echo_layout.h"

#include <QActionGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace lum {
namespace {

// Mode() compares the label against the fund caption; any other text counts as stock holders.
constexpr const char* kStockHolderMode = "股东帐号";
constexpr const char* kFundHolderMode = "基金帐号";

}  // namespace

TEchoRows::TEchoRows(QWidget* owner) : owner_(owner), grid_(new QGridLayout) {
  grid_->setHorizontalSpacing(8);
  grid_->setVerticalSpacing(6);
}

QLabel* TEchoRows::Caption(const char* text) const { return new QLabel(QString::fromUtf8(text), owner_); }

// A null part leaves its cell empty, but the row still advances.
void TEchoRows::Add(QWidget* leftCaption, QWidget* echo, QWidget* rightCaption, QWidget* control) {
  if (leftCaption) grid_->addWidget(leftCaption, row_, 0);
  if (echo) grid_->addWidget(echo, row_, 1);
  if (rightCaption) grid_->addWidget(rightCaption, row_, 3);
  if (control) grid_->addWidget(control, row_, 4);
  ++row_;
}

void TEchoRows::Add(QWidget* leftCaption, QWidget* echo, QWidget* rightCaption, QLayout* cell) {
  // The cast selects the widget overload, which advances row_ once; the layout then goes into that
  // same row. For example, on row 2 row_ becomes 3 and the cell lands in row 2.
  Add(leftCaption, echo, rightCaption, static_cast<QWidget*>(nullptr));
  if (cell) grid_->addLayout(cell, row_ - 1, 4);
}

void TEchoRows::Add(const char* caption, QWidget* echo, QWidget* control) {
  // Two separate labels are needed because a widget can occupy only one grid cell.
  Add(Caption(caption), echo, Caption(caption), control);
}

QLayout* TEchoRows::Captioned(const char* caption, QWidget* control) const {
  auto* cell = new QHBoxLayout;
  cell->setSpacing(4);
  cell->addWidget(Caption(caption));
  cell->addWidget(control, 1);
  return cell;
}

QGridLayout* TEchoRows::Finish() {
  auto* divider = new QFrame(owner_);
  divider->setFrameShape(QFrame::VLine);
  divider->setFrameShadow(QFrame::Sunken);
  // Add never fills column 2, so the divider spans rows 0 to row_-1 there; rows added after Finish
  // fall outside it.
  grid_->addWidget(divider, 0, 2, row_, 1);
  // The echo and control columns share the extra width in the ratio 1:2.
  grid_->setColumnStretch(1, 1);
  grid_->setColumnStretch(4, 2);
  return grid_;
}

// The default caption "股东代码" matches neither mode text, so Mode() reads it as stock holders, in
// line with the checked stock item.
THolderModeSwitch::THolderModeSwitch(QWidget* parent, const char* initialCaption) : QWidget(parent) {
  Label = new QLabel(QString::fromUtf8(initialCaption), this);
  Button = new QToolButton(this);
  Button->setText(QStringLiteral("▼"));
  Button->setAutoRaise(true);
  Button->setFocusPolicy(Qt::NoFocus);
  Menu = new QMenu(this);
  // The action group makes the two checkable items exclusive.
  auto* modes = new QActionGroup(Menu);
  StockHolderItem = Menu->addAction(QString::fromUtf8(kStockHolderMode));
  FundHolderItem = Menu->addAction(QString::fromUtf8(kFundHolderMode));
  for (QAction* item : {StockHolderItem, FundHolderItem}) {
    item->setCheckable(true);
    modes->addAction(item);
  }
  StockHolderItem->setChecked(true);
  auto* cell = new QHBoxLayout(this);
  cell->setContentsMargins(0, 0, 0, 0);
  cell->setSpacing(0);
  cell->addWidget(Label);
  cell->addWidget(Button);
}

THolderMode THolderModeSwitch::Mode() const {
  return Label->text() == QString::fromUtf8(kFundHolderMode) ? THolderMode::FundHolder : THolderMode::StockHolder;
}

void THolderModeSwitch::SetMode(THolderMode mode) {
  Label->setText(QString::fromUtf8(mode == THolderMode::FundHolder ? kFundHolderMode : kStockHolderMode));
}

void THolderModeSwitch::CheckCurrent() {
  (Mode() == THolderMode::FundHolder ? FundHolderItem : StockHolderItem)->setChecked(true);
}

void THolderModeSwitch::Popup() { Menu->popup(Label->mapToGlobal(QPoint(0, Label->height()))); }

}  // namespace lum
