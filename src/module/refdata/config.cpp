/*
 * Reads and writes system configuration values through direct queries and statements, and holds an
 * XML configuration document that it only opens or creates. The getters each run one query for the
 * value of a number and scope; after showing any error they fall back to an empty or zero value.
 * InsertConfig and SaveConfig both build their row with RowOf and report success as a flag.
 * SetConfig chooses between them by the operation code, reads the old value first when changing,
 * and writes an operator log line only after the write succeeded.
 */
#include "module/refdata/config.h"

#include <QDomDocument>
#include <QFile>

#include "host/message_box.h"
#include "host/operators.h"
#include "module/server/exchange.h"
#include "module/server/host_context.h"
#include "module/server/sql.h"
#include "protocol/error.h"
#include "sqltexts/refdata_texts.h"

namespace lum {
namespace {

// The name is relative, so the file is looked up in the process's current directory.
constexpr const char* kConfigFile = "AssetManagerConfig.Xml";

// The row of `c` as the configuration texts write it.
SysConfigRow RowOf(const TConfig& c) {
  // Copies only the stored columns: BranchName, ProjectName, OpName and Operation stay out of the
  // row.
  SysConfigRow row;
  row.ConfigId = c.ConfigId;
  row.BranchId = c.BranchId;
  row.OpCode = c.OpCode;
  row.ProjectId = c.ProjectId;
  row.ConfigType = c.ConfigType;
  row.KeyName = c.KeyName;
  row.AccessLevel = c.AccessLevel;
  row.DataType = c.DataType;
  row.CharConfig = c.CharConfig;
  row.IntConfig = c.IntConfig;
  row.StrConfig = c.StrConfig;
  row.Summary = c.Summary;
  return row;
}

// Without a context or an operators object, the log line is dropped and an error box is shown
// instead. The configuration change has already been made by then.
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
  // If any of the three steps fails, the constructor falls through to the empty document. This
  // includes a file that exists but does not parse.
  if (file.exists() && file.open(QIODevice::ReadOnly) && document_->doc.setContent(&file)) {
    document_->root = document_->doc.documentElement();
    document_->fromFile = true;
    return;
  }
  // Resets the document, so whatever a failed parse left in it is discarded before the declaration
  // and root are added.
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
    auto reply = DirectQuery(ConfigTextQuery(configId, branchId, opCode, projectId));
    TUnpackSection& s = reply->GetSection(0);
    return s.Eof() ? std::string() : s.FieldByName("str_config").AsString();
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return {};
  }
}

std::int32_t TSysConfig::GetIntConfig(std::int32_t configId, std::int32_t branchId, std::int32_t opCode,
                                      std::int32_t projectId) {
  try {
    auto reply = DirectQuery(ConfigColumnQuery("int_config", configId, branchId, opCode, projectId));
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
    auto reply = DirectQuery(ConfigColumnQuery("char_config", configId, branchId, opCode, projectId));
    TUnpackSection& s = reply->GetSection(0);
    return s.Eof() ? std::string() : s.FieldByName("char_config").AsString();
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return {};
  }
}

bool TSysConfig::InsertConfig(const TConfig& config) {
  try {
    auto reply = DirectQuery(ConfigInsertQuery(RowOf(config)));
    TUnpackSection& s = reply->GetSection(0);
    // Only an answer "0" says the value was added.
    const std::string exist = s.Eof() ? std::string() : s.FieldByName("iExist").AsString();
    // "1" gets its own message. A reply without rows reads as an empty answer and falls to the
    // generic failure below.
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
    DirectStatement(ConfigSaveStatement(RowOf(config)));
    return true;
  } catch (const Error& e) {
    ShowErrorBox(e.what());
    return false;
  }
}

bool TSysConfig::SetConfig(const TConfig& config) {
  // Picks the text form of the value by DataType: "0" gives the character, "1" gives the integer
  // in decimal (IntConfig 30 gives "30"), and any other gives the string value.
  auto valueOf = [&config](const std::string& c, std::int32_t i, const std::string& s) {
    if (config.DataType == "0") return c;
    if (config.DataType == "1") return std::to_string(i);
    return s;
  };
  std::string newValue = valueOf(config.CharConfig, config.IntConfig, config.StrConfig);
  // InsertConfig has already shown any failure, so false is returned without a log line.
  if (config.Operation == "1") {
    if (!InsertConfig(config)) return false;
    WriteLog("增加系统配置部门<" + config.BranchName + ">" + "配置<" + config.KeyName + ">" + "配置值<" + newValue + ">");
    return true;
  }
  if (config.Operation == "2") {
    std::string oldValue;
    // The old value is read before the save so the log can show it. A failed read shows its own
    // box and leaves "" or "0", and the save still goes ahead.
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
  // Any other operation code writes nothing and logs nothing.
  return false;
}

}  // namespace lum
