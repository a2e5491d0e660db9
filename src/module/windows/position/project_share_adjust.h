// The project share adjustment window (menu 292, "项目账号份额调整"):
// overwrites the invested capital and share figures of a project's or a
// fund account's asset record for one day (today's in the run-time table,
// an earlier day's in both history tables) with one statement batch through
// the statement service. Stored values on the left, new values on the right.
#pragma once
#include <array>
#include <string>

#include "host/controls/controls.h"
#include "module/windows/common/asset_record.h"
#include "sqltexts/position_texts.h"

class QCloseEvent;
class QLabel;
class QToolButton;

namespace lum {

// The read of the six figures of `record`.
std::string ShareInfoSql(const TAssetRecord& record);
// The batch writing the six figures into `record`.
std::string ShareAdjustSql(const TAssetRecord& record, const TShareFigures& figures);
// The refusal of a record that is not there ("20250104没有项目11的资产记录，
// 不能调整！"; an account: "资金账号").
std::string ShareRecordMissing(const TAssetRecord& record);

class TfrmProjectShareAdjust : public TLumForm {
 public:
  // Builds the window and runs FormCreate.
  explicit TfrmProjectShareAdjust(QWidget* parent = nullptr);
  ~TfrmProjectShareAdjust() override;

  TLumComboBox* cboProjectOrGroup;
  QToolButton* SpeedButton1;
  TLumEdit* LumedtDate;
  TLumEdit* edtBeginInvest;
  TLumEdit* edtBeginShareAmount;
  TLumEdit* edtShareAmount;
  TLumEdit* edtInvestAsset;
  TLumEdit* edtInvestAdjust;
  TLumEdit* edtProductBonusAssset;
  TLumBitBtn* LumBitBtn1;
  TLumBitBtn* LumBitBtn2;
  QLabel* Label1;  // "项目名称" or "资金账号"
  QLabel* Label3;  // "项目名称" or "资金账号"; its text is the mode
  TLumStaticText* StaticText1;  // name of the project or account
  // The stored (or last typed) figures, in the order of the edits above.
  TLumStaticText* StaticText2;
  TLumStaticText* StaticText3;
  TLumStaticText* StaticText4;
  TLumStaticText* StaticText5;
  TLumStaticText* StaticText6;
  TLumStaticText* StaticText7;

  bool ProjectMode() const { return projectMode_; }

  // Opening: the operator's projects (first selected; none disables OK),
  // project mode, today's date, the stored figures.
  void FormCreate();
  // The window frees itself when closed.
  void FormClose();
  // Switches between project and account mode by Label3, refills the combo
  // (first selected) and reads the choice.
  void SpeedButton1Click();
  // Shows the name and reads the figures; also runs on every change of the
  // date text (reading only for a real day up to today).
  void cboProjectOrGroupExit(QWidget* Sender);
  // Refuses an empty date, one that is not a real date or one after today
  // ("查询日期输入不正确！").
  void LumedtDateValidate(QWidget* Sender, bool& Accept);
  // Each echoes its edit's value in the left column.
  void edtBeginInvestValidate(QWidget* Sender, bool& Accept);
  void edtBeginShareAmountValidate(QWidget* Sender, bool& Accept);
  void edtShareAmountValidate(QWidget* Sender, bool& Accept);
  void edtInvestAssetValidate(QWidget* Sender, bool& Accept);
  void edtInvestAdjustValidate(QWidget* Sender, bool& Accept);
  void edtProductBonusAsssetValidate(QWidget* Sender, bool& Accept);
  // Asks "确实要对项目/账号的投入数份额进行调整吗？"; on Yes writes the six
  // figures. Success: "操作成功！", the figures read again, the static texts
  // cleared; failure: "操作失败！".
  void LumBitBtn1Click(QWidget* Sender);
  // Closes the window.
  void LumBitBtn2Click(QWidget* Sender);

  // Reads the chosen record's figures into the left column and the edits
  // (0 without a row); a failure is shown after "取表信息出错：". Nothing is
  // read while the date is not a real day up to today.
  void DoGetInfo();
  // Writes the six edit texts into the record of `id` on the chosen day;
  // false after showing why it failed: an empty figure, a figure that is no
  // number, a date that is no real day up to today, a record that the day
  // does not have (ShareRecordMissing, nothing sent), a refused statement.
  bool projectorgroupShareAdjust(std::int32_t id);

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  void BindHandlers();
  void FillChoices();
  // The edits and their displays in set-list order, with the display format
  // (true: shares, comma-grouped; false: amount in capitals).
  struct TFigureRow {
    TLumEdit* edit;
    TLumStaticText* display;
    bool shares;
  };
  std::array<TFigureRow, 6> Figures() const;
  void Echo(const TFigureRow& row, double value);
  void EchoEdit(TLumEdit* edit);

  bool projectMode_ = true;
};

}  // namespace lum
