/*
 * Builds and drives a window of two pages over one shared DBF table object. Each page picks a
 * file, checks that the file has the fields its batch kind needs, shows the record count, and on
 * OK runs TBatchRecordLoop over the table. TWindowBatchRun routes the loop's questions, errors,
 * summary and progress to message boxes, the page's bar and the TRunGuard. Because both pages use
 * the same table_, choosing a file on either page closes whatever file was open before, and both
 * OK buttons stay disabled until the new file passes the field check.
 */
#include "module/windows/common/batch_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTabBar>
#include <QVBoxLayout>

#include "host/controls/dialogs.h"
#include "host/controls/grid/run_guard.h"
#include "host/message_box.h"
#include "protocol/error.h"

namespace lum {

// Order matters: controls must exist before the handlers bind to them, and FormCreate comes last
// because it clears and disables those controls and creates the table.
TBatchFileForm::TBatchFileForm(TSetup setup, QWidget* parent) : TLumForm(parent), setup_(std::move(setup)) {
  SetCaption(setup_.caption);
  SetBorderStyle(TBorderStyle::Single);
  BuildControls();
  BindHandlers();
  FormCreate();
}

TBatchFileForm::~TBatchFileForm() { FormDestroy(); }

namespace {

// Raw pointers to one page's widgets, copied into the form's named members right after BuildPage.
struct TPage {
  QLabel* fileName;
  QLabel* count;
  QProgressBar* bar;
  TLumBitBtn* file;
  TLumBitBtn* ok;
  TLumBitBtn* no;
};

// A run of the window: questions, errors and the summary in message boxes,
// the position on the page's bar and in the run guard's status text, the
// window's messages let through after every record.
class TWindowBatchRun : public TBatchDialog, public TBatchProgress {
 public:
  // Keeps the bar pointer and the guard reference; it lives on RunBatch's stack and is only used
  // while that call's guard exists.
  TWindowBatchRun(QProgressBar* bar, std::int64_t count, TRunGuard& guard) : bar_(bar), count_(count), guard_(guard) {}

  void Error(const std::string& text) override { ShowErrorBox(text); }
  bool Continue(const std::string& question) override {
    return Messages().Show(MsgKind::Question, question, MsgButtons::YesNo, {}) == MsgResult::Yes;
  }
  void Summary(const std::string& text) override { Messages().Show(MsgKind::Information, text, MsgButtons::Ok, {}); }
  // Moves the bar to the record position and reports the same position against the total to the
  // guard; for position 3 the status text is "第3条记录".
  void Position(std::int64_t position) override {
    bar_->setValue(static_cast<int>(position));
    guard_.Advance(position, count_, "第" + std::to_string(position) + "条记录");
  }
  // Reports false as soon as the guard's pump returns false or a stop has been requested in the
  // meantime.
  bool Pump() override { return guard_.Pump() && !guard_.StopRequested(); }
  std::string ClosingNote() override { return guard_.StopNote(); }

 private:
  QProgressBar* bar_;
  std::int64_t count_;
  TRunGuard& guard_;
};

// Lays out one page on a four-column grid. The file name and the count span columns 1-3, the bar
// spans all four columns, and the buttons sit right-aligned in row 3. The stretching row 4 keeps
// everything at the top.
TPage BuildPage(QWidget* page) {
  TPage p{};
  auto* grid = new QGridLayout(page);
  grid->addWidget(new QLabel("批量冲正文件：", page), 0, 0);
  p.fileName = new QLabel(page);
  p.fileName->setMinimumWidth(320);
  grid->addWidget(p.fileName, 0, 1, 1, 3);
  grid->addWidget(new QLabel("总共笔数：", page), 1, 0);
  p.count = new QLabel(page);
  grid->addWidget(p.count, 1, 1, 1, 3);
  p.bar = new QProgressBar(page);
  // The range 0..100 is used only until a run resets it to the record count.
  p.bar->setRange(0, 100);
  p.bar->setValue(0);
  grid->addWidget(p.bar, 2, 0, 1, 4);
  p.file = new TLumBitBtn("选择文件...", page);
  p.ok = new TLumBitBtn("确定", page);
  p.no = new TLumBitBtn("取消", page);
  p.no->SetCancel(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(p.file);
  buttons->addWidget(p.ok);
  buttons->addWidget(p.no);
  grid->addLayout(buttons, 3, 0, 1, 4);
  grid->setRowStretch(4, 1);
  return p;
}

}  // namespace

void TBatchFileForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  pgcBatchImport = new TLumPageControl(this);
  // The pages are shown as buttons.
  pgcBatchImport->tabBar()->setStyleSheet(
      "QTabBar::tab { border: 2px outset #a0a0a0; border-radius: 2px; padding: 4px 12px; margin: 2px; "
      "background: #e8e8e8; } QTabBar::tab:selected { border-style: inset; background: #d0d0d0; }");
  tsPjStkImp = new QWidget;
  tsFundImp = new QWidget;
  pgcBatchImport->addTab(tsPjStkImp, QString::fromStdString(setup_.stockPage));
  pgcBatchImport->addTab(tsFundImp, QString::fromStdString(setup_.cashPage));
  layout->addWidget(pgcBatchImport);
  const TPage stock = BuildPage(tsPjStkImp);
  lbFileName = stock.fileName;
  lbCount = stock.count;
  pbExecute = stock.bar;
  hbbPjStkFile = stock.file;
  hbbPjStkOk = stock.ok;
  hbbPjStkNo = stock.no;
  const TPage cash = BuildPage(tsFundImp);
  lbFileName2 = cash.fileName;
  lbCount2 = cash.count;
  pbFund = cash.bar;
  hbbFundFile = cash.file;
  hbbFundOk = cash.ok;
  hbbFundNo = cash.no;
  // Each control is named after its member, so it can be found by that name.
  const std::pair<QWidget*, const char*> names[] = {
      {pgcBatchImport, "pgcBatchImport"}, {tsPjStkImp, "tsPjStkImp"},   {tsFundImp, "tsFundImp"},
      {lbFileName, "lbFileName"},         {lbCount, "lbCount"},         {pbExecute, "pbExecute"},
      {hbbPjStkFile, "hbbPjStkFile"},     {hbbPjStkOk, "hbbPjStkOk"},   {hbbPjStkNo, "hbbPjStkNo"},
      {lbFileName2, "lbFileName2"},       {lbCount2, "lbCount2"},       {pbFund, "pbFund"},
      {hbbFundFile, "hbbFundFile"},       {hbbFundOk, "hbbFundOk"},     {hbbFundNo, "hbbFundNo"},
  };
  for (const auto& [control, name] : names) control->setObjectName(QLatin1String(name));
  resize(480, 220);
}

void TBatchFileForm::BindHandlers() {
  hbbPjStkFile->OnClick = [this](QWidget* s) { hbbPjStkFileClick(s); };
  hbbFundFile->OnClick = [this](QWidget* s) { hbbFundFileClick(s); };
  hbbPjStkOk->OnClick = [this](QWidget* s) { hbbPjStkOkClick(s); };
  hbbFundOk->OnClick = [this](QWidget* s) { hbbFundOkClick(s); };
  hbbPjStkNo->OnClick = [this](QWidget* s) { hbbPjStkNoClick(s); };
  hbbFundNo->OnClick = [this](QWidget* s) { hbbFundNoClick(s); };
}

// Both OK buttons start disabled because no file has been checked yet; the first page is shown
// first.
void TBatchFileForm::FormCreate() {
  lbFileName->clear();
  lbFileName2->clear();
  lbCount->clear();
  lbCount2->clear();
  hbbPjStkOk->setEnabled(false);
  hbbFundOk->setEnabled(false);
  table_ = std::make_unique<TLumDBFx>();
  pgcBatchImport->SetActivePage(0);
}

// With WA_DeleteOnClose set, Qt deletes the window once the close is accepted instead of just
// hiding it.
void TBatchFileForm::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TBatchFileForm::FormDestroy() { table_.reset(); }

void TBatchFileForm::closeEvent(QCloseEvent* event) {
  FormClose();
  TLumForm::closeEvent(event);
}

void TBatchFileForm::hbbPjStkFileClick(QWidget*) { ChooseFile(true); }
void TBatchFileForm::hbbFundFileClick(QWidget*) { ChooseFile(false); }
void TBatchFileForm::hbbPjStkOkClick(QWidget*) { RunBatch(true); }
void TBatchFileForm::hbbFundOkClick(QWidget*) { RunBatch(false); }
void TBatchFileForm::hbbPjStkNoClick(QWidget*) { CloseWindow(); }
void TBatchFileForm::hbbFundNoClick(QWidget*) { CloseWindow(); }

void TBatchFileForm::ChooseFile(bool stockPage) {
  // An empty path means the dialog was cancelled; the open table and the buttons are left as they
  // were.
  const std::string path = FileDialogs().OpenFile({}, ".dbf (*.dbf)", {});
  if (path.empty()) return;
  (stockPage ? lbFileName : lbFileName2)->setText(QString::fromStdString(path));
  // Both pages are disabled because the single table is about to be replaced, which also drops the
  // other page's file.
  hbbPjStkOk->setEnabled(false);
  hbbFundOk->setEnabled(false);
  bool valid = false;
  // Any Error from closing, opening or the field check counts as an invalid file.
  try {
    table_->Close();
    table_->SetFileName(path);
    // A lock wait lets the window's messages run; a close asked for meanwhile
    // completes after the open.
    table_->SetLockWait(TRunGuard::WaitStep(this));
    table_->Open();
    valid = HasBatchFields(*table_, stockPage ? setup_.stockKind : setup_.cashKind);
  } catch (const Error&) {
    valid = false;
  }
  // The lock wait is cleared on both outcomes so that later table calls no longer pump the window.
  table_->SetLockWait(nullptr);
  if (!valid) {
    // Closing the table here makes RunBatch's IsOpen check refuse to run until a valid file is
    // chosen.
    table_->Close();
    ShowWarningBox(BatchFileWarning(stockPage ? setup_.stockKind : setup_.cashKind));
    return;
  }
  QLabel* count = pgcBatchImport->ActivePage() == 0 ? lbCount : lbCount2;
  count->setText(QString::number(table_->RecordCount()));
  (stockPage ? hbbPjStkOk : hbbFundOk)->setEnabled(true);
}

void TBatchFileForm::RunBatch(bool stockPage) {
  // No open table means there is nothing to run: no file was chosen yet or the last choice failed.
  if (!table_->IsOpen()) return;
  TRunGuard guard(this, {hbbPjStkOk, hbbFundOk, hbbPjStkFile, hbbFundFile});
  // Nothing runs unless the guard started; the guard covers both OK and both file buttons, so no
  // second run or file change can begin mid-run.
  if (!guard.Started()) return;
  QProgressBar* bar = stockPage ? pbExecute : pbFund;
  const std::int64_t count = table_->RecordCount();
  // QProgressBar takes int, so the maximum is clamped to INT32_MAX; smaller counts are used as
  // they are.
  bar->setRange(0, static_cast<int>(std::min<std::int64_t>(count, INT32_MAX)));
  bar->setValue(0);
  bar->setFormat(QStringLiteral("%v / %m"));
  bar->setTextVisible(true);
  // While the run lasts, a lock wait pumps the window through the guard instead of blocking it.
  table_->SetLockWait([&guard] { guard.Pump(); });
  TWindowBatchRun run(bar, count, guard);
  // The run object serves the loop both as its dialog and as its progress sink.
  TBatchRecordLoop loop(stockPage ? setup_.stockKind : setup_.cashKind, setup_.menu, *table_, run, &run);
  loop.Run();
  table_->SetLockWait(nullptr);
}

}  // namespace lum
