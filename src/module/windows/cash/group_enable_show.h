// The branch cash synchronisation dialog ("同步营业部可用资金"): the fund
// freezing window shows the account's movements the branch counter knows of,
// four figures and the question whether to synchronise. "确定" answers 1,
// the other button 2. One shared instance, freed when a fund freezing
// window opens.
#pragma once
#include <string>
#include <vector>

#include "host/controls/dialogs.h"
#include "host/controls/grid/treelist.h"

class QLabel;

namespace lum {

class TfrmGroupEnableShow : public TLumDialog {
 public:
  explicit TfrmGroupEnableShow(QWidget* parent = nullptr);

  TdxTreeList* dxTlGroupStockEnable;
  // The four labels the caller fills.
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* lblQuestion;
  TLumBitBtn* btnOk;
  TLumBitBtn* btnNo;

  // Replaces the grid's rows by `lines` ("|"-separated fields in the order
  // of the columns).
  void SetLines(const std::vector<std::string>& lines);
  // Shows the dialog modally: 1 after "确定", 2 otherwise.
  int ShowModalResult();
};

// The shared dialog, created on first use.
TfrmGroupEnableShow& GroupEnableShow();
// Frees the shared dialog (the next use creates it anew).
void FreeGroupEnableShow();

}  // namespace lum
