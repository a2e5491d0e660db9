/*
 * Reads operator data for the host over the context's connection and turns query replies into
 * caller lists. The operator table is fetched once into Operators, guarded by Loaded, and every
 * lookup goes through Find, which loads on demand. The list fillers build SQL through the text
 * helpers and share FillIdNameList. That helper runs the query directly or through the tagged
 * wrapper, drops duplicate lines and sorts, and it reports errors in a box instead of throwing.
 * Menu rights use the same connection, and the operator log sends a business request with the
 * standard header.
 */
#include "host/operators.h"

#include <algorithm>

#include "host/host_context.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/request.h"
#include "protocol/error.h"
#include "sqltexts/host_texts.h"

namespace lum {

// OpCode starts as the signed-on operator's code but is a public field; the overloads without an
// operator argument read it at call time.
TOperator::TOperator(const THostContext& context) : OpCode(context.OpCode), context_(context) {}

void TOperator::LoadOperators() {
  // Loaded is set only after the whole reply was read, so a throwing query leaves it false; the
  // next call then clears the partial list and queries again.
  if (Loaded) return;
  Operators.clear();
  auto reply = SqlQueryOn(ContextClient(context_), OperatorListQuery(context_.BranchId));
  for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
    auto info = std::make_unique<TOperatorInfo>();
    info->l_branch_id = static_cast<std::int32_t>(s.FieldByName("l_branch_id").AsInteger());
    // Rows from other branches are skipped unless the context's branch is 0, which keeps every
    // row.
    if (context_.BranchId != 0 && info->l_branch_id != context_.BranchId) continue;
    info->l_op_code = static_cast<std::int32_t>(s.FieldByName("l_op_code").AsInteger());
    info->vc_op_name = s.FieldByName("vc_op_name").AsString();
    info->c_op_status = s.FieldByName("c_op_status").AsString();
    info->vc_op_role = s.FieldByName("vc_op_role").AsString();
    // FirstChar reduces these columns to their first character, matching the one-character fields
    // of TOperatorInfo.
    info->c_menu_kind = FirstChar(s.FieldByName("c_menu_kind").AsString());
    info->c_instruction_mode = FirstChar(s.FieldByName("c_instruction_mode").AsString());
    info->l_op_registerdate = static_cast<std::int32_t>(s.FieldByName("l_op_registerdate").AsInteger());
    info->l_op_canceldate = static_cast<std::int32_t>(s.FieldByName("l_op_canceldate").AsInteger());
    info->vc_op_personalid = s.FieldByName("vc_op_personalid").AsString();
    info->vc_op_address = s.FieldByName("vc_op_address").AsString();
    info->vc_op_telno = s.FieldByName("vc_op_telno").AsString();
    info->vc_op_zip = s.FieldByName("vc_op_zip").AsString();
    info->vc_op_email = s.FieldByName("vc_op_email").AsString();
    info->vc_summary = s.FieldByName("vc_summary").AsString();
    info->vc_branch_name = s.FieldByName("vc_branch_name").AsString();
    Operators.push_back(std::move(info));
  }
  Loaded = true;
}

// Linear search by code. The pointer points into Operators and stays valid while the list is not
// cleared; it is nullptr when no loaded operator has the code.
const TOperatorInfo* TOperator::Find(std::int32_t opCode) {
  LoadOperators();
  for (const auto& info : Operators)
    if (info->l_op_code == opCode) return info.get();
  return nullptr;
}

bool TOperator::OperatorExists(std::int32_t opCode) { return Find(opCode) != nullptr; }

std::string TOperator::GetOperatorName(std::int32_t opCode) {
  const TOperatorInfo* info = Find(opCode);
  return info ? info->vc_op_name : std::string();
}

std::string TOperator::GetOperatorStatus(std::int32_t opCode) {
  const TOperatorInfo* info = Find(opCode);
  return info ? info->c_op_status : std::string();
}

void TOperator::FillOperatorList(std::vector<std::string>& list, const std::string& separator) {
  LoadOperators();
  list.clear();
  // Each line is code + separator + name, in reply order and unsorted: code 1001 named "A" with
  // separator "|" gives "1001|A".
  for (const auto& info : Operators) list.push_back(std::to_string(info->l_op_code) + separator + info->vc_op_name);
}

void TOperator::FillIdNameList(const std::string& sql, bool wrapper, const char* idField, const char* nameField,
                               std::vector<std::string>& list, const std::string& separator,
                               const std::string& context) {
  // Cleared before the query, so on failure the caller sees only the rows added before the error.
  list.clear();
  try {
    // `wrapper` picks the tagged 6900 exchange on the wrapper channel instead of the direct query
    // on channel 0.
    auto reply = wrapper ? WrapperQuery(context_, sql) : SqlQueryOn(ContextClient(context_), sql);
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
      std::string item = s.FieldByName(idField).AsString() + separator + s.FieldByName(nameField).AsString();
      // Duplicates are detected on the whole id+separator+name line, so one id with two names is
      // kept twice; the check is a linear scan per row.
      if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
    }
    // Sorting runs only after all rows were read, so a failure midway leaves the lines in reply
    // order.
    SortLines(list, 0, '|', "0");
  } catch (const Error& e) {
    // The box shows the caller's context text followed directly by the error's reason.
    ShowErrorBox(context + e.what());
  }
}

void TOperator::FillOpWorkgroups(std::int32_t opCode, std::vector<std::string>& list, const std::string& separator,
                                 int sourceFlag) {
  std::string sql;
  try {
    // Building the SQL can raise Error by itself; that error is reported with the same prefix and
    // the list is left as the caller passed it.
    sql = OpWorkgroupsQuery(opCode, sourceFlag);
  } catch (const Error& e) {
    ShowErrorBox(std::string("读取柜员可操作资金帐号出错：") + e.what());
    return;
  }
  FillIdNameList(sql, false, "l_workgroup_id", "vc_workgroup_name", list, separator, "读取柜员可操作资金帐号出错：");
}

void TOperator::FillOpWorkgroups(std::vector<std::string>& list, const std::string& separator) {
  FillOpWorkgroups(OpCode, list, separator, 0);
}

void TOperator::FillOpProjectWorkgroups(std::int32_t opCode, std::int32_t projectId, std::vector<std::string>& list,
                                        const std::string& separator, const std::string& statusSet,
                                        const std::string& property) {
  // The context text names the project and the status set: project 12 with set "1,2" embeds 12 and
  // 1,2. It ends with a newline, so the reason follows on its own line.
  std::string context = "读取柜员可操作资金帐号（项目\"" + std::to_string(projectId) + "\"内，帐号状态为" + statusSet +
                        "）出错：\n";
  std::string sql;
  try {
    sql = OpProjectWorkgroupsQuery(opCode, projectId, statusSet, property);
  } catch (const Error& e) {
    // Cleared here because FillIdNameList, which would clear it, is not reached.
    list.clear();
    ShowErrorBox(context + e.what());
    return;
  }
  FillIdNameList(sql, false, "l_workgroup_id", "vc_workgroup_name", list, separator, context);
}

void TOperator::FillOpWorkgroupsOfProjects(std::int32_t opCode, const std::string& projectIds,
                                           std::vector<std::string>& list, const std::string& separator,
                                           int sourceFlag) {
  std::string context = "读取柜员可操作资金帐号(在项目“" + projectIds + "”内)出错：";
  std::string sql;
  try {
    sql = OpWorkgroupsOfProjectsQuery(opCode, projectIds, sourceFlag);
  } catch (const Error& e) {
    list.clear();
    ShowErrorBox(context + e.what());
    return;
  }
  FillIdNameList(sql, false, "l_workgroup_id", "vc_workgroup_name", list, separator, context);
}

void TOperator::FillOpProjects(std::int32_t opCode, std::vector<std::string>& list, const std::string& separator,
                               int sourceFlag) {
  // The SQL builder is called outside any catch here, so its errors propagate to the caller.
  const std::string sql = OpProjectsQuery(opCode, sourceFlag);
  FillIdNameList(sql, false, "l_project_id", "vc_project_name", list, separator, "读取柜员可操作项目出错：");
}

void TOperator::FillOpProjects(std::vector<std::string>& list, const std::string& separator) {
  FillOpProjects(OpCode, list, separator, 0);
}

void TOperator::FillOpAssetGroups(std::int32_t opCode, std::vector<std::string>& list, const std::string& separator) {
  const std::string sql = OpAssetGroupsQuery(opCode);
  // Asset groups are read through the tagged wrapper exchange rather than the direct query.
  FillIdNameList(sql, true, "l_assetgroup_id", "vc_assetgroup_name", list, separator, "读取柜员可操作资产组出错：");
}

void TOperator::GetMenuRights(std::int32_t opCode, std::int32_t firstMenuId, std::int32_t lastMenuId,
                              std::string& rights) {
  // Cleared first; on error it keeps what was appended before the failing row.
  rights.clear();
  try {
    const std::string sql = MenuRightsQuery(opCode, firstMenuId, lastMenuId);
    auto reply = SqlQueryOn(ContextClient(context_), sql);
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
      std::string id = Trim(s.FieldByName("l_menu_id").AsString());
      // Only the last character of the trimmed menu id is kept: ids 5031 and 5033 give "1,3,". An
      // empty id still adds a lone comma.
      if (!id.empty()) rights += id.back();
      rights += ',';
    }
  } catch (const Error& e) {
    ShowErrorBox(std::string("读取菜单信息出错：") + e.what());
  }
}

void TOperator::GetMenuRights(std::int32_t firstMenuId, std::int32_t lastMenuId, std::string& rights) {
  rights.clear();
  try {
    // With lastMenuId 0 the signed-on operator's code from the context is used; otherwise the
    // OpCode field is used, which callers may have changed.
    const std::string sql = MenuRightsQuery(lastMenuId == 0 ? context_.OpCode : OpCode, firstMenuId, lastMenuId);
    auto reply = SqlQueryOn(ContextClient(context_), sql);
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
      std::string id = Trim(s.FieldByName("l_menu_id").AsString());
      if (!id.empty()) rights += id.back();
      rights += ',';
    }
  } catch (const Error& e) {
    ShowErrorBox(std::string("读取菜单信息出错：") + e.what());
  }
}

bool TOperator::WriteOperatorLog(std::int32_t branchId, std::int32_t projectId, std::int32_t workgroupId,
                                 std::int32_t businFlag, const std::string& detail, const std::string& summary) {
  try {
    TPack pack(true);
    TPackSection& s = pack.GetSection(0);
    // Opens a request of 4 header fields plus 6 own fields. The names below must follow the order
    // of the values added after the header values.
    BeginBusinessRequest(s, 6);
    for (const char* name : {"l_branch_id", "l_project_id", "l_workgroup_id", "l_busin_flag", "tx_detail", "vc_summary"})
      s.AddField(name);
    AddHeaderValues(s, context_);
    s.AddValue(branchId);
    s.AddValue(projectId);
    s.AddValue(workgroupId);
    s.AddValue(businFlag);
    s.AddValue(detail);
    s.AddValue(summary);
    // ChannelNo is narrowed to 16 bits; a business error comes back as error_info followed by the
    // bracketed error_no.
    ExchangeOn(ContextClient(context_), static_cast<std::int16_t>(context_.ChannelNo), 6105, pack, kOrdinaryWait,
               ReplyKind::BusinessFunction);
    // Reached only when ExchangeOn returned, that is when the status was neither -1 nor above 0.
    return true;
  } catch (const Error& e) {
    ShowErrorBox(std::string("柜员记日志出错：") + e.what());
    return false;
  }
}

}  // namespace lum
