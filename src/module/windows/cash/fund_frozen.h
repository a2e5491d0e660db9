// The fund freezing window (menu 271, "项目资金冻结解冻"): freezes (20400)
// or unfreezes (20402) an amount of an account's cash inside a project with
// an expiry date and a remark (6306), lists the freeze records of the
// operator's projects and accounts and cancels one in force (6307), and
// unfreezes in a batch read from a spreadsheet. For an account of a
// branch-held department it compares the available cash with the branch
// counter's and offers to book the difference.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/controls/controls.h"
#include "host/controls/grid/treelist.h"
#include "module/windows/cash/branch_counter.h"
#include "sqltexts/cash_texts.h"

class QCheckBox;
class QCloseEvent;
class QGridLayout;
class QLabel;

namespace lum {

class TRunGuard;

class TfrmFundFrozen : public TLumForm {
 public:
  // Builds the window and runs FormCreate.
  explicit TfrmFundFrozen(QWidget* parent = nullptr);
  ~TfrmFundFrozen() override;

  // The inputs, in tab order (project and account swap with chkgrp2prj).
  TLumComboBox* cboProject;
  TLumComboBox* cboGroup;
  TLumComboBox* cboDirect;
  TLumEdit* edtAmount;
  TLumEdit* edtDQDate;
  TLumEdit* edtSummary;
  QCheckBox* chkgrp2prj;
  TLumBitBtn* hbtnUnfrozenBatch;
  TLumBitBtn* LumBitBtn1;
  TLumBitBtn* LumBitBtn2;
  TdxTreeList* dxlDJJDLst;
  TLumBitBtn* btnCancel;
  // The amount in capital numerals.
  TLumStaticText* StaticText2;
  // Echoes: project, account, current, frozen, unfrozen, direction, amount.
  TLumStaticText* StaticText1;
  TLumStaticText* StaticText7;
  TLumStaticText* StaticText6;
  TLumStaticText* StaticText5;
  TLumStaticText* StaticText8;
  TLumStaticText* StaticText3;
  TLumStaticText* StaticText4;

  // The branch counter's figures (BranchDiff, BranchBalance) and queries.
  TBranchCounter Counter;

  // Event handlers, as the controls call them.
  void FormCreate();
  void FormClose();
  void LumBitBtn1Click(QWidget* Sender);
  void LumBitBtn2Click(QWidget* Sender);
  void cboProjectValidate(QWidget* Sender, bool& Accept);
  void cboGroupValidate(QWidget* Sender, bool& Accept);
  void cboDirectValidate(QWidget* Sender, bool& Accept);
  void edtAmountValidate(QWidget* Sender, bool& Accept);
  void edtDQDateValidate(QWidget* Sender, bool& Accept);
  void dxlDJJDLstCalcFields(QWidget* Sender, int row);
  void dxlDJJDLstClick(QWidget* Sender);
  void dxlDJJDLstKeyDown(QWidget* Sender, int& Key);
  void btnCancelClick(QWidget* Sender);
  void chkgrp2prjClick(QWidget* Sender);
  void hbtnUnfrozenBatchClick(QWidget* Sender);

  // Reloads the freeze records.
  void LoadRecords();

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  void BindHandlers();
  // Puts the chosen-first combo on top and first in tab order.
  void PlaceCombos(bool accountFirst);
  // Shows the link's current, frozen and unfrozen cash.
  void ShowBalances();
  // The synchronisation dialog for the available cash `available`; with
  // `lines` the journal lines fill its grid. On 确定 the difference goes
  // into the direction, amount and remark, marked as the proposal of the
  // chosen project and account.
  void RunSyncDialog(double available, const std::vector<std::string>* lines);
  // A proposal of another project or account than the chosen one is dropped:
  // the amount, its echoes and the remark are emptied, so that 确定 never
  // books one account's difference on another.
  void DropForeignProposal();
  // Reads and runs one batch file, each row sent with its batch key, so a
  // row booked by an earlier run is answered and not booked again.
  void RunBatch(const std::string& path, TRunGuard& guard);
  // The journal and fund queries, letting the window's messages run while
  // gateway pages are awaited.
  bool QueryJournal(std::int32_t account, std::vector<std::string>& lines);
  bool QueryFund(std::int32_t account);
  std::string RegistryKey() const;

  QGridLayout* grid_ = nullptr;
  QLabel* projectCaption_ = nullptr;
  QLabel* groupCaption_ = nullptr;
  // The project and account whose difference the sync dialog put into the
  // inputs; none when the inputs hold no proposal.
  std::optional<std::pair<std::int32_t, std::int32_t>> proposal_;
};

// The freeze record list's query on `grid` for operator `opCode`.
void SetFundFreezeQuery(TdxTreeList& grid, std::int32_t opCode);
// True when the account's department is branch-held; a failure of the test
// is shown ("读资金帐号分仓属性出错：") and counts as not branch-held.
bool IsBranchHeld(std::int32_t account);
// The cancel question of a freeze record: the lines introduced by LF CR.
std::string CancelQuestion(const std::string& project, const std::string& account, const std::string& flagText,
                           const std::string& amount);
// Why an amount is refused at the edit ("" when it passes): not a number;
// an unfreeze (20402) when a limit is set (not 0) and amount + unfrozen is
// above it, compared in cents.
std::string FundAmountRefusal(const std::string& direction, double amount, double limit, double unfrozen);

}  // namespace lum
