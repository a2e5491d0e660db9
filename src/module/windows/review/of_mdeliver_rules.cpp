#include "module/windows/review/of_mdeliver_rules.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cmath>

#include "module/server/sql.h"
#include "protocol/error.h"
#include "protocol/number.h"

namespace lum {

const std::vector<TDeliveryAction>& DeliveryActions() {
  static const std::vector<TDeliveryAction> actions = {
      {"N4", "申购/认购失败全额退款", {40096, 60015}, false, false},
      {"N7", "认购确认后部分退款", {60055}, true, false},
      {"N1", "认购确认前部分退款", {40096, 60015}, true, false},
      {"N3", "赎回款部份到帐", {40093}, true, false},
      {"N5", "赎回款先于赎回确认到帐", {40097}, true, true},
      {"N2", "开基赎回款全额到账", {40093}, false, false},
  };
  return actions;
}

const TDeliveryAction& DeliveryAction(const std::string& item) {
  for (const TDeliveryAction& a : DeliveryActions())
    if (item == a.item) return a;
  throw Error("没有操作 " + item);
}

bool Accepts(const TDeliveryAction& action, std::int32_t flag) {
  return std::find(action.accepted.begin(), action.accepted.end(), flag) != action.accepted.end();
}

std::vector<TGeneratedCurrent> GeneratedCurrents(const TDeliveryAction& action, std::int32_t flag) {
  const std::string item = action.item;
  if (item == "N4") return {{flag == 40096 ? 40086 : 60037, true}};
  if (item == "N7") return {{20300, true}, {60056, true}};
  if (item == "N1") return {{20300, false}, {60057, true}};
  if (item == "N3" || item == "N2") return {{40099, true}};
  return {{60054, true}};
}

std::string DeliveryListSql(std::int32_t date, std::int32_t project, std::int32_t account, std::int32_t opCode) {
  std::string sql =
      "select a.l_ls_date ,a.l_project_id,a.l_workgroup_id,a.vc_stockholder_id,a.vc_stock_code ,a.l_busin_flag,"
      "b.vc_busin_caption ,a.en_occur_balance  ,a.l_report_no,a.l_department_no from viduzezad2..mdeliver a "
      ",viduzezad2..businflags b where  a.l_busin_flag=b.l_busin_flag  ";
  sql += " and a.l_ls_date= " + SqlDate(date);
  if (project != 0) sql += " and a.l_project_id =" + SqlInt(project);
  if (account != 0) sql += " and a.l_workgroup_id=" + SqlInt(account);
  // "全部" means the deliveries the operator may settle: project and account.
  if (project == 0 || account == 0)
    sql += " and (a.l_project_id in (select distinct l_project_id from viduzezad2..opprojects where l_op_code = " +
           SqlInt(opCode) + ") and a.l_workgroup_id in (select l_workgroup_id from viduzezad2..opworkgroups where "
           "l_op_code = " + SqlInt(opCode) + "))";
  return sql;
}

std::string SettlementAmountRefusal(double amount, double pending) {
  const long long cents = std::llround(amount * 100), pendingCents = std::llround(pending * 100);
  if (cents <= 0) return "调整金额必须大于0！";
  if (cents > pendingCents) return "调整金额不能大于发生金额【" + FormatFixed(pending, 2) + "】！";
  return {};
}

std::string DepositKey(const TDelivery& d, double amount) {
  const char sep = '\x1f';
  const std::string data = std::string("290") + sep + std::to_string(d.date) + sep + std::to_string(d.project) + sep +
                           std::to_string(d.account) + sep + d.holder + sep + d.code + sep + std::to_string(d.flag) +
                           sep + std::to_string(d.reportNo) + sep + FormatFixed(d.amount, 2) + sep +
                           FormatFixed(amount, 2);
  const QByteArray digest = QCryptographicHash::hash(QByteArray(data.data(), static_cast<qsizetype>(data.size())),
                                                     QCryptographicHash::Sha256);
  return digest.toHex().toStdString();
}

namespace {

// The key of a delivery after the date, as the reduction writes it.
std::string KeyTail(const TDelivery& d) {
  return " and l_busin_flag= " + SqlInt(d.flag) + " and l_report_no= " + SqlInt(d.reportNo);
}

}  // namespace

std::string DeliveryRecordSql(const TDelivery& d) {
  return " select l_date, l_entrust_no, c_entrust_direction, l_busin_amount, en_busin_balance, l_occur_amount, "
         "l_count, l_back_date from viduzezad2..mdeliver where l_ls_date = " + SqlDate(d.date) +
         " and l_project_id = " + SqlInt(d.project) + " and l_workgroup_id = " + SqlInt(d.account) +
         " and vc_stock_code = " + QuoteStr(d.code) + " and vc_stockholder_id = " + QuoteStr(d.holder) +
         " and l_busin_flag = " + SqlInt(d.flag) + " and l_report_no = " + SqlInt(d.reportNo);
}

std::string DeliveryReductionSql(const TDelivery& d, double amount) {
  return "update viduzezad2..mdeliver set en_occur_balance=en_occur_balance -" + SqlNumberAfterSign(amount) +
         " where l_ls_date = " + SqlDate(d.date) + " and l_project_id= " + SqlInt(d.project) +
         " and l_workgroup_id= " + SqlInt(d.account) + " and vc_stock_code =" + QuoteStr(d.code) + KeyTail(d);
}

std::string DeliveryRemovalSql(const TDelivery& d) {
  return "delete viduzezad2..mdeliver  where l_ls_date = " + SqlDate(d.date) + " and l_date=" + SqlDate(d.recordDate) +
         " and l_department_no=" + SqlInt(d.department) + " and l_project_id= " + SqlInt(d.project) +
         " and l_workgroup_id= " + SqlInt(d.account) + " and vc_stock_code =" + QuoteStr(d.code) +
         " and vc_stockholder_id =" + QuoteStr(d.holder) + KeyTail(d);
}

std::string DeliveryReinsertSql(const TDelivery& d, double amount) {
  const std::string date = SqlDate(d.date);
  return "declare @l_serial_no int  select @l_serial_no= isnull(max(l_serial_no),0)+1 from viduzezad2..mdeliver "
         "where l_ls_date = " + date +
         " insert into viduzezad2..mdeliver (l_date, l_ls_date, l_serial_no, l_department_no, l_project_id, "
         "l_workgroup_id, vc_stockholder_id, l_entrust_no, l_report_no, c_exchange_type, vc_stock_code, "
         "c_entrust_direction, l_busin_flag, vc_seat_no, l_busin_amount, en_busin_balance, l_occur_amount, "
         "en_occur_balance, en_fare1, en_fare2, en_fare3, en_fare4, en_fare5, en_fare6, en_fare7, en_farex, l_count, "
         "l_back_date, c_status, vc_remark) values (" + SqlDate(d.recordDate) + ", " + date + ", @l_serial_no, " +
         SqlInt(d.department) + ", " + SqlInt(d.project) + ", " + SqlInt(d.account) + ", " + QuoteStr(d.holder) +
         ", " + SqlInt(d.entrustNo) + ", " + SqlInt(d.reportNo) + ", '4', " + QuoteStr(d.code) + ", " +
         QuoteStr(d.direction) + ", 60054, '', " + SqlInt(d.businAmount) + ", " + SqlNumber(d.businBalance) + ", " +
         SqlInt(d.occurAmount) + ", " + SqlNumber(amount) + ", 0, 0, 0, 0, 0, 0, 0, 0, " + SqlInt(d.count) + ", " +
         SqlInt(d.backDate) + ", '1', '货币基金赎回到帐')";
}

std::string TempCurrentsRemovalSql(const TDelivery& d) {
  return "delete viduzezad2..tempcurrents  where l_business_date=" + SqlDate(d.date) +
         " and l_project_id= " + SqlInt(d.project) + " and l_workgroup_id= " + SqlInt(d.account) +
         " and vc_stock_code =" + QuoteStr(d.code) + " and vc_stockholder_id =" + QuoteStr(d.holder) +
         " and l_reserve= '60054'";
}

std::string DeliveryReplacementSql(const TDelivery& d, double amount) {
  return FrameBatch(DeliveryRemovalSql(d) + " " + DeliveryReinsertSql(d, amount) + " " + TempCurrentsRemovalSql(d));
}

std::string OrderStatusSql(std::int64_t order, std::int32_t date, std::int32_t initDate) {
  if (date < initDate)
    return "update lumwinhis2..entrusts set c_entrust_status = 'A'  where l_entrust_serial_no = " + SqlInt(order) +
           "  and l_date = " + SqlDate(date);
  return "update viduzezad2..entrusts set c_entrust_status ='A'   where l_entrust_serial_no = " + SqlInt(order);
}

}  // namespace lum
