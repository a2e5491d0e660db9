// Pages of a window, and a list of ticked items.
#pragma once
#include <QListWidget>
#include <QTabWidget>
#include <string>
#include <vector>

#include "host/controls/controls.h"

namespace lum {

// Pages with tabs. The operator's change of page (a click on a tab,
// Ctrl+Tab, Ctrl+PgUp/PgDn) is a leave of the input that has the focus on
// the current page: built-in check, OnValidate, OnExit; a refusal keeps the
// page and the focus. A change in code (SetActivePage) is not.
class TLumPageControl : public QTabWidget {
 public:
  explicit TLumPageControl(QWidget* parent = nullptr);

  // After the page changed, by the operator or in code.
  TNotifyEvent OnChange;
  int ActivePage() const { return currentIndex(); }
  void SetActivePage(int index) { setCurrentIndex(index); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Leaves the focused input of the current page; true when the page may
  // change.
  bool LeavePage();
};

// A list of "value|text" items, each with a tick; shows the texts.
class TLumCheckListBox : public QListWidget {
 public:
  explicit TLumCheckListBox(QWidget* parent = nullptr);

  char MaskChar() const { return mask_; }
  void SetMaskChar(char mask) { mask_ = mask; }
  // Replaces the items, none ticked.
  void SetItems(const std::vector<std::string>& items);
  std::vector<std::string> Items() const;
  void SetChecked(int index, bool checked);
  bool IsChecked(int index) const;
  // The values of the ticked items, in item order.
  std::vector<std::string> CheckedValues() const;
  // The ticked values joined by ","; "" when none is ticked.
  std::string GetFItems() const;

 private:
  char mask_ = '|';
};

}  // namespace lum
