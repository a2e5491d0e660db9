/*
 * Loads and caches the project list, and answers single queries about project workgroups, stocks,
 * balances and holder seats. Project lookups go through Find, which loads the whole list on first
 * use and then scans it. Every other method runs its own direct query and reads the first section
 * of the reply. Failures never propagate: each method shows the error in a box and leaves empty
 * lists or default values.
 */
#include "module/refdata/project.h"

#include "host/lumutils.h"
#include "host/message_box.h"
#include "module/server/exchange.h"
#include "module/server/sql.h"
#include "protocol/error.h"
#include "sqltexts/refdata_texts.h"

namespace lum {
namespace {

std::string Text(const TUnpackSection& s, const char* name) { return s.FieldByName(name).AsString(); }

// Each row becomes one entry: the id, then the separator, then the name. For example, id "101",
// separator " " and name "Main" give "101 Main". Entries are appended, so callers clear the list
// first.
void AddRows(TUnpack& reply, const char* id, const char* name, std::vector<std::string>& list,
             const std::string& separator) {
  for (TUnpackSection& s = reply.GetSection(0); !s.Eof(); s.Next())
    list.push_back(Text(s, id) + separator + Text(s, name));
}

}  // namespace

// Clearing the list and resetting Loaded before the query means a failed load leaves an empty list
// with Loaded false. The next Find then tries again and shows the error again.
void TProjectargS::LoadProjects() {
  Projects.clear();
  Loaded = false;
  try {
    auto reply = DirectQuery(ProjectListQuery());
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
      TProjectRec r;
      r.l_project_id = static_cast<std::int32_t>(s.FieldByName("l_project_id").AsInteger());
      r.l_branch_id = static_cast<std::int32_t>(s.FieldByName("l_branch_id").AsInteger());
      // CutGbk cuts the name, caption and status to limits of 16, 36 and 1. The permission and
      // overdraft texts are kept whole.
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

// The returned pointer points into Projects, and the next LoadProjects invalidates it.
const TProjectRec* TProjectargS::Find(std::int32_t project) {
  if (!Loaded) LoadProjects();
  for (const auto& r : Projects)
    if (r.l_project_id == project) return &r;
  return nullptr;
}

std::int32_t TProjectargS::GetProjectBranch(std::int32_t project) {
  const TProjectRec* r = Find(project);
  // Gives -1 for a project not in the list, including when the list could not be loaded.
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
    auto reply = DirectQuery(ProjectGroupStocksQuery(project, workgroup, stockType));
    AddRows(*reply, "vc_stock_code", "vc_stock_name", list, separator);
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
}

void TProjectargS::FillProjectWorkgroups(std::int32_t project, std::vector<std::string>& list,
                                         const std::string& separator) {
  list.clear();
  try {
    auto reply = DirectQuery(ProjectWorkgroupsQuery(project));
    AddRows(*reply, "l_workgroup_id", "vc_workgroup_name", list, separator);
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
}

void TProjectargS::FillProjectWorkgroupsByKind(std::int32_t project, int kind, std::vector<std::string>& list,
                                               const std::string& separator, const std::string& property) {
  // Unlike the other fill methods, this one clears the list only after the query succeeds, so a
  // failed query keeps the previous contents.
  try {
    auto reply = DirectQuery(ProjectWorkgroupsByKindQuery(project, kind, property));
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
    auto reply = DirectQuery(EmployeeWorkgroupsQuery(projectIds));
    AddRows(*reply, "l_workgroup_id", "vc_workgroup_name", list, separator);
  } catch (const Error& e) {
    ShowErrorBox(std::string("取可操作项目员工信息出错：") + e.what());
  }
}

// Each balance keeps the value TBalances gave it when the reply has no row or the query fails.
TBalances TProjectargS::GetProjectGroupBalances(std::int32_t project, std::int32_t workgroup) {
  TBalances out;
  try {
    auto reply = DirectQuery(ProjectGroupBalancesQuery(project, workgroup));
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
    auto reply = DirectQuery(ProjectStockAmountQuery(project, workgroup, code));
    TUnpackSection& s = reply->GetSection(0);
    // Gives 0 both for a stock without a row and after a failure, so the caller cannot tell the
    // two apart.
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
    auto reply = DirectQuery(StockHolderSeatsQuery(project, workgroup, code));
    // The two lists grow together, so the holder and seat at the same index come from the same
    // row.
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
    auto reply = DirectQuery(HolderStockAmountsQuery(project, workgroup, code, holder, seat));
    TUnpackSection& s = reply->GetSection(0);
    // Only the first row is read. Without a row, the amounts keep the values THolderAmounts gave
    // them.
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
