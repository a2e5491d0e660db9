#include "module/refdata/config.h"

#include <QDomDocument>
#include <QFile>

#include "host/message_box.h"
#include "host/operators.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "module/server/sql.h"
#include "protocol/error.h"

namespace lum {
namespace {

constexpr const char* kConfigFile = "AssetManagerConfig.Xml";

// The insert of one value: the column list and the twelve values.
std::string InsertStatement(const TConfig& c) {
  return "    Insert viduzezad2..sysconfig (config_id,l_branch_id,l_op_code,l_project_id,"
         "           config_type,key_name,access_level,data_type,char_config,int_config,"
         "           str_config,summary)"
         "          values( " +
         SqlInt(c.ConfigId) + "," + SqlInt(c.BranchId) + "," + SqlInt(c.OpCode) + "," + SqlInt(c.ProjectId) + "," +
         QuoteStr(c.ConfigType) + "," + QuoteStr(c.KeyName) + "," + QuoteStr(c.AccessLevel) + "," +
         QuoteStr(c.DataType) + "," + QuoteStr(c.CharConfig) + "," + SqlInt(c.IntConfig) + "," +
         QuoteStr(c.StrConfig) + "," + QuoteStr(c.Summary) + ")";
}

std::string FourKeys(const TConfig& c, const char* first) {
  return first + SqlInt(c.ConfigId) + "                and l_branch_id = " + SqlInt(c.BranchId) +
         "                and l_op_code = " + SqlInt(c.OpCode) + "                and l_project_id = " +
         SqlInt(c.ProjectId);
}

void WriteLog(const std::string& detail) {
  if (HostContext == nullptr || HostContext->Operators == nullptr) {
    ShowErrorBox("柜员记日志出错：主机上下文未设置");
    return;
  }
  HostContext->Operators->WriteOperatorLog(0, 0, 0, 13616, detail, "");
}

}  // namespace

struct TSysConfig::Document {
  QDomDocument doc;
  QDomElement root;
  bool fromFile = false;
};

TSysConfig::TSysConfig() : document_(std::make_unique<Document>()) {
  QFile file(kConfigFile);
  if (file.exists() && file.open(QIODevice::ReadOnly) && document_->doc.setContent(&file)) {
    document_->root = document_->doc.documentElement();
    document_->fromFile = true;
    return;
  }
  document_->doc = QDomDocument();
  document_->doc.appendChild(
      document_->doc.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"GB2312\""));
  document_->root = document_->doc.createElement("ConfigList");
  document_->doc.appendChild(document_->root);
}

TSysConfig::~TSysConfig() = default;

std::string TSysConfig::RootName() const { return document_->root.tagName().toStdString(); }

bool TSysConfig::FromFile() const { return document_->fromFile; }

std::string TSysConfig::GetStrConfig(std::int32_t configId, std::int32_t branchId, std::int32_t opCode,
                                     std::int32_t projectId) {
  try {
    std::string sql = " set transaction isolation level read uncommitted  select str_config   from "
                      "viduzezad2..sysconfig a where 1=1 ";
    if (configId > 0) sql += "  and config_id = " + SqlInt(configId);
    if (branchId >= 0) sql += "  and l_branch_id = " + SqlInt(branchId);
    if (opCode >= 0) sql += "  and l_op_code = " + SqlInt(opCode);
    if (projectId >= 0) sql += "  and l_project_id = " + SqlInt(projectId);
    sql += " set transaction isolation level read committed ";
    auto reply = DirectQuery(sql);
    TUnpackSection& s = reply->GetSection(0);
    return s.Eof() ? std::string() : s.FieldByName("str_config").AsString();
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return {};
  }
}

namespace {

std::string ScopedQuery(const char* column, std::int32_t configId, std::int32_t branchId, std::int32_t opCode,
                        std::int32_t projectId) {
  return std::string(" set transaction isolation level read uncommitted  select ") + column +
         "  from viduzezad2..sysconfig a where config_id = " + SqlInt(configId) +
         "   and l_branch_id = " + SqlInt(branchId) + "   and l_op_code = " + SqlInt(opCode) +
         "   and l_project_id = " + SqlInt(projectId) + " set transaction isolation level read committed ";
}

}  // namespace

std::int32_t TSysConfig::GetIntConfig(std::int32_t configId, std::int32_t branchId, std::int32_t opCode,
                                      std::int32_t projectId) {
  try {
    auto reply = DirectQuery(ScopedQuery("int_config", configId, branchId, opCode, projectId));
    TUnpackSection& s = reply->GetSection(0);
    return s.Eof() ? 0 : static_cast<std::int32_t>(s.FieldByName("int_config").AsInteger());
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return 0;
  }
}

std::string TSysConfig::GetCharConfig(std::int32_t configId, std::int32_t branchId, std::int32_t opCode,
                                      std::int32_t projectId) {
  try {
    auto reply = DirectQuery(ScopedQuery("char_config", configId, branchId, opCode, projectId));
    TUnpackSection& s = reply->GetSection(0);
    return s.Eof() ? std::string() : s.FieldByName("char_config").AsString();
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return {};
  }
}

bool TSysConfig::InsertConfig(const TConfig& config) {
  try {
    std::string sql = " set transaction isolation level read uncommitted   if exists(select config_id from "
                      "viduzezad2..sysconfig   where config_id = " +
                      SqlInt(config.ConfigId) + "  and l_branch_id = " + SqlInt(config.BranchId) + ")" +
                      "    select 1 as iExist " + "  else " + "  begin " + InsertStatement(config) +
                      "    select 0 as iExist " + "  end " + "  set transaction isolation level read committed ";
    auto reply = DirectQuery(sql);
    TUnpackSection& s = reply->GetSection(0);
    // Only an answer "0" says the value was added.
    const std::string exist = s.Eof() ? std::string() : s.FieldByName("iExist").AsString();
    if (exist == "1") throw Error("该配置项已经存在！");
    if (exist != "0") throw Error("增加系统配置失败：服务器没有答复结果");
    return true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

bool TSysConfig::SaveConfig(const TConfig& config) {
  try {
    std::string sql = " set transaction isolation level read uncommitted  if Exists (select 1 from "
                      "viduzezad2..sysconfig " +
                      FourKeys(config, "              where config_id = ") + "             )" +
                      "    Update viduzezad2..sysconfig " + " set config_type = " + QuoteStr(config.ConfigType) +
                      ", key_name = " + QuoteStr(config.KeyName) + ", access_level = " +
                      QuoteStr(config.AccessLevel) + ", data_type = " + QuoteStr(config.DataType) +
                      ", char_config = " + QuoteStr(config.CharConfig) + ", int_config = " +
                      SqlInt(config.IntConfig) + ", str_config = " + QuoteStr(config.StrConfig) +
                      ", summary = " + QuoteStr(config.Summary) +
                      FourKeys(config, "              where config_id = ") + " else " + InsertStatement(config) +
                      " set transaction isolation level read committed ";
    DirectStatement(sql);
    return true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

bool TSysConfig::SetConfig(const TConfig& config) {
  auto valueOf = [&config](const std::string& c, std::int32_t i, const std::string& s) {
    if (config.DataType == "0") return c;
    if (config.DataType == "1") return std::to_string(i);
    return s;
  };
  std::string newValue = valueOf(config.CharConfig, config.IntConfig, config.StrConfig);
  if (config.Operation == "1") {
    if (!InsertConfig(config)) return false;
    WriteLog("增加系统配置部门<" + config.BranchName + ">" + "配置<" + config.KeyName + ">" + "配置值<" + newValue + ">");
    return true;
  }
  if (config.Operation == "2") {
    std::string oldValue;
    if (config.DataType == "0")
      oldValue = GetCharConfig(config.ConfigId, config.BranchId, config.OpCode, config.ProjectId);
    else if (config.DataType == "1")
      oldValue = std::to_string(GetIntConfig(config.ConfigId, config.BranchId, config.OpCode, config.ProjectId));
    else
      oldValue = GetStrConfig(config.ConfigId, config.BranchId, config.OpCode, config.ProjectId);
    if (!SaveConfig(config)) return false;
    WriteLog("修改系统配置,部门<" + config.BranchName + ">" + "配置<" + config.KeyName + ">" + "原配置值<" + oldValue +
             ">" + "改为<" + newValue + ">");
    return true;
  }
  return false;
}

}  // namespace lum
