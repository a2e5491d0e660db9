/*
 * Builds a modal dialog with a six-column tree list of account movements, a row of four labels,
 * and a question with two buttons. It also keeps one lazily created instance of that dialog. Rows
 * reach the grid only through SetLines, which clears it and then refills it. A caller fills the
 * lines and the labels before calling ShowModalResult. GroupEnableShow and FreeGroupEnableShow
 * share one function-local unique_ptr, so a reference taken from GroupEnableShow must not be used
 * after FreeGroupEnableShow runs.
 */
#include "module/windows/cash/group_enable_show.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <memory>
#include "module/windows/common/form_parts.h"

namespace lum {

TfrmGroupEnableShow::TfrmGroupEnableShow(QWidget* parent) : TLumDialog(parent) {
  SetCaption("同步营业部可用资金");
  QWidget* body = Body();
  dxTlGroupStockEnable = new TdxTreeList(body);
  // Each pair is a field name and its column heading. The tag counts up from 1 in this order, so
  // the first column gets tag 1 and the last gets tag 6.
  const char* const columns[][2] = {{"l_business_date", "发生日期"}, {"l_project_id", "项目编号"},
                                    {"l_workgroup_id", "资金账号"},  {"vc_workgroup_name", "帐号名称"},
                                    {"en_occur_balance", "发生金额"}, {"en_post_balance", "资金后余额"}};
  int tag = 0;
  for (const auto& c : columns) dxTlGroupStockEnable->CreateColumn(c[0], c[1], 80, ++tag);
  // The order of the type strings matches the columns above. A float type carries its decimal
  // count (2 here) between the type and the field name. The '|' in these strings is the same
  // character passed to SetMaskChar below.
  for (const char* type : {"ftString|l_business_date", "ftString|l_project_id", "ftString|l_workgroup_id",
                           "ftString|vc_workgroup_name", "ftFloat|2|en_occur_balance", "ftFloat|2|en_post_balance"})
    dxTlGroupStockEnable->AddFieldType(type);
  dxTlGroupStockEnable->SetMaskChar('|');
  dxTlGroupStockEnable->SetRowSelect(true);
  dxTlGroupStockEnable->SetShowFooter(true);
  Label1 = new QLabel(body);
  Label2 = new QLabel(body);
  Label3 = new QLabel(body);
  Label4 = new QLabel(body);
  lblQuestion = new QLabel(QStringLiteral("是否需要同步？"), body);
  btnOk = new TLumBitBtn("确定", body);
  btnNo = new TLumBitBtn("取消", body);
  btnNo->SetCancel(true);
  // Both buttons close through CloseWith, so Execute returns Ok only after btnOk. ShowModalResult
  // turns Ok into 1 and every other result into 2.
  btnOk->OnClick = [this](QWidget*) { CloseWith(TModalResult::Ok); };
  btnNo->OnClick = [this](QWidget*) { CloseWith(TModalResult::Cancel); };

  auto* page = new QVBoxLayout(body);
  page->addWidget(dxTlGroupStockEnable, 1);
  auto* figures = new QHBoxLayout;
  for (QLabel* label : {Label1, Label2, Label3, Label4}) figures->addWidget(label);
  page->addLayout(figures);
  auto* answer = new QHBoxLayout;
  answer->addWidget(lblQuestion);
  answer->addStretch(1);
  answer->addWidget(btnOk);
  answer->addWidget(btnNo);
  page->addLayout(answer);
  NameObjects({
      {dxTlGroupStockEnable, "dxTlGroupStockEnable"}, {Label1, "Label1"}, {Label2, "Label2"}, {Label3, "Label3"},
      {Label4, "Label4"}, {lblQuestion, "lblQuestion"}, {btnOk, "btnOk"}, {btnNo, "btnNo"}});
  resize(540, 320);
}

// The grid is cleared before adding, so a second call shows only the second set of lines, and an
// empty vector leaves the grid empty.
void TfrmGroupEnableShow::SetLines(const std::vector<std::string>& lines) {
  dxTlGroupStockEnable->ClearMyItems();
  dxTlGroupStockEnable->AddMyItems(lines);
}

int TfrmGroupEnableShow::ShowModalResult() { return Execute() == TModalResult::Ok ? 1 : 2; }

namespace {
// The function-local static gives GroupEnableShow and FreeGroupEnableShow one pointer to share,
// initialised on the first call.
std::unique_ptr<TfrmGroupEnableShow>& Shared() {
  static std::unique_ptr<TfrmGroupEnableShow> dialog;
  return dialog;
}
}  // namespace

TfrmGroupEnableShow& GroupEnableShow() {
  // The dialog is created with no parent, so this pointer is its only owner.
  if (!Shared()) Shared() = std::make_unique<TfrmGroupEnableShow>();
  return *Shared();
}

// Resetting destroys the dialog. The next GroupEnableShow builds a new one with an empty grid and
// empty labels.
void FreeGroupEnableShow() { Shared().reset(); }

}  // namespace lum
