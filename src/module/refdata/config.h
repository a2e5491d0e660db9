// The system configuration: values by number and scope in
// "viduzezad2..sysconfig", and the configuration document
// "AssetManagerConfig.Xml" that stays open but is never read or written.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace lum {

// One configuration value with its scope, as SetConfig takes it.
struct TConfig {
  std::int32_t ConfigId = 0;
  std::int32_t BranchId = 0;
  std::string BranchName;
  std::int32_t ProjectId = 0;
  std::string ProjectName;
  std::int32_t OpCode = 0;
  std::string OpName;
  std::string ConfigType;   // one character
  std::string AccessLevel;  // one character
  std::string KeyName;
  std::string DataType;    // "0" character, "1" integer, "2" text
  std::string CharConfig;  // one character
  std::int32_t IntConfig = 0;
  std::string StrConfig;
  std::string Summary;
  std::string Operation;  // "1" add, "2" change
};

class TSysConfig {
 public:
  // Opens "AssetManagerConfig.Xml" of the current directory when it exists,
  // otherwise an empty document in memory (encoding "GB2312", root
  // "ConfigList"); nothing is written.
  TSysConfig();
  ~TSysConfig();
  TSysConfig(const TSysConfig&) = delete;
  TSysConfig& operator=(const TSysConfig&) = delete;

  // The document's root element name and whether it came from the file.
  std::string RootName() const;
  bool FromFile() const;

  // A value by number and scope (-1: not restricted for the text form).
  // Failures are shown in an error box and give "" or 0.
  std::string GetStrConfig(std::int32_t configId, std::int32_t branchId, std::int32_t opCode, std::int32_t projectId);
  std::int32_t GetIntConfig(std::int32_t configId, std::int32_t branchId, std::int32_t opCode, std::int32_t projectId);
  std::string GetCharConfig(std::int32_t configId, std::int32_t branchId, std::int32_t opCode, std::int32_t projectId);

  // Adds the value unless the number already exists for the branch
  // ("该配置项已经存在！"). False after any failure, which is shown; an
  // answer without the row "iExist" = 0 is a failure too.
  bool InsertConfig(const TConfig& config);
  // Updates the value of the four-key scope, or adds it. False after a
  // failure, which is shown.
  bool SaveConfig(const TConfig& config);
  // Adds ("1") or changes ("2") the value and writes the operator log
  // (business flag 13616) after a success. The result is that of the add or
  // change; false for any other operation.
  bool SetConfig(const TConfig& config);

 private:
  struct Document;
  std::unique_ptr<Document> document_;
};

// The module's configuration object, created on first use.
TSysConfig& SysConfig();

}  // namespace lum
