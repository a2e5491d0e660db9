// The asset adjustment window (menu 281, "资产状况调整"): a supervisor
// overwrites the stored asset figures of an account, a project (today's or
// a past day's), a department, and the company's two capital figures. Each
// sheet shows the stored figures beside an edit with the new value; a
// modify writes them all and records the change in the operator log.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "host/controls/controls.h"
#include "host/controls/page_control.h"
#include "module/windows/review/asset_adjust_rules.h"

class QCloseEvent;

namespace lum {

// One figure of a sheet: the stored value and the edit with the new one.
struct TAssetFigure {
  std::string column;
  std::string caption;
  TLumStaticText* stored = nullptr;
  TLumEdit* edit = nullptr;
};

class TfrmAssetAdjust : public TLumForm {
 public:
  // Builds the window and runs FormCreate.
  explicit TfrmAssetAdjust(QWidget* parent = nullptr);
  ~TfrmAssetAdjust() override;

  TLumPageControl* pcAsset;
  // Account sheet ("帐号资产状况").
  TLumComboBox* cboGroup;
  TLumEdit* edtDate1;
  TLumBitBtn* LumBitBtn3;  // 查询
  TLumBitBtn* LumBitBtn4;  // 修改
  std::vector<TAssetFigure> groupFigures;
  // Project sheet ("项目资产状况").
  TLumComboBox* cboProject;
  TLumEdit* edtDate2;
  TLumBitBtn* LumBitBtn1;
  TLumBitBtn* LumBitBtn2;
  std::vector<TAssetFigure> projectFigures;
  // Department sheet ("部门资产状况"): current, frozen, unfrozen, begin.
  TLumComboBox* hcboBranchId;
  TLumBitBtn* hbtnQueryBranch;
  TLumBitBtn* hbtnModiBranch;
  std::vector<TAssetFigure> branchFigures;
  // Company sheet ("公司资产状况"): configuration items 1002 and 1007.
  TLumBitBtn* btnquery;
  TLumBitBtn* btnModiCompanyAsset;
  std::vector<TAssetFigure> companyFigures;

  // Opening: the operator's projects and accounts, today in both dates,
  // the first sheet, the branches, the company figures.
  void FormCreate();
  void FormClose();
  // Account and project sheets: the figures of the selection (history
  // tables when the date is not today); the modify button enabled.
  void LumBitBtn3Click(QWidget* Sender);
  void LumBitBtn1Click(QWidget* Sender);
  // Every edit of the sheet must hold a number; asks, overwrites, logs
  // (flag 20135), queries again and shows "修改完成！". A failed statement
  // is shown and stops there.
  void LumBitBtn4Click(QWidget* Sender);
  void LumBitBtn2Click(QWidget* Sender);
  // A new selection or date disables the sheet's modify button until the
  // next query. The department selector shares the account's handler.
  void cboGroupChange(QWidget* Sender);
  void cboProjectChange(QWidget* Sender);
  void hbtnQueryBranchClick(QWidget* Sender);
  void hbtnModiBranchClick(QWidget* Sender);
  void btnqueryClick(QWidget* Sender);
  // Saves both company figures through the configuration (log 13616).
  void btnModiCompanyAssetClick(QWidget* Sender);

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  void BindHandlers();
  // Shows the figures of an account or project; false when the query
  // failed (shown).
  bool QueryLevel(TAssetLevel level);
  void ModifyLevel(TAssetLevel level);
  // The checked values of the edits; false after "输入有误，存在无效数字，请检查！"
  // for a text that is no number, or after an edit's range refusal (the
  // focus then in that edit).
  bool ReadValues(const std::vector<TAssetFigure>& figures, std::vector<double>& values);
  // 0 for today, else the sheet's date.
  std::int32_t HistoryDate(const TLumEdit* date) const;
};

}  // namespace lum
