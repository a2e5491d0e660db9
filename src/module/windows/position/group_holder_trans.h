// The stock-holder account transfer window (menu 265, "股东帐号转移"): moves
// stock holders, with their positions in the source project, from one
// account to another account, one call of 6342 per holder. Each side shows
// a project, an account and the account's holders.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/controls/controls.h"
#include "module/util/grid/class_dx_tree.h"
#include "sqltexts/position_texts.h"

class QCloseEvent;
class QGroupBox;
class QLabel;
class QPlainTextEdit;

namespace lum {

class TfrmGroupHolderTrans : public TLumForm {
 public:
  // Builds the window and runs FormCreate.
  explicit TfrmGroupHolderTrans(QWidget* parent = nullptr);
  ~TfrmGroupHolderTrans() override;

  QPlainTextEdit* Memo1;
  QGroupBox* GroupBoxS;
  TLumComboBox* cboProjectS;
  TLumComboBox* cboWorkgroupS;
  QGroupBox* GroupBoxHolderS;
  TdxTreeList* dxtlStockHolderS;
  TLumBitBtn* btnDoTran;
  QGroupBox* GroupBoxD;
  TLumComboBox* cboProjectD;
  TLumComboBox* cboWorkgroupD;
  QGroupBox* GroupBoxHolderD;
  TdxTreeList* dxtlStockHolderD;
  QLabel* Label5;
  TLumBitBtn* LumBitBtn2;

  // The grid column classes of the two grids.
  TClassDxTree& TreeS() { return *treeS_; }
  TClassDxTree& TreeD() { return *treeD_; }

  // Event handlers, as the controls call them; an error they raise is shown
  // by the kit.
  //
  // Opening: the columns of both grids, the operator's projects on both
  // sides (first selected), then both sides' project change.
  void FormCreate();
  // The window frees itself when closed.
  void FormClose();
  // A side's project change: the operator's accounts of the project (first
  // selected), then the side's account change.
  void cboProjectSChange(QWidget* Sender);
  void cboProjectDChange(QWidget* Sender);
  // A side's account change: its grid reloaded with the account's holders.
  void cboWorkgroupSChange(QWidget* Sender);
  void cboWorkgroupDChange(QWidget* Sender);
  // Checks both accounts and the selection, then sends 6342 for each
  // selected holder in selection order, stopping at the first failure, and
  // reports the number moved; both grids reloaded.
  void btnDoTranClick(QWidget* Sender);
  // Closes the window.
  void LumBitBtn2Click(QWidget* Sender);
  // Opens the window's help topic.
  void LumBitBtn3Click(QWidget* Sender);

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  void BindHandlers();
  // Fills the account combo of `project`'s side and selects the first.
  static void FillAccounts(const TLumComboBox* project, TLumComboBox* accounts);
  // Reloads `tree`'s grid with the holders of the account in `accounts`;
  // a failure is shown in an error box. No account: an empty grid.
  static void LoadHolders(const TLumComboBox* accounts, TClassDxTree& tree);

  std::unique_ptr<TClassDxTree> treeS_;
  std::unique_ptr<TClassDxTree> treeD_;
};

}  // namespace lum
