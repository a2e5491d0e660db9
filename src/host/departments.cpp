/*
 * Looks up department records by number, answering from an in-memory cache and querying the server
 * through the context's client only on a miss. It also reads the branch list and a branch's
 * balances. FindDepartment is the single path to a department; the three field accessors wrap it
 * and turn its errors into empty text. TBranches loads its list once on demand through
 * FillBranchList, while GetBranchBalances queries on every call and keeps no state.
 */
#include "host/departments.h"

#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/request.h"
#include "protocol/error.h"
#include "sqltexts/host_texts.h"

namespace lum {

// Linear scan of Cache. The returned pointer points into the vector, so it stays valid only until
// the next push_back.
const TDepartmentRec* TDepartments::Cached(std::int32_t number) const {
  for (const auto& d : Cache)
    if (d.l_department_no == number) return &d;
  return nullptr;
}

std::optional<TDepartmentRec> TDepartments::FindDepartment(std::int32_t number) {
  // -1 means "no department" and yields an empty optional without touching the cache or the
  // server.
  if (number == -1) return std::nullopt;
  if (const TDepartmentRec* d = Cached(number)) return *d;
  auto reply = SqlQueryOn(ContextClient(context_), DepartmentQuery(number));
  TUnpackSection& s = reply->GetSection(0);
  // Only the first row of the reply is used. An empty result caches nothing, so the second lookup
  // below fails and raises.
  if (!s.Eof()) {
    TDepartmentRec d;
    d.l_department_no = static_cast<std::int32_t>(s.FieldByName("l_department_no").AsInteger());
    d.vc_department_no = Trim(s.FieldByName("vc_department_no").AsString());
    d.vc_department_name = Trim(s.FieldByName("vc_department_name").AsString());
    d.vc_department_caption = Trim(s.FieldByName("vc_department_caption").AsString());
    d.c_department_kind = FirstChar(Trim(s.FieldByName("c_department_kind").AsString()));
    d.vc_server_name = Trim(s.FieldByName("vc_server_name").AsString());
    d.vc_database_name = Trim(s.FieldByName("vc_database_name").AsString());
    d.vc_ip = Trim(s.FieldByName("vc_ip").AsString());
    d.vc_address = Trim(s.FieldByName("vc_address").AsString());
    d.vc_property = Trim(s.FieldByName("vc_property").AsString());
    Cache.push_back(std::move(d));
  }
  // The cache is searched again instead of returning d, so a row whose l_department_no differs
  // from number is cached but still ends in the error.
  if (const TDepartmentRec* d = Cached(number)) return *d;
  throw Error("营业部号[" + std::to_string(number) + "]不存在");
}

std::string TDepartments::DepartmentCode(std::int32_t number) {
  try {
    auto d = FindDepartment(number);
    return d ? d->vc_department_no : std::string();
  } catch (const Error&) {
    return {};
  }
}

std::string TDepartments::DepartmentKind(std::int32_t number) {
  try {
    auto d = FindDepartment(number);
    return d ? d->c_department_kind : std::string();
  } catch (const Error&) {
    return {};
  }
}

std::string TDepartments::DepartmentIp(std::int32_t number) {
  try {
    auto d = FindDepartment(number);
    return d ? d->vc_ip : std::string();
  } catch (const Error&) {
    return {};
  }
}

void TBranches::LoadBranches() {
  Items.clear();
  // The list is cleared and marked unloaded first, so a failed reload leaves it empty and
  // FillBranchList tries again on its next call.
  Loaded = false;
  try {
    auto reply = SqlQueryOn(ContextClient(context_), BranchListQuery());
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
      TBranchRec b;
      b.l_branch_id = static_cast<std::int32_t>(s.FieldByName("l_branch_id").AsInteger());
      b.vc_branch_name = s.FieldByName("vc_branch_name").AsString();
      b.vc_branch_caption = s.FieldByName("vc_branch_caption").AsString();
      b.l_create_date = static_cast<std::int32_t>(s.FieldByName("l_create_date").AsInteger());
      b.c_branch_status = s.FieldByName("c_branch_status").AsString();
      Items.push_back(std::move(b));
    }
    Loaded = true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
}

void TBranches::FillBranchList(std::vector<std::string>& list, const std::string& separator) {
  list.clear();
  if (!Loaded) LoadBranches();
  for (const auto& b : Items) list.push_back(std::to_string(b.l_branch_id) + separator + b.vc_branch_name);
}

TBalances TBranches::GetBranchBalances(std::int32_t branch) {
  TBalances out;
  try {
    auto reply = SqlQueryOn(ContextClient(context_), BranchBalancesQuery(branch));
    TUnpackSection& s = reply->GetSection(0);
    // Only the first row is read. With no row, or after a failure, the zeros from TBalances'
    // defaults are returned.
    if (!s.Eof()) {
      out.Current = s.FieldByName("en_current_balance").AsFloat();
      out.Frozen = s.FieldByName("en_frozen_balance").AsFloat();
      out.Unfrozen = s.FieldByName("en_unfrozen_balance").AsFloat();
    }
  } catch (const Error& e) {
    ShowErrorBox(e.what());
  }
  return out;
}

}  // namespace lum
