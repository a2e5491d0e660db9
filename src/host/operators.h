// The operator object owned by the host: the operators of the sign-on's
// branch, the lists of workgroups, projects and asset groups an operator may
// operate, the operator's sub-rights inside a menu function, and the
// operator log (business function 6105).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lum {

struct THostContext;

struct TOperatorInfo {
  std::int32_t l_op_code = 0;
  std::string vc_op_name;
  std::string c_op_status;
  std::string vc_op_role;
  std::string c_menu_kind;         // at most 1 character
  std::string c_instruction_mode;  // at most 1 character
  std::int32_t l_op_registerdate = 0;
  std::int32_t l_op_canceldate = 0;
  std::string vc_op_personalid;
  std::string vc_op_address;
  std::string vc_op_telno;
  std::string vc_op_zip;
  std::string vc_op_email;
  std::string vc_summary;
  std::int32_t l_branch_id = 0;
  std::string vc_branch_name;
};

class TOperator {
 public:
  // `context` gives the connection, the signed-on operator and branch; it
  // must outlive the object. The object's operator code is the context's.
  explicit TOperator(const THostContext& context);

  // Fills the operator list once (the operators of the context's branch, all
  // of them for branch 0). Raises the query's error; loaded stays false.
  void LoadOperators();
  // These four load the list first when needed and raise as LoadOperators.
  bool OperatorExists(std::int32_t opCode);
  std::string GetOperatorName(std::int32_t opCode);
  std::string GetOperatorStatus(std::int32_t opCode);
  void FillOperatorList(std::vector<std::string>& list, const std::string& separator);

  // The list operations clear `list`, add id + separator + name per row once,
  // sort by the numeric id and never raise: a failure is shown in an error
  // box after the operation's context text and the list keeps what was
  // added.
  void FillOpWorkgroups(std::int32_t opCode, std::vector<std::string>& list, const std::string& separator,
                        int sourceFlag);
  void FillOpWorkgroups(std::vector<std::string>& list, const std::string& separator);
  void FillOpProjectWorkgroups(std::int32_t opCode, std::int32_t projectId, std::vector<std::string>& list,
                               const std::string& separator, const std::string& statusSet,
                               const std::string& property);
  void FillOpWorkgroupsOfProjects(std::int32_t opCode, const std::string& projectIds,
                                  std::vector<std::string>& list, const std::string& separator, int sourceFlag);
  void FillOpProjects(std::int32_t opCode, std::vector<std::string>& list, const std::string& separator,
                      int sourceFlag);
  void FillOpProjects(std::vector<std::string>& list, const std::string& separator);
  void FillOpAssetGroups(std::int32_t opCode, std::vector<std::string>& list, const std::string& separator);

  // The signed-on operator's sub-rights inside a menu function: the last
  // digit of each right's menu id followed by a comma ("1,3,"). With
  // lastMenuId 0 the rights firstMenuId*10..+9. A failure is shown in an
  // error box; `rights` keeps what was appended.
  void GetMenuRights(std::int32_t firstMenuId, std::int32_t lastMenuId, std::string& rights);
  // The same for operator `opCode` (a reviewer, not the signed-on
  // operator); a lastMenuId of 0 reads the rights firstMenuId*10..+9.
  void GetMenuRights(std::int32_t opCode, std::int32_t firstMenuId, std::int32_t lastMenuId, std::string& rights);

  // Writes one operator log record through function 6105. True when the
  // server accepted it; otherwise the error is shown after "柜员记日志出错："
  // and the result is false.
  bool WriteOperatorLog(std::int32_t branchId, std::int32_t projectId, std::int32_t workgroupId,
                        std::int32_t businFlag, const std::string& detail, const std::string& summary);

  std::int32_t OpCode;
  std::vector<std::unique_ptr<TOperatorInfo>> Operators;
  bool Loaded = false;

 private:
  const TOperatorInfo* Find(std::int32_t opCode);
  void FillIdNameList(const std::string& sql, bool wrapper, const char* idField, const char* nameField,
                      std::vector<std::string>& list, const std::string& separator, const std::string& context);
  const THostContext& context_;
};

}  // namespace lum
