#include "module/windows/common/holder_map_sql.h"

#include "module/server/sql.h"

namespace lum {
namespace {

// The condition on the account (with its six tab characters), present only
// for an account other than 0.
std::string AccountCondition(std::int32_t account) {
  if (account == 0) return {};
  return "\t\t\t\t\t\tand e.c_workgroup_status = '1'           and a.l_workgroup_id = " + SqlInt(account);
}

}  // namespace

std::string HolderMapSql(std::int32_t project, std::int32_t account, const std::string& exchangeType,
                         const std::string& stockCode) {
  const std::string exchange = QuoteStr(exchangeType);
  const std::string code = QuoteStr(stockCode);
  std::string sql =
      " set transaction isolation level read uncommitted    select c.vc_stockholder_id, x.vc_fundholder_id, "
      "c.vc_bind_seat      from viduzezad2..projectgroup a, viduzezad2..stockholder c left join "
      "viduzezad2..stockholderx x on (c.c_exchange_type = x.c_exchange_type and c.vc_stockholder_id = "
      "x.vc_stockholder_id),     viduzezad2..workgroup e      Where a.l_project_id = " +
      SqlInt(project);
  sql += AccountCondition(account);
  sql += "           and c.c_exchange_type = " + exchange + "           and c.c_stockholder_status = '1' " +
         "           and a.l_workgroup_id = c.l_workgroup_id " + "           and a.l_workgroup_id = e.l_workgroup_id " +
         "           and c.vc_stockholder_id not in " +
         "           (select vc_stockholder_id from viduzezad2..groupholderstock " +
         "              where l_project_id = " + SqlInt(project) + "                    and c_exchange_type = " +
         exchange + "                    and vc_stock_code = " + code + ") ";
  sql += std::string(" UNION ") + "   select c.vc_stockholder_id, x.vc_fundholder_id, c.vc_bind_seat " +
         "     from viduzezad2..projectgroup a, viduzezad2..stockholder c, " +
         "          viduzezad2..groupholderstock d left join viduzezad2..stockholderx x on (d.c_exchange_type = "
         "x.c_exchange_type and d.vc_stockholder_id = x.vc_stockholder_id), viduzezad2..workgroup e, " +
         "          viduzezad2..stockcodes f, viduzezad2..stocktypes g " + "     Where a.l_project_id = " +
         SqlInt(project);
  sql += AccountCondition(account);
  sql += "           and c.c_exchange_type = " + exchange + "           and c.c_stockholder_status = '1' " +
         "           and a.l_project_id = d.l_project_id  " + "           and a.l_workgroup_id = c.l_workgroup_id " +
         "           and a.l_workgroup_id = d.l_workgroup_id " + "           and a.l_workgroup_id = e.l_workgroup_id " +
         "           and c.c_exchange_type = d.c_exchange_type " +
         "           and c.vc_stockholder_id = d.vc_stockholder_id " + "           and d.vc_stock_code = " + code +
         "           and d.c_exchange_type = f.c_exchange_type " + "           and d.vc_stock_code = f.vc_stock_code " +
         "           and f.c_stock_type = g.c_stock_type " + "           and f.c_exchange_type = g.c_exchange_type " +
         " order by vc_fundholder_id " + " set transaction isolation level read committed ";
  return sql;
}

}  // namespace lum
