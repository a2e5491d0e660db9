// The frame both batch windows share (274 corrections, 275 freezes): two
// pages shown as buttons, each with its instruction file, record count,
// progress bar and 选择文件... / 确定 / 取消, over one DBF table object.
// A run goes through TBatchRecordLoop (its questions, errors and summary in
// message boxes, its progress on the page's bar) under an exclusive
// TRunGuard over
// both OK and both file buttons; a close asked for during a run ends the
// run after the current record (booked and marked), shows the summary and
// then closes the window.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/controls/controls.h"
#include "host/controls/page_control.h"
#include "module/batch/batch_records.h"
#include "module/util/dbf/lumdbfx.h"

class QCloseEvent;
class QLabel;
class QProgressBar;

namespace lum {

class TBatchFileForm : public TLumForm {
 public:
  // What tells the two windows apart.
  struct TSetup {
    std::int32_t menu = 0;
    std::string caption;
    std::string stockPage, cashPage;        // page captions
    TBatchKind stockKind, cashKind;
  };

  ~TBatchFileForm() override;

  TLumPageControl* pgcBatchImport;
  QWidget* tsPjStkImp;
  QWidget* tsFundImp;
  QLabel* lbFileName;
  QLabel* lbCount;
  QProgressBar* pbExecute;
  TLumBitBtn* hbbPjStkFile;
  TLumBitBtn* hbbPjStkOk;
  TLumBitBtn* hbbPjStkNo;
  QLabel* lbFileName2;
  QLabel* lbCount2;
  QProgressBar* pbFund;
  TLumBitBtn* hbbFundFile;
  TLumBitBtn* hbbFundOk;
  TLumBitBtn* hbbFundNo;

  void FormCreate();
  void FormClose();
  void FormDestroy();
  void hbbPjStkFileClick(QWidget* sender);
  void hbbFundFileClick(QWidget* sender);
  void hbbPjStkOkClick(QWidget* sender);
  void hbbFundOkClick(QWidget* sender);
  void hbbPjStkNoClick(QWidget* sender);
  void hbbFundNoClick(QWidget* sender);

  // The batch table (open after a file was chosen).
  TLumDBFx& Table() { return *table_; }

 protected:
  explicit TBatchFileForm(TSetup setup, QWidget* parent = nullptr);
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BindHandlers();
  // Opens the chosen file for page `stockPage`; the page's OK button is
  // enabled only when the file is a table with every field the page reads.
  void ChooseFile(bool stockPage);
  void RunBatch(bool stockPage);

  TSetup setup_;
  std::unique_ptr<TLumDBFx> table_;
};

}  // namespace lum
