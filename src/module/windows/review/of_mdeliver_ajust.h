// The open-fund money confirmation window (menu 290, "开基款项确认"): the
// day's open-fund deliveries settled by hand when the money arrives or is
// refunded differently from what was booked (the delivery reduced or
// replaced, a cash deposit when asked, the matching currents generated
// through 7804), and the money of fund orders confirmed (7804, then the
// order's status 'A').
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/controls/controls.h"
#include "host/controls/grid/list_view.h"
#include "host/controls/grid/treelist.h"
#include "host/controls/page_control.h"
#include "module/util/grid/class_dx_tree.h"
#include "module/windows/review/of_mdeliver_rules.h"

class QAction;
class QCloseEvent;
class QMenu;

namespace lum {

class TfrmOfMdeliverAjust : public TLumForm {
 public:
  // Builds the window and runs FormCreate.
  explicit TfrmOfMdeliverAjust(QWidget* parent = nullptr);
  ~TfrmOfMdeliverAjust() override;

  TLumPageControl* pcMain;
  // Tab "开基划入款确认".
  QWidget* tsin;
  TLumEdit* edtOccurDate;
  TLumComboBox* cboProject;
  TLumComboBox* cboGroup;
  TLumBitBtn* LumBitBtn3;
  TLumListView* lvMdeliverCurrent;
  QMenu* l_reserve;
  QAction* N4;
  QAction* N7;
  QAction* N1;
  QAction* N3;
  QAction* N5;
  QAction* N2;
  // Tab "开基划出款确认".
  QWidget* tsout;
  TLumEdit* lumedtOutDate;
  TLumComboBox* hcmbOutProject;
  TLumComboBox* hcmbOutWorkgroup;
  TLumBitBtn* lumbtnQuery;
  TdxTreeList* dxTLEntrusts;
  QMenu* PopupMenu1;
  QAction* N6;

  // The deliveries as listed, one per list row.
  const std::vector<TDelivery>& Deliveries() const { return deliveries_; }
  const TClassDxTree& OrderColumns() const { return *orderColumns_; }

  // Opening: the operator's projects and accounts after "0|全部", today in
  // both dates, the day's deliveries and the orders of the day.
  void FormCreate();
  void FormClose();
  // Both project combos: a project lists its active accounts in the
  // incoming account combo (first selected), "0" only "0|全部".
  void cboProjectValidate(QWidget* Sender, bool& Accept);
  void LumBitBtn3Click(QWidget* Sender);
  void lumbtnQueryClick(QWidget* Sender);
  // The settlement `item` (N4, N7, N1, N3, N5, N2) on every ticked delivery:
  // every flag checked first, then each delivery settled in list order; a
  // failed step asks whether to go on. The list is reloaded afterwards.
  void ActionClick(const std::string& item);
  // "划款确认" of the selected orders (status "7" only, all checked first):
  // 7804, then the order's status; the orders are reloaded afterwards.
  void N6Click();

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  void BindHandlers();
  void SetupOrderColumns();
  void LoadDeliveries();
  void LoadOrders();
  // The amount of a settlement and whether money is added to the account.
  struct TSettlement {
    double amount;
    bool addMoney;
  };
  // The amount dialog, preset to the pending amount; an amount not above 0
  // or above the pending amount is refused inside it. nullopt on Cancel.
  std::optional<TSettlement> AskAmount(const TDelivery& d);
  // Settles one delivery: the delivery changed, then (only after that
  // succeeded) the cash deposit when asked, then the currents. A failed
  // change asks whether to go on, nothing booked for the delivery. A failed
  // deposit may be tried again under the same key (so a deposit whose answer
  // was lost is not booked twice); given up, the operator is told that the
  // delivery is settled and the money must be deposited by hand. False when
  // the operator chose to stop.
  bool Settle(const TDeliveryAction& action, TDelivery& d);
  // The deposit of a settlement (6356, flag 20300, keyed by DepositKey),
  // tried again while the operator asks; false when given up.
  bool Deposit(const TDelivery& d, double amount);
  // Sends 7804; on failure `error` holds the wrapper's text.
  bool GenerateCurrent(std::int32_t date, std::int32_t project, std::int32_t account, const std::string& holder,
                       const std::string& code, double amount, std::int64_t entrustNo, std::int32_t flag,
                       const std::string& remark, std::string& error);
  // Reads the fields of the record the re-insertion copies.
  void ReadRecord(TDelivery& d);

  std::vector<TDelivery> deliveries_;
  std::unique_ptr<TClassDxTree> orderColumns_;
};

}  // namespace lum
