// The project interest adjustment window (menu 291, "项目账号利息调整"):
// overwrites the accrued interest of a project's or a fund account's asset
// record, today's in the run-time table or an earlier day's in both history
// tables, with one statement batch through the statement service.
#pragma once
#include <string>

#include "host/controls/controls.h"
#include "module/windows/common/asset_record.h"

class QCloseEvent;
class QLabel;
class QToolButton;

namespace lum {

// The read of the interest of `record` (column en_interest).
std::string InterestInfoSql(const TAssetRecord& record);
// The batch writing `interest` (a number text as the number routine writes
// it) into `record`.
std::string InterestAdjustSql(const TAssetRecord& record, double interest);

class TfrmProjectlxAdjust : public TLumForm {
 public:
  // Builds the window and runs FormCreate.
  explicit TfrmProjectlxAdjust(QWidget* parent = nullptr);
  ~TfrmProjectlxAdjust() override;

  TLumComboBox* cboProjectOrGroup;
  QToolButton* SpeedButton1;
  TLumEdit* edtInterest;
  TLumEdit* LumedtDate;
  TLumBitBtn* LumBitBtn1;
  TLumBitBtn* LumBitBtn2;
  QLabel* Label1;  // "项目名称" or "资金账号"
  QLabel* Label2;
  QLabel* Label3;  // "项目名称" or "资金账号"; its text is the mode
  QLabel* Label4;
  TLumStaticText* StaticText1;  // name of the project or account
  TLumStaticText* StaticText2;  // the interest figure, or the typed one in capitals

  // Project mode (true) or account mode.
  bool ProjectMode() const { return projectMode_; }

  // Opening: the operator's projects (first selected), project mode,
  // today's date, the name and the stored interest.
  void FormCreate();
  // The window frees itself when closed.
  void FormClose();
  // Switches between project and account mode by Label3, refills the combo
  // (first selected) and reads the choice.
  void SpeedButton1Click();
  // Shows the name and reads the interest into StaticText2 and edtInterest.
  void cboProjectOrGroupExit(QWidget* Sender);
  // Shows the typed interest in capital numerals.
  void edtInterestValidate(QWidget* Sender, bool& Accept);
  // Refuses an empty date, one that is not a real date or one after today
  // ("查询日期输入不正确！").
  void LumedtDateValidate(QWidget* Sender, bool& Accept);
  // Asks "确实要对项目/账号的利息进行调整吗？"; on Yes writes the interest.
  // Success: "操作成功！", the figure read again into the edit, the static
  // texts cleared; failure: "操作失败！".
  void LumBitBtn1Click(QWidget* Sender);
  // Closes the window.
  void LumBitBtn2Click(QWidget* Sender);

  // The interest of the chosen record (0 when there is none); a failure is
  // shown after "取表信息出错：" and reads 0. Nothing is read while the date
  // is not a real day up to today.
  double DoGetlx();
  // Writes `interest` (the edit's text) into the record of `id`; false
  // after showing why it failed.
  bool projectorgroupxlAdjust(std::int32_t id, const std::string& interest);

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  void BindHandlers();
  // Fills the combo with the operator's projects or accounts, first selected.
  void FillChoices();
  // StaticText1, StaticText2 and the edit from the current choice.
  void ShowChoice();

  bool projectMode_ = true;
};

}  // namespace lum
