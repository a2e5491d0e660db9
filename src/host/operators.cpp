#include "host/operators.h"

#include <algorithm>

#include "host/host_context.h"
#include "host/lumutils.h"
#include "host/message_box.h"
#include "host/request.h"
#include "protocol/error.h"

namespace lum {

TOperator::TOperator(const THostContext& context) : OpCode(context.OpCode), context_(context) {}

void TOperator::LoadOperators() {
  if (Loaded) return;
  Operators.clear();
  std::string sql =
      " SET transaction isolation level read uncommitted  SELECT b.l_branch_id, b.vc_branch_name, l_op_code, "
      "vc_op_name, c_op_status, vc_op_role, c_menu_kind, c_instruction_mode,         l_op_registerdate, "
      "l_op_canceldate, vc_op_personalid,         vc_op_address, vc_op_telno, vc_op_zip, vc_op_email, a.vc_summary "
      "  FROM viduzezad2..operators a, viduzezad2..branch b     where a.l_branch_id = b.l_branch_id ";
  if (context_.BranchId != 0) sql += " and b.l_branch_id = " + SqlInt(context_.BranchId);
  sql += "  order by l_op_code ";
  sql += " SET transaction isolation level read committed ";
  auto reply = SqlQueryOn(ContextClient(context_), sql);
  for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
    auto info = std::make_unique<TOperatorInfo>();
    info->l_branch_id = static_cast<std::int32_t>(s.FieldByName("l_branch_id").AsInteger());
    if (context_.BranchId != 0 && info->l_branch_id != context_.BranchId) continue;
    info->l_op_code = static_cast<std::int32_t>(s.FieldByName("l_op_code").AsInteger());
    info->vc_op_name = s.FieldByName("vc_op_name").AsString();
    info->c_op_status = s.FieldByName("c_op_status").AsString();
    info->vc_op_role = s.FieldByName("vc_op_role").AsString();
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
  for (const auto& info : Operators) list.push_back(std::to_string(info->l_op_code) + separator + info->vc_op_name);
}

void TOperator::FillIdNameList(const std::string& sql, bool wrapper, const char* idField, const char* nameField,
                               std::vector<std::string>& list, const std::string& separator,
                               const std::string& context) {
  list.clear();
  try {
    auto reply = wrapper ? WrapperQuery(context_, sql) : SqlQueryOn(ContextClient(context_), sql);
    for (TUnpackSection& s = reply->GetSection(0); !s.Eof(); s.Next()) {
      std::string item = s.FieldByName(idField).AsString() + separator + s.FieldByName(nameField).AsString();
      if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
    }
    SortLines(list, 0, '|', "0");
  } catch (const Error& e) {
    ShowErrorBox(context + e.what());
  }
}

void TOperator::FillOpWorkgroups(std::int32_t opCode, std::vector<std::string>& list, const std::string& separator,
                                 int sourceFlag) {
  std::string sql = "  SELECT b.l_workgroup_id, b.vc_workgroup_name            ";
  try {
    sql += sourceFlag == 0 ? "         FROM viduzezad2..opworkgroups a, viduzezad2..vworkgroupview b "
                           : "         FROM viduzezad2..opworkgroups a, viduzezad2..workgroup b ";
    sql += "         WHERE a.l_op_code = " + SqlInt(opCode) + "               and a.l_workgroup_id = b.l_workgroup_id ";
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
  std::string context = "读取柜员可操作资金帐号（项目\"" + std::to_string(projectId) + "\"内，帐号状态为" + statusSet +
                        "）出错：\n";
  std::string sql;
  try {
    sql = "  SELECT b.l_workgroup_id, b.vc_workgroup_name          FROM viduzezad2..opworkgroups a, "
          "viduzezad2..workgroup b, viduzezad2..projectgroup c          WHERE a.l_op_code = " +
          SqlInt(opCode) + "               and a.l_workgroup_id = b.l_workgroup_id " +
          "               and a.l_workgroup_id = c.l_workgroup_id " + "               and c.l_project_id = " +
          SqlInt(projectId);
    if (!statusSet.empty()) sql += " and charindex(b.c_workgroup_status," + StrToSQLStr(statusSet) + ")>0";
    if (!property.empty() && property != " ")
      sql += " and charindex(" + StrToSQLStr(property) + ", b.vc_property) > 0 ";
  } catch (const Error& e) {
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
  std::string sql = "  SELECT b.l_workgroup_id, b.vc_workgroup_name ";
  try {
    sql += sourceFlag == 0
               ? "         FROM viduzezad2..opworkgroups a, viduzezad2..workgroup b, viduzezad2..projectgroup c "
               : "         FROM viduzezad2..opworkgroups a, viduzezad2..vworkgroupview b, viduzezad2..projectgroup c ";
    sql += "         WHERE a.l_op_code = " + SqlInt(opCode) + "               and a.l_workgroup_id = b.l_workgroup_id " +
           "               and a.l_workgroup_id = c.l_workgroup_id ";
    if (!Trim(projectIds).empty()) sql += "               and c.l_project_id IN (" + SqlIdList(projectIds) + ") ";
  } catch (const Error& e) {
    list.clear();
    ShowErrorBox(context + e.what());
    return;
  }
  FillIdNameList(sql, false, "l_workgroup_id", "vc_workgroup_name", list, separator, context);
}

void TOperator::FillOpProjects(std::int32_t opCode, std::vector<std::string>& list, const std::string& separator,
                               int sourceFlag) {
  std::string sql = sourceFlag == 0
                        ? " SELECT b.l_project_id, b.vc_project_name FROM viduzezad2..opprojects a, "
                          "viduzezad2..vprojectview b "
                        : " SELECT b.l_project_id, b.vc_project_name FROM viduzezad2..opprojects a, viduzezad2..project b ";
  sql += "      WHERE a.l_op_code = " + SqlInt(opCode) + "       and a.l_project_id = b.l_project_id ";
  FillIdNameList(sql, false, "l_project_id", "vc_project_name", list, separator, "读取柜员可操作项目出错：");
}

void TOperator::FillOpProjects(std::vector<std::string>& list, const std::string& separator) {
  FillOpProjects(OpCode, list, separator, 0);
}

void TOperator::FillOpAssetGroups(std::int32_t opCode, std::vector<std::string>& list, const std::string& separator) {
  std::string sql =
      " SELECT b.l_assetgroup_id, b.vc_assetgroup_name FROM viduzezad2..vopassetgroup a, viduzezad2..assetgroupinfo "
      "b       WHERE a.l_op_code = " +
      SqlInt(opCode) + "       and a.l_assetgroup_id = b.l_assetgroup_id ";
  FillIdNameList(sql, true, "l_assetgroup_id", "vc_assetgroup_name", list, separator, "读取柜员可操作资产组出错：");
}

void TOperator::GetMenuRights(std::int32_t opCode, std::int32_t firstMenuId, std::int32_t lastMenuId,
                              std::string& rights) {
  rights.clear();
  try {
    const std::string sql =
        lastMenuId == 0
            ? "  SELECT l_menu_id          FROM viduzezad2..oprights          WHERE l_op_code = " + SqlInt(opCode) +
                  "               and FLOOR( l_menu_id/10 ) = " + SqlInt(firstMenuId)
            : " set rowcount 0   SELECT l_menu_id          FROM viduzezad2..oprights          WHERE l_op_code = " +
                  SqlInt(opCode) + "               and l_menu_id between " + SqlInt(firstMenuId) + " and " +
                  SqlInt(lastMenuId) + " ";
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

void TOperator::GetMenuRights(std::int32_t firstMenuId, std::int32_t lastMenuId, std::string& rights) {
  rights.clear();
  try {
    std::string sql;
    if (lastMenuId == 0)
      sql = "  SELECT l_menu_id          FROM viduzezad2..oprights          WHERE l_op_code = " +
            SqlInt(context_.OpCode) + "               and FLOOR( l_menu_id/10 ) = " + SqlInt(firstMenuId);
    else
      sql = " set rowcount 0   SELECT l_menu_id          FROM viduzezad2..oprights          WHERE l_op_code = " +
            SqlInt(OpCode) + "               and l_menu_id between " + SqlInt(firstMenuId) + " and " +
            SqlInt(lastMenuId) + " ";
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
    ExchangeOn(ContextClient(context_), static_cast<std::int16_t>(context_.ChannelNo), 6105, pack, kOrdinaryWait,
               ReplyKind::BusinessFunction);
    return true;
  } catch (const Error& e) {
    ShowErrorBox(std::string("柜员记日志出错：") + e.what());
    return false;
  }
}

}  // namespace lum
