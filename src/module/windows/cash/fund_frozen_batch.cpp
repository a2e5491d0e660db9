// The batch unfreeze of the fund freezing window: accounts and amounts from
// a spreadsheet, one 6306 unfreeze (20402) per row on the row's own account.
// A sheet carries no marks, so each row is sent with its batch key: a sheet
// run again is answered row by row as booked before and books nothing.
#include <cmath>
#include <map>

#include "host/controls/dialogs.h"
#include "host/controls/grid/run_guard.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "module/batch/batch_records.h"
#include "module/business/business_calls.h"
#include "module/refdata/entrust.h"
#include "module/refdata/workgroup.h"
#include "module/util/grid/comm_progress.h"
#include "module/util/sheet/sheetreader.h"
#include "module/windows/cash/fund_frozen.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {
namespace {

struct THeaderCells {
  int row = 0, zjzh = 0, hkfs = 0, kyje = 0;
};

// The header cells in rows 1-10 and columns 1-15 (trimmed, upper-cased).
THeaderCells FindHeaders(const TSheetReader& sheet) {
  THeaderCells h;
  for (int r = 1; r <= 10; ++r)
    for (int c = 1; c <= 15; ++c) {
      std::string text = Trim(sheet.Cell(r, c));
      for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (text == "ZJZH") {
        h.zjzh = c;
        h.row = r;
      } else if (text == "HKFS") {
        h.hkfs = c;
      } else if (text == "KYJE") {
        h.kyje = c;
      }
    }
  return h;
}

// The closing message; rows answered as booked before are counted after it.
std::string BatchUnfreezeDone(std::int64_t repeated) {
  std::string text = "批量解冻可用金额完毕！";
  if (repeated > 0) text += "\r\n此前已记账" + std::to_string(repeated) + "笔";
  return text;
}

bool AskYes(const std::string& question) {
  return Messages().Show(MsgKind::Question, question, MsgButtons::YesNo, {}) == MsgResult::Yes;
}

}  // namespace

void TfrmFundFrozen::hbtnUnfrozenBatchClick(QWidget*) {
  const std::string path = FileDialogs().OpenFile("", "电子表格 (*.xls *.xlsx)", "");
  if (path.empty()) return;
  TRunGuard guard(this, {hbtnUnfrozenBatch, LumBitBtn1, btnCancel});
  if (!guard.Started()) return;
  RunBatch(path, guard);
  LoadRecords();
}

void TfrmFundFrozen::RunBatch(const std::string& path, TRunGuard& guard) {
  TSheetReader sheet;
  try {
    sheet.Open(path);
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return;
  }
  const THeaderCells h = FindHeaders(sheet);
  if (h.zjzh == 0 || h.hkfs == 0 || h.kyje == 0) {
    ShowErrorBox("没有找到列标题ZJZH/YHZH/HKFS/KYJE，请确认Excel文件！");
    return;
  }
  int row = h.row + 1;
  std::string customer = Trim(sheet.Cell(row, h.zjzh));
  const std::int32_t firstAccount =
      customer.find('\x01') == std::string::npos ? Workgroup().GetGuestWorkgroupId(customer) : 0;
  if (!AskYes("系统为你找到的第一条记录中,客户号是：" + customer + "\r\n对应的资金帐号是：" +
              std::to_string(firstAccount) + ",确认要批量解冻吗？"))
    return;
  const std::int32_t businDate = GetBusinDate();
  // How many rows with the same instruction cells came before, per cells.
  std::map<std::vector<std::string>, int> seen;
  std::int64_t repeated = 0;
  std::int64_t total = 0;
  for (int r = row; !Trim(sheet.Cell(r, h.zjzh)).empty(); ++r) ++total;
  std::int64_t done = 0;
  for (; !customer.empty(); customer = Trim(sheet.Cell(++row, h.zjzh))) {
    ShowProgress("正在处理第" + std::to_string(row) + "行", {}, done, total);
    if (!guard.Pump()) break;
    // Past the pump a row is always finished, whatever it meets.
    guard.Advance(++done, total, "第" + std::to_string(row) + "行");
    const std::string kind = Trim(sheet.Cell(row, h.hkfs));
    const std::string amountText = Trim(sheet.Cell(row, h.kyje));
    const std::vector<std::string> cells = {customer, kind, amountText};
    const int occurrence = ++seen[cells];
    try {
      if (customer.find('\x01') != std::string::npos) throw Error("客户号[" + customer + "]含有非法字符");
      const std::int32_t account = Workgroup().GetGuestWorkgroupId(customer);
      std::vector<std::string> projects;
      if (account != 0) Workgroup().FillWorkgroupProjectsSorted(account, projects, "|");
      if (projects.empty()) {
        if (!AskYes("客户号：" + customer + "，资金账户：" + std::to_string(account) + "，没有找到所属项目！要继续吗？"))
          break;
        continue;
      }
      const double amount = ParseDouble(amountText).value_or(0);
      if ((kind != "4" && kind != "5") || !(std::fabs(amount) > 0.001)) continue;
      const auto project = ParseInteger(projects.front().substr(0, projects.front().find('|')));
      TBatchKey batch{SheetRowKey(271, path, cells, occurrence)};
      if (!BailFreeze(static_cast<std::int32_t>(project.value_or(0)), account, 20402, businDate, "批量解冻", amount,
                      &batch))
        ShowErrorBox("解冻可用金额失败！");
      else if (batch.repeated)
        ++repeated;
    } catch (const Error& e) {
      if (!AskYes(std::string(e.what()) + "要继续吗？")) break;
    }
  }
  HideProgress();
  const std::string note = guard.StopNote();
  ShowInfoBox(BatchUnfreezeDone(repeated) + (note.empty() ? "" : "\r\n" + note));
}

}  // namespace lum
