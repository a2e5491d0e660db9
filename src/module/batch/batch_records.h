// The record loop of the batch instruction files (windows 274 and 275, and
// lumbatch without a window): one instruction file, record by record, each
// record booked with its batch key and then marked "1" in its RETCODE
// field, so that a run repeated after a failure, or after a crash between a
// booking and its mark, never books a record twice, and two runs of one
// file at the same time book each record once.
// Widget-free: whoever starts a run answers its questions (TBatchDialog)
// and shows its progress (TBatchProgress); the business calls' own error
// boxes go through the host's message service.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "module/util/dbf/lumdbfx.h"

namespace lum {

// The four kinds of instruction files: 275's stock freezes (6339) and cash
// freezes (6306), 274's position corrections (6309) and cash corrections
// (6356).
enum class TBatchKind { FreezeStock, FreezeCash, AdjustStock, AdjustCash };

// The window of a kind: 275 for the freezes, 274 for the corrections.
std::int32_t BatchMenu(TBatchKind kind);
// The warning shown when a file is not a table with the kind's fields
// ("批量项目股票冻结解冻数据文件不正确！" and its three siblings).
const std::string& BatchFileWarning(TBatchKind kind);

// The fields a kind reads, RETCODE among them; `istrade` (AdjustStock) may be
// missing and is not listed.
const std::vector<std::string>& BatchFields(TBatchKind kind);
// True when the open table has every field of BatchFields (names ignore
// case).
bool HasBatchFields(TLumDBFx& table, TBatchKind kind);

// The key of the current record: lowercase hex SHA-256 of the menu number,
// the tab (1 or 2), the file's base name, the record number and the
// record's field bytes without RETCODE. Nothing a run writes into the file
// (the mark, the header's last-update date) nor the deletion flag enters
// it, so a record keeps its key through any number of runs; the folder does
// not enter it either, so a copy of the file elsewhere is the same
// instruction.
std::string BatchRecordKey(std::int32_t menu, int tab, TLumDBFx& table);

// The key of a spreadsheet row of instructions (271's batch unfreeze):
// lowercase hex SHA-256 of the menu number, the file's base name, the
// row's instruction cells and `occurrence`, the how-many-th row of the
// sheet with exactly these cells it is (1 for the first). Rows inserted or
// deleted elsewhere in the sheet leave a row's key as it was; two equal
// rows of one sheet are two instructions.
std::string SheetRowKey(std::int32_t menu, const std::string& path, const std::vector<std::string>& cells,
                        int occurrence);

// The stock holder's account (GetWorkgroup, the holder quoted): its first
// row's l_workgroup_id, 0 without a row. Raises the query's error.
std::string HolderWorkgroupSql(const std::string& holder);
std::int32_t HolderWorkgroup(const std::string& holder);
// The account's project (GetProject): 274 quotes the id and takes the last
// row, 275 splices it bare and takes the first; 0 without a row.
std::string AccountProjectSql(std::int32_t account, bool quoted);
std::int32_t AccountProject(std::int32_t account, bool quoted, bool lastRow);

// The cash correction flag of a `businflag` text (274): 0..8 give 20300,
// 20301, 20304, 20305, 20306, 20310, 20311, 20312, 20313; anything else,
// empty or non-integer text included, kNoCashFlag.
inline constexpr std::int32_t kNoCashFlag = 9999;
std::int32_t CashAdjustFlag(const std::string& businflag);

// The signed figures of a position correction (274): "2" decreases
// (quantity -|amount|, money -|cost|, profit as stored), "1" increases
// (|amount|, |cost|, |profit|). False for any other flag.
struct TAdjustFigures {
  std::int64_t amount = 0;
  double money = 0, profit = 0;
};
bool AdjustFigures(const std::string& businflag, std::int64_t amount, double cost, double profit,
                   TAdjustFigures& out);

// What a run counted.
struct TBatchCounts {
  std::int64_t total = 0, processed = 0, succeeded = 0, deleted = 0, repeated = 0;
};
// "共有n笔" sep "处理n笔" sep "成功n笔", then sep "跳过已删除n笔" when the
// run met deleted records and sep "此前已记账n笔" when it met records booked
// before.
std::string BatchSummary(const TBatchCounts& counts, const std::string& separator);

// The records of the open table that still wait for a booking: neither
// marked deleted nor marked "1" in RETCODE. Moves the table's position.
std::int64_t UnbookedRecords(TLumDBFx& table);

// What a run asks and tells the one who started it: the window answers
// with its message boxes, lumbatch with its options and the terminal.
class TBatchDialog {
 public:
  virtual ~TBatchDialog() = default;
  // A record's error, or the one that ends the run (an unreadable record).
  virtual void Error(const std::string& text) = 0;
  // After a record that failed or was refused: true goes on with the next
  // record, false ends the run.
  virtual bool Continue(const std::string& question) = 0;
  // The summary (BatchSummary's text, lines apart by CR or CR LF) once the
  // run has ended.
  virtual void Summary(const std::string& text) = 0;
};

// Where a run shows how far it is, and how it learns it is to stop.
class TBatchProgress {
 public:
  virtual ~TBatchProgress() = default;
  // The position (records read so far): at most every kProgressInterval
  // while the run goes on, and always with the last record's position
  // when it ends or stops.
  virtual void Position(std::int64_t position) = 0;
  // Called after every record; false when the run is to stop after it.
  virtual bool Pump() = 0;
  // A line the summary ends with when not empty (a stop's note).
  virtual std::string ClosingNote() = 0;
};

// One run over the open table.
class TBatchRecordLoop {
 public:
  static constexpr std::chrono::milliseconds kProgressInterval{100};

  // `progress` may be null (no progress, never stopped from outside).
  TBatchRecordLoop(TBatchKind kind, std::int32_t menu, TLumDBFx& table, TBatchDialog& dialog,
                   TBatchProgress* progress);

  // From the first record to the end of the table, or until the dialog
  // says not to go on, the progress says stop or a mark fails; then the
  // summary.
  TBatchCounts Run();

 private:
  enum class TOutcome { Skipped, Deleted, Sent, Failed, Invalid, NotSent };
  struct TSent {
    bool ok = false;
    bool repeated = false;
  };

  TOutcome Record();
  TSent FreezeStock(const std::string& key);
  TSent FreezeCash(const std::string& key);
  TSent AdjustStock(const std::string& key);
  TSent AdjustCash(const std::string& key);
  // Account and project of a stock record: `workgroup` and `project` when
  // both are given, else through the holder. Raises when either is 0.
  void AccountAndProject(std::int32_t& account, std::int32_t& project);
  // Marks RETCODE "1"; false (with its error) when the mark failed.
  bool Mark();
  std::string Text(const char* field);
  double Float(const char* field);
  int Tab() const;

  TBatchKind kind_;
  std::int32_t menu_;
  TLumDBFx& table_;
  TBatchDialog& dialog_;
  TBatchProgress* progress_;
  TBatchCounts counts_;
  bool stop_ = false;
};

}  // namespace lum
