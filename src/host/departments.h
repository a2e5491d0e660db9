// The department cache and the branch list, owned by the host.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lum {

struct THostContext;

struct TDepartmentRec {
  std::int32_t l_department_no = 0;
  std::string vc_department_no;
  std::string vc_department_name;
  std::string vc_department_caption;
  std::string c_department_kind;  // one character
  std::string vc_server_name;
  std::string vc_database_name;
  std::string vc_ip;
  std::string vc_address;
  std::string vc_property;
};

class TDepartments {
 public:
  explicit TDepartments(const THostContext& context) : context_(context) {}

  // The cached record of department `number`, read from the server when not
  // cached; nothing for -1. Raises "营业部号[number]不存在" when the
  // database does not know it, and the query's error when it fails.
  std::optional<TDepartmentRec> FindDepartment(std::int32_t number);
  // One field each; empty instead of raising.
  std::string DepartmentCode(std::int32_t number);
  std::string DepartmentKind(std::int32_t number);
  std::string DepartmentIp(std::int32_t number);

  std::vector<TDepartmentRec> Cache;

 private:
  const TDepartmentRec* Cached(std::int32_t number) const;
  const THostContext& context_;
};

struct TBranchRec {
  std::int32_t l_branch_id = 0;
  std::string vc_branch_name;
  std::string vc_branch_caption;
  std::int32_t l_create_date = 0;
  std::string c_branch_status;
};

struct TBalances {
  double Current = 0;
  double Frozen = 0;
  double Unfrozen = 0;
};

class TBranches {
 public:
  explicit TBranches(const THostContext& context) : context_(context) {}

  // Reads every branch; a failure is shown in an error box and leaves the
  // list unloaded.
  void LoadBranches();
  // Clears `list` and adds l_branch_id + separator + vc_branch_name per
  // branch, loading the branches first when needed.
  void FillBranchList(std::vector<std::string>& list, const std::string& separator);
  // The sums of the cash figures of every project of the branch; zeros when
  // there are none or the query fails (shown in an error box).
  TBalances GetBranchBalances(std::int32_t branch);

  bool Loaded = false;
  std::vector<TBranchRec> Items;

 private:
  const THostContext& context_;
};

}  // namespace lum
