#include "module/refdata/project.h"

#include "host/lumutils.h"
#include "host/message_box.h"
#include "module/server/exchange.h"
#include "module/server/sql.h"
#include "protocol/error.h"

namespace lum {
namespace {

std::string Text(const TUnpackSection& s, const char* name) { return s.FieldByName(name).AsString(); }

void AddRows(TUnpack& reply, const char* id, const char* name, std::vector<std::string>& list,
             const std::string& separator) {
  for (TUnpackSection& s = reply.GetSection(0); !s.Eof(); s.Next())
    list.push_back(Text(s, id) + separator + Text(s, name));
}

}  // namespace

void TProjectargS::LoadProjects() {
  Projects.clear();
  Loaded = false;
  try {
    auto reply = DirectQuery(" set transaction isolation level read uncommitted  select * from viduzezad2..project  "
                             "       Order by l_project_id  set transaction isolation level read committed ");
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
      TProjectRec r;
      r.l_project_id = static_cast<std::int32_t>(s.FieldByName("l_project_id").AsInteger());
      r.l_branch_id = static_cast<std::int32_t>(s.FieldByName("l_branch_id").AsInteger());
      r.vc_project_name = CutGbk(Text(s, "vc_project_name"), 16);
      r.vc_project_caption = CutGbk(Text(s, "vc_project_caption"), 36);
      r.l_create_date = static_cast<std::int32_t>(s.FieldByName("l_create_date").AsInteger());
      r.c_project_status = CutGbk(Text(s, "c_project_status"), 1);
      r.vc_permit_stock_types = Text(s, "vc_permit_stock_types");
      r.vc_permit_directions = Text(s, "vc_permit_directions");
      r.c_overdraft = Text(s, "c_overdraft");
      Projects.push_back(std::move(r));
    }
    Loaded = true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
}

const TProjectRec* TProjectargS::Find(std::int32_t project) {
  if (!Loaded) LoadProjects();
  for (const auto& r : Projects)
    if (r.l_project_id == project) return &r;
  return nullptr;
}

std::int32_t TProjectargS::GetProjectBranch(std::int32_t project) {
  const TProjectRec* r = Find(project);
  return r ? r->l_branch_id : -1;
}

std::string TProjectargS::GetProjectName(std::int32_t project) {
  const TProjectRec* r = Find(project);
  return r ? r->vc_project_name : std::string();
}

void TProjectargS::FillProjectGroupStocks(std::int32_t project, std::int32_t workgroup, const std::string& stockType,
                                          std::vector<std::string>& list, const std::string& separator) {
  list.clear();
  try {
    std::string sql = " set transaction isolation level read uncommitted  select distinct a.vc_stock_code,b.vc_stock_name "
                      "from  viduzezad2..groupholderstock a ,viduzezad2..stockcodes b  where a.vc_stock_code = "
                      "b.vc_stock_code  and a.l_project_id = " +
                      SqlInt(project) + " and a.l_workgroup_id = " + SqlInt(workgroup) +
                      " and a.vc_stock_code not like 'std%' ";
    if (!stockType.empty()) sql += " and b.c_stock_type = " + QuoteStr(stockType);
    sql += " set transaction isolation level read committed ";
    auto reply = DirectQuery(sql);
    AddRows(*reply, "vc_stock_code", "vc_stock_name", list, separator);
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
}

void TProjectargS::FillProjectWorkgroups(std::int32_t project, std::vector<std::string>& list,
                                         const std::string& separator) {
  list.clear();
  try {
    auto reply = DirectQuery(" SET transaction isolation level read uncommitted  SELECT b.l_workgroup_id "
                             ",c.vc_workgroup_name from viduzezad2..projectgroup b,  viduzezad2..workgroup c  where    "
                             "c.c_workgroup_status = '1' and  b.l_workgroup_id = c.l_workgroup_id      and "
                             "b.l_project_id = " +
                             SqlInt(project) + " SET transaction isolation level read committed ");
    AddRows(*reply, "l_workgroup_id", "vc_workgroup_name", list, separator);
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
}

void TProjectargS::FillProjectWorkgroupsByKind(std::int32_t project, int kind, std::vector<std::string>& list,
                                               const std::string& separator, const std::string& property) {
  try {
    std::string sql = " set transaction isolation level read uncommitted  select a.l_workgroup_id, "
                      "b.vc_workgroup_name  from viduzezad2..projectgroup a, viduzezad2..workgroup b         WHERE "
                      "a.l_project_id = " +
                      SqlInt(project) +
                      "          AND a.l_workgroup_id = b.l_workgroup_id and b.c_workgroup_status = '1' ";
    if (kind == 1)
      sql += "          and b.l_department_no in (select c.l_department_no from viduzezad2..departmentinfo c where "
             "c.c_department_kind = '0') ";
    else if (kind == 2)
      sql += "          and b.l_department_no not in (select c.l_department_no from viduzezad2..departmentinfo c "
             "where c.c_department_kind = '0') ";
    if (!property.empty() && property != " ") sql += " and charindex(" + QuoteStr(property) + ", b.vc_property) > 0 ";
    sql += "        Order by a.l_workgroup_id ";
    sql += " set transaction isolation level read committed ";
    auto reply = DirectQuery(sql);
    list.clear();
    AddRows(*reply, "l_workgroup_id", "vc_workgroup_name", list, separator);
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
}

void TProjectargS::FillEmployeeWorkgroups(const std::string& projectIds, std::vector<std::string>& list,
                                          const std::string& separator) {
  list.clear();
  try {
    // Whole ids only: the id is looked up with a comma on both sides in the
    // list with commas around it, so "21,22" never selects project 1 or 2.
    std::string compact;
    for (char c : projectIds)
      if (c != ' ') compact += c;
    std::string ids = QuoteStr(compact);
    auto reply = DirectQuery(
        " SET transaction isolation level read uncommitted  SELECT b.l_workgroup_id ,c.vc_workgroup_name from "
        "viduzezad2..projectgroup b,  viduzezad2..workgroup c, viduzezad2..departmentinfo d  where    "
        "c.c_workgroup_status = '1' and  b.l_workgroup_id = c.l_workgroup_id        AND (" +
        ids + "= '' " + "or charindex(',' + convert(varchar, l_project_id) + ',' ,',' + " + ids + " + ',') > 0)" +
        "       AND c.l_department_no = d.l_department_no" + "       AND d.c_department_kind = '0' " +
        " SET transaction isolation level read committed ");
    AddRows(*reply, "l_workgroup_id", "vc_workgroup_name", list, separator);
  } catch (const Error& e) {
    ShowErrorBox(std::string("取可操作项目员工信息出错：") + e.what());
  }
}

TBalances TProjectargS::GetProjectGroupBalances(std::int32_t project, std::int32_t workgroup) {
  TBalances out;
  try {
    auto reply = DirectQuery(" SET transaction isolation level read uncommitted  SELECT en_current_balance "
                             ",en_frozen_balance,en_unfrozen_balance  from viduzezad2..projectgroup   where      "
                             "l_workgroup_id = " +
                             SqlInt(workgroup) + "     and l_project_id = " + SqlInt(project) +
                             " SET transaction isolation level read committed ");
    TUnpackSection& s = reply->GetSection(0);
    if (!s.Eof()) {
      out.Current = s.FieldByName("en_current_balance").AsFloat();
      out.Frozen = s.FieldByName("en_frozen_balance").AsFloat();
      out.Unfrozen = s.FieldByName("en_unfrozen_balance").AsFloat();
    }
  } catch (const Error& e) {
    ShowErrorBox(std::string("取可操作项目员工信息出错：") + e.what());
  }
  return out;
}

std::int64_t TProjectargS::GetProjectStockAmount(std::int32_t project, std::int32_t workgroup,
                                                 const std::string& code) {
  try {
    auto reply = DirectQuery(" SET transaction isolation level read uncommitted  SELECT lamount = isnull((select "
                             "sum(l_current_amount) from viduzezad2..groupholderstock  where l_project_id = " +
                             SqlInt(project) + " and l_workgroup_id = " + SqlInt(workgroup) +
                             " and vc_stock_code = " + QuoteStr(code) + "),0)" +
                             " SET transaction isolation level read committed ");
    TUnpackSection& s = reply->GetSection(0);
    return s.Eof() ? 0 : s.FieldByName("lamount").AsInteger();
  } catch (const Error& e) {
    ShowErrorBox(std::string("取可操作项目证券持仓量出错：") + e.what());
    return 0;
  }
}

void TProjectargS::FillStockHolderSeats(std::int32_t project, std::int32_t workgroup, const std::string& code,
                                        std::vector<std::string>& holders, std::vector<std::string>& seats) {
  holders.clear();
  seats.clear();
  try {
    auto reply = DirectQuery(" SET transaction isolation level read uncommitted  SELECT distinct vc_stockholder_id "
                             ",vc_bind_seat   FROM viduzezad2..groupholderstock    Where vc_stock_code = " +
                             QuoteStr(code) + "     and l_project_id = " + SqlInt(project) +
                             "     and l_workgroup_id = " + SqlInt(workgroup) +
                             " SET transaction isolation level read committed ");
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
      holders.push_back(Text(s, "vc_stockholder_id"));
      seats.push_back(Text(s, "vc_bind_seat"));
    }
  } catch (const Error& e) {
    ShowErrorBox(std::string("取股东席位信息出错：") + e.what());
  }
}

THolderAmounts TProjectargS::GetHolderStockAmounts(std::int32_t project, std::int32_t workgroup,
                                                   const std::string& code, const std::string& holder,
                                                   const std::string& seat) {
  THolderAmounts out;
  try {
    std::string sql = " SET transaction isolation level read uncommitted  SELECT l_current_amount = "
                      "sum(l_current_amount),      l_enable_amount = sum(l_current_amount + l_unfrozen_amount - "
                      "l_frozen_amount - l_presale_amount - l_sale_amount)    FROM viduzezad2..groupholderstock    "
                      "Where vc_stock_code = " +
                      QuoteStr(code) + "     and l_project_id = " + SqlInt(project) +
                      "     and l_workgroup_id = " + SqlInt(workgroup);
    if (!holder.empty()) sql += "     and vc_stockholder_id = " + QuoteStr(holder);
    if (!seat.empty()) sql += "     and vc_bind_seat = " + QuoteStr(seat);
    sql += " SET transaction isolation level read committed ";
    auto reply = DirectQuery(sql);
    TUnpackSection& s = reply->GetSection(0);
    if (!s.Eof()) {
      out.Current = s.FieldByName("l_current_amount").AsInteger();
      out.Enable = s.FieldByName("l_enable_amount").AsInteger();
    }
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
  return out;
}

}  // namespace lum
