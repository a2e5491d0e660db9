// The first-buy-date tabs of the cost-basis modification window (menu 287):
// the first-buy date of a project's or a fund account's security, shown and
// set through 6364/6365 (project) and 6366/6367 (account), and the
// initialisation that resets and rebuilds the dates of a project and
// account from a start date.
#pragma once
#include <string>

#include <QWidget>

#include "host/controls/controls.h"

namespace lum {

// The project tab (tsProjectBuyDay) or the account tab (tsWorkGroupBuyDay).
class TFirstBuyPage : public QWidget {
 public:
  TFirstBuyPage(bool account, QWidget* parent);

  bool IsAccount() const { return account_; }

  TLumComboBox* Project;   // cboProjectBuy1, cboProjectBuy2
  TLumComboBox* Group;     // cboWorkgroupBuy2 (account tab)
  TLumComboBox* Exchange;  // cboExchangeType1, cboExchangeType2
  TLumComboBox* Stock;     // cboStockCodeBuy1, cboStockCodeBuy2: code|name
  TLumEdit* BuyDay;        // edtBuyDay1, edtBuyDay2: at most 8 bytes
  TLumBitBtn* Ok;          // btnOk1, btnOk2
  TLumBitBtn* Cancel;      // btnCancel1, btnCancel2
  TLumStaticText* OwnerText;     // txtProjectBuy1, txtWorkgroupBuy2
  TLumStaticText* ExchangeText;  // txtExchangeType1, 2
  TLumStaticText* StockText;     // txtStockCodeBuy1, 2
  TLumStaticText* BuyDayText;    // txtBuyDay1, 2

  // Fills the projects and exchanges on opening.
  void Open();

  // The owner: echo, list its securities on every exchange (6364/6366
  // action 0).
  void OwnerChange(QWidget* Sender);
  // Account tab: refuses a blank project, lists its accounts.
  void ProjectValidate(QWidget* Sender, bool& Accept);
  // Refuse a blank owner ("项目名称不能为空！", "帐号名称不能为空！").
  void OwnerValidate(QWidget* Sender, bool& Accept);
  // Echo the exchange, list the owner's securities on it, clear the date.
  void ExchangeChange(QWidget* Sender);
  void ExchangeValidate(QWidget* Sender, bool& Accept);
  // Echo the code and read its date (action 1).
  void StockChange(QWidget* Sender);
  void StockValidate(QWidget* Sender, bool& Accept);
  // Checks the date (and on the project tab the selections), then sets the
  // date (6365/6367 action 2) and reports it.
  void OkClick(QWidget* Sender);

 private:
  void ClearDate();
  // The owner's id: the project or the account.
  TLumComboBox* Owner() const { return account_ ? Group : Project; }
  bool account_;
};

// The initialisation tab (tsInitBuyDay).
class TInitBuyDayPage : public QWidget {
 public:
  explicit TInitBuyDayPage(QWidget* parent);

  TLumComboBox* cboInitProject;    // "0|全部" first
  TLumComboBox* cboInitWorkGroup;
  TLumEdit* edtInitDay;
  TLumBitBtn* btn2;  // 确定
  TLumBitBtn* btn1;  // 取消

  void Open();
  // Refuses a blank project; "0" leaves only "0|全部" as account, any other
  // lists the operator's accounts in it.
  void cboInitProjectValidate(QWidget* Sender, bool& Accept);
  void cboInitWorkGroupValidate(QWidget* Sender, bool& Accept);
  // Tells a text that is no date (not refused); refuses a day after today.
  void edtInitDayValidate(QWidget* Sender, bool& Accept);
  // Checks selections and start date, asks, then resets the account's and
  // the project's dates and rebuilds them from the start date.
  void btn2Click(QWidget* Sender);
};

}  // namespace lum
