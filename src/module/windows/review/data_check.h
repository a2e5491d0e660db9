// The data check window (menu 288, title "股份数据核对"): compares, for one
// date, the positions (function 6353) and the cash (6352) kept at project or
// account level with the sums of the levels below, lists what does not
// agree, and forces the position summaries to be rebuilt (6350). All the
// computing happens on the server.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/controls/controls.h"
#include "host/controls/grid/treelist.h"
#include "host/controls/page_control.h"
#include "module/util/grid/class_dx_tree.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QRadioButton;

namespace lum {

class TUnpackSection;

// The "l_action_in" of the checks: the stock check sends 2 for "only the
// differences", else 1; the cash check the opposite.
int StockCheckAction(bool onlyDifferences);
int CashCheckAction(bool onlyDifferences);

// The grid lines of a check's reply rows: the fields of the level, closed
// each by "|"; quantities with thousands commas, amounts with two decimals,
// the buy/sell flag as its dictionary caption (key 100081).
std::vector<std::string> StockCheckLines(TUnpackSection& section, bool projectLevel);
std::vector<std::string> CashCheckLines(TUnpackSection& section, bool projectLevel);

class Tfrmdatacheck : public TLumForm {
 public:
  explicit Tfrmdatacheck(QWidget* parent = nullptr);
  ~Tfrmdatacheck() override;

  QLabel* pnlTitle;
  TLumPageControl* pcCheck;
  // Page "股份数据核对".
  TdxTreeList* dxStock;
  QRadioButton* rbProject;
  QRadioButton* rbGroup;
  TLumEdit* edtdate;
  QCheckBox* cbstock;
  TLumBitBtn* LumBitBtn1;  // 查询
  TLumBitBtn* LumBitBtn2;  // 强制汇总
  // Page "资金数据核对".
  TdxTreeList* dxFund;
  QRadioButton* rbProject2;
  QRadioButton* rbGroup2;
  TLumEdit* edtDate2;
  QCheckBox* cbfund;
  TLumBitBtn* LumBitBtn3;  // 查询
  TLumBitBtn* LumBitBtn4;  // the hidden, unbound 强制汇总
  // Page "合同成本核对" (disabled).
  TdxTreeList* dxContract;
  QRadioButton* rbContract1;
  QRadioButton* rbContract2;
  QRadioButton* rbContract3;
  TLumBitBtn* LumBitBtn5;  // 查询: the cash check

  // Both dates preset to the host date; the columns of both grids built.
  void FormCreate();
  void FormClose();
  // Refuse an empty date ("请输入需要查询日期!").
  void edtdateValidate(QWidget* Sender, bool& Accept);
  // The stock query: columns rebuilt, 6353 sent, the grid's lines replaced.
  void LumBitBtn1Click(QWidget* Sender);
  // The forced summary after an OK/Cancel question; the grids stay.
  void LumBitBtn2Click(QWidget* Sender);
  // The cash query (also the third page's button).
  void LumBitBtn3Click(QWidget* Sender);

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  void BindHandlers();
  // Clears both grids' columns and declares them anew for the ticked levels.
  void BuildColumns();
  // The date of `edit`; shows "请输入需要查询日期!" and gives 0 when empty.
  std::int32_t DateOf(TLumEdit* edit);
  using TCheckLines = std::vector<std::string> (*)(TUnpackSection&, bool);
  // One check query: the date of `dateEdit` (none: stops), columns rebuilt,
  // `function` sent with `action` at the ticked level, `grid`'s lines
  // replaced by `lines` of the reply; a failure is shown.
  void RunCheck(TLumEdit* dateEdit, int function, int action, QRadioButton* projectLevel, TdxTreeList* grid,
                TCheckLines lines);

  std::unique_ptr<TClassDxTree> stockColumns_;
  std::unique_ptr<TClassDxTree> fundColumns_;
};

}  // namespace lum
