// The window for moving stock between projects (menu 263, "项目间证券划转"):
// moves a quantity of one security held by one account from one project to
// another project of the same account, with the money tied up in it and its
// profit, through business function 6310. The left panel echoes the choices
// and shows the quantity that may be moved.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/controls/controls.h"

class QCloseEvent;

namespace lum {

// The holder items of the holder combo: "|不限股东" first, then holder + "|" +
// seat for each pair (a holder with two seats shows twice).
std::vector<std::string> TransferHolderItems(const std::vector<std::string>& holders,
                                             const std::vector<std::string>& seats);

class TfrmProjectStockTrans : public TLumForm {
 public:
  // Builds the window and runs FormCreate.
  explicit TfrmProjectStockTrans(QWidget* parent = nullptr);
  ~TfrmProjectStockTrans() override;

  // The inputs, in tab order.
  TLumComboBox* cboWrkGrp;
  TLumComboBox* cboSourceProject;
  TLumComboBox* cboDisProject;
  TLumComboBox* cboStkCode;
  TLumComboBox* hcmbStockHolderId;
  TLumEdit* edtAmount;
  TLumEdit* edtPrice;
  TLumEdit* edtZjzy;
  TLumEdit* edtProfit;
  TLumComboBox* cboLT;
  TLumBitBtn* LumBitBtn1;
  TLumBitBtn* LumBitBtn2;
  // The panel: account, source, destination, security name, transferable
  // quantity, price, money, profit.
  TLumStaticText* StaticText1;
  TLumStaticText* StaticText2;
  TLumStaticText* StaticText3;
  TLumStaticText* StaticText4;
  TLumStaticText* StaticText5;
  TLumStaticText* StaticText6;
  TLumStaticText* StaticText7;
  TLumStaticText* StaticText8;

  // Event handlers, as the controls call them. A handler that refuses
  // clears Accept; an error it raises is shown by the kit and refuses.
  //
  // Opening: the operator's accounts and projects (first of each
  // selected), listed shares, "0" in the four figures.
  void FormCreate();
  // The window frees itself when closed.
  void FormClose();
  // Echoes the account; both project combos get the account's projects,
  // the first selected.
  void cboWrkGrpExit(QWidget* Sender);
  // Lists the securities the account holds in the source project.
  void cboSourceProjectValidate(QWidget* Sender, bool& Accept);
  void cboSourceProjectExit(QWidget* Sender);
  void cboDisProjectExit(QWidget* Sender);
  // Echoes the name, shows the account's quantity of the security in the
  // source project and lists its holders and seats under "不限股东".
  void cboStkCodeExit(QWidget* Sender);
  // Shows the chosen holder's quantity (the account's for "不限股东").
  void hcmbStockHolderIdValidate(QWidget* Sender, bool& Accept);
  // Refuses a quantity above the one shown, naming it.
  void edtAmountValidate(QWidget* Sender, bool& Accept);
  // Money := quantity × price; price and money echoed with separators.
  void edtPriceExit(QWidget* Sender);
  // Refuse a text that is not a number ("成本输入非法！", "收益输入非法！");
  // echo it.
  void edtZjzyValidate(QWidget* Sender, bool& Accept);
  void edtProfitValidate(QWidget* Sender, bool& Accept);
  // Checks account, projects and security, then sends 6310; on success
  // "操作成功！", every edit and static text emptied, focus on the account.
  void LumBitBtn1Click(QWidget* Sender);
  // Closes the window.
  void LumBitBtn2Click(QWidget* Sender);
  // Opens the window's help topic.
  void LumBitBtn3Click(QWidget* Sender);

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  void BindHandlers();
  // An information box with one Yes button.
  static void Inform(const std::string& text);
};

}  // namespace lum
