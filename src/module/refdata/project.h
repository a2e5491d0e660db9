// The project list of the module and the project-level queries of accounts,
// positions and holders. One shared instance, created on first use.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/departments.h"

namespace lum {

struct TProjectRec {
  std::int32_t l_project_id = 0;
  std::int32_t l_branch_id = 0;
  std::string vc_project_name;     // 16 GBK bytes at most
  std::string vc_project_caption;  // 36
  std::int32_t l_create_date = 0;
  std::string c_project_status;
  std::string vc_permit_stock_types;
  std::string vc_permit_directions;
  std::string c_overdraft;
};

struct THolderAmounts {
  std::int64_t Current = 0;
  std::int64_t Enable = 0;
};

class TProjectargS {
 public:
  // Reads every project; a failure is shown and leaves the list unloaded.
  void LoadProjects();
  // l_branch_id of the project, -1 when not in the list.
  std::int32_t GetProjectBranch(std::int32_t project);
  // vc_project_name of the project, "" when not in the list.
  std::string GetProjectName(std::int32_t project);

  // The list operations clear the list, add one item per row and show a
  // failure in an error box (after their context text where they have one),
  // leaving the list as far as it was filled.
  void FillProjectGroupStocks(std::int32_t project, std::int32_t workgroup, const std::string& stockType,
                              std::vector<std::string>& list, const std::string& separator);
  void FillProjectWorkgroups(std::int32_t project, std::vector<std::string>& list, const std::string& separator);
  // kind 1: employee workgroups only, 2: none of them, 0: all. The list is
  // cleared only after the answer arrived.
  void FillProjectWorkgroupsByKind(std::int32_t project, int kind, std::vector<std::string>& list,
                                   const std::string& separator, const std::string& property);
  // Active employee workgroups of the projects in `projectIds` (ids
  // separated by commas, blanks ignored; "" for every project). Whole ids
  // match: "21,22" selects projects 21 and 22, never 1 or 2.
  void FillEmployeeWorkgroups(const std::string& projectIds, std::vector<std::string>& list,
                              const std::string& separator);
  // Current, frozen and unfrozen balance of the link row; zeros without it.
  TBalances GetProjectGroupBalances(std::int32_t project, std::int32_t workgroup);
  // Total current amount of a security in a project and workgroup.
  std::int64_t GetProjectStockAmount(std::int32_t project, std::int32_t workgroup, const std::string& code);
  // Clears both lists and adds the holder and seat of each distinct
  // position of the security, pairwise.
  void FillStockHolderSeats(std::int32_t project, std::int32_t workgroup, const std::string& code,
                            std::vector<std::string>& holders, std::vector<std::string>& seats);
  // Current and enabled amount (current + unfrozen - frozen - presale -
  // sale), optionally of one holder and seat.
  THolderAmounts GetHolderStockAmounts(std::int32_t project, std::int32_t workgroup, const std::string& code,
                                       const std::string& holder, const std::string& seat);

  bool Loaded = false;
  std::vector<TProjectRec> Projects;

 private:
  const TProjectRec* Find(std::int32_t project);
};

// The module's shared project list, created on first use.
TProjectargS& ProjectargS();

}  // namespace lum
