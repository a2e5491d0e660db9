// The bond yield window (menu 284, "国债内部收益率计算"): has the server
// compute the internal rate of return of the ticked government bonds
// (function 6422, one call per bond) in a search interval of rates, or near
// each bond's last computed rate, and shows the results of tempdatonggz2.
#pragma once
#include <string>
#include <vector>

#include "host/controls/controls.h"
#include "host/controls/grid/treelist.h"
#include "host/controls/page_control.h"
#include "sqltexts/review_texts.h"

class QCloseEvent;
class QLabel;
class QPushButton;

namespace lum {

// Sets the yield grid's own query (table, select list, condition).
void SetBondProfitQuery(TdxTreeList& grid);
// The shortest general decimal form of a rate ("2.7", "3").
std::string RateText(double rate);

class TfrmDTBondProfit : public TLumForm {
 public:
  explicit TfrmDTBondProfit(QWidget* parent = nullptr);
  ~TfrmDTBondProfit() override;

  TLumCheckListBox* chk1;
  TLumCheckListBox* chk2;
  TLumEdit* LumEdit1;
  TLumEdit* LumEdit2;
  TLumEdit* LumEdit3;
  TLumBitBtn* LumBitBtn1;  // 开始计算
  TLumBitBtn* LumBitBtn2;  // 开始搜索
  TdxTreeList* dxlBondProfit;
  QWidget* Panel4;         // "计算中......." while the requests run
  QLabel* Animate1;        // its animation, one step per bond
  QPushButton* SpeedButton9;   // 设置
  QPushButton* SpeedButton14;  // 打印
  QPushButton* SpeedButton10;  // 预览
  QPushButton* SpeedButton11;  // 保存

  // Columns, layout and print set-up, both lists, the grid.
  void FormCreate();
  // Saves layout and print set-up; the window frees itself.
  void FormClose();
  // 6422 for every ticked bond of chk1 in [LumEdit1, LumEdit2]; then the
  // grid and chk2 reloaded.
  void LumBitBtn1Click(QWidget* Sender);
  // 6422 for every ticked bond of chk2 in its rate ± LumEdit3; then the grid.
  void LumBitBtn2Click(QWidget* Sender);
  void SpeedButton9Click();
  void SpeedButton14Click();
  void SpeedButton10Click();
  void SpeedButton11Click();

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  // False (with "起始值不能大于终止值！") when the start is above the end.
  bool IntervalOk();
  // Fills a list from `sql`: `value` + "|" + code + six blanks + name.
  void FillList(TLumCheckListBox* list, const std::string& sql, const char* valueField);
  void LoadGrid();
  // Sends 6422; a failure is shown and gives false.
  bool Solve(const std::string& code, double low, double high);
  void ShowBusy(bool busy);
  void Step();
  std::string RegistryKey() const;

  int step_ = 0;
};

}  // namespace lum
